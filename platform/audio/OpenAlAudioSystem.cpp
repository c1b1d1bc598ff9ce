#include "platform/audio/OpenAlAudioSystem.h"

#include "platform/audio/OggVorbisReader.h"
#include "platform/audio/SoundOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace platform::audio {

namespace {

constexpr ALCint RequestedSources = 512;
// Finite repeats are queued; more than this many plays loop and are stopped by the layer.
constexpr int32_t MaxQueuedPlays = 64;

// A value clamped to the library's range; NaN becomes the minimum.
float Clamp(float value, float minimum, float maximum)
{
    return std::isnan(value) ? minimum : std::clamp(value, minimum, maximum);
}

// Millibels to a linear gain in the library's range.
float Millibels(float mB, float minimum, float maximum)
{
    return Clamp(std::pow(10.0f, mB / 2000.0f), minimum, maximum);
}

struct EfxCalls
{
    LPALGENEFFECTS GenEffects = nullptr;
    LPALDELETEEFFECTS DeleteEffects = nullptr;
    LPALEFFECTI Effecti = nullptr;
    LPALEFFECTF Effectf = nullptr;
    LPALEFFECTFV Effectfv = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS GenSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS DeleteSlots = nullptr;
    LPALAUXILIARYEFFECTSLOTI Sloti = nullptr;
    LPALGENFILTERS GenFilters = nullptr;
    LPALDELETEFILTERS DeleteFilters = nullptr;
    LPALFILTERI Filteri = nullptr;
    LPALFILTERF Filterf = nullptr;

    bool Load()
    {
        GenEffects = reinterpret_cast<LPALGENEFFECTS>(alGetProcAddress("alGenEffects"));
        DeleteEffects = reinterpret_cast<LPALDELETEEFFECTS>(alGetProcAddress("alDeleteEffects"));
        Effecti = reinterpret_cast<LPALEFFECTI>(alGetProcAddress("alEffecti"));
        Effectf = reinterpret_cast<LPALEFFECTF>(alGetProcAddress("alEffectf"));
        Effectfv = reinterpret_cast<LPALEFFECTFV>(alGetProcAddress("alEffectfv"));
        GenSlots = reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(alGetProcAddress("alGenAuxiliaryEffectSlots"));
        DeleteSlots =
            reinterpret_cast<LPALDELETEAUXILIARYEFFECTSLOTS>(alGetProcAddress("alDeleteAuxiliaryEffectSlots"));
        Sloti = reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(alGetProcAddress("alAuxiliaryEffectSloti"));
        GenFilters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
        DeleteFilters = reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"));
        Filteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
        Filterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
        return GenEffects && DeleteEffects && Effecti && Effectf && Effectfv && GenSlots && DeleteSlots && Sloti &&
            GenFilters && DeleteFilters && Filteri && Filterf;
    }
};

// Buffers a playing stream keeps queued, and the frames of each.
constexpr int32_t StreamQueueLength = 4;
constexpr size_t StreamBufferFrames = 8192;
constexpr auto StreamThreadPeriod = std::chrono::milliseconds(10);

// An Ogg Vorbis stream: opened on the stream thread (or at once when blocking), then fed
// into its source's queue of buffers by that thread.
class OggStream final : public StreamData {
public:
    OggStream(const char* path, uint32_t offset, uint32_t length) : m_path(path), m_offset(offset), m_length(length) { }

    void OpenNow()
    {
        const bool opened = m_reader.Open(m_path.c_str(), m_offset, m_length);
        m_seconds = m_reader.Seconds();
        m_channels = m_reader.Channels();
        m_state.store(opened ? OpenStateReady : OpenStateError, std::memory_order_release);
    }
    int32_t GetOpenState(bool* starving) override
    {
        if (starving != nullptr)
            *starving = m_starving.load(std::memory_order_acquire);
        const int32_t state = m_state.load(std::memory_order_acquire);
        return state == OpenStateReady && m_playing.load(std::memory_order_acquire) ? OpenStatePlaying : state;
    }
    double Seconds() override { return m_seconds; }
    uint16_t Channels() override { return m_channels; }

