/*
 * Carries a walking character on a rigid body of the physics kit and keeps the entity's matrix and
 * that body in step. The body replaces the primary body of the model's physics component and
 * stands at the character's translation plus the proxy offset. Before a physics step
 * PreTickPhysics turns the displacement held in m_proposedWorldMatrix into a velocity; afterwards
 * SyncFromPhysics reads the reached position back into that matrix for the base class to commit.
 * Movement mode and the falling flag are kept beside this, and a separate ray probe settles the
 * anim trees onto the ground.
 */
#include "characters/GroundCharacterEntity.h"

#include "anim/AnimTreeOwner.h"
#include "characters/CharacterEntityData.h"
#include "core/HeapScope.h"
#include "core/Registry.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServiceTable.h"
#include "physics/CollisionDebugDisplay.h"
#include "physics/CollisionLayers.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/Character.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/System.h"
#include "platform/physics/World.h"
#include "render/ModelRenderInstance.h"
#include "script/ObjectScript.h"
#include "script/ScriptManager.h"
#include "script/State.h"
#include "script/StateMachine.h"

#include <cstring>

namespace kit = platform::kit;

namespace {

// Handed to the entity class registration below. The returned definition is dropped: the call is
// made for its effect, which is to set up the channel and its events.
void GroundCharacterEntitySetUpChannel()
{
    GroundCharacterEntityChannel::Instance();
}

// Both converters copy w as it stands, so a caller that needs a plain position or velocity sets w
// to 0 itself, as PlaceBody and MoveBody do.
Vector FromKit(const kit::Vector4& v)
{
    return Vector(v.x, v.y, v.z, v.w);
}

kit::Vector4 ToKit(const Vector& v)
{
    return {v.x, v.y, v.z, v.w};
}

// The anim trees' ground probe: a ground character settles from its proposed world matrix;
// other entities have no ground to settle on.
class GroundProbeServices final : public AnimTreeOwnerServices {
public:
    bool ProbeGround(Entity& entity, Matrix& out) override
    {
        // An entity of another type returns false before out is written, so the caller's matrix
        // keeps its value.
        auto* walker = dynamic_cast<GroundCharacterEntity*>(&entity);
        if (walker == nullptr)
            return false;
        Matrix proposed;
        out = CharacterEntity::ProbeGround(walker, walker->GetProposedWorldMatrix(proposed));
        return true;
    }
};

} // namespace

void GroundCharacterEntity::InstallGroundProbe()
{
    // The object is static because the service table keeps its address after this call returns.
    // The comparison makes a repeated call do nothing.
    static GroundProbeServices s_services;
    if (&AnimTreeOwnerServices::Instance() != &s_services)
        InstallService(&ServiceTable::m_animTreeOwners, &s_services);
}

const ChannelDefinition* GroundCharacterEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("GroundCharacterEntityChannel", CharacterEntityChannel::Instance());
        // Without a channel the definition is still returned, just without the two events.
        if (EventChannel* channel = definition->GetChannel()) {
            channel->AddEvent("EnableProxy");
            channel->AddEvent("DisableProxy");
        }
        return definition;
    });
}

GroundCharacterEntity::GroundCharacterEntity() = default;

GroundCharacterEntity::~GroundCharacterEntity()
{
    // Uninitialize nulls each of these pointers once it has released the object, so the destructor
    // acts only on what is still held.
    if (m_characterBody != nullptr)
        m_characterBody->RemoveReference();
    if (m_proxyPhantom != nullptr) {
        ScopedPhysicsLock lock;
        // The phantom is taken out of its world before this class gives up its reference, because
        // the pointer may not be used afterwards. A phantom in no world is just released.
        if (kit::World* world = m_proxyPhantom->GetWorld())
            world->RemovePhantom(m_proxyPhantom);
        m_proxyPhantom->RemoveReference();
    }
    if (m_ownPhysics != nullptr) {
        m_ownPhysics->Release();
        delete m_ownPhysics;
    }
}

const ChannelDefinition* GroundCharacterEntity::GetChannelDefinition() const
{
    return GroundCharacterEntityChannel::Instance();
}

