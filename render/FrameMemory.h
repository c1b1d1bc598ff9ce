#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// The memory of one frame's draws: the main thread copies into it what a draw reads while
// it gathers, the render thread reads it while it draws, and the next frame's start takes
// it all back at once (the blocks are kept). Nothing in it is destroyed.
class FrameMemory {
public:
    static constexpr size_t BlockSize = 64 * 1024;
    static constexpr size_t Alignment = 16;

    FrameMemory() = default;
    ~FrameMemory();
    FrameMemory(const FrameMemory&) = delete;
    FrameMemory& operator=(const FrameMemory&) = delete;

    // size bytes aligned to 16, valid until the next Reset; null when none can be had.
    void* Allocate(size_t size);
    template <typename T> T* AllocateArray(size_t count)
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        return static_cast<T*>(Allocate(count * sizeof(T)));
    }
    // Takes back everything handed out.
    void Reset();

    size_t GetBytesUsed() const { return m_bytesUsed; }

private:
    struct Block
    {
        uint8_t* m_data;
        size_t m_size;
    };

    std::vector<Block> m_blocks;
    // The block being filled and the bytes of it handed out.
    size_t m_current = 0;
    size_t m_offset = 0;
    size_t m_bytesUsed = 0;
};