    std::string m_path;
    uint32_t m_offset;
    uint32_t m_length;
    OggVorbisReader m_reader;
    double m_seconds = 0.0;
    uint16_t m_channels = 0;
    std::atomic<int32_t> m_state{OpenStateLoading};
    std::atomic<bool> m_starving{false};
    std::atomic<bool> m_playing{false};
};

// A source the stream thread keeps fed.
struct StreamFeed
{
    ALuint m_source = 0;
    std::shared_ptr<OggStream> m_stream;
    // Plays still to start after this one; -1 for ever.
    int32_t m_playsLeft = 0;
    bool m_ended = false;
    // Set by the main thread: the source should be heard (not paused, started).
    std::atomic<bool> m_running{false};
    // Released while it sounded: no longer fed, its queue plays out the fade.
    bool m_fading = false;
};

// What was last given to a source, so that only changes reach the library.
struct SourceState
{
    float m_gain = -1.0f;
    int32_t m_relative = -1;
    Vector3 m_position{NAN, NAN, NAN};
    bool m_started = false;
    bool m_paused = true;
    // Paused after it had sounded: the library's gain is held at 0 (m_gain is what it gets back).
    bool m_silenced = false;
};

void SilentAlsaError(const char*, int, const char*, int, const char*, ...)
{ }

// ALSA's library, which OpenAL Soft's probe loads, prints every failed lookup on standard error
// (a machine with no sound card: each start). Unless OpenAL Soft's log is asked for
// (ALSOFT_LOGLEVEL above 0), those lines go where OpenAL Soft's own do: nowhere. The library
// stays loaded, so the probe's own load finds the handler set.
void QuietAlsaProbe()
{
    const char* level = std::getenv("ALSOFT_LOGLEVEL");
    if (level != nullptr && std::atoi(level) > 0)
        return;
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (alsa == nullptr)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (auto* setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(&SilentAlsaError);
}

class OpenAlOutput final : public SoundOutput {
public:
    bool Open() override
    {
        // Streams open on this thread even when no device does.
        m_stopStreams = false;
        m_streamThread = std::thread([this] { StreamThread(); });
        QuietAlsaProbe();
        m_device = alcOpenDevice(nullptr);
        if (m_device == nullptr)
            return true; // silent, on the monotonic clock
        const bool efx = alcIsExtensionPresent(m_device, "ALC_EXT_EFX") == ALC_TRUE;
        const ALCint attributes[] = {ALC_MONO_SOURCES, RequestedSources, ALC_MAX_AUXILIARY_SENDS, 2, 0};
        m_context = alcCreateContext(m_device, attributes);
        if (m_context == nullptr || alcMakeContextCurrent(m_context) != ALC_TRUE) {
            CloseDevice();
            return true;
        }
        m_canDisconnect = alcIsExtensionPresent(m_device, "ALC_EXT_disconnect") == ALC_TRUE;
        if (alcIsExtensionPresent(m_device, "ALC_SOFT_device_clock") == ALC_TRUE)
            m_deviceClock =
                reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(m_device, "alcGetInteger64vSOFT"));
        alDistanceModel(AL_NONE);
        while (m_free.size() < static_cast<size_t>(RequestedSources)) {
            ALuint source = 0;
            alGenSources(1, &source);
            if (alGetError() != AL_NO_ERROR || source == 0)
                break;
            m_sources.push_back(source);
            m_free.push_back(source);
            if (source >= m_state.size())
                m_state.resize(source + 1);
        }
        std::reverse(m_free.begin(), m_free.end());
        if (efx && m_efx.Load())
            SetUpReverb();
        return true;
    }

    void Close() override
    {
        if (m_streamThread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_streamLock);
                m_stopStreams = true;
            }
            m_streamWake.notify_all();
            m_streamThread.join();
        }
        for (std::unique_ptr<StreamFeed>& feed : m_feeds)
            DropFeed(*feed);
        m_feeds.clear();
        m_streams.clear();
        CloseDevice();
    }

    void CloseDevice()
    {
        if (m_context != nullptr) {
            // What still sounds fades out over one mix before it stops, as a released source does.
            bool sounding = false;
            for (ALuint source : m_sources) {
                ALint state = AL_STOPPED;
                alGetSourcei(source, AL_SOURCE_STATE, &state);
                if (state == AL_PLAYING) {
                    alSourcef(source, AL_GAIN, 0.0f);
                    sounding = true;
                }
            }
            if (sounding)
                WaitMixed(MixClock() + DrainSeconds);
            m_draining.clear();
            m_pausing.clear();
            for (ALuint source : m_sources)
                alSourceStop(source);
            if (!m_sources.empty())
                alDeleteSources(static_cast<ALsizei>(m_sources.size()), m_sources.data());
            if (m_hasEfx) {
                m_efx.DeleteSlots(2, m_slots);
                m_efx.DeleteEffects(2, m_effects);
                m_efx.DeleteFilters(1, &m_filter);
            }
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(m_context);
        }
        if (m_device != nullptr)
            alcCloseDevice(m_device);
        m_context = nullptr;
        m_device = nullptr;
        m_sources.clear();
        m_free.clear();
        m_draining.clear();
        m_pausing.clear();
        m_hasEfx = false;
        m_deviceClock = nullptr;
    }

    double Now() override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    uint32_t CreateBuffer(const PcmDesc& pcm) override
    {
        if (m_context == nullptr || pcm.m_byteCount == 0)
            return 0;
        const ALenum format = pcm.m_channels == 1 ? (pcm.m_bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                                  : (pcm.m_bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
        const uint32_t frameBytes = uint32_t{pcm.m_channels} * (pcm.m_bits / 8u);
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            return 0;
        alBufferData(buffer, format, pcm.m_bytes, static_cast<ALsizei>(pcm.m_byteCount / frameBytes * frameBytes),
                     static_cast<ALsizei>(pcm.m_rate));
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            return 0;
        }
        return buffer;
    }

    void DeleteBuffer(uint32_t buffer) override
    {
        // A buffer still queued on a fading source cannot be deleted.
        if (m_context != nullptr && buffer != 0)
            FinishDraining();
        if (m_context != nullptr && buffer != 0)
            alDeleteBuffers(1, &buffer);
    }

    uint32_t AcquireSource(uint32_t buffer, int32_t extraPlays) override
    {
        if (m_context != nullptr)
            RecycleDrained(false);
        if (m_context == nullptr || m_free.empty() || buffer == 0)
            return 0;
        const ALuint source = m_free.back();
        alGetError();
        alSourcei(source, AL_BUFFER, 0);
        const bool loop = extraPlays < 0 || extraPlays + 1 > MaxQueuedPlays;
        if (loop || extraPlays == 0) {
            alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        } else {
            const std::vector<ALuint> queue(static_cast<size_t>(extraPlays + 1), buffer);
            alSourceQueueBuffers(source, static_cast<ALsizei>(queue.size()), queue.data());
        }
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        if (alGetError() != AL_NO_ERROR) {
            alSourcei(source, AL_BUFFER, 0);
            return 0;
        }
        m_free.pop_back();
        m_state[source] = SourceState();
        return source;
    }

    StreamData* CreateStream(const char* path, uint32_t offset, uint32_t length, bool blocking) override
    {
        if (path == nullptr)
            return nullptr;
        auto stream = std::make_shared<OggStream>(path, offset, length);
        if (blocking)
            stream->OpenNow();
        std::lock_guard<std::mutex> lock(m_streamLock);
        m_streams.push_back(stream);
        m_streamWake.notify_all();
        return stream.get();
    }

    void DestroyStream(StreamData* stream) override
    {
        // The stream thread may still hold it while it opens; it goes with the last holder.
        std::lock_guard<std::mutex> lock(m_streamLock);
        m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                       [stream](const std::shared_ptr<OggStream>& s) { return s.get() == stream; }),
                        m_streams.end());
    }

    uint32_t AcquireStreamSource(StreamData* data, int32_t extraPlays) override
    {
        if (m_context != nullptr)
            RecycleDrained(false);
        if (m_context == nullptr || m_free.empty() || data == nullptr)
            return 0;
        std::lock_guard<std::mutex> lock(m_streamLock);
        std::shared_ptr<OggStream> stream;
        for (const std::shared_ptr<OggStream>& s : m_streams)
            if (s.get() == data)
                stream = s;
        if (stream == nullptr || stream->m_state.load() != OpenStateReady || !stream->m_reader.Rewind())
            return 0;
        const ALuint source = m_free.back();
        alGetError();
        alSourcei(source, AL_BUFFER, 0);
        alSourcei(source, AL_LOOPING, AL_FALSE);
        auto feed = std::make_unique<StreamFeed>();
        feed->m_source = source;
        feed->m_stream = stream;
        feed->m_playsLeft = extraPlays;
        // The first buffers go in now, so the source has something to play when it starts.
        Refill(*feed);
        if (alGetError() != AL_NO_ERROR) {
            DropFeed(*feed);
            return 0;
        }
        m_free.pop_back();
        m_state[source] = SourceState();
        stream->m_playing.store(true);
        m_feeds.push_back(std::move(feed));
        return source;
    }

    void ReleaseSource(uint32_t source) override
    {
        if (m_context == nullptr || source == 0)
            return;
        ALint state = AL_STOPPED;
        {
            // The stream thread starts a fed source again when it runs dry: its feed stops
            // under the lock, and keeps its queue until the fade has passed.
            std::lock_guard<std::mutex> lock(m_streamLock);
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (StreamFeed* feed = FindFeed(source); feed != nullptr && state == AL_PLAYING) {
                feed->m_fading = true;
                feed->m_stream->m_playing.store(false);
                feed->m_stream->m_starving.store(false);
            }
        }
        CancelPause(source);
        if (state == AL_PLAYING) {
            // Stopped at once it would click: silenced first, which OpenAL Soft ramps over its
            // next mix, and stopped once that has passed.
            alSourcef(source, AL_GAIN, 0.0f);
            m_draining.push_back({source, MixClock() + DrainSeconds});
            return;
        }
        Recycle(source);
    }

    // The source stopped, emptied (a stream's feed and buffers with it) and free again.
    void Recycle(ALuint source)
    {
        {
            std::lock_guard<std::mutex> lock(m_streamLock);
            for (size_t i = 0; i < m_feeds.size(); ++i)
                if (m_feeds[i]->m_source == source) {
                    DropFeed(*m_feeds[i]);
                    m_feeds.erase(m_feeds.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
        }
        // Back to the initial state: a stopped source counts every buffer queued on it as played,
        // so the stream thread would drop and decode past the first buffers of the next stream
        // before it starts, and that one would start partway through with a click.
        alSourceStop(source);
        alSourceRewind(source);
        alSourcei(source, AL_BUFFER, 0);
        if (m_hasEfx)
            for (ALint i = 0; i < 2; ++i)
                alSource3i(source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, i, AL_FILTER_NULL);
        m_free.push_back(source);
    }

    // Waits out the fades still running, then frees their sources.
    void FinishDraining()
    {
        double until = 0.0;
        for (const Draining& draining : m_draining)
            until = std::max(until, draining.m_until);
        WaitMixed(until);
        RecycleDrained(true);
    }

    // Frees the draining sources whose fade is over, or all of them.
    void RecycleDrained(bool all)
    {
        if (m_draining.empty())
            return;
        const double now = all ? 0.0 : MixClock();
        for (size_t i = 0; i < m_draining.size();)
            if (all || m_draining[i].m_until <= now) {
                Recycle(m_draining[i].m_source);
                m_draining.erase(m_draining.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
    }

    // Pauses the sources whose fade to silence is over, or all of them.
    void PauseFaded(bool all)
    {
        if (m_pausing.empty())
            return;
        const double now = all ? 0.0 : MixClock();
        for (size_t i = 0; i < m_pausing.size();)
            if (all || m_pausing[i].m_until <= now) {
                std::lock_guard<std::mutex> lock(m_streamLock);
                alSourcePause(m_pausing[i].m_source);
                m_pausing.erase(m_pausing.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
    }

    // True when the source was fading to its pause (which no longer comes).
    bool CancelPause(ALuint source)
    {
        for (size_t i = 0; i < m_pausing.size(); ++i)
            if (m_pausing[i].m_source == source) {
                m_pausing.erase(m_pausing.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        return false;
    }

    void Update() override
    {
        if (m_context == nullptr)
            return;
        RecycleDrained(false);
        PauseFaded(false);
    }

    void SetSource(uint32_t source, float gain, bool relative, const Vector3& position, bool paused) override
    {
        SourceState& state = m_state[source];
        if (gain != state.m_gain) {
            if (!state.m_silenced)
                alSourcef(source, AL_GAIN, gain);
            state.m_gain = gain;
        }
        if (static_cast<int32_t>(relative) != state.m_relative) {
            alSourcei(source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
            state.m_relative = relative;
        }
        if (position.x != state.m_position.x || position.y != state.m_position.y || position.z != state.m_position.z) {
            // The game's space has z forward; OpenAL's listener looks down -z.
            alSource3f(source, AL_POSITION, position.x, position.y, relative ? position.z : -position.z);
            state.m_position = position;
        }
        if (paused != state.m_paused) {
            if (paused)
                Pause(source, state);
            else
                Resume(source, state);
            state.m_paused = paused;
            state.m_started = true;
            std::lock_guard<std::mutex> lock(m_streamLock);
            if (StreamFeed* feed = FindFeed(source))
                feed->m_running.store(!paused);
        }
    }

    // A sounding source paused at once would click, as a stop would: it is silenced first
    // (OpenAL Soft ramps the gain over its next mix) and paused once that mix has passed.
    void Pause(ALuint source, SourceState& state)
    {
        ALint playing = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &playing);
        if (playing != AL_PLAYING) {
            std::lock_guard<std::mutex> lock(m_streamLock);
            alSourcePause(source);
            return;
        }
        alSourcef(source, AL_GAIN, 0.0f);
        state.m_silenced = true;
        m_pausing.push_back({source, MixClock() + DrainSeconds});
    }

    // A resumed source starts from the silence its pause left and its gain ramps up over the
    // next mix; one still fading to its pause only turns back up.
    void Resume(ALuint source, SourceState& state)
    {
        if (!CancelPause(source)) {
            std::lock_guard<std::mutex> lock(m_streamLock);
            ALint at = AL_INITIAL;
            alGetSourcei(source, AL_SOURCE_STATE, &at);
            // A sound that played out while it faded to its pause is over (played again, it
            // would start from the top); a stream's source plays on from its queue.
            if (at != AL_STOPPED || FindFeed(source) != nullptr)
                alSourcePlay(source);
        }
        if (state.m_silenced) {
            alSourcef(source, AL_GAIN, state.m_gain);
            state.m_silenced = false;
        }
    }

    void SetSend(uint32_t source, int32_t instance, float gain) override
    {
        if (!m_hasEfx || source == 0 || instance < 0 || instance > 1)
            return;
        m_efx.Filterf(m_filter, AL_LOWPASS_GAIN, gain);
        m_efx.Filterf(m_filter, AL_LOWPASS_GAINHF, 1.0f);
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_slots[instance]), instance,
                   static_cast<ALint>(m_filter));
    }

    void SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) override
    {
        if (m_context == nullptr)
            return;
        RecycleDrained(false);
        alListener3f(AL_POSITION, position.x, position.y, -position.z);
        const ALfloat orientation[] = {forward.x, forward.y, -forward.z, up.x, up.y, -up.z};
        alListenerfv(AL_ORIENTATION, orientation);
    }

    void SetReverb(int32_t instance, const ReverbProperties& p) override
    {
        if (!m_hasEfx || instance < 0 || instance > 1)
            return;
        const ALuint effect = m_effects[instance];
        auto set = [&](ALenum parameter, float value, float minimum, float maximum) {
            m_efx.Effectf(effect, parameter, Clamp(value, minimum, maximum));
        };
        set(AL_EAXREVERB_DENSITY, p.Density / 100.0f, AL_EAXREVERB_MIN_DENSITY, AL_EAXREVERB_MAX_DENSITY);
        set(AL_EAXREVERB_DIFFUSION, p.EnvDiffusion, AL_EAXREVERB_MIN_DIFFUSION, AL_EAXREVERB_MAX_DIFFUSION);
        m_efx.Effectf(effect, AL_EAXREVERB_GAIN, Millibels(static_cast<float>(p.Room), 0.0f, 1.0f));
        m_efx.Effectf(effect, AL_EAXREVERB_GAINHF, Millibels(static_cast<float>(p.RoomHF), 0.0f, 1.0f));
        m_efx.Effectf(effect, AL_EAXREVERB_GAINLF, Millibels(static_cast<float>(p.RoomLF), 0.0f, 1.0f));
        set(AL_EAXREVERB_DECAY_TIME, p.DecayTime, AL_EAXREVERB_MIN_DECAY_TIME, AL_EAXREVERB_MAX_DECAY_TIME);
        set(AL_EAXREVERB_DECAY_HFRATIO, p.DecayHFRatio, AL_EAXREVERB_MIN_DECAY_HFRATIO, AL_EAXREVERB_MAX_DECAY_HFRATIO);
        set(AL_EAXREVERB_DECAY_LFRATIO, p.DecayLFRatio, AL_EAXREVERB_MIN_DECAY_LFRATIO, AL_EAXREVERB_MAX_DECAY_LFRATIO);
        m_efx.Effectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN,
                      Millibels(static_cast<float>(p.Reflections), AL_EAXREVERB_MIN_REFLECTIONS_GAIN,
                                AL_EAXREVERB_MAX_REFLECTIONS_GAIN));
        set(AL_EAXREVERB_REFLECTIONS_DELAY, p.ReflectionsDelay, AL_EAXREVERB_MIN_REFLECTIONS_DELAY,
            AL_EAXREVERB_MAX_REFLECTIONS_DELAY);
        const ALfloat reflectionsPan[] = {p.ReflectionsPan[0], p.ReflectionsPan[1], -p.ReflectionsPan[2]};
        m_efx.Effectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, reflectionsPan);
        m_efx.Effectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN,
                      Millibels(static_cast<float>(p.Reverb), AL_EAXREVERB_MIN_LATE_REVERB_GAIN,
                                AL_EAXREVERB_MAX_LATE_REVERB_GAIN));
        set(AL_EAXREVERB_LATE_REVERB_DELAY, p.ReverbDelay, AL_EAXREVERB_MIN_LATE_REVERB_DELAY,
            AL_EAXREVERB_MAX_LATE_REVERB_DELAY);
        const ALfloat reverbPan[] = {p.ReverbPan[0], p.ReverbPan[1], -p.ReverbPan[2]};
        m_efx.Effectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, reverbPan);
        set(AL_EAXREVERB_ECHO_TIME, p.EchoTime, AL_EAXREVERB_MIN_ECHO_TIME, AL_EAXREVERB_MAX_ECHO_TIME);
        set(AL_EAXREVERB_ECHO_DEPTH, p.EchoDepth, AL_EAXREVERB_MIN_ECHO_DEPTH, AL_EAXREVERB_MAX_ECHO_DEPTH);
        set(AL_EAXREVERB_MODULATION_TIME, p.ModulationTime, AL_EAXREVERB_MIN_MODULATION_TIME,
            AL_EAXREVERB_MAX_MODULATION_TIME);
        set(AL_EAXREVERB_MODULATION_DEPTH, p.ModulationDepth, AL_EAXREVERB_MIN_MODULATION_DEPTH,
            AL_EAXREVERB_MAX_MODULATION_DEPTH);
        m_efx.Effectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF,
                      Millibels(p.AirAbsorptionHF, AL_EAXREVERB_MIN_AIR_ABSORPTION_GAINHF,
                                AL_EAXREVERB_MAX_AIR_ABSORPTION_GAINHF));
        set(AL_EAXREVERB_HFREFERENCE, p.HFReference, AL_EAXREVERB_MIN_HFREFERENCE, AL_EAXREVERB_MAX_HFREFERENCE);
        set(AL_EAXREVERB_LFREFERENCE, p.LFReference, AL_EAXREVERB_MIN_LFREFERENCE, AL_EAXREVERB_MAX_LFREFERENCE);
        set(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.RoomRolloffFactor, AL_EAXREVERB_MIN_ROOM_ROLLOFF_FACTOR,
            AL_EAXREVERB_MAX_ROOM_ROLLOFF_FACTOR);
        m_efx.Effecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, (p.Flags & ReverbFlagDecayHFLimit) != 0 ? AL_TRUE : AL_FALSE);
        // A slot copies its effect when the effect is attached.
        m_efx.Sloti(m_slots[instance], AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect));
    }

    bool IsLost() override
    {
        if (m_context == nullptr || !m_canDisconnect)
            return false;
        ALCint connected = ALC_TRUE;
        alcGetIntegerv(m_device, ALC_CONNECTED, 1, &connected);
        return connected == ALC_FALSE;
    }

    ~OpenAlOutput() override { Close(); }

