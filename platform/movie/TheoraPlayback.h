#pragma once

#include <cstdint>

namespace platform::audio {
class System;
}

// The movie layer: Ogg Theora movies behind the calls the movie player makes. A movie decodes
// each frame into the Y, Cr and Cb buffers the caller registers (4:2:0: Cr and Cb of half the
// size, rounded up; there is no alpha plane, frames are opaque), on an asynchronous thread
// once one is started, else in the calling thread. The movie's clock runs from its open,
// stands still while it is paused, and is read from the layer's clock (BinkSetClock). A
// Vorbis stream in the file is the soundtrack, played through the sound system the layer was
// given.
namespace platform {

constexpr uint32_t BinkNoFrameBuffers = 0x400;
constexpr int32_t BinkMaxFrameBuffers = 2;
constexpr int32_t BinkMaxRects = 8;
constexpr uint32_t BinkMaxThreads = 8;
// BinkSetVolume's full volume.
constexpr int32_t BinkFullVolume = 32768;

struct BinkPlane
{
    int32_t Allocate = 0;
    void* Buffer = nullptr;
    uint32_t BufferPitch = 0;
};

struct BinkFramePlaneSet
{
    BinkPlane YPlane;
    BinkPlane cRPlane;
    BinkPlane cBPlane;
    BinkPlane APlane;
};

// The buffers a movie decodes into: TotalFrames sets (here always 1), each of four planes.
struct BinkFrameBuffers
{
    int32_t TotalFrames = 0;
    uint32_t YABufferWidth = 0;
    uint32_t YABufferHeight = 0;
    uint32_t cRcBBufferWidth = 0;
    uint32_t cRcBBufferHeight = 0;
    // The set the next frame is decoded into.
    uint32_t FrameNum = 0;
    BinkFramePlaneSet Frames[BinkMaxFrameBuffers];
};

struct BinkRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

struct BinkMovie;

// What a caller reads of an open movie.
struct BinkInfo
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    // The frames the movie holds; drops to the current frame when the file ends early (a
    // frame that does not decode).
    uint32_t Frames = 0;
    // The current frame, from 1.
    uint32_t FrameNum = 0;
    uint32_t FrameRate = 0;
    uint32_t FrameRateDiv = 1;
    int32_t NumRects = 0;
    BinkRect FrameRects[BinkMaxRects];
    BinkMovie* Movie = nullptr;
};
using HBINK = BinkInfo*;

// Returns the sound system the soundtracks play through, given BinkSetSoundSystem's param.
using BinkSoundSystemOpen = audio::System* (*)(void* param);
// The wave-out opener: param is the sound layer's System (null: silent).
audio::System* BinkOpenWaveOut(void* param);
// Soundtracks of movies opened from now on play through that system.
bool BinkSetSoundSystem(BinkSoundSystemOpen open, void* param);

// The layer's clock in seconds; null restores the process's monotonic clock.
using BinkClock = double (*)();
void BinkSetClock(BinkClock clock);
// The clock installed, null for the monotonic one.
BinkClock BinkGetClock();

// Null for a file that cannot be read, is not Theora, is damaged or not 4:2:0. flags:
// BinkNoFrameBuffers (the layer never allocates buffers of its own; implied).
HBINK BinkOpen(const char* name, uint32_t flags);
void BinkClose(HBINK bink);
void BinkGetFrameBuffersInfo(HBINK bink, BinkFrameBuffers* buffers);
// The buffers the next decodes write into (copied).
void BinkRegisterFrameBuffers(HBINK bink, const BinkFrameBuffers* buffers);
// Starts decoding the current frame on the thread (the other thread index is accepted and
// unused); without a started thread the frame decodes before the call returns.
bool BinkDoFrameAsync(HBINK bink, uint32_t yPlaneThread, uint32_t otherThread);
// True once the frame asked for is decoded and its time has come on the movie's clock;
// waits for the decode at most us microseconds (-1: until it is done, whatever the time; a
// decode the thread has not begun yet is then done by the caller).
bool BinkDoFrameAsyncWait(HBINK bink, int32_t us);
// True while the movie's clock has passed the next frame's time (the current one is late).
bool BinkShouldSkip(HBINK bink);
void BinkNextFrame(HBINK bink);
// The changed rectangles of the frame decoded last into bink->FrameRects: the whole picture,
// or none when it failed to decode; returns the count.
int32_t BinkGetRects(HBINK bink, uint32_t flags);
// 1 pauses the movie and its soundtrack, 0 resumes them.
int32_t BinkPause(HBINK bink, int32_t pause);
// volume 0..32768 (and above, louder) for a track; only track 0, the soundtrack, exists.
void BinkSetVolume(HBINK bink, uint32_t track, int32_t volume);
bool BinkStartAsyncThread(uint32_t thread, const void* param);
bool BinkRequestStopAsyncThread(uint32_t thread);
bool BinkWaitStopAsyncThread(uint32_t thread);

// What tests read: the soundtrack's channel of a movie (null without one).
void* BinkGetSoundChannel(HBINK bink);

} // namespace platform
