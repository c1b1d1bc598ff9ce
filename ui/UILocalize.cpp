/*
 * Replaces "$(id)" tokens in narrow or wide text with wide display text. A call expands the text
 * into one work buffer, expands that result into the other while tokens remain and the round limit
 * allows, then copies it to a heap string recorded in m_returned. User strings are searched before
 * tables, and an unknown id leaves a visible NOT FOUND text. The object owns the handed-out
 * strings and the user strings' ids and texts, while tables are only borrowed handles. All
 * expansions share the two work buffers, so they must not overlap.
 */
#include "ui/UILocalize.h"

#include "core/HeapScope.h"
#include "core/Memory.h"
#include "engine/services/ServiceTable.h"
#include "ui/LocalizeAsset.h"
#include "ui/WideText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr int32_t NotFoundSize = 256;
constexpr int32_t CacheFormatSize = 2048;

// The first "$(" at or after p, or null.
template <typename Char> const Char* FindOpen(const Char* p)
{
    for (; *p != 0; ++p)
        if (p[0] == '$' && p[1] == '(')
            return p;
    return nullptr;
}

template <typename Char> const Char* FindClose(const Char* p)
{
    for (; *p != 0; ++p)
        if (*p == ')')
            return p;
    return nullptr;
}

template <typename Char> bool HasToken(const Char* text)
{
    // An opening without a later close is plain text: "$(abc" gives false, "$(abc) $(d" gives
    // true.
    const Char* open = text != nullptr ? FindOpen(text) : nullptr;
    return open != nullptr && FindClose(open + 2) != nullptr;
}

template <typename Char> const Char* End(const Char* p)
{
    while (*p != 0)
        ++p;
    return p;
}

// Writes wide characters into a buffer of MaxExpansion characters and its terminator;
// what does not fit is dropped.
class Appender {
public:
    explicit Appender(char16_t* out) : m_out(out) { }
    // The count stops at MaxExpansion, so the terminator lands at index 2047 at the latest, the
    // buffer's last element.
    ~Appender() { m_out[m_count] = 0; }

    void Add(const char* from, const char* to)
    {
        while (from < to && m_count < UILocalize::MaxExpansion)
            if (!wide_text::AppendCodePoint(wide_text::DecodeUtf8(from, to), m_out, m_count, UILocalize::MaxExpansion))
                m_count = UILocalize::MaxExpansion;
    }
    void Add(const char16_t* from, const char16_t* to)
    {
        while (from < to && m_count < UILocalize::MaxExpansion)
            m_out[m_count++] = *from++;
    }
    // A table's text: read unit by unit, since an asset loaded at an odd address holds its texts
    // at odd addresses.
    void AddTableText(const char16_t* text)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text);
        for (;; bytes += sizeof(char16_t)) {
            char16_t c;
            std::memcpy(&c, bytes, sizeof(c));
            if (c == 0 || m_count >= UILocalize::MaxExpansion)
                return;
            m_out[m_count++] = c;
        }
    }

private:
    char16_t* m_out;
    int32_t m_count = 0;
};

// The id between the token's parentheses as terminated UTF-8 in out; false when it is too long
// (or, wide, does not convert).
bool CopyId(const char* from, const char* to, char* out)
{
    const auto length = to - from;
    if (length >= UILocalize::MaxIdLength)
        return false;
    std::memcpy(out, from, static_cast<size_t>(length));
    out[length] = 0;
    return true;
}

bool CopyId(const char16_t* from, const char16_t* to, char* out)
{
    const auto length = to - from;
    // Both limits apply: 40 Cyrillic letters pass the length test but need 80 bytes of UTF-8, so
    // the conversion fails.
    return length < UILocalize::MaxIdLength &&
        wide_text::ToUtf8(from, static_cast<int32_t>(length), out, UILocalize::MaxIdLength);
}

void AddNotFound(Appender& out, const char* from, const char* to)
{
    char text[NotFoundSize];
    const int n = std::snprintf(text, sizeof(text), "<NOT FOUND: %.*s>", static_cast<int>(to - from), from);
    // snprintf returns the uncut length, so it is clamped to what the buffer holds: a 300-byte id
    // gives 313, of which 255 are added.
    out.Add(text, text + std::min<int>(n, NotFoundSize - 1));
}

void AddNotFound(Appender& out, const char16_t* from, const char16_t* to)
{
    static constexpr char16_t Open[] = u"<NOT FOUND: ";
    constexpr int32_t OpenLength = static_cast<int32_t>(std::size(Open)) - 1;
    char16_t text[NotFoundSize];
    int32_t n = 0;
    for (int32_t i = 0; i < OpenLength; ++i)
        text[n++] = Open[i];
    // Leaves room for the closing bracket: 12 characters of opening, at most 242 of the id and the
    // bracket make 255.
    while (from < to && n < NotFoundSize - 2)
        text[n++] = *from++;
    text[n++] = u'>';
    out.Add(text, text + n);
}

} // namespace

