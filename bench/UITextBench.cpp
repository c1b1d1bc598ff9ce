// A HUD's text per frame: 25 to 400 text items (a fifth fixed labels, the rest numbers that
// change every frame and are formatted, laid out and drawn; both fonts, every alignment, areas
// and word wrap) against the same texts formatted and written as bare overlay commands at
// places worked out beforehand.
#include "BenchClock.h"
#include "render/RenderCommands.h"
#include "ui/DirectText.h"
#include "ui/UITextItem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int32_t DefaultItemCount = 100;
const char* const NumberFormat = "Score %d";

// The counts of items the paired benchmark runs at.
constexpr int64_t ItemCounts[] = {25, 50, 100, 200, 400};

struct Hud
{
    UIFrame m_root;
    std::vector<std::unique_ptr<UITextItem>> m_items;
    int32_t m_labelCount;

    // The items on a grid of 10 columns and 10 rows, a second layer over the first past 100.
    explicit Hud(int32_t count = DefaultItemCount) : m_labelCount(count / 5)
    {
        m_root.SetVisible(true);
        for (int32_t i = 0; i < count; ++i) {
            auto item = std::make_unique<UITextItem>();
            item->SetupUIComponent(i);
            item->SetLargeFont(i % 2 == 0);
            item->SetAlignment(i % 3, (i / 3) % 3);
            if (i % 4 == 0)
                item->SetTextArea(160.0f, 60.0f);
            if (i % 8 == 0)
                item->SetWordWrap(true);
            item->SetPosition(static_cast<float>(20 + (i % 10) * 120), static_cast<float>(20 + (i / 10 % 10) * 60),
                              0.0f);
            item->SetupUITextItem(i < m_labelCount ? "Shield energy" : "Score 0");
            m_root.AttachFrame(item->GetFrame());
            m_items.push_back(std::move(item));
        }
    }
};

// One frame of the items: the numbers formatted and set up, then the draw pass.
void ItemsFrame(Hud& hud, int32_t frame)
{
    char buffer[64];
    const int32_t count = static_cast<int32_t>(hud.m_items.size());
    for (int32_t i = hud.m_labelCount; i < count; ++i) {
        std::snprintf(buffer, sizeof(buffer), NumberFormat, frame + i);
        hud.m_items[static_cast<size_t>(i)]->SetupUITextItem(buffer);
    }
    hud.m_root.DrawPass();
    benchmark::DoNotOptimize(RenderCommands::GetCursor());
    RenderCommands::Discard();
}

// The places the items' layout gives, worked out once.
std::vector<DirectText> DirectTexts(Hud& hud)
{
    std::vector<DirectText> texts;
    const int32_t count = static_cast<int32_t>(hud.m_items.size());
    for (int32_t i = 0; i < count; ++i) {
        VisualText& text = hud.m_items[static_cast<size_t>(i)]->GetVisualText();
        text.Layout();
        const Vector at = hud.m_items[static_cast<size_t>(i)]->GetWorldPosition();
        const VisualText::Piece& piece = text.GetLine(0).m_pieces[0];
        texts.push_back({static_cast<int32_t>(at.x) + piece.m_x, static_cast<int32_t>(at.y) + piece.m_y, piece.m_font,
                         i < hud.m_labelCount ? "Shield energy" : NumberFormat, i >= hud.m_labelCount});
    }
    return texts;
}

void DirectFrame(const std::vector<DirectText>& texts, int32_t frame)
{
    WriteDirectTexts(texts.data(), static_cast<int32_t>(texts.size()), frame + 0);
    benchmark::DoNotOptimize(RenderCommands::GetCursor());
    RenderCommands::Discard();
}

void UITextItems(benchmark::State& state)
{
    RenderCommands::ResetForTests();
    Hud hud;
    int32_t frame = 0;
    for (auto _ : state)
        ItemsFrame(hud, frame++);
}
BENCHMARK(UITextItems);

void DirectCommands(benchmark::State& state)
{
    RenderCommands::ResetForTests();
    Hud hud;
    const std::vector<DirectText> texts = DirectTexts(hud);
    int32_t frame = 0;
    for (auto _ : state)
        DirectFrame(texts, frame++);
}
BENCHMARK(DirectCommands);

// Both in each iteration: a block of frames of the items and the same frames as bare
// commands, each timed on its own and taking turns at going first, so that a busy machine
// weighs on both alike. The counters are the medians of each one's processor time per frame
// and of the pairs' ratios (items to bare).
void ItemsAgainstDirect(benchmark::State& state)
{
    constexpr int32_t Frames = 16;
    const int32_t count = static_cast<int32_t>(state.range(0));
    RenderCommands::ResetForTests();
    Hud hud(count);
    const std::vector<DirectText> texts = DirectTexts(hud);
    std::vector<double> items, direct, ratios;
    int32_t frame = 0;
    bool directFirst = false;
    for (auto _ : state) {
        double took[2] = {};
        for (int32_t turn = 0; turn < 2; ++turn) {
            const int32_t isDirect = (turn == 0) == directFirst ? 1 : 0;
            const double start = ThreadMicroseconds();
            for (int32_t f = 0; f < Frames; ++f) {
                if (isDirect != 0)
                    DirectFrame(texts, frame + f);
                else
                    ItemsFrame(hud, frame + f);
            }
            took[isDirect] = (ThreadMicroseconds() - start) / Frames;
        }
        frame += Frames;
        items.push_back(took[0]);
        direct.push_back(took[1]);
        ratios.push_back(took[1] > 0.0 ? took[0] / took[1] : 0.0);
        directFirst = !directFirst;
    }
    state.counters["items_us"] = Median(items);
    state.counters["bare_us"] = Median(direct);
    state.counters["items_ns_per_item"] = Median(items) * 1e3 / count;
    state.counters["bare_ns_per_item"] = Median(direct) * 1e3 / count;
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(ItemsAgainstDirect)->ArgName("items")->Apply([](benchmark::internal::Benchmark* b) {
    for (const int64_t count : ItemCounts)
        b->Arg(count);
});

} // namespace
