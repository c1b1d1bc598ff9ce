#pragma once

#include "render/EffectList.h"

// The bones that tracked effects follow: a character's bones (its world matrix when it has no
// such bone), an animated model's posed bones, and any model's bones by index. Other entities
// have no skeleton.
class ModelEffectBoneSource final : public EffectBoneSource {
public:
    // The one source the game registers with the effect list.
    static ModelEffectBoneSource& Instance();

    Result GetBoneMatrix(Entity& entity, const char* bone, Matrix& out) override;
    int32_t FindBoneIndex(Entity& entity, const char* bone) override;
    bool GetBoneMatrixByIndex(Entity& entity, int32_t index, Matrix& out) override;
};
