/*
 * Works out the user's language and regional conventions from the operating system, and writes
 * numbers, times and dates by them. DetermineUserLocale stores its choice in file-level state,
 * which the formatters read through Current; until it has run, they use the first English row. A
 * locale is either a row of the fixed table or the user's own record, filled from system settings
 * when no row fits. FormatNumber and FormatTime2 return static buffers, each overwritten by its
 * next call, while FormatTime and FormatDate write to the caller's buffer.
 */
#include "engine/app/GameLocale.h"

#include "platform/os/Locale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The fixed conventions, by locale index.
enum Record : int32_t {
    // These values index Records directly, so a new entry needs its row at the same position.
    EnglishMDY12 = 0,
    EnglishDMY12 = 1,
    EnglishDMY24 = 2,
    EnglishYMD12 = 3,
    FrenchDMY = 4,
    FrenchDash = 5,
    FrenchSwiss = 6,
    GermanDMY = 7,
    GermanSwiss = 8,
    RecordCount = 9,
};

// In each row the number is the date order FormatDate switches on (0 month first, 1 day first, 2
// year first), and the flag selects the 24-hour clock.
constexpr LocaleConventions Records[RecordCount] = {
    {',', '.', '/', ':', 0, false}, {',', '.', '/', ':', 1, false}, {',', '.', '/', ':', 1, true},
    {',', '.', '/', ':', 2, false}, {'.', ',', '/', ':', 1, true},  {'.', ',', '-', ':', 1, true},
    {'\'', '.', '.', ':', 1, true}, {'.', ',', '.', ':', 1, true},  {'\'', '.', '.', ':', 1, true},
};

// The locale index of each sublanguage (1 first); UnknownLocale past the list.
constexpr int32_t EnglishSublanguages[] = {EnglishMDY12, EnglishDMY24, EnglishDMY12, EnglishDMY12, EnglishDMY12,
                                           EnglishDMY24, EnglishYMD12, EnglishDMY12, EnglishMDY12, EnglishDMY12,
                                           EnglishDMY12, EnglishMDY12, EnglishMDY12};
constexpr int32_t FrenchSublanguages[] = {FrenchDMY, FrenchDMY, FrenchDash, FrenchSwiss, FrenchDMY, FrenchDMY};
constexpr int32_t GermanSublanguages[] = {GermanDMY, GermanSwiss, GermanDMY, GermanDMY, GermanSwiss};

// Filled only when DetermineUserLocale settles on UserLocale.
LocaleConventions g_user;
int32_t g_language = 0;
int32_t g_locale = EnglishMDY12;

template <size_t N> int32_t FromList(const int32_t (&list)[N], uint16_t sublanguage)
{
    // Sublanguages count from 1, so English 2 reads list[1], EnglishDMY24. Both 0 and 14, one past
    // the 13 English entries, give UnknownLocale.
    return sublanguage >= 1 && sublanguage <= N ? list[sublanguage - 1] : GameLocale::UnknownLocale;
}

// The first character of the item, when the query gives one.
bool QueryChar(platform::LCTYPE type, char& out)
{
    char text[16] = {};
    // On failure out keeps its value, which lets the caller preset a default. Of a longer
    // separator only the first character is used.
    if (platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, type, text, sizeof(text)) == 0)
        return false;
    out = text[0];
    return true;
}

} // namespace

