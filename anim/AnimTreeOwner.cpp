/*
 * Gives the neutral default answers about tree owners, used when the service table supplies no
 * others.
 */
#include "anim/AnimTreeOwner.h"

#include "anim/ModelEntity.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/services/ServiceTable.h"

namespace {

constexpr const char* CharacterTypeName = "JX.Data.Level.CharacterEntityData";

AnimTreeOwnerServices g_defaults;

} // namespace

bool AnimTreeOwnerServices::IsCharacter(const Entity& entity)
{
    EntityTypeFactory* type = nullptr;
    // Looks the type up by name on each call; while no such type is registered, no entity counts
    // as a character.
    return EntityTypeRegistry::Find(CharacterTypeName, type) && type != nullptr && entity.IsA(type);
}

bool AnimTreeOwnerServices::IsHumanPlayer(const Entity&)
{
    return false;
}

bool AnimTreeOwnerServices::ProbeGround(Entity&, Matrix&)
{
    return false;
}

void AnimTreeOwnerServices::SyncFromPhysics(Entity& entity)
{
    // The cast filters by the entity's real type, so an entity that is not a model is left alone.
    if (auto* model = dynamic_cast<ModelEntity*>(&entity))
        model->SyncFromPhysics();
}

void AnimTreeOwnerServices::DrawAxes(const Matrix&, float)
{ }

AnimTreeOwnerServices& AnimTreeOwnerServices::Instance()
{
    return ServiceOf(&ServiceTable::m_animTreeOwners, []() -> AnimTreeOwnerServices& { return g_defaults; });
}
