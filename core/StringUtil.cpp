/*
 * Small text helpers that work in caller-supplied buffers and allocate nothing themselves. The
 * bounded ones take the buffer size, terminator included; the in-place ones rely on the text being
 * terminated.
 */
#include "core/StringUtil.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwctype>

void StringCopy(char* destination, const char* source, size_t n)
{
    if (n == 0)
        return;
    size_t i = 0;
    // Stops one short of n to leave room for the terminator: with n = 4, "hello" becomes "hel".
    for (; i + 1 < n && source[i] != '\0'; ++i)
        destination[i] = source[i];
    destination[i] = '\0';
}

void WideStringCopy(char16_t* destination, const char16_t* source, size_t n)
{
    if (n == 0)
        return;
    size_t i = 0;
    for (; i + 1 < n && source[i] != u'\0'; ++i)
        destination[i] = source[i];
    destination[i] = u'\0';
}

int FormatString(char* buffer, size_t n, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = FormatStringV(buffer, n, format, args);
    va_end(args);
    return result;
}

int FormatStringV(char* buffer, size_t n, const char* format, va_list args)
{
    if (n == 0)
        return 0;
    const int result = std::vsnprintf(buffer, n, format, args);
    buffer[n - 1] = '\0';
    // vsnprintf returns the length the whole output would have had, so a result equal to n is
    // already cut: "abcd" into 4 bytes leaves "abc" and returns -1.
    if (result < 0 || static_cast<size_t>(result) >= n)
        return -1;
    return result;
}

void StringReverse(char* text)
{
    size_t length = std::strlen(text);
    // Swaps the ends inwards; with an odd length the middle character stays put, and an empty text
    // does no swap.
    for (size_t i = 0; i < length / 2; ++i) {
        const char c = text[i];
        text[i] = text[length - 1 - i];
        text[length - 1 - i] = c;
    }
}

void StringToUpper(char* text)
{
    for (; *text != '\0'; ++text) {
        // Taken as unsigned so that the high range compares as 0xE0 and up, and because toupper is
        // undefined for negative values other than EOF. Byte 0xE9 becomes 0xC9.
        const auto c = static_cast<unsigned char>(*text);
        *text = static_cast<char>(c >= 0xE0 ? c - 32 : std::toupper(c));
    }
}

void WideStringToUpper(char16_t* text)
{
    for (; *text != u'\0'; ++text) {
        const char16_t c = *text;
        *text = (c >= 224 && c <= 255) ? static_cast<char16_t>(c - 32)
                                       : static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
    }
}

char* IntToString(char* buffer, int32_t value, int base)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (base < 2 || base > 36) {
        buffer[0] = '\0';
        return buffer;
    }
    char* out = buffer;
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (base == 10 && value < 0) {
        *out++ = '-';
        // Negating as unsigned also handles the lowest value: -2147483648 gives the magnitude
        // 2147483648, which int32_t could not hold.
        magnitude = 0u - magnitude;
    }
    // Digits come out lowest first and are reversed from here, so the sign stays in front: -120 is
    // written as "-021", then becomes "-120".
    char* first = out;
    // The body runs at least once, so 0 gives "0" and not an empty text.
    do {
        *out++ = digits[magnitude % static_cast<uint32_t>(base)];
        magnitude /= static_cast<uint32_t>(base);
    } while (magnitude != 0);
    *out = '\0';
    StringReverse(first);
    return buffer;
}

int32_t ParseHex(const char* text)
{
    uint32_t value = 0;
    for (; *text != '\0'; ++text) {
        const char c = *text;
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        // "1F" gives 1 * 16 + 15 = 31. Past eight digits the top ones fall off, and "FFFFFFFF"
        // comes back as -1.
        value = value * 16 + digit;
    }
    return static_cast<int32_t>(value);
}
