/*
 * Carries out device calls on OpenGL 3.3 through SDL, with a pool of contexts that threads claim
 * one by one. State changes don't reach GL at once: they gather as dirty bits and stamps,
 * TakeChanges hands them to each context, and a context pays its own debt when it next clears or
 * draws. Calls that touch GL take the shared lock first and look at CurrentContext once the lock
 * reports a current context. Code that changes GL state behind the cache's back must report it
 * through Disturbed, or later draws would trust stale state.
 */
#include "platform/gpu/gl/Gpu.h"

#include "platform/gpu/Rules.h"
#include "platform/gpu/gl/Formats.h"
#include "platform/gpu/gl/Resources.h"
#include "platform/window/SdlWindow.h"
#include "platform/window/XErrorGuard.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace platform {

namespace {

// CreateShader joins prelude, shader text and epilogue. GLSL wants the version line first, so it
// stands here and the shader text must not bring its own. Renaming the shader's main to vr_main
// leaves the name free for the real main in the epilogue, and the line directive makes compile
// errors count from the shader's own first line.
const char* const VertexPrelude = "#version 330 core\n"
                                  "uniform vec4 vc[256];\n"
                                  "#define main vr_main\n"
                                  "#line 1\n";
// Targets hold their top row first: y is turned over, and depth goes from 0..w to -w..w.
const char* const VertexEpilogue = "\n#undef main\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vr_main();\n"
                                   "    gl_Position.y = -gl_Position.y;\n"
                                   "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
                                   "}\n";
// Output n goes to draw buffer n, which BindTargets points at colour attachment n. The core
// profile has no fixed alpha test, so the epilogue does it in the shader, on the alpha of oC0
// alone; the other outputs are dropped with it.
const char* const PixelPrelude = "#version 330 core\n"
                                 "uniform vec4 pc[224];\n"
                                 "uniform bool pb[16];\n"
                                 "layout(location = 0) out vec4 oC0;\n"
                                 "layout(location = 1) out vec4 oC1;\n"
                                 "layout(location = 2) out vec4 oC2;\n"
                                 "layout(location = 3) out vec4 oC3;\n"
                                 "#define main vr_main\n"
                                 "#line 1\n";
// The alpha test: the function (device numbers 1 to 8) and the reference, 0 to 1.
const char* const PixelEpilogue = "\n#undef main\n"
                                  "uniform int vr_alphaFunc;\n"
                                  "uniform float vr_alphaRef;\n"
                                  "bool vr_alphaPasses(float a)\n"
                                  "{\n"
                                  "    float r = vr_alphaRef;\n"
                                  "    switch (vr_alphaFunc) {\n"
                                  "    case 1: return false;\n"
                                  "    case 2: return a < r;\n"
                                  "    case 3: return a == r;\n"
                                  "    case 4: return a <= r;\n"
                                  "    case 5: return a > r;\n"
                                  "    case 6: return a != r;\n"
                                  "    case 7: return a >= r;\n"
                                  "    default: return true;\n"
                                  "    }\n"
                                  "}\n"
                                  "void main()\n"
                                  "{\n"
                                  "    vr_main();\n"
                                  "    if (!vr_alphaPasses(oC0.a))\n"
                                  "        discard;\n"
                                  "}\n";

// Checks nothing: it relies on the surface being a GlSurface, as those made by this device are. A
// null pointer stays null, which BindTargets counts on for empty slots.
GlSurface* AsSurface(GpuSurface* surface)
{
    return static_cast<GlSurface*>(surface);
}

// Handed to GpuDeviceBase as the source of default values. The stencil states are answered here,
// and the remaining ones fall through to the shared defaults.
uint32_t GlRenderDefault(uint32_t state)
{
    switch (state) {
    case GPU_RS_STENCILFUNC:
        return GPU_CMP_ALWAYS;
    case GPU_RS_STENCILMASK:
    case GPU_RS_STENCILWRITEMASK:
        return 0xFFFFFFFFu;
    case StencilFailState:
    case StencilDepthFailState:
    case GPU_RS_STENCILPASS:
        return 1; // keep
    default:
        return GpuDefaultRenderState(state);
    }
}

// Gives a thread's context back as the thread ends, so GL can destroy it with the device
// and another thread can take it, and frees what SDL keeps for the thread (it does so by
// itself only for threads it started).
struct ThreadRelease
{
    // A weak reference, so a thread that outlives the device doesn't keep the shared state alive.
    std::weak_ptr<GlGpuShared> shared;
    ~ThreadRelease()
    {
        // Holding a strong reference for the length of the block keeps the mutex alive while it is
        // locked.
        if (std::shared_ptr<GlGpuShared> held = shared.lock()) {
            std::lock_guard<std::recursive_mutex> guard(held->mutex);
            // The destructor of the device clears this pointer under the same mutex, so a thread
            // ending later finds null and leaves the contexts alone.
            if (held->device)
                held->device->ReleaseThread();
        }
        if (!shared.expired() || used)
            SDL_TLSCleanup();
    }
    // Stays true once the thread has claimed a context, so SDL's thread data is freed even when
    // the shared state went first.
    bool used = false;
};
// CurrentContext touches this when a thread claims a context, which is what arranges for the
// destructor to run at that thread's end.
thread_local ThreadRelease t_threadRelease;

void SetEnabled(const GlApi& gl, GLenum capability, bool enabled)
{
    if (enabled)
        gl.glEnable(capability);
    else
        gl.glDisable(capability);
}

// A back buffer with a side left 0 takes the window's client size; one of a given size sizes the window.
void FitBackBufferAndWindow(SDL_Window* window, PresentParameters& parameters)
{
    // One zero side replaces both: asking for 1280 by 0 in an 800 by 600 window gives 800 by 600.
    if (parameters.backBufferWidth == 0 || parameters.backBufferHeight == 0) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window, &width, &height);
        // At least one pixel each way, so a window without an area still yields a back buffer that
        // can be created.
        parameters.backBufferWidth = static_cast<uint32_t>(std::max(width, 1));
        parameters.backBufferHeight = static_cast<uint32_t>(std::max(height, 1));
    } else {
        ResizeWindowOnDisplay(window, static_cast<int>(parameters.backBufferWidth),
                              static_cast<int>(parameters.backBufferHeight));
    }
}

} // namespace

