/*
 * Answers questions about a shot type by name and shooter, and runs the charge effects and
 * held-fire sounds of the projectile manager. Each query goes through Resolve, which yields the
 * type record and the shooter's bonuses, and gives a fixed answer when that fails. The effect and
 * sound methods use FirstMuzzle to get the type and the place to play at. Charge sounds and
 * effects are kept as ids in the manager's lists until StopChargeEffects stops them and empties
 * the lists, while ongoing fire sounds are handed to the caller by id.
 */
#include "engine/app/Engine.h"
#include "engine/entity/EntityHandle.h"
#include "engine/services/AudioServices.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "render/Effect.h"
#include "render/EffectList.h"

namespace {

constexpr int32_t AnyTargetMask = 15;

// Stops the sounds but leaves their ids in the list; StopCharge does the clearing. With no sound
// service nothing happens.
void StopSounds(Array<uint32_t>& sounds)
{
    SoundManagerService* service = SoundManagerService::Instance();
    for (int32_t i = 0; i < sounds.GetSize(); ++i)
        if (service != nullptr)
            service->StopSound(sounds[i]);
}

// Effects are held by id and looked up again here, so one that the list no longer finds is passed
// over.
void FinishEffects(const Array<int32_t>& effects)
{
    for (int32_t i = 0; i < effects.GetSize(); ++i)
        if (Effect* effect = EffectList::Instance().Find(effects[i]))
            effect->Stop();
}

} // namespace

// Queries.

float ProjectileManagerEntity::GetProjectileMuzzleSpeed(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    if (!Resolve(name, shooter, r))
        return 0.0f;
    // Hitscan shots report -1 in place of a speed, so callers must test for it before dividing a
    // distance by the result. An unresolved name gives 0.
    return r.m_type->m_simulationType == ProjectileSimulationType_Hitscan ? -1.0f : r.m_type->m_muzzleVelocity;
}

float ProjectileManagerEntity::GetProjectileMaxTravelDistance(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    return Resolve(name, shooter, r) ? r.m_type->m_MaxTravelDistance : 0.0f;
}

float ProjectileManagerEntity::GetProjectileCost(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    // The energy bonus is a fraction taken off the price: a cost of 10 with a bonus of 0.25 gives
    // 10 - 2.5 = 7.5. The charge cost below follows the same rule.
    return Resolve(name, shooter, r) ? r.m_type->m_cost - r.m_type->m_cost * r.m_energyBonus : 0.0f;
}

float ProjectileManagerEntity::GetProjectileCostOnCharge(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    return Resolve(name, shooter, r) ? r.m_type->m_costOnCharge - r.m_type->m_costOnCharge * r.m_energyBonus : 0.0f;
}

float ProjectileManagerEntity::GetProjectileDamage(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    // The damage bonus is a fraction added on top: 20 base damage with a bonus of 0.5 gives 30.
    // Area and poison damage are scaled the same way.
    return Resolve(name, shooter, r) ? r.m_type->m_BaseDamage * (1.0f + r.m_damageBonus) : 0.0f;
}

float ProjectileManagerEntity::GetProjectileAOEDamage(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    return Resolve(name, shooter, r) ? r.m_type->m_fAOEDamage * (1.0f + r.m_damageBonus) : 0.0f;
}

float ProjectileManagerEntity::GetProjectilePoisonDamage(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    return Resolve(name, shooter, r) ? r.m_type->m_PoisonDamage * (1.0f + r.m_damageBonus) : 0.0f;
}

float ProjectileManagerEntity::GetProjectileRateOfFire(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    return Resolve(name, shooter, r) ? r.m_type->m_rateOfFire : 0.0f;
}

float ProjectileManagerEntity::GetProjectileButtonChargeTime(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    return Resolve(name, shooter, r) ? r.m_type->m_buttonChargeTime : 0.0f;
}

bool ProjectileManagerEntity::IsProjectileMultiTarget(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    return Resolve(name, shooter, r) && r.m_type->m_bBonePerTarget != 0;
}

int32_t ProjectileManagerEntity::GetProjectileTargetFilterType(const char* name, EntityHandle* shooter) const
{
    Resolved r;
    if (!Resolve(name, shooter, r))
        return AnyTargetMask;
    // The result is a bit mask and not the enum value: Ground gives 1, Air gives 2, and 15
    // contains both bits. Any and an unresolved name both give 15.
    switch (r.m_type->m_targetFilter) {
    case ProjectileTargetFilter_Ground:
        return 1;
    case ProjectileTargetFilter_Air:
        return 2;
    default:
        return AnyTargetMask;
    }
}

