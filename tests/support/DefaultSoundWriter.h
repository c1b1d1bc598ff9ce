#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DatabaseWriter;
class SceneWriter;

// The default sound data: the event project "Default" with a looping 3D "Default/Hum" in
// category "Ingame" (radii 10 and 100), the 2D one-shots "Default/Blip", "Default/Burst" (the
// light gun's shot), "Default/RaiderBurst" (the raiders' shot) and "Default/Explosion" (a craft
// destroyed), and the "Wav" sounds their sound definitions ask for ("Hum", "Blip", "Burst",
// "RaiderBurst", "Explosion"). The one-shots fade in and
// out over RampSeconds, so none starts or stops with a click; the hum loops on a whole number
// of its cycles. Their levels leave room for all of them at once under full scale.
class DefaultSoundWriter {
public:
    static constexpr const char* ProjectName = "Default";
    static constexpr const char* HumEvent = "Default/Hum";
    static constexpr const char* BlipEvent = "Default/Blip";
    static constexpr const char* BurstEvent = "Default/Burst";
    // The raiders' shot: a lower tone of its own.
    static constexpr const char* RaiderBurstEvent = "Default/RaiderBurst";
    static constexpr float RaiderBurstFrequency = 700.0f;
    static constexpr const char* ExplosionEvent = "Default/Explosion";
    // The burst's tone: a frequency no other default sound holds.
    static constexpr float BurstFrequency = 1250.0f;
    static constexpr uint32_t SampleRate = 22050;
    static constexpr float RampSeconds = 0.005f;
    // The names of the memory sounds, and the samples (-1..1, at SampleRate) of one; empty for
    // another name.
    static constexpr const char* SoundNames[] = {"Hum", "Blip", "Burst", "RaiderBurst", "Explosion"};
    static std::vector<float> Samples(const std::string& name);

    // The project's bytes, and the "Designer" asset that holds them.
    static std::vector<uint8_t> Project();
    static std::vector<uint8_t> DesignerAsset();
    // A "Wav" asset of a sound bank in memory (flag 0x2: 3D).
    static std::vector<uint8_t> WavAsset(const std::string& name, uint32_t flags, const std::vector<uint8_t>& bank);

    // The music: a streamed, non-blocking 2D "Wav" asset whose file (StreamFile, under the
    // data folder) holds a four-second Ogg Vorbis loop of sine tones; 440 Hz sounds throughout
    // it and in no other default sound.
    static constexpr const char* MusicName = "Music.ogg";
    static constexpr const char* StreamFile = "Audio/Music.fsb";
    static constexpr float MusicFrequency = 440.0f;
    static std::vector<uint8_t> MusicStream();
    // The level's "MUSIC" group level: the music lies under the fight's shots and explosions.
    static constexpr float MusicLevel = 0.4f;

    // The menu's ambient sound, streamed as the music is from MenuStreamFile: an eight-second
    // loop of four slowly swelling low tones; MenuFrequency sounds throughout it and in no other
    // default sound.
    static constexpr const char* MenuName = "Menu.ogg";
    static constexpr const char* MenuStreamFile = "Audio/Menu.fsb";
    static constexpr float MenuFrequency = 220.0f;
    static std::vector<uint8_t> MenuStream();

    // Adds the project, the tones and the music's asset to a sector of a database.
    static void Add(DatabaseWriter& database, int32_t sector);

    // The sound entities of a level: mix groups "MUSIC" (holding the music) and "Ingame" (the
    // default), both at volume 1, a reverb configuration, an emitter of "Default/Hum" at the
    // hull and one of the music, for ever, whose radius covers the level.
    static void AddLevelEntities(SceneWriter& scene, uint32_t& serial, uint16_t page);
    // The menu's: a "MUSIC" group holding the ambient sound, at MenuLevel, and its emitter.
    static constexpr float MenuLevel = 0.5f;
    static void AddMenuEntities(SceneWriter& scene, uint32_t& serial, uint16_t page);
};
