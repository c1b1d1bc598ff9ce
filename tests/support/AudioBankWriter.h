#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Event projects and sound banks of the null audio system, byte for byte.
//
//     AudioProjectWriter project("Weapons");
//     project.AddCategory("sfx");
//     AudioProjectWriter::GroupId g = project.AddGroup(AudioProjectWriter::Top, "Guns");
//     project.AddEvent(g, "Fire", 0, {"Pitch"});
//     std::vector<uint8_t> bytes = project.Write();
class AudioProjectWriter {
public:
    using GroupId = int32_t;
    static constexpr GroupId Top = -1;

    explicit AudioProjectWriter(const std::string& name) : m_name(name) { }

    void AddCategory(const std::string& name) { m_categories.push_back(name); }
    // A group under a parent group (Top for a top-level one).
    GroupId AddGroup(GroupId parent, const std::string& name);
    void AddEvent(GroupId group, const std::string& name, uint32_t category,
                  const std::vector<std::string>& parameters = {});

    std::vector<uint8_t> Write() const;

private:
    struct Event
    {
        std::string m_name;
        uint32_t m_category;
        std::vector<std::string> m_parameters;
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
