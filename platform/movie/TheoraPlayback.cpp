#include "platform/movie/TheoraPlayback.h"

#include "platform/audio/SoundFormats.h"
#include "platform/audio/SoundLayer.h"
#include "platform/movie/MovieFile.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// A frame counts as due this close to its time, so that a clock stepping by whole frames
// meets each one.
constexpr double TimeSlack = 1e-6;

struct BinkMovie
{
    MovieFile file;
    BinkFrameBuffers buffers;
    // Guarded by the worker's lock while a worker has the movie.
    bool requested = false;
    bool decoded = false;
    bool decodeOk = false;
    bool rectsTaken = false;
    int32_t worker = -1;
    double start = 0.0;
    double pausedAt = 0.0;
    bool paused = false;
    audio::Sound* sound = nullptr;
    audio::Channel* channel = nullptr;
};

namespace {

struct Worker
{
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<BinkInfo*> jobs;
    bool stop = false;
    bool running = false;
    // The idle worker looks at its queue every PollInterval by itself (no wake needed).
    bool polling = false;
    // When the last frame was asked for (steady clock, nanoseconds).
    int64_t lastRequest = 0;

    // A worker still running at exit is stopped and joined, not destroyed under its thread.
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }
};

// Waking a sleeping thread through the scheduler costs the caller about as much as decoding a
// small frame, so while frames are being asked for (within PollSpan of the last) the idle
// worker wakes by itself every PollInterval to look for them, and asking for a frame wakes it
// only when it sleeps for good. A caller that waits for its frame at once decodes it itself
// (the worker has not begun it), so it pays no wake at all; a wait with a time limit, or one
// before the movie's buffers change, wakes the worker when its frame is still queued.
constexpr auto PollInterval = std::chrono::microseconds(1000);
constexpr int64_t PollSpanNs = 250'000'000;

int64_t Nanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Worker g_workers[BinkMaxThreads];
BinkClock g_clock = nullptr;
BinkSoundSystemOpen g_soundOpen = nullptr;
void* g_soundParam = nullptr;

