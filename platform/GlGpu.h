#pragma once

#include "platform/GlGpuApi.h"
#include "platform/GpuBoundState.h"
#include "platform/GpuSystem.h"
#include "platform/HeadlessGpuResources.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct SDL_Window;

namespace platform {

class GlGpuDevice;
class GlShader;

// What a GL device shares with its resources: the lock every call holds, the entry points,
// the device while it lives (resources outliving it keep no GL objects) and the count of
// DEFAULT-pool resources.
struct GlGpuShared
{
    std::recursive_mutex mutex;
    GlApi gl;
    GlGpuDevice* device = nullptr;
    int liveDefaultResources = 0;
};

// Holds the lock for one call and makes one of the device's contexts current on the calling
// thread; IsCurrent is false once the device went (or no context was free for the thread).
class GlLock {
public:
    explicit GlLock(const std::shared_ptr<GlGpuShared>& shared);
    bool IsCurrent() const { return m_current; }

private:
    std::shared_ptr<GlGpuShared> m_shared;
    std::lock_guard<std::recursive_mutex> m_guard;
    bool m_current = false;
};

// The graphics system on OpenGL 3.3 core through SDL: one adapter (the first display) with
// its desktop mode, the common modes that fit on it, the formats GL holds (every memory
// format but A8R3G3B2, X4R4G4B4 and the YUV pairs; D16, D24S8, D24X8, D32, "INTZ", "NULL")
// and multisample types 0, 2 and 4. Its devices draw into an SDL window made for OpenGL.
class GlGpuSystem : public GpuSystem {
public:
    GlGpuSystem() = default;

    uint32_t GetAdapterCount() override { return 1; }
    bool GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override;
    bool EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode) override;
    bool GetAdapterMonitorRect(uint32_t adapter, MonitorRect& rect) override;
    MonitorHandle GetAdapterMonitor(uint32_t adapter) override { return adapter == 0 ? 1 : 0; }
    MonitorHandle MonitorFromWindow(WindowHandle window) override;
    GpuResult CheckDeviceFormat(uint32_t adapter, uint32_t adapterFormat, uint32_t usage, GpuResourceType resourceType,
                                uint32_t format) override;
    GpuResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t format, bool windowed,
                                         uint32_t multiSampleType) override;
    // InvalidCall without a window or size; NotAvailable when the window is no OpenGL
    // window or no 3.3 core context can be made on it.
    GpuResult CreateDevice(uint32_t adapter, uint32_t flags, const PresentParameters& parameters,
                           GpuDevice** out) override;
    void Release() override;

    // Called by a device when it is released.
    void OnDeviceReleased();

private:
    ~GlGpuSystem() override = default;
    std::vector<DisplayMode> Modes() const;

    int m_liveDevices = 0;
    bool m_released = false;
};

// True when the platform's graphics system should be the GL one: SDL video runs on a
// display driver (not "dummy" or "offscreen") and VR_HEADLESS is not set to 1.
bool GlGpuWanted();

// A device on GL contexts of one window. Everything is drawn into offscreen targets stored
// top row first (the back buffer too, which Present copies into the window and swaps), so
// device coordinates, texture rows and rectangles keep their meaning. Pipeline state is kept
// as set and given to GL at each draw and clear; render and sampler states read back as set
// or as their defaults. Shaders are GLSL text (see CreateVertexShader); constants go to the
// uniform arrays vc (vertex, 256), pc (pixel, 224) and pb (pixel bools, 16), textures to the
// samplers s0 to s15. A device made multithreaded has a context for each of up to three
// threads (sharing objects) and flushes after each call that sends work, so whatever one
// thread sent is there for the next.
class GlGpuDevice : public GpuDevice, public GpuBoundState {
public:
    static constexpr uint32_t MaxTextureSize = 8192;

    // Made by GlGpuSystem::CreateDevice with the first context current.
    GlGpuDevice(GlGpuSystem* system, std::shared_ptr<GlGpuShared> shared, SDL_Window* window,
                std::vector<void*> contexts, const PresentParameters& parameters, uint32_t flags);

