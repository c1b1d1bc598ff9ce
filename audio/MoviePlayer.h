#pragma once

#include "engine/services/AudioServices.h"
#include "platform/movie/TheoraPlayback.h"

#include <cstdint>

namespace platform {
class GpuTexture;
}

// The movie player: a fixed pool of movies, each decoded by the movie layer on its thread
// into lockable system-memory L8 textures (the Y, Cr and Cb planes) and copied, by the
// changed regions, into default-pool drawing textures that a draw reads from samplers 9, 10
// and 11. Its state lives in static memory, shared by every instance; the engine holds one
// as its movie service.
class MoviePlayer : public MoviePlayerService {
public:
    static constexpr int32_t PoolSize = 8;
    // Longest movie name, in characters.
    static constexpr int32_t MaxNameLength = 259;
    // The folder of the data folder movie names resolve under.
    static constexpr const char* MovieFolder = "Movies";
    static constexpr uint32_t DecodeThread = 3;
    // Frames after the drawing textures are made that copy the whole planes.
    static constexpr int32_t FullUpdates = 2;
    static constexpr uint32_t FirstSampler = 9;
    enum Plane { PlaneY, PlaneCr, PlaneCb, PlaneA, PlaneCount };

    struct Movie
    {
        platform::HBINK m_bink = nullptr;
        platform::BinkFrameBuffers m_buffers;
        platform::GpuTexture* m_planes[platform::BinkMaxFrameBuffers][PlaneCount] = {};
        platform::GpuTexture* m_drawing[PlaneCount] = {};
        int32_t m_fullUpdates = 0;
        Movie* m_next = nullptr;
    };

    // The process's player.
    static MoviePlayer& Instance();

    // Opens a movie by its name under the movie folder; null when the name is refused (empty,
    // absolute, with a drive or colon, a ".." part, a character outside letters, digits,
    // '_', '-', '.', spaces and separators, or over MaxNameLength), when 8 are open, or when
    // the file cannot be played. The soundtrack plays at the options' sound volume.
    Movie* Open(const char* name);
    // True when the caller should draw the frame with the textures just bound to samplers 9
    // to 11; false for null and from the last frame on (its picture stays).
    bool DecodeFrame(Movie* movie);
    // Null allowed.
    void Close(Movie* movie);
    // The movie's frame size, current frame (from 1) and frame count; zeros for null.
    static uint32_t GetWidth(const Movie* movie);
    static uint32_t GetHeight(const Movie* movie);
    static uint32_t GetFrameNumber(const Movie* movie);
    static uint32_t GetFrameCount(const Movie* movie);
    // Open movies (tests).
    static int32_t GetOpenCount();

    // The service.
    void ShutdownAll() override;
    void ReleaseAll() override;
    void RestoreAll() override;
    bool DecodeFrame(void* movie) override { return DecodeFrame(static_cast<Movie*>(movie)); }

    // Tests only: closes every movie and forgets the pool's use.
    static void ResetForTests();
};
