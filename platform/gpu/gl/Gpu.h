#pragma once

#include "platform/gpu/DeviceBase.h"
#include "platform/gpu/ResourceBase.h"
#include "platform/gpu/System.h"
#include "platform/gpu/gl/Api.h"
#include "platform/window/GlWanted.h"

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

struct SDL_Window;

namespace platform {

class GlGpuDevice;
class GlShader;

// What a GL device shares with its resources: besides what every device shares (the lock,
// the count of DEFAULT-pool resources), the entry points and the device while it lives
// (resources outliving it keep no GL objects).
struct GlGpuShared : GpuResourceHost
{
    GlApi gl;
    GlGpuDevice* device = nullptr;
    // The driver can sample sRGB textures without decoding them: 8-bit colour is then held
    // in sRGB storage, so each sampler and target chooses whether it converts.
    bool srgbDecode = false;

    void Forget(const void* object) override;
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

// A device on GL contexts of one window. Everything is drawn into offscreen targets stored
// top row first (the back buffer too, which Present copies into the window and swaps), so
// device coordinates, texture rows and rectangles keep their meaning. Pipeline state is kept
// as set, and what changed since a context last drew is given to GL at the next draw and
// clear; render and sampler states read back as set or as their defaults. Shaders are GLSL
// text (see CreateVertexShader); constants go to the uniform arrays vc (vertex, 256), pc
// (pixel, 224) and pb (pixel bools, 16), each program getting the registers set since it
// last drew, textures to the samplers s0 to s15. A device made multithreaded has a context
// for each of up to three threads (sharing objects). What a thread sends is flushed where
// another context may read it: work of the thread that draws (the one that opened the last
// scene) at EndScene, the work of any other thread at once, and every creation.
class GlGpuDevice : public GpuDeviceBase {
public:
    // Made by GlGpuSystem::CreateDevice with the first context current.
    GlGpuDevice(GlGpuSystem* system, std::shared_ptr<GlGpuShared> shared, SDL_Window* window,
                std::vector<void*> contexts, const PresentParameters& parameters, uint32_t flags);

    GpuResult Present() override;
    GpuResult TestCooperativeLevel() override;
    GpuResult Reset(const PresentParameters& parameters) override;
    GpuResult BeginScene() override;
    GpuResult Clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t color, float z,
                    uint32_t stencil) override;
    // The bytes are GLSL text without a version line: the device puts "#version 330 core",
    // the register arrays and (pixel shaders) the outputs oC0 to oC3 before it. The vertex
    // shader writes gl_Position as the device expects clip space (depth 0 to w); it takes its
    // inputs at the locations of GlAttributeLocation. InvalidCall for text GL refuses.
    GpuResult CreateVertexShader(const void* bytecode, uint32_t size, GpuShader** out) override;
    GpuResult CreatePixelShader(const void* bytecode, uint32_t size, GpuShader** out) override;
    // Links the pair's program (once; a pair that failed to link stays failed).
    GpuResult PrepareShaderPair(GpuShader* vertex, GpuShader* pixel) override;
    uint32_t GetLinkedProgramCount() const override;
    bool SetRehearsal(bool on) override;
    uint32_t GetDrawStateCount() const override;
    GpuResult StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                          const GpuRect* destinationRect, uint32_t filter) override;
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
    // Sends the work of a call on its way when other threads' contexts will read it (see
    // the class); call with a context current.
    void EndWork();

private:
    // Groups of GL state a context has still to be given (Context::dirty).
    enum Dirty : uint32_t {
        DirtyTargets = 1u << 0,
        DirtyVertexInput = 1u << 1,
        DirtyViewport = 1u << 2,
        DirtyScissor = 1u << 3,
        DirtyDepth = 1u << 4,
        DirtyRaster = 1u << 5,
        DirtyBlend = 1u << 6,
        DirtyColorMask = 1u << 7,
        DirtyStencil = 1u << 8,
        DirtyMultisample = 1u << 9,
        DirtySrgbWrite = 1u << 10,
        DirtyAll = (1u << 11) - 1,
    };
    struct Context
    {
        void* context = nullptr;
        std::thread::id owner;
        bool taken = false;
        GLuint vertexArray = 0;
        GLuint drawFramebuffer = 0;
        GLuint readFramebuffer = 0;
        uint32_t dirty = DirtyAll;
        // Stages whose texture binding is to be sent again.
        uint32_t dirtyTextures = (1u << SamplerCount) - 1;
        // What the draw framebuffer holds was found complete.
        bool targetsComplete = false;
        // The texture bound on each stage (to its target) and the sampler.
        const void* boundTextures[SamplerCount] = {};
        GLenum boundTargets[SamplerCount] = {};
        GLuint boundSamplers[SamplerCount] = {};
        // Attributes enabled, and whether they read the user vertices and at what stride.
        uint32_t enabledAttributes = 0;
        bool userVertices = false;
        uint32_t userStride = 0;
        GLuint program = 0;
    };
    struct Program
    {
        GLuint name = 0;
        GLint vertexConstants = -1;
        GLint pixelConstants = -1;
        GLint pixelBools = -1;
        GLint alphaFunction = -1;
        GLint alphaReference = -1;
        // Registers the program reads (its arrays' active sizes) and the stamp of the
        // registers it holds; the alpha test it was given.
        uint32_t vertexCount = 0;
        uint32_t pixelCount = 0;
        bool vertexRanges = false;
        bool pixelRanges = false;
        uint32_t vertexStamp = 0;
        uint32_t pixelStamp = 0;
        uint32_t boolStamp = 0;
        GLint alphaFunctionSent = -1;
        float alphaReferenceSent = -1.0f;
        // The stages whose samplers the program reads.
        uint32_t samplerStages = 0;
    };

