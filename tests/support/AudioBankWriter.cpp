#include "support/AudioBankWriter.h"

#include "platform/audio/NullAudioSystem.h"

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

void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    PutU16(out, static_cast<uint16_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

AudioProjectWriter::GroupId AudioProjectWriter::AddGroup(GroupId parent, const std::string& name)
{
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
    m_all[static_cast<size_t>(group)].m_events.push_back({name, category, parameters});
}

void AudioProjectWriter::WriteGroups(std::vector<uint8_t>& out, const std::vector<GroupId>& groups) const
{
    PutU32(out, static_cast<uint32_t>(groups.size()));
    for (GroupId id : groups) {
        const Group& group = m_all[static_cast<size_t>(id)];
        PutText(out, group.m_name);
        PutU32(out, static_cast<uint32_t>(group.m_events.size()));
        for (const Event& event : group.m_events) {
            PutText(out, event.m_name);
            PutU32(out, event.m_category);
            PutU32(out, static_cast<uint32_t>(event.m_parameters.size()));
            for (const std::string& parameter : event.m_parameters)
                PutText(out, parameter);
        }
        WriteGroups(out, group.m_groups);
    }
}

std::vector<uint8_t> AudioProjectWriter::Write() const
{
    std::vector<uint8_t> out;
    PutU32(out, platform::AudioProjectMagic);
    PutU16(out, platform::AudioFormatVersion);
    PutU16(out, 0);
    PutText(out, m_name);
    PutU32(out, static_cast<uint32_t>(m_categories.size()));
    for (const std::string& category : m_categories)
        PutText(out, category);
    WriteGroups(out, m_top);
    return out;
}

void AudioBankWriter::AddSubSound(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample,
                                  const std::vector<uint8_t>& bytes)
{
    m_subSounds.push_back({sampleRate, channels, bitsPerSample, bytes});
}

std::vector<uint8_t> AudioBankWriter::Write() const
{
    std::vector<uint8_t> out;
    PutU32(out, platform::AudioBankMagic);
    PutU16(out, platform::AudioFormatVersion);
    PutU16(out, 0);
    PutU32(out, static_cast<uint32_t>(m_subSounds.size()));
    for (const SubSound& sub : m_subSounds) {
        PutU32(out, sub.m_rate);
        PutU16(out, sub.m_channels);
        PutU16(out, sub.m_bits);
        PutU32(out, static_cast<uint32_t>(sub.m_bytes.size()));
        out.insert(out.end(), sub.m_bytes.begin(), sub.m_bytes.end());
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    return out;
}
