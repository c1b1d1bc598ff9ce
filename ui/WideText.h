#pragma once

#include <cstdint>

// Wide text is UTF-16; narrow text is read as UTF-8, a byte that does not start or continue a
// valid sequence counting as its Latin-1 character.
namespace wide_text {

// The characters before the terminator (0 for null).
int32_t Length(const char16_t* text);

// The code point at p (p < end), moving p past it.
uint32_t DecodeUtf8(const char*& p, const char* end);

// Appends the code point at out[count] as one or two UTF-16 units while they fit in capacity
// units; false (nothing written) when they do not.
bool AppendCodePoint(uint32_t codePoint, char16_t* out, int32_t& count, int32_t capacity);

// The count units of text as terminated UTF-8 in out (size bytes with the terminator); false
// when it does not fit or text holds a lone surrogate.
bool ToUtf8(const char16_t* text, int32_t count, char* out, int32_t size);

} // namespace wide_text
