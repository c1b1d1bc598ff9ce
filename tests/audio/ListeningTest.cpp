#include "audio/AudioAssetTypes.h"
#include "audio/SoundManager.h"
#include "engine/app/Engine.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/services/AudioServices.h"
#include "engine/services/ServiceTable.h"
#include "platform/audio/OpenAlAudioSystem.h"
#include "platform/os/Files.h"
#include "support/AssetTestSupport.h"
#include "support/AudioBankWriter.h"
#include "support/OggVorbisWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace asset_bytes;
using Clock = std::chrono::steady_clock;

// The samples of a wave file OpenAL Soft's file backend wrote, as floats, interleaved.
struct Recording
{
    uint32_t m_rate = 0;
    uint16_t m_channels = 0;
    std::vector<float> m_samples;
};

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

bool ReadWave(const std::string& path, Recording& out)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    uint16_t format = 0;
    uint16_t bits = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = U32(b, at + 4);
        const size_t body = at + 8;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && body + 16 <= b.size()) {
            format = U16(b, body);
            out.m_channels = U16(b, body + 2);
            out.m_rate = U32(b, body + 4);
            bits = U16(b, body + 14);
            if (format == 0xFFFE && body + 26 <= b.size())
                format = U16(b, body + 24);
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            const size_t end = std::min(b.size(), body + size);
            for (size_t s = body; s + bits / 8 <= end; s += bits / 8) {
                if (format == 3 && bits == 32) {
                    float value = 0.0f;
                    std::memcpy(&value, b.data() + s, 4);
                    out.m_samples.push_back(value);
                } else if (format == 1 && bits == 16) {
                    out.m_samples.push_back(static_cast<int16_t>(U16(b, s)) / 32768.0f);
                } else {
                    return false;
                }
            }
            return out.m_channels > 0 && out.m_rate > 0;
        }
        at = body + size + (size & 1);
    }
    return false;
}

