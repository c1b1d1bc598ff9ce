/*
 * Serialises event projects and sound banks into the byte layouts of the sound layer, lowest byte
 * first. A project is gathered as a flat table of groups that refer to each other by index, and
 * Write walks that table from the top-level groups down. A bank is a list of sub-sounds whose
 * sample bytes the caller supplies, for example from Tone or Pcm16. Counts and lengths precede
 * what they describe, so the order of the Put calls is the format.
 */
#include "support/AudioBankWriter.h"

#include "platform/audio/SoundFormats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float value)
{
    // Copies the bit pattern, since converting the value would drop its fraction: 1.0f is written
    // as 0x3F800000.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    PutU32(out, bits);
}

// A 16-bit length and then the characters, with no terminator: "Fire" takes 6 bytes. Text must not
// exceed 65535 bytes, or the length would no longer match.
void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    PutU16(out, static_cast<uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

AudioProjectWriter::GroupId AudioProjectWriter::AddGroup(GroupId parent, const std::string& name)
{
    // The id is the group's index in m_all. Groups are never removed, so ids stay valid as the
    // table grows. The parent must be Top or an id returned earlier.
    const GroupId id = static_cast<GroupId>(m_all.size());
    m_all.push_back({name, {}, {}});
    if (parent == Top)
        m_top.push_back(id);
    else
        m_all[static_cast<size_t>(parent)].m_groups.push_back(id);
    return id;
}

void AudioProjectWriter::AddEvent(GroupId group, const std::string& name, uint32_t category,
                                  const std::vector<std::string>& parameters)
{
    AudioEventSpec spec;
    spec.m_category = category;
    for (const std::string& parameter : parameters)
        spec.m_parameters.push_back({parameter, 0.0f, 1.0f});
    AddEvent(group, name, spec);
}

void AudioProjectWriter::AddEvent(GroupId group, const std::string& name, const AudioEventSpec& spec)
{
    m_all[static_cast<size_t>(group)].m_events.push_back({name, spec});
}

// Each group is written as its name, its events and then its child groups in this same form, depth
// first. A group without children writes a count of 0, which ends the recursion.
void AudioProjectWriter::WriteGroups(std::vector<uint8_t>& out, const std::vector<GroupId>& groups) const
{
    PutU32(out, static_cast<uint32_t>(groups.size()));
    for (GroupId id : groups) {
        const Group& group = m_all[static_cast<size_t>(id)];
        PutText(out, group.m_name);
        PutU32(out, static_cast<uint32_t>(group.m_events.size()));
        for (const Event& event : group.m_events) {
            const AudioEventSpec& spec = event.m_spec;
            PutText(out, event.m_name);
            PutU32(out, spec.m_category);
            PutF32(out, spec.m_volume);
            PutU32(out, static_cast<uint32_t>(spec.m_priority));
            PutU32(out, spec.m_mode);
            PutF32(out, spec.m_minDistance);
            PutF32(out, spec.m_maxDistance);
            PutF32(out, spec.m_dopplerScale);
            PutU32(out, static_cast<uint32_t>(spec.m_parameters.size()));
            for (const AudioParameterSpec& parameter : spec.m_parameters) {
                PutText(out, parameter.m_name);
                PutF32(out, parameter.m_minimum);
                PutF32(out, parameter.m_maximum);
            }
            PutU32(out, spec.m_looping ? 1 : 0);
            PutU32(out, static_cast<uint32_t>(spec.m_waves.size()));
            for (const std::string& wave : spec.m_waves)
                PutText(out, wave);
        }
        WriteGroups(out, group.m_groups);
    }
}

std::vector<uint8_t> AudioProjectWriter::Write() const
{
    std::vector<uint8_t> out;
    PutU32(out, platform::audio::ProjectMagic);
    PutU16(out, platform::audio::ProjectVersion);
    PutU16(out, 0);
    PutText(out, m_name);
    PutU32(out, static_cast<uint32_t>(m_categories.size()));
    for (const std::string& category : m_categories)
        PutText(out, category);
    WriteGroups(out, m_top);
    return out;
}

std::vector<uint8_t> AudioBankWriter::Tone(uint32_t sampleRate, float frequency, float seconds, float amplitude)
{
    // A fraction of a frame is dropped: 8000 Hz for 0.5 s gives 4000 frames.
    const auto frames = static_cast<uint32_t>(static_cast<float>(sampleRate) * seconds);
    std::vector<float> samples(frames);
    // The phase advance per frame in radians. Multiplying it by the frame number avoids the
    // rounding error a running sum would gather. At 8000 Hz a 1000 Hz tone repeats every 8 frames.
    const double step = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(step * i));
    return Pcm16(samples);
}

std::vector<uint8_t> AudioBankWriter::Pcm16(const std::vector<float>& samples)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2u);
    for (const float value : samples) {
        // Clamping comes first so that the result fits 16 bits. The ends map to 32767 and -32767,
        // and 0.5 rounds to 16384.
        const auto sample = static_cast<int16_t>(std::lround(32767.0 * std::clamp(value, -1.0f, 1.0f)));
        bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
        bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
    }
    return bytes;
}

void AudioBankWriter::AddSubSound(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample,
                                  const std::vector<uint8_t>& bytes)
{
    m_subSounds.push_back({sampleRate, channels, bitsPerSample, bytes});
}

std::vector<uint8_t> AudioBankWriter::Write() const
{
    std::vector<uint8_t> out;
    PutU32(out, platform::audio::BankMagic);
    PutU16(out, platform::audio::BankVersion);
    PutU16(out, 0);
    PutU32(out, static_cast<uint32_t>(m_subSounds.size()));
    for (const SubSound& sub : m_subSounds) {
        PutU32(out, sub.m_rate);
        PutU16(out, sub.m_channels);
        PutU16(out, sub.m_bits);
        PutU32(out, static_cast<uint32_t>(sub.m_bytes.size()));
        out.insert(out.end(), sub.m_bytes.begin(), sub.m_bytes.end());
        // The stored size excludes this padding. In the first sub-sound, 6 data bytes end at
        // offset 12 + 12 + 6 = 30, and two zeros bring the next header to 32.
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    return out;
}
