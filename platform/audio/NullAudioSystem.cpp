#include "platform/audio/NullAudioSystem.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace platform {

namespace {

// Bounded little-endian reads over a block; every failed read leaves the cursor failed.
class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }

    bool ReadU16(uint16_t& value) { return ReadRaw(&value, sizeof(value)); }
    bool ReadU32(uint32_t& value) { return ReadRaw(&value, sizeof(value)); }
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
        if (!ReadU32(count) || uint64_t{count} * minimumSize > m_size - m_position)
            return Fail();
        return true;
    }
    const uint8_t* Current() const { return m_data + m_position; }
    bool AtEnd() const { return m_ok && m_position == m_size; }
    bool Ok() const { return m_ok; }

private:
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

class NullSystem;

class NullEvent final : public AudioEvent {
public:
    const char* GetName() const override { return m_name.c_str(); }
    int32_t GetParameterCount() const override { return static_cast<int32_t>(m_parameters.size()); }
    AudioResult GetParameterIndex(const char* name, int32_t* outIndex) const override
    {
        if (outIndex != nullptr)
            *outIndex = -1;
        if (name == nullptr || outIndex == nullptr)
            return AudioErrInvalidParam;
        for (size_t i = 0; i < m_parameters.size(); ++i) {
            if (m_parameters[i] == name) {
                *outIndex = static_cast<int32_t>(i);
                return AudioOk;
            }
        }
        return AudioErrInvalidParam;
    }
    AudioResult GetCategoryName(const char** outName) const override
    {
        if (outName == nullptr)
            return AudioErrInvalidParam;
        *outName = m_category;
        return m_category != nullptr ? AudioOk : AudioErrInvalidParam;
    }

    std::string m_name;
    const char* m_category = nullptr;
    std::vector<std::string> m_parameters;
};

class NullGroup final : public AudioEventGroup {
public:
    const char* GetName() const override { return m_name.c_str(); }
    int32_t GetEventCount() const override { return static_cast<int32_t>(m_events.size()); }
    AudioResult GetEvent(int32_t index, AudioEventMode mode, AudioEvent** outEvent) override
    {
        (void)mode;
        if (outEvent == nullptr)
            return AudioErrInvalidParam;
        *outEvent = index >= 0 && index < GetEventCount() ? m_events[static_cast<size_t>(index)].get() : nullptr;
        return *outEvent != nullptr ? AudioOk : AudioErrInvalidParam;
    }
    int32_t GetGroupCount() const override { return static_cast<int32_t>(m_groups.size()); }
    AudioResult GetGroup(int32_t index, bool cacheEvents, AudioEventGroup** outGroup) override
    {
        (void)cacheEvents;
        if (outGroup == nullptr)
            return AudioErrInvalidParam;
        *outGroup = index >= 0 && index < GetGroupCount() ? m_groups[static_cast<size_t>(index)].get() : nullptr;
        return *outGroup != nullptr ? AudioOk : AudioErrInvalidParam;
    }
    void SetUserData(void* data) override { m_userData = data; }
    void* GetUserData() const override { return m_userData; }

    std::string m_name;
    std::vector<std::unique_ptr<NullEvent>> m_events;
    std::vector<std::unique_ptr<NullGroup>> m_groups;
    void* m_userData = nullptr;
};

class NullProject final : public AudioEventProject {
public:
    explicit NullProject(NullSystem& system) : m_system(system) { }
    ~NullProject() override;

    const char* GetName() const override { return m_name.c_str(); }
    int32_t GetGroupCount() const override { return m_root.GetGroupCount(); }
    AudioResult GetGroup(int32_t index, bool cacheEvents, AudioEventGroup** outGroup) override
    {
        return m_root.GetGroup(index, cacheEvents, outGroup);
    }
    void Release() override { delete this; }

    bool Parse(ByteCursor& in);

private:
    bool ParseGroups(ByteCursor& in, NullGroup& parent, int32_t depth);

    NullSystem& m_system;
    std::string m_name;
    std::vector<std::string> m_categories;
    NullGroup m_root;
};

class NullSound final : public AudioSound {
public:
    NullSound(NullSystem* system, NullSound* bank) : m_system(system), m_bank(bank) { }
    ~NullSound() override;

    int32_t GetSubSoundCount() const override { return static_cast<int32_t>(m_subSounds.size()); }
    AudioResult GetSubSound(int32_t index, AudioSound** outSound) override
    {
        if (outSound == nullptr)
            return AudioErrInvalidParam;
        *outSound = index >= 0 && index < GetSubSoundCount() ? m_subSounds[static_cast<size_t>(index)].get() : nullptr;
        return *outSound != nullptr ? AudioOk : AudioErrInvalidParam;
    }
    uint32_t GetLengthMs() const override { return m_lengthMs; }
    void Release() override
    {
        if (m_bank == nullptr)
            delete this;
    }

    bool Parse(ByteCursor& in);

private:
    NullSystem* m_system; // null for sub-sounds
    NullSound* m_bank; // null for the bank itself
    uint32_t m_lengthMs = 0;
    std::vector<std::unique_ptr<NullSound>> m_subSounds;
};

