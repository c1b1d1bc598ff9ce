/*
 * Keeps the tree of mix groups and works out the volume factor and reverb send that a sound gets
 * from it. Lookups go depth first from m_topGroups, and the levels found are multiplied on the way
 * up through m_parent. SetLevels starts fades that Update advances for the groups in
 * m_fadingGroups, while SetVolume and ApplyVolume push a level to the active instances at once.
 * The tree owns its groups; m_defaultGroup, m_groupCache and m_fadingGroups only point into it and
 * have to be cleared when a group is deleted.
 */
#include "audio/SoundMixGroups.h"

#include "audio/FmodEventAsset.h"
#include "audio/SoundManager.h"
#include "core/StringUtil.h"

#include <algorithm>
#include <new>
#include <strings.h>

namespace {

// Keeps the order of the rest and does nothing when the group is not listed; Destroy and Link
// count on that.
void Unlist(std::vector<SoundMixGroup*>& list, SoundMixGroup* group)
{
    list.erase(std::remove(list.begin(), list.end(), group), list.end());
}

// Looks at the group before its children and takes the first match, ignoring case, so of two
// groups with one name the earlier in this order is found.
SoundMixGroup* FindGroupByName(SoundMixGroup* group, const char* name)
{
    if (strcasecmp(group->m_name, name) == 0)
        return group;
    for (SoundMixGroup* child : group->m_children)
        if (SoundMixGroup* found = FindGroupByName(child, name))
            return found;
    return nullptr;
}

SoundMixGroup* FindGroupByOwner(SoundMixGroup* group, const EntityID& owner)
{
    if (group->m_ownerId == owner)
        return group;
    for (size_t i = group->m_children.size(); i-- > 0;)
        if (SoundMixGroup* found = FindGroupByOwner(group->m_children[i], owner))
            return found;
    return nullptr;
}

// A group holds a sound if it lists the asset or if its name equals the event's category, ignoring
// case. The group is tested before its children, so a parent that matches hides a matching child.
SoundMixGroup* FindGroupForSound(SoundMixGroup* group, const void* asset, const char* category)
{
    if (group->m_assets.count(asset) != 0 || (category != nullptr && strcasecmp(group->m_name, category) == 0))
        return group;
    for (size_t i = group->m_children.size(); i-- > 0;)
        if (SoundMixGroup* found = FindGroupForSound(group->m_children[i], asset, category))
            return found;
    return nullptr;
}

} // namespace

// The new group starts without a parent and belongs to the tree, which deletes it through Destroy.
// A null name is stored as an empty one.
SoundMixGroup* SoundMixGroups::Create(const EntityID& owner, const char* name)
{
    auto* group = new (std::nothrow) SoundMixGroup();
    if (group == nullptr)
        return nullptr;
    group->m_ownerId = owner;
    StringCopy(group->m_name, name != nullptr ? name : "", SoundMixGroup::NameSize);
    m_topGroups.push_back(group);
    return group;
}

// Deletes the whole subtree and takes each group off the fading list. It leaves the parent's list,
// the top list, the default and the cache alone, so the caller must see to those.
void SoundMixGroups::Destroy(SoundMixGroup* group)
{
    for (SoundMixGroup* child : group->m_children)
        Destroy(child);
    Unlist(m_fadingGroups, group);
    delete group;
}

void SoundMixGroups::Clear()
{
    for (SoundMixGroup* group : m_topGroups)
        Destroy(group);
    m_topGroups.clear();
    // Both may point at groups that have just been deleted.
    m_defaultGroup = nullptr;
    m_groupCache = nullptr;
    m_fadingGroups.clear();
}

SoundMixGroup* SoundMixGroups::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (SoundMixGroup* group : m_topGroups)
        if (SoundMixGroup* found = FindGroupByName(group, name))
            return found;
    return nullptr;
}

// Remembers the last group found, as the same owner is often asked for several times running.
// Remove and Clear drop the cache when its group goes; a failed search leaves it as it was.
SoundMixGroup* SoundMixGroups::FindById(const EntityID& owner)
{
    if (m_groupCache != nullptr && m_groupCache->m_ownerId == owner)
        return m_groupCache;
    for (SoundMixGroup* group : m_topGroups)
        if (SoundMixGroup* found = FindGroupByOwner(group, owner)) {
            m_groupCache = found;
            return found;
        }
    return nullptr;
}

