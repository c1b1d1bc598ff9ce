/*
 * Keeps a texture's faces and mip levels in one byte block, hands out one level of it at a time
 * for writing, and carries changed regions to a second texture. Locking and dirty tracking are
 * separate: AddDirty records level-0 rectangles, and CopyDirtyInto scales them to each level and
 * copies the texels beneath them. The block is allocated when a lock or copy first needs it, and
 * both find their place in it through OffsetOf.
 */
#include "platform/gpu/TextureLevels.h"

#include <algorithm>
#include <cstring>

namespace platform {

GpuTextureLevels::GpuTextureLevels(GpuResourceType type, uint32_t width, uint32_t height, uint32_t levels,
                                   uint32_t usage, uint32_t format, uint32_t pool)
    : m_type(type), m_width(width), m_height(height), m_levels(levels), m_usage(usage), m_format(format), m_pool(pool)
{ }

GpuResult GpuTextureLevels::DescribeLevel(uint32_t level, GpuSurfaceDesc& desc) const
{
    // On failure desc keeps what the caller had in it; on success it is reset first, so fields not
    // set here hold their defaults.
    if (level >= m_levels)
        return GpuResult::InvalidCall;
    desc = GpuSurfaceDesc{};
    desc.format = m_format;
    desc.type = GpuResourceType::Surface;
    desc.usage = m_usage;
    desc.pool = m_pool;
    desc.width = GpuLevelSize(m_width, level);
    desc.height = GpuLevelSize(m_height, level);
    return GpuResult::Ok;
}

GpuResult GpuTextureLevels::LockLevel(uint32_t face, uint32_t level, GpuLockedRect& out)
{
    // Cleared before the checks, so a refused lock leaves null bits.
    out = GpuLockedRect{};
    GpuSurfaceLayout layout;
    if (face >= GetFaceCount() || level >= m_levels || m_lockedSlot >= 0 ||
        !GpuLevelLayout(m_format, GpuLevelSize(m_width, level), GpuLevelSize(m_height, level), layout))
        return GpuResult::InvalidCall;
    // The first lock allocates every face and level, zero-filled; later locks find the block there
    // and keep its contents.
    if (m_bytes.empty())
        m_bytes.resize(GpuTextureDataSize(m_format, m_width, m_height, m_levels, GetFaceCount()));
    // One number names the locked level, and -1 means none: with 3 levels, face 2 level 1 is slot
    // 7.
    m_lockedSlot = static_cast<int64_t>(face) * m_levels + level;
    out.pitch = layout.pitch;
    out.bits = m_bytes.data() + OffsetOf(face, level);
    return GpuResult::Ok;
}

bool GpuTextureLevels::UnlockLevel(uint32_t face, uint32_t level)
{
    if (m_lockedSlot < 0 || m_lockedSlot != static_cast<int64_t>(face) * m_levels + level)
        return false;
    m_lockedSlot = -1;
    return true;
}

// Faces lie one after another, each with its whole chain, so a level starts after the levels
// before it. With unpadded 4-byte texels, a 4x4 cube of 3 levels has 84-byte faces (64 + 16 + 4),
// and face 1 level 1 starts at 84 + 64 = 148.
uint64_t GpuTextureLevels::OffsetOf(uint32_t face, uint32_t level) const
{
    const uint64_t faceSize = GpuTextureDataSize(m_format, m_width, m_height, m_levels, 1);
    return faceSize * face + GpuTextureDataSize(m_format, m_width, m_height, level, 1);
}

void GpuTextureLevels::AddDirty(const GpuRect* rect)
{
    const auto width = static_cast<int32_t>(m_width);
    const auto height = static_cast<int32_t>(m_height);
    GpuRect r = rect ? *rect : GpuRect{0, 0, width, height};
    r.left = std::clamp(r.left, 0, width);
    r.top = std::clamp(r.top, 0, height);
    // Left and top are clamped first because they are the lower bounds here. An inverted rectangle
    // thus becomes empty and is dropped below.
    r.right = std::clamp(r.right, r.left, width);
    r.bottom = std::clamp(r.bottom, r.top, height);
    if (r.right == r.left || r.bottom == r.top)
        return;
    // A region covering the whole level replaces every other one.
    if (r.left == 0 && r.top == 0 && r.right == width && r.bottom == height)
        m_dirty.clear();
    else if (m_dirty.size() == 1 && m_dirty[0].right - m_dirty[0].left == width &&
             m_dirty[0].bottom - m_dirty[0].top == height)
        return;
    m_dirty.push_back(r);
}

GpuRect GpuTextureLevels::ScaledRect(const GpuRect& rect, uint32_t level)
{
    // Left and top round down, right and bottom up, so partly covered texels are included: 5 to 9
    // at level 2 becomes 1 to 3.
    const int32_t round = (1 << level) - 1;
    return GpuRect{rect.left >> level, rect.top >> level, (rect.right + round) >> level,
                   (rect.bottom + round) >> level};
}

// Returns false, with the dirty list kept, unless type, format and size match, the destination has
// no more levels than the source, and the format stores single texels rather than larger blocks.
bool GpuTextureLevels::CopyDirtyInto(GpuTextureLevels& destination, std::vector<GpuRect>& copied)
{
    copied.clear();
    GpuFormatBlock block;
    if (destination.m_type != m_type || destination.m_format != m_format || destination.m_width != m_width ||
        destination.m_height != m_height || destination.m_levels > m_levels || !GpuFormatBlockOf(m_format, block) ||
        block.blockWidth != 1 || block.blockHeight != 1)
        return false;
    if (m_dirty.empty())
        return true;
    const uint64_t size = GpuTextureDataSize(m_format, m_width, m_height, m_levels, GetFaceCount());
    if (m_bytes.empty())
        m_bytes.resize(size);
    if (destination.m_bytes.empty())
        destination.m_bytes.resize(
            GpuTextureDataSize(m_format, m_width, m_height, destination.m_levels, destination.GetFaceCount()));
    for (uint32_t face = 0; face < GetFaceCount(); ++face)
        for (uint32_t level = 0; level < destination.m_levels; ++level) {
            const uint32_t pitch = GpuLevelSize(m_width, level) * block.bytes;
            const uint8_t* from = m_bytes.data() + OffsetOf(face, level);
            // Each texture computes its own offset, since a destination with fewer levels has
            // smaller faces.
            uint8_t* to = destination.m_bytes.data() + destination.OffsetOf(face, level);
            for (const GpuRect& dirty : m_dirty) {
                GpuRect r = ScaledRect(dirty, level);
                // Rounding up can pass the edge of a level whose own size was rounded down.
                r.right = std::min<int32_t>(r.right, static_cast<int32_t>(GpuLevelSize(m_width, level)));
                r.bottom = std::min<int32_t>(r.bottom, static_cast<int32_t>(GpuLevelSize(m_height, level)));
                const size_t bytes = static_cast<size_t>(r.right - r.left) * block.bytes;
                for (int32_t y = r.top; y < r.bottom; ++y) {
                    const size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(r.left) * block.bytes;
                    std::memcpy(to + at, from + at, bytes);
                }
            }
        }
    // Hands the level-0 regions to the caller and leaves the source clean.
    copied.swap(m_dirty);
    m_dirty.clear();
    return true;
}

} // namespace platform
