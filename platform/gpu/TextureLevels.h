#pragma once

#include "platform/gpu/System.h"

#include <cstdint>
#include <vector>

namespace platform {

// The levels of a 2D or cube texture and the copy of its bytes in memory (faces one after
// another, each with its levels from the largest, rows packed at the format's pitch), made
// on the first lock, so a texture never written holds none. One level is locked at a time.
// Textures of every device keep their shape and bytes in it, under their device's lock.
class GpuTextureLevels {
public:
    uint32_t GetFaceCount() const { return m_type == GpuResourceType::CubeTexture ? 6u : 1u; }

protected:
    GpuTextureLevels(GpuResourceType type, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                     uint32_t format, uint32_t pool);

    // A level as a surface of the texture's format, usage and pool; InvalidCall past the
    // last level.
    GpuResult DescribeLevel(uint32_t level, GpuSurfaceDesc& desc) const;
    // Hands out a level of a face; InvalidCall while another is locked, past the faces or
    // levels, or for a format without a memory layout.
    GpuResult LockLevel(uint32_t face, uint32_t level, GpuLockedRect& out);
    // Ends the lock of that level; false when it is not the one locked.
    bool UnlockLevel(uint32_t face, uint32_t level);
    // Byte offset of a level of a face inside the bytes.
    uint64_t OffsetOf(uint32_t face, uint32_t level) const;
    // Adds a level-0 rectangle (null: the whole level) to the dirty regions, clipped.
    void AddDirty(const GpuRect* rect);
    // Copies the dirty regions into a texture of the same shape (every level it has, the
    // regions scaled per level), hands back the level-0 regions copied and cleans this one;
    // false, nothing copied, for another shape or a format without a pixel layout.
    bool CopyDirtyInto(GpuTextureLevels& destination, std::vector<GpuRect>& copied);
    // The level rectangle of a level-0 region.
    static GpuRect ScaledRect(const GpuRect& rect, uint32_t level);

    GpuResourceType m_type;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_levels;
    uint32_t m_usage;
    uint32_t m_format;
    uint32_t m_pool;
    int64_t m_lockedSlot = -1;
    std::vector<uint8_t> m_bytes;
    std::vector<GpuRect> m_dirty;
};

} // namespace platform
