// SoundManager::Update with 256 looping 3D sounds moved every frame, against the same OpenAL
// calls made directly on 256 sources; both on OpenAL Soft's null backend.
#include "audio/AudioAssetTypes.h"
#include "audio/DirectSources.h"
#include "audio/SoundManager.h"
#include "engine/app/Engine.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/services/ServiceTable.h"
#include "platform/audio/OpenAlAudioSystem.h"
#include "support/AudioBankWriter.h"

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
    std::vector<uint8_t> out(48, 0);
    const auto length = static_cast<uint32_t>(data.size());
    const uint32_t flags = 0x2;
    std::memcpy(out.data() + 8, &length, 4);
    std::memcpy(out.data() + 12, &flags, 4);
    std::memcpy(out.data() + 16, "Tone.wav", 8);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void BM_SoundManagerUpdate(benchmark::State& state)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    AudioAssetTypes::Register();
    Engine::ResetForTests();
    SoundManager manager;
    InstallService(&ServiceTable::m_soundManager, &manager);
    SoundManager::SetLayerFactory([] { return platform::audio::CreateOpenAlEventSystem(); });
    manager.Initialize();
    std::vector<uint8_t> asset = ToneAsset();
    AssetData data;
    data.m_cpu = asset.data();
    data.m_cpuSize = static_cast<uint32_t>(asset.size());
    AssetTypeTable::Get(AssetTypeTable::TypeWav)->m_load(data);
    SoundPlayParams params;
    params.m_iterations = 0;
    std::vector<uint32_t> handles;
    for (int32_t i = 0; i < SoundCount; ++i)
        handles.push_back(manager.Play(&params, asset.data()));
    std::vector<float> positions;
    int64_t frame = 0;
    for (auto _ : state) {
        Positions(frame++, positions);
        benchmark::DoNotOptimize(positions.data());
        for (int32_t i = 0; i < SoundCount; ++i)
            manager.SetSoundPosition(handles[i],
                                     Vector(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2], 1.0f));
        manager.Update(1.0f / 60.0f);
    }
    int32_t playing = 0;
    for (uint32_t handle : handles)
        playing += manager.IsSoundPlaying(handle) ? 1 : 0;
    state.counters["playing"] = playing;
    AssetTypeTable::Get(AssetTypeTable::TypeWav)->m_unload(data);
    manager.Shutdown();
    SoundManager::SetLayerFactory(nullptr);
    InstallService(&ServiceTable::m_soundManager, nullptr);
}
BENCHMARK(BM_SoundManagerUpdate)->Unit(benchmark::kMicrosecond);

void BM_DirectOpenAl(benchmark::State& state)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    const std::vector<uint8_t> bytes = ToneSamples();
    DirectSources* sources = OpenDirectSources(SoundCount, reinterpret_cast<const int16_t*>(bytes.data()),
                                               static_cast<int32_t>(bytes.size() / 2), Rate);
    std::vector<float> positions;
    int64_t frame = 0;
    for (auto _ : state) {
        Positions(frame++, positions);
        benchmark::DoNotOptimize(positions.data());
        MoveDirectSources(sources, positions.data(), 10.0f, 100.0f);
    }
    CloseDirectSources(sources);
}
BENCHMARK(BM_DirectOpenAl)->Unit(benchmark::kMicrosecond);

} // namespace