double Now()
{
    if (g_clock)
        return g_clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double MovieTime(const BinkMovie& movie)
{
    return (movie.paused ? movie.pausedAt : Now()) - movie.start;
}

double FrameTime(const BinkInfo& bink, uint32_t frame)
{
    return frame == 0 ? 0.0 : static_cast<double>(frame - 1) * bink.FrameRateDiv / bink.FrameRate;
}

// Decodes the movie's current frame into its registered set, catching the file up first.
void Decode(BinkInfo& bink)
{
    BinkMovie& movie = *bink.Movie;
    const BinkFramePlaneSet& set = movie.buffers.Frames[movie.buffers.FrameNum % BinkMaxFrameBuffers];
    bool ok = false;
    while (movie.file.NextFrame() < bink.FrameNum) {
        const bool target = movie.file.NextFrame() + 1 == bink.FrameNum;
        auto* y = target ? static_cast<uint8_t*>(set.YPlane.Buffer) : nullptr;
        auto* cr = target ? static_cast<uint8_t*>(set.cRPlane.Buffer) : nullptr;
        auto* cb = target ? static_cast<uint8_t*>(set.cBPlane.Buffer) : nullptr;
        ok = movie.file.DecodeNext(y, set.YPlane.BufferPitch, cr, set.cRPlane.BufferPitch, cb, set.cBPlane.BufferPitch);
        // A frame that does not decode ends the file there: the ones after it never come.
        if (!ok)
            break;
    }
    movie.decodeOk = ok;
    movie.rectsTaken = false;
}

// On the caller's thread once its decode is done: a movie whose file ended early ends at the
// frame asked for.
void TakeEnd(BinkInfo& bink)
{
    const uint32_t frames = bink.Movie->file.Frames();
    if (frames < bink.Frames)
        bink.Frames = std::max(bink.FrameNum, frames);
}

void WorkerLoop(Worker* worker)
{
    std::unique_lock<std::mutex> lock(worker->mutex);
    for (;;) {
        while (!worker->stop && worker->jobs.empty()) {
            worker->polling = Nanoseconds() - worker->lastRequest < PollSpanNs;
            if (worker->polling)
                worker->wake.wait_for(lock, PollInterval);
            else
                worker->wake.wait(lock);
        }
        worker->polling = false;
        if (worker->jobs.empty())
            return;
        BinkInfo* bink = worker->jobs.front();
        worker->jobs.pop_front();
        // The caller hands the buffers over until it has seen the frame done.
        lock.unlock();
        Decode(*bink);
        lock.lock();
        bink->Movie->requested = false;
        bink->Movie->decoded = true;
        worker->finished.notify_all();
    }
}

Worker* WorkerOf(const BinkMovie& movie)
{
    return movie.worker >= 0 ? &g_workers[movie.worker] : nullptr;
}

// Under the worker's lock, before a wait for the movie's frame: a polling worker is woken at
// once when the frame is still queued, so the wait is not stretched by its poll interval.
void Hurry(Worker& worker, const BinkInfo& bink)
{
    if (worker.polling && std::find(worker.jobs.begin(), worker.jobs.end(), &bink) != worker.jobs.end())
        worker.wake.notify_one();
}

// Waits until no decode of the movie is pending.
void Settle(BinkInfo& bink)
{
    if (Worker* worker = WorkerOf(*bink.Movie)) {
        std::unique_lock<std::mutex> lock(worker->mutex);
        Hurry(*worker, bink);
        worker->finished.wait(lock, [&] { return !bink.Movie->requested; });
    }
    TakeEnd(bink);
}

// A sound bank of one sub-sound holding the soundtrack's PCM.
std::vector<uint8_t> SoundtrackBank(const MovieFile& file)
{
    const std::vector<int16_t>& pcm = file.Pcm();
    const auto bytes = static_cast<uint32_t>(pcm.size() * sizeof(int16_t));
    std::vector<uint8_t> bank(24 + ((bytes + 3u) & ~3u), 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(bank.data() + at, &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(bank.data() + at, &v, 2); };
    put32(0, audio::BankMagic);
    put16(4, audio::BankVersion);
    put32(8, 1);
    put32(12, file.PcmRate());
    put16(16, file.PcmChannels());
    put16(18, 16);
    put32(20, bytes);
    std::memcpy(bank.data() + 24, pcm.data(), bytes);
    return bank;
}

void StartSoundtrack(BinkMovie& movie)
{
    audio::System* system = g_soundOpen ? g_soundOpen(g_soundParam) : nullptr;
    if (system == nullptr || movie.file.Pcm().empty() || movie.file.PcmRate() == 0)
        return;
    const std::vector<uint8_t> bank = SoundtrackBank(movie.file);
    audio::CreateSoundInfo info;
    info.length = static_cast<uint32_t>(bank.size());
    audio::Sound* sound = nullptr;
    if (system->createSound(bank.data(), audio::Mode2D, &info, &sound) != audio::Ok || sound == nullptr)
        return;
    audio::Sound* track = nullptr;
    if (sound->getSubSound(0, &track) != audio::Ok || track == nullptr) {
        sound->release();
        return;
    }
    audio::Channel* channel = nullptr;
    if (system->playSound(track, true, &channel) != audio::Ok || channel == nullptr) {
        sound->release();
        return;
    }
    movie.sound = sound;
    movie.channel = channel;
    channel->setPaused(false);
}

} // namespace

audio::System* BinkOpenWaveOut(void* param)
{
    return static_cast<audio::System*>(param);
}

bool BinkSetSoundSystem(BinkSoundSystemOpen open, void* param)
{
    g_soundOpen = open;
    g_soundParam = param;
    return open != nullptr;
}

void BinkSetClock(BinkClock clock)
{
    g_clock = clock;
}

BinkClock BinkGetClock()
{
    return g_clock;
}

HBINK BinkOpen(const char* name, uint32_t flags)
{
    (void)flags;
    if (name == nullptr)
        return nullptr;
    auto* movie = new BinkMovie();
    if (!movie->file.Open(name)) {
        delete movie;
        return nullptr;
    }
    auto* bink = new BinkInfo();
    bink->Movie = movie;
    bink->Width = movie->file.Width();
    bink->Height = movie->file.Height();
    bink->Frames = movie->file.Frames();
    bink->FrameNum = 1;
    bink->FrameRate = movie->file.FrameRate();
    bink->FrameRateDiv = movie->file.FrameRateDiv();
    BinkFrameBuffers& buffers = movie->buffers;
    buffers.TotalFrames = 1;
    buffers.YABufferWidth = bink->Width;
    buffers.YABufferHeight = bink->Height;
    buffers.cRcBBufferWidth = (bink->Width + 1) / 2;
    buffers.cRcBBufferHeight = (bink->Height + 1) / 2;
    BinkFramePlaneSet& set = buffers.Frames[0];
    set.YPlane.Allocate = set.cRPlane.Allocate = set.cBPlane.Allocate = 1;
    set.APlane.Allocate = 0;
    movie->start = Now();
    StartSoundtrack(*movie);
    return bink;
}

void BinkClose(HBINK bink)
{
    if (bink == nullptr)
        return;
    Settle(*bink);
    BinkMovie* movie = bink->Movie;
    if (Worker* worker = WorkerOf(*movie)) {
        std::lock_guard<std::mutex> lock(worker->mutex);
        std::erase(worker->jobs, bink);
    }
    if (movie->channel)
        movie->channel->stop();
    if (movie->sound)
        movie->sound->release();
    delete movie;
    delete bink;
}

void BinkGetFrameBuffersInfo(HBINK bink, BinkFrameBuffers* buffers)
{
    if (bink && buffers)
        *buffers = bink->Movie->buffers;
}

void BinkRegisterFrameBuffers(HBINK bink, const BinkFrameBuffers* buffers)
{
    if (bink == nullptr || buffers == nullptr)
        return;
    Settle(*bink);
    BinkFrameBuffers& kept = bink->Movie->buffers;
    for (int32_t i = 0; i < BinkMaxFrameBuffers; ++i)
        for (BinkPlane BinkFramePlaneSet::*plane :
             {&BinkFramePlaneSet::YPlane, &BinkFramePlaneSet::cRPlane, &BinkFramePlaneSet::cBPlane}) {
            (kept.Frames[i].*plane).Buffer = (buffers->Frames[i].*plane).Buffer;
            (kept.Frames[i].*plane).BufferPitch = (buffers->Frames[i].*plane).BufferPitch;
        }
    kept.FrameNum = buffers->FrameNum % static_cast<uint32_t>(kept.TotalFrames);
}

bool BinkDoFrameAsync(HBINK bink, uint32_t yPlaneThread, uint32_t otherThread)
{
    (void)otherThread;
    if (bink == nullptr)
        return false;
    Settle(*bink);
    BinkMovie& movie = *bink->Movie;
    Worker* worker = yPlaneThread < BinkMaxThreads ? &g_workers[yPlaneThread] : nullptr;
    if (worker) {
        std::lock_guard<std::mutex> lock(worker->mutex);
        if (worker->running && !worker->stop) {
            movie.worker = static_cast<int32_t>(yPlaneThread);
            movie.requested = true;
            movie.decoded = false;
            worker->jobs.push_back(bink);
            worker->lastRequest = Nanoseconds();
            if (!worker->polling)
                worker->wake.notify_one();
            return true;
        }
    }
    movie.worker = -1;
    Decode(*bink);
    movie.requested = false;
    movie.decoded = true;
    TakeEnd(*bink);
    return true;
}

bool BinkDoFrameAsyncWait(HBINK bink, int32_t us)
{
    if (bink == nullptr)
        return false;
    BinkMovie& movie = *bink->Movie;
    if (Worker* worker = WorkerOf(movie)) {
        std::unique_lock<std::mutex> lock(worker->mutex);
        auto done = [&] { return !movie.requested; };
        // A caller that would wait for a decode the thread has not begun does it itself.
        const auto queued = std::find(worker->jobs.begin(), worker->jobs.end(), bink);
        if (us < 0 && queued != worker->jobs.end()) {
            worker->jobs.erase(queued);
            lock.unlock();
            Decode(*bink);
            lock.lock();
            movie.requested = false;
            movie.decoded = true;
        } else if (us < 0) {
            worker->finished.wait(lock, done);
        } else {
            Hurry(*worker, *bink);
            if (!worker->finished.wait_for(lock, std::chrono::microseconds(us), done))
                return false;
        }
    }
    TakeEnd(*bink);
    return us < 0 || FrameTime(*bink, bink->FrameNum) <= MovieTime(movie) + TimeSlack;
}

bool BinkShouldSkip(HBINK bink)
{
    if (bink == nullptr || bink->FrameNum >= bink->Frames)
        return false;
    return FrameTime(*bink, bink->FrameNum + 1) <= MovieTime(*bink->Movie) + TimeSlack;
}

void BinkNextFrame(HBINK bink)
{
    if (bink == nullptr)
        return;
    Settle(*bink);
    if (bink->FrameNum < bink->Frames)
        ++bink->FrameNum;
}

int32_t BinkGetRects(HBINK bink, uint32_t flags)
{
    (void)flags;
    if (bink == nullptr)
        return 0;
    Settle(*bink);
    BinkMovie& movie = *bink->Movie;
    bink->NumRects = 0;
    if (movie.decoded && movie.decodeOk && !movie.rectsTaken) {
        bink->FrameRects[0] = BinkRect{0, 0, static_cast<int32_t>(bink->Width), static_cast<int32_t>(bink->Height)};
        bink->NumRects = 1;
        movie.rectsTaken = true;
    }
    return bink->NumRects;
}

int32_t BinkPause(HBINK bink, int32_t pause)
{
    if (bink == nullptr)
        return 0;
    BinkMovie& movie = *bink->Movie;
    const bool wanted = pause != 0;
    if (wanted != movie.paused) {
        if (wanted)
            movie.pausedAt = Now();
        else
            movie.start += Now() - movie.pausedAt;
        movie.paused = wanted;
        if (movie.channel)
            movie.channel->setPaused(wanted);
    }
    return movie.paused ? 1 : 0;
}

void BinkSetVolume(HBINK bink, uint32_t track, int32_t volume)
{
    if (bink == nullptr || track != 0 || bink->Movie->channel == nullptr)
        return;
    const float gain = volume <= 0 ? 0.0f : static_cast<float>(volume) / static_cast<float>(BinkFullVolume);
    bink->Movie->channel->setVolume(gain);
}

bool BinkStartAsyncThread(uint32_t thread, const void* param)
{
    (void)param;
    if (thread >= BinkMaxThreads)
        return false;
    Worker& worker = g_workers[thread];
    std::lock_guard<std::mutex> lock(worker.mutex);
    if (worker.running)
        return true;
    worker.stop = false;
    worker.running = true;
    worker.thread = std::thread(WorkerLoop, &worker);
    return true;
}

bool BinkRequestStopAsyncThread(uint32_t thread)
{
    if (thread >= BinkMaxThreads)
        return false;
    Worker& worker = g_workers[thread];
    std::lock_guard<std::mutex> lock(worker.mutex);
    worker.stop = true;
    worker.wake.notify_all();
    return worker.running;
}

bool BinkWaitStopAsyncThread(uint32_t thread)
{
    if (thread >= BinkMaxThreads)
        return false;
    Worker& worker = g_workers[thread];
    if (worker.thread.joinable())
        worker.thread.join();
    std::lock_guard<std::mutex> lock(worker.mutex);
    const bool was = worker.running;
    worker.running = false;
    worker.stop = false;
    return was;
}

void* BinkGetSoundChannel(HBINK bink)
{
    return bink ? bink->Movie->channel : nullptr;
}

} // namespace platform
