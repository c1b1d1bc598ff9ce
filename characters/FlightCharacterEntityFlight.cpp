// The craft's flight: its characteristics from the tunings and the inventory, the physics
// step that drives its body, its tick and its lock-on.

#include "characters/FlightCharacterEntity.h"
#include "characters/FlightCharacterTuningEntity.h"
#include "characters/FlightEntityView.h"
#include "characters/FlightInventory.h"
#include "characters/Player.h"
#include "core/HeapScope.h"
#include "engine/entity/EntityHandle.h"
#include "physics/PhantomVolume.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorldManager.h"

#include <algorithm>

namespace {

using FlightEntityView::As;
using FlightEntityView::EntityOf;

// Settles what the craft flies by and carries it through one physics step. The inputs stay in the
// craft until PreTickPhysics hands them, with the motion state and the accumulated impulse, to the
// flight step, which yields the body's velocities and the craft's matrix. SyncFromPhysics then
// takes the craft to where the physics left its body, so the two calls have to bracket the physics
// step. Tunings and inventory are held as handles and resolved at each use, so an entity that is
// gone drops out of the calculation. The lock amount belongs to one lock target and returns to
// zero when the target is set or cleared.
template <typename T> T* EntityAs(EntityHandle* handle)
{
    return As<T>(EntityOf(handle));
}

// The inventory is an entity of a higher subsystem that the type descriptors do not reach.
const FlightInventory* InventoryOf(EntityHandle* handle)
{
    Entity* entity = EntityOf(handle);
    // The cast gives null for an entity of another class, which callers treat like having no
    // inventory.
    return entity != nullptr ? dynamic_cast<const FlightInventory*>(entity) : nullptr;
}

} // namespace

FlightCharacterTuningEntity* FlightCharacterEntity::GetMainTuning() const
{
    return EntityAs<FlightCharacterTuningEntity>(m_tuningEntity);
}

void FlightCharacterEntity::SetInputTarget(const Vector& point)
{
    // The flag stays up over later steps until SetInputTarget without arguments lowers it; the
    // stored point is then left as it was.
    m_inputs.target = true;
    m_inputs.targetPoint = point;
}

float FlightCharacterEntity::GetForwardSpeed() const
{
    Matrix world;
    // The leading colons pick the free function; without them the name would find this member,
    // which takes no arguments.
    return ::GetForwardSpeed(GetWorldMatrix(world), GetLinearVelocity());
}

void FlightCharacterEntity::SetAnimatedTuning(EntityHandle* tuning, int32_t slot)
{
    m_animatedTuning = tuning;
    m_animatedTuningSlot = slot;
}

float FlightCharacterEntity::GetAnimTreeCurrentPercent(int32_t slot) const
{
    return m_animTreeSlots.GetCurrentPercent(slot);
}

float FlightCharacterEntity::GetBlendedTuningFloat(const char* name, bool useMaximum) const
{
    const float mainValue = GetTuningVarFloat(name);
    const auto* animated = EntityAs<CharacterTuningEntity>(m_animatedTuning);
    // Leaving here also keeps the slot out of use, which is -1 until SetAnimatedTuning names one.
    if (animated == nullptr)
        return mainValue;
    return BlendTuningFloat(mainValue, animated->GetTuningVarFloat(name),
                            GetAnimTreeCurrentPercent(m_animatedTuningSlot), useMaximum);
}

Vector FlightCharacterEntity::GetBlendedTurnRate() const
{
    const auto* main = EntityAs<CharacterTuningEntity>(m_tuningEntity);
    // A missing main tuning counts as a zero turn rate, and an animated tuning is still blended
    // against that zero.
    const Vector mainValue = main != nullptr ? main->GetTuningVarVector("TurnRate") : Vector::ZeroVector;
    const auto* animated = EntityAs<CharacterTuningEntity>(m_animatedTuning);
    if (animated == nullptr)
        return mainValue;
    return BlendTurnRate(mainValue, animated->GetTuningVarVector("TurnRate"),
                         GetAnimTreeCurrentPercent(m_animatedTuningSlot));
}

bool FlightCharacterEntity::GetStepCharacteristics(FlightCharacteristics& out) const
{
    const FlightCharacterTuningEntity* main = GetMainTuning();
    if (main == nullptr)
        return false;
    FlightCharacteristics mainValues;
    main->ReadCharacteristics(mainValues);
    // An animated tuning whose entity is gone blends nothing in.
    if (const auto* animated = EntityAs<FlightCharacterTuningEntity>(m_animatedTuning)) {
        FlightCharacteristics animatedValues;
        animated->ReadCharacteristics(animatedValues);
        out = BlendCharacteristics(mainValues, &animatedValues, GetAnimTreeCurrentPercent(m_animatedTuningSlot));
    } else {
        out = mainValues;
    }
    // The bonus goes on after the blend, so the animation's progress does not scale it, and it is
    // looked up by the main tuning's name even while an animated one is mixed in.
    if (const auto* inventory = InventoryOf(m_inventory)) {
        FlightCharacteristics bonus;
        if (inventory->GetCurrentFlightCharacteristicsBonus(main->GetName(), bonus))
            out.ApplyBonus(bonus);
    }
    return true;
}

