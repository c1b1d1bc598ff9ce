#pragma once

#include <cstdint>

// Identity of an entity: four words. Dynamic ids are (serial, ~0, ~0, ~0); all others are
// editor GUIDs. The null id is four zero words.
struct EntityID
{
    static constexpr uint32_t DynamicMarker = 0xFFFFFFFFu;
    // Bytes EntityID::GetString writes, terminator included.
    static constexpr int TextSize = 37;

    uint32_t m_words[4] = {0, 0, 0, 0};

    constexpr EntityID() = default;
    constexpr EntityID(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) : m_words{w0, w1, w2, w3} { }

    static constexpr EntityID Dynamic(uint32_t serial) { return {serial, DynamicMarker, DynamicMarker, DynamicMarker}; }

    bool IsNull() const { return m_words[0] == 0 && m_words[1] == 0 && m_words[2] == 0 && m_words[3] == 0; }
    bool IsDynamic() const;
    void Assign(const EntityID& other) { *this = other; }

    // "DynamicEntity %d" for dynamic ids, else the GUID form; buffer holds TextSize bytes.
    void GetString(char* buffer) const;
    // Reads either text form. A GUID text stops at its end: a word cut short keeps the digits
    // read, words not reached are 0.
    void SetFromString(const char* text);

    bool operator==(const EntityID& o) const
    {
        return m_words[0] == o.m_words[0] && m_words[1] == o.m_words[1] && m_words[2] == o.m_words[2] &&
            m_words[3] == o.m_words[3];
    }
    bool operator!=(const EntityID& o) const { return !(*this == o); }
};
