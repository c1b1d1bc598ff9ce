#pragma once

#include <cstdint>

namespace platform {

// The user's language and number, date and time conventions, asked for with the Windows
// ids: a language id is primary | sublanguage << 10. They come from the locale LANG names
// ("fr_CA.UTF-8": French, sublanguage 3), or from a source a test installs.
using LANGID = uint16_t;
using LCID = uint32_t;
using LCTYPE = uint32_t;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0F;
constexpr LCTYPE LOCALE_SDATE = 0x1D;
constexpr LCTYPE LOCALE_STIME = 0x1E;
constexpr LCTYPE LOCALE_IDATE = 0x21;
constexpr LCTYPE LOCALE_ITIME = 0x23;

constexpr uint16_t PrimaryLanguage(LANGID id)
{
    return id & 0x3FF;
}
constexpr uint16_t SubLanguage(LANGID id)
{
    return id >> 10;
}

// What the two calls answer; tests install their own.
class LocaleSource {
public:
    virtual ~LocaleSource() = default;
    virtual LANGID GetLanguageId() const = 0;
    // The text of the item, false when there is none.
    virtual bool GetInfo(LCTYPE type, char* data, int size) const = 0;
};
// Null puts back the source that reads LANG.
void SetLocaleSource(const LocaleSource* source);

// The language id of a locale name "ll_TT[.codeset][@modifier]": the language's primary id
// and the territory's sublanguage (0 for a territory the table does not know); 0 for an
// unknown language or null.
LANGID LanguageIdFromLocaleName(const char* name);

LANGID GetUserDefaultLangID();
// Writes the item's text (terminated) into data; the characters written with the
// terminator, 0 when the locale is not installed, the item unknown or the buffer too small.
int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int size);

} // namespace platform