void GameLocale::DetermineUserLocale(int32_t& language, int32_t& locale)
{
    language = UnknownLanguage;
    // Staying at UnknownLocale through the switch is the signal to build the user's own record
    // below.
    locale = UnknownLocale;
    const platform::LANGID id = platform::GetUserDefaultLangID();
    const uint16_t sublanguage = platform::SubLanguage(id);
    // The record the user's own settings start from: the first row of the language.
    int32_t base = EnglishMDY12;
    switch (platform::PrimaryLanguage(id)) {
    case 0x09:
        language = 0;
        locale = FromList(EnglishSublanguages, sublanguage);
        break;
    case 0x0C:
        language = 1;
        locale = FromList(FrenchSublanguages, sublanguage);
        base = FrenchDMY;
        break;
    case 0x07:
        language = 2;
        locale = FromList(GermanSublanguages, sublanguage);
        base = GermanDMY;
        break;
    // These languages keep the first English conventions whatever the sublanguage.
    case 0x0A:
        language = 3;
        locale = EnglishMDY12;
        break;
    case 0x10:
        language = 4;
        locale = EnglishMDY12;
        break;
    case 0x19:
        language = 6;
        locale = EnglishMDY12;
        break;
    case 0x11:
        language = 7;
        locale = EnglishMDY12;
        break;
    case 0x04:
        language = sublanguage == 1 ? 9 : 8;
        locale = EnglishMDY12;
        break;
    case 0x12:
        language = 10;
        locale = EnglishMDY12;
        break;
    case 0x16:
        language = 11;
        locale = EnglishMDY12;
        break;
    case 0x15:
        language = 12;
        locale = EnglishMDY12;
        break;
    // An unlisted language leaves both values unknown, so the user's settings are laid over the
    // first English row.
    default:
        break;
    }
    // Reached for an unlisted language and also for an unlisted sublanguage: French with
    // sublanguage 7 starts from the FrenchDMY row.
    if (locale == UnknownLocale) {
        locale = UserLocale;
        // The whole row is copied first, so any query that fails below leaves a usable value in
        // its field.
        g_user = Records[base];
        char text[16] = {};
        if (platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_ITIME, text, sizeof(text)) != 0)
            g_user.m_clock24 = std::strcmp(text, "0") != 0;
        // Accepting just a single digit from 0 to 2 keeps the date order within the cases
        // FormatDate handles.
        if (platform::GetLocaleInfoA(platform::LOCALE_USER_DEFAULT, platform::LOCALE_IDATE, text, sizeof(text)) != 0 &&
            text[0] >= '0' && text[0] <= '2' && text[1] == '\0')
            g_user.m_dateOrder = text[0] - '0';
        QueryChar(platform::LOCALE_SDATE, g_user.m_date);
        QueryChar(platform::LOCALE_SDECIMAL, g_user.m_decimal);
        QueryChar(platform::LOCALE_STHOUSAND, g_user.m_thousands);
        QueryChar(platform::LOCALE_STIME, g_user.m_time);
    }
    // Only 0 to 2 leave this function as they are. Language 4, for example, becomes 0 and keeps
    // its locale EnglishMDY12.
    if (language < 0 || language > 2)
        language = 0;
    g_language = language;
    g_locale = locale;
}

const LocaleConventions& GameLocale::GetConventions(int32_t language, int32_t locale)
{
    (void)language;
    // The user's record is chosen by its special value; an index outside the table, such as a
    // negative one, falls back to the first English row.
    if (locale == UserLocale)
        return g_user;
    return locale >= 0 && locale < RecordCount ? Records[locale] : Records[EnglishMDY12];
}

const LocaleConventions& GameLocale::Current()
{
    return GetConventions(g_language, g_locale);
}

const char* GameLocale::FormatNumber(float value, bool withDecimals)
{
    static char s_buffer[64];
    // Infinity and NaN have no digits to group and give an empty text.
    if (!std::isfinite(value)) {
        s_buffer[0] = '\0';
        return s_buffer;
    }
    const LocaleConventions& c = Current();
    // The largest float has 39 digits; with its separators, a sign and the decimals it fits
    // the buffer.
    char digits[48];
    const bool negative = value < 0.0f;
    // Sign and magnitude are split so that the grouping below counts digits only.
    const double magnitude = std::fabs(static_cast<double>(value));
    const double whole = std::floor(magnitude);
    std::snprintf(digits, sizeof(digits), "%.0f", whole);
    char* out = s_buffer;
    char* end = s_buffer + sizeof(s_buffer) - 1;
    if (negative && out < end)
        *out++ = '-';
    const size_t count = std::strlen(digits);
    for (size_t i = 0; i < count && out < end; ++i) {
        // A separator goes in wherever the digits still to come are a multiple of three: for
        // 1234567 that is at i = 1 and i = 4, giving 1,234,567 in the English rows.
        if (i > 0 && (count - i) % 3 == 0 && out < end)
            *out++ = c.m_thousands;
        if (out < end)
            *out++ = digits[i];
    }
    // The separator and two digits are written together or not at all. The hundredths are cut off,
    // not rounded, so 1.999 ends in 99.
    if (withDecimals && out + 3 <= end) {
        const auto hundredths = static_cast<int32_t>((magnitude - whole) * 100.0);
        *out++ = c.m_decimal;
        *out++ = static_cast<char>('0' + hundredths / 10 % 10);
        *out++ = static_cast<char>('0' + hundredths % 10);
    }
    *out = '\0';
    return s_buffer;
}