UILocalize::UILocalize() = default;

UILocalize::~UILocalize()
{
    Clear();
}

void UILocalize::EnsureMaps()
{
    if (m_returned.GetBucketCount() != 0 && m_userStrings.GetBucketCount() != 0)
        return;
    HeapScope scope("UI", "UILocalize");
    if (m_returned.GetBucketCount() == 0)
        m_returned.Init(64, 16);
    if (m_userStrings.GetBucketCount() == 0)
        m_userStrings.Init(32, 16);
}

void UILocalize::CreateTables()
{
    EnsureMaps();
}

void UILocalize::Clear()
{
    FreeAllStrings();
    RemoveAllUserStrings();
    m_tables.Free();
}

void UILocalize::AddTable(void* localizeAsset)
{
    if (localizeAsset == nullptr || m_tables.FindFrom(0, localizeAsset) >= 0)
        return;
    HeapScope scope("UI", "UILocalize");
    if (m_tables.GetCapacity() == 0)
        m_tables.Init(8, 8);
    m_tables.Add(localizeAsset);
}

void UILocalize::RemoveTable(void* localizeAsset)
{
    const int32_t index = m_tables.FindFrom(0, localizeAsset);
    if (index >= 0)
        m_tables.RemoveAt(index);
}

const char16_t* UILocalize::Exists(const char* id) const
{
    if (id == nullptr || strnlen(id, MaxIdLength) >= static_cast<size_t>(MaxIdLength))
        return nullptr;
    if (char16_t* const* user = m_userStrings.Find(id))
        return *user;
    for (int32_t i = 0; i < m_tables.GetSize(); ++i)
        if (const char16_t* text = LocalizeAsset::Find(m_tables[i], id))
            return text;
    return nullptr;
}

const char16_t* UILocalize::Exists(const char16_t* id) const
{
    char narrow[MaxIdLength];
    if (id == nullptr || !CopyId(id, End(id), narrow))
        return nullptr;
    return Exists(narrow);
}

template <typename Char> bool UILocalize::Expand(const Char* text, int32_t target)
{
    if (!HasToken(text))
        return false;
    // The appender writes the terminator in its destructor, on the return below. The source text
    // must not lie in the target buffer, which is overwritten while the source is still being
    // read.
    Appender out(m_work[target]);
    const Char* p = text;
    for (;;) {
        const Char* open = FindOpen(p);
        // The first ")" after the opening ends the token, so in "$(a$(b))" the id is "a$(b" and
        // the last ")" stays as text.
        const Char* close = open != nullptr ? FindClose(open + 2) : nullptr;
        // With no complete token left, the rest is copied as it stands. For "HP $(hp)!" the loop
        // adds "HP ", then the text of hp, then "!" here.
        if (close == nullptr) {
            out.Add(p, End(p));
            return true;
        }
        out.Add(p, open);
        char id[MaxIdLength];
        const char16_t* found = CopyId(open + 2, close, id) ? Exists(id) : nullptr;
        if (found != nullptr)
            out.AddTableText(found);
        else
            AddNotFound(out, open + 2, close);
        p = close + 1;
    }
}

char16_t* UILocalize::Hand(const char16_t* text)
{
    EnsureMaps();
    HeapScope scope("UI", "UILocalize");
    const size_t bytes = (static_cast<size_t>(wide_text::Length(text)) + 1) * sizeof(char16_t);
    auto* copy = static_cast<char16_t*>(MemAlloc(bytes));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, bytes);
    // A string that is not recorded could not be given back through FreeString, so it is released
    // at once and the caller gets null.
    if (m_returned.Set(copy, true) == nullptr) {
        MemFree(copy);
        return nullptr;
    }
    return copy;
}

// The first pass fills buffer 0; later rounds flip between the buffers, since a found text may
// hold tokens itself. If a is "$(b)" and b is "Yes", "$(a)" puts "$(b)" in buffer 0, round 0
// writes "Yes" to buffer 1 and the loop ends. An id whose text names itself stops after eight
// rounds with the token still in the result.
char16_t* UILocalize::LocalizeString(const char* text)
{
    if (!Expand(text, 0))
        return nullptr;
    int32_t current = 0;
    for (int32_t round = 0; round < MaxReexpansions && HasToken(m_work[current]); ++round) {
        Expand<char16_t>(m_work[current], 1 - current);
        current = 1 - current;
    }
    return Hand(m_work[current]);
}

