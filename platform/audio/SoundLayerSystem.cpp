/*
 * Loads projects, banks and streams, and keeps its own account of which channels play and how far
 * they have got. StartChannel takes a channel from a pool and EndChannel puts it back, for direct
 * plays and events alike. The regular update call advances play times, ends channels that have run
 * out, and then serves the lists of waiting and silent events. If the output is lost, timing and
 * callbacks carry on with source and buffer handles set to 0. init must succeed before anything
 * can be loaded, played or updated.
 */
#include "platform/audio/SoundLayerSystem.h"
#include "platform/audio/SoundLayerEvent.h"
#include "platform/audio/SoundLayerProject.h"
#include "platform/audio/SoundLayerSound.h"

namespace platform::audio {

// --- the system

LayerSystem::~LayerSystem()
{
    // Each destructor takes its object out of the list, which is what ends these loops.
    while (!m_projects.empty())
        delete m_projects.back();
    while (!m_sounds.empty())
        delete m_sounds.back();
    // EndChannel erases from m_playing, so the loop walks a copy.
    for (LayerChannel* channel : std::vector<LayerChannel*>(m_playing))
        EndChannel(channel);
    if (m_initialized)
        m_output->Close();
    // The output goes last because destroying sounds and ending channels still calls it.
    delete m_output;
}

Result LayerSystem::init(int32_t maxChannels, uint32_t flags, void* extraDriverData, uint32_t eventFlags)
{
    (void)flags;
    (void)extraDriverData;
    (void)eventFlags;
    Log("EventSystem::init");
    // Open is tried last, so a second init or a bad channel count fails without touching the
    // output.
    if (m_initialized || maxChannels <= 0 || !m_output->Open())
        return ErrInitialization;
    m_initialized = true;
    m_maxChannels = maxChannels;
    m_channels.reserve(static_cast<size_t>(maxChannels));
    // Starts the clock here, so the first update counts only the time since init.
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
    // Build has to follow a successful read, since the groups keep references into m_desc.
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
    // If the clock steps back, no time passes; play positions never run backwards.
    const double dt = std::max(0.0, now - m_lastUpdate);
    m_lastUpdate = now;
    if (!m_lost)
        m_output->Update();
    if (!m_lost && m_output->IsLost()) {
        // Every sound goes on silently.
        m_lost = true;
        // A source handle of 0 keeps EndChannel from releasing it on the lost output; zeroed
        // buffers do the same for the sound destructors.
        for (LayerChannel* channel : m_playing)
            channel->m_source = 0;
        for (LayerSound* bank : m_sounds)
            for (auto& sub : bank->m_subSounds)
                sub->m_buffer = 0;
    }

    // Callbacks and events run in the loop below and may start or end channels, so it works from a
    // snapshot. The serial exposes reuse: if a channel noted with serial 7 was ended and restarted
    // as 9, its entry is skipped.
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
        // A pause on the channel, the master group or the event is enough to stop the play time.
        const bool paused =
            channel->m_paused || m_master.m_paused || (channel->m_event != nullptr && channel->m_event->m_paused);
        if (!paused)
            channel->m_played += dt;
        const double length = channel->m_sound->m_seconds;
        // A negative loop count never ends. Otherwise the sound plays once plus its loops: 2
        // seconds with a loop count of 2 ends at 2 * 3 = 6 seconds.
        if (channel->m_loopCount >= 0 && channel->m_played >= length * (channel->m_loopCount + 1)) {
            LayerEvent* event = channel->m_event;
            if (event != nullptr) {
                // EndChannel clears the link between channel and event, so the event was saved
                // first; by the time OnChannelEnd runs, the channel is already free for reuse.
                EndChannel(channel);
                event->OnChannelEnd();
                continue;
            }
            // The channel is still readable inside its END callback; it ends afterwards.
            if (channel->m_callback != nullptr)
                channel->m_callback(channel, ChannelCallbackEnd, nullptr, nullptr);
            // The callback may itself have ended the channel, or even restarted it with a new
            // serial, and then it must be left alone.
            if (channel->m_active && channel->m_serial == entry.serial)
                EndChannel(channel);
            continue;
        }
        // Recomputed on every update because the listener may have moved even if the channel has
        // not.
        if (channel->Is3D()) {
            ComputeRolloff(channel);
            channel->Push();
        }
    }
    // Goes over a copy and looks each event up again before calling it, so one removed by an
    // earlier retry is not touched.
    for (LayerEvent* event : std::vector<LayerEvent*>(m_waitingEvents)) {
        auto& waiting = m_waitingEvents;
        auto found = std::find(waiting.begin(), waiting.end(), event);
        if (found != waiting.end() && event->RetryWave()) {
            // RetryWave may have changed the list and invalidated the iterator, hence the second
            // search. An event whose retry returns false stays listed for the next update.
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
        // Taken off the list before Finish, so whatever Finish does to the list cannot upset this
        // erase.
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
    // A null position keeps the previous one, while a null forward or up falls back to +z or +y.
    // The position is stored even when the output is lost, because ComputeRolloff measures from
    // it.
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
    // Instances 2 and 3 are accepted but have no effect; only 0 and 1 reach the output.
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
    // Null is allowed and makes ComputeRolloff use full gain. Playing 3D channels pick up the
    // change on the next update.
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
    // The bank parses and keeps its own copy, so the caller may free the data after the call;
    // info->length must not exceed the block it describes.
    bank->m_data.assign(bytes, bytes + info->length);
    std::vector<PcmDesc> pcms;
    if (!ReadBank(bank->m_data.data(), bank->m_data.size(), pcms)) {
        // The destructor also removes the bank from m_sounds, where it was just listed.
        delete bank;
        return ErrFormat;
    }
    for (const PcmDesc& pcm : pcms) {
        auto sub = std::make_unique<LayerSound>(*this, bank);
        sub->m_seconds = pcm.Seconds();
        sub->m_channels = pcm.m_channels;
        // With the output lost there is no buffer, but length and channel count are kept so the
        // sound can still run its time silently.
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
    // Only a blocking open reports failure here. A non-blocking one returns Ok and shows its error
    // later through getOpenState.
    if (blocking && data->GetOpenState(nullptr) == OpenStateError) {
        m_output->DestroyStream(data);
        return ErrFileNotFound;
    }
    auto* stream = new (std::nothrow) LayerSound(*this, nullptr);
    auto sub = stream != nullptr ? std::unique_ptr<LayerSound>(new (std::nothrow) LayerSound(*this, stream)) : nullptr;
    if (sub == nullptr) {
        // The stream data is not attached to the sound yet, so deleting the sound leaves it alone
        // and it is destroyed separately, once.
        delete stream;
        m_output->DestroyStream(data);
        return ErrMemory;
    }
    m_sounds.push_back(stream);
    // Both sounds point to the same data; the bank's destructor is the one that destroys it.
    stream->m_stream = data;
    sub->m_stream = data;
    stream->m_subSounds.push_back(std::move(sub));
    *sound = stream;
    return Ok;
}

LayerChannel* LayerSystem::StartChannel(LayerSound* sound, LayerEvent* event, bool paused)
{
    LayerChannel* channel = nullptr;
    // Idle channels are reused first, and new ones are made only up to m_maxChannels. Beyond that
    // the caller gets null, and no playing channel is stolen.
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
    // A recycled channel still carries its last use, so its settings are set afresh, with a new
    // serial that tells this use from earlier ones.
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
    // A sound whose mode was never set plays as 2D.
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
    // Direct plays get their source and rolloff here, with rolloff computed before Push. For an
    // event these steps are left to the caller.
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
    // Ending a channel twice is harmless, and the check also guards the erase below, which needs
    // the channel to be in m_playing.
    if (!channel->m_active)
        return;
    channel->m_active = false;
    if (channel->m_source != 0)
        m_output->ReleaseSource(channel->m_source);
    channel->m_source = 0;
    channel->m_gain = 0.0f;
    // The event may have moved on to another channel, so its pointer is cleared only if it still
    // names this one.
    if (channel->m_event != nullptr && channel->m_event->m_channel == channel)
        channel->m_event->m_channel = nullptr;
    channel->m_event = nullptr;
    m_playing.erase(std::find(m_playing.begin(), m_playing.end(), channel));
    m_free.push_back(channel);
}

void LayerSystem::ComputeRolloff(LayerChannel* channel)
{
    channel->m_rolloffStale = false;
    // Channels that are not 3D, or a missing callback, give full gain.
    if (!channel->Is3D() || m_rolloff == nullptr) {
        channel->m_rolloff = 1.0f;
        return;
    }
    const float dx = channel->m_position.x - m_listener.x;
    const float dy = channel->m_position.y - m_listener.y;
    const float dz = channel->m_position.z - m_listener.z;
    // The callback gets the straight-line distance: offsets of 3, 0 and 4 give 5.
    const float gain = m_rolloff(channel, std::sqrt(dx * dx + dy * dy + dz * dz));
    // NaN would pass through the clamp, so it is turned into silence; a gain of 1.7 becomes 1.
    channel->m_rolloff = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f);
}

void LayerSystem::ForgetSound(LayerSound* sound)
{
    for (LayerChannel* channel : std::vector<LayerChannel*>(m_playing)) {
        if (channel->m_sound != sound)
            continue;
        // Read before EndChannel, which clears it. The event then drops its pointer to the sound
        // too, unless it already holds a different one.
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
    // A bank itself cannot be played, only one of its sub-sounds.
    if (!m_initialized || layerSound == nullptr || layerSound->m_bank == nullptr)
        return ErrInvalidParam;
    // Must come before the 3D check: for a stream it also fetches the channel count that Refuses
    // tests.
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

} // namespace platform::audio
