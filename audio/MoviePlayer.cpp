/*
 * Opens movies through the Bink calls, decodes them on one shared asynchronous thread and puts the
 * planes into textures a draw can sample. Open takes a record from a fixed pool, creates its
 * textures, locks the system-memory planes for the decoder and queues the first frame. DecodeFrame
 * then waits for the queued frame, unlocks the planes and copies them into the drawing textures,
 * locks them again, queues the next frame and binds the result. The pool, the free and open lists
 * and the thread flag sit in one static state. ReleaseAll and RestoreAll drop and remake the
 * drawing textures around a pause.
 */
#include "audio/MoviePlayer.h"

#include "audio/SoundManager.h"
#include "core/MathUtil.h"
#include "core/Registry.h"
#include "engine/services/EngineContext.h"
#include "engine/services/ServiceTable.h"
#include "platform/gpu/System.h"
#include "render/GraphicsDevice.h"

#include <cstring>
#include <string>

namespace {

using platform::BinkFramePlaneSet;
using platform::BinkPlane;
using Movie = MoviePlayer::Movie;

constexpr const char* OptionsKey = "Shared_Game_Data\\Options";
constexpr uint32_t SamplerMagFilter = 5;
constexpr uint32_t SamplerMinFilter = 6;
constexpr uint32_t FilterLinear = 2;

struct PlayerState
{
    // Records below neverUsed have been handed out at least once; a closed one comes back through
    // the free list.
    Movie pool[MoviePlayer::PoolSize];
    // Freed records, most recent first, linked through m_next.
    Movie* freeList = nullptr;
    // Index of the first record not handed out yet. Closing a movie doesn't lower it: three opens
    // and one close leave it at 3, with one record on the free list.
    int32_t neverUsed = 0;
    // Linked through m_next like the free list, so a record can be on just one of the two lists at
    // a time.
    Movie* open = nullptr;
    bool threadStarted = false;
};

PlayerState& State()
{
    static PlayerState state;
    return state;
}

// Indexed by MoviePlayer::Plane, so the order here must follow that enumeration.
BinkPlane BinkFramePlaneSet::*const PlaneMembers[MoviePlayer::PlaneCount] = {
    &BinkFramePlaneSet::YPlane, &BinkFramePlaneSet::cRPlane, &BinkFramePlaneSet::cBPlane, &BinkFramePlaneSet::APlane};

// The alpha plane has the buffer size of Y, while Cr and Cb share a size of their own.
bool IsLumaSized(int32_t plane)
{
    return plane == MoviePlayer::PlaneY || plane == MoviePlayer::PlaneA;
}

// The file name of a movie name, under the movie folder; false for a refused name.
bool MoviePath(const char* name, std::string& path)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\')
        return false;
    const size_t length = std::strlen(name);
    if (length > static_cast<size_t>(MoviePlayer::MaxNameLength))
        return false;
    path = MoviePlayer::MovieFolder;
    path += '/';
    size_t partStart = path.size();
    // Runs one step past the last character so that the terminator closes the final part like a
    // separator does; "intro/.." is refused there. Both separators come out as '/', so
    // "intro\part1" becomes "Movies/intro/part1".
    for (size_t i = 0; i <= length; ++i) {
        const char c = name[i];
        if (c == '\0' || c == '/' || c == '\\') {
            if (path.compare(partStart, std::string::npos, "..") == 0)
                return false;
            if (c != '\0') {
                path += '/';
                partStart = path.size();
            }
            continue;
        }
        // A drive such as "c:" fails here, since the colon isn't in the accepted set.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-' || c == '.' || c == ' ';
        if (!allowed)
            return false;
        path += c;
    }
    return true;
}

// Movies keep time with the engine's frame clock, unless another clock was installed.
double FrameClock()
{
    return static_cast<double>(EngineContext::Current().GetCurrentTime());
}

// Scales the option to the decoder's integer range, where 0.5 gives half of BinkFullVolume. A
// missing option counts as 1.0, full volume.
int32_t VolumeOption()
{
    float volume = 1.0f;
    if (RegistryValue* value = GetRegistry().FindValue(OptionsKey, "SoundVolume"))
        volume = value->GetFloat();
    return TruncateToInt32(volume * static_cast<float>(platform::BinkFullVolume));
}

// Takes the slot by reference and clears it, so later code sees null and skips the texture.
void Release(platform::GpuTexture*& texture)
{
    if (texture)
        GraphicsDevice::ReleaseResource(texture);
    texture = nullptr;
}