private:
    // Seconds of sound the device has mixed, the clock a fade is timed on: a mixer running late
    // (a loaded machine) has not applied a silencing gain yet, and the stop or pause after it
    // would cut the sound in one sample. Without the extension, the wall clock; on a lost
    // device nothing sounds, and every fade is over.
    double MixClock()
    {
        if (m_deviceClock == nullptr)
            return Now();
        if (IsLost())
            return std::numeric_limits<double>::infinity();
        ALCint64SOFT nanoseconds = 0;
        m_deviceClock(m_device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
        return static_cast<double>(nanoseconds) * 1e-9;
    }

    // Sleeps until the device has mixed up to the given time of MixClock, or for at most a second
    // of the wall clock (a stalled device).
    void WaitMixed(double until)
    {
        const double giveUp = Now() + 1.0;
        for (double left = until - MixClock(); left > 0.0 && Now() < giveUp; left = until - MixClock())
            std::this_thread::sleep_for(std::chrono::duration<double>(std::min(left, 0.01)));
    }

    // Decodes into the source's queue until it holds StreamQueueLength buffers. Called with
    // the stream lock held.
    void Refill(StreamFeed& feed)
    {
        OggStream& stream = *feed.m_stream;
        ALint processed = 0;
        alGetSourcei(feed.m_source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(feed.m_source, 1, &buffer);
            alDeleteBuffers(1, &buffer);
        }
        ALint queued = 0;
        alGetSourcei(feed.m_source, AL_BUFFERS_QUEUED, &queued);
        const ALenum format = stream.m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        while (queued < StreamQueueLength && !feed.m_ended) {
            m_pcm.resize(StreamBufferFrames * stream.m_channels);
            size_t frames = stream.m_reader.Read(m_pcm.data(), StreamBufferFrames);
            if (frames == 0 && stream.m_reader.Failed()) {
                // Damage found while decoding ends the stream in error.
                feed.m_ended = true;
                stream.m_state.store(OpenStateError, std::memory_order_release);
                break;
            }
            if (frames == 0) {
                // The end of one play: the next starts from the top, or the feed ends.
                if (feed.m_playsLeft == 0 || !stream.m_reader.Rewind()) {
                    feed.m_ended = true;
                    break;
                }
                if (feed.m_playsLeft > 0)
                    --feed.m_playsLeft;
                frames = stream.m_reader.Read(m_pcm.data(), StreamBufferFrames);
                if (frames == 0) {
                    feed.m_ended = true;
                    break;
                }
            }
            ALuint buffer = 0;
            alGenBuffers(1, &buffer);
            alBufferData(buffer, format, m_pcm.data(), static_cast<ALsizei>(frames * stream.m_channels * 2),
                         static_cast<ALsizei>(stream.m_reader.Rate()));
            alSourceQueueBuffers(feed.m_source, 1, &buffer);
            ++queued;
        }
    }

    // Takes the feed's buffers out of its source. Called with the stream lock held.
    void DropFeed(StreamFeed& feed)
    {
        alSourceStop(feed.m_source);
        ALint queued = 0;
        alGetSourcei(feed.m_source, AL_BUFFERS_QUEUED, &queued);
        while (queued-- > 0) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(feed.m_source, 1, &buffer);
            alDeleteBuffers(1, &buffer);
        }
        alSourcei(feed.m_source, AL_BUFFER, 0);
        // A fading feed's stream was let go at its release, and may play on another source.
        if (!feed.m_fading) {
            feed.m_stream->m_playing.store(false);
            feed.m_stream->m_starving.store(false);
        }
    }

    // The feed of a source, or null. Called with the stream lock held.
    StreamFeed* FindFeed(ALuint source)
    {
        for (std::unique_ptr<StreamFeed>& feed : m_feeds)
            if (feed->m_source == source)
                return feed.get();
        return nullptr;
    }

    // Opens the streams asked for without blocking and keeps every playing one fed; a
    // source that ran dry while it should play is starving, and is started again.
    void StreamThread()
    {
        std::unique_lock<std::mutex> lock(m_streamLock);
        while (!m_stopStreams) {
            std::vector<std::shared_ptr<OggStream>> opening;
            for (const std::shared_ptr<OggStream>& stream : m_streams)
                if (stream->m_state.load() == OpenStateLoading)
                    opening.push_back(stream);
            if (!opening.empty()) {
                lock.unlock();
                for (const std::shared_ptr<OggStream>& stream : opening)
                    stream->OpenNow();
                lock.lock();
                continue;
            }
            for (std::unique_ptr<StreamFeed>& feed : m_feeds) {
                if (feed->m_fading)
                    continue;
                ALint state = AL_INITIAL;
                alGetSourcei(feed->m_source, AL_SOURCE_STATE, &state);
                const bool dry = state == AL_STOPPED && feed->m_running.load() && !feed->m_ended;
                Refill(*feed);
                feed->m_stream->m_starving.store(dry);
                if (dry)
                    alSourcePlay(feed->m_source);
            }
            m_streamWake.wait_for(lock, StreamThreadPeriod);
        }
    }

    void SetUpReverb()
    {
        alGetError();
        m_efx.GenEffects(2, m_effects);
        m_efx.GenSlots(2, m_slots);
        m_efx.GenFilters(1, &m_filter);
        if (alGetError() != AL_NO_ERROR)
            return;
        for (ALuint effect : m_effects)
            m_efx.Effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        m_efx.Filteri(m_filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        m_hasEfx = alGetError() == AL_NO_ERROR;
    }

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    bool m_canDisconnect = false;
    LPALCGETINTEGER64VSOFT m_deviceClock = nullptr;
    std::vector<ALuint> m_sources;
    std::vector<ALuint> m_free;
    // Sources given back while they sounded, fading out until m_until (the clock of MixClock).
    struct Draining
    {
        ALuint m_source;
        double m_until;
    };
    static constexpr double DrainSeconds = 0.1;
    std::vector<Draining> m_draining;
    // Sources asked to pause while they sounded, fading to silence until m_until.
    std::vector<Draining> m_pausing;
    std::vector<SourceState> m_state;
    EfxCalls m_efx;
    bool m_hasEfx = false;
    ALuint m_effects[2] = {};
    ALuint m_slots[2] = {};
    ALuint m_filter = 0;

    // Streams and their feeds; the lock guards both lists and every queue of a fed source.
    std::mutex m_streamLock;
    std::condition_variable m_streamWake;
    std::vector<std::shared_ptr<OggStream>> m_streams;
    std::vector<std::unique_ptr<StreamFeed>> m_feeds;
    std::vector<int16_t> m_pcm;
    std::thread m_streamThread;
    bool m_stopStreams = false;
};

} // namespace

EventSystem* CreateOpenAlEventSystem()
{
    auto* output = new (std::nothrow) OpenAlOutput();
    if (output == nullptr)
        return nullptr;
    return CreateLayer(output, nullptr, nullptr);
}

uint32_t GetOpenAlSource(Channel* channel)
{
    return GetChannelSource(channel);
}

} // namespace platform::audio
