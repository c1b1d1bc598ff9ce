// One save plus one load of a full slot through the save-data manager, against the bare
// calls writing and reading the same two files by the same crash-safe steps, each on a thread
// started for it and joined, as the manager runs each operation on a thread of its own. Both run on the
// disk of the build folder (not a tmpfs), in the same iteration, taking turns at going first;
// the ratio is the median of the iterations' ratios of wall time.
#include "BenchClock.h"
#include "game/SaveDataManager.h"
#include "saves/SaveBaseline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t HeaderSize = 256;
constexpr int32_t BodySize = 16384;

class BenchHost : public SaveDataHost {
public:
    int32_t GetInputPrimaryUserIndex() const override { return 0; }
    uint64_t GetUserId() const override { return 42; }
    void QueuePause() override { }
    bool ShowIndicator(int32_t, const char*) override { return false; }
    bool SetIndicatorAlpha(int32_t, float) override { return false; }
    void ReleaseIndicator(int32_t) override { }
};

struct Slot
{
    BenchHost host;
    SaveDataManager manager;
    std::vector<uint8_t> headers[SaveDataManager::MaxSaveSlots];
    std::vector<uint8_t> body = std::vector<uint8_t>(BodySize, 0);

    Slot()
    {
        manager.SetHost(&host);
        for (auto& header : headers) {
            header.assign(HeaderSize, 0);
            manager.RegisterHeaderFile("HEADER.DAT", header.data(), HeaderSize);
        }
        manager.RegisterBodyFile("SAVE.DAT", body.data(), BodySize);
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<uint8_t>(i * 7);
        for (size_t i = 0; i < headers[0].size(); ++i)
            headers[0][i] = static_cast<uint8_t>(i * 3);
        SaveDataManager::EncodeOwnerId(42, body.data());
        SaveDataManager::EncodeOwnerId(42, headers[0].data());
        manager.SetSaveSlot(0);
    }

    // Save (answering the overwrite question as soon as it is asked), then load. The caller
    // blocks until the worker ends or waits for it, as a caller stepping by fixed frames does:
    // neither a spinning poll nor a sleeping one times the manager's own work.
    bool SaveAndLoad()
    {
        manager.PerformSave();
        for (;;) {
            manager.WaitUntilSettled();
            if (manager.IsOperationComplete())
                break;
            if (manager.GetOperationStatus() == SaveDataManager::StatusConfirmOverwrite)
                manager.SetErrorStateUserActionYes();
        }
        if (manager.GetOperationStatus() != SaveDataManager::StatusSuccess)
            return false;
        manager.PerformLoad();
        manager.WaitUntilIdle();
        return manager.GetOperationStatus() == SaveDataManager::StatusSuccess;
    }
};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_SaveAndLoadSlot(benchmark::State& state)
{
    const std::string root = std::filesystem::current_path().string() + "/save-bench";
    std::filesystem::remove_all(root);
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    Slot slot;
    const std::string bare = root + "/bare";
    std::filesystem::create_directories(bare);
    std::vector<uint8_t> headerOut(HeaderSize);
    std::vector<uint8_t> bodyOut(BodySize);
    if (!slot.SaveAndLoad()) {
        state.SkipWithError("the first save failed");
        return;
    }
    std::vector<double> managerTimes;
    std::vector<double> bareTimes;
    std::vector<double> ratios;
    bool managerFirst = true;
    for (auto _ : state) {
        double managerTime = 0.0;
        double bareTime = 0.0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = std::chrono::steady_clock::now();
            if (managerFirst == (turn == 0)) {
                benchmark::DoNotOptimize(slot.SaveAndLoad());
                managerTime = Seconds(std::chrono::steady_clock::now() - start);
            } else {
                benchmark::DoNotOptimize(slot.body.data());
                benchmark::DoNotOptimize(WriteAndReadSlot(bare, slot.headers[0].data(), HeaderSize, slot.body.data(),
                                                          BodySize, headerOut.data(), bodyOut.data()));
                benchmark::DoNotOptimize(bodyOut.data());
                bareTime = Seconds(std::chrono::steady_clock::now() - start);
            }
        }
        managerFirst = !managerFirst;
        managerTimes.push_back(managerTime * 1e6);
        bareTimes.push_back(bareTime * 1e6);
        ratios.push_back(bareTime > 0.0 ? managerTime / bareTime : 0.0);
    }
    state.counters["manager_us"] = Median(managerTimes);
    state.counters["bare_us"] = Median(bareTimes);
    state.counters["ratio"] = Median(ratios);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_SaveAndLoadSlot)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
