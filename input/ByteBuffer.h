#pragma once

#include <cstddef>
#include <cstdint>

// A block of memory owned by its buffer: allocated under the heap "Engine", zeroed, freed
// by the destructor.
class ByteBuffer {
public:
    virtual ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    uint8_t* GetData() { return m_data; }
    const uint8_t* GetData() const { return m_data; }
    // 0 when the storage could not be had.
    uint32_t GetSize() const { return m_size; }

protected:
    explicit ByteBuffer(uint32_t size);

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

// The options block of the profile file "PRO-DATA.DAT".
class SettingsBuffer : public ByteBuffer {
public:
    static constexpr uint32_t Size = 2048;
    SettingsBuffer() : ByteBuffer(Size) { }
};

// The save-game body ("SAVE.DAT").
class SaveDataBuffer : public ByteBuffer {
public:
    static constexpr uint32_t Size = 16384;
    SaveDataBuffer() : ByteBuffer(Size) { }
};

// The header of one save slot ("HEADER.DAT"): owner id (8 bytes), slot name (64 bytes,
// zero-terminated) and a little-endian value word.
class SaveHeaderBuffer : public ByteBuffer {
public:
    static constexpr uint32_t Size = 256;
    static constexpr uint32_t NameSize = 64;
    static constexpr uint32_t NameOffset = 8;
    static constexpr uint32_t ValueOffset = 72;
    static constexpr uint32_t HeaderSize = 76;

    SaveHeaderBuffer();

    // Reads the name and value from the stored header; a buffer shorter than the header
    // leaves them alone.
    void ParseHeader();

    const char* GetName() const { return m_name; }
    uint32_t GetValue() const { return m_value; }

private:
    char m_name[NameSize] = {};
    uint32_t m_value = 0;
};
