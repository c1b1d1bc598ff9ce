#pragma once

#include "platform/gpu/ResourceBase.h"
#include "platform/gpu/System.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class HeadlessGpuDevice;

// What the headless devices share with their system and resources: the call log, the live
// counts, the numbers given to resources ("#1", "#2", ... in the log, in creation order) and
// the device that binds them (so a destroyed object is unbound). Every call of the system,
// its devices and resources holds its lock: the devices serialise calls from several
// threads, as a multithreaded device does.
struct HeadlessGpuState : GpuResourceHost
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
    std::atomic<uint32_t> nextId{1};
    HeadlessGpuDevice* device = nullptr;
    // GetData answers False this many times after each Issue.
    int queryPendingPolls = 2;

    void Log(std::string call)
    {
        if (recording)
            calls.push_back(std::move(call));
    }
    void Forget(const void* object) override;
};

using HeadlessLock = GpuHostLock;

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

// A surface of the headless device (see GpuSurfaceBase); plain ones are numbered.
class HeadlessSurface : public GpuSurfaceBase {
public:
    HeadlessSurface(std::shared_ptr<HeadlessGpuState> state, Kind kind, const GpuSurfaceDesc& desc,
                    GpuTexture* container = nullptr, uint32_t level = 0);

    // "#<id>", "#<texture id>.<level>" or "backbuffer".
    std::string Describe() const;

private:
    ~HeadlessSurface() override;
    void Released() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    uint32_t m_id;
};

// A texture of the headless device: its bytes are made on the first lock (or update), so a
// texture never written holds no memory.
class HeadlessTexture : public GpuTextureBase {
public:
    HeadlessTexture(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t width, uint32_t height,
                    uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool);

    uint32_t GetId() const { return m_id; }
    uint32_t GetReferences() const { return m_refs; }
    // Everything written so far; empty while the texture was never locked.
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    ~HeadlessTexture() override;
    GpuSurfaceBase* MakeLevelSurface(uint32_t level, const GpuSurfaceDesc& desc) override;
    void Released() override;
    // Logged: "LockRect #<id> <face> <level> <flags>", "AddDirtyRect #<id> all" or
    // "AddDirtyRect #<id> l,t,r,b".
    void LockCalled(uint32_t face, uint32_t level, uint32_t flags) override;
    void DirtyRectCalled(const GpuRect* rect) override;

    std::shared_ptr<HeadlessGpuState> m_state;
    uint32_t m_id;
};

// A vertex or index buffer of the headless device. Its locks are logged:
// "Lock #<id> <offset> <size> <flags>".
class HeadlessBuffer : public GpuBufferBase {
public:
    HeadlessBuffer(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t length, uint32_t usage,
                   uint32_t format, uint32_t pool);

    uint32_t GetId() const { return m_id; }

private:
    ~HeadlessBuffer() override;
    void LockCalled(uint32_t offset, uint32_t size, uint32_t flags) override;
    void Released() override;

    std::shared_ptr<HeadlessGpuState> m_state;
    uint32_t m_id;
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

} // namespace platform
