/*
 * Lays the Game and Level arenas over one allocated block and gives each an overflow part in the
 * reserved address range. The block is obtained once and kept, so Lay can be called again to
 * divide it differently. The destructor returns it to the platform.
 */
#include "game/GameMemoryBlock.h"

#include "core/Memory.h"
#include "engine/app/Engine.h"
#include "engine/app/GameApplication.h"
#include "platform/os/VirtualMemory.h"

#include <algorithm>
#include <cstdint>

// The arenas were given addresses inside this block, so they must be out of use before it is
// released.
GameMemoryBlock::~GameMemoryBlock()
{
    if (m_block != nullptr)
        platform::ReleaseVirtualMemory(m_block, BlockSize);
}

void GameMemoryBlock::Lay(bool isGame)
{
    if (m_block == nullptr)
        m_block = platform::AllocateVirtualMemory(BlockSize);
    auto* block = static_cast<uint8_t*>(m_block);
    // A failed allocation or a missing reserved range becomes null addresses with size 0, so the
    // arenas are still initialised, just without that memory.
    const size_t blockSize = block != nullptr ? BlockSize : 0;
    // The engine arena's overflow opens the reserved range; the game's arenas follow it.
    auto* reserved = static_cast<uint8_t*>(GetReservedAddressSpace());
    uint8_t* overflow = reserved != nullptr ? reserved + Engine::EngineArenaReservedSize : nullptr;
    auto size = [&](size_t bytes) { return overflow != nullptr ? static_cast<int32_t>(bytes) : 0; };
    auto blockPart = [&](size_t offset) { return block != nullptr ? block + offset : nullptr; };
    MemoryArena& game = GameApplication::GetGameArena();
    MemoryArena& level = GameApplication::GetLevelArena();
    if (isGame) {
        // The parts meet without a gap: 24 MB for Game and 10 MB for Level fill the 34 MB block,
        // and Level's 85 MB of overflow start 50 MB in, right after Game's.
        game.Init(blockPart(0), static_cast<int32_t>(std::min(blockSize, GameBlockSize)), overflow,
                  size(GameOverflowSize));
        level.Init(blockPart(GameBlockSize), block != nullptr ? static_cast<int32_t>(LevelBlockSize) : 0,
                   overflow != nullptr ? overflow + GameOverflowSize : nullptr, size(LevelOverflowSize));
        return;
    }
    // The Game arena is emptied explicitly, so that it keeps no range from an earlier game layout
    // that Level now covers.
    game.Init(nullptr, 0, nullptr, 0);
    level.Init(blockPart(0), static_cast<int32_t>(blockSize), overflow, size(LevelOnlyOverflowSize));
}
