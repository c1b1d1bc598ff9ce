#include "platform/gpu/TextureLevels.h"

namespace platform {

GpuTextureLevels::GpuTextureLevels(GpuResourceType type, uint32_t width, uint32_t height, uint32_t levels,
                                   uint32_t usage, uint32_t format, uint32_t pool)
    : m_type(type), m_width(width), m_height(height), m_levels(levels), m_usage(usage), m_format(format), m_pool(pool)
{ }

GpuResult GpuTextureLevels::DescribeLevel(uint32_t level, GpuSurfaceDesc& desc) const
{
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
    out = GpuLockedRect{};
    GpuSurfaceLayout layout;
    if (face >= GetFaceCount() || level >= m_levels || m_lockedSlot >= 0 ||
        !GpuLevelLayout(m_format, GpuLevelSize(m_width, level), GpuLevelSize(m_height, level), layout))
        return GpuResult::InvalidCall;
    if (m_bytes.empty())
        m_bytes.resize(GpuTextureDataSize(m_format, m_width, m_height, m_levels, GetFaceCount()));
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

uint64_t GpuTextureLevels::OffsetOf(uint32_t face, uint32_t level) const
{
    const uint64_t faceSize = GpuTextureDataSize(m_format, m_width, m_height, m_levels, 1);
    return faceSize * face + GpuTextureDataSize(m_format, m_width, m_height, level, 1);
}

} // namespace platform
