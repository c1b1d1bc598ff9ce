/*
 * Reads the shot types, builds a fixed pool of slots for each, and launches shots from them. The
 * document fills the record, the entity copies its types, and the pools are built from these
 * copies. To fire, a type name is resolved to a pool and a description, muzzles come from the
 * shooter's bones, and the shot is either settled at once or given a slot to fly in. Flying
 * launches reuse slots, with the latest at the front of the pool's order, where effect tracking
 * looks for it. Teardown unsubscribes, then frees the pools before the types they point to.
 */
#include "gameplay/ProjectileManagerEntity.h"

#include "anim/AnimatedModelEntity.h"
#include "characters/CharacterEntity.h"
#include "characters/FlightCharacterEntity.h"
#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "core/StringUtil.h"
#include "engine/app/Engine.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/AudioServices.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsSystemObject.h"
#include "physics/PhysicsWorldManager.h"
#include "physics/VolumePhantoms.h"
#include "platform/physics/Body.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"
#include "render/BeamEffect.h"
#include "render/EffectList.h"
#include "render/TrailEffect.h"
#include "script/ScriptCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The position of a name here becomes the index of its type and pool, so reordering the list
// changes what an index refers to.
constexpr const char* TypeObjectNames[] = {"LightShotProjectileType", "HeavyShotProjectileType"};

// strcasecmp in the C locale the engine runs in, inline: every shot looks its type up by name.
bool SameNameNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto x = static_cast<unsigned char>(*a);
        const auto y = static_cast<unsigned char>(*b);
        // Names are mostly spelled alike: equal bytes need no folding.
        if (x == y) {
            if (x == 0)
                return true;
            continue;
        }
        // Only A to Z are folded: 'Q' is 81 and becomes 113, the code of 'q'. Other bytes are
        // compared as they are. If one name ends early, its 0 differs from the other byte and the
        // names do not match.
        const unsigned fx = x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x;
        const unsigned fy = y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y;
        if (fx != fy)
            return false;
    }
}

void ProjectileManagerEntitySetUpChannel()
{
    ProjectileManagerEntityChannel::Instance();
}

// Any other kind of shooter gives null, and is then treated as having no craft: no added speed, no
// lead and no inventory.
FlightCharacterEntity* LiveFlightCharacter(EntityHandle* handle)
{
    return handle != nullptr ? dynamic_cast<FlightCharacterEntity*>(handle->GetEntity()) : nullptr;
}

// A missing link anywhere between the craft and its inventory gives null, and Resolve then uses
// the manager's own type.
InventoryEntity* InventoryOf(FlightCharacterEntity* craft)
{
    EntityHandle* inventory = craft != nullptr ? craft->GetInventoryEntity() : nullptr;
    return inventory != nullptr ? dynamic_cast<InventoryEntity*>(inventory->GetEntity()) : nullptr;
}

// The target-type mask of the script constants: Ground 1, Air 2, Any 15.
uint32_t TargetFilterMask(ProjectileTargetFilter filter)
{
    switch (filter) {
    case ProjectileTargetFilter_Ground:
        return 1;
    case ProjectileTargetFilter_Air:
        return 2;
    default:
        return 15;
    }
}

bool IsFinite(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// The record.

ProjectileManagerEntityData::ProjectileManagerEntityData()
{
    m_types.Init(TypeCapacity, TypeGrowBy);
}

void ProjectileManagerEntityData::Reset()
{
    EntityData::Reset();
    m_types.Clear();
}

// Adds a slot for each name in TypeObjectNames, whether or not the document has it. A missing type
// keeps its reset values, so the indexes of the others do not shift.
void ProjectileManagerEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    m_types.Clear();
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    const DocumentNode* record = reader.GetCurrentNode();
    FieldReader fields(reader);
    for (const char* name : TypeObjectNames) {
        ProjectileTypeDesc* type = m_types.AddSlot();
        if (type == nullptr)
            return;
        type->Reset();
        if (const DocumentNode* node = fields.FindObjectByName(name, 0)) {
            // The type reads from the reader's current node, so the reader is moved to the type's
            // object and then back to the record.
            reader.SetCurrentNode(node);
            type->Read(reader);
            reader.SetCurrentNode(record);
        }
    }
}

