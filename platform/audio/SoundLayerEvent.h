#pragma once

#include "platform/audio/SoundFormats.h"
#include "platform/audio/SoundLayer.h"
#include "platform/audio/SoundLayerParameter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio {

class LayerCategory;
class LayerChannel;
class LayerGroup;
class LayerSystem;

// An event of a loaded project: an instance that plays, or the info-only object of its definition.
class LayerEvent final : public Event {
public:
    LayerEvent(LayerSystem& system, LayerGroup& group, const EventDesc& desc, LayerCategory* category, bool info);
    ~LayerEvent() override;

    Result getName(const char** name) override;
    Result start() override;
    Result stop(bool immediate) override;
    Result setPaused(bool paused) override;
    Result getPaused(bool* paused) override;
    Result setMute(bool mute) override;
    Result getMute(bool* mute) override;
    Result setVolume(float volume) override;
    Result getVolume(float* volume) override;
    Result set3DAttributes(const Vector3* position, const Vector3* velocity, const Vector3* orientation) override;
    Result setReverbProperties(const ReverbChannelProperties& properties) override;
    Result setPropertyByIndex(int32_t index, const void* value) override;
    Result getPropertyByIndex(int32_t index, void* value) override;
    Result setUserData(void* data) override;
    Result getUserData(void** data) override;
    Result setCallback(EventCallback callback, void* userData) override;
    Result getCategory(EventCategory** category) override;
    Result getNumParameters(int32_t* count) override;
    Result getParameter(const char* name, EventParameter** parameter) override;
    Result getParameterByIndex(int32_t index, EventParameter** parameter) override;

    // Logs a call; false for an info-only event, which refuses it.
    bool Admit(const char* call);
    // Sends the state to the playing channel after a change that succeeded; returns the
    // change's result.
    Result PushAfter(Result result);
    // Back to the state of a fresh instance.
    void Reset();
    // The channel ended: event finished, then the sound definition's release unless the
    // event started again.
    void OnChannelEnd();
    // The silent play of an event with no sound ended.
    void Finish();
    // Plays the sound its definition was given (null: silently) and reports the definition
    // started.
    void Begin(Sound* sound);
    // Asks again for the sound of a definition whose stream was still opening; false while
    // it still is.
    bool RetryWave();
    // Stops without callbacks (the project goes).
    void Silence();
    Result Callback(int32_t type, void* param1, void* param2)
    {
        return m_callback != nullptr ? m_callback(this, type, param1, param2, m_callbackData) : Ok;
    }

    LayerSystem& m_system;
    LayerGroup& m_group;
    const EventDesc& m_desc;
    LayerCategory* m_category;
    bool m_info;
    bool m_inUse = false;
    bool m_playing = false;
    bool m_silentPlay = false;
    float m_volume;
    int32_t m_priority;
    uint32_t m_mode;
    float m_minDistance;
    float m_maxDistance;
    float m_doppler;
    int32_t m_userFlag = 0;
    Vector3 m_position;
    bool m_paused = false;
    bool m_muted = false;
    void* m_userData = nullptr;
    EventCallback m_callback = nullptr;
    void* m_callbackData = nullptr;
    ReverbChannelProperties m_reverb[2];
    bool m_hasReverb[2] = {false, false};
    std::vector<LayerParameter> m_parameters;
    LayerChannel* m_channel = nullptr;
    Sound* m_sound = nullptr;
    uint32_t m_waveCursor = 0;
    // The wave of the definition that waits for its stream.
    size_t m_wave = 0;
};

} // namespace platform::audio
