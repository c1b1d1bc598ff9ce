/*
 * Plays one shared buffer on many looping OpenAL sources and sets their gains and positions by
 * hand. The al calls act on whichever context is current, so MakeDirectSourcesCurrent has to come
 * before moving or closing if another context was made current in the meantime.
 */
#include "audio/DirectSources.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <vector>

struct DirectSources
{
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    ALuint m_buffer = 0;
    std::vector<ALuint> m_sources;
    std::vector<float> m_gains; // the gain last set, so that only changes reach the library
};

DirectSources* OpenDirectSources(int32_t count, const int16_t* pcm, int32_t frames, int32_t rate)
{
    auto* d = new DirectSources();
    d->m_device = alcOpenDevice(nullptr);
    const ALCint attributes[] = {ALC_MONO_SOURCES, 512, 0};
    d->m_context = d->m_device != nullptr ? alcCreateContext(d->m_device, attributes) : nullptr;
    alcMakeContextCurrent(d->m_context);
    // Turns off the library's own distance attenuation, which would otherwise come on top of the
    // gain MoveDirectSources works out.
    alDistanceModel(AL_NONE);
    alGenBuffers(1, &d->m_buffer);
    alBufferData(d->m_buffer, AL_FORMAT_MONO16, pcm, frames * 2, rate);
    d->m_sources.resize(static_cast<size_t>(count));
    // A computed gain is never below 0, so -1 makes the first move set every source.
    d->m_gains.assign(static_cast<size_t>(count), -1.0f);
    alGenSources(count, d->m_sources.data());
    for (ALuint source : d->m_sources) {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(d->m_buffer));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        alSourcePlay(source);
    }
    return d;
}

void MoveDirectSources(DirectSources* d, const float* positions, float inner, float outer)
{
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(d->m_device, ALC_CONNECTED, 1, &connected);
    for (size_t i = 0; i < d->m_sources.size(); ++i) {
        const float* p = positions + 3 * i;
        const float distance = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Full up to inner and silent from outer on: with 10 and 50, a distance of 20 gives 1 - 10
        // / 40 = 0.75.
        const float gain = 1.0f - std::clamp((distance - inner) / (outer - inner), 0.0f, 1.0f);
        if (gain != d->m_gains[i]) {
            alSourcef(d->m_sources[i], AL_GAIN, gain);
            d->m_gains[i] = gain;
        }
        // OpenAL's axes are right-handed, hence the flipped z; the distance is the same either
        // way.
        alSource3f(d->m_sources[i], AL_POSITION, p[0], p[1], -p[2]);
    }
}

void MakeDirectSourcesCurrent(DirectSources* d)
{
    alcMakeContextCurrent(d->m_context);
}

void CloseDirectSources(DirectSources* d)
{
    // Sources go first because OpenAL refuses to delete a buffer still attached to one. The
    // context is then released before it is destroyed, and the device closes last.
    alDeleteSources(static_cast<ALsizei>(d->m_sources.size()), d->m_sources.data());
    alDeleteBuffers(1, &d->m_buffer);
    alcMakeContextCurrent(nullptr);
    if (d->m_context != nullptr)
        alcDestroyContext(d->m_context);
    if (d->m_device != nullptr)
        alcCloseDevice(d->m_device);
    delete d;
}
