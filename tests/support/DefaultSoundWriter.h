#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DatabaseWriter;

// The default sound data: the event project "Default" with a looping 3D "Default/Hum" in
// category "Ingame" (radii 10 and 100) and a 2D one-shot "Default/Blip", and the "Wav"
// tones their sound definitions ask for ("Hum", "Blip").
class DefaultSoundWriter {
public:
    static constexpr const char* ProjectName = "Default";
    static constexpr const char* HumEvent = "Default/Hum";
    static constexpr const char* BlipEvent = "Default/Blip";

    // The project's bytes, and the "Designer" asset that holds them.
    static std::vector<uint8_t> Project();
    static std::vector<uint8_t> DesignerAsset();
    // A "Wav" asset of a sound bank in memory (flag 0x2: 3D).
    static std::vector<uint8_t> WavAsset(const std::string& name, uint32_t flags, const std::vector<uint8_t>& bank);

    // Adds the project and the tones to a sector of a database.
    static void Add(DatabaseWriter& database, int32_t sector);
};
