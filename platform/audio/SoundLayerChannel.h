#pragma once

#include "platform/audio/SoundOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform::audio {

class LayerEvent;
class LayerSound;
class LayerSystem;

// Millibels to a linear gain clamped to 0..1.
inline float SendGain(int32_t room)
{
    return std::clamp(std::pow(10.0f, static_cast<float>(room) / 2000.0f), 0.0f, 1.0f);
}

// A channel that plays one sound of the layer, alone or for an event.
class LayerChannel final : public Channel {
public:
    explicit LayerChannel(LayerSystem& system) : m_system(system) { }

    Result stop() override;
    Result setPaused(bool paused) override;
    Result getPaused(bool* paused) override;
    Result setMute(bool mute) override;
    Result getMute(bool* mute) override;
    Result setVolume(float volume) override;
    Result getVolume(float* volume) override;
    Result setPan(float pan) override;
    Result setPriority(int32_t priority) override;
    Result setMode(uint32_t mode) override;
    Result setLoopCount(int32_t count) override;
    Result set3DAttributes(const Vector3* position, const Vector3* velocity) override;
    Result set3DDopplerLevel(float level) override;
    Result setReverbProperties(const ReverbChannelProperties& properties) override;
    Result setUserData(void* data) override;
    Result getUserData(void** data) override;
    Result setCallback(ChannelCallback callback) override;
    Result isPlaying(bool* playing) override;
    Result getEvent(Event** event) override;

    bool Is3D() const { return (m_mode & Mode3D) != 0; }
    // Logs a call; false when the channel no longer plays, so the call is refused.
    bool Admit(const char* call);
    // Sends the state to the output after a change that succeeded; returns the change's result.
    Result PushAfter(Result result);
    // Sends the state to the output.
    void Push();
    // The source goes when the loop count changes, so that it plays the new count.
    void Reacquire();

    LayerSystem& m_system;
    bool m_active = false;
    uint32_t m_serial = 0;
    LayerSound* m_sound = nullptr;
    LayerEvent* m_event = nullptr;
    void* m_userData = nullptr;
    ChannelCallback m_callback = nullptr;
    bool m_paused = false;
    bool m_muted = false;
    float m_volume = 1.0f;
    float m_pan = 0.0f;
    int32_t m_priority = 128;
    uint32_t m_mode = Mode2D;
    int32_t m_loopCount = 0;
    Vector3 m_position;
    float m_doppler = 1.0f;
    float m_rolloff = 1.0f;
    // The position moved since the roll-off was evaluated: the next push evaluates it, at the
    // latest the update, which sends positions once a frame.
    bool m_rolloffStale = false;
    float m_sends[2] = {0.0f, 0.0f};
    double m_played = 0.0;
    uint32_t m_source = 0;
    float m_gain = 0.0f;
};

} // namespace platform::audio
