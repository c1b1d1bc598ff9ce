// The projectile records scripts read and adjust in place, and the projectile manager that
// fires every shot.

%{
#include "gameplay/Projectile.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "gameplay/ProjectileTypeDesc.h"

#include <cstdint>

// A 32-bit truth value that scripts know only as an opaque object.
typedef int32_t BOOL;
%}

class BOOL;

// The flag member reads as a new script-owned copy of its value (released with the plain free
// when collected) and is written from such an object: a userdata is required, nil refused.
%typemap(out) BOOL* m_bBonePerTarget
%{{
    BOOL* copy = NewScriptValue<BOOL>();
    if (copy != nullptr)
        *copy = *$1;
    SWIG_NewPointerObj(L, copy, $descriptor(BOOL *), copy != nullptr ? 1 : 0);
    SWIG_arg++;
}%}
%typemap(in, checkfn="lua_isuserdata") BOOL* m_bBonePerTarget
%{
  if (!SWIG_IsOK(SWIG_ConvertPtr(L, $input, (void**)&$1, $descriptor, SWIG_POINTER_NO_NULL))) {
    SWIG_fail_ptr("$symname", $argnum, $descriptor);
  }
%}

// The three records are never owned by scripts; were one owned, the plain free releases it.
struct ProjectileTypeBoneAttachment {
    %extend {
        ~ProjectileTypeBoneAttachment() { ScriptValueAllocator::Instance().Free($self); }
    }
    char m_boneName[Entity::MAX_NAME_LENGTH];
    int m_attachmentIndex;
};

struct ProjectileTypeDesc {
    %extend {
        ~ProjectileTypeDesc() { ScriptValueAllocator::Instance().Free($self); }
    }
    int GetNumBoneAttachments() const;
    // Nil outside the barrels the type has.
    ProjectileTypeBoneAttachment* GetBoneAttachment(int index) const;
    char m_Name[32];
    float m_Mass;
    float m_BaseDamage;
    float m_fAOEDamage;
    float m_PoisonDamage;
    float m_PoisonDuration;
    float m_cost;
    float m_rateOfFire;
    float m_MaxTravelDistance;
    BOOL m_bBonePerTarget;
};

class Projectile {
public:
    %extend {
        ~Projectile() { ScriptValueAllocator::Instance().Free($self); }
    }
    bool IsActive() const;
    ProjectileTypeDesc* m_pProjectileDesc;
    EntityHandle* m_pOwner;
    float m_adjustedDamage;
    float m_adjustedAOEDamage;
    float m_adjustedPoisonDamage;
    float m_adjustedCost;
};

