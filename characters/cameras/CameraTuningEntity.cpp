/*
 * Connects tuning entities placed in a level to the behaviours of the main camera. An entity puts
 * its handle into the behaviour slot of its kind, after initialisation if its record marks it as
 * default, or when it is enabled. The follow and target kinds also subscribe static handlers to
 * "Interpolate" on their class channels. A handler finds the entity through the handle in the
 * event and restarts its clock; the follow kind then blends its field of view in Tick, while the
 * target kind takes the new value at once.
 */
#include "characters/cameras/CameraTuningEntity.h"

#include "characters/cameras/CameraBehaviorEntity.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"

namespace {

// Used both to add the event and to subscribe to it, so the two names cannot drift apart.
constexpr const char* InterpolateEvent = "Interpolate";

// The event is added before the definition is returned, so the set-up functions below find it in
// place when they subscribe.
ChannelDefinition* MakeInterpolateChannel(const char* name)
{
    auto* definition = new ChannelDefinition(name, EntityChannel::Instance());
    definition->GetChannel()->AddEvent(InterpolateEvent);
    return definition;
}

// Given to the class macro as its channel set-up. The subscription is for the class, not for one
// entity, which is why the handler has to find its entity from the handle.
void SetUpFollowChannel()
{
    FollowCamera3DTuningEntityChannel::Instance()->GetChannel()->Subscribe(InterpolateEvent,
                                                                           &FollowCamera3DTuningEntity::OnInterpolate);
}

void SetUpTargetChannel()
{
    TargetCameraTuningEntityChannel::Instance()->GetChannel()->Subscribe(InterpolateEvent,
                                                                         &TargetCameraTuningEntity::OnInterpolate);
}

// Gives null for a null handle, a handle without an entity, or an entity of another type. The IsA
// test is what makes the static_cast valid.
template <typename Kind> Kind* KindOf(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(Kind::TypeDescriptor()) ? static_cast<Kind*>(entity) : nullptr;
}

// Looks the camera up by name on each call, so no pointer to it is kept that could outlive it.
// Gives null when there is no such entity or it is of another type.
CameraBehavior* SlotOfMainCamera(int32_t slot)
{
    Entity* entity = nullptr;
    if (EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(CameraBehaviorEntity::MainCameraName))
        entity = handle->GetEntity();
    if (entity == nullptr || !entity->IsA(CameraBehaviorEntity::TypeDescriptor()))
        return nullptr;
    return static_cast<CameraBehaviorEntity*>(entity)->GetBehavior(slot);
}

} // namespace

const ChannelDefinition* FollowCamera3DTuningEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition,
                                   [] { return MakeInterpolateChannel("FollowCamera3DTuningEntityChannel"); });
}

const ChannelDefinition* TargetCameraTuningEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition,
                                   [] { return MakeInterpolateChannel("TargetCameraTuningEntityChannel"); });
}

VR_ENTITY_CLASS(CameraTuningEntity, CameraTuningEntityData, CameraTuningEntityData::TypeName, IdentityOnly, nullptr)

#define VR_CAMERA_TUNING_KIND_CLASS(Class, Data)                                                                       \
    VR_ENTITY_CLASS(Class, Data, Data::TypeName, Engine, nullptr, CameraTuningEntity)

VR_CAMERA_TUNING_KIND_CLASS(AimingCameraTuningEntity, AimingCameraTuningEntityData)
VR_CAMERA_TUNING_KIND_CLASS(ClimbCameraTuningEntity, ClimbCameraTuningEntityData)
VR_CAMERA_TUNING_KIND_CLASS(CombatCameraTuningEntity, CombatCameraTuningEntityData)
VR_CAMERA_TUNING_KIND_CLASS(CombatCamera2TuningEntity, CombatCamera2TuningEntityData)
VR_CAMERA_TUNING_KIND_CLASS(FlightCameraTuningEntity, FlightCameraTuningEntityData)
VR_CAMERA_TUNING_KIND_CLASS(FlyCameraTuningEntity, FlyCameraTuningEntityData)
VR_ENTITY_CLASS(FollowCamera3DTuningEntity, FollowCamera3DTuningEntityData, FollowCamera3DTuningEntityData::TypeName,
                Engine, &SetUpFollowChannel, CameraTuningEntity)
VR_ENTITY_CLASS(TargetCameraTuningEntity, TargetCameraTuningEntityData, TargetCameraTuningEntityData::TypeName, Engine,
                &SetUpTargetChannel, CameraTuningEntity)

void CameraTuningEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    m_defaultTunings = static_cast<const CameraTuningEntityData&>(data).m_defaultTunings;
}

void CameraTuningEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    // Entities not marked as default stay out of the slot until they are enabled.
    if (m_defaultTunings != 0)
        HandOver();
}

// If the main camera or the slot's behaviour does not exist yet, nothing happens and no retry is
// scheduled; a later Enable(true) tries again.
void CameraTuningEntity::HandOver()
{
    CameraBehavior* behavior = SlotOfMainCamera(GetCameraSlot());
    if (behavior == nullptr)
        return;
    EntityHandle* own = nullptr;
    EntityHandleMap::Instance().Find(m_id, &own);
    behavior->SetTuningEntity(own);
}

