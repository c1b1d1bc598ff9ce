/*
 * Describes the first display as the one adapter and makes devices on an SDL window. The mode
 * queries rebuild the same list from the desktop mode on each call, so a count and the indices
 * below it agree while the desktop mode stays as it is. CreateDevice makes the GL contexts, loads
 * the entry points with the first one current and hands both to the new device. The system counts
 * its live devices and deletes itself once it has been released and none are left, whichever comes
 * last.
 */
#include "platform/gpu/gl/Gpu.h"

#include "platform/gpu/Rules.h"
#include "platform/gpu/gl/Formats.h"
#include "platform/window/XErrorGuard.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Contexts of a multithreaded device: the creating thread's, the render thread's and one
// more.
constexpr int MultithreadedContexts = 3;

// False when SDL cannot read the desktop mode; mode is then left untouched.
bool DesktopMode(DisplayMode& mode)
{
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return false;
    mode = DisplayMode{static_cast<uint32_t>(desktop.w), static_cast<uint32_t>(desktop.h),
                       static_cast<uint32_t>(desktop.refresh_rate), GPU_FORMAT_X8R8G8B8};
    return true;
}

void DeleteContexts(const std::vector<void*>& contexts)
{
    for (void* context : contexts)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

} // namespace

// The shared state is copied before the mutex is taken and, since m_guard is declared after it,
// let go only after the unlock. A resource can therefore delete itself under this lock without
// taking the mutex with it.
GlLock::GlLock(const std::shared_ptr<GlGpuShared>& shared) : m_shared(shared), m_guard(shared->mutex)
{
    m_current = m_shared->device != nullptr && m_shared->device->MakeCurrent();
}

// Empty when the desktop mode cannot be read. On a 1920x1200 desktop a 1600x1280 mode is left out
// for its height alone, though its width fits.
std::vector<DisplayMode> GlGpuSystem::Modes() const
{
    std::vector<DisplayMode> modes;
    DisplayMode desktop;
    if (!DesktopMode(desktop))
        return modes;
    bool desktopListed = false;
    for (DisplayMode mode : GpuCommonModes()) {
        if (mode.width > desktop.width || mode.height > desktop.height)
            continue;
        if (mode.width == desktop.width && mode.height == desktop.height) {
            // The common mode of the desktop's size takes the display's real refresh rate and
            // stands for the desktop, which is then not added a second time.
            mode.refreshRate = desktop.refreshRate;
            desktopListed = true;
        }
        modes.push_back(mode);
    }
    if (!desktopListed)
        modes.push_back(desktop);
    return modes;
}

bool GlGpuSystem::GetAdapterDisplayMode(uint32_t adapter, DisplayMode& mode)
{
    return adapter == 0 && DesktopMode(mode);
}

uint32_t GlGpuSystem::GetAdapterModeCount(uint32_t adapter, uint32_t format)
{
    if (adapter != 0 || format != GPU_FORMAT_X8R8G8B8)
        return 0;
    return static_cast<uint32_t>(Modes().size());
}

// An index past the end gives false, so a caller may also count up until it fails.
bool GlGpuSystem::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& mode)
{
    if (adapter != 0 || format != GPU_FORMAT_X8R8G8B8)
        return false;
    const std::vector<DisplayMode> modes = Modes();
    if (index >= modes.size())
        return false;
    mode = modes[index];
    return true;
}

bool GlGpuSystem::GetAdapterMonitorRect(uint32_t adapter, MonitorRect& rect)
{
    SDL_Rect bounds;
    if (adapter != 0 || SDL_GetDisplayBounds(0, &bounds) != 0)
        return false;
    // SDL gives a position and a size, the rectangle wants edges: x 1920 with width 1280 gives
    // left 1920 and right 3200.
    rect = MonitorRect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    return true;
}

// The same handle GetAdapterMonitor gives for adapter 0, whatever the window.
MonitorHandle GlGpuSystem::MonitorFromWindow(WindowHandle window)
{
    (void)window;
    return 1;
}

GpuResult GlGpuSystem::CheckDeviceFormat(uint32_t adapter, uint32_t adapterFormat, uint32_t usage,
                                         GpuResourceType resourceType, uint32_t format)
{
    (void)adapterFormat;
    (void)usage;
    (void)resourceType;
    if (adapter != 0)
        return GpuResult::InvalidCall;
    GlTextureFormat glFormat;
    // The NULL format is let through by name, because it has no GL form to look up.
    return format == GPU_FORMAT_NULL || GlTextureFormatOf(format, glFormat) ? GpuResult::Ok : GpuResult::NotAvailable;
}

