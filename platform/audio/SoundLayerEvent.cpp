/*
 * Runs events from start to release. start asks the event's callback for a sound; Begin then plays
 * it on a channel, or the event joins the system's waiting list until RetryWave gets an answer.
 * When the channel or a silent play ends, Finish reports the end and then the release of the
 * sound. Callbacks may start or stop the same event, so the flags m_playing and m_inUse are set
 * before each such call and tested after it. Settings live in the event and are copied to the
 * channel in Begin.
 */
#include "platform/audio/SoundLayerEvent.h"
#include "platform/audio/SoundLayerCategory.h"
#include "platform/audio/SoundLayerChannel.h"
#include "platform/audio/SoundLayerFields.h"
#include "platform/audio/SoundLayerGroup.h"
#include "platform/audio/SoundLayerSound.h"
#include "platform/audio/SoundLayerSystem.h"

#include <cstring>

namespace platform::audio {

// --- events

LayerEvent::LayerEvent(LayerSystem& system, LayerGroup& group, const EventDesc& desc, LayerCategory* category,
                       bool info)
    : m_system(system), m_group(group), m_desc(desc), m_category(category), m_info(info)
{
    // Sized once here: getParameter hands out pointers into this vector, so a later resize would
    // leave them dangling. The descriptions are pointed to, not copied, and must outlive the
    // event.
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

// Restores the settings only. The channel and the play flags are left alone, so this does not stop
// an event, and the wave cursor goes on from where it was.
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
    // Both lists hold raw pointers; the destructor relies on this removal so that neither keeps a
    // dead event.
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
    // Finish and Silence clear m_inUse, so an event that has ended is refused here until it is
    // marked in use again.
    if (m_info || !m_inUse)
        return ErrInvalidHandle;
    if (m_system.FailEventStart())
        return ErrEventFailed;
    if (m_channel != nullptr)
        m_system.EndChannel(m_channel);
    m_channel = nullptr;
    // Set before the callback, so that a stop made inside it shows as false afterwards.
    m_playing = true;
    auto& waiting = m_system.m_waitingEvents;
    // An event restarted while it waits would otherwise be listed twice.
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    Sound* sound = nullptr;
    Result created = Ok;
    if (!m_desc.m_waves.empty()) {
        // Successive starts rotate through the waves: with three of them the indices run 0, 1, 2,
        // 0. The index is kept so that RetryWave asks for the same wave.
        m_wave = m_waveCursor++ % m_desc.m_waves.size();
        Sound* given = nullptr;
        created = Callback(EventCallbackSoundDefCreate, const_cast<char*>(m_desc.m_waves[m_wave].c_str()), &given);
        // Any other failure leaves the sound null, and Begin then plays the event silently.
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

// Returns true when the event need not wait any longer, whether it began or was stopped. The wave
// cursor does not move.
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
    // Kept even if no channel can play it, because the release still has to be reported for it.
    m_sound = sound;
    auto* layerSound = static_cast<LayerSound*>(sound);
    // StreamPlayable must be tested first: for an open stream it fills in the length and channel
    // count that the next two tests read.
    if (layerSound != nullptr && layerSound->StreamPlayable() && layerSound->m_seconds > 0.0 &&
        !layerSound->Refuses(m_mode)) {
        // The channel is requested paused, so that the push inside Reacquire does not make it
        // audible before the roll-off is evaluated.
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
            // Comes after the loop count and sends are set, because the source is acquired with
            // that count and is given those sends.
            m_channel->Reacquire();
            m_system.ComputeRolloff(m_channel);
            m_channel->m_paused = false;
            m_channel->Push();
        }
    }
    // A looping event without a channel is not listed, so it counts as playing until it is stopped
    // or started again.
    if (m_channel == nullptr && !m_desc.m_looping) {
        // Nothing to hear: the event ends in the next update.
        m_silentPlay = true;
        m_system.m_silentEvents.push_back(this);
    }
    // Reported for a silent play too, and last, so that a callback which stops the event finds the
    // channel or list entry to remove.
    Callback(EventCallbackSoundDefStart, nullptr, nullptr);
}

void LayerEvent::OnChannelEnd()
{
    // Cleared before the callbacks, so that a start made inside them does not end a channel that
    // is already gone.
    m_channel = nullptr;
    Finish();
}

void LayerEvent::Finish()
{
    m_playing = false;
    m_silentPlay = false;
    // Held in a local because m_sound is cleared before the release is reported.
    Sound* sound = m_sound;
    Callback(EventCallbackFinished, nullptr, nullptr);
    // The callback may have started the event again, or stopped it, in which case stop has already
    // reported the release.
    if (m_playing || !m_inUse)
        return;
    // Cleared first, so that a stop inside the release callback does not report the same sound
    // twice.
    m_sound = nullptr;
    if (sound != nullptr)
        Callback(EventCallbackSoundDefRelease, sound, nullptr);
    // A start made inside the release callback keeps the event in use.
    if (!m_playing)
        m_inUse = false;
}

bool LayerEvent::Admit(const char* call)
{
    m_system.Log(call);
    // Unlike a channel, an event need not be playing: settings made before start are kept for
    // Begin.
    return !m_info;
}

Result LayerEvent::PushAfter(Result result)
{
    // The channel's Push reads the event's pause and mute flags itself, so nothing is copied here.
    if (result == Ok && m_channel != nullptr)
        m_channel->Push();
    return result;
}

Result LayerEvent::stop(bool immediate)
{
    (void)immediate;
    if (!Admit("Event::stop"))
        return ErrInvalidHandle;
    // Stopping an event that has already ended succeeds and reports nothing.
    if (!m_inUse)
        return Ok;
    Sound* sound = m_sound;
    // Silence needs to run before the callback, which then sees a stopped event. Only the release
    // is reported, not EventCallbackFinished.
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
        // Replaces the channel's own volume; the two are not multiplied.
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
        // As on the channel itself, a 3D move waits for a later Push and a 2D one is sent at once.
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
        // Stored per instance, so that properties set before start reach the channel in Begin.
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
    // The index decides how the untyped value is read, so the caller must pass a pointer to the
    // matching type.
    switch (index) {
    case EventPropertyVolume:
        // Goes through setVolume for its NaN check and clamping, which also logs a second call.
        return setVolume(*static_cast<const float*>(value));
    case EventPropertyPriority:
        // Takes effect at the next Begin; a channel already playing keeps its priority.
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
    // Logs without Admit, so an info-only event answers too.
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
    // An event without a category writes null and returns ErrInvalidParam.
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
    // The search does not stop at a match, so the last of several parameters with the same name is
    // returned.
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

} // namespace platform::audio
