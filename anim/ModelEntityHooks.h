#pragma once

#include "engine/scene/SceneManager.h"
#include "script/ScriptWorldServices.h"
#include "script/ScriptedAnimatedModelEntity.h"

#include <memory>

class AnimatedModelEntity;

// Where the scene finds a model entity's occluders (its render instance's oriented boxes)
// and volumes (its attachment points placed by the world matrix).
class ModelSceneRecordSource final : public SceneModelRecordSource {
public:
    void GetOccluders(Entity* model, const void*& first, uint32_t& count) override;
    void GetVolumes(Entity* model, PointerArray& out) override;
};

// The script world services as far as models answer them: world gravity reaches every model
// entity. The subsystems above derive from it for the rest.
class ModelWorldServices : public ScriptWorldServices {
public:
    void SetModelGravity(Entity* model, const Vector& gravity) override;
};

// The animated model a scripted animated model drives: an animated model entity of its own
// (not in the scene) built from the animated model's record read with the scripted one (its
// model and physics body), the scripted record's entity part and anim tree.
class ScriptedAnimatedModelPart final : public AnimatedModelPart {
public:
    ScriptedAnimatedModelPart();
    ~ScriptedAnimatedModelPart() override;

    void Create(const EntityData& data) override;
    void InitPhysics(const EntityData& data) override;
    void PlayAnimTree(AssetHandle tree, int32_t slot, bool restart) override;
    void UpdateAnimation(float dt) override;
    void SetRenderTransform(const Matrix& world) override;
    PhysicsComponent* GetPhysicsComponent() override;
    void Destroy() override;

    AnimatedModelEntity* GetModel() const { return m_model.get(); }

    static AnimatedModelPart* Make(ScriptedAnimatedModelEntity& owner);

private:
    std::unique_ptr<AnimatedModelEntity> m_model;
    bool m_created = false;
};

// Puts the models' hooks in place: the scene's record source, the script world services,
// the scripted animated model's part factory and the reader of its model's record.
class ModelEntityHooks {
public:
    static void Register();
};
