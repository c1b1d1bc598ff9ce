/*
 * Turns a font document into a table of glyph cells indexed by character code. Load attaches a
 * record to the asset's CPU data, reads the document through it and hangs the filled font on the
 * record, where Get finds it and Unload frees it. Field lookups start at the document's current
 * node, so the code moves that node down into cells and kerning pairs and sets it back before each
 * further lookup. The font owns its cells, and each cell owns its pair array.
 */
#include "ui/FontAsset.h"

#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "core/IntermediateDocument.h"
#include "engine/database/DocumentAsset.h"

#include <new>

namespace {

constexpr const char* ElementName = "Element";

// Keeps only the low 16 bits of the value read.
int16_t ReadInt16(FieldReader& fields, const char* name)
{
    int32_t value = 0;
    fields.ReadInt(name, value, 0);
    return static_cast<int16_t>(value);
}

// Reads a cell's fields from its element (the reader's current node).
FontGlyphCell* ReadCell(FieldReader& fields)
{
    DataReader& reader = fields.GetReader();
    // The parentheses zero the cell, so its pair pointer is null and FreeCell works on it even
    // when no kerning is read.
    auto* cell = new (std::nothrow) FontGlyphCell();
    if (cell == nullptr)
        return nullptr;
    fields.ReadUInt("AsciiCode", cell->m_code, 0);
    fields.ReadFloat("Left", cell->m_left, 0.0f);
    fields.ReadFloat("Right", cell->m_right, 0.0f);
    fields.ReadFloat("Top", cell->m_top, 0.0f);
    fields.ReadFloat("Bottom", cell->m_bottom, 0.0f);

    // Remembered because the kerning lookups below move the reader away from the cell's element.
    const DocumentNode* element = reader.GetCurrentNode();
    const DocumentNode* kerning = fields.FindObjectByName("KerningData", 0);
    if (kerning == nullptr)
        return cell;
    reader.SetCurrentNode(kerning);
    FontKerningData& data = cell->m_kerning;
    data.m_width = ReadInt16(fields, "Width");
    data.m_before = ReadInt16(fields, "Before");
    data.m_after = ReadInt16(fields, "After");
    data.m_height = ReadInt16(fields, "Height");
    if (const DocumentNode* pairs = fields.FindObject("KerningPairs", FieldReader::EnumerableType)) {
        const uint32_t count = reader.GetChildCount(pairs);
        // The count is stored in 16 bits, so pairs beyond 32767 are dropped instead of turning the
        // count negative.
        data.m_pairCount = static_cast<int16_t>(count > 0x7FFF ? 0x7FFF : count);
        data.m_pairs = data.m_pairCount > 0 ? new (std::nothrow) FontKerningPair[data.m_pairCount]() : nullptr;
        // The pointer is null for an empty list and for a failed allocation; in both cases the
        // count becomes 0, so that it never promises pairs that are not there.
        if (data.m_pairs == nullptr)
            data.m_pairCount = 0;
        for (int16_t i = 0; i < data.m_pairCount; ++i) {
            // The previous pass left the reader inside a pair, and the next one is looked up from
            // the list.
            reader.SetCurrentNode(pairs);
            const DocumentNode* pair = fields.FindObjectByName(ElementName, i);
            // The array was zeroed on allocation, so the pairs after a missing one stay 0 while
            // the count is unchanged.
            if (pair == nullptr)
                break;
            reader.SetCurrentNode(pair);
            data.m_pairs[i].m_second = ReadInt16(fields, "Second");
            data.m_pairs[i].m_advance = ReadInt16(fields, "KernAdvance");
        }
    }
    reader.SetCurrentNode(element);
    return cell;
}

void FreeCell(FontGlyphCell* cell)
{
    if (cell == nullptr)
        return;
    delete[] cell->m_kerning.m_pairs;
    delete cell;
}

} // namespace

void FontAsset::Load(const AssetData& data)
{
    // Loading the same data again frees the old font first, which would otherwise be lost when the
    // record's object is replaced.
    if (DocumentAsset::Find(data.m_cpu, AssetTypeTable::TypeFont) != nullptr)
        Unload(data);
    DocumentAssetRecord* record = DocumentAsset::Attach(data, AssetTypeTable::TypeFont);
    if (record == nullptr)
        return;
    IntermediateDocument document;
    if (!DocumentAsset::Read(*record, document) || document.SelectRoot() == nullptr) {
        // Without a readable document the record goes away again, so Get returns null for this
        // asset.
        DocumentAsset::Detach(data.m_cpu, AssetTypeTable::TypeFont);
        return;
    }
    auto* font = new (std::nothrow) FontAsset();
    if (font == nullptr)
        return;
    record->m_object = font;

    FieldReader fields(document);
    font->m_spacing = ReadInt16(fields, "FontSpacing");
    font->m_unicode = ReadInt16(fields, "Unicode");
    const DocumentNode* root = document.GetCurrentNode();
    if (const DocumentNode* cells = fields.FindObject("CharacterCells", FieldReader::EnumerableType)) {
        const uint32_t count = document.GetChildCount(cells);
        for (uint32_t i = 0; i < count; ++i) {
            document.SetCurrentNode(cells);
            const DocumentNode* element = fields.FindObjectByName(ElementName, static_cast<int32_t>(i));
            if (element == nullptr)
                break;
            document.SetCurrentNode(element);
            FontGlyphCell* cell = ReadCell(fields);
            if (cell == nullptr)
                continue;
            // The code indexes the 256-element table, so a larger one must be rejected before the
            // store below; the cell is not yet owned by the font and is freed here.
            if (cell->m_code >= CellCount) {
                FreeCell(cell);
                continue;
            }
            // When two cells share a code the later one wins. FreeCell accepts null, which is the
            // usual case of a slot still empty.
            FreeCell(font->m_cells[cell->m_code]);
            font->m_cells[cell->m_code] = cell;
        }
    }
    document.SetCurrentNode(root);
    // The maximum starts at 0 and uses the kerning height, so cells without kerning data do not
    // affect it.
    for (const FontGlyphCell* cell : font->m_cells) {
        if (cell != nullptr && static_cast<float>(cell->m_kerning.m_height) > font->m_tallestCellHeight)
            font->m_tallestCellHeight = static_cast<float>(cell->m_kerning.m_height);
    }
}

void FontAsset::Unload(const AssetData& data)
{
    DocumentAssetRecord* record = DocumentAsset::Find(data.m_cpu, AssetTypeTable::TypeFont);
    if (record == nullptr)
        return;
    if (auto* font = static_cast<FontAsset*>(record->m_object)) {
        // FontAsset has no destructor that would free its cells, so they go before the font does.
        for (FontGlyphCell* cell : font->m_cells)
            FreeCell(cell);
        delete font;
    }
    DocumentAsset::Detach(data.m_cpu, AssetTypeTable::TypeFont);
}

const FontAsset* FontAsset::Get(const void* asset)
{
    const DocumentAssetRecord* record = DocumentAsset::Find(asset, AssetTypeTable::TypeFont);
    return record != nullptr ? static_cast<const FontAsset*>(record->m_object) : nullptr;
}
