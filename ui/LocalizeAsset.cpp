/*
 * Makes a packed string table searchable by key without regard to case. The data is a 32-bit count
 * followed by pairs of an 8-bit key and a 16-bit text, both zero-terminated. Load walks all
 * entries once to check them and a second time to fill a hash map, then registers the table with
 * UILocalize. The map holds pointers into the asset's data, so that data must stay in place until
 * Unload has run.
 */
#include "ui/LocalizeAsset.h"

#include "core/HashMap.h"
#include "core/HeapScope.h"
#include "core/StringHash.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetSideTable.h"
#include "ui/UILocalize.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace {

// Hash and Equal must both ignore case: keys that compare equal but hashed differently would not
// be found.
struct NoCaseKeyTraits
{
    static uint32_t Hash(const char* key) { return HashNameNoCase(key); }
    static bool Equal(const char* a, const char* b) { return strcasecmp(a, b) == 0; }
};

using StringMap = HashMap<const char*, const char16_t*, NoCaseKeyTraits>;

AssetSideTable<StringMap*> g_records;

// One entry's key and text (padded to an even offset from the asset's start), or false when it does not end inside
// [position, end).
bool NextEntry(const uint8_t* start, const uint8_t*& position, const uint8_t* end, const char*& key,
               const char16_t*& text)
{
    const void* keyEnd = std::memchr(position, 0, static_cast<size_t>(end - position));
    if (keyEnd == nullptr)
        return false;
    key = reinterpret_cast<const char*>(position);
    const uint8_t* p = static_cast<const uint8_t*>(keyEnd) + 1;
    // Parity is measured from the asset's start, not from the address. A key "AB" at offset 4 has
    // its terminator at 6, so the text moves from 7 to 8.
    if (((p - start) & 1) != 0)
        ++p;
    text = reinterpret_cast<const char16_t*>(p);
    for (;;) {
        // The signed difference also covers the padding step having gone one byte past the end,
        // where it is -1.
        if (end - p < 2)
            return false;
        char16_t c;
        std::memcpy(&c, p, sizeof(c));
        p += 2;
        if (c == 0)
            break;
    }
    // Moved only on success, to the byte after the text's terminator, where the next key starts.
    position = p;
    return true;
}

} // namespace

void LocalizeAsset::Load(const AssetData& data)
{
    if (g_records.Find(data.m_cpu) != nullptr)
        Unload(data);
    if (data.m_cpu == nullptr)
        return;
    if (data.m_cpuSize < sizeof(uint32_t)) {
        AssetDatabase::ReportLoadFailure("it is shorter than a string count");
        return;
    }
    uint32_t count = 0;
    std::memcpy(&count, data.m_cpu, sizeof(count));
    // An empty table gets no record, so Find returns null and GetCount returns 0 for it.
    if (count == 0)
        return;
    const uint8_t* end = data.m_cpu + data.m_cpuSize;
    // Every entry takes at least a terminator and a 16-bit 0.
    if (count > (data.m_cpuSize - sizeof(uint32_t)) / 3) {
        // Dividing the size avoids the overflow that multiplying a large count by 3 could cause. A
        // 16-byte asset can hold at most (16 - 4) / 3 = 4 strings.
        AssetDatabase::ReportLoadFailure("its string count is more than its data holds");
        return;
    }
    {
        // Checking everything before allocating means that a bad entry needs no cleanup and no
        // partly filled table is registered.
        const uint8_t* position = data.m_cpu + sizeof(uint32_t);
        const char* key = nullptr;
        const char16_t* text = nullptr;
        for (uint32_t i = 0; i < count; ++i)
            if (!NextEntry(data.m_cpu, position, end, key, text)) {
                AssetDatabase::ReportLoadFailure("its strings run past its data");
                return;
            }
    }

    HeapScope scope("UI", "LocalizeAsset");
    auto* map = new (std::nothrow) StringMap(static_cast<int32_t>(count), 0);
    if (map == nullptr)
        return;
    const uint8_t* position = data.m_cpu + sizeof(uint32_t);
    for (uint32_t i = 0; i < count; ++i) {
        const char* key = nullptr;
        const char16_t* text = nullptr;
        // The result can be ignored because the same walk over the same bytes has just succeeded.
        NextEntry(data.m_cpu, position, end, key, text);
        map->Set(key, text);
    }
    // The record is stored before UILocalize learns of the table, so a lookup through it already
    // finds the map.
    g_records.Add(data.m_cpu) = map;
    UILocalize::Instance().AddTable(data.m_cpu);
}

void LocalizeAsset::Unload(const AssetData& data)
{
    StringMap** found = g_records.Find(data.m_cpu);
    if (found == nullptr)
        return;
    // The reverse of Load: the table is withdrawn while its map still exists.
    UILocalize::Instance().RemoveTable(data.m_cpu);
    HeapScope scope("UI", "LocalizeAsset");
    // Frees the map alone; the strings belong to the asset's data.
    delete *found;
    g_records.Remove(data.m_cpu);
}

const char16_t* LocalizeAsset::Find(const void* asset, const char* key)
{
    StringMap** found = g_records.Find(asset);
    if (found == nullptr || key == nullptr)
        return nullptr;
    return (*found)->Find(key, nullptr);
}

int32_t LocalizeAsset::GetCount(const void* asset)
{
    StringMap** found = g_records.Find(asset);
    return found != nullptr ? (*found)->GetCount() : 0;
}
