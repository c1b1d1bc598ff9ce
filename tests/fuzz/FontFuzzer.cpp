// Loads arbitrary bytes as a "Font" asset (the document asset header, then the document):
// every cell it keeps sits at its own code, with as many kerning pairs as it says, and an
// unload leaves nothing of it.
#include "engine/database/AssetTypeTable.h"
#include "ui/FontAsset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The asset's bytes in a block of their own, so that a read past them is seen.
    std::vector<uint8_t> bytes(data, data + size);
    AssetData asset;
    asset.m_cpu = bytes.data();
    asset.m_cpuSize = static_cast<uint32_t>(bytes.size());
    FontAsset::Load(asset);
    if (const FontAsset* font = FontAsset::Get(asset.m_cpu)) {
        for (uint32_t code = 0; code < FontAsset::CellCount; ++code) {
            const FontGlyphCell* cell = font->m_cells[code];
            if (cell == nullptr)
                continue;
            const FontKerningData& kerning = cell->m_kerning;
            if (cell->m_code != code || kerning.m_pairCount < 0 ||
                (kerning.m_pairCount > 0) != (kerning.m_pairs != nullptr))
                std::abort();
            for (int16_t i = 0; i < kerning.m_pairCount; ++i)
                static_cast<void>(kerning.m_pairs[i].m_advance);
        }
    }
    FontAsset::Unload(asset);
    if (FontAsset::Get(asset.m_cpu) != nullptr)
        std::abort();
    return 0;
}
