#pragma once

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "gameplay/Projectile.h"
#include "gameplay/ProjectileTypeDesc.h"
#include "platform/physics/Listeners.h"

#include <cstdint>
#include <mutex>

class ChannelDefinition;
class Entity;
class FlightCharacterEntity;
struct ProjectileContact;

// "ProjectileManagerEntityChannel" under "EntityChannel", with "FireCMEffect".
class ProjectileManagerEntityChannel {
public:
    static constexpr const char* Name = "ProjectileManagerEntityChannel";
    static constexpr const char* FireCMEffectEvent = "FireCMEffect";
    static const ChannelDefinition* Instance();
};

// The manager's record: the base record, then the light shot (index 0) and heavy shot
// (index 1) types.
struct ProjectileManagerEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ProjectileManagerEntityData";
    static constexpr int32_t TypeCapacity = 10;
    static constexpr int32_t TypeGrowBy = 5;

    Array<ProjectileTypeDesc> m_types;

    ProjectileManagerEntityData();
    void Reset() override;
    // The base record, then the objects "LightShotProjectileType" and
    // "HeavyShotProjectileType" in that order; a missing one gives a type of defaults, so the
    // indices stay those of the shot types.
    void Read(DataReader& reader) override;
};

// One weapon family of a level: its projectile types and a fixed pool of shots per type,
// fired on request, flown once per physics step, and the impacts they make.
class ProjectileManagerEntity : public Entity {
public:
    // Pools are capped so damaged data cannot exhaust memory.
    static constexpr int32_t MaxInstances = 1024;
    static constexpr uint32_t CollisionLayer = 13;
    static constexpr float MaxLinearVelocity = 2000.0f;
    static constexpr float MaxAngularVelocity = 7.5f;
    static constexpr uint32_t ProjectileProperty = 6002;
    static constexpr float ForwardLeadSeconds = 0.05f;
    static constexpr float LinearMuzzleOffset = 5.0f;
    static constexpr float LockedTarget = 1.0f;
    static constexpr float ReticuleRange = 4000.0f;
    static constexpr float ReticuleCosine = 0.93f;
    static constexpr int32_t MaxTargets = 4;
    static constexpr float BeamTimeFactor = 0.25f;
    static constexpr float BeamMinRateOfFire = 1.0f / 30.0f;
    static constexpr float MinTrailSeconds = 0.01f;
    // A shot's ribbon is at most this share of its half width per unit of its distance from
    // the camera (the light shot's about two pixels at 720 lines): a tracer passing the camera
    // stays a line.
    static constexpr float TracerWidthPerDistance = 0.04f;
    // Flight and impact.
    static constexpr float VerticalThreshold = 0.71f;
    static constexpr float HomingRampRate = 3.0f;
    static constexpr float AimAssistPixels = 64.0f;
    static constexpr float ShooterSkip = 0.5f;
    static constexpr uint32_t AreaEventSize = 256;
    static constexpr int32_t ContactQueueCapacity = 256;
    static constexpr int32_t HandledMessageKind = 5;
    static constexpr const char* DebugKey = "Projectiles";

    // The slots of one type, allocated once; m_order lists them by recency (index 0 the most
    // recently fired), the records themselves never move.
    struct Pool
    {
        Projectile* m_records = nullptr;
        Projectile** m_order = nullptr;
        int32_t m_count = 0;
    };

    ProjectileManagerEntity();
    ~ProjectileManagerEntity() override;

    // "JX.Data.Level.ProjectileManagerEntityData"; IsA: true for its own descriptor only.
    VR_ENTITY_TYPE_MEMBERS();

    // Copies the types, builds the pools under the physics locks and subscribes the flight
    // step and the countermeasure handler.
    void Initialize(const EntityData& data) override;
    // Unsubscribes, takes every body out of the world and releases it, frees the pools.
    int32_t Uninitialize() override;
    void Tick(float dt) override { (void)dt; }
    // Kind 5 is answered true and ignored.
    bool HandleMessage(int32_t kind, const void* message, uint32_t size) override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // Contact hooks: the first ignores the shooter's contacts with its own shot; the second
    // makes the impact of a body's contact.
    void FilterContact(EntityHandle* other, platform::kit::ContactPointAddedEvent& event) override;
    void OnContactPoint(EntityHandle* other, const platform::kit::ContactPointConfirmedEvent& event) override;

