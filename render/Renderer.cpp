/*
 * Drives a frame from camera to screen. BeginFrame recovers a lost device, empties the lists and
 * sets up the main view; GatherVisible fills the lists through the visitors, with one pass per
 * cascade when there is a shadow light, and sorts them; EndFrame replays the overlay, presents and
 * carries out a pending resolution change. While paused or without a device, these steps do no
 * drawing. AllocateDynamicVertices hands out space from two buffers that alternate by the low bit
 * of the frame counter, which BeginFrame advances.
 */
#include "render/Renderer.h"

#include "engine/services/ServiceTable.h"
#include "render/RenderCommands.h"

#include "engine/entity/Entity.h"
#include "engine/entity/StaticConfig.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneLights.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Viewport.h"
#include "engine/services/AudioServices.h"
#include "engine/services/EngineContext.h"
#include "physics/CollisionDebugDisplay.h"
#include "render/GraphicsDevice.h"
#include "render/OverlayCollisionDebugCommands.h"
#include "render/PostProcessingPipeline.h"

#include <cstdlib>
#include <memory>

namespace {

struct ListSpec
{
    // Starting room, not a limit: a list made for 512 items grows to 768 when the 513th arrives.
    int32_t m_capacity;
    RenderList::Order m_order;
};

// Capacities and sort orders of the ten lists, by number.
constexpr ListSpec ListSpecs[Renderer::ListCount] = {
    {512, RenderList::Order::Ascending}, {128, RenderList::Order::Descending}, {8, RenderList::Order::Descending},
    {16, RenderList::Order::Descending}, {16, RenderList::Order::Unsorted},    {16, RenderList::Order::Ascending},
    {512, RenderList::Order::Ascending}, {512, RenderList::Order::Ascending},  {512, RenderList::Order::Ascending},
    {512, RenderList::Order::Ascending},
};

// A function-local static is made on first use, so callers do not depend on the order in which
// globals are initialised. The pointer stays null until Instance or ResetForTests fills it.
std::unique_ptr<Renderer>& RendererInstance()
{
    static std::unique_ptr<Renderer> renderer;
    return renderer;
}

void ExitProcess(int code)
{
    // Ends the process at once, without running static destructors or atexit handlers.
    std::_Exit(code);
}

// A replacement may return, so code that calls it must still be correct afterwards.
Renderer::ExitFunction g_exit = ExitProcess;

MoviePlayerService* Movies()
{
    return MoviePlayerService::Instance();
}

void ResetLighting(RenderInstance* instance)
{
    if (LightingBlock* block = instance ? instance->GetLightingBlock() : nullptr)
        block->Reset();
}

// Stores each visible instance's world matrix and enters it into the main view's lists;
// draws its bounds when "DrawBoundingBox" (under "Renderer") is set.
class MainViewVisitor : public VisibilityCollector {
public:
    void Add(RenderInstance* instance) override
    {
        instance->m_cachedWorldMatrix = instance->GetWorldMatrix();
        instance->Submit();
        if (m_drawBounds)
            DrawEntityBounds(*instance);
    }

private:
    // Read once per visitor, so one gathering pass uses the same setting throughout.
    bool m_drawBounds = StaticConfig::DrawBoundingBox().GetBool();
};

// The same for the shadow list of one cascade.
class CascadeVisitor : public VisibilityCollector {
public:
    explicit CascadeVisitor(int32_t cascade) : m_cascade(cascade) { }
    void Add(RenderInstance* instance) override
    {
        instance->m_cachedWorldMatrix = instance->GetWorldMatrix();
        instance->SubmitShadow(m_cascade);
    }

private:
    int32_t m_cascade;
};

} // namespace

Renderer::Renderer()
{
    // The renderer owns these lists through raw pointers; the destructor deletes them.
    for (int32_t i = 0; i < ListCount; ++i)
        m_lists[i] = new RenderList(ListSpecs[i].m_capacity);
    m_currentView = &m_mainView;
}

