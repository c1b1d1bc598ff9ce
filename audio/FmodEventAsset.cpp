/*
 * Loads an FMOD event project out of an asset's bytes and flattens its group tree into arrays of
 * groups, events and path strings. Load works in two passes: CountGroup sizes the arrays and
 * FillGroup writes them, so both must walk the tree in the same order and skip the same entries.
 * Finished records sit in g_records under the address of the asset's data, where Get and Unload
 * find them, and the sound manager is told of each. The lookups at the end work on the flat arrays
 * by event index.
 */
#include "audio/FmodEventAsset.h"

#include "audio/SoundManager.h"
#include "core/HeapScope.h"
#include "core/StringUtil.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetSideTable.h"
#include "platform/audio/SoundLayer.h"

#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace {

namespace pa = platform::audio;

// Never returns null, so strlen and string concatenation can take the result as it is.
const char* NameOf(pa::EventGroup* group)
{
    const char* name = nullptr;
    return group->getName(&name) == pa::Ok && name != nullptr ? name : "";
}

const char* NameOf(pa::Event* event)
{
    const char* name = nullptr;
    return event != nullptr && event->getName(&name) == pa::Ok && name != nullptr ? name : "";
}

int32_t EventCount(pa::EventGroup* group)
{
    int32_t count = 0;
    return group->getNumEvents(&count) == pa::Ok ? count : 0;
}

int32_t GroupCount(pa::EventGroup* group)
{
    int32_t count = 0;
    return group->getNumGroups(&count) == pa::Ok ? count : 0;
}

int32_t GroupCount(pa::EventProject* project)
{
    int32_t count = 0;
    return project->getNumGroups(&count) == pa::Ok ? count : 0;
}

AssetSideTable<FmodEventAsset*> g_records;

// The sound manager when it can load event projects, else null.
SoundManager* ActiveSoundManager()
{
    SoundManager& sound = SoundManager::Instance();
    return sound.IsInitialized() && sound.GetEventSystem() != nullptr ? &sound : nullptr;
}

// Walks a group tree depth first: counts groups, events and path bytes. False when the tree
// is deeper than MaxGroupDepth or its paths would take more than MaxPathBytes.
bool CountGroup(pa::EventGroup* group, size_t prefixLength, int32_t depth, FmodEventAsset& asset, size_t& pathBytes)
{
    // Top-level groups come in at depth 0, so a tree of exactly MaxGroupDepth levels passes.
    // FillGroup has no such test and relies on this one to bound its recursion.
    if (depth >= FmodEventAsset::MaxGroupDepth)
        return false;
    const size_t pathLength = prefixLength + std::strlen(NameOf(group));
    ++asset.m_groupCount;
    // Each path is counted with its terminator. A group "a" holding a group "b" with an event "c"
    // needs 2 bytes for "a", 4 for "a/b" and 6 for "a/b/c", 12 in all.
    pathBytes += pathLength + 1;
    const int32_t events = EventCount(group);
    asset.m_eventCount += events;
    for (int32_t e = 0; e < events && pathBytes <= FmodEventAsset::MaxPathBytes; ++e) {
        pa::Event* event = nullptr;
        // Info-only access describes the event without making a playable instance. If the lookup
        // leaves the pointer null, the event is still counted under an empty name, as FillGroup
        // also writes a record for it.
        group->getEventByIndex(e, pa::EventModeInfoOnly, &event);
        pathBytes += pathLength + 1 + std::strlen(NameOf(event)) + 1;
    }
    if (pathBytes > FmodEventAsset::MaxPathBytes)
        return false;
    for (int32_t g = 0; g < GroupCount(group); ++g) {
        pa::EventGroup* child = nullptr;
        if (group->getGroupByIndex(g, false, &child) == pa::Ok && child != nullptr &&
            !CountGroup(child, pathLength + 1, depth + 1, asset, pathBytes))
            return false;
    }
    return true;
}

// The cursors of the fill pass: paths points at the next free byte of the text block, groups and
// events at the next free records.
struct FillState
{
    FmodEventAsset& asset;
    char* paths;
    int32_t groups = 0;
    int32_t events = 0;
};

char* AddPath(FillState& state, const std::string& path)
{
    char* text = state.paths;
    // Copies the terminator too. There is no bounds check: the block has exactly the size that the
    // count pass added up.
    std::memcpy(text, path.c_str(), path.size() + 1);
    state.paths += path.size() + 1;
    return text;
}