SoundMixGroup* SoundMixGroups::GetSoundMixGroup(const void* asset, int32_t eventIndex) const
{
    const char* category = nullptr;
    // A negative index means the sound is no event, and then only the asset can match.
    if (eventIndex >= 0)
        category = FmodEventAsset::GetEventCategory(FmodEventAsset::Get(asset), eventIndex);
    for (SoundMixGroup* group : m_topGroups)
        if (SoundMixGroup* found = FindGroupForSound(group, asset, category))
            return found;
    return m_defaultGroup;
}

// Multiplies fade and set volume over the group and its ancestors. A group at 0.5 and 0.8 under a
// parent at 0.5 and 1.0 gives 0.4 * 0.5 = 0.2. The sends multiply too, so one ancestor with a send
// of 0 brings wet to 0.
void SoundMixGroups::GetLevels(const void* asset, int32_t eventIndex, float& factor, float& wet) const
{
    factor = 1.0f;
    wet = 0.0f;
    const char* category = nullptr;
    if (eventIndex >= 0)
        category = FmodEventAsset::GetEventCategory(FmodEventAsset::Get(asset), eventIndex);
    SoundMixGroup* match = nullptr;
    for (SoundMixGroup* group : m_topGroups)
        if ((match = FindGroupForSound(group, asset, category)) != nullptr)
            break;
    // The default group gives its own levels only, without those of any parent. With no default
    // either, the sound keeps factor 1 and wet 0.
    if (match == nullptr) {
        if (m_defaultGroup != nullptr) {
            factor = m_defaultGroup->m_fadeVolume * m_defaultGroup->m_setVolume;
            wet = m_defaultGroup->m_reverbWet;
        }
        return;
    }
    factor = match->m_fadeVolume * match->m_setVolume;
    wet = match->m_reverbWet;
    for (SoundMixGroup* parent = match->m_parent; parent != nullptr; parent = parent->m_parent) {
        factor *= parent->m_fadeVolume * parent->m_setVolume;
        wet *= parent->m_reverbWet;
    }
}

void SoundMixGroups::SetVolume(const char* name, float volume)
{
    SoundMixGroup* group = Find(name);
    if (group == nullptr)
        return;
    // Kept apart from m_fadeVolume so that a set volume and a running fade do not overwrite each
    // other; GetLevels multiplies the two.
    group->m_setVolume = volume;
    ApplyVolume(name);
}

bool SoundMixGroups::IsInMixGroup(const SoundInstance* instance, const EntityID& owner) const
{
    for (const SoundMixGroup* g = GetSoundMixGroup(instance->m_asset, m_manager.PauseIndex(instance)); g != nullptr;
         g = g->m_parent)
        if (g->m_ownerId == owner)
            return true;
    return false;
}

void SoundMixGroups::ApplyVolume(const char* name)
{
    SoundMixGroup* named = Find(name);
    if (named == nullptr || !m_manager.m_active)
        return;
    for (SoundInstance* instance = m_manager.m_activeHead; instance != nullptr; instance = instance->m_activeNext) {
        const int32_t index = m_manager.PauseIndex(instance);
        if (!IsInMixGroup(instance, named->m_ownerId))
            continue;
        float factor = 1.0f;
        float wet = 0.0f;
        // Worked out anew for each instance, because a sound may sit in a group below the named
        // one and have further factors of its own.
        GetLevels(instance->m_asset, index, factor, wet);
        const auto base = m_manager.m_baseVolumes.find(instance);
        // Scales the stored base volume, not the current one, so repeated calls do not add up:
        // base 0.8 with factor 0.5 gives 0.4 each time.
        m_manager.SetInstanceVolume(instance, factor * (base != m_manager.m_baseVolumes.end() ? base->second : 0.0f));
    }
}

