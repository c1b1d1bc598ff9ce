#pragma once

#include "platform/GpuSystem.h"
#include "platform/GpuTextureLevels.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class HeadlessGpuDevice;

// What the headless devices share with their system and resources: the call log, the live
// counts, the numbers given to resources ("#1", "#2", ... in the log, in creation order) and
// the device that binds them (so a destroyed object is unbound).
struct HeadlessGpuState
{
    std::vector<std::string> calls;
    // Off, neither calls nor draws are kept (a system that runs for ever).
    bool recording = true;
    int liveDevices = 0;
    int liveDeclarations = 0;
    int liveTextures = 0;
    int liveBuffers = 0;
    int liveShaders = 0;
    int liveSurfaces = 0;
    int liveQueries = 0;
    // Textures, buffers and surfaces of the DEFAULT pool (the back buffer aside).
    int liveDefaultResources = 0;
    std::atomic<uint32_t> nextId{1};
    HeadlessGpuDevice* device = nullptr;
    // GetData answers False this many times after each Issue.
    int queryPendingPolls = 2;
    // Every call of the system, its devices and resources holds it: the devices serialise
    // calls from several threads, as a multithreaded device does.
    std::recursive_mutex mutex;

    void Log(std::string call)
    {
        if (recording)
            calls.push_back(std::move(call));
    }
};

// Holds the state's lock, and the state itself, for the length of one call (a call may
// destroy the object that holds the state).
class HeadlessLock {
public:
    explicit HeadlessLock(const std::shared_ptr<HeadlessGpuState>& state) : m_state(state), m_guard(state->mutex) { }

private:
    std::shared_ptr<HeadlessGpuState> m_state;
    std::lock_guard<std::recursive_mutex> m_guard;
};

// The private data of one resource, by guid.
class HeadlessPrivateData {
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

// A declaration of the headless device: keeps its elements.
class HeadlessVertexDeclaration : public GpuVertexDeclaration {
public:
    HeadlessVertexDeclaration(std::shared_ptr<HeadlessGpuState> state, std::vector<VertexElement> elements);

    const std::vector<VertexElement>& GetElements() const override { return m_elements; }
    void Release() override;
    uint32_t GetId() const { return m_id; }

private:
    ~HeadlessVertexDeclaration() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    std::vector<VertexElement> m_elements;
    uint32_t m_id;
};

class HeadlessTexture;

// A surface of the headless device: a level of a texture (sharing the texture's
// references), a plain render target or depth-stencil surface, or a device's back buffer
// (owned by the device: its own reference keeps it, the others are counted).
class HeadlessSurface : public GpuSurface {
public:
    enum class Kind { TextureLevel, Plain, BackBuffer };

    HeadlessSurface(std::shared_ptr<HeadlessGpuState> state, Kind kind, const GpuSurfaceDesc& desc,
                    HeadlessTexture* container = nullptr, uint32_t level = 0);

    GpuResourceType GetType() const override { return GpuResourceType::Surface; }
    uint32_t GetUsage() const override { return m_desc.usage; }
    uint32_t GetPool() const override { return m_desc.pool; }
    GpuResult SetPrivateData(const GpuGuid& guid, const void* data, uint32_t size) override
    {
        return m_privateData.Set(guid, data, size);
    }
    GpuResult GetPrivateData(const GpuGuid& guid, void* data, uint32_t& size) const override
    {
        return m_privateData.Get(guid, data, size);
    }
    uint32_t AddRef() override;
    uint32_t Release() override;
    void GetDesc(GpuSurfaceDesc& desc) const override { desc = m_desc; }

    Kind GetKind() const { return m_kind; }
    HeadlessTexture* GetContainer() const { return m_container; }
    uint32_t GetLevel() const { return m_level; }
    // "#<id>", "#<texture id>.<level>" or "backbuffer".
    std::string Describe() const;
    // References held besides the device's own (back buffer only).
    uint32_t GetOutsideReferences() const { return m_refs > 0 ? m_refs - 1 : 0; }
    // Destroys a back buffer (its device going or being reset) or a texture level (its
    // texture going).
    void Destroy();
    // The back buffer's size follows a reset.
    void Resize(uint32_t width, uint32_t height) { m_desc.width = width, m_desc.height = height; }

private:
    ~HeadlessSurface() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    Kind m_kind;
    GpuSurfaceDesc m_desc;
    HeadlessTexture* m_container;
    uint32_t m_level;
    uint32_t m_id;
    uint32_t m_refs = 1;
    HeadlessPrivateData m_privateData;
};

// A texture of the headless device. Its bytes (faces one after another, each with its
// levels from the largest, rows packed at the format's pitch) are made on the first lock,
// so a texture never written holds no memory.
class HeadlessTexture : public GpuTexture, public GpuTextureLevels {
public:
    HeadlessTexture(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t width, uint32_t height,
                    uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool);

