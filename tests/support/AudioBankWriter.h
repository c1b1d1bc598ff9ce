#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Event projects and sound banks of the sound layer, byte for byte.
//
//     AudioProjectWriter project("Weapons");
//     project.AddCategory("sfx");
//     AudioProjectWriter::GroupId g = project.AddGroup(AudioProjectWriter::Top, "Guns");
//     project.AddEvent(g, "Fire", 0, {"Pitch"});
//     std::vector<uint8_t> bytes = project.Write();
struct AudioParameterSpec
{
    std::string m_name;
    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
};

// An event's properties, parameters and sound definition.
struct AudioEventSpec
{
    uint32_t m_category = 0;
    float m_volume = 1.0f;
    int32_t m_priority = 128;
    uint32_t m_mode = 0x8; // 0x10: 3D
    float m_minDistance = 1.0f;
    float m_maxDistance = 10000.0f;
    float m_dopplerScale = 1.0f;
    std::vector<AudioParameterSpec> m_parameters;
    bool m_looping = false;
    std::vector<std::string> m_waves;
};

class AudioProjectWriter {
public:
    using GroupId = int32_t;
    static constexpr GroupId Top = -1;

    explicit AudioProjectWriter(const std::string& name) : m_name(name) { }

    void AddCategory(const std::string& name) { m_categories.push_back(name); }
    // A group under a parent group (Top for a top-level one).
    GroupId AddGroup(GroupId parent, const std::string& name);
    // An event with default properties, no sound definition and parameters ranging 0..1.
    void AddEvent(GroupId group, const std::string& name, uint32_t category,
                  const std::vector<std::string>& parameters = {});
    void AddEvent(GroupId group, const std::string& name, const AudioEventSpec& spec);

    std::vector<uint8_t> Write() const;

private:
    struct Event
    {
        std::string m_name;
        AudioEventSpec m_spec;
    };
    struct Group
    {
        std::string m_name;
        std::vector<Event> m_events;
        std::vector<GroupId> m_groups;
    };

    void WriteGroups(std::vector<uint8_t>& out, const std::vector<GroupId>& groups) const;

    std::string m_name;
    std::vector<std::string> m_categories;
    std::vector<Group> m_all;
    std::vector<GroupId> m_top;
};

class AudioBankWriter {
public:
    // 16-bit mono samples of a sine tone at an amplitude 0..1.
    static std::vector<uint8_t> Tone(uint32_t sampleRate, float frequency, float seconds, float amplitude);
    // 16-bit samples of values in -1..1 (clamped to it).
    static std::vector<uint8_t> Pcm16(const std::vector<float>& samples);

    void AddSubSound(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> Write() const;

private:
    struct SubSound
    {
        uint32_t m_rate;
        uint16_t m_channels;
        uint16_t m_bits;
        std::vector<uint8_t> m_bytes;
    };
    std::vector<SubSound> m_subSounds;
};
