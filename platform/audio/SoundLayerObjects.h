#pragma once

#include "platform/audio/SoundOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

// The objects of the sound layer CreateLayer makes: sounds, channels, events with their
// parameters and categories, groups, projects and the system that owns them all.
namespace platform::audio {

class LayerSystem;
class LayerEvent;
class LayerProject;

constexpr int32_t MaxInstancesPerEvent = 512;

// Millibels to a linear gain clamped to 0..1.
inline float SendGain(int32_t room)
{
    return std::clamp(std::pow(10.0f, static_cast<float>(room) / 2000.0f), 0.0f, 1.0f);
}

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

class LayerChannelGroup final : public ChannelGroup {
public:
    explicit LayerChannelGroup(LayerSystem& system) : m_system(system) { }
    Result setPaused(bool paused) override;
    Result getPaused(bool* paused) override;

    LayerSystem& m_system;
    bool m_paused = false;
};

class LayerCategory final : public EventCategory {
public:
    Result getName(const char** name) override
    {
        if (name == nullptr)
            return ErrInvalidParam;
        *name = m_name.c_str();
        return Ok;
    }
    std::string m_name;
};

class LayerParameter final : public EventParameter {
public:
    Result getInfo(int32_t* index, const char** name) override
    {
        if (index != nullptr)
            *index = m_index;
        if (name != nullptr)
            *name = m_desc->m_name.c_str();
        return Ok;
    }
    Result getRange(float* minimum, float* maximum) override
    {
        if (minimum != nullptr)
            *minimum = m_desc->m_minimum;
        if (maximum != nullptr)
            *maximum = m_desc->m_maximum;
        return Ok;
    }
    Result setValue(float value) override
    {
        if (std::isnan(value))
            return ErrInvalidParam;
        m_value = std::clamp(value, m_desc->m_minimum, m_desc->m_maximum);
        return Ok;
    }
    Result getValue(float* value) override
    {
        if (value == nullptr)
            return ErrInvalidParam;
        *value = m_value;
        return Ok;
    }
    Result keyOff() override
    {
        m_keyedOff = true;
        return Ok;
    }

    const ParameterDesc* m_desc = nullptr;
    int32_t m_index = 0;
    float m_value = 0.0f;
    bool m_keyedOff = false;
};

class LayerGroup;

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

class LayerGroup final : public EventGroup {
public:
    LayerGroup(LayerSystem& system, LayerProject& project, const GroupDesc& desc);

    Result getName(const char** name) override;
    Result getNumEvents(int32_t* count) override;
    Result getEventByIndex(int32_t index, uint32_t mode, Event** event) override;
    Result getNumGroups(int32_t* count) override;
    Result getGroupByIndex(int32_t index, bool cacheEvents, EventGroup** group) override;
    Result setUserData(void* data) override
    {
        m_userData = data;
        return Ok;
    }
    Result getUserData(void** data) override
    {
        if (data == nullptr)
            return ErrInvalidParam;
        *data = m_userData;
        return Ok;
    }

    LayerSystem& m_system;
    const GroupDesc& m_desc;
    std::vector<std::unique_ptr<LayerEvent>> m_infos;
    std::vector<std::vector<std::unique_ptr<LayerEvent>>> m_instances;
    std::vector<std::unique_ptr<LayerGroup>> m_groups;
    void* m_userData = nullptr;
};

class LayerProject final : public EventProject {
public:
    explicit LayerProject(LayerSystem& system) : m_system(system) { }
    ~LayerProject() override;

    Result getName(const char** name) override;
    Result getNumGroups(int32_t* count) override;
    Result getGroupByIndex(int32_t index, bool cacheEvents, EventGroup** group) override;
    Result release() override;

    void Build();
    void SilenceAll(LayerGroup& group);

    LayerSystem& m_system;
    ProjectDesc m_desc;
    std::vector<std::unique_ptr<LayerCategory>> m_categories;
    std::vector<std::unique_ptr<LayerGroup>> m_groups;
};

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

// The plain setters and getters of channels and events: the call is logged and refused
// (ErrInvalidHandle) when the object does not admit it; a getter refuses a null pointer.
template <typename Object, typename Value> Result Write(Object& object, const char* call, Value& field, Value value)
{
    if (!object.Admit(call))
        return ErrInvalidHandle;
    field = value;
    return Ok;
}

template <typename Object, typename Value> Result Read(Object& object, const char* call, const Value& field, Value* out)
{
    if (!object.Admit(call))
        return ErrInvalidHandle;
    if (out == nullptr)
        return ErrInvalidParam;
    *out = field;
    return Ok;
}

} // namespace platform::audio
