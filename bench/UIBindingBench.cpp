// One HUD frame from a script (100 text items set up with a changing number and coloured, 20
// sprites tinted) against the same script calling the same methods bound as bare
// lua_CFunctions (the binding layer's cost, what the goal is on), and against the same calls
// made from C++ on the same items of the UI manager (the script's whole cost).
#include "BenchClock.h"
#include "bindings/EngineModule.h"
#include "bindings/ModuleTables.h"
#include "script/Lua.h"
#include "ui/BareHudCalls.h"
#include "ui/HudFrameCalls.h"
#include "ui/UIManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int TextCount = 100;
constexpr int SpriteCount = 20;

void* Allocate(void*, void* block, size_t, size_t size)
{
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

constexpr const char* HudScript = R"(
function frame(n)
    for i = 1, 100 do
        local t = items[i]
        t:SetupUITextItem('Score ' .. (n + i))
        t:SetColor(255, i, 0, 255)
    end
    for i = 1, 20 do
        sprites[i]:SetColor(255, 255, i, 255)
    end
end
)";

// The manager's items the frame writes, taken once from its pools.
struct HudItems
{
    HudItems()
    {
        UIManager& ui = UIManager::Instance();
        for (int i = 0; i < TextCount; ++i)
            m_items[i] = ui.CreateTextItem(i + 1);
        for (int i = 0; i < SpriteCount; ++i)
            m_sprites[i] = ui.CreateSprite(i + 1);
    }
    ~HudItems() { UIManager::Instance().UnInitScreens(); }
    UITextItem* m_items[TextCount];
    UISprite* m_sprites[SpriteCount];
};

void PushList(lua_State* L, const char* name, void* const* objects, int count, const char* typeText,
              void (*pushBare)(lua_State*, void*) = nullptr)
{
    lua_newtable(L);
    for (int i = 0; i < count; ++i) {
        if (pushBare != nullptr)
            pushBare(L, objects[i]);
        else
            PushEngineObject(L, objects[i], typeText);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setglobal(L, name);
}

// A state running the HUD script on the items, as bound values or as bare ones; null (with
// the error said to the state) when the script did not compile.
lua_State* HudState(HudItems& hud, bool bare, benchmark::State& state)
{
    lua_State* L = lua_newstate(&Allocate, nullptr);
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    luaopen_Engine(L);
    PushList(L, "items", reinterpret_cast<void* const*>(hud.m_items), TextCount, "UITextItem *",
             bare ? &PushBareTextItem : nullptr);
    PushList(L, "sprites", reinterpret_cast<void* const*>(hud.m_sprites), SpriteCount, "UISprite *",
             bare ? &PushBareSprite : nullptr);
    if (luaL_dostring(L, HudScript) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return nullptr;
    }
    return L;
}

bool RunFrame(lua_State* L, int frame, benchmark::State& state)
{
    lua_getglobal(L, "frame");
    lua_pushnumber(L, static_cast<lua_Number>(frame));
    if (lua_pcall(L, 1, 0, 0) == 0)
        return true;
    state.SkipWithError(lua_tostring(L, -1));
    return false;
}

void BM_HudFrameFromLua(benchmark::State& state)
{
    HudItems hud;
    lua_State* L = HudState(hud, false, state);
    if (L == nullptr)
        return;
    int frame = 0;
    for (auto _ : state) {
        if (!RunFrame(L, frame, state))
            break;
        frame = (frame + 1) & 0xFFFF;
    }
    benchmark::DoNotOptimize(hud.m_items[0]->GetColor());
    lua_close(L);
}
BENCHMARK(BM_HudFrameFromLua);

void BM_HudFrameFromCpp(benchmark::State& state)
{
    HudItems hud;
    UITextItem* const* items = hud.m_items;
    UISprite* const* sprites = hud.m_sprites;
    int frame = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(items);
        benchmark::DoNotOptimize(sprites);
        HudFrameDirect(items, TextCount, sprites, SpriteCount, frame);
        frame = (frame + 1) & 0xFFFF;
    }
    benchmark::DoNotOptimize(hud.m_items[0]->GetColor());
}
BENCHMARK(BM_HudFrameFromCpp);