void FlightCharacterEntity::PreTickPhysics(float dt)
{
    if (m_player != nullptr && m_player->GetBaseKind() == Player::KindAI && m_aiActive == 0)
        return;
    HeapScope scope(static_cast<int>(GetHeapId()));
    m_collidedEntities.Clear();
    RunFlightStep(dt);
    // The step reads the impulse, so it is cleared only afterwards. This happens even when
    // RunFlightStep leaves early, which keeps impulses from piling up on a craft without a tuning.
    m_accumulatedImpulse = Vector::ZeroVector;
}

void FlightCharacterEntity::RunFlightStep(float dt)
{
    // A craft without a flight tuning has nothing to fly by and keeps still.
    FlightCharacteristics characteristics;
    if (!GetStepCharacteristics(characteristics))
        return;
    if (m_physicsComponent == nullptr) {
        // Without a body only the local velocity advances; the craft's matrix is not touched.
        m_motion.localVelocity =
            StepLocalVelocity(m_motion.localVelocity, m_inputs.movement, m_inputs.brake, characteristics);
        return;
    }
    Matrix world;
    GetWorldMatrix(world);
    {
        // One hold covers reading the body, the step and writing the results back, so the
        // velocities are set on the same body state they were worked out from.
        ScopedPhysicsLock lock;
        FlightBodyState body;
        m_physicsComponent->GetWorldMatrix(body.world);
        ::FlightStep(m_motion, m_inputs, characteristics, m_mass, m_accumulatedImpulse, world, body, dt);
        // Only a craft turning toward a target point has its body's matrix written; otherwise the
        // body is moved by its velocities alone.
        if (m_inputs.target)
            m_physicsComponent->SetWorldMatrix(body.world);
        m_physicsComponent->SetAngularVelocity(body.angularVelocity);
        m_physicsComponent->SetLinearVelocity(body.linearVelocity);
    }
    SetCraftWorldMatrix(world);
}

void FlightCharacterEntity::SyncFromPhysics()
{
    // The same test as in PreTickPhysics, so a sleeping AI craft skips both halves of the step.
    if (m_player != nullptr && m_player->GetBaseKind() == Player::KindAI && m_aiActive == 0)
        return;
    // The craft takes its body's place after the step; otherwise the next step would read the
    // distance the body just flew as a move to pull it back from.
    if (m_physicsComponent != nullptr) {
        ScopedPhysicsLock lock;
        Matrix body;
        m_physicsComponent->GetWorldMatrix(body);
        // Set before the character's sync, which commits the proposed matrix.
        SetProposedWorldMatrix(body);
    }
    CharacterEntity::SyncFromPhysics();
}

void FlightCharacterEntity::Tick(float dt)
{
    // Counted down first, so whatever the character's tick runs sees the timer with this frame
    // already taken off.
    Tick_TargetTimer(dt);
    CharacterEntity::Tick(dt);
    Matrix world;
    if (m_sensorVolume != nullptr)
        m_sensorVolume->MoveTo(GetWorldMatrix(world));
}

void FlightCharacterEntity::Tick_TargetTimer(float dt)
{
    // Stops at zero: 0.1 s left and a step of 0.25 s give 0, not -0.15.
    m_agro.timer = std::max(0.0f, m_agro.timer - dt);
}

// Lock-on.

float FlightCharacterEntity::LockOnTarget(float dt)
{
    const float rate = GetTuningVarFloat("LockOnTime");
    const auto* inventory = InventoryOf(m_inventory);
    const float penalty = inventory != nullptr ? inventory->GetCurrentDroidLockOnPenalty() : 0.0f;
    m_lockAmount = LockOnStep(m_lockAmount, rate, penalty, dt);
    return m_lockAmount;
}

void FlightCharacterEntity::SetLockTarget(EntityHandle* target)
{
    m_lockTarget = target;
    // Setting the same target again also starts over: a lock at 0.6 falls back to 0.
    m_lockAmount = 0.0f;
}

void FlightCharacterEntity::ClearLockTarget()
{
    m_lockTarget = nullptr;
    m_lockAmount = 0.0f;
}

EntityHandle* FlightCharacterEntity::GetMultiLockTarget(int32_t index) const
{
    // Negative indices are caught before the cast, which would turn -1 into 4294967295.
    return index < 0 ? nullptr : m_multiLock.Get(static_cast<uint32_t>(index));
}
