#pragma once

#include "core/ReadStream.h"
#include "core/SequentialWriteStream.h"

// A write stream with a position that can be moved.
class WriteStream : public SequentialWriteStream {
public:
    // Moves the position by offset from the origin (SeekOrigin); false on a failure.
    virtual bool Seek(int origin, int64_t offset) = 0;
    // Writes zero bytes up to the next multiple of alignment; returns the bytes written.
    virtual uint32_t PadToAlignment(uint32_t alignment) = 0;
    // The position (low 32 bits).
    virtual uint32_t Tell() const = 0;
};
