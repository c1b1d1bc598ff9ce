/*
 * Implements shared character operations: bone lookup, switching of attachments, release of script
 * objects and one event declaration. Bone queries try the current pose first, then the animation
 * slots by name, and end with a substitute matrix, so an unknown bone still yields a result.
 */
#include "characters/CharacterEntity.h"

#include "anim/SkeletonPose.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventChannel.h"
#include "platform/anim/Pose.h"
#include "script/ScriptManager.h"

namespace {

void ReleaseObject(LuaObject& object)
{
    // The handlers are registered under the object's address, so they are removed while the object
    // still holds its instance.
    ScriptManager::Instance().UnregisterObjectEventHandlers(&object);
    object.Release();
}

} // namespace

Matrix CharacterEntity::GetBoneMatrix(const char* name, bool world)
{
    SkeletonPose* pose = m_animTreeSlots.GetPose();
    // Without a current pose the count is 0, so no index passes the range test below.
    const int32_t bones = pose != nullptr && pose->m_currentPose != nullptr ? pose->m_currentPose->GetBoneCount() : 0;
    const int32_t index = FindBoneIndex(name);
    if (index >= 0 && index < bones)
        return GetBoneMatrixByIndex(index, world);
    Matrix bone{};
    if (name == nullptr || !m_animTreeSlots.GetBoneMatrix(name, bone))
        return MissingBoneMatrix(world);
    if (world) {
        Matrix placement;
        Matrix::Multiply(bone, bone, GetWorldMatrix(placement));
    }
    return bone;
}

void CharacterEntity::EnableAllAttachments(bool on)
{
    for (EntityHandle* attachment : m_attachments)
        if (Entity* entity = attachment != nullptr ? attachment->GetEntity() : nullptr)
            entity->Enable(on);
}

void CharacterEntity::ReleaseScripts()
{
    if (m_aiDecisionObject.HasInstance())
        ReleaseObject(m_aiDecisionObject);
    if (m_scriptedModeObject.HasInstance())
        ReleaseObject(m_scriptedModeObject);
    ReleaseObject(m_objectScriptObject);
}

void CharacterEntity::AddFireWeaponEvent(EventChannel* channel)
{
    if (channel != nullptr)
        channel->AddEvent("FireWeapon");
}
