#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

// What the paired benchmarks time with: this thread's processor time, so that other work on
// a busy machine weighs on neither side, the median of a run's samples, and the pair's loop.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

inline double ThreadMicroseconds()
{
    return ThreadSeconds() * 1e6;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Ours and the baseline once each in every iteration, taking turns at going first, each timed
// in this thread's processor time, so load on the machine weighs on both alike. before(base)
// runs untimed ahead of each side's turn (true ahead of the baseline's). The counters:
// "ours_ns" and "base_ns", the medians per item, and "ratio", the median of the iterations'
// ratios of ours to the baseline.
template <typename Ours, typename Base, typename Before>
void TimeBeside(benchmark::State& state, int64_t items, Ours ours, Base base, Before before)
{
    std::vector<double> oursTimes;
    std::vector<double> baseTimes;
    std::vector<double> ratios;
    bool baseFirst = true;
    for (auto _ : state) {
        double seconds[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const bool isBase = (turn == 0) == baseFirst;
            before(isBase);
            const double start = ThreadSeconds();
            if (isBase)
                base();
            else
                ours();
            seconds[isBase ? 0 : 1] = ThreadSeconds() - start;
        }
        baseTimes.push_back(seconds[0]);
        oursTimes.push_back(seconds[1]);
        ratios.push_back(seconds[0] > 0 ? seconds[1] / seconds[0] : 0);
        baseFirst = !baseFirst;
    }
    const auto perItem = static_cast<double>(items > 0 ? items : 1);
    state.counters["ours_ns"] = 1e9 * Median(oursTimes) / perItem;
    state.counters["base_ns"] = 1e9 * Median(baseTimes) / perItem;
    state.counters["ratio"] = Median(ratios);
    state.SetItemsProcessed(state.iterations() * items);
}

template <typename Ours, typename Base> void TimeBeside(benchmark::State& state, int64_t items, Ours ours, Base base)
{
    TimeBeside(state, items, ours, base, [](bool) {});
}
