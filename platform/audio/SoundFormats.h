#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The formats the sound layer reads (little-endian, pointer-free). A text is a u16 length and
// that many bytes (no terminator).
//
// Event project:
//     u32 "VREP", u16 version 2, u16 0, text project name,
//     u32 category count, texts of the categories,
//     u32 group count, groups
//   group: text name, u32 event count, events, u32 sub-group count, groups
//   event: text name, u32 category index, f32 volume, i32 priority, u32 mode bits,
//     f32 inner radius, f32 outer radius, f32 Doppler level,
//     u32 parameter count, parameters (text name, f32 minimum, f32 maximum),
//     u32 looping (0 or 1), u32 wave count, texts of the wave names
//
// Sound bank:
//     u32 "VRSB", u16 version 1, u16 0, u32 sub-sound count, sub-sounds
//   sub-sound: u32 sample rate, u16 channels (1 or 2), u16 bits per sample (8 or 16),
//   u32 byte count, PCM bytes padded with zeros to 4
namespace platform::audio {

constexpr uint32_t ProjectMagic = 0x50455256; // "VREP"
constexpr uint32_t BankMagic = 0x42535256; // "VRSB"
constexpr uint16_t ProjectVersion = 2;
constexpr uint16_t BankVersion = 1;
// Groups nest at most this many levels (a top-level group is one); deeper is taken as damage.
constexpr int32_t MaxGroupDepth = 16;

struct ParameterDesc
{
    std::string m_name;
    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
};

struct EventDesc
{
    std::string m_name;
    uint32_t m_category = 0;
    float m_volume = 1.0f;
    int32_t m_priority = 128;
    uint32_t m_mode = 0x8;
    float m_minDistance = 1.0f;
    float m_maxDistance = 10000.0f;
    float m_dopplerScale = 1.0f;
    std::vector<ParameterDesc> m_parameters;
    bool m_looping = false;
    std::vector<std::string> m_waves;
};

struct GroupDesc
{
    std::string m_name;
    std::vector<EventDesc> m_events;
    std::vector<GroupDesc> m_groups;
};

struct ProjectDesc
{
    std::string m_name;
    std::vector<std::string> m_categories;
    std::vector<GroupDesc> m_groups;
};

// One sub-sound's PCM data; m_bytes points into the data read.
struct PcmDesc
{
    uint32_t m_rate = 0;
    uint16_t m_channels = 0;
    uint16_t m_bits = 0;
    const uint8_t* m_bytes = nullptr;
    uint32_t m_byteCount = 0;

    // Length of one play in seconds.
    double Seconds() const;
};

// False for damaged data: a wrong magic or version, a count or text past the data, groups
// deeper than MaxGroupDepth, a category index out of range, an unsafe wave name, a NaN or
// negative radius or volume, trailing bytes.
bool ReadProject(const void* data, size_t size, ProjectDesc& out);
bool ReadBank(const void* data, size_t size, std::vector<PcmDesc>& out);

// True for a name of letters, digits, '_', '-', '.', spaces and '/' or '\\' only, not empty,
// without "..", not starting with a separator.
bool IsSafeWaveName(const std::string& name);

} // namespace platform::audio
