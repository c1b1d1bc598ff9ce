// The craft's AI: agro, distances and collision times, the path, and the steering entry
// points that drive the pilot.

#include "anim/ProxyModelTable.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/FlightCharacterTuningEntity.h"
#include "characters/FlightEntityView.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "physics/PhantomVolume.h"
#include "physics/PhysicsWorldManager.h"
#include "script/ScriptWorldServices.h"

#include <cfloat>
#include <initializer_list>

using FlightEntityView::As;
using FlightEntityView::CentreOf;
using FlightEntityView::EntityOf;
using FlightEntityView::VelocityOf;

namespace {

// Gives the AI craft its view of the world and turns a chosen manoeuvre into flight inputs. An
// InitSteerTo call picks the weighted behaviours and stores the target handles; the matching
// SteerTo call then aims them and goes through RunPilot, which gathers the craft, its neighbours
// and its targets before the pilot writes the inputs. The list stays in force until the next
// InitSteerTo, so the two calls have to be paired. Collision times and steering share one scratch
// buffer, and their contents last only until the next use. Targets are kept as handles and
// resolved afresh on each run.
constexpr float EvadeMinimumInterval = 0.5f;
constexpr float EvadeMaximumInterval = 1.6f;

// Room for what one sensor box can hold and their proxy spheres; a neighbour whose spheres
// no longer fit is seen as its bounds sphere.
constexpr uint32_t NeighbourCapacity = PhantomVolume::OverlapCapacity;
constexpr uint32_t SphereCapacity = 1024;

Vector HalfExtentsOf(Entity* entity)
{
    Vector centre = Vector::ZeroVector;
    Vector halfExtents = Vector::ZeroVector;
    if (const ModelEntity* model = As<ModelEntity>(entity))
        model->GetBoundingBox(centre, halfExtents);
    // Cleared so that only x, y and z count as size when BoundsSphere takes the largest component.
    halfExtents.w = 0.0f;
    return halfExtents;
}

const ProxyModelDefinition* ProxyOf(Entity* entity)
{
    ModelEntity* model = As<ModelEntity>(entity);
    if (model == nullptr)
        return nullptr;
    // The proxy model is looked up on first need and the model remembers that it was, so an entity
    // without one is not searched for again each tick.
    if (!model->HasLookedUpProxyModel())
        model->FindProxyModel();
    const ProxyModelEntry* entry = model->GetProxyModel();
    const ProxyModelDefinition* definition = entry != nullptr ? entry->m_definition : nullptr;
    // An empty definition is reported as none, so a caller with a non-null result may read sphere
    // 0 without checking the count, as PrepareSteering does.
    return definition != nullptr && definition->m_count > 0 ? definition : nullptr;
}

// The entity's proxy spheres placed by its world matrix (radius in w), written from out up to
// capacity; the count written, 0 when it has none or they do not fit.
uint32_t PlaceSpheres(Entity* entity, Vector* out, uint32_t capacity)
{
    const ProxyModelDefinition* proxy = ProxyOf(entity);
    // All or nothing: a model with 6 spheres and room for 5 writes none, so a shape is never seen
    // in part.
    if (proxy == nullptr || static_cast<uint32_t>(proxy->m_count) > capacity)
        return 0;
    Matrix world;
    entity->GetWorldMatrix(world);
    for (int32_t i = 0; i < proxy->m_count; ++i) {
        const Vector& local = proxy->m_spheres[i];
        // The fourth component of 1 makes the matrix's translation apply; the result's w is then
        // replaced by the radius, which is taken over without any scaling by the matrix.
        Vector placed = Matrix::TransformPoint(world, Vector(local.x, local.y, local.z, 1.0f));
        placed.w = local.w;
        out[i] = placed;
    }
    return static_cast<uint32_t>(proxy->m_count);
}

// One sphere at the bounds centre with the largest half extent as radius.
Vector BoundsSphere(Entity* entity)
{
    Vector sphere = CentreOf(entity);
    // Half extents of 3, 1 and 5 give a radius of 5, so the corners of the box lie outside the
    // sphere. An entity that is not a model gets radius 0.
    sphere.w = HalfExtentsOf(entity).GetMaxComponent();
    return sphere;
}

// The steering and the collision times run on the main thread only, one craft at a time.
struct SteeringScratch
{
    SteeringNeighbour neighbours[NeighbourCapacity];
    Vector spheres[SphereCapacity];
};

SteeringScratch& Scratch()
{
    // Allocated on first use and kept for the life of the program. CalcCollisionTime writes from
    // the start of the same sphere array that PrepareSteering fills, so it must not run between
    // PrepareSteering and the end of the pilot's work.
    static SteeringScratch* s_scratch = new SteeringScratch();
    return *s_scratch;
}

} // namespace