// The base is initialised before the members, so the mutex is read from the shared pointer before
// that pointer is moved from. In the body the order matters too: contexts are stored before
// MakeCurrent picks one, the size is settled before the back buffer is made, and the back buffer
// exists before ResetStates binds it.
GlGpuDevice::GlGpuDevice(GlGpuSystem* system, std::shared_ptr<GlGpuShared> shared, SDL_Window* window,
                         std::vector<void*> contexts, const PresentParameters& parameters, uint32_t)
    : GpuDeviceBase(shared->mutex, GlRenderDefault), m_system(system), m_shared(std::move(shared)), m_window(window),
      m_parameters(parameters)
{
    m_unusedElementsAllowed = true;
    // Treats the table of six values per sampler as one run and starts it all at -1, as not yet
    // set.
    std::fill(&m_samplerParameters[0][0], &m_samplerParameters[0][0] + SamplerCount * 6, -1);
    // Registers start with the current stamp; TakeChanges later raises the stamp of those that
    // change.
    std::fill(m_vertexStamps, m_vertexStamps + VertexFloatRegisters, m_stamp);
    std::fill(m_pixelStamps, m_pixelStamps + PixelFloatRegisters, m_stamp);
    // Recursive, because methods called under it, and the objects they make, may lock it again on
    // the same thread.
    std::lock_guard<std::recursive_mutex> guard(m_shared->mutex);
    for (void* context : contexts) {
        Context entry;
        entry.context = context;
        m_contexts.push_back(entry);
    }
    // Lets ending threads find the device through the shared state.
    m_shared->device = this;
    FitBackBufferAndWindow(m_window, m_parameters);
    MakeCurrent();
    const GlApi& gl = m_shared->gl;
    gl.glGenSamplers(SamplerCount, m_samplers);
    gl.glGenBuffers(1, &m_userVertices);
    const GpuSurfaceDesc desc = MakeSurfaceDesc(GPU_FORMAT_A8R8G8B8, GPU_USAGE_RENDERTARGET,
                                                m_parameters.backBufferWidth, m_parameters.backBufferHeight);
    m_backBuffer = new GlSurface(m_shared, GlSurface::Kind::BackBuffer, desc);
    ResetStates();
}

// GL objects go while a context is still current, then the device pointer is cleared, and the
// contexts are deleted last. If the window or display is gone, MakeCurrent fails and the deletions
// are skipped, as the objects went with their contexts.
GlGpuDevice::~GlGpuDevice()
{
    std::lock_guard<std::recursive_mutex> guard(m_shared->mutex);
    AsSurface(m_backBuffer)->Destroy();
    if (MakeCurrent()) {
        const GlApi& gl = m_shared->gl;
        for (auto& entry : m_programs)
            if (entry.second.name != 0)
                gl.glDeleteProgram(entry.second.name);
        gl.glDeleteSamplers(SamplerCount, m_samplers);
        gl.glDeleteBuffers(1, &m_userVertices);
        // Waits until GL has carried out what was sent, before its contexts are destroyed.
        gl.glFinish();
    }
    m_shared->device = nullptr;
    // A lost display is not touched again (its contexts go with the process).
    if (IsXConnectionLost())
        return;
    // Detaches this thread's context before deleting it along with the others.
    SDL_GL_MakeCurrent(nullptr, nullptr);
    for (const Context& context : m_contexts)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context.context));
}

// The system pointer is copied first because members are gone after the delete. The system hears
// of the release when the destructor has finished, so it can then take down what the device relied
// on.
void GlGpuDevice::Release()
{
    GlGpuSystem* system = m_system;
    delete this;
    system->OnDeviceReleased();
}

// A thread keeps the context it claimed, so the first pass looks for its own and the second takes
// a free one. With two contexts and three threads, the third gets null until one of the others
// ends, and MakeCurrent then fails for it. Call it with the shared mutex held, since it changes
// the pool.
GlGpuDevice::Context* GlGpuDevice::CurrentContext()
{
    const std::thread::id self = std::this_thread::get_id();
    for (Context& context : m_contexts)
        if (context.taken && context.owner == self)
            return &context;
    for (Context& context : m_contexts) {
        if (!context.taken) {
            context.taken = true;
            context.owner = self;
            t_threadRelease.shared = m_shared;
            t_threadRelease.used = true;
            return &context;
        }
    }
    return nullptr;
}

// Runs on the ending thread, called by ThreadRelease under the shared mutex. The context is
// detached before it is marked free, since a context can't be current on two threads at once. Its
// cached state and GL objects stay with it for the next owner.
void GlGpuDevice::ReleaseThread()
{
    const std::thread::id self = std::this_thread::get_id();
    for (Context& context : m_contexts) {
        if (context.taken && context.owner == self) {
            if (!IsXConnectionLost() && SDL_GL_GetCurrentContext() == context.context)
                SDL_GL_MakeCurrent(nullptr, nullptr);
            context.taken = false;
        }
    }
}

// Looks the window up by its id and compares pointers, so a destroyed window is noticed without
// reading through m_window.
bool GlGpuDevice::WindowAlive() const
{
    return !IsXConnectionLost() && SDL_GetWindowFromID(m_parameters.window) == m_window;
}

