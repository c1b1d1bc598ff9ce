#pragma once

#include "core/BufferReader.h"

#include <cstdint>

struct EntityID;
struct InternedString;

// Bounded reads over a visual-script blob. The first read that would pass the end of the
// bytes, or a value that the blob cannot hold, fails the reader for good; later reads give
// zeros.
class VScriptReader {
public:
    VScriptReader(const void* bytes, uint32_t size);

    bool ReadInt(int32_t& value);
    bool ReadFloats(float* values, uint32_t count);
    bool ReadEntityID(EntityID& id);
    // A count of records of at least recordSize bytes each that the rest of the blob can hold.
    bool ReadCount(int32_t& count, uint32_t recordSize);
    // The next terminated text; fails when no terminator lies inside the blob.
    const char* ReadString();
    // A string index, interned again (one more reference); null for an index that names no
    // string (the empty text).
    bool ReadInterned(InternedString*& string);

    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }
    uint32_t GetRemaining() const;

private:
    bool Take(uint32_t bytes);

    const uint8_t* m_bytes;
    BufferReader m_reader;
    bool m_failed = false;
};