// Agro.

void FlightCharacterEntity::SetDisengageCond_Proximity(float distance, EntityHandle* anchor)
{
    m_agro.disengageProximity = distance;
    m_disengageAnchor = anchor;
}

bool FlightCharacterEntity::EvaluateAgro(bool currentlyAgro, bool force)
{
    Entity* player = EntityOf(ScriptWorldServices::Instance().GetLocalPlayerCharacter());
    // The count and the type are tested before GetNetInt, so the integer is read only from a
    // variable that exists and is one.
    const bool live = player != nullptr && player->GetNetVariableCount() > 0 &&
        player->GetNetVariable(0).m_type == NetworkObject::NetVariableInt && player->GetNetInt(0) != 0;
    // Neither force nor a current agro state gets past this, and the agro timer is left as it was.
    if (!live)
        return false;
    const Vector playerCentre = CentreOf(player);
    Vector anchor = Vector::ZeroVector;
    Entity* anchorEntity = EntityOf(m_disengageAnchor);
    if (anchorEntity != nullptr)
        anchor = anchorEntity->GetPosition();
    // A null anchor tells the evaluation that no anchor entity is set or that it no longer exists.
    return m_agro.Evaluate(currentlyAgro, force, &playerCentre, GetWorldBoundsCentre(),
                           anchorEntity != nullptr ? &anchor : nullptr);
}

// Distances and collision times.

float FlightCharacterEntity::GetDistanceToEntity(EntityHandle* entity) const
{
    Entity* target = EntityOf(entity);
    if (target == nullptr)
        return FLT_MAX;
    // Runs from the target's bounds centre to the craft's position, whereas the path tests measure
    // from the craft's own bounds centre.
    return Vector::Subtract(CentreOf(target), GetPosition()).Length();
}

float FlightCharacterEntity::CalcCollisionTime(EntityHandle* target, float extraRadius, float projectileSpeed) const
{
    Entity* entity = EntityOf(target);
    if (entity == nullptr)
        return -1.0f;
    Matrix world;
    const FlightShooter shooter{GetPosition(), GetLinearVelocity(), GetWorldMatrix(world).GetLook()};
    const Vector velocity = VelocityOf(entity);
    Vector* spheres = Scratch().spheres;
    const uint32_t count = PlaceSpheres(entity, spheres, SphereCapacity);
    // Zero covers both a target without proxy spheres and one with more than the buffer holds;
    // either way its bounds stand in.
    if (count == 0) {
        const Vector sphere = BoundsSphere(entity);
        // The radius travels as its own argument here, so w is zeroed; in the sphere array it is
        // carried in w.
        return SphereCollisionTime(shooter, Vector(sphere.x, sphere.y, sphere.z, 0.0f), sphere.w, velocity, extraRadius,
                                   projectileSpeed);
    }
    return SpheresCollisionTime(shooter, spheres, count, velocity, extraRadius, projectileSpeed);
}

// Path.

bool FlightCharacterEntity::AddPathingNode(const char* name)
{
    EntityHandle* node = name != nullptr ? SceneManager::Instance().GetEntityFromLookup(name) : nullptr;
    return node != nullptr && m_path.Add(node);
}

Vector FlightCharacterEntity::GetPathingNode(int32_t index) const
{
    if (index < 0 || index >= CountPathingNodes())
        return GetPosition();
    return m_path.GetNodePosition(index);
}

int32_t FlightCharacterEntity::FindNearestPathingNode(int32_t start) const
{
    return m_path.FindNearest(GetPosition(), start);
}

int32_t FlightCharacterEntity::FindNearestPathingNodeToTarget(int32_t start) const
{
    Entity* target = EntityOf(m_aiTarget);
    // The 0 for a missing target is also the index of the first node, so a caller that has to tell
    // them apart must check the target itself.
    return target != nullptr ? m_path.FindNearest(CentreOf(target), start) : 0;
}

