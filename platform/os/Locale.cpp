/*
 * Answers Windows-style questions about language and formats from the POSIX locale settings.
 * GetUserDefaultLangID and GetLocaleInfoA both ask Source, which picks the installed LocaleSource
 * or else the built-in LangSource. The language id is worked out from the locale's name and the
 * tables here, so that locale need not be installed. The separators and orders come from the C
 * library through newlocale, so for them it must be.
 */
#include "platform/os/Locale.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace platform {

namespace {

// A territory and its sublanguage number. Lists end with a null m_code, which is what stops the
// search, so a new list needs that last entry.
struct Territory
{
    const char* m_code;
    uint16_t m_sublanguage;
};

// Joins a two-letter code to its primary id and to the territories known for it; the same
// territory can have different numbers under different languages, as "CH" does.
struct Language
{
    const char* m_code;
    uint16_t m_primary;
    const Territory* m_territories;
};

// The numbers are ids, not positions: they skip 9 here, and the Spanish list starts at 2.
constexpr Territory English[] = {{"US", 1}, {"GB", 2},  {"AU", 3},  {"CA", 4},  {"NZ", 5},  {"IE", 6},   {"ZA", 7},
                                 {"JM", 8}, {"BZ", 10}, {"TT", 11}, {"ZW", 12}, {"PH", 13}, {nullptr, 0}};
constexpr Territory French[] = {{"FR", 1}, {"BE", 2}, {"CA", 3}, {"CH", 4}, {"LU", 5}, {"MC", 6}, {nullptr, 0}};
constexpr Territory German[] = {{"DE", 1}, {"CH", 2}, {"AT", 3}, {"LU", 4}, {"LI", 5}, {nullptr, 0}};
constexpr Territory Spanish[] = {{"MX", 2},  {"ES", 3},  {"GT", 4},  {"CR", 5},  {"PA", 6},  {"DO", 7},   {"VE", 8},
                                 {"CO", 9},  {"PE", 10}, {"AR", 11}, {"EC", 12}, {"CL", 13}, {"UY", 14},  {"PY", 15},
                                 {"BO", 16}, {"SV", 17}, {"HN", 18}, {"NI", 19}, {"PR", 20}, {nullptr, 0}};
constexpr Territory Italian[] = {{"IT", 1}, {"CH", 2}, {nullptr, 0}};
constexpr Territory Dutch[] = {{"NL", 1}, {"BE", 2}, {nullptr, 0}};
constexpr Territory Portuguese[] = {{"BR", 1}, {"PT", 2}, {nullptr, 0}};
constexpr Territory Chinese[] = {{"TW", 1}, {"CN", 2}, {"HK", 3}, {"SG", 4}, {"MO", 5}, {nullptr, 0}};
constexpr Territory Russian[] = {{"RU", 1}, {nullptr, 0}};
constexpr Territory Japanese[] = {{"JP", 1}, {nullptr, 0}};
constexpr Territory Korean[] = {{"KR", 1}, {nullptr, 0}};
constexpr Territory Polish[] = {{"PL", 1}, {nullptr, 0}};

// Codes must be exactly two letters, because the lookup compares two characters.
constexpr Language Languages[] = {
    {"en", 0x09, English}, {"fr", 0x0C, French},   {"de", 0x07, German},     {"es", 0x0A, Spanish},
    {"it", 0x10, Italian}, {"nl", 0x13, Dutch},    {"pt", 0x16, Portuguese}, {"zh", 0x04, Chinese},
    {"ru", 0x19, Russian}, {"ja", 0x11, Japanese}, {"ko", 0x12, Korean},     {"pl", 0x15, Polish},
};

// The user's locale name: LC_ALL, else LANG.
const char* UserLocaleName()
{
    // An empty LC_ALL counts as unset. The result is null when LANG is missing too, which both
    // callers allow for, and it points into the environment, so it is not to be freed.
    const char* all = std::getenv("LC_ALL");
    if (all != nullptr && all[0] != '\0')
        return all;
    return std::getenv("LANG");
}

// The first character of a format that is neither a conversion nor a letter.
char Separator(const char* format)
{
    // In "%d.%m.%Y" the pair "%d" is skipped and '.' returned. In "%-d/%m" the pair "%-" is
    // skipped, 'd' passes as a letter and '/' is returned. A format like "%T" has none and gives
    // '\0'.
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c == '%') {
            // Steps over the conversion character, but not over the terminator when '%' comes
            // last.
            if (c[1] != '\0')
                ++c;
            continue;
        }
        // The cast is needed because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != ' ')
            return *c;
    }
    return '\0';
}