// Each Enable(true) hands the entity over again, even if it was already enabled, so enabling is
// also the way to take a slot back from another tuning. On disabling, aiming and climb empty their
// slot; the other kinds leave the behaviour with the handle it has.
void CameraTuningEntity::Enable(bool on)
{
    if (on) {
        HandOver();
    } else if (ClearsSlotOnDisable()) {
        if (CameraBehavior* behavior = SlotOfMainCamera(GetCameraSlot()))
            behavior->SetTuningEntity(nullptr);
    }
    Entity::Enable(on);
}

void FollowCamera3DTuningEntity::Initialize(const EntityData& data)
{
    CameraTuningEntity::Initialize(data);
    const auto& record = static_cast<const FollowCamera3DTuningEntityData&>(data);
    // All three copies start out equal, so the current settings are valid before any "Interpolate"
    // arrives.
    m_start = m_target = m_current = record;
    SetFlag(FlagTicks, true);
    // Ticking stays off until OnInterpolate turns it on, except with the debug flag set.
    DisableTick(record.m_debug == 0);
    m_pointers.Init(ArrayRoom, ArrayRoom);
    // Equal values mean that no blend is running, since Tick treats elapsed >= duration as
    // finished.
    m_elapsed = m_duration = FLT_MAX;
}

int32_t FollowCamera3DTuningEntity::Uninitialize()
{
    m_pointers.Free();
    return CameraTuningEntity::Uninitialize();
}

const ChannelDefinition* FollowCamera3DTuningEntity::GetChannelDefinition() const
{
    return FollowCamera3DTuningEntityChannel::Instance();
}

// Writes the referenced settings into m_current itself, so they replace this entity's own on each
// call. A far reference that resolves therefore also overrides the far field of view that Tick is
// blending. The pointer returned leads into this entity and must not be kept beyond its life.
const void* FollowCamera3DTuningEntity::GetTuningData()
{
    // The referenced entities' own current settings; a reference to another follow tuning
    // is never followed further, so references that loop cannot recurse.
    EntityHandle* handle = nullptr;
    if (!m_current.m_nearTuningRef.IsNull() && EntityHandleMap::Instance().Find(m_current.m_nearTuningRef, &handle))
        if (auto* near = KindOf<FollowCamera3DTuningEntity>(handle))
            m_current.m_near = near->m_current.m_near;
    // Cleared so that the far lookup does not start with the near entity's handle.
    handle = nullptr;
    if (!m_current.m_farTuningRef.IsNull() && EntityHandleMap::Instance().Find(m_current.m_farTuningRef, &handle))
        if (auto* far = KindOf<FollowCamera3DTuningEntity>(handle))
            m_current.m_far = far->m_current.m_far;
    return &m_current;
}

// The value goes in unconverted and must be in radians, as the record's Read stores the follow
// field of view. A blend may be interrupted: the start is taken from the current copy, so the new
// one continues from the value reached, without a jump.
void FollowCamera3DTuningEntity::OnInterpolate(EntityHandle* handle, float duration, float value, const char* name)
{
    (void)name;
    FollowCamera3DTuningEntity* tuning = KindOf<FollowCamera3DTuningEntity>(handle);
    if (tuning == nullptr)
        return;
    tuning->m_target.m_far.m_fov = value;
    tuning->m_duration = duration;
    tuning->m_start = tuning->m_current;
    tuning->m_elapsed = 0.0f;
    // Needed because Initialize or the end of an earlier blend may have turned ticking off.
    tuning->DisableTick(false);
}

void FollowCamera3DTuningEntity::Tick(float dt)
{
    if (m_current.m_debug != 0)
        return;
    // Also covers a duration of 0: elapsed is 0 as well, so the method returns before the division
    // below.
    if (m_elapsed >= m_duration) {
        DisableTick(true);
        return;
    }
    const float from = m_start.m_far.m_fov;
    // From 0.8 to 1.2 over 2 seconds, an elapsed time of 0.5 gives 0.8 + 0.4 * 0.5 / 2 = 0.9. The
    // clock advances afterwards, so the first tick of a blend writes the start value.
    m_current.m_far.m_fov = from + (m_target.m_far.m_fov - from) * m_elapsed / m_duration;
    m_elapsed += dt;
}

void TargetCameraTuningEntity::Initialize(const EntityData& data)
{
    CameraTuningKind::Initialize(data);
    SetFlag(FlagTicks, true);
    m_elapsed = m_duration = FLT_MAX;
    m_pointers.Init(ArrayRoom, ArrayRoom);
}

int32_t TargetCameraTuningEntity::Uninitialize()
{
    m_pointers.Free();
    return CameraTuningEntity::Uninitialize();
}

const ChannelDefinition* TargetCameraTuningEntity::GetChannelDefinition() const
{
    return TargetCameraTuningEntityChannel::Instance();
}

// Writes straight into the record that GetTuningData returns, so the new field of view is there at
// the next read, with no blend whatever the duration.
void TargetCameraTuningEntity::OnInterpolate(EntityHandle* handle, float duration, float value, const char* name)
{
    (void)name;
    TargetCameraTuningEntity* tuning = KindOf<TargetCameraTuningEntity>(handle);
    if (tuning == nullptr)
        return;
    tuning->m_data.m_fov = value;
    tuning->m_duration = duration;
    tuning->m_elapsed = 0.0f;
    tuning->DisableTick(false);
}

void TargetCameraTuningEntity::Tick(float dt)
{
    // Until the first "Interpolate" the clock stands at FLT_MAX, where adding a frame time is lost
    // in rounding, so it neither moves nor overflows.
    m_elapsed += dt;
}