    GpuResult Present() override;
    GpuResult TestCooperativeLevel() override;
    GpuResult Reset(const PresentParameters& parameters) override;
    GpuResult BeginScene() override;
    GpuResult EndScene() override;
    GpuResult Clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t color, float z,
                    uint32_t stencil) override;
    GpuResult CreateVertexDeclaration(const VertexElement* elements, GpuVertexDeclaration** out) override;
    GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                            uint32_t pool, GpuTexture** out) override;
    GpuResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                GpuTexture** out) override;
    GpuResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSampleType,
                                 uint32_t multiSampleQuality, bool lockable, GpuSurface** out) override;
    GpuResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSampleType,
                                        uint32_t multiSampleQuality, bool discard, GpuSurface** out) override;
    GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t pool, GpuBuffer** out) override;
    GpuResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                GpuBuffer** out) override;
    // The bytes are GLSL text without a version line: the device puts "#version 330 core",
    // the register arrays and (pixel shaders) the outputs oC0 to oC3 before it. The vertex
    // shader writes gl_Position as the device expects clip space (depth 0 to w); it takes its
    // inputs at the locations of GlAttributeLocation. InvalidCall for text GL refuses.
    GpuResult CreateVertexShader(const void* bytecode, uint32_t size, GpuShader** out) override;
    GpuResult CreatePixelShader(const void* bytecode, uint32_t size, GpuShader** out) override;
    GpuResult CreateQuery(uint32_t type, GpuQuery** out) override;
    GpuResult GetRenderTarget(uint32_t index, GpuSurface** out) override;
    GpuResult SetRenderTarget(uint32_t index, GpuSurface* surface) override;
    GpuResult GetDepthStencilSurface(GpuSurface** out) override;
    GpuResult SetDepthStencilSurface(GpuSurface* surface) override;
    GpuResult StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                          const GpuRect* destinationRect, uint32_t filter) override;
    GpuResult SetTexture(uint32_t stage, GpuTexture* texture) override;
    GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration) override;
    GpuResult SetStreamSource(uint32_t stream, GpuBuffer* buffer, uint32_t offset, uint32_t stride) override;
    GpuResult SetIndices(GpuBuffer* buffer) override;
    GpuResult SetVertexShader(GpuShader* shader) override;
    GpuResult SetPixelShader(GpuShader* shader) override;
    GpuResult SetRenderState(uint32_t state, uint32_t value) override;
    GpuResult GetRenderState(uint32_t state, uint32_t& value) override;
    GpuResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    GpuResult GetSamplerState(uint32_t sampler, uint32_t state, uint32_t& value) override;
    GpuResult SetViewport(const GpuViewport& viewport) override;
    GpuResult SetScissorRect(const GpuRect& rect) override;
    GpuResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    GpuResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    GpuResult SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override;
    GpuResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                   uint32_t startIndex, uint32_t primitiveCount) override;
    GpuResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    GpuResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;
    void Release() override;

    GpuSurface* GetBackBuffer() const;
    // Reads the pixels of a colour surface (top row first) as ARGB words; empty for a surface
    // without colour memory. For tests and screenshots.
    std::vector<uint32_t> ReadPixels(GpuSurface* surface);
    // Makes one of the contexts current on the calling thread; false when none is free.
    bool MakeCurrent();
    // Gives up the calling thread's context (as the thread ends).
    void ReleaseThread();
    // Unbinds the object wherever it is bound, and drops the programs of a shader; called
    // as it is destroyed.
    void ForgetObject(const void* object);

private:
    struct Context
    {
        void* context = nullptr;
        std::thread::id owner;
        bool taken = false;
        GLuint vertexArray = 0;
        GLuint drawFramebuffer = 0;
        GLuint readFramebuffer = 0;
    };
    struct Program
    {
        GLuint name = 0;
        GLint vertexConstants = -1;
        GLint pixelConstants = -1;
        GLint pixelBools = -1;
        GLint alphaFunction = -1;
        GLint alphaReference = -1;
    };

    ~GlGpuDevice() override;
    Context* CurrentContext();
    bool WindowAlive() const;
    void ResetStates();
    uint32_t RenderState(uint32_t state) const;
    uint32_t SamplerState(uint32_t sampler, uint32_t state) const;
    // Binds the targets to the context's draw framebuffer; false when nothing can be drawn.
    bool BindTargets(Context& context);
    void ApplyRenderStates();
    const Program* ProgramFor(GlShader* vertex, GlShader* pixel);
    // Everything a draw reads; with userVertices, stream 0 is that buffer at userStride.
    bool PrepareDraw(Context& context, GLuint userVertices, uint32_t userStride);
    // Sends the work of a call on its way when other threads' contexts will read it.
    void EndWork();
    GpuResult CreateShader(bool pixel, const void* text, uint32_t size, GpuShader** out);

    GlGpuSystem* m_system;
    std::shared_ptr<GlGpuShared> m_shared;
    SDL_Window* m_window;
    std::vector<Context> m_contexts;
    PresentParameters m_parameters;
    uint32_t m_flags;
    GpuSurface* m_backBuffer = nullptr;
    std::map<std::pair<const GlShader*, const GlShader*>, Program> m_programs;
    GLuint m_samplers[SamplerCount] = {};
    GLuint m_userVertices = 0;
};

} // namespace platform
