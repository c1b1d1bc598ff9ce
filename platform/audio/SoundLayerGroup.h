/*
 * Declares a node in the tree of a project's event groups. It owns its events and subgroups
 * through unique_ptr, so destroying a group destroys the whole branch below it.
 */
#pragma once

#include "platform/audio/SoundFormats.h"
#include "platform/audio/SoundLayer.h"
#include "platform/audio/SoundLayerEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::audio {

class LayerProject;
class LayerSystem;

constexpr int32_t MaxInstancesPerEvent = 512;

// An event group of a loaded project: its events' info objects and instances, and its subgroups.
class LayerGroup final : public EventGroup {
public:
    LayerGroup(LayerSystem& system, LayerProject& project, const GroupDesc& desc);

    Result getName(const char** name) override;
    Result getNumEvents(int32_t* count) override;
    Result getEventByIndex(int32_t index, uint32_t mode, Event** event) override;
    Result getNumGroups(int32_t* count) override;
    Result getGroupByIndex(int32_t index, bool cacheEvents, EventGroup** group) override;
    Result setUserData(void* data) override
    {
        // Only the pointer is stored; the group never frees it.
        m_userData = data;
        return Ok;
    }
    Result getUserData(void** data) override
    {
        if (data == nullptr)
            return ErrInvalidParam;
        *data = m_userData;
        return Ok;
    }

    LayerSystem& m_system;
    // A reference, so the description must stay in place for as long as the group lives.
    const GroupDesc& m_desc;
    std::vector<std::unique_ptr<LayerEvent>> m_infos;
    // Growing these vectors does not move the events themselves, which matters because the
    // system's lists and channels hold raw pointers to them.
    std::vector<std::vector<std::unique_ptr<LayerEvent>>> m_instances;
    std::vector<std::unique_ptr<LayerGroup>> m_groups;
    void* m_userData = nullptr;
};

} // namespace platform::audio
