#pragma once

#include <cstdint>

namespace platform {

// A calendar time split into its fields (month 1..12, day 1..31).
struct SystemTime
{
    int32_t m_year = 0;
    int32_t m_month = 0;
    int32_t m_day = 0;
    int32_t m_hour = 0;
    int32_t m_minute = 0;
    int32_t m_second = 0;
};

// A file time (100 ns ticks since 1601-01-01 UTC) as the local time of the time zone TZ
// names (read again at every call, so a test can fix it); false when it cannot be converted.
bool FileTimeToLocalTime(uint64_t ticks, SystemTime& local);

} // namespace platform
