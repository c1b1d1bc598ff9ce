#pragma once

#include "platform/gpu/System.h"
#include "platform/gpu/TextureLevels.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// What the resources of one device share with it: the lock every call holds, the count of
// DEFAULT-pool resources (a reset waits for them to go) and the way to unbind a destroyed
// object from the device.
struct GpuResourceHost
{
    virtual ~GpuResourceHost() = default;
    // Unbinds the object wherever the device, while there is one, binds it.
    virtual void Forget(const void* object) = 0;

    std::recursive_mutex mutex;
    int liveDefaultResources = 0;
};

// Holds the host's lock, and the host itself, for the length of one call (a call may
// destroy the object that holds the host).
class GpuHostLock {
public:
    explicit GpuHostLock(std::shared_ptr<GpuResourceHost> host) : m_host(std::move(host)), m_guard(m_host->mutex) { }

private:
    std::shared_ptr<GpuResourceHost> m_host;
    std::lock_guard<std::recursive_mutex> m_guard;
};

// The private data of one resource, by guid.
class GpuPrivateData {
public:
    GpuResult Set(const GpuGuid& guid, const void* data, uint32_t size);
    GpuResult Get(const GpuGuid& guid, void* data, uint32_t& size) const;

private:
    struct Entry
    {
        GpuGuid guid;
        std::vector<uint8_t> bytes;
    };
    std::vector<Entry> m_entries;
};

// The references, private data and host of a resource of any device. The last Release
// calls Released (a recording device logs it) and deletes the resource; its destruction
// unbinds it from the device and, when it counts as a DEFAULT-pool resource, counts it out.
template <class Interface> class GpuResourceOf : public Interface {
public:
    GpuResult SetPrivateData(const GpuGuid& guid, const void* data, uint32_t size) override
    {
        GpuHostLock lock(m_host);
        return m_privateData.Set(guid, data, size);
    }
    GpuResult GetPrivateData(const GpuGuid& guid, void* data, uint32_t& size) const override
    {
        GpuHostLock lock(m_host);
        return m_privateData.Get(guid, data, size);
    }
    uint32_t AddRef() override
    {
        GpuHostLock lock(m_host);
        return ++m_refs;
    }
    uint32_t Release() override
    {
        GpuHostLock lock(m_host);
        if (--m_refs != 0)
            return m_refs;
        Released();
        delete this;
        return 0;
    }

protected:
    GpuResourceOf(std::shared_ptr<GpuResourceHost> host, bool countedDefault)
        : m_host(std::move(host)), m_countedDefault(countedDefault)
    {
        GpuHostLock lock(m_host);
        if (m_countedDefault)
            ++m_host->liveDefaultResources;
    }
    ~GpuResourceOf() override
    {
        GpuHostLock lock(m_host);
        m_host->Forget(static_cast<const Interface*>(this));
        if (m_countedDefault)
            --m_host->liveDefaultResources;
    }
    // Called by the last Release before the resource goes.
    virtual void Released() { }

    std::shared_ptr<GpuResourceHost> m_host;
    uint32_t m_refs = 1;

private:
    bool m_countedDefault;
    GpuPrivateData m_privateData;
};

// A surface: a level of a texture (sharing the texture's references), a plain render
// target or depth-stencil surface, a device's back buffer (owned by the device: its own
// reference keeps it, the others are counted) or a "NULL" target without memory.
class GpuSurfaceBase : public GpuResourceOf<GpuSurface> {
public:
    enum class Kind { TextureLevel, Plain, BackBuffer, Null };

    GpuResourceType GetType() const override { return GpuResourceType::Surface; }
    uint32_t GetUsage() const override { return m_desc.usage; }
    uint32_t GetPool() const override { return m_desc.pool; }
    uint32_t AddRef() override;
    uint32_t Release() override;
    void GetDesc(GpuSurfaceDesc& desc) const override { desc = m_desc; }

    Kind GetKind() const { return m_kind; }
    uint32_t GetLevel() const { return m_level; }
    // References held besides the device's own (back buffer only).
    uint32_t GetOutsideReferences() const { return m_refs > 0 ? m_refs - 1 : 0; }
    // Destroys a back buffer (its device going) or a texture level (its texture going).
    void Destroy();
    // The back buffer's size follows a reset.
    void Resize(uint32_t width, uint32_t height);

protected:
    GpuSurfaceBase(std::shared_ptr<GpuResourceHost> host, Kind kind, const GpuSurfaceDesc& desc, GpuTexture* container,
                   uint32_t level);
    // Called once Resize changed the size.
    virtual void Resized() { }