// 0 month/day/year, 1 day/month/year, 2 year/month/day; -1 when the format does not say.
int DateOrder(const char* format)
{
    // The pointers all lie in the same string, so comparing them compares positions. "%m/%d/%y"
    // gives 0, "%d/%m/%Y" gives 1 and "%Y-%m-%d" gives 2; a combined form such as "%D" shows no
    // parts and gives -1.
    const char* day = std::strstr(format, "%d");
    if (day == nullptr)
        day = std::strstr(format, "%e");
    const char* month = std::strstr(format, "%m");
    const char* year = std::strstr(format, "%y");
    if (year == nullptr)
        year = std::strstr(format, "%Y");
    if (day == nullptr || month == nullptr || year == nullptr)
        return -1;
    if (year < month && year < day)
        return 2;
    return month < day ? 0 : 1;
}

// Reads the environment anew at each call and keeps nothing, so a changed LANG shows in the next
// answer.
class LangSource : public LocaleSource {
public:
    LANGID GetLanguageId() const override { return LanguageIdFromLocaleName(UserLocaleName()); }

    bool GetInfo(LCTYPE type, char* data, int size) const override
    {
        const char* name = UserLocaleName();
        if (name == nullptr || name[0] == '\0')
            return false;
        // A separate locale object leaves the process's global locale alone. It has to be freed on
        // the way out, so the cases below break instead of returning.
        locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
        if (locale == static_cast<locale_t>(0))
            return false;
        // Holds a copy of the answer, since strings from nl_langinfo_l may not be used after
        // freelocale.
        std::string text;
        switch (type) {
        case LOCALE_SDECIMAL:
            text = nl_langinfo_l(RADIXCHAR, locale);
            break;
        case LOCALE_STHOUSAND:
            text = nl_langinfo_l(THOUSEP, locale);
            break;
        case LOCALE_SDATE: {
            const char separator = Separator(nl_langinfo_l(D_FMT, locale));
            if (separator != '\0')
                text = std::string(1, separator);
            break;
        }
        case LOCALE_STIME: {
            const char separator = Separator(nl_langinfo_l(T_FMT, locale));
            if (separator != '\0')
                text = std::string(1, separator);
            break;
        }
        // A format whose order cannot be told leaves text empty, which ends as a failure below.
        case LOCALE_IDATE: {
            const int order = DateOrder(nl_langinfo_l(D_FMT, locale));
            if (order >= 0)
                text = std::to_string(order);
            break;
        }
        case LOCALE_ITIME: {
            const char* format = nl_langinfo_l(T_FMT, locale);
            // "%r" is the twelve-hour time in one conversion. "%I:%M:%S %p" gives '0', "%H:%M:%S"
            // gives '1'.
            const bool twelveHours = std::strstr(format, "%I") != nullptr || std::strstr(format, "%r") != nullptr;
            text.assign(1, twelveHours ? '0' : '1');
            break;
        }
        default:
            break;
        }
        freelocale(locale);
        // size counts the terminator, so "." needs 2. Empty text is no answer, as for a locale
        // without a thousands separator; data is left untouched in these cases.
        if (text.empty() || static_cast<int>(text.size()) + 1 > size || data == nullptr)
            return false;
        std::memcpy(data, text.c_str(), text.size() + 1);
        return true;
    }
};

// Not owned: an installed source must live until it is replaced.
const LocaleSource* g_source = nullptr;

const LocaleSource& Source()
{
    static const LangSource s_lang;
    return g_source != nullptr ? *g_source : s_lang;
}

} // namespace

void SetLocaleSource(const LocaleSource* source)
{
    g_source = source;
}

// Traced for "en_GB.UTF-8": "en" gives primary 0x09, "GB" gives sublanguage 2, and 0x09 | 2 << 10
// is 0x0809. Plain "en" gives 0x0009. "C" is too short and "POSIX" matches no language, so both
// give 0.
LANGID LanguageIdFromLocaleName(const char* name)
{
    if (name == nullptr || std::strlen(name) < 2)
        return 0;
    for (const Language& language : Languages) {
        // The letter test keeps a three-letter code such as "eng" from passing as "en". Reading
        // name[2] is in range because the length is at least 2, if only as the terminator.
        if (std::strncmp(name, language.m_code, 2) != 0 || std::isalpha(static_cast<unsigned char>(name[2])))
            continue;
        uint16_t sublanguage = 0;
        if (name[2] == '_') {
            // strncmp stops at the terminator, so a bare "en_" is no problem, and name[5] is read
            // only after two letters have matched. The letter test there keeps "USA" from passing
            // as "US".
            for (const Territory* t = language.m_territories; t->m_code != nullptr; ++t)
                if (std::strncmp(name + 3, t->m_code, 2) == 0 && !std::isalpha(static_cast<unsigned char>(name[5])))
                    sublanguage = t->m_sublanguage;
        }
        return static_cast<LANGID>(language.m_primary | sublanguage << 10);
    }
    return 0;
}

LANGID GetUserDefaultLangID()
{
    return Source().GetLanguageId();
}

// The locale argument is ignored; the answer is the current source's.
int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int size)
{
    (void)locale;
    if (!Source().GetInfo(type, data, size))
        return 0;
    // Counts the terminator, so "." gives 2. This needs the source to have terminated the text it
    // wrote.
    return static_cast<int>(std::strlen(data)) + 1;
}

} // namespace platform