Renderer::~Renderer()
{
    for (RenderList*& list : m_lists) {
        delete list;
        list = nullptr;
    }
}

Renderer& Renderer::Instance()
{
    return ServiceOf(&ServiceTable::m_renderer, []() -> Renderer& {
        std::unique_ptr<Renderer>& renderer = RendererInstance();
        // The set-up in this block is repeated in ResetForTests, so a hook added here belongs
        // there too.
        if (!renderer) {
            renderer = std::make_unique<Renderer>();
            renderer->SetOverlay(&RenderCommands::GetOverlay());
            InstallCollisionDebugCommands(&OverlayCollisionDebugCommands::Instance());
            SceneManager::InstallBoundsDrawer(DrawEntityBounds);
        }
        return *renderer;
    });
}

void Renderer::ResetForTests()
{
    // Comes before the assignment below, which destroys the old renderer and would leave this
    // pointer dangling.
    DropService(&ServiceTable::m_renderer, RendererInstance().get());
    RendererInstance() = std::make_unique<Renderer>();
    RendererInstance()->SetOverlay(&RenderCommands::GetOverlay());
    InstallCollisionDebugCommands(&OverlayCollisionDebugCommands::Instance());
    SceneManager::InstallBoundsDrawer(DrawEntityBounds);
}

void Renderer::SetExitFunctionForTests(ExitFunction exit)
{
    // Null restores the default.
    g_exit = exit ? exit : ExitProcess;
}

void Renderer::InitGraphics()
{
    GraphicsDevice::Init();
}

const platform::DisplayMode* Renderer::GetDisplayModes(int32_t& count) const
{
    return GraphicsDevice::GetDisplayModes(count);
}

bool Renderer::GetAdapterDisplayMode(platform::DisplayMode& mode) const
{
    platform::GpuSystem* system = GraphicsDevice::GetDirect3D();
    return system && system->GetAdapterDisplayMode(GraphicsDevice::GetAdapterIndex(), mode);
}

// Serves both recovery of a lost device and a change of resolution. The mode is taken from the
// configuration, so a caller chooses it by writing those values beforehand. On false the frame
// state at the end is left as it was.
bool Renderer::InitDevice()
{
    DisplayModeRequest request;
    request.m_width = static_cast<uint32_t>(StaticConfig::ScreenWidth().GetInt());
    request.m_height = static_cast<uint32_t>(StaticConfig::ScreenHeight().GetInt());
    request.m_refreshRate = static_cast<uint32_t>(StaticConfig::RefreshRate().GetInt());
    request.m_fullscreen = 1;
    if (!GraphicsDevice::CreateOrReset(request))
        return false;
    // Cleared as soon as the device exists, so that EndFrame does not carry out the same request
    // again.
    m_resolutionChange = 0;

    if (!PostProcessingPipeline::Instance().CreateTargets())
        return false;
    if (MoviePlayerService* movies = Movies())
        movies->RestoreAll();

    for (float& split : m_cascadeSplits)
        split = 0.0f;
    for (float& bias : m_cascadeBiases)
        bias = 0.0f;
    m_shadowFadeDistance = 1.0f;
    m_shadowLight = nullptr;

    // Whatever was made is given back on a failure, so that the next reset can succeed.
    for (uint32_t& position : m_dynamicPositions)
        position = DynamicBufferSize;
    for (platform::GpuBuffer*& buffer : m_dynamicBuffers) {
        if (GraphicsDevice::CreateVertexBuffer(DynamicBufferSize, DynamicBufferUsage, &buffer) !=
            platform::GpuResult::Ok) {
            ReleaseDeviceResources();
            return false;
        }
    }

    m_currentView = &m_mainView;
    m_frameTimer.Restart();
    // An even counter selects buffer 0.
    m_frameCounter = 0;
    m_paused = 0;
    m_deviceLost = 0;
    return true;
}

platform::GpuDevice* Renderer::GetDevice() const
{
    return GraphicsDevice::GetDevice();
}

