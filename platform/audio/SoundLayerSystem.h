#pragma once

#include "platform/audio/SoundLayerChannel.h"
#include "platform/audio/SoundLayerChannelGroup.h"
#include "platform/audio/SoundOutput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

class LayerEvent;
class LayerProject;
class LayerSound;

// The system CreateLayer makes: it owns the channels, the loaded projects and sounds, and sends
// what plays to the output.
class LayerSystem final : public System, public EventSystem {
public:
    LayerSystem(SoundOutput* output, std::vector<std::string>* log, const bool* failEventStart)
        : m_output(output), m_log(log), m_failEventStart(failEventStart), m_master(*this)
    { }
    ~LayerSystem() override;

    // EventSystem.
    Result init(int32_t maxChannels, uint32_t flags, void* extraDriverData, uint32_t eventFlags) override;
    Result getSystemObject(System** system) override;
    Result getVersion(uint32_t* version) override;
    Result load(const void* data, uint32_t length, EventProject** project) override;
    Result update() override;
    Result set3DListenerAttributes(int32_t listener, const Vector3* position, const Vector3* velocity,
                                   const Vector3* forward, const Vector3* up) override;
    Result setReverbProperties(const ReverbProperties& properties) override;
    Result release() override;

    // System.
    Result set3DRolloffCallback(RolloffCallback callback) override;
    Result setSpeakerMode(int32_t mode) override;
    Result createSound(const void* data, uint32_t mode, const CreateSoundInfo* info, Sound** sound) override;
    Result createStream(const char* path, uint32_t mode, const CreateSoundInfo* info, Sound** sound) override;
    Result playSound(Sound* sound, bool paused, Channel** channel) override;
    Result getMasterChannelGroup(ChannelGroup** group) override;

    void Log(const char* call)
    {
        if (m_log != nullptr)
            m_log->emplace_back(call);
    }
    // A channel for a sound of the layer (events use it with their own settings); null when
    // every channel is in use.
    LayerChannel* StartChannel(LayerSound* sound, LayerEvent* event, bool paused);
    // Takes the channel out of play without callbacks.
    void EndChannel(LayerChannel* channel);
    void ComputeRolloff(LayerChannel* channel);
    // Silently ends every channel that plays the sound.
    void ForgetSound(LayerSound* sound);
    bool MasterPaused() const { return m_master.m_paused; }
    bool FailEventStart() const { return m_failEventStart != nullptr && *m_failEventStart; }

    SoundOutput* m_output;
    std::vector<std::string>* m_log;
    const bool* m_failEventStart;
    bool m_initialized = false;
    bool m_lost = false;
    int32_t m_maxChannels = 0;
    double m_lastUpdate = 0.0;
    RolloffCallback m_rolloff = nullptr;
    Vector3 m_listener;
    LayerChannelGroup m_master;
    std::vector<std::unique_ptr<LayerChannel>> m_channels;
    std::vector<LayerChannel*> m_free;
    std::vector<LayerChannel*> m_playing;
    std::vector<LayerEvent*> m_silentEvents;
    // Events whose sound definition waits for its stream to open.
    std::vector<LayerEvent*> m_waitingEvents;
    std::vector<LayerProject*> m_projects;
    std::vector<LayerSound*> m_sounds;
    uint32_t m_serial = 0;
};

} // namespace platform::audio
