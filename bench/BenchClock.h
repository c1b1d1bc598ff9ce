#pragma once

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <vector>

// What the paired benchmarks time with: this thread's processor time, so that other work on
// a busy machine weighs on neither side, and the median of a run's samples.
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