// Both frames in each iteration, taking turns at going first, each timed in the thread's
// processor time: "lua_us" and "cpp_us" are the medians per frame and "ratio" the median of
// the pairs' ratios, so load on the machine weighs on both sides of each pair alike. The two
// sides take alternate frame numbers, so every call sets a text other than the one before.
void BM_HudFrameFromLuaBesideCpp(benchmark::State& state)
{
    HudItems hud;
    lua_State* L = HudState(hud, false, state);
    if (L == nullptr)
        return;
    UITextItem* const* items = hud.m_items;
    UISprite* const* sprites = hud.m_sprites;
    std::vector<double> luaTimes;
    std::vector<double> cppTimes;
    std::vector<double> ratios;
    int frame = 0;
    bool cppFirst = true;
    for (auto _ : state) {
        double seconds[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const bool isCpp = (turn == 0) == cppFirst;
            const double start = ThreadSeconds();
            if (isCpp) {
                benchmark::DoNotOptimize(items);
                benchmark::DoNotOptimize(sprites);
                HudFrameDirect(items, TextCount, sprites, SpriteCount, frame + 1);
            } else if (!RunFrame(L, frame, state)) {
                break;
            }
            seconds[isCpp ? 0 : 1] = ThreadSeconds() - start;
        }
        cppTimes.push_back(seconds[0]);
        luaTimes.push_back(seconds[1]);
        ratios.push_back(seconds[0] > 0 ? seconds[1] / seconds[0] : 0);
        cppFirst = !cppFirst;
        frame = (frame + 2) & 0xFFFF;
    }
    benchmark::DoNotOptimize(hud.m_items[0]->GetColor());
    lua_close(L);
    state.counters["lua_us"] = 1e6 * Median(luaTimes);
    state.counters["cpp_us"] = 1e6 * Median(cppTimes);
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_HudFrameFromLuaBesideCpp);

// The same script twice in each iteration, on the bound items and on the same items as bare
// values, taking turns at going first, each timed in the thread's processor time: "bound_us"
// and "bare_us" are the medians per frame and "ratio" the median of the pairs' ratios. The two
// sides take alternate frame numbers, so every call sets a text other than the one before.
void BM_HudFrameBoundBesideBare(benchmark::State& state)
{
    HudItems hud;
    lua_State* bound = HudState(hud, false, state);
    lua_State* bare = bound != nullptr ? HudState(hud, true, state) : nullptr;
    if (bare == nullptr) {
        if (bound != nullptr)
            lua_close(bound);
        return;
    }
    std::vector<double> boundTimes;
    std::vector<double> bareTimes;
    std::vector<double> ratios;
    int frame = 0;
    bool bareFirst = true;
    for (auto _ : state) {
        double seconds[2] = {};
        bool ran = true;
        for (int turn = 0; turn < 2 && ran; ++turn) {
            const bool isBare = (turn == 0) == bareFirst;
            const double start = ThreadSeconds();
            ran = RunFrame(isBare ? bare : bound, isBare ? frame + 1 : frame, state);
            seconds[isBare ? 0 : 1] = ThreadSeconds() - start;
        }
        if (!ran)
            break;
        bareTimes.push_back(seconds[0]);
        boundTimes.push_back(seconds[1]);
        ratios.push_back(seconds[0] > 0 ? seconds[1] / seconds[0] : 0);
        bareFirst = !bareFirst;
        frame = (frame + 2) & 0xFFFF;
    }
    benchmark::DoNotOptimize(hud.m_items[0]->GetColor());
    lua_close(bare);
    lua_close(bound);
    state.counters["bound_us"] = 1e6 * Median(boundTimes);
    state.counters["bare_us"] = 1e6 * Median(bareTimes);
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_HudFrameBoundBesideBare);

} // namespace
