// A HUD's text per frame: 100 text items (20 fixed labels, 80 numbers that change every frame
// and are formatted, laid out and drawn; both fonts, every alignment, areas and word wrap)
// against the same texts formatted and written as bare overlay commands at places worked out
// beforehand.
#include "render/RenderCommands.h"
#include "ui/DirectText.h"
#include "ui/UITextItem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int32_t ItemCount = 100;
constexpr int32_t LabelCount = 20;
const char* const NumberFormat = "Score %d";

struct Hud
{
    UIFrame m_root;
    std::vector<std::unique_ptr<UITextItem>> m_items;

    Hud()
    {
        m_root.SetVisible(true);
        for (int32_t i = 0; i < ItemCount; ++i) {
            auto item = std::make_unique<UITextItem>();
            item->SetupUIComponent(i);
            item->SetLargeFont(i % 2 == 0);
            item->SetAlignment(i % 3, (i / 3) % 3);
            if (i % 4 == 0)
                item->SetTextArea(160.0f, 60.0f);
            if (i % 8 == 0)
                item->SetWordWrap(true);
            item->SetPosition(static_cast<float>(20 + (i % 10) * 120), static_cast<float>(20 + (i / 10) * 60), 0.0f);
            item->SetupUITextItem(i < LabelCount ? "Shield energy" : "Score 0");
            m_root.AttachFrame(item->GetFrame());
            m_items.push_back(std::move(item));
        }
    }
};

void UITextItems(benchmark::State& state)
{
    RenderCommands::ResetForTests();
    Hud hud;
    int32_t frame = 0;
    char buffer[64];
    for (auto _ : state) {
        for (int32_t i = LabelCount; i < ItemCount; ++i) {
            std::snprintf(buffer, sizeof(buffer), NumberFormat, frame + i);
            hud.m_items[static_cast<size_t>(i)]->SetupUITextItem(buffer);
        }
        hud.m_root.DrawPass();
        benchmark::DoNotOptimize(RenderCommands::GetCursor());
        RenderCommands::Discard();
        ++frame;
    }
}
BENCHMARK(UITextItems);

// The places the items' layout gives, worked out once.
void DirectCommands(benchmark::State& state)
{
    RenderCommands::ResetForTests();
    Hud hud;
    std::vector<DirectText> texts;
    for (int32_t i = 0; i < ItemCount; ++i) {
        VisualText& text = hud.m_items[static_cast<size_t>(i)]->GetVisualText();
        text.Layout();
        const Vector at = hud.m_items[static_cast<size_t>(i)]->GetWorldPosition();
        const VisualText::Piece& piece = text.GetLine(0).m_pieces[0];
        texts.push_back({static_cast<int32_t>(at.x) + piece.m_x, static_cast<int32_t>(at.y) + piece.m_y, piece.m_font,
                         i < LabelCount ? "Shield energy" : NumberFormat, i >= LabelCount});
    }
    int32_t frame = 0;
    for (auto _ : state) {
        WriteDirectTexts(texts.data(), ItemCount, frame + 0);
        benchmark::DoNotOptimize(RenderCommands::GetCursor());
        RenderCommands::Discard();
        ++frame;
    }
}
BENCHMARK(DirectCommands);

} // namespace
