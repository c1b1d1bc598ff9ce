/*
 * Turns the state of a playing channel into calls on the output. Most setters first pass Admit,
 * which logs the call and refuses it once the channel is inactive, then store the value. Where the
 * output depends on that value they call Push, which combines the settings of channel, event and
 * master group into one SetSource call. Reacquire swaps the output source and pushes everything
 * again, so a source can go and come back while the channel keeps its state.
 */
#include "platform/audio/SoundLayerChannel.h"
#include "platform/audio/SoundLayerChannelGroup.h"
#include "platform/audio/SoundLayerEvent.h"
#include "platform/audio/SoundLayerFields.h"
#include "platform/audio/SoundLayerSound.h"
#include "platform/audio/SoundLayerSystem.h"

namespace platform::audio {

// --- channels

void LayerChannel::Push()
{
    if (m_rolloffStale)
        m_system.ComputeRolloff(this);
    const bool paused = m_paused || m_system.MasterPaused() || (m_event != nullptr && m_event->m_paused);
    const bool muted = m_muted || (m_event != nullptr && m_event->m_muted);
    // Roll-off counts only in 3D: volume 0.8 with roll-off 0.5 gives 0.4, while a 2D channel keeps
    // 0.8. The gain is stored before the source check, so GetChannelGain also answers for a
    // channel without a source.
    m_gain = muted ? 0.0f : std::clamp(m_volume * (Is3D() ? m_rolloff : 1.0f), 0.0f, 1.0f);
    if (m_source == 0)
        return;
    if (Is3D()) {
        m_system.m_output->SetSource(m_source, m_gain, false, m_position, paused);
    } else {
        // Pan becomes a point on a unit half circle, so the distance stays 1: pan 0.6 gives (0.6,
        // 0, -0.8). The clamp keeps the value under the root from going negative, which would
        // yield NaN.
        const float pan = std::clamp(m_pan, -1.0f, 1.0f);
        m_system.m_output->SetSource(m_source, m_gain, true, Vector3{pan, 0.0f, -std::sqrt(1.0f - pan * pan)}, paused);
    }
}

void LayerChannel::Reacquire()
{
    if (m_source != 0)
        m_system.m_output->ReleaseSource(m_source);
    // While the system is lost no source is acquired; the channel stays active with source 0 and
    // Push then only updates the gain.
    if (m_system.m_lost)
        m_source = 0;
    else if (m_sound->m_stream != nullptr)
        m_source = m_system.m_output->AcquireStreamSource(m_sound->m_stream, m_loopCount);
    else
        m_source = m_sound->m_buffer != 0 ? m_system.m_output->AcquireSource(m_sound->m_buffer, m_loopCount) : 0;
    // The sends belong to the source, so a new one has to be given the stored values again.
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
    // NaN is refused here because std::clamp would let it through: its comparisons are false for
    // NaN.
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
    // The roll-off is evaluated directly, since a channel that has just turned 3D need not have
    // its stale flag set.
    if (Is3D())
        m_system.ComputeRolloff(this);
    Push();
    return Ok;
}

Result LayerChannel::setLoopCount(int32_t count)
{
    if (!Admit("Channel::setLoopCount"))
        return ErrInvalidHandle;
    // Negative counts are stored as -1, so going from -1 to -5 is no change and the running source
    // is kept.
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
    // A 2D channel has no roll-off to evaluate and is pushed at once; a 3D channel leaves both to
    // a later Push.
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
        // Room -2000 gives 10^-1, a gain of 0.1. The value is kept even without a source, so that
        // Reacquire can apply it.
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
    // Does not pass Admit, so it is not logged and also answers for a channel that has ended.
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
    // A channel played without an event writes null and returns ErrInvalidParam.
    return m_event != nullptr ? Ok : ErrInvalidParam;
}

Result LayerChannelGroup::setPaused(bool paused)
{
    m_system.Log("ChannelGroup::setPaused");
    m_paused = paused;
    // Push reads the master flag, which must be set before this loop. The channels' own pause
    // flags stay untouched, so a channel paused by itself remains paused when the group resumes.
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

} // namespace platform::audio
