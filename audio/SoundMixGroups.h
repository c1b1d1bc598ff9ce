#pragma once

#include "core/EntityID.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class SoundManager;
struct SoundInstance;

// A mix group: scales the volume and reverb send of the sounds it holds.
struct SoundMixGroup
{
    static constexpr uint32_t NameSize = 48;

    EntityID m_ownerId;
    char m_name[NameSize] = {};
    float m_setVolume = 1.0f;
    float m_fadeVolume = 1.0f;
    float m_reverbWet = 0.0f;
    SoundMixGroup* m_parent = nullptr;
    std::vector<SoundMixGroup*> m_children;
    std::unordered_set<const void*> m_assets;
    float m_volumeTimeLeft = -1.0f;
    float m_volumeRate = 0.0f;
    float m_volumeTarget = 0.0f;
    float m_reverbTimeLeft = -1.0f;
    float m_reverbRate = 0.0f;
    float m_reverbTarget = 0.0f;
};

// The sound manager's mix groups: a tree of groups, each owned by an entity, that hold sounds
// by asset or by event category; a sound's level is its group's volume times those of the
// groups above it. A group's volume and reverb send fade over the updates.
class SoundMixGroups {
public:
    explicit SoundMixGroups(SoundManager& manager) : m_manager(manager) { }
    ~SoundMixGroups() { Clear(); }
    SoundMixGroups(const SoundMixGroups&) = delete;
    SoundMixGroups& operator=(const SoundMixGroups&) = delete;

    // A new top group; null when it cannot be had.
    SoundMixGroup* Create(const EntityID& owner, const char* name);
    // The owner's group goes; its children take its place under its parent.
    void Remove(const EntityID& owner);
    // The child's group under the parent's (never under one of its own descendants).
    void Link(const EntityID& child, const EntityID& parent);
    SoundMixGroup* Find(const char* name) const;
    SoundMixGroup* FindById(const EntityID& owner);
    void SetDefault(SoundMixGroup* group) { m_defaultGroup = group; }
    // The group of a sound (asset, event index or -1), else the default group (may be null).
    SoundMixGroup* GetSoundMixGroup(const void* asset, int32_t eventIndex) const;
    void GetLevels(const void* asset, int32_t eventIndex, float& factor, float& wet) const;
    // Whether the instance's group, or one of the groups above it, belongs to the owner.
    bool IsInMixGroup(const SoundInstance* instance, const EntityID& owner) const;
    void SetVolume(const char* name, float volume);
    // The named group's level given again to every sound of it.
    void ApplyVolume(const char* name);
    // A volume or send below 0 is kept; a time of 0 or less sets it at once.
    void SetLevels(const EntityID& owner, float volume, float reverbWet, float time);
    // The top groups forget an asset that goes.
    void ForgetAsset(const void* asset);

    // The groups' fades.
    void Update(float dt);
    // Every group gone.
    void Clear();

private:
    void Destroy(SoundMixGroup* group);

    SoundManager& m_manager;
    std::vector<SoundMixGroup*> m_topGroups;
    SoundMixGroup* m_defaultGroup = nullptr;
    mutable SoundMixGroup* m_groupCache = nullptr;
    std::vector<SoundMixGroup*> m_fadingGroups;
};
