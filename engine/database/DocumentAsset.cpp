/*
 * Sets up assets that consist of a small header followed by a document, and keeps a record for
 * each in a table per type. Attach checks the sizes and records where the document lies, Find and
 * GetDocument look the record up, and Detach forgets it. The document itself is parsed only in
 * Read, possibly long after the load routine has returned.
 */
#include "engine/database/DocumentAsset.h"

#include "core/HeapScope.h"
#include "core/IntermediateDocument.h"
#include "core/MemoryReadStream.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetSideTable.h"

#include <cstring>

namespace {

AssetSideTable<DocumentAssetRecord> g_records[AssetTypeTable::TypeCount];

AssetSideTable<DocumentAssetRecord>* TableOf(uint32_t type)
{
    return type < AssetTypeTable::TypeCount ? &g_records[type] : nullptr;
}

} // namespace

DocumentAssetRecord* DocumentAsset::Attach(const AssetData& data, uint32_t type)
{
    AssetSideTable<DocumentAssetRecord>* table = TableOf(type);
    if (table == nullptr || data.m_cpu == nullptr)
        return nullptr;
    // Removed before the checks, so that a failed attach cannot leave an earlier record behind for
    // the same address.
    table->Remove(data.m_cpu);
    if (data.m_cpuSize < sizeof(DocumentAssetHeader)) {
        AssetDatabase::ReportLoadFailure("it is shorter than a document header");
        return nullptr;
    }
    DocumentAssetHeader header;
    std::memcpy(&header, data.m_cpu, sizeof(header));
    // The size check above keeps this subtraction from wrapping, whereas adding 12 to a huge
    // document size could. An asset of 100 bytes can hold a document of at most 88.
    if (header.m_documentSize > data.m_cpuSize - sizeof(DocumentAssetHeader)) {
        AssetDatabase::ReportLoadFailure("its document runs past its data");
        return nullptr;
    }
    DocumentAssetRecord& record = table->Add(data.m_cpu);
    record = DocumentAssetRecord();
    record.m_document = data.m_cpu + sizeof(DocumentAssetHeader);
    record.m_size = header.m_documentSize;
    // Taken now because outside a load routine the database names no asset, and Read may have to
    // report this one later.
    record.m_origin = AssetDatabase::GetLoadingAsset();
    return &record;
}

DocumentAssetRecord* DocumentAsset::Find(const void* asset, uint32_t type)
{
    AssetSideTable<DocumentAssetRecord>* table = TableOf(type);
    return table != nullptr && asset != nullptr ? table->Find(asset) : nullptr;
}

void DocumentAsset::Detach(const void* asset, uint32_t type)
{
    if (AssetSideTable<DocumentAssetRecord>* table = TableOf(type))
        table->Remove(asset);
}

const uint8_t* DocumentAsset::GetDocument(const void* asset, uint32_t type, uint32_t* outSize)
{
    const DocumentAssetRecord* record = Find(asset, type);
    if (outSize != nullptr)
        *outSize = record != nullptr ? record->m_size : 0;
    return record != nullptr ? record->m_document : nullptr;
}

bool DocumentAsset::Read(const DocumentAssetRecord& record, IntermediateDocument& document)
{
    HeapScope scope("Overflow");
    MemoryReadStream stream(record.m_document, record.m_size);
    const bool loaded = document.Load(&stream);
    // A document can load and still have no root, so both are required; the message below tells
    // the two cases apart.
    if (loaded && document.SelectRoot() != nullptr)
        return true;
    if (!record.m_reported) {
        record.m_reported = true;
        AssetDatabase::ReportLoadFailure(record.m_origin,
                                         loaded ? "its document has no root" : "its document is malformed");
    }
    return false;
}
