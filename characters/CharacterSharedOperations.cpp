#include "characters/CharacterEntity.h"

#include "anim/AnimTreeMath.h"
#include "anim/SkeletonPose.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventChannel.h"
#include "platform/AnimKitPose.h"
#include "script/ScriptManager.h"

namespace {

void ReleaseObject(LuaObject& object)
{
    ScriptManager::GetInstance().UnregisterObjectEventHandlers(&object);
    object.Release();
}

} // namespace

Matrix CharacterEntity::GetBoneMatrix(const char* name, bool world)
{
    SkeletonPose* pose = m_animTreeSlots.GetPose();
    platform::anim::Pose* current = pose != nullptr ? pose->m_currentPose : nullptr;
    const int32_t index = FindBoneIndex(name);
    Matrix bone{};
    if (current != nullptr && index >= 0 && index < current->GetBoneCount())
        bone = anim_math::ToMatrix(current->GetSyncedPoseModelSpace()[index]);
    else if (name == nullptr || !m_animTreeSlots.GetBoneMatrix(name, bone))
        bone = Matrix{};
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
