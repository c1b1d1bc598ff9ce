#pragma once

#include "core/SequentialReadStream.h"

// Seek origins.
enum SeekOrigin : int {
    kSeekBegin = 0,
    kSeekCurrent = 1,
    kSeekEnd = 2,
};

// A read stream with a position that can be moved.
class ReadStream : public SequentialReadStream {
public:
    // Moves the position by offset from the origin; false on a failure or an unknown origin.
    virtual bool Seek(int origin, int64_t offset) = 0;
    // The position, -1 on failure.
    virtual int64_t Tell() const = 0;
    virtual int64_t Size() const = 0;
};
