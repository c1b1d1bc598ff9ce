// SoundManager::Update with 256 looping 3D sounds moved every frame, against the same OpenAL
// calls made directly on 256 sources; both on OpenAL Soft's null backend, apart and paired.
#include "audio/AudioAssetTypes.h"
#include "audio/DirectSources.h"
#include "audio/SoundManager.h"
#include "bench/BenchClock.h"
#include "engine/app/Engine.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/services/AudioServices.h"
#include "engine/services/ServiceTable.h"
#include "platform/audio/OpenAlAudioSystem.h"
#include "support/AudioBankWriter.h"

#include <AL/alc.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t SoundCount = 256;
constexpr int32_t Rate = 22050;

std::vector<uint8_t> ToneSamples()
{
    return AudioBankWriter::Tone(Rate, 440.0f, 1.0f, 0.5f);
}

// Positions of frame f: each sound on its own circle round the listener, 5 to 105 away.
void Positions(int64_t frame, std::vector<float>& out)
{
    out.resize(3 * SoundCount);
    for (int32_t i = 0; i < SoundCount; ++i) {
        const float angle = 0.01f * static_cast<float>(frame) + static_cast<float>(i);
        const float radius = 5.0f + static_cast<float>(i % 100);
        out[3 * i] = radius * std::cos(angle);
        out[3 * i + 1] = 0.0f;
        out[3 * i + 2] = radius * std::sin(angle);
    }
}

// A "Wav" asset: the 48-byte header, then a bank of the tone; flag 0x2 makes it 3D.
std::vector<uint8_t> ToneAsset()
{
    AudioBankWriter bank;
    bank.AddSubSound(Rate, 1, 16, ToneSamples());
    const std::vector<uint8_t> data = bank.Write();
    // Sized once: g++ 12 at -O3 takes an insert's growth past the header for a write out of
    // its bounds.
    std::vector<uint8_t> out(48 + data.size(), 0);
    const auto length = static_cast<uint32_t>(data.size());
    const uint32_t flags = 0x2;
    std::memcpy(out.data() + 8, &length, 4);
    std::memcpy(out.data() + 12, &flags, 4);
    std::memcpy(out.data() + 16, "Tone.wav", 8);
    std::memcpy(out.data() + 48, data.data(), data.size());
    return out;
}

// The null backend chosen, the asset types registered and the engine reset, before the
// manager is made.
struct ManagerStage
{
    ManagerStage()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        AudioAssetTypes::Register();
        Engine::ResetForTests();
    }
};

// A sound manager on OpenAL Soft's null backend playing SoundCount looping 3D tones.
struct ManagerSounds : ManagerStage
{
    SoundManager manager;
    std::vector<uint8_t> asset = ToneAsset();
    AssetData data;
    std::vector<uint32_t> handles;
    std::vector<float> positions;
    int64_t frame = 0;

    ManagerSounds()
    {
        InstallService(&ServiceTable::m_soundManager, &manager);
        SoundManager::SetLayerFactory([] { return platform::audio::CreateOpenAlEventSystem(); });
        manager.Initialize();
        data.m_cpu = asset.data();
        data.m_cpuSize = static_cast<uint32_t>(asset.size());
        AssetTypeTable::Get(AssetTypeTable::TypeWav)->m_load(data);
        SoundPlayParams params;
        params.m_iterations = 0;
        for (int32_t i = 0; i < SoundCount; ++i)
            handles.push_back(manager.Play(&params, asset.data()));
    }
    ~ManagerSounds()
    {
        AssetTypeTable::Get(AssetTypeTable::TypeWav)->m_unload(data);
        manager.Shutdown();
        SoundManager::SetLayerFactory(nullptr);
        InstallService(&ServiceTable::m_soundManager, nullptr);
    }

    // One frame: every sound moved, then the manager's update.
    void Frame()
    {
        Positions(frame++, positions);
        benchmark::DoNotOptimize(positions.data());
        for (int32_t i = 0; i < SoundCount; ++i)
            manager.SetSoundPosition(handles[i],
                                     Vector(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2], 1.0f));
        manager.Update(1.0f / 60.0f);
    }

    int32_t Playing()
    {
        int32_t playing = 0;
        for (uint32_t handle : handles)
            playing += manager.IsSoundPlaying(handle) ? 1 : 0;
        return playing;
    }
};

// The baseline's sources and their frame.
struct BaselineSources
{
    std::vector<uint8_t> bytes = ToneSamples();
    DirectSources* sources = nullptr;
    std::vector<float> positions;
    int64_t frame = 0;

    BaselineSources()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        sources = OpenDirectSources(SoundCount, reinterpret_cast<const int16_t*>(bytes.data()),
                                    static_cast<int32_t>(bytes.size() / 2), Rate);
    }
    ~BaselineSources() { CloseDirectSources(sources); }

    void Frame()
    {
        Positions(frame++, positions);
        benchmark::DoNotOptimize(positions.data());
        MoveDirectSources(sources, positions.data(), 10.0f, 100.0f);
    }
};

void BM_SoundManagerUpdate(benchmark::State& state)
{
    ManagerSounds sounds;
    for (auto _ : state)
        sounds.Frame();
    state.counters["playing"] = sounds.Playing();
}
BENCHMARK(BM_SoundManagerUpdate)->Unit(benchmark::kMicrosecond);

void BM_DirectOpenAl(benchmark::State& state)
{
    BaselineSources baseline;
    for (auto _ : state)
        baseline.Frame();
}
BENCHMARK(BM_DirectOpenAl)->Unit(benchmark::kMicrosecond);

// A frame of each in every iteration, taking turns at going first, on two devices of the null
// backend: each side's context is made current, untimed, before its turn.
void BM_SoundManagerUpdateBesideDirectOpenAl(benchmark::State& state)
{
    ManagerSounds sounds;
    ALCcontext* managerContext = alcGetCurrentContext();
    BaselineSources baseline;
    TimeBeside(
        state, 1, [&] { sounds.Frame(); }, [&] { baseline.Frame(); },
        [&](bool base) {
            if (base)
                MakeDirectSourcesCurrent(baseline.sources);
            else
                alcMakeContextCurrent(managerContext);
        });
    alcMakeContextCurrent(managerContext);
    state.counters["playing"] = sounds.Playing();
}
BENCHMARK(BM_SoundManagerUpdateBesideDirectOpenAl)->Unit(benchmark::kMicrosecond);

} // namespace