// RMS of the seconds [from, to) after the start.
double Rms(const Recording& r, double from, double to)
{
    const size_t first = static_cast<size_t>(from * r.m_rate) * r.m_channels;
    const size_t last = std::min(r.m_samples.size(), static_cast<size_t>(to * r.m_rate) * r.m_channels);
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
        sum += double{r.m_samples[i]} * r.m_samples[i];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

double Dbfs(double rms)
{
    return rms > 0.0 ? 20.0 * std::log10(rms) : -300.0;
}

// OpenAL Soft reads its configuration once per process, so the file it names stays the same
// for every run of the test; the folder goes when the process ends.
struct ListeningFolder
{
    char m_folder[32] = "/tmp/vr-listen-XXXXXX";
    bool m_made = mkdtemp(m_folder) != nullptr;
    std::string m_wave = std::string(m_folder) + "/out.wav";
    std::string m_config = std::string(m_folder) + "/alsoft.conf";
    // The music stream's file, under the file layer's root (the folder).
    std::string m_audio = std::string(m_folder) + "/Audio";
    std::string m_music = m_audio + "/Music.fsb";

    ListeningFolder()
    {
        std::ofstream conf(m_config);
        conf << "[wave]\nfile = " << m_wave << "\n";
        mkdir(m_audio.c_str(), 0700);
        const std::vector<uint8_t> ogg =
            OggVorbisWriter::Encode(44100, 1, OggVorbisWriter::Tone(44100, 440.0f, 1.0f, 0.5f));
        std::ofstream(m_music, std::ios::binary)
            .write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
    }
    ~ListeningFolder()
    {
        std::remove(m_wave.c_str());
        std::remove(m_config.c_str());
        std::remove(m_music.c_str());
        rmdir(m_audio.c_str());
        rmdir(m_folder);
    }
};

// A sound manager on OpenAL Soft's file backend with the 440 Hz tone of half a second loaded,
// flat and 3D, and music of a second of it streamed from a file (opened at once); play runs
// between the manager's start and its shutdown (which closes the device and so finishes the
// file) with frameUntil to update it until a time. The file's samples are left in the
// recording; false when it cannot be read.
using FrameUntil = std::function<void(Clock::time_point)>;
bool Record(Clock::time_point& opened, Recording& recording,
            const std::function<void(SoundManager&, const void* flat, const void* spatial, const void* music,
                                     const FrameUntil&)>& play)
{
    static ListeningFolder listening;
    if (!listening.m_made)
        return false;
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", listening.m_config.c_str(), 1);

    AudioAssetTypes::Register();
    Engine::ResetForTests();
    SoundManager manager;
    InstallService(&ServiceTable::m_soundManager, &manager);
    SoundManager::SetLayerFactory([] { return platform::audio::CreateOpenAlEventSystem(); });
    opened = Clock::now();
    manager.Initialize();
    EXPECT_TRUE(manager.IsActive());

    AudioBankWriter bank;
    bank.AddSubSound(44100, 1, 16, AudioBankWriter::Tone(44100, 440.0f, 0.5f, 0.5f));
    std::vector<uint8_t> flat = Wav(0, "Tone.wav", bank.Write());
    std::vector<uint8_t> spatial = Wav(0x2, "Tone3D.wav", bank.Write());
    auto data = [](std::vector<uint8_t>& bytes) {
        AssetData d;
        d.m_cpu = bytes.data();
        d.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return d;
    };
    std::vector<uint8_t> music = Wav(0x5, "Music.ogg", {});
    platform::Files::SetRoot(listening.m_folder);
    AssetTypeTable::Get(AssetTypeTable::TypeWav)->m_load(data(flat));
    AssetTypeTable::Get(AssetTypeTable::TypeWav)->m_load(data(spatial));
    AssetTypeTable::Get(AssetTypeTable::TypeWav)->m_load(data(music));

    const FrameUntil frameUntil = [&manager](Clock::time_point until) {
        while (Clock::now() < until) {
            manager.Update(0.01f);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    play(manager, flat.data(), spatial.data(), music.data(), frameUntil);

    AssetTypeTable::Get(AssetTypeTable::TypeWav)->m_unload(data(music));
    AssetTypeTable::Get(AssetTypeTable::TypeWav)->m_unload(data(spatial));
    AssetTypeTable::Get(AssetTypeTable::TypeWav)->m_unload(data(flat));
    manager.Shutdown();
    platform::Files::SetRoot(nullptr);
    SoundManager::SetLayerFactory(nullptr);
    InstallService(&ServiceTable::m_soundManager, nullptr);
    Engine::ResetForTests();
    unsetenv("ALSOFT_DRIVERS");
    unsetenv("ALSOFT_CONF");
    const bool read = ReadWave(listening.m_wave, recording);
    std::remove(listening.m_wave.c_str());
    return read;
}

// Plays through OpenAL Soft's file backend: a 440 Hz tone for 0.5 s, 0.5 s of nothing,
// then the tone in 3D at distance 5 and at 55 (radii 10 and 100).
TEST(ListeningTest, TheFileBackendHearsTheToneTheSilenceAndTheRolloff)
{
    Clock::time_point opened;
    Clock::time_point start;
    Recording recording;
    ASSERT_TRUE(Record(opened, recording,
                       [&start](SoundManager& manager, const void* flat, const void* spatial, const void*,
                                const FrameUntil& frameUntil) {
                           start = Clock::now() + std::chrono::milliseconds(200);
                           frameUntil(start);
                           EXPECT_NE(manager.Play(nullptr, flat), 0u);
                           frameUntil(start + std::chrono::milliseconds(1000));
                           SoundPlayParams near;
                           near.m_position = Vector(5.0f, 0.0f, 0.0f, 1.0f);
                           EXPECT_NE(manager.Play(&near, spatial), 0u);
                           frameUntil(start + std::chrono::milliseconds(1500));
                           SoundPlayParams far = near;
                           far.m_position = Vector(55.0f, 0.0f, 0.0f, 1.0f);
                           EXPECT_NE(manager.Play(&far, spatial), 0u);
                           frameUntil(start + std::chrono::milliseconds(2200));
                       }));

    // The tone's first sample above the noise floor marks where it began in the file.
    const float threshold = 0.01f;
    size_t onset = 0;
    while (onset < recording.m_samples.size() && std::fabs(recording.m_samples[onset]) < threshold)
        ++onset;
    ASSERT_LT(onset, recording.m_samples.size());
    const double t0 = static_cast<double>(onset / recording.m_channels) / recording.m_rate;
    const double expected = std::chrono::duration<double>(start - opened).count();
    EXPECT_NEAR(t0, expected, 0.3);

    const double tone = Rms(recording, t0 + 0.05, t0 + 0.45);
    const double silence = Rms(recording, t0 + 0.6, t0 + 0.95);
    const double nearRms = Rms(recording, t0 + 1.1, t0 + 1.4);
    const double farRms = Rms(recording, t0 + 1.6, t0 + 1.9);
    EXPECT_GT(Dbfs(tone), -30.0);
    EXPECT_LT(Dbfs(silence), -80.0);
    EXPECT_NEAR(farRms / nearRms, 0.5, 0.05);
}

// The samples that jump from the line through the two before them by more than a twentieth of
// full scale (the tone itself bends by at most 0.5 x (2 pi 440 / rate)^2, about 0.002 at
// 44100 Hz), and the loudest sample's size.
size_t CountClicks(const Recording& recording, float& loudest)
{
    const std::vector<float>& s = recording.m_samples;
    const size_t step = recording.m_channels;
    loudest = 0.0f;
    size_t clicks = 0;
    for (size_t i = 2 * step; i < s.size(); i += step) {
        loudest = std::max(loudest, std::fabs(s[i]));
        clicks += std::fabs(s[i] - 2.0f * s[i - step] + s[i - 2 * step]) > 0.05f ? 1 : 0;
    }
    return clicks;
}

// Sounds stopped while they play, and those still playing when the device closes, fade out
// instead of breaking off: no click.
TEST(ListeningTest, StoppedSoundsFadeOutWithoutAClick)
{
    Clock::time_point opened;
    Recording recording;
    ASSERT_TRUE(
        Record(opened, recording,
               [](SoundManager& manager, const void* flat, const void*, const void*, const FrameUntil& frameUntil) {
                   const Clock::time_point start = Clock::now() + std::chrono::milliseconds(200);
                   frameUntil(start);
                   const uint32_t stopped = manager.Play(nullptr, flat);
                   EXPECT_NE(stopped, 0u);
                   frameUntil(start + std::chrono::milliseconds(230));
                   manager.StopSound(stopped);
                   frameUntil(start + std::chrono::milliseconds(600));
                   EXPECT_NE(manager.Play(nullptr, flat), 0u);
                   frameUntil(start + std::chrono::milliseconds(830));
               }));
    float loudest = 0.0f;
    EXPECT_EQ(CountClicks(recording, loudest), 0u);
    EXPECT_GT(loudest, 0.1f) << "the tone sounds";
}

// Music stopped while it plays fades out as those sounds do, and the stop returns at once: the
// fade is left to the output, never waited for on the caller's thread.
TEST(ListeningTest, StoppedMusicFadesOutWithoutAClickOrAWait)
{
    Clock::time_point opened;
    Recording recording;
    Clock::duration took = Clock::duration::max();
    ASSERT_TRUE(Record(
        opened, recording,
        [&took](SoundManager& manager, const void*, const void*, const void* music, const FrameUntil& frameUntil) {
            const Clock::time_point start = Clock::now() + std::chrono::milliseconds(200);
            frameUntil(start);
            const uint32_t handle = manager.Play(nullptr, music);
            EXPECT_NE(handle, 0u);
            frameUntil(start + std::chrono::milliseconds(230));
            const Clock::time_point before = Clock::now();
            manager.StopSound(handle);
            took = Clock::now() - before;
            frameUntil(start + std::chrono::milliseconds(500));
        }));
    float loudest = 0.0f;
    EXPECT_EQ(CountClicks(recording, loudest), 0u);
    EXPECT_GT(loudest, 0.1f) << "the music sounds";
    EXPECT_LT(took, std::chrono::milliseconds(30));
}

// Sounds paused and resumed, each handle on its own and then under the paused master group as
// well, fade out and back in over a mix instead of breaking off and jumping back: no click,
// and silence while they are paused.
TEST(ListeningTest, PausedAndResumedSoundsFadeWithoutAClick)
{
    Clock::time_point opened;
    Clock::time_point start;
    Recording recording;
    ASSERT_TRUE(Record(opened, recording,
                       [&start](SoundManager& manager, const void* flat, const void*, const void* music,
                                const FrameUntil& frameUntil) {
                           start = Clock::now() + std::chrono::milliseconds(200);
                           frameUntil(start);
                           // Both hold 440 Hz: at levels this far apart no phase between
                           // them cancels the sum.
                           SoundPlayParams looping;
                           looping.m_iterations = 0;
                           looping.m_volume = 0.5f;
                           EXPECT_NE(manager.Play(&looping, flat), 0u);
                           looping.m_volume = 0.15f;
                           EXPECT_NE(manager.Play(&looping, music), 0u);
                           const auto at = [&start](int ms) { return start + std::chrono::milliseconds(ms); };
                           frameUntil(at(330));
                           for (const bool keepMaster : {true, false}) {
                               manager.PauseAll(true, 0.0f, keepMaster);
                               frameUntil(at(keepMaster ? 830 : 1530));
                               manager.PauseAll(false, 0.0f, keepMaster);
                               frameUntil(at(keepMaster ? 1030 : 1730));
                           }
                       }));
    float loudest = 0.0f;
    EXPECT_EQ(CountClicks(recording, loudest), 0u);
    EXPECT_GT(loudest, 0.1f) << "the sounds sound";

    const float threshold = 0.01f;
    size_t onset = 0;
    while (onset < recording.m_samples.size() && std::fabs(recording.m_samples[onset]) < threshold)
        ++onset;
    ASSERT_LT(onset, recording.m_samples.size());
    const double t0 = static_cast<double>(onset / recording.m_channels) / recording.m_rate;
    EXPECT_GT(Dbfs(Rms(recording, t0 + 0.05, t0 + 0.3)), -30.0);
    EXPECT_LT(Dbfs(Rms(recording, t0 + 0.5, t0 + 0.7)), -80.0) << "paused";
    EXPECT_GT(Dbfs(Rms(recording, t0 + 0.9, t0 + 1.0)), -30.0) << "resumed";
    EXPECT_LT(Dbfs(Rms(recording, t0 + 1.2, t0 + 1.4)), -80.0) << "paused with the master group";
    EXPECT_GT(Dbfs(Rms(recording, t0 + 1.6, t0 + 1.7)), -30.0) << "resumed with the master group";
}

// Music played again after a stop starts from its first sample, as it did the first time: no
// click where the second play begins. The stop's fade has ended before the second play, so
// the second play takes the source the first one gave back.
TEST(ListeningTest, MusicPlayedAgainStartsCleanlyFromItsBeginning)
{
    Clock::time_point opened;
    Recording recording;
    ASSERT_TRUE(
        Record(opened, recording,
               [](SoundManager& manager, const void*, const void*, const void* music, const FrameUntil& frameUntil) {
                   const Clock::time_point start = Clock::now() + std::chrono::milliseconds(200);
                   frameUntil(start);
                   const uint32_t first = manager.Play(nullptr, music);
                   EXPECT_NE(first, 0u);
                   frameUntil(start + std::chrono::milliseconds(230));
                   manager.StopSound(first);
                   frameUntil(start + std::chrono::milliseconds(500));
                   EXPECT_NE(manager.Play(nullptr, music), 0u);
                   frameUntil(start + std::chrono::milliseconds(800));
               }));
    float loudest = 0.0f;
    EXPECT_EQ(CountClicks(recording, loudest), 0u);
    EXPECT_GT(loudest, 0.1f) << "the music sounds";
}

} // namespace
