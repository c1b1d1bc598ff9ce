#pragma once

namespace platform {
class GpuSurface;
class GpuTexture;
} // namespace platform

// A target the renderer draws into or samples: a texture with its level-0 surface, or a
// plain surface (texture null). The back buffer is a plain surface.
struct RenderTarget
{
    platform::GpuTexture* m_texture = nullptr;
    platform::GpuSurface* m_surface = nullptr;
};