VR_ENTITY_CLASS(GroundCharacterEntity, GroundCharacterEntityData, "JX.Data.Level.GroundCharacterEntityData",
                IdentityOnly, &GroundCharacterEntitySetUpChannel, CharacterEntity, ModelEntity)

// Life cycle.

void GroundCharacterEntity::Initialize(const EntityData& data)
{
    CharacterEntity::Initialize(data);
    m_movementMode = 0;
    m_groundRayLength = GroundRayLength;
    // Data of another type still yields a record: the default-constructed one supplies the proxy
    // offset, volume and pivot.
    const CharacterEntityData fallback;
    const auto* found = dynamic_cast<const CharacterEntityData*>(&data);
    const CharacterEntityData& record = found != nullptr ? *found : fallback;
    m_proxyOffset = record.m_proxyOffset;
    m_proxyVolume = record.m_proxyVolume;
    m_yPivotOffset = record.m_yPivotOffset;
    // Zero does not follow the fall link, so this only clears the flag and leaves movement mode 0
    // as set above.
    SetFalling(0);
}

void GroundCharacterEntity::PostInitialize(const EntityData* data)
{
    CharacterEntity::PostInitialize(data);
    if (m_physicsComponent != nullptr) {
        // The character answers for the component from now on; the model part keeps only its
        // physics-system pointer for the force, velocity and mass queries.
        m_ownPhysics = m_physicsComponent;
        // Ownership moves with the pointer. This class releases and deletes the component through
        // m_ownPhysics, and keeping it in both members would give it two owners.
        m_physicsComponent = nullptr;
        m_ownPhysics->AddToWorld();
        m_ownPhysics->SetCollisionLayer(CollisionLayers::CharacterProxy);
    }
    // Creation and placement share one hold of the lock, so other users of the lock do not see the
    // new body before it has its position. The calls below take the lock again, so it has to nest.
    ScopedPhysicsLock lock;
    ComputeStandHeight();
    CreateCharacterBody();
    PlaceBody(data != nullptr ? data->m_worldMatrix : m_proposedWorldMatrix);
}

int32_t GroundCharacterEntity::Uninitialize()
{
    // The step subscription goes first, so that PreTickPhysics is not called on a character whose
    // body is already gone.
    EnablePreTickPhysics(false);
    // Its rigid body leaves the world with the component's system below.
    if (m_characterBody != nullptr)
        m_characterBody->RemoveReference();
    m_characterBody = nullptr;
    {
        ScopedPhysicsLock lock;
        if (m_proxyPhantom != nullptr) {
            if (kit::World* world = m_proxyPhantom->GetWorld())
                world->RemovePhantom(m_proxyPhantom);
            m_proxyPhantom->RemoveReference();
        }
        m_proxyPhantom = nullptr;
    }
    if (m_ownPhysics != nullptr) {
        m_ownPhysics->Release();
        delete m_ownPhysics;
    }
    m_ownPhysics = nullptr;
    // This pointer led into the system of the component just deleted, so it may not outlive it.
    m_physicsSystem = nullptr;
    return CharacterEntity::Uninitialize();
}

void GroundCharacterEntity::Enable(bool on)
{
    if (IsEnabled() == on)
        return;
    HeapScope scope(static_cast<int>(GetHeapId()));
    CharacterEntity::Enable(on);
    if (on)
        AddCharacterBodyToWorld();
    else
        RemoveCharacterBodyFromWorld();
    EnablePreTickPhysics(on);
}

void GroundCharacterEntity::ComputeStandHeight()
{
    // The bottom of the bounds lies at centre minus half extent. With a half extent of 0.9, a
    // centre of 0.8 and a pivot offset of 0.05, the bottom is at -0.1 and the stand height is
    // 0.15.
    const Aabb bounds = m_renderInstance != nullptr ? m_renderInstance->GetBounds() : Aabb{};
    m_standHeight = bounds.m_halfExtents.y - bounds.m_centre.y + m_yPivotOffset;
}

