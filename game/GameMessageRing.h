#pragma once

#include <cstdint>

// The frame's game messages: the message filter copies each game message (magic 0x9A35, an
// accepted type) into one ring, emptied at every tick.
class GameMessageRing {
public:
    static constexpr uint32_t Size = 32 * 1024;

    GameMessageRing() = default;
    ~GameMessageRing() { delete[] m_ring; }
    GameMessageRing(const GameMessageRing&) = delete;
    GameMessageRing& operator=(const GameMessageRing&) = delete;

    // The ring made (zeroed) when absent; until then every message is refused.
    void Create();
    // A game message of an accepted type copied in (true); anything else, or one past the
    // ring's room, refused.
    bool Filter(const void* message, uint32_t size);
    void Clear()
    {
        m_used = 0;
        m_count = 0;
    }
    int32_t GetCount() const { return m_count; }

private:
    uint8_t* m_ring = nullptr;
    uint32_t m_used = 0;
    int32_t m_count = 0;
};