bool FlightCharacterEntity::IsNodeAcquired(float radius) const
{
    const int32_t current = m_path.GetCurrentIndex();
    // Tested first because the current index can lie outside the path, for instance while it is
    // empty.
    if (current < 0 || current >= CountPathingNodes())
        return false;
    return Vector::Subtract(m_path.GetCurrentNodePosition(), GetWorldBoundsCentre()).Length() <= radius;
}

bool FlightCharacterEntity::IsPositionAcquired(const Vector& point, const Vector& velocity, float time,
                                               float radius) const
{
    // Tests where the point will be after the given time. A point at x 100 moving at 20 is at 140
    // after 2 s; a craft centred at 130 with radius 10 has just acquired it, since 100 <= 100.
    const Vector at = Vector::Sum(point, Vector::Scale(velocity, time));
    return Vector::Subtract(at, GetWorldBoundsCentre()).LengthSquared() <= radius * radius;
}

// Steering.

void FlightCharacterEntity::FillTarget(EntityHandle* handle, SteeringTarget& out, const SteeringTarget*& slot) const
{
    Entity* entity = EntityOf(handle);
    if (entity == nullptr) {
        // The null slot is how a behaviour learns that its target is gone; the place keeps its old
        // values, which are no longer pointed at.
        slot = nullptr;
        return;
    }
    out.centre = CentreOf(entity);
    out.velocity = VelocityOf(entity);
    slot = &out;
}

void FlightCharacterEntity::PrepareSteering(SteeringCraft& craft)
{
    SteeringScratch& scratch = Scratch();
    // One hold of the lock for every body read below.
    ScopedPhysicsLock lock;
    GetWorldMatrix(craft.world);
    craft.linearVelocity = GetLinearVelocity();
    craft.boundsCentre = GetWorldBoundsCentre();
    Vector centre = Vector::ZeroVector;
    // Only the half extents are wanted from this call; the centre in the steering's view comes
    // from the world bounds above.
    GetBoundingBox(centre, craft.halfExtents);
    craft.halfExtents.w = 0.0f;
    const ProxyModelDefinition* proxy = ProxyOf(this);
    craft.proxyRadius = proxy != nullptr ? proxy->m_spheres[0].w : 0.0f;
    // Read straight from the main tuning, so neither the animated blend nor the inventory bonus
    // that the flight step uses enters the speeds the steering plans with.
    if (const FlightCharacterTuningEntity* tuning = GetMainTuning()) {
        FlightCharacteristics values;
        tuning->ReadCharacteristics(values);
        craft.topSpeed = values.m_TopSpeed;
        craft.idleSpeed = values.m_IdleSpeed;
        craft.accelRate = values.m_AccelRate;
        craft.brakeRate = values.m_BrakeRate;
    }

    uint32_t count = 0;
    uint32_t spheresUsed = 0;
    if (m_sensorVolume != nullptr) {
        const PointerArray& overlaps = m_sensorVolume->CollectOverlaps();
        for (int32_t i = 0; i < overlaps.GetSize() && count < NeighbourCapacity; ++i) {
            Entity* entity = EntityOf(static_cast<EntityHandle*>(overlaps[i]));
            // The sensor box travels with the craft, so the craft can turn up among its own
            // overlaps and must not avoid itself.
            if (entity == nullptr || entity == this)
                continue;
            const bool staticScenery = (entity->GetFlags() & FlagStaticScenery) != 0;
            const bool flightCraft = entity->IsA(FlightCharacterEntity::TypeDescriptor());
            // Static scenery is for Separation to see, and only when it is a craft.
            if (staticScenery && !flightCraft)
                continue;
            SteeringNeighbour& n = scratch.neighbours[count++];
            n.centre = CentreOf(entity);
            n.halfExtents = HalfExtentsOf(entity);
            n.staticScenery = staticScenery;
            n.flightCraft = flightCraft;
            // The entry still holds data from an earlier run, so velocity and spheres are reset
            // before the branch that may skip them.
            n.velocity = Vector::ZeroVector;
            n.sphereCount = 0;
            n.spheres = nullptr;
            // Only the avoidance behaviours read the velocity and the spheres, and they pass
            // static scenery by.
            if (!n.staticScenery) {
                n.velocity = VelocityOf(entity);
                // Spheres are packed one neighbour after the other: after neighbours with 3 and 5
                // spheres the next starts at 8 with room for 1016. One that does not fit uses up
                // nothing, so a smaller one later may still find room.
                n.sphereCount = PlaceSpheres(entity, scratch.spheres + spheresUsed, SphereCapacity - spheresUsed);
                n.spheres = n.sphereCount > 0 ? scratch.spheres + spheresUsed : nullptr;
                spheresUsed += n.sphereCount;
            }
        }
    }
    craft.neighbours = scratch.neighbours;
    craft.neighbourCount = count;

    // All three are refreshed whichever behaviours are in the list, since the leading behaviour
    // need not be in it.
    FillTarget(m_interceptTarget, m_interceptPlace, m_intercept.m_target);
    FillTarget(m_fleeTarget, m_fleePlace, m_flee.m_target);
    FillTarget(m_engageTarget, m_engagePlace, m_engage.m_target);
}

