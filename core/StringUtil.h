#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Copies at most n - 1 characters and always terminates; n must be at least 1.
void StringCopy(char* destination, const char* source, size_t n);
void WideStringCopy(char16_t* destination, const char16_t* source, size_t n);

// Bounded print into n bytes, always terminated. Returns 0 (writing nothing) for n = 0,
// -1 when the output was cut, otherwise the number of characters written.
int FormatString(char* buffer, size_t n, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatStringV(char* buffer, size_t n, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// Reverses the text in place.
void StringReverse(char* text);

// In place: bytes 0xE0 to 0xFF move down by 32, every other byte goes through toupper.
void StringToUpper(char* text);
// In place: characters 224 to 255 move down by 32, every other one goes through towupper.
void WideStringToUpper(char16_t* text);

// Writes value in the base (2 to 36), lower-case digits, terminated; returns buffer. Only
// base 10 writes a negative value with a sign; other bases take it as unsigned. The buffer
// needs 34 bytes for base 2. A base outside 2..36 writes the empty text.
char* IntToString(char* buffer, int32_t value, int base);

// Hexadecimal value of the text; characters that are not hex digits count as 0 in their place.
int32_t ParseHex(const char* text);
