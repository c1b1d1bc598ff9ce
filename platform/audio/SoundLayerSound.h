#pragma once

#include "platform/audio/SoundOutput.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::audio {

class LayerSystem;

// A sound of the layer: a bank, or one sound of a bank (a stream plays through its one sub-sound).
class LayerSound final : public Sound {
public:
    LayerSound(LayerSystem& system, LayerSound* bank) : m_system(system), m_bank(bank) { }
    ~LayerSound() override;

    Result getNumSubSounds(int32_t* count) override;
    Result getSubSound(int32_t index, Sound** sub) override;
    Result setMode(uint32_t mode) override;
    Result getLength(uint32_t* milliseconds) override;
    Result getOpenState(int32_t* state, bool* starving) override;
    Result release() override;

    LayerSystem& m_system;
    LayerSound* m_bank; // null for a bank
    std::vector<uint8_t> m_data; // banks: the copied data
    std::vector<std::unique_ptr<LayerSound>> m_subSounds;
    uint32_t m_buffer = 0;
    double m_seconds = 0.0;
    uint32_t m_mode = 0;
    uint16_t m_channels = 1;
    // Streams: the output's data (the stream's bank owns it, its one sub-sound plays it).
    StreamData* m_stream = nullptr;

    // 3D data is mono: a stereo sound cannot be placed.
    bool Refuses(uint32_t mode) const { return (mode & Mode3D) != 0 && m_channels > 1; }
    // A stream's length and channels once it is open; false while it cannot play.
    bool StreamPlayable()
    {
        if (m_stream == nullptr)
            return true;
        const int32_t state = m_stream->GetOpenState(nullptr);
        if (state != OpenStateReady && state != OpenStatePlaying)
            return false;
        m_seconds = m_stream->Seconds();
        m_channels = m_stream->Channels();
        return true;
    }
};

} // namespace platform::audio
