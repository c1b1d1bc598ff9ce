#pragma once

#include "engine/database/AssetOrigin.h"
#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>

class IntermediateDocument;

// The CPU data of a document asset ("Font", "Registry", "SMachine", "XML", "PrtEmit",
// "PrtEff"): this header, then an intermediate document of m_documentSize bytes. The two
// run-time words stay as read; their values live in the asset's DocumentAssetRecord.
struct DocumentAssetHeader
{
    uint32_t m_documentSize;
    uint32_t m_documentWord; // run time: the document's address
    uint32_t m_objectWord; // run time: the type's run-time object
};
static_assert(sizeof(DocumentAssetHeader) == 12);
static_assert(offsetof(DocumentAssetHeader, m_documentWord) == 4);
static_assert(offsetof(DocumentAssetHeader, m_objectWord) == 8);

struct DocumentAssetRecord
{
    const uint8_t* m_document = nullptr;
    uint32_t m_size = 0;
    void* m_object = nullptr;
    // The asset as its database names it, for a document its owner reads after the load.
    AssetOrigin m_origin;
    // A malformed document is reported once, however often it is read.
    mutable bool m_reported = false;
};

// The shared part of the document asset types. Records are kept per type: an asset's record
// is found by its address and its type together, so assets of two types that share an
// address (a damaged database) never see each other's objects.
class DocumentAsset {
public:
    // Sets the asset's document up (its record); null when the header or the document does
    // not fit the asset's data, which leaves the asset empty.
    static DocumentAssetRecord* Attach(const AssetData& data, uint32_t type);
    // The asset's record, or null when it is not loaded (or was damaged) as an asset of type.
    static DocumentAssetRecord* Find(const void* asset, uint32_t type);
    static void Detach(const void* asset, uint32_t type);

    // The document bytes of a loaded asset and their size; null when there are none.
    static const uint8_t* GetDocument(const void* asset, uint32_t type, uint32_t* outSize);

    // Reads the record's document into the reader under heap "Overflow" and selects its root;
    // false when it is malformed or has no root (said once for the asset).
    static bool Read(const DocumentAssetRecord& record, IntermediateDocument& document);

    // The "SMachine" and "XML" routines: the document is only set up, its owner reads it.
    template <uint32_t Type> static void LoadPlain(const AssetData& data) { Attach(data, Type); }
    template <uint32_t Type> static void UnloadPlain(const AssetData& data) { Detach(data.m_cpu, Type); }
};
