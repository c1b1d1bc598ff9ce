/*
 * Adjusts the display settings held in the registry to values the device lists, and tells the
 * caller whether anything was altered. Screen size and refresh rate are matched against the
 * display modes, anti-aliasing against the multisample types for one colour format, and
 * anisotropic filtering is only clamped to a range. Writes go through one helper that skips values
 * already right, so a second run with the same device lists reports no change.
 */
#include "render/Renderer.h"

#include "core/Registry.h"
#include "core/RegistryHandle.h"
#include "engine/entity/StaticConfig.h"
#include "platform/gpu/Types.h"
#include "render/GraphicsDevice.h"

#include <algorithm>

namespace {

int64_t Distance(int64_t a, int64_t b)
{
    // Subtracting the smaller from the larger in 64 bits keeps the gap between two 32-bit settings
    // from overflowing.
    return a > b ? a - b : b - a;
}

// Sets the handle's int to value; true when that changed it.
bool Change(const RegistryHandle& handle, int32_t value)
{
    // A handle without a value is passed over and counts as unchanged.
    if (handle.GetValue() == nullptr || handle.GetInt() == value)
        return false;
    handle.GetValue()->SetInt(value);
    return true;
}

} // namespace

bool Renderer::FitDisplaySettings()
{
    bool changed = false;
    int32_t count = 0;
    const platform::DisplayMode* modes = GraphicsDevice::GetDisplayModes(count);
    if (modes != nullptr && count > 0) {
        const int64_t width = StaticConfig::ScreenWidth().GetInt();
        const int64_t height = StaticConfig::ScreenHeight().GetInt();
        const int64_t rate = StaticConfig::RefreshRate().GetInt();
        // The nearest size first (the first of equals), then the nearest rate of that size.
        const platform::DisplayMode* best = nullptr;
        for (int32_t i = 0; i < count; ++i) {
            const platform::DisplayMode& mode = modes[i];
            const int64_t off = Distance(mode.width, width) + Distance(mode.height, height);
            const bool sameSize = best != nullptr && mode.width == best->width && mode.height == best->height;
            // For a wanted 1900 x 1000 at 75, 1920 x 1080 at 60 is off by 20 + 80 = 100. The same
            // size at 85 then replaces it (10 against 15), while one at 90 would tie and lose.
            if (best == nullptr || off < Distance(best->width, width) + Distance(best->height, height) ||
                (sameSize && rate > 0 && Distance(mode.refreshRate, rate) < Distance(best->refreshRate, rate)))
                best = &mode;
        }
        // Using |= runs each Change even after an earlier one returned true; a chained || would
        // skip the later settings.
        changed |= Change(StaticConfig::ScreenWidth(), static_cast<int32_t>(best->width));
        changed |= Change(StaticConfig::ScreenHeight(), static_cast<int32_t>(best->height));
        if (rate > 0)
            changed |= Change(StaticConfig::RefreshRate(), static_cast<int32_t>(best->refreshRate));
    }

    const int32_t antiAliasing = StaticConfig::AntiAliasing().GetInt();
    if (antiAliasing != 0) {
        uint32_t listed[GraphicsDevice::MsaaModeCapacity];
        uint32_t listedCount = 0;
        GraphicsDevice::GetMsaaModes(platform::GPU_FORMAT_A8R8G8B8, listed, listedCount);
        // Stays 0 for a negative setting or when no nonzero type is listed. With 2, 4 and 8 listed
        // and 6 wanted, 2 is taken first, 4 is nearer, and 8 only ties with 4, so 4 is kept.
        int32_t fitted = 0;
        if (antiAliasing > 0) {
            for (uint32_t i = 0; i < listedCount; ++i) {
                const auto type = static_cast<int32_t>(listed[i]);
                if (type != 0 && (fitted == 0 || Distance(type, antiAliasing) < Distance(fitted, antiAliasing)))
                    fitted = type;
            }
        }
        changed |= Change(StaticConfig::AntiAliasing(), fitted);
    }

    changed |= Change(StaticConfig::AnisotropicFiltering(),
                      std::clamp(StaticConfig::AnisotropicFiltering().GetInt(), 1, MaxAnisotropy));
    return changed;
}
