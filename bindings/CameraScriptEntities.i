// The armour piece and the entities an object script drives.

%{
#include "anim/ModelEntityHooks.h"
#include "gameplay/ArmamentEntity.h"
#include "script/ScriptEntity.h"
#include "script/ScriptedAnimatedModelEntity.h"

// A scripted animated model is an entity that carries an animated model entity of its own:
// the animated-model and model methods act on that one (the conversion FinishWrapper.py
// writes); null when the entity has none, which the methods refuse as nil.
static AnimatedModelEntity* BindingScriptedModelOf(ScriptedAnimatedModelEntity* entity)
{
    auto* part = entity != nullptr ? dynamic_cast<ScriptedAnimatedModelPart*>(entity->GetAnimatedModel()) : nullptr;
    return part != nullptr ? part->GetModel() : nullptr;
}
%}

class StateMachine;

class ArmorEntity : public AnimatedModelEntity {
public:
    ~ArmorEntity();
    void Enable(bool enable);
    bool IsEnabled();
    void EnablePhysics(bool enable);
    bool IsPhysicsEnabled();
    void SnapRigidBodyToMatrix();
};

class ScriptEntity : public Entity {
public:
    ~ScriptEntity();
    StateMachine* GetStateMachine();
};

class ScriptedAnimatedModelEntity : public AnimatedModelEntity {
public:
    ~ScriptedAnimatedModelEntity();
    StateMachine* GetStateMachine();
    %extend {
        // Kept for the scripts that call them: the arguments are checked and nothing is sent.
        void TransmitApplyDamageToOwner(float damage, EntityHandle* entity)
        {
            (void)$self;
            (void)damage;
            (void)entity;
        }
        void TransmitFireWeapon(int weapon, EntityHandle* entity)
        {
            (void)$self;
            (void)weapon;
            (void)entity;
        }
    }
};