GpuResult GlGpuSystem::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t format, bool windowed,
                                                  uint32_t multiSampleType)
{
    (void)windowed;
    if (adapter != 0)
        return GpuResult::InvalidCall;
    GlTextureFormat glFormat;
    const bool typeListed = multiSampleType == 0 || multiSampleType == 2 || multiSampleType == 4;
    return typeListed && GlTextureFormatOf(format, glFormat) ? GpuResult::Ok : GpuResult::NotAvailable;
}

// Once out is known to be usable it is set to null, so every later failure leaves the caller a
// null device. Contexts made before a failure are deleted again here; on success the device takes
// them over.
GpuResult GlGpuSystem::CreateDevice(uint32_t adapter, uint32_t flags, const PresentParameters& parameters,
                                    GpuDevice** out)
{
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    if (adapter != 0 || parameters.window == kNoWindow || !GpuParametersUsable(parameters))
        return GpuResult::InvalidCall;
    SDL_Window* window = IsXConnectionLost() ? nullptr : SDL_GetWindowFromID(parameters.window);
    if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0)
        return GpuResult::NotAvailable;
    // Held until the contexts are made: a window closed from outside half-way would crash SDL.
    XServerHold hold(window);
    if (!hold.WindowAlive())
        return GpuResult::NotAvailable;

    // SDL attributes are global and are read when a context is created, so they must be set before
    // the first SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The UI's masks draw into the stencil of the window's own buffer.
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // The first context must not share with whatever context happens to be current.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    std::vector<void*> contexts;
    SDL_GLContext first = SDL_GL_CreateContext(window);
    if (first == nullptr) {
        std::fprintf(stderr, "OpenGL 3.3: %s\n", SDL_GetError());
        return GpuResult::NotAvailable;
    }
    contexts.push_back(first);
    // The other contexts share the first one's objects; each is made here, so none is
    // current on another thread yet.
    const int count = (flags & GPU_CREATE_MULTITHREADED) != 0 ? MultithreadedContexts : 1;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    for (int i = 1; i < count; ++i) {
        // SDL shares with the current context, and creating a context makes the new one current,
        // so the first is made current again before each creation.
        SDL_GL_MakeCurrent(window, first);
        SDL_GLContext shared = SDL_GL_CreateContext(window);
        // A short list is caught by the size check below, which gives up the whole device.
        if (shared == nullptr)
            break;
        contexts.push_back(shared);
    }
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Loading the entry points, the extension query and the swap interval all need a current
    // context, and the device's constructor expects the first one.
    SDL_GL_MakeCurrent(window, first);

    auto shared = std::make_shared<GlGpuShared>();
    const char* missing = nullptr;
    // Load is not reached when a context is lacking; missing then stays null and nothing is
    // printed.
    if (static_cast<int>(contexts.size()) != count || !shared->gl.Load(missing)) {
        if (missing)
            std::fprintf(stderr, "OpenGL: no %s\n", missing);
        SDL_GL_MakeCurrent(window, nullptr);
        DeleteContexts(contexts);
        return GpuResult::NotAvailable;
    }
    shared->srgbDecode = SDL_GL_ExtensionSupported("GL_EXT_texture_sRGB_decode") == SDL_TRUE;
    // The top bit of the interval asks for swaps that do not wait for the display; any other value
    // waits for one refresh.
    const bool immediate = (parameters.presentationInterval & 0x80000000u) != 0;
    SDL_GL_SetSwapInterval(immediate ? 0 : 1);
    ++m_liveDevices;
    *out = new GlGpuDevice(this, std::move(shared), window, std::move(contexts), parameters, flags);
    return GpuResult::Ok;
}

// With devices still alive the system stays, since they call OnDeviceReleased on it later; the
// last of those calls deletes it.
void GlGpuSystem::Release()
{
    m_released = true;
    if (m_liveDevices == 0)
        delete this;
}

// May delete the system, so a device must not use it after this call.
void GlGpuSystem::OnDeviceReleased()
{
    --m_liveDevices;
    if (m_released && m_liveDevices == 0)
        delete this;
}

} // namespace platform
