// Loads arbitrary bytes as a "Localize" asset and expands a text naming its first key: every
// key found gives a text that ends inside the asset, and an unload leaves no table behind.
#include "engine/database/AssetTypeTable.h"
#include "ui/LocalizeAsset.h"
#include "ui/UILocalize.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Whether the text at p ends (a 16-bit 0) before end.
bool EndsBefore(const char16_t* text, const uint8_t* end)
{
    for (auto p = reinterpret_cast<const uint8_t*>(text); end - p >= 2; p += 2)
        if (p[0] == 0 && p[1] == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The asset's bytes in a block of their own, so that a read past them is seen.
    std::vector<uint8_t> bytes(data, data + size);
    AssetData asset;
    asset.m_cpu = bytes.data();
    asset.m_cpuSize = static_cast<uint32_t>(bytes.size());
    UILocalize& tables = UILocalize::Instance();
    LocalizeAsset::Load(asset);
    const int32_t count = LocalizeAsset::GetCount(asset.m_cpu);
    if (count > 0 && tables.GetTableCount() != 1)
        std::abort();
    if (size > 4) {
        const std::string key(reinterpret_cast<const char*>(data) + 4,
                              strnlen(reinterpret_cast<const char*>(data) + 4, size - 4));
        if (const char16_t* text = LocalizeAsset::Find(asset.m_cpu, key.c_str()))
            if (reinterpret_cast<const uint8_t*>(text) < asset.m_cpu ||
                !EndsBefore(text, asset.m_cpu + asset.m_cpuSize))
                std::abort();
        if (char16_t* expanded = tables.LocalizeString(("[$(" + key + ")]").c_str()))
            tables.FreeString(expanded);
    }
    LocalizeAsset::Unload(asset);
    if (tables.GetTableCount() != 0 || LocalizeAsset::GetCount(asset.m_cpu) != 0)
        std::abort();
    return 0;
}
