/*
 * Converts between UTF-8 and UTF-16. Widening is a caller's loop: DecodeUtf8 advances through the
 * bytes and AppendCodePoint advances the unit count, neither adding a terminator. ToUtf8 narrows a
 * whole run in one call and is stricter, failing on a lone surrogate where decoding falls back to
 * single bytes.
 */
#include "ui/WideText.h"

namespace wide_text {

int32_t Length(const char16_t* text)
{
    int32_t n = 0;
    if (text != nullptr)
        while (text[n] != 0)
            ++n;
    return n;
}

uint32_t DecodeUtf8(const char*& p, const char* end)
{
    const auto lead = static_cast<uint8_t>(*p);
    int32_t extra = 0;
    uint32_t codePoint = 0;
    uint32_t least = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so they keep
    // extra at 0 and take the fallback.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        codePoint = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        codePoint = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        codePoint = lead & 0x07u;
        least = 0x10000;
    }
    if (extra > 0 && end - p > extra) {
        uint32_t value = codePoint;
        bool valid = true;
        for (int32_t i = 1; i <= extra && valid; ++i) {
            const auto next = static_cast<uint8_t>(p[i]);
            valid = (next & 0xC0u) == 0x80u;
            value = value << 6 | (next & 0x3Fu);
        }
        // The minimum rejects overlong forms: E0 80 80 yields 0, below 0x800.
        if (valid && value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
            p += extra + 1;
            return value;
        }
    }
    // Consuming just one byte lets the next call resume at a valid sequence straight after a bad
    // one.
    ++p;
    return lead;
}

bool AppendCodePoint(uint32_t codePoint, char16_t* out, int32_t& count, int32_t capacity)
{
    if (codePoint < 0x10000) {
        if (count >= capacity)
            return false;
        out[count++] = static_cast<char16_t>(codePoint);
        return true;
    }
    // Both halves must fit, so a pair is never split.
    if (count + 1 >= capacity)
        return false;
    // U+1F600 leaves 0xF600, giving D83D then DE00.
    codePoint -= 0x10000;
    out[count++] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    out[count++] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FFu));
    return true;
}

bool ToUtf8(const char16_t* text, int32_t count, char* out, int32_t size)
{
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= count || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        const int32_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // Using >= reserves a byte for the terminator. On failure, out may hold unterminated
        // earlier characters.
        if (n + bytes >= size)
            return false;
        if (bytes == 1) {
            out[n++] = static_cast<char>(c);
            continue;
        }
        static constexpr uint8_t Leads[5] = {0, 0, 0xC0, 0xE0, 0xF0};
        // U+20AC takes three bytes: E2, then 82 and AC from the loop.
        out[n++] = static_cast<char>(Leads[bytes] | (c >> (6 * (bytes - 1))));
        for (int32_t k = bytes - 2; k >= 0; --k)
            out[n++] = static_cast<char>(0x80u | ((c >> (6 * k)) & 0x3Fu));
    }
    // Reached with no room only when nothing was converted and size is not positive.
    if (n >= size)
        return false;
    out[n] = 0;
    return true;
}

} // namespace wide_text