const ChannelDefinition* ProjectileManagerEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition(Name, EntityChannel::Instance());
        // The event is added while the definition is being made, so it exists before Initialize
        // subscribes to it.
        if (EventChannel* channel = definition->GetChannel())
            channel->AddEvent(FireCMEffectEvent);
        return definition;
    });
}

VR_ENTITY_CLASS(ProjectileManagerEntity, ProjectileManagerEntityData, ProjectileManagerEntityData::TypeName, Engine,
                &ProjectileManagerEntitySetUpChannel)

ProjectileManagerEntity::ProjectileManagerEntity() = default;

ProjectileManagerEntity::~ProjectileManagerEntity()
{
    FreePools();
}

// Life cycle.

void ProjectileManagerEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // A contact may also be reported on the body that a shot touched, so the physics system gets
    // the same listener that BuildPool puts on the shots.
    PhysicsSystemObject::SetProjectileContactListener(&ContactListenerInstance());
    SetFlag(FlagTicks | FlagTicksPaused, true);
    m_types.Init(ProjectileManagerEntityData::TypeCapacity, ProjectileManagerEntityData::TypeGrowBy);
    m_pools.Init(ProjectileManagerEntityData::TypeCapacity, ProjectileManagerEntityData::TypeGrowBy);
    m_chargeSounds.Init(1, 1);
    m_chargeEffects.Init(1, 1);
    m_chargeDoneSounds.Init(1, 1);
    m_chargeDoneEffects.Init(1, 1);
    // All types are copied before a pool is built, because slots and resolved shots keep pointers
    // into m_types, whose elements must not move afterwards.
    if (const auto* record = dynamic_cast<const ProjectileManagerEntityData*>(&data)) {
        for (int32_t i = 0; i < record->m_types.GetSize(); ++i)
            if (ProjectileTypeDesc* type = m_types.AddSlot())
                type->CopyFrom(record->m_types[i]);
    }
    {
        ScopedPhysicsLock lock;
        for (int32_t i = 0; i < m_types.GetSize(); ++i)
            if (Pool* pool = m_pools.AddSlot())
                BuildPool(*pool, m_types[i]);
    }
    // Subscribing comes last, so that PreTickPhysics and OnFireCMEffect find finished pools.
    if (EventChannel* scene = SceneManager::Instance().GetChannel())
        scene->Subscribe("PreTickPhysics", this, &ProjectileManagerEntity::PreTickPhysics);
    if (EventChannel* channel = ProjectileManagerEntityChannel::Instance()->GetChannel())
        channel->Subscribe(ProjectileManagerEntityChannel::FireCMEffectEvent, this,
                           &ProjectileManagerEntity::OnFireCMEffect);
    m_subscribed = true;
}