void FlightCharacterEntity::RunPilot(float dt, SteeringBehavior& leading)
{
    SteeringCraft craft;
    PrepareSteering(craft);
    // The physics lock went with PrepareSteering, so the pilot works on the gathered copies. The
    // leading behaviour is passed apart from the list: SteerToEngageFromPath leads with Engage
    // although its list holds only Separation and Seek or Arrive.
    SteerWithPilot(dt, craft, m_steeringList, leading, m_pilot, m_inputs);
}

void FlightCharacterEntity::FillList(std::initializer_list<WeightedBehavior> entries)
{
    // Emptied first, or the behaviours of the previous manoeuvre would go on pulling at the craft.
    m_steeringList.Clear();
    for (const WeightedBehavior& entry : entries)
        m_steeringList.Append(entry.behavior, entry.weight);
}

void FlightCharacterEntity::SetEvadeIntervals()
{
    m_evade.m_minimumInterval = EvadeMinimumInterval;
    m_evade.m_maximumInterval = EvadeMaximumInterval;
}

void FlightCharacterEntity::AimSeek(const Vector& point)
{
    // The point is copied into the craft because Seek keeps a pointer to it; pointing at the
    // argument would leave Seek with a dead address once a caller's temporary is gone.
    m_seekPoint = point;
    m_seek.m_targetPoint = &m_seekPoint;
}

void FlightCharacterEntity::AimSeekNearAITarget(const Vector& offset, float scale)
{
    // Without an AI target the offset is taken from the craft itself.
    Entity* target = EntityOf(m_aiTarget);
    const Vector centre = target != nullptr ? CentreOf(target) : GetWorldBoundsCentre();
    // A centre of (10, 0, 0), an offset of (0, 1, 0) and a scale of 50 aim at (10, 50, 0). The
    // offset is added along the world axes and does not turn with the target.
    AimSeek(Vector::Sum(centre, Vector::Scale(offset, scale)));
}

void FlightCharacterEntity::InitSteerToCurrentPathNode()
{
    FillList({{&m_avoidance, 4.5f},
              {&m_seek, 4.0f},
              {&m_collisionAvoidance, 4.5f},
              {&m_obstacles[0], 4.0f},
              {&m_obstacles[1], 4.0f},
              {&m_separation, 4.0f}});
}

void FlightCharacterEntity::SteerToCurrentPathNode(float dt)
{
    // Aimed again on each call, so a change of the current node takes effect without another
    // InitSteerToCurrentPathNode.
    AimSeek(m_path.GetCurrentNodePosition());
    RunPilot(dt, m_seek);
}

void FlightCharacterEntity::InitSteerToInterceptTargetEntity(EntityHandle* target)
{
    // The AI target serves the distance and path queries, while Intercept follows its own handle;
    // a later SetAITargetHandle changes only the former.
    m_aiTarget = m_interceptTarget = target;
    FillList({{&m_avoidance, 4.5f},
              {&m_intercept, 4.0f},
              {&m_collisionAvoidance, 4.5f},
              {&m_obstacles[0], 4.0f},
              {&m_obstacles[1], 4.0f},
              {&m_separation, 4.0f}});
}

void FlightCharacterEntity::SteerToInterceptTargetEntity(float dt)
{
    RunPilot(dt, m_intercept);
}

void FlightCharacterEntity::InitSteerToEngageTargetEntity(EntityHandle* target)
{
    m_aiTarget = m_engageTarget = target;
    // Engage has the smallest weight, 2 against 4 and 4.5 for the others, so keeping clear of
    // things counts for more than the attack.
    FillList({{&m_avoidance, 4.5f},
              {&m_engage, 2.0f},
              {&m_collisionAvoidance, 4.5f},
              {&m_obstacles[0], 4.0f},
              {&m_obstacles[1], 4.0f},
              {&m_separation, 4.0f}});
}