void GroundCharacterEntity::CreateCharacterBody()
{
    kit::RigidBody* primary = m_ownPhysics != nullptr ? m_ownPhysics->GetPrimaryRigidBody() : nullptr;
    if (primary == nullptr)
        return;
    // The asset's body serves as a template: shape, mass, friction, speed limit and inertia pass
    // to the character body, while the up axis, slope limit and maximum force are set here.
    kit::RigidBodyCinfo source;
    primary->GetCinfo(source);
    kit::CharacterRigidBodyCinfo info;
    info.m_shape = source.m_shape;
    info.m_mass = source.m_mass;
    info.m_friction = source.m_friction;
    info.m_maxLinearVelocity = source.m_maxLinearVelocity;
    info.m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    info.m_maxSlope = MaxSlope;
    info.m_maxForce = MaxForce;
    m_characterBody = kit::CharacterRigidBody::Create(info);
    // A failure here keeps the asset's own body in place and creates no phantom. The null
    // m_characterBody then makes placing, moving and adding the body do nothing.
    if (m_characterBody == nullptr)
        return;
    kit::RigidBody* body = m_characterBody->GetRigidBody();
    body->SetInertiaLocal(primary->GetInertiaLocal());
    body->SetMass(source.m_mass);
    {
        // The body takes the place of the asset's own, which would otherwise stand inside it
        // on the same layer and push it away.
        ScopedPhysicsLock lock;
        if (kit::PhysicsSystem* system = m_ownPhysics->GetSystem()) {
            // The extra reference keeps the old body alive while it leaves first the world and
            // then the system, either of which may drop the last other reference. After
            // RemoveReference below, primary must not be used.
            primary->AddReference();
            if (kit::World* world = primary->GetWorld())
                world->RemoveEntity(primary);
            const int32_t index = system->FindRigidBody(primary);
            if (index >= 0)
                system->RemoveRigidBodyAt(index);
            primary->RemoveReference();
        }
    }
    // From here the component's primary body is the character's, which is why releasing the
    // component in Uninitialize also takes this body out of the world.
    m_ownPhysics->SetPrimaryBody(body);
    body->SetMotionType(kit::MotionType::Dynamic, kit::EntityActivation::DoActivate,
                        kit::UpdateCollisionFilterOnEntityMode::FullCheck);
    {
        ScopedPhysicsLock lock;
        body->SetQualityType(kit::CollidableQualityType::Character);
    }
    CreateProxyPhantom();
}

void GroundCharacterEntity::CreateProxyPhantom()
{
    const Aabb bounds = m_renderInstance != nullptr ? m_renderInstance->GetBounds() : Aabb{};
    kit::BoxShape* box = kit::BoxShape::Create(
        {bounds.m_halfExtents.x, bounds.m_halfExtents.y, bounds.m_halfExtents.z, 0.0f}, PhantomConvexRadius);
    if (box == nullptr)
        return;
    m_phantomOffset = m_proxyOffset;
    kit::Transform transform;
    transform.m_translation = {m_phantomOffset.x, m_phantomOffset.y, m_phantomOffset.z, 0.0f};
    m_proxyPhantom = kit::ShapePhantom::Create(kit::PhantomType::SimpleShape, box, transform,
                                               static_cast<uint32_t>(CollisionLayers::NontraversableCheck));
    // The phantom holds the shape from here on. The reference from Create is given up before the
    // null test, so the box does not leak when no phantom could be made.
    box->RemoveReference();
    if (m_proxyPhantom == nullptr)
        return;
    kit::PropertyValue owner;
    owner.SetPointer(GetHandle());
    m_proxyPhantom->SetProperty(OwnerEntityProperty, owner);
    ScopedPhysicsLock lock;
    // Without a world the phantom is kept but not added; the release code asks it for its world
    // before removing it, so it handles that case.
    if (lock.GetWorld() != nullptr)
        lock.GetWorld()->AddPhantom(m_proxyPhantom);
}

// The body in the world.

bool GroundCharacterEntity::IsBodyInWorld() const
{
    return m_characterBody != nullptr && m_characterBody->GetRigidBody()->GetWorld() != nullptr;
}