// The fill pass, in the count pass's order.
void FillGroup(pa::EventGroup* group, const std::string& prefix, FillState& state)
{
    const std::string path = prefix + NameOf(group);
    FmodEventGroupRecord& record = state.asset.m_groups[state.groups++];
    record.m_group = group;
    record.m_path = AddPath(state, path);
    // A group's own events are written before its child groups, so they lie side by side: an
    // event's index is m_firstEvent plus its m_indexInGroup.
    record.m_firstEvent = state.events;
    // The record's address is kept by FMOD and by the event records, which works because the array
    // is allocated at full size and never moves.
    group->setUserData(&record);
    for (int32_t e = 0; e < EventCount(group); ++e) {
        pa::Event* event = nullptr;
        group->getEventByIndex(e, pa::EventModeInfoOnly, &event);
        FmodEventRecord& eventRecord = state.asset.m_events[state.events++];
        eventRecord.m_event = event;
        eventRecord.m_path = AddPath(state, path + "/" + NameOf(event));
        eventRecord.m_group = &record;
        eventRecord.m_indexInGroup = e;
        int32_t parameters = 0;
        if (event != nullptr)
            event->getNumParameters(&parameters);
        eventRecord.m_parameterCount = parameters;
    }
    for (int32_t g = 0; g < GroupCount(group); ++g) {
        pa::EventGroup* child = nullptr;
        if (group->getGroupByIndex(g, false, &child) == pa::Ok && child != nullptr)
            FillGroup(child, path + "/", state);
    }
}

// Also takes a half-built record, since deleting a null array does nothing. After ForgetProject
// the project pointer is null and is not released here.
void FreeRecord(FmodEventAsset* asset)
{
    delete[] asset->m_groups;
    delete[] asset->m_events;
    delete[] asset->m_paths;
    if (asset->m_project != nullptr)
        asset->m_project->release();
    delete asset;
}

// Counts and flattens the project's groups and events; false when the tree cannot be taken.
bool BuildRecords(FmodEventAsset& asset)
{
    pa::EventProject* project = asset.m_project;
    size_t pathBytes = 0;
    for (int32_t g = 0; g < GroupCount(project); ++g) {
        pa::EventGroup* group = nullptr;
        if (project->getGroupByIndex(g, false, &group) == pa::Ok && group != nullptr &&
            !CountGroup(group, 0, 0, asset, pathBytes))
            return false;
    }
    // The nothrow allocations are checked together; when one fails, Load frees the others through
    // FreeRecord.
    asset.m_groups = new (std::nothrow) FmodEventGroupRecord[asset.m_groupCount > 0 ? asset.m_groupCount : 1];
    asset.m_events = new (std::nothrow) FmodEventRecord[asset.m_eventCount > 0 ? asset.m_eventCount : 1];
    asset.m_paths = new (std::nothrow) char[pathBytes > 0 ? pathBytes : 1];
    if (asset.m_groups == nullptr || asset.m_events == nullptr || asset.m_paths == nullptr)
        return false;
    FillState state{asset, asset.m_paths};
    for (int32_t g = 0; g < GroupCount(project); ++g) {
        pa::EventGroup* group = nullptr;
        if (project->getGroupByIndex(g, false, &group) == pa::Ok && group != nullptr)
            FillGroup(group, "", state);
    }
    return true;
}

} // namespace

