/*
 * Keeps the memory, locks and lifetimes of surfaces, textures and buffers, and the private data
 * attached by GUID. Apart from the private data, the methods work under the host's lock. A texture
 * owns the surfaces of its levels and counts references for them, so a surface handed out keeps
 * its texture alive. Lock and Unlock come in pairs around writes to the bytes and tell a derived
 * class about them through hooks. Writes to a system-memory texture gather as dirty regions, which
 * UpdateInto copies to a default-pool texture.
 */
#include "platform/gpu/ResourceBase.h"

#include <cstring>

namespace platform {

// Keeps one entry per GUID: a second Set replaces the bytes and their size. Null data is accepted
// only with size 0, which stores an empty entry.
GpuResult GpuPrivateData::Set(const GpuGuid& guid, const void* data, uint32_t size)
{
    if (data == nullptr && size != 0)
        return GpuResult::InvalidCall;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (Entry& entry : m_entries) {
        if (entry.guid == guid) {
            entry.bytes.assign(bytes, bytes + size);
            return GpuResult::Ok;
        }
    }
    m_entries.push_back(Entry{guid, std::vector<uint8_t>(bytes, bytes + size)});
    return GpuResult::Ok;
}

GpuResult GpuPrivateData::Get(const GpuGuid& guid, void* data, uint32_t& size) const
{
    for (const Entry& entry : m_entries) {
        if (!(entry.guid == guid))
            continue;
        const uint32_t kept = static_cast<uint32_t>(entry.bytes.size());
        // size takes the room available and returns the size kept. With 16 bytes kept and size 8,
        // nothing is copied, size becomes 16 and the caller can retry. Passing null data asks for
        // the size alone.
        if (data == nullptr || size < kept) {
            size = kept;
            return GpuResult::MoreData;
        }
        size = kept;
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (kept != 0)
            std::memcpy(data, entry.bytes.data(), kept);
        return GpuResult::Ok;
    }
    return GpuResult::NotFound;
}

GpuSurfaceBase::GpuSurfaceBase(std::shared_ptr<GpuResourceHost> host, Kind kind, const GpuSurfaceDesc& desc,
                               GpuTexture* container, uint32_t level)
    : GpuResourceOf(std::move(host), kind == Kind::Plain && desc.pool == GPU_POOL_DEFAULT), m_kind(kind), m_desc(desc),
      m_container(container), m_level(level)
{ }

uint32_t GpuSurfaceBase::AddRef()
{
    GpuHostLock lock(m_host);
    // A level surface has no count of its own: its references are the texture's, so the number
    // returned covers the texture and all its levels.
    if (m_kind == Kind::TextureLevel)
        return m_container->AddRef();
    return ++m_refs;
}

uint32_t GpuSurfaceBase::Release()
{
    GpuHostLock lock(m_host);
    switch (m_kind) {
    case Kind::TextureLevel:
        return m_container->Release();
    case Kind::BackBuffer:
        // The device's own reference is never given up here; Destroy ends it.
        if (m_refs > 1)
            --m_refs;
        // The device's reference is left out of the result. With m_refs at 2, Release lowers it to
        // 1 and returns 0; a further call leaves it at 1 and returns 0 again.
        return m_refs - 1;
    case Kind::Plain:
    case Kind::Null:
        break;
    }
    return GpuResourceOf::Release();
}

void GpuSurfaceBase::Destroy()
{
    GpuHostLock lock(m_host);
    delete this;
}

void GpuSurfaceBase::Resize(uint32_t width, uint32_t height)
{
    GpuHostLock lock(m_host);
    // The desc is updated before the hook, so Resized can read the new size from it.
    m_desc.width = width;
    m_desc.height = height;
    Resized();
}

// levels must already be the real count, as it sizes the table of surfaces. The slots start null
// and are filled by GetSurfaceLevel.
GpuTextureBase::GpuTextureBase(std::shared_ptr<GpuResourceHost> host, GpuResourceType type, uint32_t width,
                               uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool)
    : GpuResourceOf(std::move(host), pool == GPU_POOL_DEFAULT),
      GpuTextureLevels(type, width, height, levels, usage, format, pool), m_surfaces(levels, nullptr)
{ }

GpuTextureBase::~GpuTextureBase()
{
    GpuHostLock lock(m_host);
    // Level surfaces are ended with Destroy because their Release would go back to this texture,
    // which is already being destroyed.
    for (GpuSurfaceBase* surface : m_surfaces)
        if (surface)
            surface->Destroy();
}

GpuResult GpuTextureBase::GetLevelDesc(uint32_t level, GpuSurfaceDesc& desc) const
{
    GpuHostLock lock(m_host);
    return DescribeLevel(level, desc);
}

GpuResult GpuTextureBase::GetSurfaceLevel(uint32_t level, GpuSurface** out)
{
    GpuHostLock lock(m_host);
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    if (level >= m_levels || m_type != GpuResourceType::Texture)
        return GpuResult::InvalidCall;
    // Made on first request and kept, so asking again for a level returns the same surface.
    if (m_surfaces[level] == nullptr) {
        GpuSurfaceDesc desc;
        DescribeLevel(level, desc);
        m_surfaces[level] = MakeLevelSurface(level, desc);
    }
    // The caller's reference to the surface is taken on the texture, matching
    // GpuSurfaceBase::Release, which gives it back there.
    ++m_refs;
    *out = m_surfaces[level];
    return GpuResult::Ok;
}

GpuResult GpuTextureBase::LockRect(uint32_t face, uint32_t level, GpuLockedRect& out, uint32_t flags)
{
    GpuHostLock lock(m_host);
    // Called before the lock is tried, so the hook hears of refused locks too.
    LockCalled(face, level, flags);
    const GpuResult result = LockLevel(face, level, out);
    if (result != GpuResult::Ok)
        return result;
    // Stored only once the lock is held, so a refused call cannot overwrite the flags that
    // UnlockRect needs for the open lock.
    m_lockFlags = flags;
    // The region is marked at the lock, before the bytes are written. That works because
    // UpdateInto refuses a texture that is still locked.
    if ((flags & (GPU_LOCK_READONLY | GPU_LOCK_NO_DIRTY_UPDATE)) == 0)
        AddDirty(nullptr);
    return result;
}

GpuResult GpuTextureBase::UnlockRect(uint32_t face, uint32_t level)
{
    GpuHostLock lock(m_host);
    if (!UnlockLevel(face, level))
        return GpuResult::InvalidCall;
    // Nothing was written through a read-only lock; a lock of a system-memory texture only
    // fills the bytes UpdateTexture copies.
    if ((m_lockFlags & GPU_LOCK_READONLY) == 0 && m_pool != GPU_POOL_SYSTEMMEM)
        LevelUnlocked(face, level);
    m_lockFlags = 0;
    return GpuResult::Ok;
}

GpuResult GpuTextureBase::AddDirtyRect(const GpuRect* rect)
{
    GpuHostLock lock(m_host);
    DirtyRectCalled(rect);
    AddDirty(rect);
    return GpuResult::Ok;
}

GpuResult GpuTextureBase::UpdateInto(GpuTextureBase& destination, std::vector<GpuRect>& copied)
{
    GpuHostLock lock(m_host);
    copied.clear();
    // CopyDirtyInto does the actual copy and so stands last: it runs only when the textures
    // differ, their pools are system memory and default, and neither has a locked level.
    if (&destination == this || m_pool != GPU_POOL_SYSTEMMEM || destination.m_pool != GPU_POOL_DEFAULT ||
        m_lockedSlot >= 0 || destination.m_lockedSlot >= 0 || !CopyDirtyInto(destination, copied))
        return GpuResult::InvalidCall;
    // With nothing dirty the call is still Ok, but the destination is not told of a write.
    if (!copied.empty())
        destination.RegionsWritten(copied);
    return GpuResult::Ok;
}

GpuBufferBase::GpuBufferBase(std::shared_ptr<GpuResourceHost> host, GpuResourceType type, uint32_t length,
                             uint32_t usage, uint32_t format, uint32_t pool)
    : GpuResourceOf(std::move(host), pool == GPU_POOL_DEFAULT), m_type(type), m_usage(usage), m_format(format),
      m_pool(pool), m_bytes(length, 0)
{ }

GpuResult GpuBufferBase::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    GpuHostLock lock(m_host);
    LockCalled(offset, size, flags);
    if (data == nullptr)
        return GpuResult::InvalidCall;
    *data = nullptr;
    const uint64_t length = m_bytes.size();
    // One lock at a time. The sum is widened because offset 16 with size 0xFFFFFFF8 would wrap to
    // 8 in 32 bits and pass.
    if (m_locked || offset > length || (size != 0 && static_cast<uint64_t>(offset) + size > length))
        return GpuResult::InvalidCall;
    m_locked = true;
    m_lockOffset = offset;
    // Size 0 means up to the end: offset 40 in a 100-byte buffer locks 60 bytes.
    m_lockSize = size == 0 ? static_cast<uint32_t>(length - offset) : size;
    m_lockFlags = flags;
    *data = m_bytes.data() + offset;
    return GpuResult::Ok;
}

GpuResult GpuBufferBase::Unlock()
{
    GpuHostLock lock(m_host);
    if (!m_locked)
        return GpuResult::InvalidCall;
    m_locked = false;
    // m_lockOffset, m_lockSize and m_lockFlags still hold the values of the ended lock, so the
    // hook can tell which bytes were open.
    Unlocked();
    return GpuResult::Ok;
}

} // namespace platform