void SoundMixGroups::SetLevels(const EntityID& owner, float volume, float reverbWet, float time)
{
    SoundMixGroup* group = FindById(owner);
    if (group == nullptr)
        return;
    bool fading = false;
    if (volume >= 0.0f) {
        volume = std::clamp(volume, 0.0f, 1.0f);
        if (time <= 0.0f) {
            group->m_fadeVolume = volume;
            group->m_volumeTarget = volume;
            group->m_volumeTimeLeft = -1.0f;
        } else {
            const float t = std::max(time, 0.001f);
            group->m_volumeTimeLeft = t;
            // The rate starts from the present level, so a new fade takes over smoothly from one
            // still running. From 1.0 to 0.25 in 3 seconds it is -0.25 per second.
            group->m_volumeRate = (volume - group->m_fadeVolume) / t;
            group->m_volumeTarget = volume;
            fading = true;
        }
    }
    if (reverbWet >= 0.0f) {
        reverbWet = std::min(reverbWet, 1.0f);
        if (time <= 0.0f) {
            group->m_reverbWet = reverbWet;
            group->m_reverbTarget = reverbWet;
            group->m_reverbTimeLeft = -1.0f;
        } else {
            const float t = std::max(time, 0.001f);
            group->m_reverbTimeLeft = t;
            group->m_reverbRate = (reverbWet - group->m_reverbWet) / t;
            group->m_reverbTarget = reverbWet;
            fading = true;
        }
    }
    // A group may be listed only once, or Update would advance its fades twice in one call.
    if (fading && std::find(m_fadingGroups.begin(), m_fadingGroups.end(), group) == m_fadingGroups.end())
        m_fadingGroups.push_back(group);
    // A time left below 0 means that no fade runs. This drops a group whose last running fade was
    // just replaced by an immediate level.
    if (group->m_volumeTimeLeft < 0.0f && group->m_reverbTimeLeft < 0.0f)
        Unlist(m_fadingGroups, group);
}

// Changes only the levels stored in the groups; this loop passes nothing on to playing instances.
void SoundMixGroups::Update(float dt)
{
    for (size_t i = m_fadingGroups.size(); i-- > 0;) {
        SoundMixGroup* group = m_fadingGroups[i];
        group->m_fadeVolume =
            dt > group->m_volumeTimeLeft ? group->m_volumeTarget : group->m_fadeVolume + group->m_volumeRate * dt;
        group->m_reverbWet =
            dt > group->m_reverbTimeLeft ? group->m_reverbTarget : group->m_reverbWet + group->m_reverbRate * dt;
        group->m_volumeTimeLeft -= dt;
        group->m_reverbTimeLeft -= dt;
        // The group stays listed until both times are below 0. With 0.01 left and a dt of 0.016
        // the fade has landed on its target and the time is -0.006; with exactly 0 left it stays
        // for one more update.
        if (group->m_volumeTimeLeft < 0.0f && group->m_reverbTimeLeft < 0.0f) {
            m_fadingGroups[i] = m_fadingGroups.back();
            m_fadingGroups.pop_back();
        }
    }
}

void SoundMixGroups::Link(const EntityID& child, const EntityID& parent)
{
    SoundMixGroup* childGroup = FindById(child);
    SoundMixGroup* parentGroup = FindById(parent);
    if (childGroup == nullptr || parentGroup == nullptr || childGroup == parentGroup)
        return;
    // A group never goes under one of its own descendants.
    for (SoundMixGroup* g = parentGroup; g != nullptr; g = g->m_parent)
        if (g == childGroup)
            return;
    if (childGroup->m_parent != nullptr)
        Unlist(childGroup->m_parent->m_children, childGroup);
    childGroup->m_parent = parentGroup;
    parentGroup->m_children.push_back(childGroup);
    // Finds nothing to remove when the child came from another parent rather than from the top.
    Unlist(m_topGroups, childGroup);
}

void SoundMixGroups::Remove(const EntityID& owner)
{
    SoundMixGroup* group = FindById(owner);
    if (group == nullptr)
        return;
    SoundMixGroup* parent = group->m_parent;
    // A reference, so the children below go straight into the list the group came from.
    std::vector<SoundMixGroup*>& siblings = parent != nullptr ? parent->m_children : m_topGroups;
    Unlist(siblings, group);
    // The children are added at the end in reverse: A, B, C become C, B, A, which also sets the
    // order in which later lookups meet them.
    for (size_t i = group->m_children.size(); i-- > 0;) {
        SoundMixGroup* child = group->m_children[i];
        child->m_parent = parent;
        siblings.push_back(child);
    }
    // Must come before Destroy, which deletes whatever is still in m_children.
    group->m_children.clear();
    if (m_defaultGroup == group)
        m_defaultGroup = nullptr;
    // The FindById above has left the cache on this very group.
    if (m_groupCache == group)
        m_groupCache = nullptr;
    Destroy(group);
}

void SoundMixGroups::ForgetAsset(const void* asset)
{
    for (SoundMixGroup* group : m_topGroups)
        group->m_assets.erase(asset);
}
