#include "support/DefaultSoundWriter.h"

#include "support/AudioBankWriter.h"
#include "support/DatabaseWriter.h"
#include "support/DefaultSceneWriter.h"
#include "support/OggVorbisWriter.h"
#include "support/SceneWriter.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t TypeDesigner = 4;
constexpr uint32_t DesignerVersion = 2;
constexpr uint32_t TypeWav = 17;
constexpr uint32_t WavVersion = 5;
constexpr uint32_t Rate = 22050;

void DefaultSoundWriterPutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> ToneBank(float frequency, float seconds, float amplitude)
{
    AudioBankWriter bank;
    bank.AddSubSound(Rate, 1, 16, AudioBankWriter::Tone(Rate, frequency, seconds, amplitude));
    return bank.Write();
}

} // namespace

std::vector<uint8_t> DefaultSoundWriter::Project()
{
    AudioProjectWriter project(ProjectName);
    project.AddCategory("Ingame");
    project.AddCategory("UI");
    const AudioProjectWriter::GroupId group = project.AddGroup(AudioProjectWriter::Top, "Default");
    AudioEventSpec hum;
    hum.m_mode = 0x10;
    hum.m_minDistance = 10.0f;
    hum.m_maxDistance = 100.0f;
    hum.m_dopplerScale = 0.0f;
    hum.m_looping = true;
    hum.m_waves = {"Hum.wav"};
    project.AddEvent(group, "Hum", hum);
    AudioEventSpec blip;
    blip.m_category = 1;
    blip.m_waves = {"Blip.wav"};
    project.AddEvent(group, "Blip", blip);
    AudioEventSpec burst;
    burst.m_waves = {"Burst.wav"};
    project.AddEvent(group, "Burst", burst);
    return project.Write();
}

std::vector<uint8_t> DefaultSoundWriter::DesignerAsset()
{
    const std::vector<uint8_t> project = Project();
    std::vector<uint8_t> out;
    DefaultSoundWriterPutU32(out, 0);
    DefaultSoundWriterPutU32(out, 0);
    DefaultSoundWriterPutU32(out, static_cast<uint32_t>(project.size()));
    DefaultSoundWriterPutU32(out, 0);
    out.insert(out.end(), project.begin(), project.end());
    return out;
}

std::vector<uint8_t> DefaultSoundWriter::WavAsset(const std::string& name, uint32_t flags,
                                                  const std::vector<uint8_t>& bank)
{
    std::vector<uint8_t> out;
    DefaultSoundWriterPutU32(out, 0);
    DefaultSoundWriterPutU32(out, 0);
    DefaultSoundWriterPutU32(out, static_cast<uint32_t>(bank.size()));
    DefaultSoundWriterPutU32(out, flags);
    out.resize(48, 0);
    std::memcpy(out.data() + 16, name.data(), std::min<size_t>(name.size(), 32));
    out.insert(out.end(), bank.begin(), bank.end());
    return out;
}

std::vector<uint8_t> DefaultSoundWriter::MusicStream()
{
    constexpr uint32_t MusicRate = 22050;
    constexpr float Seconds = 4.0f;
    // 440 Hz throughout; a second voice steps between 330 and 550 Hz each second.
    std::vector<float> samples = OggVorbisWriter::Tone(MusicRate, MusicFrequency, Seconds, 0.3f);
    for (size_t i = 0; i < samples.size(); ++i) {
        const float frequency = (i / MusicRate) % 2 == 0 ? 330.0f : 550.0f;
        samples[i] +=
            0.15f * static_cast<float>(std::sin(6.283185307179586 * frequency * static_cast<double>(i) / MusicRate));
    }
    return OggVorbisWriter::Encode(MusicRate, 1, samples);
}

void DefaultSoundWriter::Add(DatabaseWriter& database, int32_t sector)
{
    database.AddAsset(sector, TypeWav, WavVersion, MusicName, WavAsset(MusicName, 0x1, {}));
    database.AddAsset(sector, TypeDesigner, DesignerVersion, ProjectName, DesignerAsset());
    // A low hum of two seconds (it loops) and a short high blip.
    database.AddAsset(sector, TypeWav, WavVersion, "Hum.wav", WavAsset("Hum.wav", 0x2, ToneBank(110.0f, 2.0f, 0.6f)));
    database.AddAsset(sector, TypeWav, WavVersion, "Blip.wav", WavAsset("Blip.wav", 0, ToneBank(880.0f, 0.15f, 0.5f)));
    database.AddAsset(sector, TypeWav, WavVersion, "Burst.wav",
                      WavAsset("Burst.wav", 0, ToneBank(BurstFrequency, 0.12f, 0.6f)));
}

void DefaultSoundWriter::AddLevelEntities(SceneWriter& scene, uint32_t& serial, uint16_t page)
{
    DocumentWriter& doc = scene.GetDocument();
    auto fields = [&serial, page](const char* name, std::vector<float> world) {
        return DefaultSceneWriter::Fields(name, std::move(world), serial++, page);
    };
    const DocumentWriter::NodeId music =
        scene.AddElement("JX.Data.Level.SoundMixGroupEntityData", fields("MusicMixGroup", {}));
    doc.AddString(music, "Category", "MUSIC");
    doc.AddSingle(music, "Volume", 1.0f);
    const DocumentWriter::NodeId assets = doc.AddEnumerable(music, "SoundAssets");
    doc.AddString(assets, "Element", std::string(MusicName) + ".Wav");
    const DocumentWriter::NodeId ingame =
        scene.AddElement("JX.Data.Level.SoundMixGroupEntityData", fields("IngameMixGroup", {}));
    doc.AddString(ingame, "Category", "Ingame");
    doc.AddBoolean(ingame, "Default", true);
    doc.AddSingle(ingame, "Volume", 1.0f);
    scene.AddElement("JX.Data.Level.SoundReverbConfigEntityData", fields("HullReverb", {}));

    // The hull's hum, where the hull stands.
    const DocumentWriter::NodeId hum =
        scene.AddElement("JX.Data.Level.SoundEmitterEntityData",
                         fields("HullHum", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1.2f, 0, 0, 1}));
    const DocumentWriter::NodeId sound = doc.AddObject(hum, "SoundEmitterData", "JX.Data.Level.SoundEmitterData");
    doc.AddAssetReference(sound, "SoundAsset", std::string(ProjectName) + ".Designer");
    doc.AddString(sound, "DesignerEventName", HumEvent);
    doc.AddSingle(sound, "Radius", 10.0f);
    doc.AddSingle(sound, "OuterRadius", 100.0f);

    // The music, heard anywhere in the level.
    const DocumentWriter::NodeId tune = scene.AddElement("JX.Data.Level.SoundEmitterEntityData", fields("Music", {}));
    const DocumentWriter::NodeId loop = doc.AddObject(tune, "SoundEmitterData", "JX.Data.Level.SoundEmitterData");
    doc.AddAssetReference(loop, "SoundAsset", std::string(MusicName) + ".Wav");
    doc.AddInt32(loop, "Iterations", 0);
    doc.AddSingle(loop, "Radius", 10000.0f);
    doc.AddSingle(loop, "OuterRadius", 10000.0f);
}