void Renderer::ReleaseDynamicBuffers()
{
    for (platform::GpuBuffer*& buffer : m_dynamicBuffers) {
        GraphicsDevice::ReleaseResource(buffer);
        // With a null entry AllocateDynamicVertices returns -1 instead of locking a released
        // buffer.
        buffer = nullptr;
    }
}

void Renderer::ReleaseDeviceResources()
{
    ReleaseDynamicBuffers();
    PostProcessingPipeline::Instance().ReleaseTargets();
    if (MoviePlayerService* movies = Movies())
        movies->ReleaseAll();
}

void Renderer::BeginFrame(Viewport* viewport)
{
    // One attempt is made per frame; if it fails, the frame is skipped and the next one tries
    // again. While paused there is no attempt.
    if (m_deviceLost) {
        if (m_paused)
            return;
        if (InitDevice())
            m_deviceLost = 0;
    }
    if (m_paused || m_deviceLost)
        return;

    const SceneOctree& octree = SceneManager::Instance().GetOctree();
    for (int32_t i = 0; i < octree.GetCulledCount(); ++i)
        ResetLighting(octree.GetCulled(i));
    for (int32_t i = 0; i < octree.GetUnculledCount(); ++i)
        ResetLighting(octree.GetUnculled(i));

    for (RenderList* list : m_lists)
        list->Reset();
    m_frameMemory.Reset();
    ++m_frameSerial;

    if (viewport) {
        m_mainView.CopyFrom(viewport->GetView());
        // Set after the copy, so that the back buffer's ratio replaces the one that came with the
        // viewport's view.
        m_mainView.SetAspectRatio(GraphicsDevice::GetAspectRatio());
        // Saved before UpdateLens can narrow it.
        m_unfocusedFieldOfView = m_mainView.GetFieldOfView();
    } else {
        // Without a camera the lens focuses the same field of view again, not last frame's
        // narrowed one, so the view does not close in frame after frame.
        m_mainView.SetFieldOfView(m_unfocusedFieldOfView);
    }
    PostProcessingPipeline::Instance().UpdateLens(m_mainView);
    m_mainView.Invalidate();

    // A buffer whose frame wrapped in front of its own bytes has no room left that no earlier
    // frame wrote: the next frame on it starts it again.
    if (m_dynamicLimit != DynamicBufferSize)
        m_dynamicPositions[m_frameCounter & 1] = DynamicBufferSize;
    // The wrap check above needs the old counter and the old limit, so it must stay ahead of these
    // lines. The buffer now selected carries on where its own last frame stopped, and that
    // position is remembered as the bound for a wrap.
    ++m_frameCounter;
    m_dynamicBytesUsed = 0;
    m_dynamicLimit = DynamicBufferSize;
    m_dynamicFrameStart = m_dynamicPositions[m_frameCounter & 1];
}

