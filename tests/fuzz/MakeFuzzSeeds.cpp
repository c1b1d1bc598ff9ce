// Writes the seed corpora of the fuzz targets over the game's data and user files, each into
// <folder>/<target>-corpus: make_fuzz_seeds <folder>.
#include "SeedFile.h"
#include "support/AudioBankWriter.h"
#include "support/DefaultSoundWriter.h"
#include "support/OggVorbisWriter.h"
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

std::vector<Seed> Seeds()
{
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