class ProjectileManagerEntity : public Entity {
public:
    ~ProjectileManagerEntity();
    int GetProjectileTypeIndex(char const* name) const;
    %extend {
        bool FireProjectile(char const* name, Matrix* muzzle, int playFireSound, EntityHandle* owner, Vector* endPoint,
                            EntityHandle* target, float targetLock)
        {
            return $self->FireProjectile(name, muzzle, playFireSound, owner, endPoint, target, targetLock);
        }
        bool FireProjectile(char const* name, Matrix* muzzle, int playFireSound, EntityHandle* owner, Vector* endPoint,
                            EntityHandle* target)
        {
            return $self->FireProjectile(name, muzzle, playFireSound, owner, endPoint, target, 0.0f);
        }
        bool FireProjectile(char const* name, Matrix* muzzle, int playFireSound, EntityHandle* owner, Vector* endPoint)
        {
            return $self->FireProjectile(name, muzzle, playFireSound, owner, endPoint, nullptr, 0.0f);
        }
        bool FireProjectile(char const* name, Matrix* muzzle, int playFireSound, EntityHandle* owner)
        {
            return $self->FireProjectile(name, muzzle, playFireSound, owner, nullptr, nullptr, 0.0f);
        }
        bool FireProjectile(char const* name, Matrix* muzzle, int playFireSound)
        {
            return $self->FireProjectile(name, muzzle, playFireSound, nullptr, nullptr, nullptr, 0.0f);
        }
        int FireWeapon(char const* name, EntityHandle* owner, int maxTargets, Vector* endPoint, EntityHandle* target,
                       float targetLock)
        {
            return $self->FireWeapon(name, owner, maxTargets, endPoint, target, targetLock);
        }
        int FireWeapon(char const* name, EntityHandle* owner, int maxTargets, Vector* endPoint, EntityHandle* target)
        {
            return $self->FireWeapon(name, owner, maxTargets, endPoint, target, 0.0f);
        }
        int FireWeapon(char const* name, EntityHandle* owner, int maxTargets, Vector* endPoint)
        {
            return $self->FireWeapon(name, owner, maxTargets, endPoint, nullptr, 0.0f);
        }
        int FireWeapon(char const* name, EntityHandle* owner, int maxTargets)
        {
            return $self->FireWeapon(name, owner, maxTargets, nullptr, nullptr, 0.0f);
        }
        int FireWeapon_MultiTarget(char const* name, EntityHandle* owner, EntityHandle* first, EntityHandle* second,
                                   EntityHandle* third, EntityHandle* fourth)
        {
            return $self->FireWeapon_MultiTarget(name, owner, first, second, third, fourth);
        }
        int FireWeapon_MultiTarget(char const* name, EntityHandle* owner, EntityHandle* first, EntityHandle* second,
                                   EntityHandle* third)
        {
            return $self->FireWeapon_MultiTarget(name, owner, first, second, third, nullptr);
        }
        int FireWeapon_MultiTarget(char const* name, EntityHandle* owner, EntityHandle* first, EntityHandle* second)
        {
            return $self->FireWeapon_MultiTarget(name, owner, first, second, nullptr, nullptr);
        }
        int FireWeapon_MultiTarget(char const* name, EntityHandle* owner, EntityHandle* first)
        {
            return $self->FireWeapon_MultiTarget(name, owner, first, nullptr, nullptr, nullptr);
        }
        bool SetFireEffectToTrackEntity(char const* name, EntityHandle* entity, char const* bone)
        {
            return $self->SetFireEffectToTrackEntity(name, entity, bone) != 0;
        }
    }
    void StartChargeEffects(char const* name, EntityHandle* owner);
    void StartChargeDoneEffects(char const* name, EntityHandle* owner);
    void StopChargeEffects(char const* name, EntityHandle* owner);
    %extend {
        float GetProjectileMuzzleSpeed(char const* name, EntityHandle* owner)
        {
            return $self->GetProjectileMuzzleSpeed(name, owner);
        }
        float GetProjectileMuzzleSpeed(char const* name) { return $self->GetProjectileMuzzleSpeed(name, nullptr); }
        float GetProjectileMaxTravelDistance(char const* name, EntityHandle* owner)
        {
            return $self->GetProjectileMaxTravelDistance(name, owner);
        }
        float GetProjectileMaxTravelDistance(char const* name)
        {
            return $self->GetProjectileMaxTravelDistance(name, nullptr);
        }
        float GetProjectileCost(char const* name, EntityHandle* owner) { return $self->GetProjectileCost(name, owner); }
        float GetProjectileCost(char const* name) { return $self->GetProjectileCost(name, nullptr); }
        float GetProjectileCostOnCharge(char const* name, EntityHandle* owner)
        {
            return $self->GetProjectileCostOnCharge(name, owner);
        }
        float GetProjectileCostOnCharge(char const* name) { return $self->GetProjectileCostOnCharge(name, nullptr); }
        float GetProjectileDamage(char const* name, EntityHandle* owner) { return $self->GetProjectileDamage(name, owner); }
        float GetProjectileDamage(char const* name) { return $self->GetProjectileDamage(name, nullptr); }
        float GetProjectileAOEDamage(char const* name, EntityHandle* owner)
        {
            return $self->GetProjectileAOEDamage(name, owner);
        }
        float GetProjectileAOEDamage(char const* name) { return $self->GetProjectileAOEDamage(name, nullptr); }
        float GetProjectilePoisonDamage(char const* name, EntityHandle* owner)
        {
            return $self->GetProjectilePoisonDamage(name, owner);
        }
        float GetProjectilePoisonDamage(char const* name) { return $self->GetProjectilePoisonDamage(name, nullptr); }
        float GetProjectileButtonChargeTime(char const* name, EntityHandle* owner)
        {
            return $self->GetProjectileButtonChargeTime(name, owner);
        }
        float GetProjectileButtonChargeTime(char const* name)
        {
            return $self->GetProjectileButtonChargeTime(name, nullptr);
        }
        bool IsProjectileMultiTarget(char const* name, EntityHandle* owner)
        {
            return $self->IsProjectileMultiTarget(name, owner);
        }
        bool IsProjectileMultiTarget(char const* name) { return $self->IsProjectileMultiTarget(name, nullptr); }
        int GetProjectileTargetFilterType(char const* name, EntityHandle* owner)
        {
            return $self->GetProjectileTargetFilterType(name, owner);
        }
        int GetProjectileTargetFilterType(char const* name) { return $self->GetProjectileTargetFilterType(name, nullptr); }
        float GetProjectileRateOfFire(char const* name, EntityHandle* owner)
        {
            return $self->GetProjectileRateOfFire(name, owner);
        }
        float GetProjectileRateOfFire(char const* name) { return $self->GetProjectileRateOfFire(name, nullptr); }
    }
    unsigned int PlayOngoingFireSound(char const* name, EntityHandle* owner);
    unsigned int PlayOngoingFireKeyOffSound(char const* name, EntityHandle* owner);
};