void Renderer::GatherVisible()
{
    if (m_paused || m_deviceLost)
        return;
    m_currentView = &m_mainView;
    SceneManager& scene = SceneManager::Instance();

    Light* const* lights = nullptr;
    const uint32_t lightCount = scene.GetLightsAt(m_mainView.GetPosition(), lights);
    for (uint32_t i = 0; i < lightCount; ++i)
        if (lights[i])
            lights[i]->Update();

    MainViewVisitor mainVisitor;
    scene.GetOctree().CollectVisible(m_mainView, mainVisitor, true);

    // Without a shadow light the cascade passes are skipped, and the splits, biases and fade
    // distance keep their last values.
    m_shadowLight = m_hasLevelShadowSettings ? scene.GetTimeOfDayLight() : nullptr;
    // A light that has no direction yet casts nothing.
    if (m_shadowLight && m_shadowLight->m_shaderVectors[0].LengthSquared() == 0.0f)
        m_shadowLight = nullptr;
    if (m_shadowLight) {
        m_cascadeSplits[0] = 0.0f;
        for (int32_t k = 0; k < CascadeCount; ++k) {
            // Each distance is the far end of its cascade and the near end of the next: distances
            // of 10 and 30 give splits of 0, 10 and 30.
            m_cascadeSplits[k + 1] = m_levelShadowSettings.m_cascadeDistances[k];
            m_cascadeBiases[k] = m_levelShadowSettings.m_cascadeBiases[k];
        }
        m_shadowFadeDistance = m_levelShadowSettings.m_shadowFadeDistance;
        const Vector direction = Vector::Normalize(m_shadowLight->m_shaderVectors[0]);
        for (int32_t k = 0; k < CascadeCount; ++k) {
            // GetViewProjection answers with this cascade's view while its instances are gathered;
            // the main view is put back after the loop.
            m_currentView = &m_cascadeViews[k];
            FitCascade(k, direction, m_mainView);
            CascadeVisitor visitor(k);
            scene.GetOctree().CollectVisible(m_cascadeViews[k], visitor, false);
        }
    }
    m_currentView = &m_mainView;

    // Adding appends without regard to keys, so sorting has to wait until the last pass has
    // submitted.
    for (int32_t i = 0; i < ListCount; ++i)
        m_lists[i]->Sort(ListSpecs[i].m_order);
}

void Renderer::EndFrame()
{
    if (m_paused || m_deviceLost) {
        // Commands recorded for a frame that is not shown are dropped, so they do not pile up
        // until drawing resumes.
        if (m_overlay)
            m_overlay->Discard();
        return;
    }
    const PostProcessingPipeline& pipeline = PostProcessingPipeline::Instance();
    const RenderTarget& backBuffer = GraphicsDevice::GetBackBufferTarget();
    GraphicsDevice::SetRenderTarget(0, &backBuffer);
    GraphicsDevice::SetDepthStencil(&pipeline.GetTarget(PostProcessingPipeline::SceneDepth));
    if (m_overlay)
        m_overlay->Replay();
    GraphicsDevice::ResolveTarget(0, nullptr, &backBuffer, nullptr);

    // A failed present gives up the device resources and leaves the rebuilding to BeginFrame. A
    // pending resolution change stays pending, though that rebuild already uses the configured
    // mode.
    if (!GraphicsDevice::Present()) {
        ReleaseDeviceResources();
        m_deviceLost = 1;
        return;
    }

    if (!m_resolutionChange)
        return;
    platform::DisplayMode previous;
    const platform::DisplayMode* current = GraphicsDevice::GetCurrentDisplayMode();
    // Copied by value, since the mode behind the pointer may change when the device is reset
    // below.
    previous = current ? *current : platform::DisplayMode{};
    GraphicsDevice::FlushGpu();
    ReleaseDeviceResources();
    if (InitDevice()) {
        SendResolutionChanged(1);
        return;
    }
    // InitDevice reads its mode from these settings, so writing the old values back is what makes
    // the second attempt ask for the previous mode.
    StaticConfig::ScreenWidth().GetValue()->SetInt(static_cast<int32_t>(previous.width));
    StaticConfig::ScreenHeight().GetValue()->SetInt(static_cast<int32_t>(previous.height));
    StaticConfig::RefreshRate().GetValue()->SetInt(static_cast<int32_t>(previous.refreshRate));
    if (!InitDevice()) {
        g_exit(-1);
        // Reached when a replaced exit function returns; no event is sent then.
        return;
    }
    SendResolutionChanged(0);
}

// The event carries one byte: 1 when the new mode is in use, 0 when the previous one was restored.
// Without a game entity or a channel nothing is sent.
void Renderer::SendResolutionChanged(uint8_t applied)
{
    Entity* game = EngineContext::Current().GetGameEntity();
    if (EventChannel* channel = game ? game->GetChannel() : nullptr)
        channel->SendEvent("ScreenResolutionChanged", &applied, sizeof(applied));
}

void Renderer::MarkDeviceNotReady()
{
    GraphicsDevice::MarkNotReady();
}