// Makes the calling thread's own context current, claiming one if need be, and returns false when
// the window is gone, the pool is used up or SDL refuses.
bool GlGpuDevice::MakeCurrent()
{
    // A window gone, or a display lost, takes the contexts with it.
    if (!WindowAlive())
        return false;
    Context* context = CurrentContext();
    if (context == nullptr)
        return false;
    // Switching is skipped when the context is already current; SDL returns 0 on success.
    if (SDL_GL_GetCurrentContext() != context->context &&
        SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(context->context)) != 0)
        return false;
    // Vertex arrays and framebuffers aren't shared between contexts, so each context makes its own
    // the first time it becomes current. A zero name means that hasn't happened yet.
    if (context->vertexArray == 0) {
        const GlApi& gl = m_shared->gl;
        gl.glGenVertexArrays(1, &context->vertexArray);
        gl.glGenFramebuffers(1, &context->drawFramebuffer);
        gl.glGenFramebuffers(1, &context->readFramebuffer);
        // Uploads bind their textures past the drawing stages, which keep what draws bound.
        gl.glActiveTexture(GL_TEXTURE0 + SamplerCount);
    }
    return true;
}

// Called after clears, copies and draws. Another thread's context isn't sure to see commands that
// still wait unsent in this one, so work done off the drawing thread is flushed at once.
void GlGpuDevice::EndWork()
{
    // The thread that draws reads its own work; the rest is sent at EndScene.
    if (m_contexts.size() > 1 && std::this_thread::get_id() != m_drawThread)
        m_shared->gl.glFlush();
}

// Sends a new object's commands on their way, so that other contexts can use it. With one context
// GL's own order is enough and the flush is saved.
void GlGpuDevice::FlushShared()
{
    if (m_contexts.size() > 1)
        m_shared->gl.glFlush();
}

// Used at creation and by Reset. Marking everything dirty makes the next TakeChanges pass the full
// state to every context, whatever they held before.
void GlGpuDevice::ResetStates()
{
    ResetBound(m_backBuffer, m_parameters.backBufferWidth, m_parameters.backBufferHeight);
    m_pendingDirty = DirtyAll;
    m_alphaDirty = true;
}

// Strips an object that is going away from the bindings, the context caches and the linked
// programs. Otherwise a new object at the same address, or with the same GL name, could pass for
// the old one and its binding be skipped.
void GlGpuDevice::ForgetObject(const void* object)
{
    std::lock_guard<std::recursive_mutex> guard(m_shared->mutex);
    ForgetBound(object, m_backBuffer);
    for (Context& context : m_contexts) {
        for (uint32_t stage = 0; stage < SamplerCount; ++stage) {
            // Deleting a texture unbinds it from the current context only.
            if (context.boundTextures[stage] == object) {
                // The context's own address can't be a texture's, so the stage counts as holding
                // something unknown. Null wouldn't do, as it could be taken for a stage known to
                // be empty.
                context.boundTextures[stage] = &context;
                context.dirtyTextures |= 1u << stage;
            }
        }
        // Targets, vertex input and program are looked at afresh in every context, whichever kind
        // of object went.
        context.dirty |= DirtyTargets | DirtyVertexInput;
        context.program = 0;
    }
    // Programs are keyed by a pair of shaders, so one shader may take several programs with it.
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (it->first.first == object || it->first.second == object) {
            // m_program points into the map and would dangle after the erase; clearing the flag
            // has it looked up again before use.
            if (m_program == &it->second)
                m_programKnown = false;
            if (it->second.name != 0 && MakeCurrent())
                m_shared->gl.glDeleteProgram(it->second.name);
            it = m_programs.erase(it);
        } else {
            ++it;
        }
    }
}

GpuSurface* GlGpuDevice::GetBackBuffer() const
{
    return m_backBuffer;
}

// Copies the back buffer to the window and swaps. Refused inside a scene, and that check comes
// before the one for a lost device. The target's y range is reversed because row 0 of the back
// buffer is the top, while y 0 of a GL window is the bottom: in a window 600 high, row 0 lands at
// y 599. Sizes that differ are stretched with linear filtering.
GpuResult GlGpuDevice::Present()
{
    GlLock lock(m_shared);
    if (m_inScene)
        return GpuResult::InvalidCall;
    if (!lock.IsCurrent() || TestCooperativeLevel() != GpuResult::Ok)
        return GpuResult::DeviceLost;
    Context& context = *CurrentContext();
    const GlApi& gl = m_shared->gl;
    int width = 0;
    int height = 0;
    // The drawable size is in pixels, which on a high-density display can differ from the window
    // size.
    SDL_GL_GetDrawableSize(m_window, &width, &height);
    const auto w = static_cast<GLint>(m_parameters.backBufferWidth);
    const auto h = static_cast<GLint>(m_parameters.backBufferHeight);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, context.readFramebuffer);
    AsSurface(m_backBuffer)->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Framebuffer 0 is the window itself.
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Blits obey the scissor test and the sRGB switch, so both go off to copy the whole picture
    // with its values unchanged.
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
    // The window shows the top row at its top.
    gl.glBlitFramebuffer(0, 0, w, h, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                         width == w && height == h ? GL_NEAREST : GL_LINEAR);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Makes the next clear or draw bind its targets and set the scissor and sRGB states again.
    Disturbed(context, DirtyTargets | DirtyScissor | DirtySrgbWrite);
    SDL_GL_SwapWindow(m_window);
    return GpuResult::Ok;
}

GpuResult GlGpuDevice::TestCooperativeLevel()
{
    // Only contexts gone with their window or display make the device lost.
    return WindowAlive() ? GpuResult::Ok : GpuResult::DeviceLost;
}

// Notes the drawing thread, whose work EndWork leaves unflushed. A refused call must not move that
// role to another thread, hence the check of the result.
GpuResult GlGpuDevice::BeginScene()
{
    GlLock lock(m_shared);
    const GpuResult result = GpuDeviceBase::BeginScene();
    if (result == GpuResult::Ok)
        m_drawThread = std::this_thread::get_id();
    return result;
}

