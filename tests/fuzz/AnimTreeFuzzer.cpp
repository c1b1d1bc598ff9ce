// Loads arbitrary bytes as an "AnimTree" asset (its document, then its name): a tree keeps a
// name that ends inside the asset (or none), its nodes lie inside its block, and an unload
// leaves no tree behind.
#include "anim/AnimTreeData.h"
#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The asset's bytes in a block of their own, so that a read past them is seen.
    std::vector<uint8_t> bytes(data, data + size);
    AssetData asset;
    asset.m_cpu = bytes.data();
    asset.m_cpuSize = static_cast<uint32_t>(bytes.size());
    AnimTreeData::Load(asset);
    if (const AnimTreeData* tree = AnimTreeData::Find(asset.m_cpu)) {
        const auto* name = reinterpret_cast<const uint8_t*>(tree->GetName());
        const uint8_t* end = asset.m_cpu + asset.m_cpuSize;
        if (name == nullptr ||
            (name[0] != 0 &&
             (name < asset.m_cpu || name >= end || std::memchr(name, 0, static_cast<size_t>(end - name)) == nullptr)))
            std::abort();
        for (int32_t i = 0; i < tree->GetNodeCount(); ++i)
            if (tree->GetNode(i) == nullptr || tree->GetNodeOffset(i) >= tree->GetBlockSize())
                std::abort();
    }
    AnimTreeData::Unload(asset);
    if (AnimTreeData::Find(asset.m_cpu) != nullptr)
        std::abort();
    return 0;
}
