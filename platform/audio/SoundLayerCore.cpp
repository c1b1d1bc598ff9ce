#include "platform/audio/SoundOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>

namespace platform::audio {

namespace {

class LayerSystem;
class LayerEvent;
class LayerProject;

constexpr int32_t MaxInstancesPerEvent = 512;

// Millibels to a linear gain clamped to 0..1.
float SendGain(int32_t room)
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

// --- sounds

LayerSound::~LayerSound()
{
    m_system.ForgetSound(this);
    if (m_buffer != 0)
        m_system.m_output->DeleteBuffer(m_buffer);
    if (m_bank == nullptr) {
        m_subSounds.clear();
        if (m_stream != nullptr)
            m_system.m_output->DestroyStream(m_stream);
        auto& sounds = m_system.m_sounds;
        sounds.erase(std::remove(sounds.begin(), sounds.end(), this), sounds.end());
    }
}

Result LayerSound::getNumSubSounds(int32_t* count)
{
    m_system.Log("Sound::getNumSubSounds");
    if (count == nullptr)
        return ErrInvalidParam;
    *count = static_cast<int32_t>(m_subSounds.size());
    return Ok;
}

Result LayerSound::getSubSound(int32_t index, Sound** sub)
{
    m_system.Log("Sound::getSubSound");
    if (sub == nullptr)
        return ErrInvalidParam;
    *sub = index >= 0 && index < static_cast<int32_t>(m_subSounds.size()) ? m_subSounds[index].get() : nullptr;
    return *sub != nullptr ? Ok : ErrInvalidParam;
}

Result LayerSound::setMode(uint32_t mode)
{
    m_system.Log("Sound::setMode");
    m_mode = mode;
    return Ok;
}

Result LayerSound::getLength(uint32_t* milliseconds)
{
    if (milliseconds == nullptr)
        return ErrInvalidParam;
    *milliseconds = static_cast<uint32_t>(m_seconds * 1000.0);
    return Ok;
}

Result LayerSound::getOpenState(int32_t* state, bool* starving)
{
    m_system.Log("Sound::getOpenState");
    const int32_t current = m_stream != nullptr ? m_stream->GetOpenState(starving) : OpenStateReady;
    if (m_stream == nullptr && starving != nullptr)
        *starving = false;
    if (state != nullptr)
        *state = current;
    return current == OpenStateError ? ErrFileNotFound : Ok;
}

Result LayerSound::release()
{
    m_system.Log("Sound::release");
    if (m_bank == nullptr)
        delete this;
    return Ok;
}

// --- channels

void LayerChannel::Push()
{
    if (m_rolloffStale)
        m_system.ComputeRolloff(this);
    const bool paused = m_paused || m_system.MasterPaused() || (m_event != nullptr && m_event->m_paused);
    const bool muted = m_muted || (m_event != nullptr && m_event->m_muted);
    m_gain = muted ? 0.0f : std::clamp(m_volume * (Is3D() ? m_rolloff : 1.0f), 0.0f, 1.0f);
    if (m_source == 0)
        return;
    if (Is3D()) {
        m_system.m_output->SetSource(m_source, m_gain, false, m_position, paused);
    } else {
        const float pan = std::clamp(m_pan, -1.0f, 1.0f);
        m_system.m_output->SetSource(m_source, m_gain, true, Vector3{pan, 0.0f, -std::sqrt(1.0f - pan * pan)}, paused);
    }
}

void LayerChannel::Reacquire()
{
    if (m_source != 0)
        m_system.m_output->ReleaseSource(m_source);
    if (m_system.m_lost)
        m_source = 0;
    else if (m_sound->m_stream != nullptr)
        m_source = m_system.m_output->AcquireStreamSource(m_sound->m_stream, m_loopCount);
    else
        m_source = m_sound->m_buffer != 0 ? m_system.m_output->AcquireSource(m_sound->m_buffer, m_loopCount) : 0;
    for (int32_t i = 0; i < 2 && m_source != 0; ++i)
        m_system.m_output->SetSend(m_source, i, m_sends[i]);
    Push();
}

bool LayerChannel::Admit(const char* call)
{
    m_system.Log(call);
    return m_active;
}

Result LayerChannel::PushAfter(Result result)
{
    if (result == Ok)
        Push();
    return result;
}

Result LayerChannel::stop()
{
    if (!Admit("Channel::stop"))
        return ErrInvalidHandle;
    m_system.EndChannel(this);
    return Ok;
}

Result LayerChannel::setPaused(bool paused)
{
    return PushAfter(Write(*this, "Channel::setPaused", m_paused, paused));
}

Result LayerChannel::getPaused(bool* paused)
{
    return Read(*this, "Channel::getPaused", m_paused, paused);
}

Result LayerChannel::setMute(bool mute)
{
    return PushAfter(Write(*this, "Channel::setMute", m_muted, mute));
}

Result LayerChannel::getMute(bool* mute)
{
    return Read(*this, "Channel::getMute", m_muted, mute);
}

Result LayerChannel::setVolume(float volume)
{
    if (!Admit("Channel::setVolume"))
        return ErrInvalidHandle;
    if (std::isnan(volume))
        return ErrInvalidParam;
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    Push();
    return Ok;
}

Result LayerChannel::getVolume(float* volume)
{
    return Read(*this, "Channel::getVolume", m_volume, volume);
}

Result LayerChannel::setPan(float pan)
{
    if (!Admit("Channel::setPan"))
        return ErrInvalidHandle;
    if (std::isnan(pan))
        return ErrInvalidParam;
    m_pan = std::clamp(pan, -1.0f, 1.0f);
    Push();
    return Ok;
}

Result LayerChannel::setPriority(int32_t priority)
{
    return Write(*this, "Channel::setPriority", m_priority, priority);
}

Result LayerChannel::setMode(uint32_t mode)
{
    if (!Admit("Channel::setMode"))
        return ErrInvalidHandle;
    if (m_sound->Refuses(mode))
        return ErrFormat;
    m_mode = mode;
    if (Is3D())
        m_system.ComputeRolloff(this);
    Push();
    return Ok;
}

Result LayerChannel::setLoopCount(int32_t count)
{
    if (!Admit("Channel::setLoopCount"))
        return ErrInvalidHandle;
    const int32_t loopCount = count < 0 ? -1 : count;
    if (loopCount != m_loopCount) {
        m_loopCount = loopCount;
        Reacquire();
    }
    return Ok;
}

Result LayerChannel::set3DAttributes(const Vector3* position, const Vector3* velocity)
{
    if (!Admit("Channel::set3DAttributes"))
        return ErrInvalidHandle;
    (void)velocity;
    if (position != nullptr)
        m_position = *position;
    if (Is3D())
        m_rolloffStale = true;
    else
        Push();
    return Ok;
}

Result LayerChannel::set3DDopplerLevel(float level)
{
    return Write(*this, "Channel::set3DDopplerLevel", m_doppler, level);
}

Result LayerChannel::setReverbProperties(const ReverbChannelProperties& properties)
{
    if (!Admit("Channel::setReverbProperties"))
        return ErrInvalidHandle;
    for (int32_t i = 0; i < 2; ++i) {
        if ((properties.Flags & (ReverbChannelInstance0 << i)) == 0)
            continue;
        m_sends[i] = SendGain(properties.Room);
        if (m_source != 0)
            m_system.m_output->SetSend(m_source, i, m_sends[i]);
    }
    return Ok;
}

Result LayerChannel::setUserData(void* data)
{
    return Write(*this, "Channel::setUserData", m_userData, data);
}

Result LayerChannel::getUserData(void** data)
{
    return Read(*this, "Channel::getUserData", m_userData, data);
}

Result LayerChannel::setCallback(ChannelCallback callback)
{
    return Write(*this, "Channel::setCallback", m_callback, callback);
}

Result LayerChannel::isPlaying(bool* playing)
{
    if (playing == nullptr)
        return ErrInvalidParam;
    *playing = m_active;
    return Ok;
}

Result LayerChannel::getEvent(Event** event)
{
    if (!Admit("Channel::getEvent"))
        return ErrInvalidHandle;
    if (event == nullptr)
        return ErrInvalidParam;
    *event = m_event;
    return m_event != nullptr ? Ok : ErrInvalidParam;
}

Result LayerChannelGroup::setPaused(bool paused)
{
    m_system.Log("ChannelGroup::setPaused");
    m_paused = paused;
    for (LayerChannel* channel : m_system.m_playing)
        channel->Push();
    return Ok;
}

Result LayerChannelGroup::getPaused(bool* paused)
{
    m_system.Log("ChannelGroup::getPaused");
    if (paused == nullptr)
        return ErrInvalidParam;
    *paused = m_paused;
    return Ok;
}

// --- events

LayerEvent::LayerEvent(LayerSystem& system, LayerGroup& group, const EventDesc& desc, LayerCategory* category,
                       bool info)
    : m_system(system), m_group(group), m_desc(desc), m_category(category), m_info(info)
{
    m_parameters.resize(desc.m_parameters.size());
    for (size_t i = 0; i < m_parameters.size(); ++i) {
        m_parameters[i].m_desc = &desc.m_parameters[i];
        m_parameters[i].m_index = static_cast<int32_t>(i);
    }
    Reset();
}

LayerEvent::~LayerEvent()
{
    Silence();
}

void LayerEvent::Reset()
{
    m_volume = m_desc.m_volume;
    m_priority = m_desc.m_priority;
    m_mode = m_desc.m_mode;
    m_minDistance = m_desc.m_minDistance;
    m_maxDistance = m_desc.m_maxDistance;
    m_doppler = m_desc.m_dopplerScale;
    m_userFlag = 0;
    m_position = Vector3();
    m_paused = false;
    m_muted = false;
    m_userData = nullptr;
    m_callback = nullptr;
    m_callbackData = nullptr;
    m_hasReverb[0] = m_hasReverb[1] = false;
    for (LayerParameter& parameter : m_parameters) {
        parameter.m_value = parameter.m_desc->m_minimum;
        parameter.m_keyedOff = false;
    }
    m_sound = nullptr;
}

void LayerEvent::Silence()
{
    if (m_channel != nullptr)
        m_system.EndChannel(m_channel);
    m_channel = nullptr;
    for (std::vector<LayerEvent*>* list : {&m_system.m_silentEvents, &m_system.m_waitingEvents})
        list->erase(std::remove(list->begin(), list->end(), this), list->end());
    m_playing = false;
    m_silentPlay = false;
    m_inUse = false;
}

Result LayerEvent::getName(const char** name)
{
    if (name == nullptr)
        return ErrInvalidParam;
    *name = m_desc.m_name.c_str();
    return Ok;
}

Result LayerEvent::start()
{
    m_system.Log("Event::start");
    if (m_info || !m_inUse)
        return ErrInvalidHandle;
    if (m_system.FailEventStart())
        return ErrEventFailed;
    if (m_channel != nullptr)
        m_system.EndChannel(m_channel);
    m_channel = nullptr;
    m_playing = true;
    auto& waiting = m_system.m_waitingEvents;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    Sound* sound = nullptr;
    Result created = Ok;
    if (!m_desc.m_waves.empty()) {
        m_wave = m_waveCursor++ % m_desc.m_waves.size();
        Sound* given = nullptr;
        created = Callback(EventCallbackSoundDefCreate, const_cast<char*>(m_desc.m_waves[m_wave].c_str()), &given);
        if (created == Ok)
            sound = given;
    }
    if (!m_playing)
        return Ok; // stopped from inside the callback
    if (created == ErrNotReady) {
        // The definition's stream is still opening: it is asked again at every update.
        waiting.push_back(this);
        return Ok;
    }
    Begin(sound);
    return Ok;
}

bool LayerEvent::RetryWave()
{
    Sound* given = nullptr;
    const Result created =
        Callback(EventCallbackSoundDefCreate, const_cast<char*>(m_desc.m_waves[m_wave].c_str()), &given);
    if (!m_playing || !m_inUse)
        return true; // stopped from inside the callback
    if (created == ErrNotReady)
        return false;
    Begin(created == Ok ? given : nullptr);
    return true;
}

void LayerEvent::Begin(Sound* sound)
{
    m_sound = sound;
    auto* layerSound = static_cast<LayerSound*>(sound);
    if (layerSound != nullptr && layerSound->StreamPlayable() && layerSound->m_seconds > 0.0 &&
        !layerSound->Refuses(m_mode)) {
        m_channel = m_system.StartChannel(layerSound, this, true);
        if (m_channel != nullptr) {
            m_channel->m_userData = this;
            m_channel->m_mode = m_mode;
            m_channel->m_loopCount = m_desc.m_looping ? -1 : 0;
            m_channel->m_volume = std::clamp(m_volume, 0.0f, 1.0f);
            m_channel->m_position = m_position;
            m_channel->m_priority = m_priority;
            for (int32_t i = 0; i < 2; ++i)
                if (m_hasReverb[i])
                    m_channel->m_sends[i] = SendGain(m_reverb[i].Room);
            m_channel->Reacquire();
            m_system.ComputeRolloff(m_channel);
            m_channel->m_paused = false;
            m_channel->Push();
        }
    }
    if (m_channel == nullptr && !m_desc.m_looping) {
        // Nothing to hear: the event ends in the next update.
        m_silentPlay = true;
        m_system.m_silentEvents.push_back(this);
    }
    Callback(EventCallbackSoundDefStart, nullptr, nullptr);
}

void LayerEvent::OnChannelEnd()
{
    m_channel = nullptr;
    Finish();
}

void LayerEvent::Finish()
{
    m_playing = false;
    m_silentPlay = false;
    Sound* sound = m_sound;
    Callback(EventCallbackFinished, nullptr, nullptr);
    if (m_playing || !m_inUse)
        return;
    m_sound = nullptr;
    if (sound != nullptr)
        Callback(EventCallbackSoundDefRelease, sound, nullptr);
    if (!m_playing)
        m_inUse = false;
}

bool LayerEvent::Admit(const char* call)
{
    m_system.Log(call);
    return !m_info;
}

Result LayerEvent::PushAfter(Result result)
{
    if (result == Ok && m_channel != nullptr)
        m_channel->Push();
    return result;
}

Result LayerEvent::stop(bool immediate)
{
    (void)immediate;
    if (!Admit("Event::stop"))
        return ErrInvalidHandle;
    if (!m_inUse)
        return Ok;
    Sound* sound = m_sound;
    Silence();
    m_sound = nullptr;
    if (sound != nullptr)
        Callback(EventCallbackSoundDefRelease, sound, nullptr);
    return Ok;
}

Result LayerEvent::setPaused(bool paused)
{
    return PushAfter(Write(*this, "Event::setPaused", m_paused, paused));
}

Result LayerEvent::getPaused(bool* paused)
{
    return Read(*this, "Event::getPaused", m_paused, paused);
}

Result LayerEvent::setMute(bool mute)
{
    return PushAfter(Write(*this, "Event::setMute", m_muted, mute));
}

Result LayerEvent::getMute(bool* mute)
{
    return Read(*this, "Event::getMute", m_muted, mute);
}

Result LayerEvent::setVolume(float volume)
{
    if (!Admit("Event::setVolume"))
        return ErrInvalidHandle;
    if (std::isnan(volume))
        return ErrInvalidParam;
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_channel != nullptr) {
        m_channel->m_volume = m_volume;
        m_channel->Push();
    }
    return Ok;
}

Result LayerEvent::getVolume(float* volume)
{
    m_system.Log("Event::getVolume");
    if (volume == nullptr)
        return ErrInvalidParam;
    *volume = m_volume;
    return Ok;
}

Result LayerEvent::set3DAttributes(const Vector3* position, const Vector3* velocity, const Vector3* orientation)
{
    if (!Admit("Event::set3DAttributes"))
        return ErrInvalidHandle;
    (void)velocity;
    (void)orientation;
    if (position != nullptr)
        m_position = *position;
    if (m_channel != nullptr) {
        m_channel->m_position = m_position;
        m_channel->m_rolloffStale = m_channel->Is3D();
        if (!m_channel->m_rolloffStale)
            m_channel->Push();
    }
    return Ok;
}

Result LayerEvent::setReverbProperties(const ReverbChannelProperties& properties)
{
    if (!Admit("Event::setReverbProperties"))
        return ErrInvalidHandle;
    for (int32_t i = 0; i < 2; ++i) {
        if ((properties.Flags & (ReverbChannelInstance0 << i)) == 0)
            continue;
        m_reverb[i] = properties;
        m_hasReverb[i] = true;
        if (m_channel != nullptr)
            m_channel->setReverbProperties(properties);
    }
    return Ok;
}

Result LayerEvent::setPropertyByIndex(int32_t index, const void* value)
{
    if (!Admit("Event::setPropertyByIndex"))
        return ErrInvalidHandle;
    if (value == nullptr)
        return ErrInvalidParam;
    switch (index) {
    case EventPropertyVolume:
        return setVolume(*static_cast<const float*>(value));
    case EventPropertyPriority:
        std::memcpy(&m_priority, value, sizeof(m_priority));
        return Ok;
    case EventPropertyMode:
        std::memcpy(&m_mode, value, sizeof(m_mode));
        if (m_channel != nullptr)
            m_channel->setMode(m_mode);
        return Ok;
    case EventPropertyMinDistance:
        std::memcpy(&m_minDistance, value, sizeof(float));
        return Ok;
    case EventPropertyMaxDistance:
        std::memcpy(&m_maxDistance, value, sizeof(float));
        return Ok;
    case EventPropertyDopplerScale:
        std::memcpy(&m_doppler, value, sizeof(float));
        return Ok;
    case EventPropertyUserFlag:
        std::memcpy(&m_userFlag, value, sizeof(int32_t));
        return Ok;
    default:
        return ErrInvalidParam;
    }
}

Result LayerEvent::getPropertyByIndex(int32_t index, void* value)
{
    m_system.Log("Event::getPropertyByIndex");
    if (value == nullptr)
        return ErrInvalidParam;
    switch (index) {
    case EventPropertyVolume:
        std::memcpy(value, &m_volume, sizeof(float));
        return Ok;
    case EventPropertyPriority:
        std::memcpy(value, &m_priority, sizeof(int32_t));
        return Ok;
    case EventPropertyMode:
        std::memcpy(value, &m_mode, sizeof(uint32_t));
        return Ok;
    case EventPropertyMinDistance:
        std::memcpy(value, &m_minDistance, sizeof(float));
        return Ok;
    case EventPropertyMaxDistance:
        std::memcpy(value, &m_maxDistance, sizeof(float));
        return Ok;
    case EventPropertyDopplerScale:
        std::memcpy(value, &m_doppler, sizeof(float));
        return Ok;
    case EventPropertyUserFlag:
        std::memcpy(value, &m_userFlag, sizeof(int32_t));
        return Ok;
    default:
        return ErrInvalidParam;
    }
}

Result LayerEvent::setUserData(void* data)
{
    m_system.Log("Event::setUserData");
    m_userData = data;
    return Ok;
}

Result LayerEvent::getUserData(void** data)
{
    m_system.Log("Event::getUserData");
    if (data == nullptr)
        return ErrInvalidParam;
    *data = m_userData;
    return Ok;
}

Result LayerEvent::setCallback(EventCallback callback, void* userData)
{
    m_system.Log("Event::setCallback");
    m_callback = callback;
    m_callbackData = userData;
    return Ok;
}

Result LayerEvent::getCategory(EventCategory** category)
{
    m_system.Log("Event::getCategory");
    if (category == nullptr)
        return ErrInvalidParam;
    *category = m_category;
    return m_category != nullptr ? Ok : ErrInvalidParam;
}

Result LayerEvent::getNumParameters(int32_t* count)
{
    if (count == nullptr)
        return ErrInvalidParam;
    *count = static_cast<int32_t>(m_parameters.size());
    return Ok;
}

Result LayerEvent::getParameter(const char* name, EventParameter** parameter)
{
    m_system.Log("Event::getParameter");
    if (parameter == nullptr)
        return ErrInvalidParam;
    *parameter = nullptr;
    if (name == nullptr)
        return ErrInvalidParam;
    for (LayerParameter& candidate : m_parameters)
        if (candidate.m_desc->m_name == name)
            *parameter = &candidate;
    return *parameter != nullptr ? Ok : ErrInvalidParam;
}

Result LayerEvent::getParameterByIndex(int32_t index, EventParameter** parameter)
{
    m_system.Log("Event::getParameterByIndex");
    if (parameter == nullptr)
        return ErrInvalidParam;
    *parameter = index >= 0 && index < static_cast<int32_t>(m_parameters.size()) ? &m_parameters[index] : nullptr;
    return *parameter != nullptr ? Ok : ErrInvalidParam;
}

// --- groups and projects

LayerGroup::LayerGroup(LayerSystem& system, LayerProject& project, const GroupDesc& desc)
    : m_system(system), m_desc(desc)
{
    for (const EventDesc& event : desc.m_events)
        m_infos.push_back(
            std::make_unique<LayerEvent>(system, *this, event, project.m_categories[event.m_category].get(), true));
    m_instances.resize(desc.m_events.size());
    for (const GroupDesc& group : desc.m_groups)
        m_groups.push_back(std::make_unique<LayerGroup>(system, project, group));
}

Result LayerGroup::getName(const char** name)
{
    if (name == nullptr)
        return ErrInvalidParam;
    *name = m_desc.m_name.c_str();
    return Ok;
}

Result LayerGroup::getNumEvents(int32_t* count)
{
    if (count == nullptr)
        return ErrInvalidParam;
    *count = static_cast<int32_t>(m_infos.size());
    return Ok;
}

Result LayerGroup::getEventByIndex(int32_t index, uint32_t mode, Event** event)
{
    m_system.Log("EventGroup::getEventByIndex");
    if (event == nullptr)
        return ErrInvalidParam;
    *event = nullptr;
    if (index < 0 || index >= static_cast<int32_t>(m_infos.size()))
        return ErrInvalidParam;
    if (mode == EventModeInfoOnly) {
        *event = m_infos[index].get();
        return Ok;
    }
    auto& instances = m_instances[index];
    LayerEvent* found = nullptr;
    for (auto& instance : instances)
        if (!instance->m_inUse) {
            found = instance.get();
            break;
        }
    if (found == nullptr) {
        if (static_cast<int32_t>(instances.size()) >= MaxInstancesPerEvent)
            return ErrEventFailed;
        LayerEvent& info = *m_infos[index];
        instances.push_back(std::make_unique<LayerEvent>(m_system, *this, info.m_desc, info.m_category, false));
        found = instances.back().get();
    }
    found->Reset();
    found->m_inUse = true;
    *event = found;
    return Ok;
}

Result LayerGroup::getNumGroups(int32_t* count)
{
    if (count == nullptr)
        return ErrInvalidParam;
    *count = static_cast<int32_t>(m_groups.size());
    return Ok;
}

Result LayerGroup::getGroupByIndex(int32_t index, bool cacheEvents, EventGroup** group)
{
    (void)cacheEvents;
    if (group == nullptr)
        return ErrInvalidParam;
    *group = index >= 0 && index < static_cast<int32_t>(m_groups.size()) ? m_groups[index].get() : nullptr;
    return *group != nullptr ? Ok : ErrInvalidParam;
}

LayerProject::~LayerProject()
{
    m_groups.clear();
    auto& projects = m_system.m_projects;
    projects.erase(std::remove(projects.begin(), projects.end(), this), projects.end());
}

void LayerProject::Build()
{
    for (const std::string& name : m_desc.m_categories) {
        m_categories.push_back(std::make_unique<LayerCategory>());
        m_categories.back()->m_name = name;
    }
    for (const GroupDesc& group : m_desc.m_groups)
        m_groups.push_back(std::make_unique<LayerGroup>(m_system, *this, group));
}

Result LayerProject::getName(const char** name)
{
    if (name == nullptr)
        return ErrInvalidParam;
    *name = m_desc.m_name.c_str();
    return Ok;
}

Result LayerProject::getNumGroups(int32_t* count)
{
    if (count == nullptr)
        return ErrInvalidParam;
    *count = static_cast<int32_t>(m_groups.size());
    return Ok;
}

Result LayerProject::getGroupByIndex(int32_t index, bool cacheEvents, EventGroup** group)
{
    (void)cacheEvents;
    if (group == nullptr)
        return ErrInvalidParam;
    *group = index >= 0 && index < static_cast<int32_t>(m_groups.size()) ? m_groups[index].get() : nullptr;
    return *group != nullptr ? Ok : ErrInvalidParam;
}

Result LayerProject::release()
{
    m_system.Log("EventProject::release");
    delete this;
    return Ok;
}

// --- the system

LayerSystem::~LayerSystem()
{
    while (!m_projects.empty())
        delete m_projects.back();
    while (!m_sounds.empty())
        delete m_sounds.back();
    for (LayerChannel* channel : std::vector<LayerChannel*>(m_playing))
        EndChannel(channel);
    if (m_initialized)
        m_output->Close();
    delete m_output;
}

Result LayerSystem::init(int32_t maxChannels, uint32_t flags, void* extraDriverData, uint32_t eventFlags)
{
    (void)flags;
    (void)extraDriverData;
    (void)eventFlags;
    Log("EventSystem::init");
    if (m_initialized || maxChannels <= 0 || !m_output->Open())
        return ErrInitialization;
    m_initialized = true;
    m_maxChannels = maxChannels;
    m_channels.reserve(static_cast<size_t>(maxChannels));
    m_lastUpdate = m_output->Now();
    return Ok;
}

Result LayerSystem::getSystemObject(System** system)
{
    Log("EventSystem::getSystemObject");
    if (system == nullptr)
        return ErrInvalidParam;
    *system = this;
    return Ok;
}

Result LayerSystem::getVersion(uint32_t* version)
{
    Log("getVersion");
    if (version == nullptr)
        return ErrInvalidParam;
    *version = LayerVersion;
    return Ok;
}

Result LayerSystem::load(const void* data, uint32_t length, EventProject** project)
{
    Log("EventSystem::load");
    if (project == nullptr)
        return ErrInvalidParam;
    *project = nullptr;
    if (!m_initialized || data == nullptr)
        return ErrInvalidParam;
    auto* loaded = new (std::nothrow) LayerProject(*this);
    if (loaded == nullptr)
        return ErrMemory;
    if (!ReadProject(data, length, loaded->m_desc)) {
        delete loaded;
        return ErrFormat;
    }
    loaded->Build();
    m_projects.push_back(loaded);
    *project = loaded;
    return Ok;
}

Result LayerSystem::update()
{
    Log("EventSystem::update");
    if (!m_initialized)
        return ErrInitialization;
    const double now = m_output->Now();
    const double dt = std::max(0.0, now - m_lastUpdate);
    m_lastUpdate = now;
    if (!m_lost && m_output->IsLost()) {
        // Every sound goes on silently.
        m_lost = true;
        for (LayerChannel* channel : m_playing)
            channel->m_source = 0;
        for (LayerSound* bank : m_sounds)
            for (auto& sub : bank->m_subSounds)
                sub->m_buffer = 0;
    }

    struct Entry
    {
        LayerChannel* channel;
        uint32_t serial;
    };
    std::vector<Entry> entries;
    entries.reserve(m_playing.size());
    for (LayerChannel* channel : m_playing)
        entries.push_back({channel, channel->m_serial});
    for (const Entry& entry : entries) {
        LayerChannel* channel = entry.channel;
        if (!channel->m_active || channel->m_serial != entry.serial)
            continue;
        const bool paused =
            channel->m_paused || m_master.m_paused || (channel->m_event != nullptr && channel->m_event->m_paused);
        if (!paused)
            channel->m_played += dt;
        const double length = channel->m_sound->m_seconds;
        if (channel->m_loopCount >= 0 && channel->m_played >= length * (channel->m_loopCount + 1)) {
            LayerEvent* event = channel->m_event;
            if (event != nullptr) {
                EndChannel(channel);
                event->OnChannelEnd();
                continue;
            }
            // The channel is still readable inside its END callback; it ends afterwards.
            if (channel->m_callback != nullptr)
                channel->m_callback(channel, ChannelCallbackEnd, nullptr, nullptr);
            if (channel->m_active && channel->m_serial == entry.serial)
                EndChannel(channel);
            continue;
        }
        if (channel->Is3D()) {
            ComputeRolloff(channel);
            channel->Push();
        }
    }
    for (LayerEvent* event : std::vector<LayerEvent*>(m_waitingEvents)) {
        auto& waiting = m_waitingEvents;
        auto found = std::find(waiting.begin(), waiting.end(), event);
        if (found != waiting.end() && event->RetryWave()) {
            found = std::find(waiting.begin(), waiting.end(), event);
            if (found != waiting.end())
                waiting.erase(found);
        }
    }
    for (LayerEvent* event : std::vector<LayerEvent*>(m_silentEvents)) {
        auto& silent = m_silentEvents;
        auto found = std::find(silent.begin(), silent.end(), event);
        if (found == silent.end())
            continue;
        silent.erase(found);
        event->Finish();
    }
    return Ok;
}

Result LayerSystem::set3DListenerAttributes(int32_t listener, const Vector3* position, const Vector3* velocity,
                                            const Vector3* forward, const Vector3* up)
{
    (void)velocity;
    Log("EventSystem::set3DListenerAttributes");
    if (listener != 0 || !m_initialized)
        return ErrInvalidParam;
    if (position != nullptr)
        m_listener = *position;
    const Vector3 f = forward != nullptr ? *forward : Vector3{0.0f, 0.0f, 1.0f};
    const Vector3 u = up != nullptr ? *up : Vector3{0.0f, 1.0f, 0.0f};
    if (!m_lost)
        m_output->SetListener(m_listener, f, u);
    return Ok;
}

Result LayerSystem::setReverbProperties(const ReverbProperties& properties)
{
    Log("EventSystem::setReverbProperties");
    if (!m_initialized || properties.Instance < 0 || properties.Instance > 3)
        return ErrInvalidParam;
    if (properties.Instance < 2 && !m_lost)
        m_output->SetReverb(properties.Instance, properties);
    return Ok;
}

Result LayerSystem::release()
{
    Log("EventSystem::release");
    delete this;
    return Ok;
}

Result LayerSystem::set3DRolloffCallback(RolloffCallback callback)
{
    Log("System::set3DRolloffCallback");
    m_rolloff = callback;
    return Ok;
}

Result LayerSystem::setSpeakerMode(int32_t mode)
{
    Log("System::setSpeakerMode");
    return mode == 2 ? Ok : ErrInvalidParam;
}

Result LayerSystem::createSound(const void* data, uint32_t mode, const CreateSoundInfo* info, Sound** sound)
{
    (void)mode;
    Log("System::createSound");
    if (sound == nullptr)
        return ErrInvalidParam;
    *sound = nullptr;
    if (!m_initialized || data == nullptr || info == nullptr)
        return ErrInvalidParam;
    auto* bank = new (std::nothrow) LayerSound(*this, nullptr);
    if (bank == nullptr)
        return ErrMemory;
    m_sounds.push_back(bank);
    const auto* bytes = static_cast<const uint8_t*>(data);
    bank->m_data.assign(bytes, bytes + info->length);
    std::vector<PcmDesc> pcms;
    if (!ReadBank(bank->m_data.data(), bank->m_data.size(), pcms)) {
        delete bank;
        return ErrFormat;
    }
    for (const PcmDesc& pcm : pcms) {
        auto sub = std::make_unique<LayerSound>(*this, bank);
        sub->m_seconds = pcm.Seconds();
        sub->m_channels = pcm.m_channels;
        sub->m_buffer = m_lost ? 0 : m_output->CreateBuffer(pcm);
        bank->m_subSounds.push_back(std::move(sub));
    }
    *sound = bank;
    return Ok;
}

Result LayerSystem::createStream(const char* path, uint32_t mode, const CreateSoundInfo* info, Sound** sound)
{
    Log("System::createStream");
    if (sound == nullptr)
        return ErrInvalidParam;
    *sound = nullptr;
    if (!m_initialized || path == nullptr)
        return ErrInvalidParam;
    const bool blocking = (mode & ModeNonBlocking) == 0;
    StreamData* data = m_output->CreateStream(path, info != nullptr ? info->fileOffset : 0,
                                              info != nullptr ? info->length : 0, blocking);
    if (data == nullptr)
        return ErrFileNotFound;
    if (blocking && data->GetOpenState(nullptr) == OpenStateError) {
        m_output->DestroyStream(data);
        return ErrFileNotFound;
    }
    auto* stream = new (std::nothrow) LayerSound(*this, nullptr);
    auto sub = stream != nullptr ? std::unique_ptr<LayerSound>(new (std::nothrow) LayerSound(*this, stream)) : nullptr;
    if (sub == nullptr) {
        delete stream;
        m_output->DestroyStream(data);
        return ErrMemory;
    }
    m_sounds.push_back(stream);
    stream->m_stream = data;
    sub->m_stream = data;
    stream->m_subSounds.push_back(std::move(sub));
    *sound = stream;
    return Ok;
}

LayerChannel* LayerSystem::StartChannel(LayerSound* sound, LayerEvent* event, bool paused)
{
    LayerChannel* channel = nullptr;
    if (!m_free.empty()) {
        channel = m_free.back();
        m_free.pop_back();
    } else if (static_cast<int32_t>(m_channels.size()) < m_maxChannels) {
        m_channels.push_back(std::make_unique<LayerChannel>(*this));
        channel = m_channels.back().get();
    } else {
        return nullptr;
    }
    LayerChannel& c = *channel;
    c.m_active = true;
    c.m_serial = ++m_serial;
    c.m_sound = sound;
    c.m_event = event;
    c.m_userData = nullptr;
    c.m_callback = nullptr;
    c.m_paused = paused;
    c.m_muted = false;
    c.m_volume = 1.0f;
    c.m_pan = 0.0f;
    c.m_priority = 128;
    c.m_mode = sound->m_mode != 0 ? sound->m_mode : Mode2D;
    c.m_loopCount = 0;
    c.m_position = Vector3();
    c.m_doppler = 1.0f;
    c.m_rolloff = 1.0f;
    c.m_rolloffStale = false;
    c.m_sends[0] = c.m_sends[1] = 0.0f;
    c.m_played = 0.0;
    c.m_source = 0;
    m_playing.push_back(channel);
    if (event == nullptr) {
        c.Reacquire();
        if (c.Is3D())
            ComputeRolloff(channel);
        c.Push();
    }
    return channel;
}

void LayerSystem::EndChannel(LayerChannel* channel)
{
    if (!channel->m_active)
        return;
    channel->m_active = false;
    if (channel->m_source != 0)
        m_output->ReleaseSource(channel->m_source);
    channel->m_source = 0;
    channel->m_gain = 0.0f;
    if (channel->m_event != nullptr && channel->m_event->m_channel == channel)
        channel->m_event->m_channel = nullptr;
    channel->m_event = nullptr;
    m_playing.erase(std::find(m_playing.begin(), m_playing.end(), channel));
    m_free.push_back(channel);
}

void LayerSystem::ComputeRolloff(LayerChannel* channel)
{
    channel->m_rolloffStale = false;
    if (!channel->Is3D() || m_rolloff == nullptr) {
        channel->m_rolloff = 1.0f;
        return;
    }
    const float dx = channel->m_position.x - m_listener.x;
    const float dy = channel->m_position.y - m_listener.y;
    const float dz = channel->m_position.z - m_listener.z;
    const float gain = m_rolloff(channel, std::sqrt(dx * dx + dy * dy + dz * dz));
    channel->m_rolloff = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f);
}