// Sends the drawing thread's work that EndWork held back during the scene.
void GlGpuDevice::SceneEnded()
{
    if (m_contexts.size() > 1 && MakeCurrent())
        m_shared->gl.glFlush();
}

// Changes the back buffer size in place and returns all states to their defaults. It is refused
// while default resources are alive or someone outside still holds the back buffer, since the
// resize would change it under them.
GpuResult GlGpuDevice::Reset(const PresentParameters& parameters)
{
    GlLock lock(m_shared);
    if (TestCooperativeLevel() != GpuResult::Ok)
        return GpuResult::DeviceLost;
    if (!GpuParametersUsable(parameters) || m_shared->liveDefaultResources != 0 ||
        AsSurface(m_backBuffer)->GetOutsideReferences() != 0)
        return GpuResult::InvalidCall;
    // The device stays with its window: a window handle in the new parameters is ignored.
    const WindowHandle window = m_parameters.window;
    m_parameters = parameters;
    m_parameters.window = window;
    FitBackBufferAndWindow(m_window, m_parameters);
    AsSurface(m_backBuffer)->Resize(m_parameters.backBufferWidth, m_parameters.backBufferHeight);
    ResetStates();
    return GpuResult::Ok;
}

uint32_t GlGpuDevice::SamplerState(uint32_t sampler, uint32_t state) const
{
    return BoundSamplerState(sampler, state);
}

// Sorts a changed state into the group that ApplyRenderStates sets together, so ten changes to
// blending between two draws cost one update. A state that ApplyRenderStates reads needs a case
// here, or changing it would have no effect on GL.
void GlGpuDevice::RenderStateChanged(uint32_t state)
{
    switch (state) {
    case GPU_RS_SCISSORTESTENABLE:
        m_pendingDirty |= DirtyScissor;
        break;
    case GPU_RS_ZENABLE:
    case GPU_RS_ZWRITEENABLE:
    case GPU_RS_ZFUNC:
        m_pendingDirty |= DirtyDepth;
        break;
    case GPU_RS_FILLMODE:
    case GPU_RS_CULLMODE:
        m_pendingDirty |= DirtyRaster;
        break;
    case GPU_RS_ALPHABLENDENABLE:
    case GPU_RS_SRCBLEND:
    case GPU_RS_DESTBLEND:
    case GPU_RS_BLENDOP:
        m_pendingDirty |= DirtyBlend;
        break;
    case GPU_RS_COLORWRITEENABLE:
        m_pendingDirty |= DirtyColorMask;
        break;
    case GPU_RS_STENCILENABLE:
    case GPU_RS_STENCILFUNC:
    case GPU_RS_STENCILMASK:
    case GPU_RS_STENCILWRITEMASK:
    case GPU_RS_STENCILPASS:
    case StencilFailState:
    case StencilDepthFailState:
    case StencilReferenceState:
        m_pendingDirty |= DirtyStencil;
        break;
    case GPU_RS_MULTISAMPLEANTIALIAS:
        m_pendingDirty |= DirtyMultisample;
        break;
    case GPU_RS_SRGBWRITEENABLE:
        m_pendingDirty |= DirtySrgbWrite;
        break;
    case GPU_RS_ALPHATESTENABLE:
    case GPU_RS_ALPHAFUNC:
    case GPU_RS_ALPHAREF:
        // The alpha test lives in shader uniforms and not in GL state, so it has a flag of its own
        // instead of a dirty bit.
        m_alphaDirty = true;
        break;
    default:
        break;
    }
}

// Moves what changed since the last call into every context, then empties the pending sets. Run it
// before BindTargets, which looks at the context's bits alone.
void GlGpuDevice::TakeChanges()
{
    uint32_t dirty = m_pendingDirty;
    if ((m_changes & TargetsChanged) != 0)
        dirty |= DirtyTargets;
    if ((m_changes & VertexInputChanged) != 0)
        dirty |= DirtyVertexInput;
    // Programs are shared between contexts, so this is noted once for the device.
    if ((m_changes & ShadersChanged) != 0)
        m_programKnown = false;
    if ((m_changes & ViewportChanged) != 0)
        dirty |= DirtyViewport;
    if ((m_changes & ScissorChanged) != 0)
        dirty |= DirtyScissor;
    if (dirty != 0 || m_texturesChanged != 0) {
        // GL state belongs to a context, so each gets its own copy of the debt. Bits are added and
        // not assigned, because a context may not have paid earlier ones.
        for (Context& context : m_contexts) {
            context.dirty |= dirty;
            context.dirtyTextures |= m_texturesChanged;
        }
    }
    m_changes = 0;
    m_pendingDirty = 0;
    m_texturesChanged = 0;
    if (!m_vertexChanged.IsEmpty()) {
        // Stamps let each program tell which constants are newer than those it holds. With the
        // stamp at 7 and a range of low 4, high 7, registers 4, 5 and 6 get stamp 8; high itself
        // is outside the range.
        m_vertexLastStamp = ++m_stamp;
        std::fill(m_vertexStamps + m_vertexChanged.low, m_vertexStamps + m_vertexChanged.high, m_stamp);
        m_vertexChanged = RegisterRange{};
    }
    if (!m_pixelChanged.IsEmpty()) {
        m_pixelLastStamp = ++m_stamp;
        std::fill(m_pixelStamps + m_pixelChanged.low, m_pixelStamps + m_pixelChanged.high, m_stamp);
        m_pixelChanged = RegisterRange{};
    }
    // The bool registers share one stamp, so changing one marks them all.
    if (m_boolsChanged) {
        m_boolStamp = ++m_stamp;
        m_boolsChanged = false;
    }
    if (m_alphaDirty) {
        const bool alphaTest = CurrentRenderState(GPU_RS_ALPHATESTENABLE) != 0;
        // With the test off the function becomes the one that passes everything, so the shader
        // needs no separate switch.
        m_alphaFunction =
            alphaTest ? static_cast<GLint>(CurrentRenderState(GPU_RS_ALPHAFUNC)) : static_cast<GLint>(GPU_CMP_ALWAYS);
        // Only the low byte counts, scaled to the shader's range: 128 becomes about 0.502.
        m_alphaReference = static_cast<float>(CurrentRenderState(GPU_RS_ALPHAREF) & 0xFF) / 255.0f;
        m_alphaDirty = false;
    }
}

