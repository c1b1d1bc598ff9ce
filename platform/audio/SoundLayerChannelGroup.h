#pragma once

#include "platform/audio/SoundLayer.h"

namespace platform::audio {

class LayerSystem;

// The master channel group: pauses every channel at once.
class LayerChannelGroup final : public ChannelGroup {
public:
    explicit LayerChannelGroup(LayerSystem& system) : m_system(system) { }
    Result setPaused(bool paused) override;
    Result getPaused(bool* paused) override;

    LayerSystem& m_system;
    bool m_paused = false;
};

} // namespace platform::audio