// Allocates the slots of a type and their bodies up front, so that a launch only has to pick one.
// Bodies and queued contacts hold pointers into m_records, so that array stays where it is and
// only the pointers in m_order are rearranged.
void ProjectileManagerEntity::BuildPool(Pool& pool, ProjectileTypeDesc& type)
{
    const bool hitscan = type.m_simulationType == ProjectileSimulationType_Hitscan;
    // A hitscan shot is over within its call, so one slot without a body is enough. For the other
    // types the count is brought into the range 1 to MaxInstances, and the type is changed to
    // match: 0 or -3 becomes 1.
    if (hitscan) {
        type.m_numInstances = 1;
    } else if (type.m_numInstances <= 0) {
        type.m_numInstances = 1;
    } else if (type.m_numInstances > MaxInstances) {
        std::fprintf(stderr, "ProjectileManagerEntity %s: type %s asks for %d instances; %d are built\n", GetName(),
                     type.m_Name, type.m_numInstances, MaxInstances);
        type.m_numInstances = MaxInstances;
    }
    const int32_t count = type.m_numInstances;
    pool.m_records = new (std::nothrow) Projectile[static_cast<size_t>(count)];
    pool.m_order = new (std::nothrow) Projectile*[static_cast<size_t>(count)];
    // If either array is missing, both are dropped, which delete[] allows for null. The pool is
    // left empty, and the firing methods refuse a pool whose count is 0.
    if (pool.m_records == nullptr || pool.m_order == nullptr) {
        delete[] pool.m_records;
        delete[] pool.m_order;
        pool = Pool{};
        return;
    }
    pool.m_count = count;
    EntityHandle* own = GetOwnHandle();
    for (int32_t i = 0; i < count; ++i) {
        Projectile& slot = pool.m_records[i];
        pool.m_order[i] = &slot;
        if (hitscan) {
            slot.m_pProjectileDesc = &type;
            continue;
        }
        platform::kit::ConvexShape* shape = CreatePhantomShape(type.m_collisionVolume);
        platform::kit::RigidBodyCinfo info;
        info.m_shape = shape;
        info.m_collisionFilterInfo = CollisionLayer;
        info.m_mass = type.m_Mass;
        info.m_linearDamping = type.m_linearDamping;
        info.m_angularDamping = type.m_angularDamping;
        info.m_friction = type.m_friction;
        info.m_restitution = type.m_restitution;
        info.m_maxLinearVelocity = MaxLinearVelocity;
        // Simulated shots are moved by the world. Step places the linear and parabolic ones
        // itself, so their bodies are key framed.
        info.m_motionType = type.m_simulationType == ProjectileSimulationType_Simulated
            ? platform::kit::MotionType::Dynamic
            : platform::kit::MotionType::Keyframed;
        info.m_qualityType = platform::kit::CollidableQualityType::Critical;
        slot.m_body = platform::kit::RigidBody::Create(info);
        // Gives up the reference held here, whether or not a body was made.
        if (shape != nullptr)
            shape->RemoveReference();
        if (slot.m_body == nullptr)
            continue;
        // These two properties lead from a body back to its manager and its slot. The contact
        // callbacks find the shot through them.
        platform::kit::PropertyValue owner;
        owner.SetPointer(own);
        slot.m_body->SetProperty(OwnerEntityProperty, owner);
        platform::kit::PropertyValue record;
        record.SetPointer(&slot);
        slot.m_body->SetProperty(ProjectileProperty, record);
        slot.m_body->AddContactListener(&ContactListenerInstance());
    }
}

// Each body leaves its world and loses the listener before its reference is given up, as it must
// not be touched after that. The records are deleted last, because the bodies point to them.
// Ending the tokens keeps them from outliving their slots.
void ProjectileManagerEntity::FreePools()
{
    for (int32_t p = 0; p < m_pools.GetSize(); ++p) {
        Pool& pool = m_pools[p];
        for (int32_t i = 0; i < pool.m_count; ++i) {
            Projectile& slot = pool.m_records[i];
            if (slot.m_body != nullptr) {
                if (platform::kit::World* world = slot.m_body->GetWorld())
                    world->RemoveEntity(slot.m_body);
                slot.m_body->RemoveContactListener(&ContactListenerInstance());
                slot.m_body->RemoveReference();
                slot.m_body = nullptr;
            }
            slot.EndToken();
        }
        delete[] pool.m_records;
        delete[] pool.m_order;
        pool = Pool{};
    }
    m_pools.Free();
}

// The order matters. Unsubscribing stops further flight steps; the pools then go while the types
// they point to still exist; the contact queue is emptied because its entries point into the
// deleted records.
int32_t ProjectileManagerEntity::Uninitialize()
{
    if (m_subscribed) {
        if (EventChannel* scene = SceneManager::Instance().GetChannel())
            scene->Unsubscribe("PreTickPhysics", this, &ProjectileManagerEntity::PreTickPhysics);
        if (EventChannel* channel = ProjectileManagerEntityChannel::Instance()->GetChannel())
            channel->Unsubscribe(ProjectileManagerEntityChannel::FireCMEffectEvent, this,
                                 &ProjectileManagerEntity::OnFireCMEffect);
        m_subscribed = false;
    }
    {
        ScopedPhysicsLock lock;
        FreePools();
    }
    {
        std::lock_guard<std::mutex> guard(m_contactLock);
        m_contactCount = 0;
    }
    m_types.Free();
    m_chargeSounds.Free();
    m_chargeEffects.Free();
    m_chargeDoneSounds.Free();
    m_chargeDoneEffects.Free();
    return Entity::Uninitialize();
}

bool ProjectileManagerEntity::HandleMessage(int32_t kind, const void* message, uint32_t size)
{
    // This kind is reported as handled with no further work.
    if (kind == HandledMessageKind)
        return true;
    return Entity::HandleMessage(kind, message, size);
}

const ChannelDefinition* ProjectileManagerEntity::GetChannelDefinition() const
{
    return ProjectileManagerEntityChannel::Instance();
}