bool Renderer::IsFullscreen() const
{
    return GraphicsDevice::IsFullscreen();
}

uint32_t Renderer::GetBackBufferWidth() const
{
    return GraphicsDevice::GetBackBufferWidth();
}

uint32_t Renderer::GetBackBufferHeight() const
{
    return GraphicsDevice::GetBackBufferHeight();
}

float Renderer::GetAspectRatio() const
{
    return GraphicsDevice::GetAspectRatio();
}

void Renderer::ShutdownGraphics()
{
    GraphicsDevice::Shutdown();
}

bool Renderer::GetViewProjectionOfView(const View& view, Matrix& out) const
{
    out = view.GetViewProjection();
    return true;
}

// Returns the byte offset of the space in the current buffer and its address through out, or -1
// with a null address. On success the buffer is still locked, so unlocking it is left to the
// caller.
int32_t Renderer::AllocateDynamicVertices(uint32_t n, void** out)
{
    if (out)
        *out = nullptr;
    // Rounds up to a whole number of alignment units, in 64 bits so that a size near the 32-bit
    // limit cannot wrap to a small one.
    const uint64_t size = (static_cast<uint64_t>(n) + DynamicAlignment - 1) / DynamicAlignment * DynamicAlignment;
    platform::GpuBuffer* buffer = GetDynamicVertexBuffer();
    if (!out || n == 0 || !buffer || size > DynamicBufferSize)
        return -1;
    uint32_t& position = m_dynamicPositions[m_frameCounter & 1];
    // After a wrap, in front of the frame's first byte, lie bytes of earlier frames that
    // draws may still read: plain locks there.
    uint32_t flags = m_dynamicLimit == DynamicBufferSize ? platform::GPU_LOCK_NOOVERWRITE : 0u;
    // Take a buffer of 1000 bytes, a frame that began at 600 and a position of 900. A request for
    // 200 would end at 1100, so it wraps to 0 and the limit drops to 600. A later request for 500
    // would end at 700, past that limit, and is refused because a frame wraps once at most.
    if (position + size > m_dynamicLimit) {
        if (m_dynamicBytesUsed == 0) {
            // Nothing of this frame is in the buffer yet: the draws still reading it keep
            // the old storage.
            flags = platform::GPU_LOCK_DISCARD;
            m_dynamicFrameStart = 0;
        } else if (m_dynamicLimit == DynamicBufferSize && size <= m_dynamicFrameStart) {
            // Not a DISCARD: it would drop the frame's bytes that have not been drawn yet.
            flags = 0;
            m_dynamicLimit = m_dynamicFrameStart;
        } else {
            return -1;
        }
        position = 0;
    }
    if (buffer->Lock(position, static_cast<uint32_t>(size), out, flags) != platform::GpuResult::Ok) {
        *out = nullptr;
        return -1;
    }
    const uint32_t offset = position;
    position += static_cast<uint32_t>(size);
    // A value above 0 marks that this frame has data in the buffer, which rules out a DISCARD for
    // its later requests.
    m_dynamicBytesUsed += static_cast<uint32_t>(size);
    return static_cast<int32_t>(offset);
}

platform::GpuBuffer* Renderer::GetDynamicVertexBuffer() const
{
    return m_dynamicBuffers[m_frameCounter & 1];
}

bool Renderer::GetViewProjection(Matrix& out) const
{
    if (!m_currentView)
        return false;
    out = m_currentView->GetViewProjection();
    return true;
}

void Renderer::SetLevelShadowSettings(const LevelShadowSettings* settings)
{
    // The settings are copied, so the caller's structure need not outlive the call. Null turns
    // cascades off from the next GatherVisible.
    m_hasLevelShadowSettings = settings != nullptr;
    m_levelShadowSettings = settings ? *settings : LevelShadowSettings{};
}

SafeRect GetBackBufferSafeRect()
{
    return SafeRectOf(GraphicsDevice::GetBackBufferWidth(), GraphicsDevice::GetBackBufferHeight());
}