// Attaches the current targets to the context's draw framebuffer and tells whether they can be
// drawn to. When nothing changed it returns the remembered answer, which saves the costly
// completeness check. That relies on the framebuffer still being bound, so code that binds another
// must mark DirtyTargets.
bool GlGpuDevice::BindTargets(Context& context)
{
    if ((context.dirty & DirtyTargets) == 0)
        return context.targetsComplete;
    context.dirty &= ~DirtyTargets;
    const GlApi& gl = m_shared->gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, context.drawFramebuffer);
    GLenum buffers[RenderTargetCount] = {};
    bool any = false;
    for (uint32_t i = 0; i < RenderTargetCount; ++i) {
        GlSurface* surface = AsSurface(m_renderTargets[i]);
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        // A surface of kind Null holds no pixels: its slot is treated as empty, which allows
        // passes that write depth alone.
        if (surface != nullptr && surface->GetKind() != GlSurface::Kind::Null) {
            surface->Attach(GL_FRAMEBUFFER, attachment);
            buffers[i] = attachment;
            any = true;
        } else {
            // Attaching renderbuffer 0 empties the slot, so an earlier target doesn't linger
            // there.
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
            buffers[i] = GL_NONE;
        }
    }
    gl.glDrawBuffers(RenderTargetCount, buffers);
    // Clears depth and stencil together first. If the new surface has depth alone, attaching it
    // would otherwise leave the old stencil in place.
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    GlSurface* depth = AsSurface(m_depthStencil);
    if (depth != nullptr) {
        depth->Attach(GL_FRAMEBUFFER, depth->HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
        any = true;
    }
    // With nothing attached the answer is false without asking GL.
    context.targetsComplete = any && gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return context.targetsComplete;
}

// Sets the groups named in the dirty bits and leaves the others as they are. It clears no bits
// itself; that is up to the caller.
void GlGpuDevice::ApplyRenderStates(uint32_t dirty)
{
    const GlApi& gl = m_shared->gl;
    if ((dirty & DirtyViewport) != 0) {
        // Rows are stored top first, so the viewport and scissor rectangles go to GL without
        // turning y over.
        gl.glViewport(static_cast<GLint>(m_viewport.x), static_cast<GLint>(m_viewport.y),
                      static_cast<GLsizei>(m_viewport.width), static_cast<GLsizei>(m_viewport.height));
        gl.glDepthRange(m_viewport.minZ, m_viewport.maxZ);
    }
    if ((dirty & DirtyScissor) != 0) {
        SetEnabled(gl, GL_SCISSOR_TEST, CurrentRenderState(GPU_RS_SCISSORTESTENABLE) != 0);
        // GL rejects a negative size, so a rectangle with left 100 and right 40 becomes one of
        // width 0, which lets nothing through.
        gl.glScissor(m_scissor.left, m_scissor.top, std::max(m_scissor.right - m_scissor.left, 0),
                     std::max(m_scissor.bottom - m_scissor.top, 0));
    }
    if ((dirty & DirtyDepth) != 0) {
        SetEnabled(gl, GL_DEPTH_TEST, CurrentRenderState(GPU_RS_ZENABLE) != 0);
        gl.glDepthMask(CurrentRenderState(GPU_RS_ZWRITEENABLE) != 0 ? GL_TRUE : GL_FALSE);
        gl.glDepthFunc(GlCompareFunction(CurrentRenderState(GPU_RS_ZFUNC)));
    }
    if ((dirty & DirtyRaster) != 0) {
        gl.glPolygonMode(GL_FRONT_AND_BACK, GlPolygonMode(CurrentRenderState(GPU_RS_FILLMODE)));
        // Rows are stored top first, so what the device calls clockwise on screen is
        // counter-clockwise to GL.
        const uint32_t cull = CurrentRenderState(GPU_RS_CULLMODE);
        // Front faces are then the device's clockwise ones: mode 2 removes the front, GPU_CULL_CCW
        // the back, and other values turn culling off.
        SetEnabled(gl, GL_CULL_FACE, cull == 2 || cull == GPU_CULL_CCW);
        gl.glFrontFace(GL_CCW);
        gl.glCullFace(cull == 2 ? GL_FRONT : GL_BACK);
    }
    if ((dirty & DirtyBlend) != 0) {
        SetEnabled(gl, GL_BLEND, CurrentRenderState(GPU_RS_ALPHABLENDENABLE) != 0);
        gl.glBlendFunc(GlBlendFactor(CurrentRenderState(GPU_RS_SRCBLEND)),
                       GlBlendFactor(CurrentRenderState(GPU_RS_DESTBLEND)));
        gl.glBlendEquation(GlBlendEquation(CurrentRenderState(GPU_RS_BLENDOP)));
    }
    if ((dirty & DirtyColorMask) != 0) {
        const uint32_t mask = CurrentRenderState(GPU_RS_COLORWRITEENABLE);
        // Bits 0 to 3 stand for red, green, blue and alpha; a mask of 5 writes red and blue.
        gl.glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    }
    if ((dirty & DirtyStencil) != 0) {
        SetEnabled(gl, GL_STENCIL_TEST, CurrentRenderState(GPU_RS_STENCILENABLE) != 0);
        gl.glStencilFunc(GlCompareFunction(CurrentRenderState(GPU_RS_STENCILFUNC)),
                         static_cast<GLint>(CurrentRenderState(StencilReferenceState)),
                         CurrentRenderState(GPU_RS_STENCILMASK));
        gl.glStencilOp(GlStencilOperation(CurrentRenderState(StencilFailState)),
                       GlStencilOperation(CurrentRenderState(StencilDepthFailState)),
                       GlStencilOperation(CurrentRenderState(GPU_RS_STENCILPASS)));
        gl.glStencilMask(CurrentRenderState(GPU_RS_STENCILWRITEMASK));
    }
    if ((dirty & DirtyMultisample) != 0)
        SetEnabled(gl, GL_MULTISAMPLE, CurrentRenderState(GPU_RS_MULTISAMPLEANTIALIAS) != 0);
    // Only sRGB storage converts; the rest is written as it comes.
    if ((dirty & DirtySrgbWrite) != 0)
        SetEnabled(gl, GL_FRAMEBUFFER_SRGB, CurrentRenderState(GPU_RS_SRGBWRITEENABLE) != 0);
}