// An index out of range gives null, so the -1 of GetProjectileTypeIndex can be passed in
// unchecked.
const ProjectileTypeDesc* ProjectileManagerEntity::GetType(int32_t index) const
{
    return index >= 0 && index < m_types.GetSize() ? &m_types[index] : nullptr;
}

const ProjectileManagerEntity::Pool* ProjectileManagerEntity::GetPool(int32_t index) const
{
    return index >= 0 && index < m_pools.GetSize() ? &m_pools[index] : nullptr;
}

// Types.

int32_t ProjectileManagerEntity::GetProjectileTypeIndex(const char* name) const
{
    // A null or unknown name gives -1. If two types share a name, the first one is found.
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < m_types.GetSize(); ++i)
        if (SameNameNoCase(m_types[i].m_Name, name))
            return i;
    return -1;
}

// The index picks the pool and comes from the manager's own list, while the description may be
// that of the shooter's current weapon. Slots keep the description pointer during flight, so a
// weapon item has to outlive its shots.
bool ProjectileManagerEntity::Resolve(const char* name, EntityHandle* shooter, Resolved& out) const
{
    out = Resolved{};
    out.m_index = GetProjectileTypeIndex(name);
    if (out.m_index < 0)
        return false;
    out.m_craft = LiveFlightCharacter(shooter);
    if (InventoryEntity* inventory = InventoryOf(out.m_craft)) {
        WeaponInventoryItemEntity* weapon = inventory->GetCurrentWeapon(GetName(), out.m_index);
        // A craft with an inventory but no current weapon for this type cannot fire it; there is
        // no falling back to the manager's description.
        if (weapon == nullptr || weapon->GetWeaponItem() == nullptr)
            return false;
        out.m_type = &weapon->GetWeaponItem()->m_projectileTypeDesc;
        out.m_damageBonus = inventory->GetCurrentDamageBonus();
        out.m_energyBonus = inventory->GetCurrentEnergyBonus();
        return true;
    }
    // Shooters without an inventory use the plain type, and the bonuses keep their reset values.
    out.m_type = &m_types[out.m_index];
    return true;
}

// Null means that this shooter cannot fire the type. Otherwise the pointer belongs to the manager
// or to the weapon item, not to the caller.
const ProjectileTypeDesc* ProjectileManagerEntity::GetProjectileDesc(const char* name, EntityHandle* shooter) const
{
    Resolved resolved;
    return Resolve(name, shooter, resolved) ? resolved.m_type : nullptr;
}

// Muzzles.

bool ProjectileManagerEntity::GetMuzzle(const ProjectileTypeDesc& type, int32_t attachment, EntityHandle* shooter,
                                        Muzzle& out) const
{
    // out may be used only if the result is true, as m_bone is filled in before the later tests.
    const ProjectileTypeBoneAttachment* bone = type.GetBoneAttachment(attachment);
    auto* character = shooter != nullptr ? dynamic_cast<CharacterEntity*>(shooter->GetEntity()) : nullptr;
    if (bone == nullptr || character == nullptr)
        return false;
    out.m_bone = bone->m_boneName;
    // An index of -1 means a bone of the shooter itself, and 0 to AttachmentCount - 1 a bone of
    // the model attached there. Any other value gives no muzzle. m_entity is set to the owner of
    // the bone, so that effects follow the right one.
    if (bone->m_attachmentIndex == -1) {
        out.m_matrix = character->GetBoneMatrix(bone->m_boneName);
        out.m_entity = shooter;
    } else if (bone->m_attachmentIndex >= 0 && bone->m_attachmentIndex < CharacterEntity::AttachmentCount) {
        EntityHandle* slot = character->GetAttachment(bone->m_attachmentIndex);
        auto* model = slot != nullptr ? dynamic_cast<AnimatedModelEntity*>(slot->GetEntity()) : nullptr;
        if (model == nullptr)
            return false;
        out.m_matrix = model->GetProposedBoneMatrix(bone->m_boneName);
        out.m_entity = slot;
    } else {
        return false;
    }
    return true;
}

// Firing.

bool ProjectileManagerEntity::FireProjectile(const char* name, const Matrix* muzzle, int32_t playFireSound,
                                             EntityHandle* shooter, Vector* aimPoint, EntityHandle* target,
                                             float lockValue)
{
    // True only if an idle slot was used. A shot that took the slot of a flying one is launched as
    // well, but gives false here.
    return Fire(name, muzzle, playFireSound, shooter, aimPoint, target, lockValue) == SpawnResult::Idle;
}

