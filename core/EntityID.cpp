/*
 * Converts entity ids to and from their two text forms, so that GetString's output reads back
 * through SetFromString as the same four words.
 */
#include "core/EntityID.h"

#include "core/StringUtil.h"

#include <cstdlib>
#include <cstring>

bool EntityID::IsDynamic() const
{
    return m_words[1] == DynamicMarker && m_words[2] == DynamicMarker && m_words[3] == DynamicMarker;
}

void EntityID::GetString(char* buffer) const
{
    if (IsDynamic()) {
        FormatString(buffer, TextSize, "DynamicEntity %d", static_cast<int>(m_words[0]));
        return;
    }
    // Words 12345678, 9abcdef0, 11223344, 55667788 give 12345678-9abc-def0-1122-334455667788: 36
    // characters, which with the terminator fill TextSize exactly.
    FormatString(buffer, TextSize, "%08x-%04x-%04x-%04x-%04x%08x", m_words[0], m_words[1] >> 16, m_words[1] & 0xFFFFu,
                 m_words[2] >> 16, m_words[2] & 0xFFFFu, m_words[3]);
}

void EntityID::SetFromString(const char* text)
{
    static const char prefix[] = "DynamicEntity ";
    const size_t prefixLength = sizeof(prefix) - 1;
    if (std::strncmp(text, prefix, prefixLength) == 0) {
        *this = Dynamic(static_cast<uint32_t>(std::atoi(text + prefixLength)));
        return;
    }
    for (uint32_t& word : m_words) {
        char digits[9] = {};
        int count = 0;
        // Hyphens are skipped without counting, so 9abc-def0 gathers into the single word
        // 9abcdef0.
        while (count < 8 && *text != '\0') {
            if (*text != '-')
                digits[count++] = *text;
            ++text;
        }
        word = static_cast<uint32_t>(ParseHex(digits));
    }
}