char16_t* UILocalize::LocalizeString(const char16_t* text)
{
    if (!Expand(text, 0))
        return nullptr;
    int32_t current = 0;
    for (int32_t round = 0; round < MaxReexpansions && HasToken(m_work[current]); ++round) {
        Expand<char16_t>(m_work[current], 1 - current);
        current = 1 - current;
    }
    return Hand(m_work[current]);
}

void UILocalize::FreeString(const char16_t* text)
{
    // The map compares addresses and does not read the text, so a stale pointer can be looked up
    // without touching freed memory.
    if (text != nullptr && m_returned.Remove(text))
        MemFree(const_cast<char16_t*>(text));
}

void UILocalize::FreeAllStrings()
{
    const char16_t* text = nullptr;
    m_returned.ResetIterator();
    // Keys are freed while still in the map, which works because they are hashed and compared as
    // addresses; RemoveAll then drops them.
    while (m_returned.Next(&text, nullptr))
        MemFree(const_cast<char16_t*>(text));
    m_returned.RemoveAll();
}

bool UILocalize::AddUserString(const char* id, const char16_t* text)
{
    if (id == nullptr || text == nullptr)
        return false;
    EnsureMaps();
    HeapScope scope("UI", "UILocalize");
    const size_t bytes = (static_cast<size_t>(wide_text::Length(text)) + 1) * sizeof(char16_t);
    if (char16_t** current = m_userStrings.Find(id)) {
        // A text no longer than the present one is written in place, so the pointer Exists gave
        // out stays valid: "Hi" over "Hello" copies three units. The buffer's size is not kept, so
        // a later "Hello" allocates again.
        if (wide_text::Length(*current) >= wide_text::Length(text)) {
            std::memcpy(*current, text, bytes);
            return true;
        }
        // The old text is freed only once the new one is complete, so a failed allocation leaves
        // the old string in place.
        auto* buffer = static_cast<char16_t*>(MemAlloc(bytes));
        if (buffer == nullptr)
            return false;
        std::memcpy(buffer, text, bytes);
        MemFree(*current);
        *current = buffer;
        return true;
    }
    // The map keeps the pointers it is given, so a new entry needs its own copies of both id and
    // text; the remove methods free them.
    const size_t idBytes = std::strlen(id) + 1;
    auto* idCopy = static_cast<char*>(MemAlloc(idBytes));
    auto* buffer = static_cast<char16_t*>(MemAlloc(bytes));
    if (idCopy != nullptr && buffer != nullptr) {
        std::memcpy(idCopy, id, idBytes);
        std::memcpy(buffer, text, bytes);
        if (m_userStrings.Set(idCopy, buffer) != nullptr)
            return true;
    }
    MemFree(idCopy);
    MemFree(buffer);
    return false;
}

bool UILocalize::AddUserString(const char* id, const char* text)
{
    if (text == nullptr)
        return false;
    char16_t wide[MaxUserText + 1];
    int32_t count = 0;
    const char* end = text + strnlen(text, MaxUserText);
    while (text < end)
        if (!wide_text::AppendCodePoint(wide_text::DecodeUtf8(text, end), wide, count, MaxUserText))
            break;
    wide[count] = 0;
    return AddUserString(id, wide);
}

void UILocalize::RemoveUserString(const char* id)
{
    const char* key = nullptr;
    char16_t* text = nullptr;
    if (id != nullptr && m_userStrings.Remove(id, &key, &text)) {
        MemFree(const_cast<char*>(key));
        MemFree(text);
    }
}

void UILocalize::RemoveAllUserStrings()
{
    const char* key = nullptr;
    char16_t* text = nullptr;
    m_userStrings.ResetIterator();
    while (m_userStrings.Next(&key, &text)) {
        MemFree(const_cast<char*>(key));
        MemFree(text);
    }
    // The stored ids point at freed memory by now, so the map is emptied before anything can look
    // up an id.
    m_userStrings.RemoveAll();
}

void UILocalize::CacheUserString(const char* id)
{
    if (id == nullptr)
        return;
    char token[CacheFormatSize];
    // An id too long for the buffer loses its closing parenthesis, so LocalizeString finds no
    // token and nothing is stored.
    std::snprintf(token, sizeof(token), "$(%s)", id);
    char16_t* text = LocalizeString(token);
    if (text == nullptr)
        return;
    AddUserString(id, text);
    FreeString(text);
}

UILocalize& UILocalize::Instance()
{
    return ServiceOf(&ServiceTable::m_localization, []() -> UILocalize& {
        static UILocalize tables;
        return tables;
    });
}

void SetLocalizationTableForTests(UILocalize* tables)
{
    InstallService(&ServiceTable::m_localization, tables);
}