ProjectileManagerEntity::SpawnResult ProjectileManagerEntity::Fire(const char* name, const Matrix* muzzle,
                                                                   int32_t playFireSound, EntityHandle* shooter,
                                                                   Vector* aimPoint, EntityHandle* target,
                                                                   float lockValue)
{
    if (muzzle == nullptr)
        return SpawnResult::Nothing;
    Resolved resolved;
    if (!Resolve(name, shooter, resolved))
        return SpawnResult::Nothing;
    const Matrix* from = muzzle;
    Matrix led;
    // Moves the muzzle ahead along the craft's motion: a velocity of (0, 0, 60) shifts it by 60
    // times ForwardLeadSeconds in z. This is done on a copy, so the caller's matrix is unchanged.
    if (FlightCharacterEntity* craft = resolved.m_craft) {
        led = *muzzle;
        const Vector ahead = Vector::Scale(craft->GetLinearVelocity(), ForwardLeadSeconds);
        led.SetTranslationFromVector(Vector::Sum(led.GetTranslation(), ahead));
        from = &led;
    }
    // The description decides here, not the pool. A weapon may be hitscan while its pool holds
    // flying shots, and FireHitscan allows for that.
    if (resolved.m_type->m_simulationType == ProjectileSimulationType_Hitscan)
        return FireHitscan(resolved, *from, shooter, aimPoint, target, lockValue);
    return Spawn(resolved, GameNetworkChannel::Instance().GetTime(), *from, playFireSound, shooter, target, lockValue);
}