void GameLocale::FormatTime(int32_t h, int32_t m, int32_t s, int32_t ms, int32_t format, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    // Short formats widen so that larger units are not lost. The order matters: with h = 1 and m =
    // 5, TimeFormat_SS becomes TimeFormat_MMSS here and TimeFormat_HHMMSS in the next test.
    if (format == TimeFormat_SS && m > 0)
        format = TimeFormat_MMSS;
    if (format == TimeFormat_MMSS && h > 0)
        format = TimeFormat_HHMMSS;
    if (format == TimeFormat_MMSSMs && h > 0)
        format = TimeFormat_HHMMSSMs;
    if (format == TimeFormat_SSMs)
        format = h > 0 ? TimeFormat_HHMMSSMs : (m > 0 ? TimeFormat_MMSSMs : TimeFormat_SSMs);
    if (ms >= 100)
        ms /= 10;
    const LocaleConventions& c = Current();
    const char t = c.m_time;
    const char d = c.m_decimal;
    switch (format) {
    case TimeFormat_HHMMSS_Clock: {
        int32_t hour = h;
        const char* suffix = "";
        if (!c.m_clock24) {
            suffix = h < 12 ? "am" : "pm";
            // On the 12-hour clock 0 becomes 12 am, 12 stays 12 pm and 13 becomes 1 pm.
            hour = h == 0 ? 12 : (h > 12 ? h - 12 : h);
        }
        std::snprintf(out, size, "%02d%c%02d%c%02d%s", hour, t, m, t, s, suffix);
        break;
    }
    case TimeFormat_HHMMSS:
        std::snprintf(out, size, "%02d%c%02d%c%02d", h, t, m, t, s);
        break;
    case TimeFormat_MMSS:
        std::snprintf(out, size, "%02d%c%02d", m, t, s);
        break;
    case TimeFormat_SS:
        std::snprintf(out, size, "%02d", s);
        break;
    case TimeFormat_HHMMSSMs:
        std::snprintf(out, size, "%02d%c%02d%c%02d%c%02d", h, t, m, t, s, d, ms);
        break;
    case TimeFormat_MMSSMs:
        std::snprintf(out, size, "%02d%c%02d%c%02d", m, t, s, d, ms);
        break;
    case TimeFormat_SSMs:
        std::snprintf(out, size, "%02d%c%02d", s, d, ms);
        break;
    default:
        break;
    }
}

const char* GameLocale::FormatTime2(float seconds, int32_t format)
{
    static char s_buffer[32];
    if (!std::isfinite(seconds)) {
        s_buffer[0] = '\0';
        return s_buffer;
    }
    // Clamped to what the fields can show: no negative time, no hour count past int.
    const double total = std::max(static_cast<double>(seconds), 0.0);
    // 2147483648 is one more than the largest int32_t, so the conversion of hours below stays in
    // range.
    if (total / 3600.0 >= 2147483648.0) {
        FormatTime(INT32_MAX, 59, 59, 999, format, s_buffer, sizeof(s_buffer));
        return s_buffer;
    }
    // Each step removes the larger unit and passes on the remainder: 3725.5 seconds give 1 hour
    // with 125.5 left, 2 minutes with 5.5 left, then 5 seconds and 500 milliseconds.
    const auto hours = static_cast<int32_t>(total / 3600.0);
    const double rest = total - hours * 3600.0;
    const auto minutes = static_cast<int32_t>(rest / 60.0);
    const double left = rest - minutes * 60.0;
    const auto whole = static_cast<int32_t>(left);
    const auto milliseconds = static_cast<int32_t>((left - whole) * 1000.0);
    FormatTime(hours, minutes, whole, milliseconds, format, s_buffer, sizeof(s_buffer));
    return s_buffer;
}

void GameLocale::FormatDate(int32_t year, int32_t month, int32_t day, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    // A day that is no calendar day (or a year past four digits) writes an empty text.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 9999) {
        out[0] = '\0';
        return;
    }
    const char s = Current().m_date;
    // With '/' as separator, 5 March 2024 reads 03/05/2024 for order 0, 05/03/2024 for 1 and
    // 2024/03/05 for 2.
    switch (Current().m_dateOrder) {
    case 0:
        std::snprintf(out, size, "%02d%c%02d%c%04d", month, s, day, s, year);
        break;
    case 1:
        std::snprintf(out, size, "%02d%c%02d%c%04d", day, s, month, s, year);
        break;
    case 2:
        std::snprintf(out, size, "%04d%c%02d%c%02d", year, s, month, s, day);
        break;
    case 3:
        std::snprintf(out, size, "%04d%c%02d%c%02d", year, s, day, s, month);
        break;
    default:
        break;
    }
}
