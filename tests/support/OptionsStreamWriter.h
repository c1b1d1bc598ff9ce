#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Builds an options value stream byte by byte: words, floats and zero-terminated texts,
// little-endian and packed, in the order the test appends them.
class OptionsStreamWriter {
public:
    explicit OptionsStreamWriter(int32_t version) { Int(version); }

    OptionsStreamWriter& Int(int32_t value);
    OptionsStreamWriter& Float(float value);
    OptionsStreamWriter& Text(const std::string& text);
    // The same text n times.
    OptionsStreamWriter& Texts(const std::string& text, int count);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // The stream at the start of a zeroed block of the given size (at least the stream's).
    std::vector<uint8_t> Block(size_t size) const;

private:
    std::vector<uint8_t> m_bytes;
};
