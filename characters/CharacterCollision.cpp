#include "characters/CharacterEntity.h"

#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "physics/CollisionEntity.h"
#include "physics/CollisionLayers.h"
#include "script/State.h"
#include "script/StateMachine.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr int16_t UserRaycastLayer = 11;

} // namespace

bool CharacterEntity::CanTraverse(EntityHandle* hit) const
{
    Entity* entity = hit != nullptr ? hit->GetEntity() : nullptr;
    if (entity == nullptr || entity->IsA(CharacterEntity::TypeDescriptor()))
        return false;
    uint32_t type = 0;
    if (const auto* collision = dynamic_cast<const CollisionEntity*>(entity))
        type = static_cast<uint32_t>(collision->GetTraversableType());
    bool restricted = m_stunned != 0;
    if (!restricted && m_reactionOnGround != 0) {
        const StateMachine* machine = GetStateMachine();
        const State* state = machine != nullptr ? machine->GetCurrentState() : nullptr;
        restricted =
            state != nullptr && state->GetName() != nullptr && std::strcmp(state->GetName(), "HeavyReact") == 0;
    }
    const uint32_t flags = restricted ? m_traversableFlags & TraversableGroundKinds : m_traversableFlags;
    return (flags & type) != 0;
}

bool CharacterEntity::FindGround(const Vector& from, float maxDistance, Vector& outPoint, Vector& outNormal) const
{
    Vector point;
    Vector normal;
    float distance = 0.0f;
    EntityHandle* hit = nullptr;
    if (!GetSceneManager().CastRay(from, UserRaycastLayer, Vector(0.0f, -1.0f, 0.0f, 0.0f), point, normal, distance,
                                   maxDistance, &hit, m_traversableLayers) ||
        hit == nullptr)
        return false;
    outPoint = point;
    outNormal = normal;
    return CanTraverse(hit);
}

bool CharacterEntity::InTrigger(const char* name) const
{
    if (name == nullptr)
        return false;
    for (int32_t i = 0; i < m_occupiedTriggers.GetSize(); ++i) {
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