void LayerSystem::ForgetSound(LayerSound* sound)
{
    for (LayerChannel* channel : std::vector<LayerChannel*>(m_playing)) {
        if (channel->m_sound != sound)
            continue;
        LayerEvent* event = channel->m_event;
        EndChannel(channel);
        if (event != nullptr && event->m_sound == sound)
            event->m_sound = nullptr;
    }
}

Result LayerSystem::playSound(Sound* sound, bool paused, Channel** channel)
{
    Log("System::playSound");
    if (channel == nullptr)
        return ErrInvalidParam;
    *channel = nullptr;
    auto* layerSound = static_cast<LayerSound*>(sound);
    if (!m_initialized || layerSound == nullptr || layerSound->m_bank == nullptr)
        return ErrInvalidParam;
    if (!layerSound->StreamPlayable())
        return ErrNotReady;
    if (layerSound->Refuses(layerSound->m_mode))
        return ErrFormat;
    LayerChannel* started = StartChannel(layerSound, nullptr, paused);
    if (started == nullptr)
        return ErrChannelAlloc;
    *channel = started;
    return Ok;
}

Result LayerSystem::getMasterChannelGroup(ChannelGroup** group)
{
    Log("System::getMasterChannelGroup");
    if (group == nullptr)
        return ErrInvalidParam;
    *group = &m_master;
    return Ok;
}

} // namespace

EventSystem* CreateLayer(SoundOutput* output, std::vector<std::string>* log, const bool* failEventStart)
{
    if (output == nullptr)
        return nullptr;
    auto* system = new (std::nothrow) LayerSystem(output, log, failEventStart);
    if (system == nullptr)
        delete output;
    return system;
}

float GetChannelGain(Channel* channel)
{
    return channel != nullptr ? static_cast<LayerChannel*>(channel)->m_gain : 0.0f;
}

uint32_t GetChannelSource(Channel* channel)
{
    return channel != nullptr ? static_cast<LayerChannel*>(channel)->m_source : 0;
}

} // namespace platform::audio

namespace platform::audio {

int32_t GetLoadedProjectCount(EventSystem* system)
{
    return system != nullptr ? static_cast<int32_t>(static_cast<LayerSystem*>(system)->m_projects.size()) : 0;
}

int32_t GetLoadedSoundCount(EventSystem* system)
{
    return system != nullptr ? static_cast<int32_t>(static_cast<LayerSystem*>(system)->m_sounds.size()) : 0;
}

} // namespace platform::audio
