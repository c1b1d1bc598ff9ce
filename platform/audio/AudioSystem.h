#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The audio event system: event projects (groups of events with categories and parameters)
// loaded from memory, and sounds (banks of sub-sounds) created from memory. Objects are
// released through their own Release; everything runs on a virtual clock.

enum AudioResult : int32_t {
    AudioOk = 0,
    AudioErrInvalidParam = 1,
    AudioErrFormat = 2,
    AudioErrMemory = 3,
};

// Loading an event project; m_size must be sizeof(AudioLoadInfo).
struct AudioLoadInfo
{
    uint32_t m_size;
    uint32_t m_loadFromMemoryLength; // bytes of the project data
    uint32_t m_reserved[4];
};
static_assert(sizeof(AudioLoadInfo) == 24);
static_assert(offsetof(AudioLoadInfo, m_loadFromMemoryLength) == 4);

// Creating a sound; m_size must be sizeof(AudioCreateSoundInfo).
struct AudioCreateSoundInfo
{
    uint32_t m_size;
    uint32_t m_length; // bytes of the sound data
    uint32_t m_reserved[29];
};
static_assert(sizeof(AudioCreateSoundInfo) == 124);
static_assert(offsetof(AudioCreateSoundInfo, m_length) == 4);

// Event fetch modes.
enum AudioEventMode : uint32_t {
    AudioEventDefault = 0,
    AudioEventInfoOnly = 1,
};

class AudioEvent {
public:
    virtual const char* GetName() const = 0;
    virtual int32_t GetParameterCount() const = 0;
    // The parameter's index, or AudioErrInvalidParam when the event has none of that name.
    virtual AudioResult GetParameterIndex(const char* name, int32_t* outIndex) const = 0;
    // The name of the event's category.
    virtual AudioResult GetCategoryName(const char** outName) const = 0;

protected:
    virtual ~AudioEvent() = default;
};

class AudioEventGroup {
public:
    virtual const char* GetName() const = 0;
    virtual int32_t GetEventCount() const = 0;
    virtual AudioResult GetEvent(int32_t index, AudioEventMode mode, AudioEvent** outEvent) = 0;
    virtual int32_t GetGroupCount() const = 0;
    virtual AudioResult GetGroup(int32_t index, bool cacheEvents, AudioEventGroup** outGroup) = 0;
    virtual void SetUserData(void* data) = 0;
    virtual void* GetUserData() const = 0;

protected:
    virtual ~AudioEventGroup() = default;
};

class AudioEventProject {
public:
    virtual const char* GetName() const = 0;
    virtual int32_t GetGroupCount() const = 0;
    virtual AudioResult GetGroup(int32_t index, bool cacheEvents, AudioEventGroup** outGroup) = 0;
    // Frees the project with its groups and events.
    virtual void Release() = 0;

protected:
    virtual ~AudioEventProject() = default;
};

class AudioSound {
public:
    virtual int32_t GetSubSoundCount() const = 0;
    virtual AudioResult GetSubSound(int32_t index, AudioSound** outSound) = 0;
    // Length in milliseconds at the sound's own rate; 0 for a bank.
    virtual uint32_t GetLengthMs() const = 0;
    // Frees the sound; a sub-sound's Release does nothing (its bank owns it).
    virtual void Release() = 0;

protected:
    virtual ~AudioSound() = default;
};

class AudioSystem {
public:
    // Loads an event project from memory (the data is copied); *outProject is null on failure.
    virtual AudioResult LoadEventProject(const void* data, const AudioLoadInfo& info,
                                         AudioEventProject** outProject) = 0;
    // Creates a sound from memory (the data is copied); *outSound is null on failure.
    virtual AudioResult CreateSound(const void* data, uint32_t mode, const AudioCreateSoundInfo* info,
                                    AudioSound** outSound) = 0;
    // Advances the virtual clock.
    virtual void Update(float seconds) = 0;
    virtual double GetTime() const = 0;
    // Objects loaded and not yet released.
    virtual int32_t GetProjectCount() const = 0;
    virtual int32_t GetSoundCount() const = 0;
    virtual void Release() = 0;

protected:
    virtual ~AudioSystem() = default;
};

} // namespace platform