uint32_t PlaneWidth(const Movie& movie, int32_t plane)
{
    return IsLumaSized(plane) ? movie.m_buffers.YABufferWidth : movie.m_buffers.cRcBBufferWidth;
}

uint32_t PlaneHeight(const Movie& movie, int32_t plane)
{
    return IsLumaSized(plane) ? movie.m_buffers.YABufferHeight : movie.m_buffers.cRcBBufferHeight;
}

// Whether there is an alpha plane is judged by the first buffer set alone. New textures hold no
// picture yet, so the countdown is restarted and the next copies take whole planes instead of
// changed rectangles.
void MakeDrawingTextures(Movie& movie)
{
    const bool alpha = movie.m_buffers.Frames[0].APlane.Allocate != 0;
    for (int32_t plane = 0; plane < MoviePlayer::PlaneCount; ++plane) {
        if (plane == MoviePlayer::PlaneA && !alpha)
            continue;
        GraphicsDevice::CreateTexture(PlaneWidth(movie, plane), PlaneHeight(movie, plane), 1,
                                      platform::GPU_USAGE_DYNAMIC, platform::GPU_FORMAT_L8, &movie.m_drawing[plane]);
    }
    movie.m_fullUpdates = MoviePlayer::FullUpdates;
}

// Hands the plane textures to the decoder: the set it decodes into next without dirtying,
// the other read-only.
void LockPlanes(Movie& movie)
{
    for (int32_t set = 0; set < movie.m_buffers.TotalFrames; ++set)
        for (int32_t plane = 0; plane < MoviePlayer::PlaneCount; ++plane) {
            platform::GpuTexture* texture = movie.m_planes[set][plane];
            if (texture == nullptr)
                continue;
            // Locking without a dirty update leaves the dirty region to the AddDirtyRect calls in
            // CopyFrame; otherwise a writable lock would mark the whole texture and the copy would
            // cover all of it.
            const uint32_t flags = static_cast<uint32_t>(set) == movie.m_buffers.FrameNum
                ? platform::GPU_LOCK_NO_DIRTY_UPDATE
                : platform::GPU_LOCK_READONLY;
            platform::GpuLockedRect rect;
            BinkPlane& target = movie.m_buffers.Frames[set].*PlaneMembers[plane];
            if (texture->LockRect(0, 0, rect, flags) == platform::GpuResult::Ok) {
                target.Buffer = rect.bits;
                target.BufferPitch = rect.pitch;
            } else {
                // A null buffer marks a plane that could not be locked; the pitch keeps its
                // earlier value.
                target.Buffer = nullptr;
            }
        }
}

void UnlockPlanes(Movie& movie)
{
    for (int32_t set = 0; set < movie.m_buffers.TotalFrames; ++set)
        for (platform::GpuTexture* texture : movie.m_planes[set])
            if (texture)
                texture->UnlockRect(0, 0);
}

// Copies a set's system-memory planes into the drawing textures, limited to the regions marked
// dirty. A plane missing on either side is passed over, as happens while ReleaseAll has dropped
// the drawing textures.
void UpdateDrawing(Movie& movie, int32_t set)
{
    platform::GpuDevice* device = GraphicsDevice::GetDevice();
    for (int32_t plane = 0; plane < MoviePlayer::PlaneCount; ++plane)
        if (device && movie.m_planes[set][plane] && movie.m_drawing[plane])
            device->UpdateTexture(movie.m_planes[set][plane], movie.m_drawing[plane]);
}

