#pragma once

#include "audio/SoundInstance.h"
#include "engine/database/AssetTypeTable.h"
#include "platform/audio/SoundFormats.h"

#include <cstddef>
#include <cstdint>

namespace platform::audio {
class Event;
class EventGroup;
class EventProject;
} // namespace platform::audio

// The CPU data of a "Designer" asset: this header, then m_projectSize bytes of an event
// project. The run-time word stays as read; the FmodEventAsset lives in a side record.
struct DesignerAssetHeader
{
    uint32_t m_word0; // not interpreted
    uint32_t m_projectWord; // run time: the FmodEventAsset
    uint32_t m_projectSize;
    uint32_t m_word3; // not interpreted
};
static_assert(sizeof(DesignerAssetHeader) == 16);
static_assert(offsetof(DesignerAssetHeader, m_projectSize) == 8);

struct FmodEventGroupRecord
{
    platform::audio::EventGroup* m_group;
    const char* m_path;
    int32_t m_firstEvent;
};

struct FmodEventRecord
{
    platform::audio::Event* m_event; // fetched for information only
    const char* m_path;
    FmodEventGroupRecord* m_group;
    int32_t m_indexInGroup;
    int32_t m_parameterCount;
};

// A loaded event project with its groups and events flattened in depth-first order. A
// group's path is its parent's path, "/" and its name; an event's path is its group's path,
// "/" and its name.
struct FmodEventAsset
{
    static constexpr uint32_t NameCapacity = 256;
    // The project format's own limit: a deeper project does not load at all.
    static constexpr int32_t MaxGroupDepth = platform::audio::MaxGroupDepth;
    // Every event repeats its groups' names in its path, so a small project of long names
    // nested deep could ask for paths of gigabytes; paths beyond this are taken as damage.
    static constexpr size_t MaxPathBytes = size_t(16) << 20;

    FmodEventAsset* m_next;
    FmodEventAsset* m_prev;
    platform::audio::EventProject* m_project;
    FmodEventGroupRecord* m_groups;
    int32_t m_groupCount;
    int32_t m_eventCount;
    FmodEventRecord* m_events;
    char* m_paths;
    SoundInstanceList m_instances;
    // The asset's CPU data: what callers play.
    const void* m_assetHandle;
    char m_name[NameCapacity];

    // Under heap "FMOD", only while the sound manager is initialised (else nothing happens).
    // A project the audio system refuses leaves the asset empty.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);

    // The asset's project record, or null.
    static FmodEventAsset* Get(const void* asset);
    // Drops the pointers into the project when the audio system that owns it goes first.
    void ForgetProject();

    // The index of the event whose path equals the text without regard to case, or -1.
    static int32_t FindEventIndex(const FmodEventAsset* asset, const char* path);
    // The name of the event's category; null for an index outside the events or an error.
    static const char* GetEventCategory(const FmodEventAsset* asset, int32_t index);
    // The parameter's index; -1 for an index out of range or no such parameter.
    static int32_t GetParameterIndex(const FmodEventAsset* asset, int32_t eventIndex, const char* name);
    // Takes a playing instance out of the asset's instance list and clears its links.
    static void UnlinkInstance(SoundInstance* instance, FmodEventAsset* asset);
};
