#pragma once

#include <cstdint>

// A sink of bytes written front to back.
class SequentialWriteStream {
public:
    virtual ~SequentialWriteStream() = default;

    virtual void Close() = 0;
    // Writes count bytes; returns the bytes written.
    virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
    // Bytes moved by the last Write.
    virtual uint32_t LastCount() const = 0;
};
