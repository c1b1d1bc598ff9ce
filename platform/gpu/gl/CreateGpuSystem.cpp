#include "platform/gpu/gl/Gpu.h"
#include "platform/gpu/headless/Gpu.h"

namespace platform {

GpuSystem* CreateGpuSystem()
{
    if (GlGpuWanted())
        return new GlGpuSystem();
    // The headless system of a run without a display keeps no log: it runs as long as the
    // game.
    auto* system = new HeadlessGpuSystem();
    system->SetRecording(false);
    return system;
}

} // namespace platform
