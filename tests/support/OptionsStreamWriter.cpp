/*
 * Builds a byte stream in memory, with floats and repeated texts going through Int and Text so
 * that one place fixes the layout.
 */
#include "support/OptionsStreamWriter.h"

#include <cstring>

OptionsStreamWriter& OptionsStreamWriter::Int(int32_t value)
{
    // Unsigned shifts put the low byte first: -2 becomes fe ff ff ff.
    const uint32_t word = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<uint8_t>(word >> shift));
    return *this;
}

OptionsStreamWriter& OptionsStreamWriter::Float(float value)
{
    // Keeps the bits, not the rounded number: 1.0 goes out as 00 00 80 3f.
    int32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return Int(word);
}

OptionsStreamWriter& OptionsStreamWriter::Text(const std::string& text)
{
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
    return *this;
}

OptionsStreamWriter& OptionsStreamWriter::Texts(const std::string& text, int count)
{
    for (int i = 0; i < count; ++i)
        Text(text);
    return *this;
}

std::vector<uint8_t> OptionsStreamWriter::Block(size_t size) const
{
    std::vector<uint8_t> block(size < m_bytes.size() ? m_bytes.size() : size, 0);
    std::memcpy(block.data(), m_bytes.data(), m_bytes.size());
    return block;
}