// Copies the decoded frame into the drawing textures: the whole planes while the countdown
// runs, else the changed rectangles (halved for Cr and Cb).
void CopyFrame(Movie& movie)
{
    // The planes must be unlocked before UpdateTexture can read them. DecodeFrame locks them again
    // before it queues another frame.
    UnlockPlanes(movie);
    const int32_t rects = platform::BinkGetRects(movie.m_bink, 0);
    const int32_t set = static_cast<int32_t>(movie.m_buffers.FrameNum);
    if (movie.m_fullUpdates > 0) {
        for (platform::GpuTexture* texture : movie.m_planes[set])
            if (texture)
                texture->AddDirtyRect(nullptr);
        UpdateDrawing(movie, set);
        --movie.m_fullUpdates;
        return;
    }
    // Nothing changed in this frame, so the drawing textures already show the right picture.
    if (rects <= 0)
        return;
    for (int32_t i = 0; i < rects; ++i) {
        const platform::BinkRect& r = movie.m_bink->FrameRects[i];
        // Turns origin and size into edges. Left 16, Top 8, Width 32, Height 16 gives 16, 8, 48,
        // 24 for Y and alpha, and 8, 4, 24, 12 for Cr and Cb.
        const platform::GpuRect full{r.Left, r.Top, r.Left + r.Width, r.Top + r.Height};
        const platform::GpuRect half{full.left >> 1, full.top >> 1, full.right >> 1, full.bottom >> 1};
        for (int32_t plane = 0; plane < MoviePlayer::PlaneCount; ++plane)
            if (platform::GpuTexture* texture = movie.m_planes[set][plane])
                texture->AddDirtyRect(IsLumaSized(plane) ? &full : &half);
    }
    UpdateDrawing(movie, set);
}

void Unlink(Movie* movie)
{
    PlayerState& s = State();
    // Walks the links themselves rather than the records, so removing the head needs no special
    // case.
    for (Movie** at = &s.open; *at; at = &(*at)->m_next)
        if (*at == movie) {
            *at = movie->m_next;
            return;
        }
}

} // namespace

MoviePlayer& MoviePlayer::Instance()
{
    return ServiceOf(&ServiceTable::m_moviePlayer, []() -> MoviePlayer& {
        static MoviePlayer player;
        return player;
    });
}

MoviePlayer::Movie* MoviePlayer::Open(const char* name)
{
    PlayerState& s = State();
    std::string path;
    if (!MoviePath(name, path))
        return nullptr;
    // The name is checked before a record is taken, so a refused name costs none. Freed records
    // are reused before untouched ones.
    Movie* movie = s.freeList;
    if (movie)
        s.freeList = movie->m_next;
    else if (s.neverUsed < PoolSize)
        movie = &s.pool[s.neverUsed++];
    else
        return nullptr;
    // Sound output, decode thread and clock are set up before BinkOpen. The thread is started once
    // and shared by later movies, and a clock that is already installed is kept.
    platform::BinkSetSoundSystem(&platform::BinkOpenWaveOut, SoundManager::Instance().GetSystem());
    if (!s.threadStarted)
        s.threadStarted = platform::BinkStartAsyncThread(DecodeThread, nullptr);
    if (platform::BinkGetClock() == nullptr)
        platform::BinkSetClock(&FrameClock);

    *movie = Movie{};
    movie->m_bink = platform::BinkOpen(path.c_str(), platform::BinkNoFrameBuffers);
    // No textures exist at this point, so giving the record back to the free list is all the
    // cleanup needed.
    if (movie->m_bink == nullptr) {
        movie->m_next = s.freeList;
        s.freeList = movie;
        return nullptr;
    }
    platform::BinkSetVolume(movie->m_bink, 0, VolumeOption());
    platform::BinkGetFrameBuffersInfo(movie->m_bink, &movie->m_buffers);
    // Planes the decoder doesn't ask for keep a null texture, which the lock, unlock and copy
    // steps skip.
    for (int32_t set = 0; set < movie->m_buffers.TotalFrames; ++set)
        for (int32_t plane = 0; plane < PlaneCount; ++plane)
            if ((movie->m_buffers.Frames[set].*PlaneMembers[plane]).Allocate != 0)
                GraphicsDevice::CreateTexture(PlaneWidth(*movie, plane), PlaneHeight(*movie, plane), 1,
                                              GraphicsDevice::SystemMemoryUsage, platform::GPU_FORMAT_L8,
                                              &movie->m_planes[set][plane]);
    MakeDrawingTextures(*movie);
    // The order matters: locking fills in the buffer addresses, registering passes them to the
    // decoder, and only then may a frame be queued to write into them.
    LockPlanes(*movie);
    platform::BinkRegisterFrameBuffers(movie->m_bink, &movie->m_buffers);
    platform::BinkDoFrameAsync(movie->m_bink, DecodeThread, DecodeThread);
    movie->m_next = s.open;
    s.open = movie;
    return movie;
}

