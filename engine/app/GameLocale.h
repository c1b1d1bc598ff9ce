#pragma once

#include <cstddef>
#include <cstdint>

// The separators, date order and clock of one country's conventions.
struct LocaleConventions
{
    char m_thousands = ',';
    char m_decimal = '.';
    char m_date = '/';
    char m_time = ':';
    // 0 month/day/year, 1 day/month/year, 2 year/month/day, 3 year/day/month.
    int32_t m_dateOrder = 0;
    bool m_clock24 = false;
};

// The user's language and conventions, and the text formatting that follows them.
class GameLocale {
public:
    static constexpr int32_t UnknownLanguage = -1;
    static constexpr int32_t UnknownLocale = 61;
    // The locale whose conventions come from the user's own settings.
    static constexpr int32_t UserLocale = 57;

    enum TimeFormat : int32_t {
        TimeFormat_HHMMSS_Clock = 0,
        TimeFormat_HHMMSS = 1,
        TimeFormat_MMSS = 2,
        TimeFormat_SS = 3,
        TimeFormat_HHMMSSMs = 4,
        TimeFormat_MMSSMs = 5,
        TimeFormat_SSMs = 6,
    };

    // The language index (0 "EN", 1 "FR", 2 "DE"; every other language gives 0) and the
    // locale index from the user's language id and settings; makes them the current ones.
    static void DetermineUserLocale(int32_t& language, int32_t& locale);
    // The conventions of a language and locale index.
    static const LocaleConventions& GetConventions(int32_t language, int32_t locale);
    // Those of the pair DetermineUserLocale chose last.
    static const LocaleConventions& Current();

    // Shared buffers of 64 and 32 bytes, overwritten by the next call.
    // FormatNumber: empty for a NaN or infinite number; every finite one is written in full.
    static const char* FormatNumber(float value, bool withDecimals);
    // FormatTime2: empty for a NaN or infinite time; a negative one counts as 0 and one past
    // the largest hour count as that count.
    static const char* FormatTime2(float seconds, int32_t format);
    // Into the caller's buffer; an unknown format leaves it as it was.
    static void FormatTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds, int32_t format,
                           char* out, size_t size);
    // An unknown date order writes nothing; a month, day or year out of range (1..12, 1..31,
    // 0..9999) writes an empty text.
    static void FormatDate(int32_t year, int32_t month, int32_t day, char* out, size_t size);
};
