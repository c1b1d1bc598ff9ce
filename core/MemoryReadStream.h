#pragma once

#include "core/ReadStream.h"

// Reads a caller's buffer in place; the buffer must outlive the stream's use of it.
class MemoryReadStream final : public ReadStream {
public:
    MemoryReadStream() = default;
    MemoryReadStream(const void* buffer, uint32_t size) { Open(buffer, size); }

    // Points the stream at the buffer, position 0.
    void Open(const void* buffer, uint32_t size);

    void Close() override;
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t LastCount() const override { return m_lastCount; }
    // Moves the position without a limit; always true.
    bool Skip(int64_t count) override;
    // No limit is applied; only an unknown origin fails.
    bool Seek(int origin, int64_t offset) override;
    int64_t Tell() const override { return m_position; }
    int64_t Size() const override { return m_size; }

private:
    const uint8_t* m_buffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_lastCount = 0;
    int64_t m_position = 0;
};
