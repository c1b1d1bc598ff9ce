// Start-up: from the process's exec to the end of the game's first frame (its picture shown),
// the game started as its entry starts it (bench/GameStart.h) in the folder the benchmark runs
// in. Each process measures one start; bench/startup.sh runs it ten times on each device.

#include "GameStart.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

double RealSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// When the process was started: VR_EXEC_NS (the real-time clock in nanoseconds, set by the
// script just before the exec), else the process's start time from /proc (to 1/100 s); 0
// when neither can be read.
double ExecSeconds()
{
    if (const char* text = std::getenv("VR_EXEC_NS"); text != nullptr && text[0] != '\0')
        return static_cast<double>(std::strtoll(text, nullptr, 10)) * 1e-9;
    std::FILE* stat = std::fopen("/proc/self/stat", "r");
    if (stat == nullptr)
        return 0.0;
    unsigned long long ticks = 0;
    // Field 22 is the start time in clock ticks since boot; the name in field 2 has no spaces.
    const int read = std::fscanf(stat,
                                 "%*d %*s %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d "
                                 "%*d %*d %llu",
                                 &ticks);
    std::fclose(stat);
    if (read != 1)
        return 0.0;
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double sinceBoot = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) * 1e-9;
    return RealSeconds() - sinceBoot + static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One iteration: the game's start and its first frame. The counters give, in seconds, the
// time from exec to the first frame's end, and the share of it before the benchmark ran (the
// loader and static set-up).
void BM_StartToFirstFrame(benchmark::State& state)
{
    const double exec = ExecSeconds();
    const double entered = RealSeconds();
    double shown = 0.0;
    for (auto _ : state) {
        if (!StartGame("StartupBench")) {
            state.SkipWithError("the game did not start");
            return;
        }
        GameFrame();
        shown = RealSeconds();
    }
    if (exec <= 0.0) {
        state.SkipWithError("the process's start time is unknown");
        return;
    }
    state.counters["exec_to_first_frame_s"] = shown - exec;
    state.counters["before_main_s"] = entered - exec;
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