void FlightCharacterEntity::SteerToEngageTargetEntity(float dt, float projectileSpeed)
{
    // Has to be set before the run, in which Engage reads it.
    m_engage.m_projectileSpeed = projectileSpeed;
    RunPilot(dt, m_engage);
}

void FlightCharacterEntity::InitSteerToFleeTargetEntity(EntityHandle* target)
{
    m_aiTarget = m_fleeTarget = target;
    SetEvadeIntervals();
    FillList({{&m_avoidance, 4.5f},
              {&m_flee, 3.0f},
              {&m_collisionAvoidance, 4.5f},
              {&m_obstacles[0], 4.0f},
              {&m_obstacles[1], 4.0f},
              {&m_evade, 4.0f},
              {&m_separation, 4.0f}});
}

void FlightCharacterEntity::SteerToFleeTargetEntity(float dt)
{
    RunPilot(dt, m_flee);
}

void FlightCharacterEntity::InitSteerToEvadeStationaryTargetEntity(EntityHandle* target)
{
    // Flee is not in the list below but leads the pilot in the matching SteerTo, so it needs its
    // target all the same.
    m_aiTarget = m_fleeTarget = target;
    SetEvadeIntervals();
    FillList({{&m_avoidance, 4.5f},
              {&m_seek, 3.0f},
              {&m_collisionAvoidance, 4.5f},
              {&m_obstacles[0], 4.0f},
              {&m_obstacles[1], 4.0f},
              {&m_evade, 4.0f},
              {&m_separation, 4.0f}});
}

void FlightCharacterEntity::SteerToEvadeStationaryTargetEntity(float dt, const Vector& offset, float scale)
{
    AimSeekNearAITarget(offset, scale);
    RunPilot(dt, m_flee);
}

void FlightCharacterEntity::InitSteerToEnterConeOfAttack(EntityHandle* target)
{
    // The flee target is not set here; SteerToEnterConeOfAttack copies it from the AI target on
    // each call.
    m_aiTarget = target;
    FillList({{&m_avoidance, 4.5f},
              {&m_seek, 3.0f},
              {&m_flee, 2.0f},
              {&m_collisionAvoidance, 4.5f},
              {&m_obstacles[0], 4.0f},
              {&m_obstacles[1], 4.0f},
              {&m_separation, 4.0f}});
}

void FlightCharacterEntity::SteerToEnterConeOfAttack(float dt, const Vector& offset, float scale)
{
    AimSeekNearAITarget(offset, scale);
    // Taken over before RunPilot resolves the handles, so a new AI target reaches Flee in the same
    // tick.
    m_fleeTarget = m_aiTarget;
    RunPilot(dt, m_seek);
}

void FlightCharacterEntity::InitSteerToEngageFromPath(EntityHandle* target, bool useArrive)
{
    m_aiTarget = m_engageTarget = target;
    // Both lists are short, with equal weights and no avoidance of obstacles or collisions, so the
    // craft keeps to its path and only separates from its neighbours.
    if (useArrive)
        FillList({{&m_separation, 1.0f}, {&m_arrive, 1.0f}});
    else
        FillList({{&m_separation, 1.0f}, {&m_seek, 1.0f}});
}

void FlightCharacterEntity::SteerToEngageFromPath(float dt, float projectileSpeed)
{
    m_engage.m_projectileSpeed = projectileSpeed;
    AimSeek(m_path.GetCurrentNodePosition());
    // Arrive gets the same node as Seek, so this works with either list. AimSeek has to come
    // first, as it sets the point copied here.
    m_arrive.m_point = m_seekPoint;
    RunPilot(dt, m_engage);
}

void FlightCharacterEntity::InitSteerToLocation(EntityHandle* target)
{
    // Flee leads in SteerToLocation, so the target is handed to it although the list steers by
    // Seek.
    m_aiTarget = m_fleeTarget = target;
    SetEvadeIntervals();
    FillList({{&m_avoidance, 4.5f}, {&m_seek, 4.0f}, {&m_collisionAvoidance, 4.5f}, {&m_separation, 4.0f}});
}

void FlightCharacterEntity::SteerToLocation(float dt, const Vector& point)
{
    // The place to fly to comes from the caller on each call and need not be near the target named
    // at the start.
    AimSeek(point);
    RunPilot(dt, m_flee);
}