Vector GroundCharacterEntity::ProxyOffsetIn(const Matrix& matrix) const
{
    // The offset is given in the character's own axes. An offset of (0, 1, 0) on a character whose
    // up axis points along (1, 0, 0) becomes (1, 0, 0) in the world.
    Vector offset = Vector::Scale(matrix.GetRight(), m_proxyOffset.x);
    offset = Vector::Sum(offset, Vector::Scale(matrix.GetUp(), m_proxyOffset.y));
    return Vector::Sum(offset, Vector::Scale(matrix.GetLook(), m_proxyOffset.z));
}

void GroundCharacterEntity::PlaceBody(const Matrix& matrix)
{
    if (m_characterBody == nullptr)
        return;
    ScopedPhysicsLock lock;
    kit::RigidBody* body = m_characterBody->GetRigidBody();
    kit::Transform transform = PhysicsObject::ToKitTransform(matrix);
    // MoveBody and SyncFromPhysics subtract this same offset to get from the body back to the
    // character's origin, so the three have to agree or the character drifts away from its body.
    transform.m_translation = ToKit(Vector::Sum(matrix.GetTranslation(), ProxyOffsetIn(matrix)));
    transform.m_translation.w = 0.0f;
    body->SetTransform(transform);
    if (body->GetWorld() != nullptr)
        body->Activate();
    // A body that has just been placed must not carry on with the speed it had at its former
    // position.
    body->SetLinearVelocity({});
}

void GroundCharacterEntity::AddCharacterBodyToWorld()
{
    AddBodyToWorld(m_characterBody != nullptr ? m_characterBody->GetRigidBody() : nullptr);
}

void GroundCharacterEntity::RemoveCharacterBodyFromWorld()
{
    RemoveBodyFromWorld(m_characterBody != nullptr ? m_characterBody->GetRigidBody() : nullptr);
}

void GroundCharacterEntity::AddBodyToWorld(kit::RigidBody* body)
{
    ScopedPhysicsLock lock;
    // Tested under the lock, so that no other holder of it can add the body between this test and
    // AddEntity.
    if (body == nullptr || body->GetWorld() != nullptr)
        return;
    Matrix world;
    // Placed before it is added, so the body does not enter the world at the spot where it last
    // left it.
    PlaceBody(GetWorldMatrix(world));
    body->SetLinearVelocity({});
    if (lock.GetWorld() != nullptr)
        lock.GetWorld()->AddEntity(body, kit::EntityActivation::DoActivate);
}

void GroundCharacterEntity::RemoveBodyFromWorld(kit::RigidBody* body)
{
    ScopedPhysicsLock lock;
    if (body == nullptr)
        return;
    if (kit::World* world = body->GetWorld())
        world->RemoveEntity(body);
}

// The physics step.

