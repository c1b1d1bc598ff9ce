#pragma once

#include <cstddef>
#include <cstdint>

// The sound layer: an event system (event projects of groups, events, categories and
// parameters, loaded from memory) over a low-level system (sounds, channels and channel
// groups). Callbacks run on the calling thread inside update, start and stop; a stop
// delivers no END. Objects are released through their own release, or with their owner.
namespace platform::audio {

enum Result : int32_t {
    Ok = 0,
    ErrInvalidParam = 1,
    ErrFormat = 2,
    ErrMemory = 3,
    ErrInitialization = 4,
    ErrEventFailed = 5,
    ErrInvalidHandle = 6,
    ErrChannelAlloc = 7,
    ErrFileNotFound = 23,
    ErrNotReady = 56,
};

struct Vector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Mode bits of sounds and channels.
constexpr uint32_t ModeLoopNormal = 0x2;
constexpr uint32_t Mode2D = 0x8;
constexpr uint32_t Mode3D = 0x10;
constexpr uint32_t Mode3DCustomRolloff = 0x04000000;
// Streams: opened on the layer's own thread; the sound reports when it is ready.
constexpr uint32_t ModeNonBlocking = 0x00010000;

// Event property indices (value types in brackets).
constexpr int32_t EventPropertyVolume = 1; // float
constexpr int32_t EventPropertyPriority = 11; // int32
constexpr int32_t EventPropertyMode = 14; // uint32 mode bits
constexpr int32_t EventPropertyMinDistance = 17; // float
constexpr int32_t EventPropertyMaxDistance = 18; // float
constexpr int32_t EventPropertyDopplerScale = 23; // float
constexpr int32_t EventPropertyUserFlag = 35; // int32

// Event callback types; the two parameters of each in brackets.
constexpr int32_t EventCallbackSoundDefStart = 1; // (null, null)
constexpr int32_t EventCallbackFinished = 4; // (null, null)
constexpr int32_t EventCallbackSoundDefCreate = 6; // (const char* wave name, Sound** out)
constexpr int32_t EventCallbackSoundDefRelease = 7; // (Sound*, null)

constexpr int32_t ChannelCallbackEnd = 0;

// Open states of a sound.
constexpr int32_t OpenStateReady = 0;
constexpr int32_t OpenStateLoading = 1;
constexpr int32_t OpenStateError = 2;
constexpr int32_t OpenStatePlaying = 6;

// The global reverb of one reverb instance; levels are millibels.
struct ReverbProperties
{
    int32_t Instance = 0;
    int32_t Environment = -1;
    float EnvSize = 7.5f;
    float EnvDiffusion = 1.0f;
    int32_t Room = -1000;
    int32_t RoomHF = -100;
    int32_t RoomLF = 0;
    float DecayTime = 1.49f;
    float DecayHFRatio = 0.83f;
    float DecayLFRatio = 1.0f;
    int32_t Reflections = -2602;
    float ReflectionsDelay = 0.007f;
    float ReflectionsPan[3] = {0.0f, 0.0f, 0.0f};
    int32_t Reverb = 200;
    float ReverbDelay = 0.011f;
    float ReverbPan[3] = {0.0f, 0.0f, 0.0f};
    float EchoTime = 0.25f;
    float EchoDepth = 0.0f;
    float ModulationTime = 0.25f;
    float ModulationDepth = 0.0f;
    float AirAbsorptionHF = -5.0f;
    float HFReference = 5000.0f;
    float LFReference = 250.0f;
    float RoomRolloffFactor = 0.0f;
    float Diffusion = 100.0f;
    float Density = 100.0f;
    uint32_t Flags = 0x33F;
};

// Bit of ReverbProperties::Flags: high-frequency decay is limited by air absorption.
constexpr uint32_t ReverbFlagDecayHFLimit = 0x20;

// One sound's send to the reverb instances named by the instance bits of Flags
// (0x10 instance 0, 0x20 instance 1, 0x40 instance 2, 0x80 instance 3).
struct ReverbChannelProperties
{
    int32_t Direct = 0;
    int32_t DirectHF = 0;
    int32_t Room = 0;
    int32_t RoomHF = 0;
    int32_t Obstruction = 0;
    float ObstructionLFRatio = 0.0f;
    int32_t Occlusion = 0;
    float OcclusionLFRatio = 0.25f;
    float OcclusionRoomRatio = 1.5f;
    float OcclusionDirectRatio = 1.0f;
    int32_t Exclusion = 0;
    float ExclusionLFRatio = 1.0f;
    int32_t OutsideVolumeHF = 0;
    float DopplerFactor = 0.0f;
    float RolloffFactor = 0.0f;
    float RoomRolloffFactor = 0.0f;
    float AirAbsorptionFactor = 1.0f;
    uint32_t Flags = 0;
    void* ConnectionPoint = nullptr;
};
constexpr uint32_t ReverbChannelInstance0 = 0x10;

// Creating a sound or a stream from memory or a file.
struct CreateSoundInfo
{
    uint32_t length = 0; // bytes of the data; streams: 0 reads to the end of the file
    uint32_t fileOffset = 0; // streams: where the data starts in the file
};

class Channel;
class Event;
class Sound;

using ChannelCallback = Result (*)(Channel* channel, int32_t type, void* data1, void* data2);
using EventCallback = Result (*)(Event* event, int32_t type, void* param1, void* param2, void* userData);
// The gain of a 3D channel at a distance from the listener, 0..1.
using RolloffCallback = float (*)(Channel* channel, float distance);

class Sound {
public:
    virtual Result getNumSubSounds(int32_t* count) = 0;
    virtual Result getSubSound(int32_t index, Sound** sub) = 0;
    virtual Result setMode(uint32_t mode) = 0;
    // Length of one play in milliseconds (0 for a bank).
    virtual Result getLength(uint32_t* milliseconds) = 0;
    virtual Result getOpenState(int32_t* state, bool* starving) = 0;
    // A sub-sound's release does nothing: its bank owns it.
    virtual Result release() = 0;

protected:
    virtual ~Sound() = default;
};

class Channel {
public:
    virtual Result stop() = 0;
    virtual Result setPaused(bool paused) = 0;
    virtual Result getPaused(bool* paused) = 0;
    virtual Result setMute(bool mute) = 0;
    virtual Result getMute(bool* mute) = 0;
    virtual Result setVolume(float volume) = 0;
    virtual Result getVolume(float* volume) = 0;
    virtual Result setPan(float pan) = 0;
    virtual Result setPriority(int32_t priority) = 0;
    virtual Result setMode(uint32_t mode) = 0;
    // Extra plays after the first; -1 repeats for ever.
    virtual Result setLoopCount(int32_t count) = 0;
    virtual Result set3DAttributes(const Vector3* position, const Vector3* velocity) = 0;
    virtual Result set3DDopplerLevel(float level) = 0;
    virtual Result setReverbProperties(const ReverbChannelProperties& properties) = 0;
    virtual Result setUserData(void* data) = 0;
    virtual Result getUserData(void** data) = 0;
    virtual Result setCallback(ChannelCallback callback) = 0;
    virtual Result isPlaying(bool* playing) = 0;
    // The event that plays on this channel; ErrInvalidParam for a channel of no event.
    virtual Result getEvent(Event** event) = 0;

protected:
    virtual ~Channel() = default;
};

class ChannelGroup {
public:
    virtual Result setPaused(bool paused) = 0;
    virtual Result getPaused(bool* paused) = 0;

protected:
    virtual ~ChannelGroup() = default;
};

class System {
public:
    virtual Result getVersion(uint32_t* version) = 0;
    virtual Result set3DRolloffCallback(RolloffCallback callback) = 0;
    virtual Result setSpeakerMode(int32_t mode) = 0;
    // Creates a bank from memory (the data is copied).
    virtual Result createSound(const void* data, uint32_t mode, const CreateSoundInfo* info, Sound** sound) = 0;
    virtual Result createStream(const char* path, uint32_t mode, const CreateSoundInfo* info, Sound** sound) = 0;
    // Plays a sound on a free channel; *channel is null on failure.
    virtual Result playSound(Sound* sound, bool paused, Channel** channel) = 0;
    virtual Result getMasterChannelGroup(ChannelGroup** group) = 0;

protected:
    virtual ~System() = default;
};

class EventParameter {
public:
    virtual Result getInfo(int32_t* index, const char** name) = 0;
    virtual Result getRange(float* minimum, float* maximum) = 0;
    // Clamped to the range.
    virtual Result setValue(float value) = 0;
    virtual Result getValue(float* value) = 0;
    virtual Result keyOff() = 0;

protected:
    virtual ~EventParameter() = default;
};

class EventCategory {
public:
    virtual Result getName(const char** name) = 0;

protected:
    virtual ~EventCategory() = default;
};

class Event {
public:
    virtual Result getName(const char** name) = 0;
    virtual Result start() = 0;
    virtual Result stop(bool immediate) = 0;
    virtual Result setPaused(bool paused) = 0;
    virtual Result getPaused(bool* paused) = 0;
    virtual Result setMute(bool mute) = 0;
    virtual Result getMute(bool* mute) = 0;
    virtual Result setVolume(float volume) = 0;
    virtual Result getVolume(float* volume) = 0;
    virtual Result set3DAttributes(const Vector3* position, const Vector3* velocity, const Vector3* orientation) = 0;
    virtual Result setReverbProperties(const ReverbChannelProperties& properties) = 0;
    // value points at the property's type (see the property indices).
    virtual Result setPropertyByIndex(int32_t index, const void* value) = 0;
    virtual Result getPropertyByIndex(int32_t index, void* value) = 0;
    virtual Result setUserData(void* data) = 0;
    virtual Result getUserData(void** data) = 0;
    virtual Result setCallback(EventCallback callback, void* userData) = 0;
    virtual Result getCategory(EventCategory** category) = 0;
    virtual Result getNumParameters(int32_t* count) = 0;
    virtual Result getParameter(const char* name, EventParameter** parameter) = 0;
    virtual Result getParameterByIndex(int32_t index, EventParameter** parameter) = 0;

protected:
    virtual ~Event() = default;
};

// Event fetch modes.
constexpr uint32_t EventModeDefault = 0; // a playable instance
constexpr uint32_t EventModeInfoOnly = 1; // the event's description, not playable

class EventGroup {
public:
    virtual Result getName(const char** name) = 0;
    virtual Result getNumEvents(int32_t* count) = 0;
    virtual Result getEventByIndex(int32_t index, uint32_t mode, Event** event) = 0;
    virtual Result getNumGroups(int32_t* count) = 0;
    virtual Result getGroupByIndex(int32_t index, bool cacheEvents, EventGroup** group) = 0;
    virtual Result setUserData(void* data) = 0;
    virtual Result getUserData(void** data) = 0;

protected:
    virtual ~EventGroup() = default;
};

class EventProject {
public:
    virtual Result getName(const char** name) = 0;
    virtual Result getNumGroups(int32_t* count) = 0;
    virtual Result getGroupByIndex(int32_t index, bool cacheEvents, EventGroup** group) = 0;
    // Stops and frees the project's events and groups.
    virtual Result release() = 0;

protected:
    virtual ~EventProject() = default;
};

class EventSystem {
public:
    virtual Result init(int32_t maxChannels, uint32_t flags, void* extraDriverData, uint32_t eventFlags) = 0;
    virtual Result getSystemObject(System** system) = 0;
    virtual Result getVersion(uint32_t* version) = 0;
    // Loads an event project from memory (the data is copied).
    virtual Result load(const void* data, uint32_t length, EventProject** project) = 0;
    virtual Result update() = 0;
    virtual Result set3DListenerAttributes(int32_t listener, const Vector3* position, const Vector3* velocity,
                                           const Vector3* forward, const Vector3* up) = 0;
    virtual Result setReverbProperties(const ReverbProperties& properties) = 0;
    // Frees everything; the object is gone afterwards.
    virtual Result release() = 0;

protected:
    virtual ~EventSystem() = default;
};

// The layer's own version word.
constexpr uint32_t LayerVersion = 0x00010000;

} // namespace platform::audio
