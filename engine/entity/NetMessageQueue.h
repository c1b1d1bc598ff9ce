#pragma once

#include <atomic>
#include <cstdint>

// A ring of inbound game messages for one producer and one consumer, without a lock. A
// record is a 20-byte header (big-endian payload length L, magic 0x9A35, message type, 12
// further bytes) and L payload bytes; it takes (L + 20) rounded up to 16 bytes of the ring.
// The producer publishes a record only once its bytes are written.
template <uint32_t StorageSize> class NetMessageRing {
public:
    static constexpr uint32_t Capacity = StorageSize;
    static constexpr uint32_t HeaderSize = 20;
    static constexpr uint32_t Alignment = 16;
    static constexpr uint16_t Magic = 0x9A35;
    // What Pop writes over a released header.
    static constexpr uint8_t ReleasedByte = 0xFE;

    NetMessageRing() { Initialize(); }
    NetMessageRing(const NetMessageRing&) = delete;
    NetMessageRing& operator=(const NetMessageRing&) = delete;

    // Empties the ring: write = read = start, no wrap pending.
    void Initialize()
    {
        m_write.store(0, std::memory_order_relaxed);
        m_read.store(0, std::memory_order_relaxed);
        m_wrap.store(StorageSize, std::memory_order_relaxed);
    }

    // The oldest record, or null when the ring is empty.
    const uint8_t* Peek() const;
    // Releases the oldest record; false when the ring is empty.
    bool Pop();

    // The ring bytes a record of this payload length takes.
    static uint32_t StrideOf(uint32_t payloadLength)
    {
        return (payloadLength + HeaderSize + Alignment - 1) & ~(Alignment - 1);
    }
    // The payload length word of a record header.
    static uint32_t PayloadLengthOf(const uint8_t* record) { return (uint32_t{record[0]} << 8) | record[1]; }

    // Byte offsets from the start of the storage, for inspection.
    uint32_t GetWriteOffset() const { return m_write.load(std::memory_order_acquire); }
    uint32_t GetReadOffset() const { return m_read.load(std::memory_order_acquire); }
    uint32_t GetWrapOffset() const { return m_wrap.load(std::memory_order_acquire); }
    const uint8_t* GetStorage() const { return m_storage; }

protected:
    alignas(Alignment) uint8_t m_storage[StorageSize] = {};
    // Written by the producer only.
    std::atomic<uint32_t> m_write{0};
    // Written by the consumer only.
    std::atomic<uint32_t> m_read{0};
    // Set by the producer when it wraps, reset to StorageSize by the consumer when it follows.
    std::atomic<uint32_t> m_wrap{StorageSize};
};

// The game's ring of 32 KB.
class NetMessageQueue : public NetMessageRing<32768> {
public:
    // Copies the record whose header is at record (L + 20 bytes); false when it does not fit.
    bool Push(const void* record);
};

// The smaller ring of 8 KB, read only.
class SmallNetMessageQueue : public NetMessageRing<8192> { };

extern template class NetMessageRing<32768>;
extern template class NetMessageRing<8192>;