    // Types and firing.
    // The index of the first type of that name (any case); -1 when none.
    int32_t GetProjectileTypeIndex(const char* name) const;
    // The type a shot by the shooter would use; null for an unknown name or a flight
    // character without the matching weapon.
    const ProjectileTypeDesc* GetProjectileDesc(const char* name, EntityHandle* shooter) const;
    // True when the shot took an idle slot; false when it recycled a flying one or nothing
    // was fired.
    bool FireProjectile(const char* name, const Matrix* muzzle, int32_t playFireSound, EntityHandle* shooter,
                        Vector* aimPoint, EntityHandle* target, float lockValue);
    // The number of shots fired from the type's muzzles.
    int32_t FireWeapon(const char* name, EntityHandle* shooter, int32_t maxTargets, Vector* aimPoint,
                       EntityHandle* target, float lockValue);
    int32_t FireWeapon_MultiTarget(const char* name, EntityHandle* shooter, EntityHandle* target0,
                                   EntityHandle* target1, EntityHandle* target2, EntityHandle* target3);
    // Makes the fire effect of the type's most recent shot follow the bone; always 0.
    int32_t SetFireEffectToTrackEntity(const char* name, EntityHandle* entity, const char* boneName);

    // Flight.
    // The per-step flight of every active shot (the "PreTickPhysics" handler).
    void PreTickPhysics(float dt);
    // The velocity a tracking shot flies with this step.
    Vector ComputeHomingVelocity(Projectile& projectile, float dt);
    // True when the target lies inside the type's aim-assist box on screen; with aim given,
    // bends it toward the target by weight.
    static bool ComputeAimDirection(EntityHandle* target, const Matrix& muzzle, float weight,
                                    const ProjectileTypeDesc& type, Vector* aim);
    // The frame of an impact: look against the normal, up from world up, or from (-1, 0, 0)
    // when the normal is nearly vertical; translation the point.
    static Matrix ComputeImpactFrame(const Vector& normal, const Vector& point);
    // Effects, surface sound and area event of a hit, then retirement.
    void Impact(Projectile& projectile, const Vector& normal, EntityHandle* hit, const Vector& point);
    // Takes the shot out of the world and ends its trail, ribbon and trail sound.
    void Retire(Projectile& projectile);
    // The countermeasure handler: shots homing on the entity within the radius lose it.
    void OnFireCMEffect(EntityHandle* entity, float unused, float radius);
    // Hands the contacts the step recorded for the bodies to OnContactPoint's impact.
    void DispatchQueuedContacts();

    // Queries (the shooter's weapon or the manager's own type).
    float GetProjectileMuzzleSpeed(const char* name, EntityHandle* shooter) const;
    float GetProjectileMaxTravelDistance(const char* name, EntityHandle* shooter) const;
    float GetProjectileCost(const char* name, EntityHandle* shooter) const;
    float GetProjectileCostOnCharge(const char* name, EntityHandle* shooter) const;
    float GetProjectileDamage(const char* name, EntityHandle* shooter) const;
    float GetProjectileAOEDamage(const char* name, EntityHandle* shooter) const;
    float GetProjectilePoisonDamage(const char* name, EntityHandle* shooter) const;
    float GetProjectileRateOfFire(const char* name, EntityHandle* shooter) const;
    float GetProjectileButtonChargeTime(const char* name, EntityHandle* shooter) const;
    bool IsProjectileMultiTarget(const char* name, EntityHandle* shooter) const;
    int32_t GetProjectileTargetFilterType(const char* name, EntityHandle* shooter) const;

    // Charge effects and held-fire sounds at the type's first muzzle.
    void StartChargeEffects(const char* name, EntityHandle* shooter);
    void StartChargeDoneEffects(const char* name, EntityHandle* shooter);
    void StopChargeEffects(const char* name, EntityHandle* shooter);
    uint32_t PlayOngoingFireSound(const char* name, EntityHandle* shooter);
    uint32_t PlayOngoingFireKeyOffSound(const char* name, EntityHandle* shooter);

    // Plays an emitter record at the point; its handle, 0 when it has no asset or nothing
    // plays.
    static uint32_t PlayEmitter(const SoundEmitterData& sound, const Vector& point);