// Clears the chosen buffers within the viewport, cut by the scissor rectangle and by each given
// rectangle. Without usable targets, or with nothing to clear, it still returns Ok.
GpuResult GlGpuDevice::Clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t color, float z,
                             uint32_t stencil)
{
    GlLock lock(m_shared);
    if (!lock.IsCurrent())
        return GpuResult::InvalidCall;
    if (m_rehearsing)
        return GpuResult::Ok;
    Context& context = *CurrentContext();
    TakeChanges();
    if (!BindTargets(context))
        return GpuResult::Ok;
    const GlApi& gl = m_shared->gl;
    // Marked before the changes below, so the early return further down leaves no stale state
    // behind.
    Disturbed(context, DirtyColorMask | DirtyDepth | DirtyStencil | DirtyScissor | DirtySrgbWrite);
    // The clear colour is stored as given, as copies are.
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
    GLbitfield bits = 0;
    if ((flags & GPU_CLEAR_TARGET) != 0) {
        bits |= GL_COLOR_BUFFER_BIT;
        // GL applies the write masks to clears as well, so each buffer's mask is opened first.
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour is packed as alpha, red, green, blue from the top byte: 0x80FF4000 gives red
        // 1.0, green 0.251, blue 0 and alpha 0.502.
        gl.glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                        static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f,
                        static_cast<float>((color >> 24) & 0xFF) / 255.0f);
    }
    if ((flags & GPU_CLEAR_ZBUFFER) != 0 && m_depthStencil != nullptr) {
        bits |= GL_DEPTH_BUFFER_BIT;
        gl.glDepthMask(GL_TRUE);
        gl.glClearDepth(z);
    }
    if ((flags & GPU_CLEAR_STENCIL) != 0 && m_depthStencil != nullptr && AsSurface(m_depthStencil)->HasStencil()) {
        bits |= GL_STENCIL_BUFFER_BIT;
        gl.glStencilMask(0xFF);
        gl.glClearStencil(static_cast<GLint>(stencil));
    }
    if (bits == 0)
        return GpuResult::Ok;
    // The viewport, within the scissor rectangle while that test is on, and each rectangle.
    GpuRect area{static_cast<int32_t>(m_viewport.x), static_cast<int32_t>(m_viewport.y),
                 static_cast<int32_t>(m_viewport.x + m_viewport.width),
                 static_cast<int32_t>(m_viewport.y + m_viewport.height)};
    // With a viewport of 800 by 600 at the origin, a scissor from 100,100 to 500,400 and a
    // rectangle from 400,300 to 900,700, what is cleared runs from 400,300 to 500,400.
    if (CurrentRenderState(GPU_RS_SCISSORTESTENABLE) != 0)
        area = GpuRect{std::max(area.left, m_scissor.left), std::max(area.top, m_scissor.top),
                       std::min(area.right, m_scissor.right), std::min(area.bottom, m_scissor.bottom)};
    // GL clears the whole target unless the scissor test is on; the viewport doesn't limit it.
    gl.glEnable(GL_SCISSOR_TEST);
    const uint32_t pieces = count == 0 || rects == nullptr ? 1 : count;
    for (uint32_t i = 0; i < pieces; ++i) {
        GpuRect piece = area;
        if (count != 0 && rects != nullptr)
            piece = GpuRect{std::max(area.left, rects[i].left), std::max(area.top, rects[i].top),
                            std::min(area.right, rects[i].right), std::min(area.bottom, rects[i].bottom)};
        // An empty overlap is skipped, which also keeps negative sizes away from glScissor.
        if (piece.right <= piece.left || piece.bottom <= piece.top)
            continue;
        gl.glScissor(piece.left, piece.top, piece.right - piece.left, piece.bottom - piece.top);
        gl.glClear(bits);
    }
    EndWork();
    return GpuResult::Ok;
}

bool GlGpuDevice::FormatUsable(FormatUse use, uint32_t format, uint32_t usage) const
{
    GlTextureFormat glFormat;
    // The null format needs no GL storage, so it is accepted before the lookup, but as a render
    // target and nothing else.
    if (use == FormatUse::RenderTarget && format == GPU_FORMAT_NULL)
        return true;
    if (!GlTextureFormatOf(format, glFormat))
        return false;
    switch (use) {
    case FormatUse::Texture: {
        const bool target = (usage & (GPU_USAGE_RENDERTARGET | GPU_USAGE_DEPTHSTENCIL)) != 0;
        // A depth format must come with depth usage and a colour format without it, and compressed
        // formats can't be targets.
        return glFormat.depth == ((usage & GPU_USAGE_DEPTHSTENCIL) != 0) && !(target && glFormat.compressed);
    }
    case FormatUse::CubeTexture:
        return true;
    case FormatUse::RenderTarget:
        return !glFormat.depth && !glFormat.compressed;
    case FormatUse::DepthStencil:
        return glFormat.depth;
    }
    return false;
}

