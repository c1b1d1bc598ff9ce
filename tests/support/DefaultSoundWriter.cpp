#include "support/DefaultSoundWriter.h"

#include "support/AudioBankWriter.h"
#include "support/DatabaseWriter.h"

#include <cstring>

namespace {

constexpr uint32_t TypeDesigner = 4;
constexpr uint32_t DesignerVersion = 2;
constexpr uint32_t TypeWav = 17;
constexpr uint32_t WavVersion = 5;
constexpr uint32_t Rate = 22050;

void PutU32(std::vector<uint8_t>& out, uint32_t value)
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
    return project.Write();
}

std::vector<uint8_t> DefaultSoundWriter::DesignerAsset()
{
    const std::vector<uint8_t> project = Project();
    std::vector<uint8_t> out;
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(project.size()));
    PutU32(out, 0);
    out.insert(out.end(), project.begin(), project.end());
    return out;
}

std::vector<uint8_t> DefaultSoundWriter::WavAsset(const std::string& name, uint32_t flags,
                                                  const std::vector<uint8_t>& bank)
{
    std::vector<uint8_t> out;
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(bank.size()));
    PutU32(out, flags);
    out.resize(48, 0);
    std::memcpy(out.data() + 16, name.data(), std::min<size_t>(name.size(), 32));
    out.insert(out.end(), bank.begin(), bank.end());
    return out;
}

void DefaultSoundWriter::Add(DatabaseWriter& database, int32_t sector)
{
    database.AddAsset(sector, TypeDesigner, DesignerVersion, ProjectName, DesignerAsset());
    // A low hum of two seconds (it loops) and a short high blip.
    database.AddAsset(sector, TypeWav, WavVersion, "Hum.wav", WavAsset("Hum.wav", 0x2, ToneBank(110.0f, 2.0f, 0.6f)));
    database.AddAsset(sector, TypeWav, WavVersion, "Blip.wav", WavAsset("Blip.wav", 0, ToneBank(880.0f, 0.15f, 0.5f)));
}
