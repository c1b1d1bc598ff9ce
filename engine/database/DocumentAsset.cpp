#include "engine/database/DocumentAsset.h"

#include "core/HeapScope.h"
#include "core/IntermediateDocument.h"
#include "core/MemoryReadStream.h"
#include "engine/database/AssetSideTable.h"

#include <cstring>

namespace {

AssetSideTable<DocumentAssetRecord> g_records;

} // namespace

DocumentAssetRecord* DocumentAsset::Attach(const AssetData& data)
{
    g_records.Remove(data.m_cpu);
    if (data.m_cpu == nullptr || data.m_cpuSize < sizeof(DocumentAssetHeader))
        return nullptr;
    DocumentAssetHeader header;
    std::memcpy(&header, data.m_cpu, sizeof(header));
    if (header.m_documentSize > data.m_cpuSize - sizeof(DocumentAssetHeader))
        return nullptr;
    DocumentAssetRecord& record = g_records.Add(data.m_cpu);
    record.m_document = data.m_cpu + sizeof(DocumentAssetHeader);
    record.m_size = header.m_documentSize;
    return &record;
}

DocumentAssetRecord* DocumentAsset::Find(const void* asset)
{
    return g_records.Find(asset);
}

void DocumentAsset::Detach(const void* asset)
{
    g_records.Remove(asset);
}

const uint8_t* DocumentAsset::GetDocument(const void* asset, uint32_t* outSize)
{
    const DocumentAssetRecord* record = g_records.Find(asset);
    if (outSize != nullptr)
        *outSize = record != nullptr ? record->m_size : 0;
    return record != nullptr ? record->m_document : nullptr;
}

bool DocumentAsset::Read(const DocumentAssetRecord& record, IntermediateDocument& document)
{
    HeapScope scope("Overflow");
    MemoryReadStream stream(record.m_document, record.m_size);
    return document.Load(&stream);
}

void DocumentAsset::LoadPlain(const AssetData& data)
{
    Attach(data);
}

void DocumentAsset::UnloadPlain(const AssetData& data)
{
    Detach(data.m_cpu);
}