// Charge effects and held-fire sounds.

bool ProjectileManagerEntity::FirstMuzzle(const char* name, EntityHandle* shooter, const ProjectileTypeDesc*& type,
                                          Muzzle& out) const
{
    // Muzzle 0 stands for the whole shot here, even if the type has several. The type pointer is
    // set only on success, so callers must not use it after false.
    Resolved r;
    if (!Resolve(name, shooter, r) || !GetMuzzle(*r.m_type, 0, shooter, out))
        return false;
    type = r.m_type;
    return true;
}

void ProjectileManagerEntity::StartChargeEffects(const char* name, EntityHandle* shooter)
{
    const ProjectileTypeDesc* type = nullptr;
    Muzzle muzzle;
    if (!FirstMuzzle(name, shooter, type, muzzle))
        return;
    // Sound and effect are independent: a type may have either, both or neither, and each is
    // started only if its asset is set.
    if (type->m_chargeSound.m_soundAsset != nullptr)
        m_chargeSounds.Add(PlayEmitter(type->m_chargeSound, muzzle.m_matrix.GetTranslation()));
    if (type->m_chargeEffectAsset != nullptr) {
        m_chargeEffects.Add(EffectList::Instance().Spawn(type->m_chargeEffectAsset, muzzle.m_matrix));
        Follow(m_chargeEffects[0], muzzle);
    }
}

void ProjectileManagerEntity::StartChargeDoneEffects(const char* name, EntityHandle* shooter)
{
    const ProjectileTypeDesc* type = nullptr;
    Muzzle muzzle;
    if (!FirstMuzzle(name, shooter, type, muzzle))
        return;
    if (type->m_chargeDoneSound.m_soundAsset != nullptr) {
        // The charge sound is cut only when a finished-charge sound takes its place; otherwise it
        // plays on until StopChargeEffects. The effect below follows the same rule with its own
        // assets.
        if (type->m_chargeSound.m_soundAsset != nullptr)
            StopSounds(m_chargeSounds);
        m_chargeDoneSounds.Add(PlayEmitter(type->m_chargeDoneSound, muzzle.m_matrix.GetTranslation()));
    }
    if (type->m_chargeDoneEffectAsset != nullptr) {
        if (type->m_chargeEffectAsset != nullptr)
            FinishEffects(m_chargeEffects);
        m_chargeDoneEffects.Add(EffectList::Instance().Spawn(type->m_chargeDoneEffectAsset, muzzle.m_matrix));
        Follow(m_chargeDoneEffects[0], muzzle);
    }
}

void ProjectileManagerEntity::StopCharge(Array<uint32_t>& sounds, Array<int32_t>& effects)
{
    StopSounds(sounds);
    FinishEffects(effects);
    sounds.Clear();
    effects.Clear();
}

void ProjectileManagerEntity::StopChargeEffects(const char* name, EntityHandle* shooter)
{
    (void)name;
    (void)shooter;
    // Both stages are stopped whatever the name or shooter, since the lists belong to the manager
    // and not to one shot type.
    StopCharge(m_chargeSounds, m_chargeEffects);
    StopCharge(m_chargeDoneSounds, m_chargeDoneEffects);
}

uint32_t ProjectileManagerEntity::PlayOngoingFireSound(const char* name, EntityHandle* shooter)
{
    const ProjectileTypeDesc* type = nullptr;
    Muzzle muzzle;
    if (!FirstMuzzle(name, shooter, type, muzzle))
        return 0;
    // The id goes to the caller and into none of the manager's lists, so StopChargeEffects does
    // not reach this sound. 0 means that no muzzle was found.
    return PlayEmitter(type->m_fireOngoingSound, muzzle.m_matrix.GetTranslation());
}

uint32_t ProjectileManagerEntity::PlayOngoingFireKeyOffSound(const char* name, EntityHandle* shooter)
{
    const ProjectileTypeDesc* type = nullptr;
    Muzzle muzzle;
    if (!FirstMuzzle(name, shooter, type, muzzle))
        return 0;
    return PlayEmitter(type->m_fireOngoingKOSound, muzzle.m_matrix.GetTranslation());
}