bool MoviePlayer::DecodeFrame(Movie* movie)
{
    if (movie == nullptr || movie->m_bink == nullptr)
        return false;
    platform::HBINK bink = movie->m_bink;
    // If the frame isn't ready within the wait, the copy is skipped and the previous picture is
    // bound again; the result is still true, so the caller keeps drawing.
    if (platform::BinkDoFrameAsyncWait(bink, 1000)) {
        // A late movie catches up here: skipped frames are decoded, since later ones may build on
        // them, but not copied. The wait of -1 blocks until the decode is done.
        while (platform::BinkShouldSkip(bink)) {
            platform::BinkNextFrame(bink);
            platform::BinkDoFrameAsync(bink, DecodeThread, DecodeThread);
            platform::BinkDoFrameAsyncWait(bink, -1);
        }
        CopyFrame(*movie);
        // The last frame has been copied, but nothing more is queued and the planes stay unlocked.
        if (bink->FrameNum == bink->Frames)
            return false;
        // Locking again may give other addresses, so the buffers are registered anew before the
        // next frame is queued.
        LockPlanes(*movie);
        platform::BinkRegisterFrameBuffers(bink, &movie->m_buffers);
        platform::BinkNextFrame(bink);
        platform::BinkDoFrameAsync(bink, DecodeThread, DecodeThread);
    }
    for (uint32_t plane = PlaneY; plane <= PlaneCb; ++plane) {
        const uint32_t sampler = FirstSampler + plane;
        GraphicsDevice::SetTexture(sampler, movie->m_drawing[plane]);
        GraphicsDevice::SetSamplerState(sampler, SamplerMagFilter, FilterLinear);
        GraphicsDevice::SetSamplerState(sampler, SamplerMinFilter, FilterLinear);
    }
    return true;
}

void MoviePlayer::Close(Movie* movie)
{
    if (movie == nullptr || movie->m_bink == nullptr)
        return;
    // The decoder goes first, because it holds the addresses of the locked planes released below.
    platform::BinkClose(movie->m_bink);
    movie->m_bink = nullptr;
    for (auto& set : movie->m_planes)
        for (platform::GpuTexture*& texture : set)
            Release(texture);
    for (platform::GpuTexture*& texture : movie->m_drawing)
        Release(texture);
    // Must come before m_next is reused for the free list, or Unlink would join the free records
    // to the open list.
    Unlink(movie);
    PlayerState& s = State();
    movie->m_next = s.freeList;
    s.freeList = movie;
}

uint32_t MoviePlayer::GetWidth(const Movie* movie)
{
    return movie && movie->m_bink ? movie->m_bink->Width : 0;
}

uint32_t MoviePlayer::GetHeight(const Movie* movie)
{
    return movie && movie->m_bink ? movie->m_bink->Height : 0;
}

uint32_t MoviePlayer::GetFrameNumber(const Movie* movie)
{
    return movie && movie->m_bink ? movie->m_bink->FrameNum : 0;
}

uint32_t MoviePlayer::GetFrameCount(const Movie* movie)
{
    return movie && movie->m_bink ? movie->m_bink->Frames : 0;
}

int32_t MoviePlayer::GetOpenCount()
{
    int32_t count = 0;
    for (const Movie* movie = State().open; movie; movie = movie->m_next)
        ++count;
    return count;
}

void MoviePlayer::ReleaseAll()
{
    // The system-memory planes and the decoder stay, so a movie can go on from the same frame
    // after RestoreAll.
    for (Movie* movie = State().open; movie; movie = movie->m_next) {
        platform::BinkPause(movie->m_bink, 1);
        for (platform::GpuTexture*& texture : movie->m_drawing)
            Release(texture);
    }
}

void MoviePlayer::RestoreAll()
{
    for (Movie* movie = State().open; movie; movie = movie->m_next) {
        // Expects the drawing slots emptied by ReleaseAll. The textures exist again before
        // playback resumes.
        MakeDrawingTextures(*movie);
        platform::BinkPause(movie->m_bink, 0);
    }
}

void MoviePlayer::ShutdownAll()
{
    PlayerState& s = State();
    // Close unlinks the head, so the loop moves on by itself. The thread is stopped after the last
    // movie that decodes on it is gone.
    while (s.open)
        Close(s.open);
    if (s.threadStarted) {
        platform::BinkRequestStopAsyncThread(DecodeThread);
        platform::BinkWaitStopAsyncThread(DecodeThread);
        s.threadStarted = false;
    }
}

void MoviePlayer::ResetForTests()
{
    Instance().ShutdownAll();
    PlayerState& s = State();
    // Both are cleared together; keeping the free list while counting from 0 again could hand out
    // one record twice.
    s.freeList = nullptr;
    s.neverUsed = 0;
}
