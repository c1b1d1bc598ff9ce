#pragma once

#include "platform/audio/SoundFormats.h"
#include "platform/audio/SoundLayer.h"

#include <map>
#include <string>
#include <vector>

namespace platform::audio {

// What a null layer's stream of one path reports; a test changes it at any time.
struct NullStreamScript
{
    // The open state answered after the first loadingPolls answers of OpenStateLoading.
    int32_t m_openState = OpenStateReady;
    int32_t m_loadingPolls = 0;
    bool m_starving = false;
    double m_seconds = 1.0;
    uint16_t m_channels = 1;
};

// What a test holds of a null sound layer: the clock it moves, the streams it scripts, the
// failures it injects and the log of the layer's calls.
struct NullAudioControl
{
    double m_clock = 0.0;
    // Streams by path; a path not named here cannot be opened.
    std::map<std::string, NullStreamScript> m_streams;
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
