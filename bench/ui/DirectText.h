#pragma once

#include <cstdint>

// One HUD text written straight as overlay commands at a place worked out beforehand.
struct DirectText
{
    int32_t m_x, m_y;
    int32_t m_font;
    const char* m_label; // a fixed text, or the format of a number when m_number is set
    bool m_number;
};

// Formats each numbered text with value + its index and writes every text with SetColor,
// SetFont and DrawText.
void WriteDirectTexts(const DirectText* texts, int32_t count, int32_t value);