void FmodEventAsset::Load(const AssetData& data)
{
    // Loading the same data address again replaces the earlier record instead of adding a second.
    if (g_records.Find(data.m_cpu) != nullptr)
        Unload(data);
    if (data.m_cpu == nullptr)
        return;
    if (data.m_cpuSize < sizeof(DesignerAssetHeader)) {
        AssetDatabase::ReportLoadFailure("it is shorter than an event project header");
        return;
    }
    DesignerAssetHeader header;
    std::memcpy(&header, data.m_cpu, sizeof(header));
    // Comparing with the remaining bytes avoids a sum that could overflow, and the size test above
    // keeps the subtraction from wrapping. With 100 bytes after the header, a project size of 101
    // is refused.
    if (header.m_projectSize > data.m_cpuSize - sizeof(DesignerAssetHeader)) {
        AssetDatabase::ReportLoadFailure("its event project runs past its data");
        return;
    }
    SoundManager* sound = ActiveSoundManager();
    if (sound == nullptr)
        return;

    HeapScope scope("FMOD");
    auto* asset = new (std::nothrow) FmodEventAsset();
    if (asset == nullptr)
        return;
    sound->GetEventSystem()->load(data.m_cpu + sizeof(DesignerAssetHeader), header.m_projectSize, &asset->m_project);
    // Success is judged by the project pointer, not by the returned code.
    if (asset->m_project == nullptr) {
        AssetDatabase::ReportLoadFailure("its event project is malformed");
        FreeRecord(asset);
        return;
    }
    const char* name = nullptr;
    asset->m_project->getName(&name);
    StringCopy(asset->m_name, name != nullptr ? name : "", NameCapacity);
    if (!BuildRecords(*asset)) {
        AssetDatabase::ReportLoadFailure(
            "its event groups nest too deep, their paths run too long or they do not fit in memory");
        FreeRecord(asset);
        return;
    }
    // The record is published only once it is complete, so Get never finds a partial one and the
    // failures above need no more than FreeRecord.
    asset->m_assetHandle = data.m_cpu;
    g_records.Add(data.m_cpu) = asset;
    sound->AppendEventProject(asset);
}

void FmodEventAsset::Unload(const AssetData& data)
{
    FmodEventAsset** found = g_records.Find(data.m_cpu);
    if (found == nullptr)
        return;
    // Copied out before Remove, because found points into the table's own storage.
    FmodEventAsset* asset = *found;
    g_records.Remove(data.m_cpu);
    HeapScope scope("FMOD");
    SoundManager& sound = SoundManager::Instance();
    // Instances go first, while the project behind their events still exists. The manager must
    // then drop its links before FreeRecord deletes the record.
    asset->m_instances.ReleaseAll([&sound](SoundInstance* instance) { sound.ReleaseInstance(instance); });
    sound.RemoveAssetHandle(data.m_cpu);
    sound.UnlinkEventProject(asset);
    FreeRecord(asset);
}

// Clears the FMOD pointers without releasing anything. Paths and counts stay, so FindEventIndex
// still works, while GetEventCategory returns null and GetParameterIndex returns -1.
void FmodEventAsset::ForgetProject()
{
    m_project = nullptr;
    for (int32_t g = 0; g < m_groupCount; ++g)
        m_groups[g].m_group = nullptr;
    for (int32_t e = 0; e < m_eventCount; ++e)
        m_events[e].m_event = nullptr;
}

FmodEventAsset* FmodEventAsset::Get(const void* asset)
{
    FmodEventAsset** found = g_records.Find(asset);
    return found != nullptr ? *found : nullptr;
}

// Scans in fill order and ignores case, so "music/THEME" finds "Music/Theme"; of equal paths the
// first wins. The path must be complete from the top-level group down.
int32_t FmodEventAsset::FindEventIndex(const FmodEventAsset* asset, const char* path)
{
    if (asset == nullptr || path == nullptr)
        return -1;
    for (int32_t i = 0; i < asset->m_eventCount; ++i)
        if (strcasecmp(asset->m_events[i].m_path, path) == 0)
            return i;
    return -1;
}

const char* FmodEventAsset::GetEventCategory(const FmodEventAsset* asset, int32_t index)
{
    if (asset == nullptr || index < 0 || index >= asset->m_eventCount || asset->m_events[index].m_event == nullptr)
        return nullptr;
    pa::EventCategory* category = nullptr;
    const char* name = nullptr;
    if (asset->m_events[index].m_event->getCategory(&category) != pa::Ok || category->getName(&name) != pa::Ok)
        return nullptr;
    return name;
}

int32_t FmodEventAsset::GetParameterIndex(const FmodEventAsset* asset, int32_t eventIndex, const char* name)
{
    if (asset == nullptr || eventIndex < 0 || eventIndex >= asset->m_eventCount ||
        asset->m_events[eventIndex].m_event == nullptr)
        return -1;
    pa::EventParameter* parameter = nullptr;
    int32_t index = -1;
    if (asset->m_events[eventIndex].m_event->getParameter(name, &parameter) != pa::Ok ||
        parameter->getInfo(&index, nullptr) != pa::Ok)
        return -1;
    return index;
}

// Only takes the instance off the asset's list, without releasing it; Unload's ReleaseAll then no
// longer meets it.
void FmodEventAsset::UnlinkInstance(SoundInstance* instance, FmodEventAsset* asset)
{
    if (instance != nullptr && asset != nullptr)
        asset->m_instances.Unlink(instance);
}