    Kind m_kind;
    GpuSurfaceDesc m_desc;
    GpuTexture* m_container;
    uint32_t m_level;
};

// A 2D or cube texture with its levels and bytes (see GpuTextureLevels) and the surfaces
// of its levels, made as they are first asked for.
class GpuTextureBase : public GpuResourceOf<GpuTexture>, public GpuTextureLevels {
public:
    GpuResourceType GetType() const override { return m_type; }
    uint32_t GetUsage() const override { return m_usage; }
    uint32_t GetPool() const override { return m_pool; }
    uint32_t GetWidth() const override { return m_width; }
    uint32_t GetHeight() const override { return m_height; }
    uint32_t GetLevelCount() const override { return m_levels; }
    uint32_t GetFormat() const override { return m_format; }
    GpuResult GetLevelDesc(uint32_t level, GpuSurfaceDesc& desc) const override;
    GpuResult GetSurfaceLevel(uint32_t level, GpuSurface** out) override;
    GpuResult LockRect(uint32_t face, uint32_t level, GpuLockedRect& out, uint32_t flags = 0) override;
    GpuResult UnlockRect(uint32_t face, uint32_t level) override;
    GpuResult AddDirtyRect(const GpuRect* rect) override;
    // UpdateTexture's copy from this SYSTEMMEM texture into a DEFAULT one (see GpuDevice);
    // copied receives the level-0 regions.
    GpuResult UpdateInto(GpuTextureBase& destination, std::vector<GpuRect>& copied);

protected:
    GpuTextureBase(std::shared_ptr<GpuResourceHost> host, GpuResourceType type, uint32_t width, uint32_t height,
                   uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool);
    ~GpuTextureBase() override;
    // Makes the surface of a level of a 2D texture.
    virtual GpuSurfaceBase* MakeLevelSurface(uint32_t level, const GpuSurfaceDesc& desc) = 0;
    // Called once a level's lock ended.
    virtual void LevelUnlocked(uint32_t face, uint32_t level)
    {
        (void)face;
        (void)level;
    }
    // Called on the destination once UpdateTexture wrote the level-0 regions (and their
    // scaled regions of the other levels).
    virtual void RegionsWritten(const std::vector<GpuRect>& regions) { (void)regions; }
    // Called as each lock and dirty rectangle is asked for, before its checks.
    virtual void LockCalled(uint32_t face, uint32_t level, uint32_t flags)
    {
        (void)face;
        (void)level;
        (void)flags;
    }
    virtual void DirtyRectCalled(const GpuRect* rect) { (void)rect; }

private:
    std::vector<GpuSurfaceBase*> m_surfaces;
    uint32_t m_lockFlags = 0;
};

// A vertex or index buffer holding its bytes (zero at creation). One range is locked at a
// time; m_lockOffset, m_lockSize (the bytes handed out) and m_lockFlags say which.
class GpuBufferBase : public GpuResourceOf<GpuBuffer> {
public:
    GpuResourceType GetType() const override { return m_type; }
    uint32_t GetUsage() const override { return m_usage; }
    uint32_t GetPool() const override { return m_pool; }
    uint32_t GetLength() const override { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t GetFormat() const override { return m_format; }
    GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    GpuResult Unlock() override;

    bool IsLocked() const { return m_locked; }
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

protected:
    GpuBufferBase(std::shared_ptr<GpuResourceHost> host, GpuResourceType type, uint32_t length, uint32_t usage,
                  uint32_t format, uint32_t pool);
    // Called as each Lock starts, before its checks.
    virtual void LockCalled(uint32_t offset, uint32_t size, uint32_t flags)
    {
        (void)offset;
        (void)size;
        (void)flags;
    }
    // Called once a lock ended.
    virtual void Unlocked() { }

    GpuResourceType m_type;
    uint32_t m_usage;
    uint32_t m_format;
    uint32_t m_pool;
    bool m_locked = false;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockSize = 0;
    uint32_t m_lockFlags = 0;
    std::vector<uint8_t> m_bytes;
};

} // namespace platform