// Colour formats are asked about as A8R8G8B8, whichever one was given; depth formats are asked
// about as themselves.
bool GlGpuDevice::MultisampleUsable(uint32_t format, uint32_t type) const
{
    return m_system->CheckDeviceMultiSampleType(0, GpuIsDepthFormat(format) ? format : GPU_FORMAT_A8R8G8B8, true,
                                                type) == GpuResult::Ok;
}

GpuVertexDeclaration* GlGpuDevice::MakeDeclaration(std::vector<VertexElement> elements)
{
    return new GlVertexDeclaration(m_shared, std::move(elements));
}

// Returns null when no context is current or the format has no GL counterpart. The flush follows
// the constructor, so the texture is on its way before another thread can be given it.
GpuTexture* GlGpuDevice::MakeTexture(GpuResourceType type, uint32_t width, uint32_t height, uint32_t levels,
                                     uint32_t usage, uint32_t format, uint32_t pool)
{
    GlLock lock(m_shared);
    GlTextureFormat glFormat;
    if (!lock.IsCurrent() || !GlTextureFormatOf(format, m_shared->srgbDecode, glFormat))
        return nullptr;
    auto* texture = new GlTexture(m_shared, type, width, height, levels, usage, format, pool, glFormat);
    FlushShared();
    return texture;
}

GpuSurface* GlGpuDevice::MakeSurface(const GpuSurfaceDesc& desc)
{
    GlLock lock(m_shared);
    if (!lock.IsCurrent())
        return nullptr;
    return new GlSurface(m_shared, desc.format == GPU_FORMAT_NULL ? GlSurface::Kind::Null : GlSurface::Kind::Plain,
                         desc);
}

GpuBuffer* GlGpuDevice::MakeBuffer(GpuResourceType type, uint32_t length, uint32_t usage, uint32_t format,
                                   uint32_t pool)
{
    GlLock lock(m_shared);
    if (!lock.IsCurrent())
        return nullptr;
    auto* buffer = new GlBuffer(m_shared, type, length, usage, format, pool);
    FlushShared();
    return buffer;
}

GpuQuery* GlGpuDevice::MakeQuery()
{
    return new GlQuery(m_shared);
}

// Compiles the shader text between its prelude and epilogue. The output is null after any failure
// past the first check, and a compile error is printed to stderr and returned as InvalidCall.
GpuResult GlGpuDevice::CreateShader(bool pixel, const void* text, uint32_t size, GpuShader** out)
{
    GlLock lock(m_shared);
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    if (text == nullptr || size == 0 || !lock.IsCurrent())
        return GpuResult::InvalidCall;
    const GlApi& gl = m_shared->gl;
    // Stops at the first zero byte or at the given size, whichever comes first: size 200 with a
    // zero at 150 gives 150 characters. The copy adds the ending zero that glShaderSource needs,
    // as it gets no lengths.
    const std::string body(static_cast<const char*>(text), strnlen(static_cast<const char*>(text), size));
    const char* parts[] = {pixel ? PixelPrelude : VertexPrelude, body.c_str(), pixel ? PixelEpilogue : VertexEpilogue};
    const GLuint name = gl.glCreateShader(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    gl.glShaderSource(name, 3, parts, nullptr);
    gl.glCompileShader(name);
    GLint compiled = GL_FALSE;
    gl.glGetShaderiv(name, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        char log[1024] = {};
        gl.glGetShaderInfoLog(name, sizeof(log), nullptr, log);
        std::fprintf(stderr, "GLSL %s shader: %s\n", pixel ? "pixel" : "vertex", log);
        gl.glDeleteShader(name);
        return GpuResult::InvalidCall;
    }
    *out = new GlShader(m_shared, pixel, name);
    return GpuResult::Ok;
}

// Despite the parameter's name, this takes GLSL source text.
GpuResult GlGpuDevice::CreateVertexShader(const void* bytecode, uint32_t size, GpuShader** out)
{
    return CreateShader(false, bytecode, size, out);
}

GpuResult GlGpuDevice::CreatePixelShader(const void* bytecode, uint32_t size, GpuShader** out)
{
    return CreateShader(true, bytecode, size, out);
}

// Copies between surfaces with a framebuffer blit, scaling when the rectangles differ. It borrows
// both of the context's own framebuffers, so the targets have to be bound again afterwards.
GpuResult GlGpuDevice::StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                                   const GpuRect* destinationRect, uint32_t filter)
{
    GlLock lock(m_shared);
    GpuSurfaceDesc from;
    GpuSurfaceDesc to;
    if (!CheckStretch(source, destination, from, to) || !lock.IsCurrent())
        return GpuResult::InvalidCall;
    const bool depth = GpuIsDepthFormat(from.format);
    GlSurface* read = AsSurface(source);
    GlSurface* draw = AsSurface(destination);
    // Checked after validation, so a bad call is still refused, while a surface without pixels or
    // a rehearsal copies nothing.
    if (read->GetKind() == GlSurface::Kind::Null || draw->GetKind() == GlSurface::Kind::Null || m_rehearsing)
        return GpuResult::Ok;
    const GpuRect whole[2] = {
        {0, 0, static_cast<int32_t>(from.width), static_cast<int32_t>(from.height)},
        {0, 0, static_cast<int32_t>(to.width), static_cast<int32_t>(to.height)},
    };
    const GpuRect& s = sourceRect ? *sourceRect : whole[0];
    const GpuRect& d = destinationRect ? *destinationRect : whole[1];
    Context& context = *CurrentContext();
    const GlApi& gl = m_shared->gl;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, context.readFramebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context.drawFramebuffer);
    // Empties every attachment first: leftovers of another size would shrink the area copied, and
    // ones of another kind could make the framebuffer incomplete.
    for (GLenum target : {GL_READ_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER}) {
        for (uint32_t i = 0; i < RenderTargetCount; ++i)
            gl.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, 0);
        gl.glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (depth) {
        // Stencil is copied when both sides have it; otherwise depth goes alone.
        mask = GL_DEPTH_BUFFER_BIT | (read->HasStencil() && draw->HasStencil() ? GL_STENCIL_BUFFER_BIT : 0);
        read->Attach(GL_READ_FRAMEBUFFER, read->HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
        draw->Attach(GL_DRAW_FRAMEBUFFER, draw->HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
    } else {
        read->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        draw->Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
        gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
        const GLenum buffer = GL_COLOR_ATTACHMENT0;
        gl.glDrawBuffers(1, &buffer);
    }
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_FRAMEBUFFER_SRGB);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    // GL allows no linear filter for depth and stencil blits.
    const GLenum glFilter = !depth && filter >= GPU_TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    gl.glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, mask, glFilter);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Disturbed(context, DirtyTargets | DirtyScissor | DirtyColorMask | DirtyDepth | DirtySrgbWrite);
    EndWork();
    return GpuResult::Ok;
}

