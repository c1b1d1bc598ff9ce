/*
 * Converts a file time to local calendar fields by moving it from the 1601 epoch to the 1970 one
 * and letting the C library apply the time zone.
 */
#include "platform/os/LocalTime.h"

#include <ctime>

namespace platform {

bool FileTimeToLocalTime(uint64_t ticks, SystemTime& local)
{
    constexpr uint64_t TicksPerSecond = 10000000ull;
    constexpr uint64_t EpochDifference = 11644473600ull;
    const uint64_t seconds = ticks / TicksPerSecond;
    // Keeps the unsigned subtraction below from wrapping, so times before 1970 are refused.
    // Fractions of a second were dropped by the division.
    if (seconds < EpochDifference)
        return false;
    const auto unixTime = static_cast<time_t>(seconds - EpochDifference);
    // localtime_r is not bound to look at TZ itself, so the zone is loaded first.
    tzset();
    struct tm fields;
    if (localtime_r(&unixTime, &fields) == nullptr)
        return false;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
    local.m_year = fields.tm_year + 1900;
    local.m_month = fields.tm_mon + 1;
    local.m_day = fields.tm_mday;
    local.m_hour = fields.tm_hour;
    local.m_minute = fields.tm_min;
    local.m_second = fields.tm_sec;
    return true;
}

} // namespace platform