ProjectileManagerEntity::SpawnResult ProjectileManagerEntity::Spawn(const Resolved& resolved, float firingTime,
                                                                    const Matrix& muzzle, int32_t playFireSound,
                                                                    EntityHandle* shooter, EntityHandle* target,
                                                                    float lockValue)
{
    // Launches a flying shot. Type, pool and launch values are checked before a slot is touched.
    // The body gets no velocity here; Step passes it on at the next flight step.
    const ProjectileTypeDesc& type = *resolved.m_type;
    if (resolved.m_index >= m_pools.GetSize() || m_pools[resolved.m_index].m_count == 0)
        return SpawnResult::Nothing;
    Pool& pool = m_pools[resolved.m_index];
    // A slot built for a hitscan type has no body to fly with.
    if (pool.m_order[0]->m_body == nullptr)
        return SpawnResult::Nothing;
    // Measured along the muzzle's look axis: a muzzle velocity of 300 from a craft with forward
    // speed 80 gives 380.
    float speed = type.m_muzzleVelocity;
    if (resolved.m_craft != nullptr)
        speed += resolved.m_craft->GetForwardSpeed();
    const Vector launchVelocity = Vector::Scale(Vector::Normalize(muzzle.GetLook()), speed);
    // Tested before a slot is chosen, so that a matrix with NaN or infinity in it does not cost a
    // flying shot its place.
    if (!IsFinite(launchVelocity) || !IsFinite(muzzle.GetTranslation()))
        return SpawnResult::Nothing;

    ScopedPhysicsLock lock;
    RemovePendingBodies();
    // m_order runs from the latest launch to the earliest. The first idle slot is taken, or else
    // the last one, whose shot was launched longest ago. With A, B, C all flying, C is reused and
    // the order becomes C, A, B; with only B idle it becomes B, A, C.
    int32_t k = 0;
    while (k < pool.m_count && pool.m_order[k]->IsActive())
        ++k;
    const bool idle = k < pool.m_count;
    if (!idle)
        k = pool.m_count - 1;
    Projectile* chosen = pool.m_order[k];
    for (int32_t i = k; i > 0; --i)
        pool.m_order[i] = pool.m_order[i - 1];
    // TrackFireEffect and SetFireEffectToTrackEntity read the front slot as the latest launch, so
    // the chosen one has to go there.
    pool.m_order[0] = chosen;
    Projectile& slot = *chosen;
    // Ends the effects and the trail sound of the old shot while their handles are still in the
    // slot; the launch below overwrites them.
    if (!idle)
        Retire(slot);
    // A new shot: a token made for the slot before it is not this shot's.
    slot.EndToken();

    const float damageScale = 1.0f + resolved.m_damageBonus;
    slot.m_pProjectileDesc = &type;
    slot.m_adjustedDamage = type.m_BaseDamage * damageScale;
    slot.m_adjustedAOEDamage = type.m_fAOEDamage * damageScale;
    slot.m_adjustedPoisonDamage = type.m_PoisonDamage * damageScale;
    slot.m_adjustedCost = type.m_cost - type.m_cost * resolved.m_energyBonus;

    // Placed at the muzzle before it enters the world, so it does not show up where its last shot
    // ended. A body that could not be removed during a step is still in the world and is not added
    // again.
    slot.m_body->SetTransform(PhysicsObject::ToKitTransform(muzzle));
    if (!slot.IsActive() && slot.m_body->GetWorld() == nullptr && lock.GetWorld() != nullptr)
        lock.GetWorld()->AddEntity(slot.m_body, platform::kit::EntityActivation::DoActivate);
    slot.m_pOwner = shooter;
    slot.m_launchPosition = muzzle.GetTranslation();
    // Fire passes the current time, so the age starts at about 0. An earlier firing time makes the
    // shot start older, and from an age of 1 it gets no fire effect.
    slot.m_age = GameNetworkChannel::Instance().GetTime() - firingTime;
    slot.m_distance = 0.0f;
    slot.m_active = 1;
    // Cancels a removal left over from the slot's last shot, as the body is needed again.
    slot.m_removePending = 0;
    // Contacts still queued for the last shot carry the old number, and DispatchQueuedContacts
    // drops them.
    ++slot.m_serial;
    // With a lock value below LockedTarget the shot has no target and flies unguided.
    slot.m_target = lockValue >= LockedTarget ? target : nullptr;
    slot.m_launchVelocity = launchVelocity;
    slot.m_velocity = launchVelocity;
    slot.m_position = slot.m_launchPosition;

    EffectList& effects = EffectList::Instance();
    // Retire zeroes the trail handles but not this one, so it is cleared here. Otherwise
    // TrackFireEffect could attach the effect of an earlier shot.
    slot.m_fireEffect = 0;
    if (slot.m_age < 1.0f && type.m_fireEffectsAsset != nullptr)
        slot.m_fireEffect = effects.Spawn(type.m_fireEffectsAsset, muzzle);
    if (playFireSound != 0)
        PlayEmitter(type.m_fireSound, slot.m_launchPosition);
    if (type.m_trailEffectsAsset != nullptr)
        slot.m_trailEffect = effects.Spawn(type.m_trailEffectsAsset, muzzle);
    if (type.m_trail)
        SpawnRibbon(slot, type, muzzle);
    slot.m_trailSound = PlayEmitter(type.m_trailSound, slot.m_launchPosition);
    return idle ? SpawnResult::Idle : SpawnResult::Recycled;
}

void ProjectileManagerEntity::SpawnRibbon(Projectile& slot, const ProjectileTypeDesc& type, const Matrix& muzzle)
{
    EffectList& effects = EffectList::Instance();
    slot.m_ribbon = effects.SpawnTrail(nullptr, nullptr, type.m_trailRadius);
    auto* ribbon = dynamic_cast<TrailEffect*>(effects.Find(slot.m_ribbon));
    // With no trail effect behind the handle, it goes back to 0, which MoveEffect and FinishEffect
    // take as no ribbon.
    if (ribbon == nullptr) {
        slot.m_ribbon = 0;
        return;
    }
    // Durations below MinTrailSeconds are raised to it. So is NaN, as fmax then returns its other
    // argument.
    ribbon->SetDuration(std::fmax(type.m_trailDuration, MinTrailSeconds),
                        std::fmax(type.m_trailFadeDuration, MinTrailSeconds));
    ribbon->SetSegmentLength(type.m_trailSegmentLength);
    ribbon->m_widthPerDistance = TracerWidthPerDistance * type.m_trailRadius;
    // The ribbon's own scroll speed and repeat are passed back in, so this call changes only
    // colour and intensity. The type's values replace them below if it has a texture of its own.
    ribbon->SetEffectParams(nullptr, ribbon->m_scrollSpeed, ribbon->m_textureRepeat,
                            static_cast<int32_t>(type.m_trailColor), type.m_trailIntensity);
    if (type.m_trailTextureAsset != nullptr) {
        ribbon->m_texture = type.m_trailTextureAsset;
        ribbon->m_textureRepeat = type.m_trailTextureTiling;
        ribbon->m_scrollSpeed = type.m_trailScrollSpeed;
    }
    ribbon->SetTransform(muzzle);
}