class NullSystem final : public AudioSystem {
public:
    AudioResult LoadEventProject(const void* data, const AudioLoadInfo& info, AudioEventProject** outProject) override
    {
        if (outProject == nullptr)
            return AudioErrInvalidParam;
        *outProject = nullptr;
        if (data == nullptr || info.m_size != sizeof(AudioLoadInfo))
            return AudioErrInvalidParam;
        auto* project = new (std::nothrow) NullProject(*this);
        if (project == nullptr)
            return AudioErrMemory;
        ++m_projects;
        ByteCursor in(static_cast<const uint8_t*>(data), info.m_loadFromMemoryLength);
        if (!project->Parse(in)) {
            project->Release();
            return AudioErrFormat;
        }
        *outProject = project;
        return AudioOk;
    }

    AudioResult CreateSound(const void* data, uint32_t mode, const AudioCreateSoundInfo* info,
                            AudioSound** outSound) override
    {
        (void)mode;
        if (outSound == nullptr)
            return AudioErrInvalidParam;
        *outSound = nullptr;
        if (data == nullptr || info == nullptr || info->m_size != sizeof(AudioCreateSoundInfo))
            return AudioErrInvalidParam;
        auto* sound = new (std::nothrow) NullSound(this, nullptr);
        if (sound == nullptr)
            return AudioErrMemory;
        ++m_sounds;
        ByteCursor in(static_cast<const uint8_t*>(data), info->m_length);
        if (!sound->Parse(in)) {
            sound->Release();
            return AudioErrFormat;
        }
        *outSound = sound;
        return AudioOk;
    }

    void Update(float seconds) override
    {
        if (seconds > 0.0f)
            m_time += seconds;
    }
    double GetTime() const override { return m_time; }
    int32_t GetProjectCount() const override { return m_projects; }
    int32_t GetSoundCount() const override { return m_sounds; }
    void Release() override { delete this; }

    int32_t m_projects = 0;
    int32_t m_sounds = 0;

private:
    double m_time = 0.0;
};

NullProject::~NullProject()
{
    --m_system.m_projects;
}

bool NullProject::Parse(ByteCursor& in)
{
    uint32_t magic = 0;
    uint16_t version = 0;
    uint16_t reserved = 0;
    if (!in.ReadU32(magic) || !in.ReadU16(version) || !in.ReadU16(reserved) || magic != AudioProjectMagic ||
        version != AudioFormatVersion || !in.ReadText(m_name))
        return false;
    uint32_t categories = 0;
    if (!in.ReadCount(categories, sizeof(uint16_t)))
        return false;
    m_categories.resize(categories);
    for (std::string& category : m_categories)
        if (!in.ReadText(category))
            return false;
    return ParseGroups(in, m_root, 0) && in.AtEnd();
}

bool NullProject::ParseGroups(ByteCursor& in, NullGroup& parent, int32_t depth)
{
    uint32_t count = 0;
    if (depth >= AudioMaxGroupDepth || !in.ReadCount(count, sizeof(uint16_t) + 2 * sizeof(uint32_t)))
        return false;
    for (uint32_t g = 0; g < count; ++g) {
        auto group = std::make_unique<NullGroup>();
        uint32_t events = 0;
        if (!in.ReadText(group->m_name) || !in.ReadCount(events, sizeof(uint16_t) + 2 * sizeof(uint32_t)))
            return false;
        for (uint32_t e = 0; e < events; ++e) {
            auto event = std::make_unique<NullEvent>();
            uint32_t category = 0;
            uint32_t parameters = 0;
            if (!in.ReadText(event->m_name) || !in.ReadU32(category) || category >= m_categories.size() ||
                !in.ReadCount(parameters, sizeof(uint16_t)))
                return false;
            event->m_category = m_categories[category].c_str();
            event->m_parameters.resize(parameters);
            for (std::string& parameter : event->m_parameters)
                if (!in.ReadText(parameter))
                    return false;
            group->m_events.push_back(std::move(event));
        }
        if (!ParseGroups(in, *group, depth + 1))
            return false;
        parent.m_groups.push_back(std::move(group));
    }
    return true;
}

NullSound::~NullSound()
{
    if (m_system != nullptr)
        --m_system->m_sounds;
}

bool NullSound::Parse(ByteCursor& in)
{
    uint32_t magic = 0;
    uint16_t version = 0;
    uint16_t reserved = 0;
    uint32_t count = 0;
    constexpr size_t SubSoundHeaderSize = 12;
    if (!in.ReadU32(magic) || !in.ReadU16(version) || !in.ReadU16(reserved) || magic != AudioBankMagic ||
        version != AudioFormatVersion || !in.ReadCount(count, SubSoundHeaderSize))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t rate = 0;
        uint16_t channels = 0;
        uint16_t bits = 0;
        uint32_t bytes = 0;
        if (!in.ReadU32(rate) || !in.ReadU16(channels) || !in.ReadU16(bits) || !in.ReadU32(bytes) ||
            bytes > 0xFFFFFFFCu || !in.Skip((bytes + 3u) & ~3u))
            return false;
        auto sub = std::make_unique<NullSound>(nullptr, this);
        const uint64_t frameBytes = uint64_t{channels} * (bits / 8u);
        if (rate > 0 && frameBytes > 0)
            sub->m_lengthMs = static_cast<uint32_t>(uint64_t{bytes} / frameBytes * 1000u / rate);
        m_subSounds.push_back(std::move(sub));
    }
    return in.AtEnd();
}

} // namespace

AudioSystem* CreateNullAudioSystem()
{
    return new (std::nothrow) NullSystem();
}

} // namespace platform