void GroundCharacterEntity::PreTickPhysics(float dt)
{
    // Returning this early leaves the collided entities and the accumulated impulse of a sleeping
    // AI as they are.
    if (IsAIPlayer() && m_aiActive == 0)
        return;
    HeapScope scope(static_cast<int>(GetHeapId()));
    m_collidedEntities.Clear();
    if (IsBodyInWorld()) {
        // The order matters: AlignToGravity turns the axes and adds the gravity impulse, MoveBody
        // uses both for the offset and the velocity, and OrientBody then gives the body the turned
        // axes.
        if (m_rigidBodyLock == 0)
            AlignToGravity();
        MoveBody(dt);
        OrientBody();
    } else {
        PlaceBody(m_proposedWorldMatrix);
    }
    // In the world MoveBody has already used the impulse. Out of it the impulse is dropped, so it
    // does not pile up and act all at once on return.
    m_accumulatedImpulse = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

void GroundCharacterEntity::AlignToGravity()
{
    const Vector target = Vector::Normalize(Vector::Negate(m_gravity));
    const Vector up = m_proposedWorldMatrix.GetUp();
    // Both vectors are of unit length, so for small tilts this is about the squared angle in
    // radians: a tilt of 0.003 gives 0.000009 and is left alone, one of 0.1 gives about 0.01 and
    // is turned. An upright character gets the gravity impulse only while it falls.
    const bool reorient = Vector::Subtract(target, up).LengthSquared() > GravityAlignTolerance;
    if (!reorient && m_falling != 1)
        return;
    {
        ScopedPhysicsLock lock;
        AddImpulse(Vector::Scale(m_gravity, m_mass));
    }
    if (!reorient)
        return;
    // Each step closes a fixed share of the gap, so the turn slows as it nears the target: at 10
    // degrees away one step turns about 0.43 degrees.
    const Vector newUp = Vector::Normalize(Vector::Lerp(up, target, GravityAlignRate));
    const Vector look = Vector::Normalize(m_proposedWorldMatrix.GetLook());
    // The two cross products remove the part of the old look that lies along the new up. The axes
    // stay perpendicular and the heading is kept while the character tilts.
    const Vector right = Vector::Normalize(Vector::Cross(look, newUp));
    const Vector newLook = Vector::Normalize(Vector::Cross(newUp, right));
    m_proposedWorldMatrix.SetOrientation(newUp, newLook);
}

void GroundCharacterEntity::MoveBody(float dt)
{
    const Vector offset = ProxyOffsetIn(m_proposedWorldMatrix);
    // A record without "Mass" reads 0: the impulse then moves nothing (TakeImpulseVelocity).
    const Vector extra = Vector::Scale(TakeImpulseVelocity(), dt);
    const Vector base = Vector::Subtract(FromKit(m_characterBody->GetPosition()), offset);
    // No step, no velocity: the body keeps the one it has.
    if (dt > 0.0f) {
        // The velocity covers the whole gap in one step. With the base at x 2.0, the proposed x at
        // 2.1 and dt 0.05, the gap of 0.1 gives 2 units a second; an impulse velocity of 1 adds
        // 0.05 to the gap and makes it 3.
        const Vector toward = Vector::Sum(Vector::Subtract(m_proposedWorldMatrix.GetTranslation(), base), extra);
        const Vector velocity = Vector::Scale(toward, 1.0f / dt);
        m_characterBody->SetLinearVelocity({velocity.x, velocity.y, velocity.z, 0.0f}, BodyTimeStep);
    }
    ScopedPhysicsLock lock;
    // The displacement now lives in the velocity, so the matrix goes back to where the body still
    // stands; SyncFromPhysics moves it on after the step. When dt is 0 the requested displacement
    // is dropped here.
    m_proposedWorldMatrix.SetTranslationFromVector(Vector::Subtract(FromKit(m_characterBody->GetPosition()), offset));
}

void GroundCharacterEntity::OrientBody()
{
    ScopedPhysicsLock lock;
    kit::RigidBody* body = m_characterBody->GetRigidBody();
    kit::Transform transform = PhysicsObject::ToKitTransform(m_proposedWorldMatrix);
    // Only the rotation is taken over. Writing the proposed position as well would teleport the
    // body instead of letting its velocity carry it.
    transform.m_translation = body->GetPosition();
    body->SetTransform(transform);
}

void GroundCharacterEntity::SyncFromPhysics()
{
    // The same test as in PreTickPhysics: a character that was not moved before the step is not
    // read back after it. The base class commits in either case.
    const bool sleeping = IsAIPlayer() && m_aiActive == 0;
    if (!sleeping && IsBodyInWorld()) {
        // Where the step left the body: the next request is measured from here, so a walk
        // keeps the speed it asks for.
        ScopedPhysicsLock lock;
        m_proposedWorldMatrix.SetTranslationFromVector(
            Vector::Subtract(FromKit(m_characterBody->GetPosition()), ProxyOffsetIn(m_proposedWorldMatrix)));
    }
    CharacterEntity::SyncFromPhysics();
}

Vector GroundCharacterEntity::GetLinearVelocity() const
{
    if (m_characterBody == nullptr)
        return Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const kit::Vector4 v = m_characterBody->GetLinearVelocity();
    return Vector(v.x, v.y, v.z, 0.0f);
}

void GroundCharacterEntity::Reset(const Matrix& matrix, bool restartStateMachine)
{
    CharacterEntity::Reset(matrix, restartStateMachine);
    // Runs after the base class, whose reset comes first, and also clears the body's velocity, so
    // earlier motion does not continue from the new place.
    PlaceBody(m_proposedWorldMatrix);
}

void GroundCharacterEntity::DebugRender()
{
    CharacterEntity::DebugRender();
    // Looked up on each call, so a change of the setting shows at the next drawing. A missing
    // value counts as off.
    RegistryValue* value = GetRegistry().FindValue("Character", "RenderTraversableRays");
    if (value != nullptr && value->GetBool() && m_proxyPhantom != nullptr)
        DebugDrawCollidable(0xFFFFFFFFu, m_proxyPhantom);
}

// Modes and falling.

void GroundCharacterEntity::SetJumpMode(int32_t on)
{
    // Zero gives mode 0 from whatever mode was set, including the fall mode, and does not touch
    // m_falling.
    m_movementMode = on != 0 ? ModeJump : 0;
    if (on == 0)
        m_jumpVelocity = 0.0f;
    m_subclassWord = 0;
}

void GroundCharacterEntity::SetFalling(int32_t value)
{
    StateMachine* machine = GetStateMachine();
    State* state = machine != nullptr ? machine->GetCurrentState() : nullptr;
    // m_falling holds only 0 or 1, so a value such as 2 differs from it each time: it follows the
    // link, yet leaves the flag at 0 and the movement mode as it was. A repeated 1 does not follow
    // the link again.
    if (state != nullptr && value != static_cast<int32_t>(m_falling) && value != 0) {
        const char* name = state->GetName();
        if (name == nullptr || (std::strcmp(name, "Fall") != 0 && std::strcmp(name, "Die") != 0)) {
            ScriptManager& scripts = ScriptManager::Instance();
            // The script call runs in this entity's own script context, and each push needs its
            // pop. The flag is still the old one while the script runs.
            scripts.PushContext(&GetObjectScript());
            scripts.CallFunction("FollowLink_Engine", "s", "fall");
            scripts.PopContext();
        }
    }
    // Clearing the flag does not leave the fall mode; that takes a call to one of the mode
    // setters.
    m_falling = value == 1 ? 1 : 0;
    if (m_falling == 1)
        SetFallMode();
}

// The ground probe of the anim trees.

Matrix CharacterEntity::ProbeGround(CharacterEntity* character, const Matrix& matrix)
{
    const Vector position = matrix.GetTranslation();
    Vector ground = position;
    Vector normal = matrix.GetUp();
    // Only a ground character has a stand height and a ground ray; any other keeps the
    // given position and up row.
    if (auto* walker = dynamic_cast<GroundCharacterEntity*>(character)) {
        Matrix proposed;
        const Vector up = walker->GetProposedWorldMatrix(proposed).GetUp();
        const Vector down = Vector::Negate(up);
        // The first ray looks below the position, the second above it. With up along y and the
        // position at y 1.0, the first runs from 1.0 to -2.5 and the second from 4.0 down to 1.0,
        // which finds ground the character has sunk beneath.
        const Vector second = Vector::Sum(position, Vector::Scale(up, GroundCharacterEntity::SecondGroundRayLength));
        const struct
        {
            Vector m_from;
            float m_length;
        } rays[] = {{position, walker->GetGroundRayLength()}, {second, GroundCharacterEntity::SecondGroundRayLength}};
        for (const auto& ray : rays) {
            Vector hit;
            Vector hitNormal;
            float distance = 0.0f;
            if (SceneManager::Instance().CastRay(ray.m_from, CollisionLayers::UserRaycast, down, hit, hitNormal,
                                                 distance, ray.m_length, nullptr,
                                                 walker->GetTraversableLayerString())) {
                // The hit is where the feet belong, so the origin goes one stand height above it:
                // a hit at y 0 with a stand height of 0.9 gives 0.9. The first ray that hits
                // decides, and if both miss, the given position and up stay.
                ground = Vector::Sum(hit, Vector::Scale(up, walker->GetStandHeight()));
                normal = hitNormal;
                break;
            }
        }
    }
    Matrix result = matrix;
    // The look is rebuilt from the kept right row and the ground normal, so the matrix tilts with
    // the slope and keeps its facing. A right of (1, 0, 0) on level ground gives a look of (0, 0,
    // 1).
    result.SetOrientation(normal, Vector::Cross(matrix.GetRight(), normal));
    result.SetTranslationFromVector(ground);
    return result;
}