    GpuResourceType GetType() const override { return m_type; }
    uint32_t GetUsage() const override { return m_usage; }
    uint32_t GetPool() const override { return m_pool; }
    GpuResult SetPrivateData(const GpuGuid& guid, const void* data, uint32_t size) override
    {
        return m_privateData.Set(guid, data, size);
    }
    GpuResult GetPrivateData(const GpuGuid& guid, void* data, uint32_t& size) const override
    {
        return m_privateData.Get(guid, data, size);
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override;
    uint32_t GetWidth() const override { return m_width; }
    uint32_t GetHeight() const override { return m_height; }
    uint32_t GetLevelCount() const override { return m_levels; }
    uint32_t GetFormat() const override { return m_format; }
    GpuResult GetLevelDesc(uint32_t level, GpuSurfaceDesc& desc) const override;
    GpuResult GetSurfaceLevel(uint32_t level, GpuSurface** out) override;
    GpuResult LockRect(uint32_t face, uint32_t level, GpuLockedRect& out) override;
    GpuResult UnlockRect(uint32_t face, uint32_t level) override;

    uint32_t GetId() const { return m_id; }
    uint32_t GetReferences() const { return m_refs; }
    // Everything written so far; empty while the texture was never locked.
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    ~HeadlessTexture() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    uint32_t m_id;
    uint32_t m_refs = 1;
    std::vector<HeadlessSurface*> m_surfaces;
    HeadlessPrivateData m_privateData;
};

// A vertex or index buffer of the headless device, holding its bytes (zero at creation).
// Its locks are logged: "Lock #<id> <offset> <size> <flags>".
class HeadlessBuffer : public GpuBuffer {
public:
    HeadlessBuffer(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t length, uint32_t usage,
                   uint32_t format, uint32_t pool);

    GpuResourceType GetType() const override { return m_type; }
    uint32_t GetUsage() const override { return m_usage; }
    uint32_t GetPool() const override { return m_pool; }
    GpuResult SetPrivateData(const GpuGuid& guid, const void* data, uint32_t size) override
    {
        return m_privateData.Set(guid, data, size);
    }
    GpuResult GetPrivateData(const GpuGuid& guid, void* data, uint32_t& size) const override
    {
        return m_privateData.Get(guid, data, size);
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override;
    uint32_t GetLength() const override { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t GetFormat() const override { return m_format; }
    GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    GpuResult Unlock() override;

    uint32_t GetId() const { return m_id; }
    bool IsLocked() const { return m_locked; }
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    ~HeadlessBuffer() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    GpuResourceType m_type;
    uint32_t m_usage;
    uint32_t m_format;
    uint32_t m_pool;
    uint32_t m_id;
    uint32_t m_refs = 1;
    bool m_locked = false;
    std::vector<uint8_t> m_bytes;
    HeadlessPrivateData m_privateData;
};

// A shader of the headless device, holding a copy of its bytecode.
class HeadlessShader : public GpuShader {
public:
    HeadlessShader(std::shared_ptr<HeadlessGpuState> state, bool pixel, const void* bytecode, uint32_t size);

    bool IsPixelShader() const override { return m_pixel; }
    void Release() override;

    uint32_t GetId() const { return m_id; }
    const std::vector<uint8_t>& GetBytecode() const { return m_bytecode; }

private:
    ~HeadlessShader() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    bool m_pixel;
    uint32_t m_id;
    std::vector<uint8_t> m_bytecode;
};

// An event query: after each Issue, GetData answers False the state's queryPendingPolls
// times, then Ok.
class HeadlessQuery : public GpuQuery {
public:
    explicit HeadlessQuery(std::shared_ptr<HeadlessGpuState> state);

    GpuResult Issue(uint32_t flags) override;
    GpuResult GetData(void* data, uint32_t size, uint32_t flags) override;
    void Release() override;

    int GetPolls() const { return m_polls; }

private:
    ~HeadlessQuery() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    bool m_issued = false;
    int m_pending = 0;
    int m_polls = 0;
};

// "#<id>" of a headless object (see HeadlessSurface::Describe for surfaces), "null" for
// none, "?" for an object of another device.
std::string DescribeGpuObject(const GpuVertexDeclaration* declaration);
std::string DescribeGpuObject(const GpuResource* resource);
std::string DescribeGpuObject(const GpuShader* shader);
// A format as the log shows it: its number, or its four characters for a FOURCC format.
std::string DescribeGpuFormat(uint32_t format);

} // namespace platform
