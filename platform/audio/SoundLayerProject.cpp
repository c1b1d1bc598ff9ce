/*
 * Builds the tree of groups and events from a parsed project description and hands out event
 * instances from it. Build creates the categories and then the groups, each group constructing its
 * events and subgroups recursively. Every event has one info object, plus a pool of playable
 * instances that grows on demand and is reused. Groups and events refer back to the project's
 * description and categories, so all of them live exactly as long as the project, which deletes
 * itself on release.
 */
#include "platform/audio/SoundLayerProject.h"
#include "platform/audio/SoundLayerSystem.h"

namespace platform::audio {

// --- groups and projects

LayerGroup::LayerGroup(LayerSystem& system, LayerProject& project, const GroupDesc& desc)
    : m_system(system), m_desc(desc)
{
    // The info objects are created up front, one per event in description order, so an event's
    // index here is also its index in getEventByIndex.
    for (const EventDesc& event : desc.m_events)
        m_infos.push_back(
            std::make_unique<LayerEvent>(system, *this, event, project.m_categories[event.m_category].get(), true));
    // One empty pool per event, parallel to m_infos; getEventByIndex checks an index against
    // m_infos alone and then uses it for both.
    m_instances.resize(desc.m_events.size());
    for (const GroupDesc& group : desc.m_groups)
        m_groups.push_back(std::make_unique<LayerGroup>(system, project, group));
}

Result LayerGroup::getName(const char** name)
{
    if (name == nullptr)
        return ErrInvalidParam;
    *name = m_desc.m_name.c_str();
    return Ok;
}

Result LayerGroup::getNumEvents(int32_t* count)
{
    if (count == nullptr)
        return ErrInvalidParam;
    *count = static_cast<int32_t>(m_infos.size());
    return Ok;
}

Result LayerGroup::getEventByIndex(int32_t index, uint32_t mode, Event** event)
{
    m_system.Log("EventGroup::getEventByIndex");
    if (event == nullptr)
        return ErrInvalidParam;
    *event = nullptr;
    if (index < 0 || index >= static_cast<int32_t>(m_infos.size()))
        return ErrInvalidParam;
    // Info-only requests share the single info object, so they take no instance and do not count
    // against the limit.
    if (mode == EventModeInfoOnly) {
        *event = m_infos[index].get();
        return Ok;
    }
    auto& instances = m_instances[index];
    LayerEvent* found = nullptr;
    // The first idle instance is reused before a new one is made, so the pool grows only while all
    // its instances are in use.
    for (auto& instance : instances)
        if (!instance->m_inUse) {
            found = instance.get();
            break;
        }
    if (found == nullptr) {
        // Instances stay in the pool when idle, so its size is the highest number ever needed at
        // once, and that is what the limit caps.
        if (static_cast<int32_t>(instances.size()) >= MaxInstancesPerEvent)
            return ErrEventFailed;
        LayerEvent& info = *m_infos[index];
        // The new instance takes its description and category from the info object. Growing the
        // vector moves only the owning pointers, so event pointers handed out earlier stay valid.
        instances.push_back(std::make_unique<LayerEvent>(m_system, *this, info.m_desc, info.m_category, false));
        found = instances.back().get();
    }
    // Recycled and new instances both pass through Reset, so a caller does not depend on which one
    // it got.
    found->Reset();
    found->m_inUse = true;
    *event = found;
    return Ok;
}

Result LayerGroup::getNumGroups(int32_t* count)
{
    if (count == nullptr)
        return ErrInvalidParam;
    *count = static_cast<int32_t>(m_groups.size());
    return Ok;
}

Result LayerGroup::getGroupByIndex(int32_t index, bool cacheEvents, EventGroup** group)
{
    (void)cacheEvents;
    if (group == nullptr)
        return ErrInvalidParam;
    *group = index >= 0 && index < static_cast<int32_t>(m_groups.size()) ? m_groups[index].get() : nullptr;
    return *group != nullptr ? Ok : ErrInvalidParam;
}

LayerProject::~LayerProject()
{
    // Groups go while the categories and the description still exist, because their events point
    // into both.
    m_groups.clear();
    auto& projects = m_system.m_projects;
    // Leaving the system's list lets the loop in the system's destructor end. A project that
    // failed to load was not listed yet, and then this removes nothing.
    projects.erase(std::remove(projects.begin(), projects.end(), this), projects.end());
}

void LayerProject::Build()
{
    // Categories must come first: the group constructor looks them up by index to give each event
    // its category.
    for (const std::string& name : m_desc.m_categories) {
        m_categories.push_back(std::make_unique<LayerCategory>());
        m_categories.back()->m_name = name;
    }
    for (const GroupDesc& group : m_desc.m_groups)
        m_groups.push_back(std::make_unique<LayerGroup>(m_system, *this, group));
}

Result LayerProject::getName(const char** name)
{
    if (name == nullptr)
        return ErrInvalidParam;
    *name = m_desc.m_name.c_str();
    return Ok;
}

Result LayerProject::getNumGroups(int32_t* count)
{
    if (count == nullptr)
        return ErrInvalidParam;
    *count = static_cast<int32_t>(m_groups.size());
    return Ok;
}

Result LayerProject::getGroupByIndex(int32_t index, bool cacheEvents, EventGroup** group)
{
    (void)cacheEvents;
    if (group == nullptr)
        return ErrInvalidParam;
    *group = index >= 0 && index < static_cast<int32_t>(m_groups.size()) ? m_groups[index].get() : nullptr;
    return *group != nullptr ? Ok : ErrInvalidParam;
}

Result LayerProject::release()
{
    // Logged before the delete, since m_system is a member and cannot be read afterwards. All
    // groups and events obtained from the project become invalid too.
    m_system.Log("EventProject::release");
    delete this;
    return Ok;
}

} // namespace platform::audio