// Gives 0 if there is no asset or no sound service. Spawn keeps the result in m_trailSound, which
// is tested for 0 before the sound is moved or stopped.
uint32_t ProjectileManagerEntity::PlayEmitter(const SoundEmitterData& sound, const Vector& point)
{
    if (sound.m_soundAsset == nullptr)
        return 0;
    SoundManagerService* service = SoundManagerService::Instance();
    if (service == nullptr)
        return 0;
    SoundPlayParams params;
    params.m_is3D = 1;
    params.m_position = point;
    params.m_eventName = sound.m_eventName;
    params.m_volume = sound.m_volume;
    params.m_iterations = sound.m_iterations;
    params.m_radius = sound.m_radius;
    params.m_outerRadius = sound.m_outerRadius;
    params.m_dopplerLevel = sound.m_dopplerLevel;
    return service->Play(params, sound.m_soundAsset);
}

// Settles how many muzzles fire and at what, and leaves the launching to FireShots. Without
// m_bBonePerTarget each muzzle fires, only the first shot gets the target, and maxTargets is not
// used.
int32_t ProjectileManagerEntity::FireWeapon(const char* name, EntityHandle* shooter, int32_t maxTargets,
                                            Vector* aimPoint, EntityHandle* target, float lockValue)
{
    Resolved resolved;
    if (shooter == nullptr || shooter->GetEntity() == nullptr || !Resolve(name, shooter, resolved))
        return 0;
    const ProjectileTypeDesc& type = *resolved.m_type;
    int32_t shots = type.GetNumBoneAttachments();
    EntityHandle* targets[MaxTargets] = {};
    int32_t targetCount = 0;
    // In this case the targets are searched for, and the one passed in is ignored.
    if (type.m_bBonePerTarget != 0) {
        EntityHandle* found[MaxTargets] = {};
        ScriptGlobals::GetEnemiesUnderReticule(shooter, TargetFilterMask(type.m_targetFilter), ReticuleRange,
                                               ReticuleCosine, found);
        // The list ends at the first null, but a full one has none, so the count is tested before
        // the entry is read.
        while (targetCount < MaxTargets && found[targetCount] != nullptr) {
            targets[targetCount] = found[targetCount];
            ++targetCount;
        }
        // With 4 muzzles, 2 targets found and maxTargets 3, this gives 2 shots. With no target
        // found the 0 is raised to 1 below, so the weapon still fires once.
        shots = std::min(std::min(shots, targetCount), maxTargets);
        if (shots < 1)
            shots = 1;
    } else if (target != nullptr) {
        targets[targetCount++] = target;
    }
    return FireShots(name, resolved, shooter, shots, targets, targetCount, aimPoint, lockValue);
}

// One shot from each of the first muzzles, the first ones at the targets given; a beam goes
// towards the aim point where there is one. Gives the number fired.
int32_t ProjectileManagerEntity::FireShots(const char* name, const Resolved& resolved, EntityHandle* shooter,
                                           int32_t shots, EntityHandle* const* targets, int32_t targetCount,
                                           Vector* aimPoint, float lockValue)
{
    const ProjectileTypeDesc& type = *resolved.m_type;
    int32_t fired = 0;
    for (int32_t i = 0; i < shots; ++i) {
        Muzzle muzzle;
        // A muzzle that cannot be found loses its shot, and the target at the same index with it;
        // the other muzzles still fire.
        if (!GetMuzzle(type, i, shooter, muzzle))
            continue;
        if (type.m_simulationType == ProjectileSimulationType_Linear)
            muzzle.m_matrix.SetTranslationFromVector(
                Vector::Sum(muzzle.m_matrix.GetTranslation(),
                            Vector::Scale(Vector::Normalize(muzzle.m_matrix.GetLook()), LinearMuzzleOffset)));
        const bool targeted = i < targetCount;
        // Only the first muzzle asks for the fire sound. Shots beyond the last target go out with
        // no target and a lock value of 0, so they neither home nor get aim assist.
        if (Fire(name, &muzzle.m_matrix, i == 0 ? 1 : 0, shooter, aimPoint, targeted ? targets[i] : nullptr,
                 targeted ? lockValue : 0.0f) == SpawnResult::Nothing)
            continue;
        ++fired;
        // For a hitscan type, Fire has just written the end of the ray to aimPoint, so the beam
        // has to be made after it to end at the same place.
        if (type.m_beam && aimPoint != nullptr)
            SpawnBeam(type, muzzle, *aimPoint);
        // Has to follow the launch before another shot of this type takes the front of the order.
        TrackFireEffect(resolved.m_index, muzzle);
    }
    return fired;
}