// Invalid arguments are refused, but a draw that can't be carried out now, for want of a context
// or because PrepareDraw declines, returns Ok and draws nothing.
GpuResult GlGpuDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                            uint32_t startIndex, uint32_t primitiveCount)
{
    GlLock lock(m_shared);
    (void)minIndex;
    (void)vertexCount;
    const uint64_t indices = CheckIndexedDraw(type, startIndex, primitiveCount);
    if (indices == 0)
        return GpuResult::InvalidCall;
    const bool wide = m_indices->GetFormat() == GPU_FORMAT_INDEX32;
    const uint64_t indexSize = wide ? 4 : 2;
    if (!lock.IsCurrent() || !PrepareDraw(*CurrentContext(), type, 0, 0))
        return GpuResult::Ok;
    // With an index buffer bound, the pointer argument is a byte offset: start index 30 gives 60
    // with 16-bit indices and 120 with 32-bit ones. GL adds baseVertex to each index it reads.
    m_shared->gl.glDrawElementsBaseVertex(
        GlPrimitiveMode(type), static_cast<GLsizei>(indices), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
        reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex * indexSize)), baseVertex);
    EndWork();
    return GpuResult::Ok;
}

GpuResult GlGpuDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount)
{
    GlLock lock(m_shared);
    const uint64_t vertices = CheckDraw(type, startVertex, primitiveCount);
    if (vertices == 0)
        return GpuResult::InvalidCall;
    if (!lock.IsCurrent() || !PrepareDraw(*CurrentContext(), type, 0, 0))
        return GpuResult::Ok;
    m_shared->gl.glDrawArrays(GlPrimitiveMode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
    EndWork();
    return GpuResult::Ok;
}

// Copies the caller's vertices into a buffer of the device, since the core profile can't draw from
// plain memory. The caller may reuse its memory once this returns.
GpuResult GlGpuDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride)
{
    GlLock lock(m_shared);
    const uint64_t count = CheckUserDraw(type, primitiveCount, vertices, stride);
    if (count == 0)
        return GpuResult::InvalidCall;
    if (lock.IsCurrent()) {
        const GlApi& gl = m_shared->gl;
        // The copy target is used so that the upload leaves the array buffer binding as it was.
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, m_userVertices);
        // Gives the buffer new storage each time, so earlier draws that GL hasn't finished keep
        // their own data. Three vertices with a stride of 20 take 60 bytes.
        gl.glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(count * stride), vertices, GL_STREAM_DRAW);
        gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        if (PrepareDraw(*CurrentContext(), type, m_userVertices, stride)) {
            gl.glDrawArrays(GlPrimitiveMode(type), 0, static_cast<GLsizei>(count));
            EndWork();
        }
    }
    // Runs whether or not anything was drawn, so the state after a valid call is the same either
    // way.
    EndUserDraw();
    return GpuResult::Ok;
}

// Returns the surface row by row from the top, one value per pixel, with alpha in the top byte,
// then red, green and blue: opaque red reads 0xFF0000FF with the ends swapped in other layouts,
// but 0xFFFF0000 here. Null, depth and pixel-less surfaces, or no current context, give an empty
// vector. It waits for GL to finish drawing to the surface.
std::vector<uint32_t> GlGpuDevice::ReadPixels(GpuSurface* surface)
{
    GlLock lock(m_shared);
    std::vector<uint32_t> pixels;
    auto* glSurface = AsSurface(surface);
    if (glSurface == nullptr || !lock.IsCurrent() || glSurface->IsDepth() ||
        glSurface->GetKind() == GlSurface::Kind::Null)
        return pixels;
    GpuSurfaceDesc desc;
    surface->GetDesc(desc);
    Context& context = *CurrentContext();
    const GlApi& gl = m_shared->gl;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, context.readFramebuffer);
    // The read framebuffer may still hold attachments from an earlier copy.
    for (uint32_t i = 0; i < RenderTargetCount; ++i)
        gl.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_RENDERBUFFER, 0);
    gl.glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glSurface->Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Sized before the read, as GL writes straight into it; the width is widened first so the
    // product can't overflow 32 bits.
    pixels.resize(static_cast<size_t>(desc.width) * desc.height);
    gl.glReadPixels(0, 0, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Disturbed(context, DirtyTargets);
    return pixels;
}

} // namespace platform
