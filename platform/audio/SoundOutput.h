#pragma once

#include "platform/audio/SoundFormats.h"
#include "platform/audio/SoundLayer.h"

#include <string>
#include <vector>

namespace platform::audio {

// One stream's data, owned by the output that made it. Its open state (OpenStateReady,
// Loading, Error or Playing) and starving flag may change on the output's own thread.
class StreamData {
public:
    virtual ~StreamData() = default;
    virtual int32_t GetOpenState(bool* starving) = 0;
    // Length of one play in seconds, once ready.
    virtual double Seconds() = 0;
    // Channels of its data (3D data is mono), once ready.
    virtual uint16_t Channels() = 0;
};

// Where the sound layer's channels are heard. The layer keeps every channel's state and its
// timing; an output only mirrors what is audible. A source of 0 is none (the channel then
// plays virtually: timed and silent).
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // False when the output cannot start (the layer's init then fails).
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Seconds on the output's clock.
    virtual double Now() = 0;
    // A buffer of PCM data; 0 when the output refuses it.
    virtual uint32_t CreateBuffer(const PcmDesc& pcm) = 0;
    virtual void DeleteBuffer(uint32_t buffer) = 0;
    // A source set up (stopped) to play the buffer 1 + extraPlays times, for ever for -1; 0
    // when none is free or it is refused.
    virtual uint32_t AcquireSource(uint32_t buffer, int32_t extraPlays) = 0;
    virtual void ReleaseSource(uint32_t source) = 0;
    // A stream of the file's bytes [offset, offset + length) (length 0: to the end); null when
    // none can be had. A blocking open has finished (ready or error) when it returns.
    virtual StreamData* CreateStream(const char* path, uint32_t offset, uint32_t length, bool blocking)
    {
        (void)path;
        (void)offset;
        (void)length;
        (void)blocking;
        return nullptr;
    }
    virtual void DestroyStream(StreamData* stream) { delete stream; }
    // A source (stopped) that plays the stream 1 + extraPlays times, for ever for -1; 0 when
    // none is free.
    virtual uint32_t AcquireStreamSource(StreamData* stream, int32_t extraPlays)
    {
        (void)stream;
        (void)extraPlays;
        return 0;
    }
    // gain 0..1 (volume x roll-off, 0 muted); relative: position is listener-relative.
    virtual void SetSource(uint32_t source, float gain, bool relative, const Vector3& position, bool paused) = 0;
    // The source's send to reverb instance 0 or 1 at a linear gain.
    virtual void SetSend(uint32_t source, int32_t instance, float gain) = 0;
    virtual void SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) = 0;
    virtual void SetReverb(int32_t instance, const ReverbProperties& properties) = 0;
    // True once the device is lost; its sources are then gone.
    virtual bool IsLost() { return false; }
    // Called by every update of the layer: changes the output finishes over time go on.
    virtual void Update() { }
};

// The sound layer over an output (owned by it); log, when given, receives the name of every
// layer call ("Channel::setVolume").
EventSystem* CreateLayer(SoundOutput* output, std::vector<std::string>* log, const bool* failEventStart);

} // namespace platform::audio

namespace platform::audio {

// What tests read of a layer's channel: the gain it last gave its output and its source
// (0 while it plays virtually).
float GetChannelGain(Channel* channel);
uint32_t GetChannelSource(Channel* channel);

} // namespace platform::audio

namespace platform::audio {

// Event projects and banks a layer holds (tests check that unloading frees them).
int32_t GetLoadedProjectCount(EventSystem* system);
int32_t GetLoadedSoundCount(EventSystem* system);

} // namespace platform::audio
