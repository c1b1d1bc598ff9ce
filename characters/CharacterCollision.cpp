/*
 * Decides what ground a character can stand on, which triggers it occupies, and how contacts and
 * explosions reach its event channel. FindGround casts a ray and lets CanTraverse judge the entity
 * it hit. Contacts and explosions are packed into a fixed-size block and sent as named events,
 * whose receivers must read the arguments in the order they were packed.
 */
#include "characters/CharacterEntity.h"

#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "physics/CollisionEntity.h"
#include "physics/CollisionLayers.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsSystemObject.h"
#include "script/State.h"
#include "script/StateMachine.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr int16_t UserRaycastLayer = 11;

bool HasMass(Entity* entity)
{
    // The cast gives null for a missing component as well as for one of another kind, so both
    // count as having no mass.
    auto* physics = entity != nullptr ? dynamic_cast<PhysicsObject*>(entity->GetPhysicsComponent()) : nullptr;
    return physics != nullptr && physics->GetMass() > 0.0f;
}

} // namespace

bool CharacterEntity::CanTraverse(EntityHandle* hit) const
{
    Entity* entity = hit != nullptr ? hit->GetEntity() : nullptr;
    // Another character is never ground, whatever the flags say.
    if (entity == nullptr || entity->IsA(CharacterEntity::TypeDescriptor()))
        return false;
    uint32_t type = 0;
    if (const auto* model = dynamic_cast<const ModelEntity*>(entity))
        type = static_cast<uint32_t>(model->GetTraversableType());
    else if (const auto* collision = dynamic_cast<const CollisionEntity*>(entity))
        type = static_cast<uint32_t>(collision->GetTraversableType());
    // A stunned character is restricted at once; one reacting on the ground is restricted only
    // while its state machine is in the state HeavyReact. A missing machine, state or name leaves
    // it unrestricted.
    bool restricted = m_stunned != 0;
    if (!restricted && m_reactionOnGround != 0) {
        const StateMachine* machine = GetStateMachine();
        const State* state = machine != nullptr ? machine->GetCurrentState() : nullptr;
        restricted =
            state != nullptr && state->GetName() != nullptr && std::strcmp(state->GetName(), "HeavyReact") == 0;
    }
    // Restriction can only remove kinds. For example, with flags 0110 and ground kinds 0010 in
    // binary, a surface of type 0100 passes normally but fails when restricted. A type of 0 fails
    // in both cases.
    const uint32_t flags = restricted ? m_traversableFlags & TraversableGroundKinds : m_traversableFlags;
    return (flags & type) != 0;
}

bool CharacterEntity::FindGround(const Vector& from, float maxDistance, Vector& outPoint, Vector& outNormal) const
{
    Vector point;
    Vector normal;
    float distance = 0.0f;
    EntityHandle* hit = nullptr;
    if (!SceneManager::Instance().CastRay(from, UserRaycastLayer, Vector(0.0f, -1.0f, 0.0f, 0.0f), point, normal,
                                          distance, maxDistance, &hit, m_traversableLayers) ||
        hit == nullptr)
        return false;
    // The outputs are written before the surface is judged, so a false result may still carry the
    // point and normal of a surface that was hit but cannot be traversed. When the ray hits
    // nothing they stay untouched.
    outPoint = point;
    outNormal = normal;
    return CanTraverse(hit);
}

bool CharacterEntity::InTrigger(const char* name) const
{
    if (name == nullptr)
        return false;
    for (int32_t i = 0; i < m_occupiedTriggers.GetSize(); ++i) {
        // A handle whose entity has gone resolves to null and is skipped, as is a trigger without
        // a name. The comparison ignores case.
        const Entity* trigger = m_occupiedTriggers[i] != nullptr ? m_occupiedTriggers[i]->GetEntity() : nullptr;
        if (trigger != nullptr && trigger->GetName() != nullptr && strcasecmp(trigger->GetName(), name) == 0)
            return true;
    }
    return false;
}

EntityHandle* CharacterEntity::FindFirstTrigger() const
{
    return m_occupiedTriggers.GetSize() > 0 ? m_occupiedTriggers[0] : nullptr;
}

void CharacterEntity::SetActiveCombatVolumes(int32_t mode, const int32_t* ids, int32_t count)
{
    (void)mode;
    (void)ids;
    (void)count;
}

bool CharacterEntity::ResendsContactWith(Entity* other) const
{
    return HasMass(other);
}

void CharacterEntity::OnCollisionDetected(EntityHandle* self, EntityHandle* other, Vector position, Vector normal,
                                          float distance, float projectedVelocity, int32_t ownBody, int32_t otherBody)
{
    Entity* entity = other != nullptr ? other->GetEntity() : nullptr;
    if (entity == nullptr || m_channel == nullptr)
        return;
    const bool character = entity->IsA(CharacterEntity::TypeDescriptor());
    // Contacts with characters are reported regardless of mass; other entities must pass
    // ResendsContactWith, so massless scenery sends no event.
    if (!character && !ResendsContactWith(entity))
        return;
    // The whole block is sent, not just the packed part, so it is zeroed first to keep the unused
    // tail defined.
    alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, self);
    EventArgs::PackPointer(writer, other);
    EventArgs::PackVector(writer, position);
    EventArgs::PackVector(writer, normal);
    EventArgs::PackFloat(writer, distance);
    // Only the model event carries the projected velocity. In the character event the two body
    // numbers follow the distance directly, so the two events need different readers.
    if (!character)
        EventArgs::PackFloat(writer, projectedVelocity);
    EventArgs::PackInt(writer, ownBody);
    EventArgs::PackInt(writer, otherBody);
    m_channel->SendEvent(character ? "OnCharacterCollisionDetected" : "OnModelCollisionDetected", block, sizeof(block));
}

void CharacterEntity::ApplyExplosion(EntityHandle* source, const ExplosionRecord& explosion)
{
    // Without a physics system nothing happens at all, and the damage event is not sent either.
    if (m_physicsSystem == nullptr)
        return;
    Matrix world;
    // The offset runs from the explosion to the character, so the impulse pushes away from the
    // blast. Its strength does not fall with distance: an offset of (3, 0, 4) and a magnitude of
    // 10 give (6, 0, 8), w being 0.
    const Vector offset = Vector::Subtract(GetWorldMatrix(world).GetTranslation(), explosion.m_point);
    const Vector impulse = Vector::Scale(Vector::Normalize(offset), explosion.m_magnitude);
    m_physicsSystem->ApplyForce(impulse, ExplosionForceTime);
    // The push has already been applied at this point; a missing channel only suppresses the
    // event.
    if (m_channel == nullptr)
        return;
    alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackPointer(writer, GetHandle());
    EventArgs::PackPointer(writer, source);
    EventArgs::PackVector(writer, offset);
    EventArgs::PackVector(writer, impulse);
    EventArgs::PackFloat(writer, explosion.m_damage);
    m_channel->SendEvent("OnAreaOfEffectDamage", block, sizeof(block));
}
