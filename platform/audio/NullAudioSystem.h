#pragma once

#include "platform/audio/SoundFormats.h"
#include "platform/audio/SoundLayer.h"

#include <string>
#include <vector>

namespace platform::audio {

// What a test holds of a null sound layer: the clock it moves, the failures it injects and
// the log of the layer's calls.
struct NullAudioControl
{
    double m_clock = 0.0;
    bool m_failInit = false;
    bool m_failEventStart = false;
    std::vector<std::string> m_log;

    void Advance(double seconds)
    {
        if (seconds > 0.0)
            m_clock += seconds;
    }
    // Calls of that name in the log.
    int32_t Count(const std::string& call) const;
};

// A sound layer with no output: channels and events end when their length x plays has passed
// on the control's clock. Without a control the clock is the process's monotonic clock and
// nothing is logged.
EventSystem* CreateNullEventSystem(NullAudioControl* control = nullptr);

} // namespace platform::audio