    ~GlGpuDevice() override;
    Context* CurrentContext();
    bool WindowAlive() const;
    void ResetStates();
    uint32_t SamplerState(uint32_t sampler, uint32_t state) const;
    bool FormatUsable(FormatUse use, uint32_t format, uint32_t usage) const override;
    bool MultisampleUsable(uint32_t format, uint32_t type) const override;
    GpuVertexDeclaration* MakeDeclaration(std::vector<VertexElement> elements) override;
    GpuTexture* MakeTexture(GpuResourceType type, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                            uint32_t format, uint32_t pool) override;
    GpuSurface* MakeSurface(const GpuSurfaceDesc& desc) override;
    GpuBuffer* MakeBuffer(GpuResourceType type, uint32_t length, uint32_t usage, uint32_t format,
                          uint32_t pool) override;
    GpuQuery* MakeQuery() override;
    void SceneEnded() override;
    void RenderStateChanged(uint32_t state) override;
    // Gives every context what changed in the bound state since it was last looked at.
    void TakeChanges();
    // Marks GL state of the current context that a call other than a draw changed.
    void Disturbed(Context& context, uint32_t dirty) { context.dirty |= dirty; }
    // Binds the targets to the context's draw framebuffer (when they changed); false when
    // nothing can be drawn.
    bool BindTargets(Context& context);
    void ApplyRenderStates(uint32_t dirty);
    void ApplyTextures(Context& context);
    void ApplyVertexInput(Context& context, GLuint userVertices, uint32_t userStride);
    void ApplyConstants(Program& program);
    Program* ProgramFor(GlShader* vertex, GlShader* pixel);
    // Everything a draw of the primitive type reads; with userVertices, stream 0 is that
    // buffer at userStride. While rehearsing, the scissor is left empty.
    bool PrepareDraw(Context& context, uint32_t type, GLuint userVertices, uint32_t userStride);
    // Counts the draw's state when no draw had it before.
    void NoteDrawState(const Program& program, uint32_t type);
    // Flushes when other contexts share the work (after a creation).
    void FlushShared();
    GpuResult CreateShader(bool pixel, const void* text, uint32_t size, GpuShader** out);

    GlGpuSystem* m_system;
    std::shared_ptr<GlGpuShared> m_shared;
    SDL_Window* m_window;
    std::vector<Context> m_contexts;
    PresentParameters m_parameters;
    GpuSurface* m_backBuffer = nullptr;
    std::map<std::pair<const GlShader*, const GlShader*>, Program> m_programs;
    // Programs linked (each glLinkProgram, failed ones too).
    uint32_t m_linkedPrograms = 0;
    // The program of the bound shaders (null when they do not link), looked up again only
    // once they change or a program goes.
    Program* m_program = nullptr;
    bool m_programKnown = false;
    GLuint m_samplers[SamplerCount] = {};
    GLuint m_userVertices = 0;
    // Render-state groups changed since the contexts were given them (see TakeChanges).
    uint32_t m_pendingDirty = DirtyAll;
    // The parameters each sampler object holds (wrap s, t, r, mag, min), -1 unknown.
    GLint m_samplerParameters[SamplerCount][6];
    // Stamps of the registers: when each was last set (a counter); programs hold a stamp
    // of the registers they were given.
    uint32_t m_stamp = 1;
    uint32_t m_vertexStamps[VertexFloatRegisters];
    uint32_t m_pixelStamps[PixelFloatRegisters];
    uint32_t m_boolStamp = 1;
    uint32_t m_vertexLastStamp = 1;
    uint32_t m_pixelLastStamp = 1;
    // The alpha test as the programs are to get it.
    GLint m_alphaFunction = 8;
    float m_alphaReference = 0.0f;
    bool m_alphaDirty = true;
    // The thread that opened the last scene.
    std::thread::id m_drawThread;
    bool m_rehearsing = false;
    // The draw states drawn with (each a hash of what the driver builds its code for).
    std::unordered_set<uint64_t> m_drawStates;
};

} // namespace platform
