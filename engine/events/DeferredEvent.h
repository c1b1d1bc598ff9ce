#pragma once

#include <cstdint>

// Header of a record in the deferred-event buffers. The payload (rounded up to 16 bytes)
// follows the header, then 16 zero bytes; the next record starts 32 + payload bytes on.
struct QueuedEvent
{
    static constexpr uint32_t Guard = 0xEFEF;
    static constexpr uint32_t HeaderSize = 16;
    static constexpr uint32_t TailSize = 16;

    uint32_t m_guard0;
    // Token of the event; 0 once the event's channel has been released.
    uint32_t m_eventToken;
    // Payload bytes, a multiple of 16.
    uint32_t m_size;
    uint32_t m_guard1;

    static uint32_t RoundSize(uint32_t size) { return (size + 15u) & ~15u; }
};

static_assert(sizeof(QueuedEvent) == QueuedEvent::HeaderSize);
