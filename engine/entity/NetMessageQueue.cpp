/*
 * Moves message records through a ring between one producer, in Push, and one consumer, in Peek
 * and Pop. The consumer reads the record in place with Peek and then releases it with Pop.
 */
#include "engine/entity/NetMessageQueue.h"

#include <cstring>

template <uint32_t StorageSize> const uint8_t* NetMessageRing<StorageSize>::Peek() const
{
    const uint32_t read = m_read.load(std::memory_order_relaxed);
    if (read == m_write.load(std::memory_order_acquire))
        return nullptr;
    // The producer stored m_wrap before publishing m_write, so having seen the new write offset
    // the consumer also sees the wrap.
    if (read == m_wrap.load(std::memory_order_acquire))
        return m_storage;
    return m_storage + read;
}

template <uint32_t StorageSize> bool NetMessageRing<StorageSize>::Pop()
{
    uint32_t read = m_read.load(std::memory_order_relaxed);
    if (read == m_write.load(std::memory_order_acquire))
        return false;
    if (read == m_wrap.load(std::memory_order_acquire)) {
        read = 0;
        m_wrap.store(StorageSize, std::memory_order_relaxed);
    }
    uint8_t* record = m_storage + read;
    // Taken before the memset, which overwrites the length.
    const uint32_t stride = StrideOf(PayloadLengthOf(record));
    std::memset(record, ReleasedByte, HeaderSize);
    m_read.store(read + stride, std::memory_order_release);
    return true;
}

template class NetMessageRing<32768>;
template class NetMessageRing<8192>;

bool NetMessageQueue::Push(const void* record)
{
    if (record == nullptr)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(record);
    const uint32_t length = PayloadLengthOf(bytes) + HeaderSize;
    const uint32_t stride = StrideOf(PayloadLengthOf(bytes));
    uint32_t write = m_write.load(std::memory_order_relaxed);
    const uint32_t read = m_read.load(std::memory_order_acquire);

    // Equal offsets mean empty, so a write that would land exactly on read is refused. With write
    // at 32736, a 20-byte payload has stride 48 and would end at 32784, past 32768; it goes to
    // offset 0 if read is above 48.
    if (write >= read) {
        if (write + stride > Capacity) {
            // No room before the end: the record goes to the start, ahead of the reader.
            if (stride >= read)
                return false;
            m_wrap.store(write, std::memory_order_release);
            write = 0;
        }
    } else if (write + stride >= read) {
        return false;
    }

    std::memcpy(m_storage + write, bytes, length);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_write.store(write + stride, std::memory_order_release);
    return true;
}
