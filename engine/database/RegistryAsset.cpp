/*
 * Applies a document asset to the global registry while it loads; unloading only detaches the
 * record and leaves the registry as it is.
 */
#include "engine/database/RegistryAsset.h"

#include "core/MemoryReadStream.h"
#include "core/Registry.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/DocumentAsset.h"

void RegistryAsset::Load(const AssetData& data)
{
    const DocumentAssetRecord* record = DocumentAsset::Attach(data, AssetTypeTable::TypeRegistry);
    if (record == nullptr)
        return;
    // The record stays attached even if the registry refuses the document, and Unload detaches it
    // in either case.
    MemoryReadStream stream(record->m_document, record->m_size);
    if (!GetRegistry().LoadFromDocument(&stream))
        AssetDatabase::ReportLoadFailure("its document is malformed");
}

void RegistryAsset::Unload(const AssetData& data)
{
    DocumentAsset::Detach(data.m_cpu, AssetTypeTable::TypeRegistry);
}
