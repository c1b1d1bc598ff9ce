/*
 * Declares the owner of everything loaded from one project file. The description is filled in
 * first, then Build is called once to create the objects that refer to it.
 */
#pragma once

#include "platform/audio/SoundFormats.h"
#include "platform/audio/SoundLayer.h"
#include "platform/audio/SoundLayerCategory.h"
#include "platform/audio/SoundLayerGroup.h"

#include <memory>
#include <vector>

namespace platform::audio {

class LayerSystem;

// A loaded event project: its categories and groups.
class LayerProject final : public EventProject {
public:
    explicit LayerProject(LayerSystem& system) : m_system(system) { }
    ~LayerProject() override;

    Result getName(const char** name) override;
    Result getNumGroups(int32_t* count) override;
    Result getGroupByIndex(int32_t index, bool cacheEvents, EventGroup** group) override;
    Result release() override;

    void Build();
    void SilenceAll(LayerGroup& group);

    LayerSystem& m_system;
    // Groups keep references into this, so it must not change after Build.
    ProjectDesc m_desc;
    // Declared before m_groups so that it is destroyed after the groups whose events point to it.
    std::vector<std::unique_ptr<LayerCategory>> m_categories;
    std::vector<std::unique_ptr<LayerGroup>> m_groups;
};

} // namespace platform::audio
