#pragma once

#include <cstddef>

// The game's memory block and the Game and Level arenas laid in it, their overflow in the reserved
// range after the engine arena's.
class GameMemoryBlock {
public:
    static constexpr size_t Megabyte = size_t{1} << 20;
    static constexpr size_t BlockSize = 34 * Megabyte;
    static constexpr size_t GameBlockSize = 24 * Megabyte;
    static constexpr size_t GameOverflowSize = 50 * Megabyte;
    static constexpr size_t LevelBlockSize = 10 * Megabyte;
    static constexpr size_t LevelOverflowSize = 85 * Megabyte;
    // Without "IsGame" the Level arena takes the whole block and this much reserved range.
    static constexpr size_t LevelOnlyOverflowSize = 135 * Megabyte;

    GameMemoryBlock() = default;
    ~GameMemoryBlock();
    GameMemoryBlock(const GameMemoryBlock&) = delete;
    GameMemoryBlock& operator=(const GameMemoryBlock&) = delete;

    // The block (allocated once; none when it cannot be) and the arenas laid in it: the Game arena
    // then the Level arena for the game, else the Level arena alone.
    void Lay(bool isGame);

private:
    void* m_block = nullptr;
};