int32_t ProjectileManagerEntity::FireWeapon_MultiTarget(const char* name, EntityHandle* shooter, EntityHandle* target0,
                                                        EntityHandle* target1, EntityHandle* target2,
                                                        EntityHandle* target3)
{
    Resolved resolved;
    if (shooter == nullptr || shooter->GetEntity() == nullptr || !Resolve(name, shooter, resolved))
        return 0;
    const ProjectileTypeDesc& type = *resolved.m_type;
    // Null targets are left out and the rest move up: if only target1 and target3 are given, they
    // go to the first and second muzzle. MaxTargets has to be at least 4 to hold them all.
    EntityHandle* targets[MaxTargets] = {};
    int32_t targetCount = 0;
    for (EntityHandle* candidate : {target0, target1, target2, target3})
        if (candidate != nullptr)
            targets[targetCount++] = candidate;
    // With 3 targets and 2 muzzles there are 2 shots, and the third target gets none. With no
    // target a single shot still goes out, unguided.
    int32_t shots = std::min(targetCount, type.GetNumBoneAttachments());
    if (shots < 1)
        shots = 1;
    // LockedTarget is the lowest lock value with which Spawn keeps a target.
    return FireShots(name, resolved, shooter, shots, targets, targetCount, nullptr, LockedTarget);
}

void ProjectileManagerEntity::SpawnBeam(const ProjectileTypeDesc& type, const Muzzle& muzzle, const Vector& aimPoint)
{
    EffectList& effects = EffectList::Instance();
    const int32_t handle = effects.SpawnBeam(muzzle.m_matrix.GetTranslation(), aimPoint, type.m_beamRadius);
    auto* beam = dynamic_cast<BeamEffect*>(effects.Find(handle));
    if (beam == nullptr)
        return;
    const float time = type.m_rateOfFire * BeamTimeFactor;
    // The second time equals the first only above BeamMinRateOfFire; at that rate or below it is
    // 0.
    beam->SetDuration(time, type.m_rateOfFire > BeamMinRateOfFire ? time : 0.0f);
    beam->SetEffectParams(nullptr, type.m_beamScrollSpeed, type.m_beamTextureTiling,
                          static_cast<int32_t>(type.m_beamColor), type.m_beamIntensity);
    beam->m_texture = type.m_beamTextureAsset;
    // Segments need both an effect to place and a length above zero to space them by.
    if (type.m_beamSegmentLength > 0.0f && type.m_beamEffectAsset != nullptr)
        beam->PlaceSegments(type.m_beamEffectAsset, type.m_beamSegmentLength);
    Follow(handle, muzzle);
}

void ProjectileManagerEntity::Follow(int32_t effect, const Muzzle& muzzle) const
{
    if (effect != 0)
        EffectList::Instance().SetTracking(effect, muzzle.m_entity, muzzle.m_bone);
}

void ProjectileManagerEntity::TrackFireEffect(int32_t index, const Muzzle& muzzle)
{
    // Fire may have been given an empty pool, which has no front slot to read.
    if (index < 0 || index >= m_pools.GetSize() || m_pools[index].m_count == 0)
        return;
    Follow(m_pools[index].m_order[0]->m_fireEffect, muzzle);
}

int32_t ProjectileManagerEntity::SetFireEffectToTrackEntity(const char* name, EntityHandle* entity,
                                                            const char* boneName)
{
    // Reaches only the slot at the front of the type's order. The result is 0 whether or not there
    // was an effect to attach.
    const int32_t index = GetProjectileTypeIndex(name);
    if (index >= 0 && index < m_pools.GetSize() && m_pools[index].m_count > 0) {
        const int32_t effect = m_pools[index].m_order[0]->m_fireEffect;
        if (effect != 0)
            EffectList::Instance().SetTracking(effect, entity, boneName);
    }
    return 0;
}
