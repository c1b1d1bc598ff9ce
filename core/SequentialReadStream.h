#pragma once

#include <cstdint>

// A source of bytes read front to back.
class SequentialReadStream {
public:
    virtual ~SequentialReadStream() = default;

    virtual void Close() = 0;
    // Reads up to count bytes; returns the bytes read (0 at the end or on failure).
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    // Bytes moved by the last Read.
    virtual uint32_t LastCount() const = 0;
    // Moves past count bytes; false when they could not be passed.
    virtual bool Skip(int64_t count) = 0;
};
