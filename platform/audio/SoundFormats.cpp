/*
 * Turns memory blocks holding an event project or a sound bank into descriptor structs. Both
 * readers follow the same path: header, then a count, then that many elements, all through one
 * cursor whose first failure is final. They succeed only when the last element ends exactly at the
 * end of the block. Project text is copied into strings, but bank descriptors point into the
 * caller's block, which must outlive them. After a failure the output may be partly filled, so use
 * it only when the result is true.
 */
#include "platform/audio/SoundFormats.h"

#include <cmath>
#include <cstring>

namespace platform::audio {

namespace {

// Bounded little-endian reads over a block; every failed read leaves the cursor failed.
class ByteCursor {
public:
    // Null data counts as an empty block, so the first read fails instead of touching the pointer.
    ByteCursor(const uint8_t* data, size_t size) : m_data(data), m_size(data != nullptr ? size : 0) { }

    bool ReadU16(uint16_t& value) { return ReadRaw(&value, sizeof(value)); }
    bool ReadU32(uint32_t& value) { return ReadRaw(&value, sizeof(value)); }
    bool ReadI32(int32_t& value) { return ReadRaw(&value, sizeof(value)); }
    bool ReadF32(float& value) { return ReadRaw(&value, sizeof(value)); }
    bool ReadText(std::string& text)
    {
        uint16_t length = 0;
        if (!ReadU16(length) || !Fits(length))
            return Fail();
        text.assign(reinterpret_cast<const char*>(m_data + m_position), length);
        m_position += length;
        return true;
    }
    bool Skip(size_t n)
    {
        if (!Fits(n))
            return Fail();
        m_position += n;
        return true;
    }
    // A count whose elements take at least minimumSize bytes each must fit what is left.
    bool ReadCount(uint32_t& count, size_t minimumSize)
    {
        // The remainder is taken after the count itself has been consumed. The product is 64-bit
        // because a count of 0x80000000 with 2-byte elements would wrap to 0 in 32 bits and pass.
        // Callers resize vectors by this count, so the check also ties the allocation to the size
        // of the input.
        if (!ReadU32(count) || uint64_t{count} * minimumSize > m_size - m_position)
            return Fail();
        return true;
    }
    const uint8_t* Current() const { return m_data + m_position; }
    bool AtEnd() const { return m_ok && m_position == m_size; }

private:
    // Compares with the remainder, since m_position + n could wrap; m_position never exceeds
    // m_size, so the subtraction cannot.
    bool Fits(size_t n) const { return m_ok && n <= m_size - m_position; }
    bool Fail()
    {
        m_ok = false;
        return false;
    }
    bool ReadRaw(void* out, size_t n)
    {
        if (!Fits(n))
            return Fail();
        std::memcpy(out, m_data + m_position, n);
        m_position += n;
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_ok = true;
};

constexpr size_t TextMinimum = sizeof(uint16_t);
constexpr size_t GroupMinimum = TextMinimum + 2 * sizeof(uint32_t);
// An event with an empty name, no parameters and no waves: a 2-byte length and ten 4-byte fields,
// the three counts and flags after the parameters included, 42 bytes in all.
constexpr size_t EventMinimum = TextMinimum + 10 * sizeof(uint32_t);
constexpr size_t ParameterMinimum = TextMinimum + 2 * sizeof(float);

bool NonNegative(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

bool ReadEvent(ByteCursor& in, const ProjectDesc& project, EventDesc& event)
{
    uint32_t parameters = 0;
    // The reads must keep the order of the format. The index is checked against categories already
    // loaded, so a project without categories cannot hold an event.
    if (!in.ReadText(event.m_name) || !in.ReadU32(event.m_category) ||
        event.m_category >= project.m_categories.size() || !in.ReadF32(event.m_volume) ||
        !in.ReadI32(event.m_priority) || !in.ReadU32(event.m_mode) || !in.ReadF32(event.m_minDistance) ||
        !in.ReadF32(event.m_maxDistance) || !in.ReadF32(event.m_dopplerScale) || !NonNegative(event.m_volume) ||
        !NonNegative(event.m_minDistance) || !NonNegative(event.m_maxDistance) ||
        !std::isfinite(event.m_dopplerScale) || !in.ReadCount(parameters, ParameterMinimum))
        return false;
    event.m_parameters.resize(parameters);
    for (ParameterDesc& parameter : event.m_parameters)
        if (!in.ReadText(parameter.m_name) || !in.ReadF32(parameter.m_minimum) || !in.ReadF32(parameter.m_maximum) ||
            !std::isfinite(parameter.m_minimum) || !std::isfinite(parameter.m_maximum) ||
            parameter.m_minimum > parameter.m_maximum)
            return false;
    uint32_t looping = 0;
    uint32_t waves = 0;
    if (!in.ReadU32(looping) || looping > 1 || !in.ReadCount(waves, TextMinimum))
        return false;
    event.m_looping = looping != 0;
    event.m_waves.resize(waves);
    for (std::string& wave : event.m_waves)
        if (!in.ReadText(wave) || !IsSafeWaveName(wave))
            return false;
    return true;
}

bool ReadGroups(ByteCursor& in, const ProjectDesc& project, std::vector<GroupDesc>& groups, int32_t depth)
{
    // The groups of this list sit depth + 1 deep: a list past the deepest level must be empty.
    uint32_t count = 0;
    if (!in.ReadCount(count, GroupMinimum) || (count > 0 && depth >= MaxGroupDepth))
        return false;
    groups.resize(count);
    for (GroupDesc& group : groups) {
        uint32_t events = 0;
        if (!in.ReadText(group.m_name) || !in.ReadCount(events, EventMinimum))
            return false;
        group.m_events.resize(events);
        for (EventDesc& event : group.m_events)
            if (!ReadEvent(in, project, event))
                return false;
        // The top-level list is read at depth 0, so groups of level 16 come from depth 15. Their
        // own sub-group count is still read, at depth 16, where only 0 passes; this bounds the
        // recursion whatever the data says.
        if (!ReadGroups(in, project, group.m_groups, depth + 1))
            return false;
    }
    return true;
}

bool ReadHeader(ByteCursor& in, uint32_t magic, uint16_t version)
{
    uint32_t readMagic = 0;
    uint16_t readVersion = 0;
    uint16_t reserved = 0;
    return in.ReadU32(readMagic) && in.ReadU16(readVersion) && in.ReadU16(reserved) && readMagic == magic &&
        readVersion == version;
}

} // namespace

double PcmDesc::Seconds() const
{
    // 16-bit stereo takes 4 bytes a frame, so 176400 bytes at 44100 Hz give 44100 frames, or 1
    // second. An incomplete last frame is dropped by the integer division.
    const uint32_t frameBytes = uint32_t{m_channels} * (m_bits / 8u);
    if (m_rate == 0 || frameBytes == 0)
        return 0.0;
    return static_cast<double>(m_byteCount / frameBytes) / m_rate;
}

bool IsSafeWaveName(const std::string& name)
{
    // Two dots in a row are refused anywhere, so "a..b" fails as well as "../a".
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find("..") != std::string::npos)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-' || c == '.' || c == ' ' || c == '/' || c == '\\';
        if (!ok)
            return false;
    }
    return true;
}

bool ReadProject(const void* data, size_t size, ProjectDesc& out)
{
    out = ProjectDesc();
    ByteCursor in(static_cast<const uint8_t*>(data), size);
    uint32_t categories = 0;
    if (!ReadHeader(in, ProjectMagic, ProjectVersion) || !in.ReadText(out.m_name) ||
        !in.ReadCount(categories, TextMinimum))
        return false;
    out.m_categories.resize(categories);
    for (std::string& category : out.m_categories)
        if (!in.ReadText(category))
            return false;
    // The groups are filled inside the same object that supplies the categories, which must
    // therefore be complete by now and stay unchanged during the call.
    return ReadGroups(in, out, out.m_groups, 0) && in.AtEnd();
}

bool ReadBank(const void* data, size_t size, std::vector<PcmDesc>& out)
{
    out.clear();
    ByteCursor in(static_cast<const uint8_t*>(data), size);
    uint32_t count = 0;
    constexpr size_t SubSoundHeaderSize = 12;
    if (!ReadHeader(in, BankMagic, BankVersion) || !in.ReadCount(count, SubSoundHeaderSize))
        return false;
    out.resize(count);
    for (PcmDesc& pcm : out) {
        // The upper limit on the byte count keeps the rounding below from wrapping: 0xFFFFFFFD + 3
        // would become 0 in 32 bits.
        if (!in.ReadU32(pcm.m_rate) || !in.ReadU16(pcm.m_channels) || !in.ReadU16(pcm.m_bits) ||
            !in.ReadU32(pcm.m_byteCount) || pcm.m_rate == 0 || pcm.m_channels < 1 || pcm.m_channels > 2 ||
            (pcm.m_bits != 8 && pcm.m_bits != 16) || pcm.m_byteCount > 0xFFFFFFFCu)
            return false;
        pcm.m_bytes = in.Current();
        // Rounds up to a multiple of 4, so 5 bytes advance the cursor by 8 and 8 bytes by 8. The
        // padding must be present even after the last sub-sound.
        if (!in.Skip((pcm.m_byteCount + 3u) & ~3u))
            return false;
    }
    return in.AtEnd();
}

} // namespace platform::audio
