/*
 * Checks a script asset's header, hands its source to the script manager and keeps a record per
 * asset, keyed by the data's address. Unload and the getters work from that record, so an asset
 * that failed its checks has none and reads as null.
 */
#include "script/LuaAsset.h"

#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetSideTable.h"
#include "engine/services/EngineContext.h"
#include "engine/services/ScriptServices.h"

#include <cstring>

namespace {

struct LuaAssetRecord
{
    char m_name[LuaAssetHeader::NameSize + 1] = {};
    const char* m_source = nullptr;
    uint32_t m_length = 0;
};

AssetSideTable<LuaAssetRecord> g_records;

ScriptManagerService* Scripts()
{
    return ScriptManagerService::Instance();
}

} // namespace

void LuaAsset::Load(const AssetData& data)
{
    // Loading the same address again first gives back the earlier script reference, so references
    // do not pile up.
    if (g_records.Find(data.m_cpu) != nullptr)
        Unload(data);
    if (data.m_cpu == nullptr)
        return;
    if (data.m_cpuSize < sizeof(LuaAssetHeader)) {
        AssetDatabase::ReportLoadFailure("it is shorter than a script header");
        return;
    }
    LuaAssetHeader header;
    std::memcpy(&header, data.m_cpu, sizeof(header));
    // The size check above keeps this subtraction from wrapping: 100 bytes of data leave room for
    // 28 of source.
    if (header.m_sourceLength > data.m_cpuSize - sizeof(LuaAssetHeader)) {
        AssetDatabase::ReportLoadFailure("its source runs past its data");
        return;
    }
    LuaAssetRecord& record = g_records.Add(data.m_cpu);
    // The record's name has one byte more than the field and starts zeroed, so a full 64-character
    // name still ends in a NUL.
    std::memcpy(record.m_name, header.m_name, LuaAssetHeader::NameSize);
    // Points into the asset's data without copying, so the data must outlive the record.
    record.m_source = reinterpret_cast<const char*>(data.m_cpu + sizeof(LuaAssetHeader));
    record.m_length = header.m_sourceLength;
    if (ScriptManagerService* scripts = Scripts())
        scripts->LoadScript(record.m_name, record.m_source, record.m_length);
}

void LuaAsset::Unload(const AssetData& data)
{
    LuaAssetRecord* record = g_records.Find(data.m_cpu);
    if (record == nullptr)
        return;
    if (ScriptManagerService* scripts = Scripts()) {
        scripts->Lock();
        scripts->ReleaseScriptReference(record->m_name);
        scripts->Unlock();
    }
    g_records.Remove(data.m_cpu);
}

const char* LuaAsset::GetName(const void* asset)
{
    const LuaAssetRecord* record = g_records.Find(asset);
    return record != nullptr ? record->m_name : nullptr;
}

const char* LuaAsset::GetSource(const void* asset, uint32_t* outLength)
{
    const LuaAssetRecord* record = g_records.Find(asset);
    if (outLength != nullptr)
        *outLength = record != nullptr ? record->m_length : 0;
    return record != nullptr ? record->m_source : nullptr;
}
