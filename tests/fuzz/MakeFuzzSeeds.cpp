// Writes the seed corpora of the fuzz targets over the game's data and user files, each into
// <folder>/<target>-corpus: make_fuzz_seeds <folder>.
#include "SeedFile.h"
#include "support/AssetTestSupport.h"
#include "support/AudioBankWriter.h"
#include "support/DefaultSoundWriter.h"
#include "support/OggVorbisWriter.h"
#include "support/OptionsStreamWriter.h"
#include "support/SaveFileWriter.h"
#include "support/TheoraMovieWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Seed
{
    const char* target;
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Bank()
{
    AudioBankWriter bank;
    bank.AddSubSound(22050, 1, 16, AudioBankWriter::Tone(22050, 440.0f, 0.01f, 0.5f));
    bank.AddSubSound(11025, 2, 8, std::vector<uint8_t>(64, 0x80));
    return bank.Write();
}

std::vector<uint8_t> Project()
{
    AudioProjectWriter project("Weapons");
    project.AddCategory("sfx");
    const AudioProjectWriter::GroupId guns = project.AddGroup(AudioProjectWriter::Top, "Guns");
    project.AddEvent(project.AddGroup(guns, "Light"), "Fire", 0, {"Pitch"});
    AudioEventSpec spec;
    spec.m_mode = 0x10;
    spec.m_looping = true;
    spec.m_waves = {"Hum", "Sub/Blip"};
    spec.m_parameters = {{"Speed", -1.0f, 2.0f}};
    project.AddEvent(guns, "Hum", spec);
    return project.Write();
}

// The 13 settings every options stream has from version 2 on.
OptionsStreamWriter& Settings(OptionsStreamWriter& stream)
{
    return stream.Int(0)
        .Float(0.8f)
        .Float(0.8f)
        .Float(0.8f)
        .Float(0.4f)
        .Float(0.2f)
        .Int(1)
        .Int(1280)
        .Int(720)
        .Int(60)
        .Int(2)
        .Int(4)
        .Int(2);
}

// Version 2, then version 6: the settings, the pointer sensitivity and three binding texts
// for every action group.
std::vector<uint8_t> Options(int32_t version)
{
    OptionsStreamWriter stream(version);
    Settings(stream);
    if (version == 6)
        stream.Float(0.5f).Texts("Key_W", 3).Texts("Mouse_Left", 3 * 59);
    return stream.Bytes();
}

std::vector<save_files::Record> Records()
{
    std::vector<save_files::Record> records = {
        {"Tutorial3_Turret", 120}, {"Sector1StoryMission1", 45}, {"Sector1StoryMission2"}};
    records[0].counters[0] = 1;
    records[0].counters[1] = 1;
    return records;
}

std::vector<uint8_t> Save(const save_files::Inventory& inventory)
{
    std::vector<uint8_t> bytes = save_files::Header(0, "Sector1StoryMission1", 120);
    const std::vector<uint8_t> body =
        save_files::Body(0, "Sector1StoryMission1", Records(), save_files::InventoryBlob(inventory));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<Seed> Seeds()
{
    const save_files::Inventory fitted{{"Default", "Heavy"}, 3, 5000, 2500};
    TheoraMovieWriter::Movie sound = TheoraMovieWriter::Small(16, 16, 3);
    sound.m_soundtrack = OggVorbisWriter::Tone(TheoraMovieWriter::SoundtrackRate, 440.0f, 0.1f, 0.5f);
    return {
        {"vorbis", "mono.ogg", OggVorbisWriter::Encode(8000, 1, OggVorbisWriter::Tone(8000, 440.0f, 0.2f, 0.5f))},
        {"vorbis", "stereo.ogg", OggVorbisWriter::Encode(11025, 2, OggVorbisWriter::Tone(11025, 220.0f, 0.1f, 0.5f))},
        {"movie", "small.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(16, 16, 3))},
        {"movie", "busy.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Busy(32, 16, 4))},
        {"movie", "soundtrack.ogv", TheoraMovieWriter::Encode(sound)},
        {"sound", "default.project", DefaultSoundWriter::Project()},
        {"sound", "weapons.project", Project()},
        {"sound", "tones.bank", Bank()},
        {"options", "version2.options", Options(2)},
        {"options", "version6.options", Options(6)},
        {"inventory", "empty.inventory", save_files::InventoryBlob({})},
        {"inventory", "fitted.inventory", save_files::InventoryBlob(fitted)},
        {"save", "fresh.save", Save({})},
        {"save", "played.save", Save(fitted)},
        {"localize", "menu.localize", asset_bytes::Localize({{"Menu_Start", u"Start"}, {"Menu_Quit", u"Quit"}})},
        {"localize", "odd.localize", asset_bytes::Localize({{"A", u"$(B) and more"}, {"B", u""}, {"a", u"later"}})},
        {"font", "small.font",
         asset_bytes::Document(asset_documents::Font(1, 0, {{'A', 12, {{'V', -2}}}, {'b', 14, {}}}))},
        {"font", "plain.font", asset_bytes::Document(asset_documents::Font(0, 1, {{'x', 9, {}}}))},
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const Seed& seed : Seeds()) {
        const std::filesystem::path path =
            std::filesystem::path(argv[1]) / (std::string(seed.target) + "-corpus") / seed.name;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        if (seed.bytes.empty() || !WriteSeedFile(path, seed.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