    int32_t GetNumTypes() const { return m_types.GetSize(); }
    const ProjectileTypeDesc* GetType(int32_t index) const;
    const Pool* GetPool(int32_t index) const;
    const Array<uint32_t>& GetChargeSounds() const { return m_chargeSounds; }
    const Array<int32_t>& GetChargeEffects() const { return m_chargeEffects; }
    const Array<uint32_t>& GetChargeDoneSounds() const { return m_chargeDoneSounds; }
    const Array<int32_t>& GetChargeDoneEffects() const { return m_chargeDoneEffects; }

private:
    // What a spawn did: fired into an idle slot, recycled a flying one, or fired nothing.
    enum class SpawnResult { Idle, Recycled, Nothing };

    // The shooter's resolution of a type name.
    struct Resolved
    {
        int32_t m_index = -1;
        const ProjectileTypeDesc* m_type = nullptr;
        float m_damageBonus = 0.0f;
        float m_energyBonus = 0.0f;
        // The shooter as a live craft, or null.
        FlightCharacterEntity* m_craft = nullptr;
    };

    // The muzzle of one bone attachment.
    struct Muzzle
    {
        Matrix m_matrix;
        EntityHandle* m_entity = nullptr;
        const char* m_bone = nullptr;
    };

    // The projectile system's one listener: on every slot body, and on every body of the
    // collision-volume layer (the physics-system components add it). A contact the step finds
    // for a shot is queued on the shot's manager with the shot's serial and reaches the impact
    // on the main thread.
    class BodyContactListener final : public platform::kit::ContactListener {
    public:
        void OnContactPointConfirmed(platform::kit::ContactPointConfirmedEvent& event) override;
    };
    static BodyContactListener& ContactListenerInstance();

    struct QueuedContact
    {
        Projectile* m_projectile;
        uint32_t m_serial;
        EntityHandle* m_other;
        Vector m_point;
        Vector m_normal;
    };

    bool Resolve(const char* name, EntityHandle* shooter, Resolved& out) const;
    bool GetMuzzle(const ProjectileTypeDesc& type, int32_t attachment, EntityHandle* shooter, Muzzle& out) const;
    SpawnResult Fire(const char* name, const Matrix* muzzle, int32_t playFireSound, EntityHandle* shooter,
                     Vector* aimPoint, EntityHandle* target, float lockValue);
    // A shot of a flying type (never a hitscan one) from a slot of its pool.
    SpawnResult Spawn(const Resolved& resolved, float firingTime, const Matrix& muzzle, int32_t playFireSound,
                      EntityHandle* shooter, EntityHandle* target, float lockValue);
    SpawnResult FireHitscan(const Resolved& resolved, const Matrix& muzzle, EntityHandle* shooter, Vector* aimPoint,
                            EntityHandle* target, float lockValue);
    int32_t FireShots(const char* name, const Resolved& resolved, EntityHandle* shooter, int32_t shots,
                      EntityHandle* const* targets, int32_t targetCount, Vector* aimPoint, float lockValue);
    void SpawnBeam(const ProjectileTypeDesc& type, const Muzzle& muzzle, const Vector& aimPoint);
    void TrackFireEffect(int32_t index, const Muzzle& muzzle);
    void Step(Projectile& projectile, float dt);
    void PlaySurfaceSound(const ProjectileTypeDesc& type, EntityHandle* hit, const Vector& point);
    void SpawnRibbon(Projectile& projectile, const ProjectileTypeDesc& type, const Matrix& muzzle);
    void BuildPool(Pool& pool, ProjectileTypeDesc& type);
    void FreePools();
    void QueueContact(Projectile* projectile, EntityHandle* other, const Vector& point, const Vector& normal);
    void RemovePendingBodies();
    void StopCharge(Array<uint32_t>& sounds, Array<int32_t>& effects);
    bool FirstMuzzle(const char* name, EntityHandle* shooter, const ProjectileTypeDesc*& type, Muzzle& out) const;
    void Follow(int32_t effect, const Muzzle& muzzle) const;

    Array<ProjectileTypeDesc> m_types;
    Array<Pool> m_pools;
    Array<uint32_t> m_chargeSounds;
    Array<int32_t> m_chargeEffects;
    Array<uint32_t> m_chargeDoneSounds;
    Array<int32_t> m_chargeDoneEffects;
    std::mutex m_contactLock;
    QueuedContact m_contacts[ContactQueueCapacity];
    int32_t m_contactCount = 0;
    bool m_subscribed = false;
};
