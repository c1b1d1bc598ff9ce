#pragma once

#include "core/Vector.h"
#include "render/RenderCommands.h"

#include <cstdint>

// The storage behind RenderCommands, shared by its writers and its replay.
namespace RenderCommandBuffer {

enum class SideKind : uint8_t { None, Texture, Movie, Callback };

struct SideEntry
{
    SideKind m_kind = SideKind::None;
    platform::GpuTexture* m_texture = nullptr;
    void* m_movie = nullptr;
    RenderCommandCallback m_callback = nullptr;
};

struct State
{
    alignas(16) uint8_t m_window[RenderCommands::WindowSize];
    uint32_t m_cursor = 0;
    SideEntry m_side[RenderCommands::SideTableCapacity];
    uint32_t m_sideCount = 0;
    Vector m_color{1.0f, 1.0f, 1.0f, 1.0f};
};

State& Get();
// The entry of that index and kind; null for any other.
const SideEntry* FindSide(uint32_t index, SideKind kind);
// Cursor and side table back to empty, colour back to opaque white.
void Empty();

} // namespace RenderCommandBuffer
