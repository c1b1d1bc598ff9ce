/*
 * Tells the effect list where an entity's bones are, choosing the lookup by the entity's class.
 * Lookup by name tries a character first, then an animated model that has a pose; lookup by index
 * takes any model. The output matrix is written only when the lookup succeeds.
 */
#include "gameplay/ModelEffectBoneSource.h"

#include "anim/AnimatedModelEntity.h"
#include "characters/CharacterEntity.h"
#include "engine/services/ServiceTable.h"

ModelEffectBoneSource& ModelEffectBoneSource::Instance()
{
    return ServiceOf(&ServiceTable::m_effectBones, []() -> ModelEffectBoneSource& {
        static ModelEffectBoneSource s_source;
        return s_source;
    });
}

EffectBoneSource::Result ModelEffectBoneSource::GetBoneMatrix(Entity& entity, const char* bone, Matrix& out)
{
    if (auto* character = dynamic_cast<CharacterEntity*>(&entity)) {
        // A character lacking the bone reports NoSkeleton, not the Missing that an animated model
        // gives.
        if (!character->HasBone(bone))
            return Result::NoSkeleton;
        out = character->GetBoneMatrix(bone);
        return Result::Found;
    }
    auto* model = dynamic_cast<AnimatedModelEntity*>(&entity);
    if (model == nullptr || model->GetSkeletonPose() == nullptr)
        return Result::NoSkeleton;
    if (!model->HasBone(bone))
        return Result::Missing;
    out = model->GetBoneMatrix(bone, true);
    return Result::Found;
}

int32_t ModelEffectBoneSource::FindBoneIndex(Entity& entity, const char* bone)
{
    auto* model = dynamic_cast<ModelEntity*>(&entity);
    return model != nullptr ? model->FindBoneIndex(bone) : -1;
}

bool ModelEffectBoneSource::GetBoneMatrixByIndex(Entity& entity, int32_t index, Matrix& out)
{
    auto* model = dynamic_cast<ModelEntity*>(&entity);
    // FindBoneIndex gives -1 for an entity that is no model, so its result can be passed straight
    // in here.
    if (model == nullptr || index < 0)
        return false;
    out = model->GetBoneMatrixByIndex(index, true);
    return true;
}
