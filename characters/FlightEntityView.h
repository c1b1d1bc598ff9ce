#pragma once

#include "anim/ModelEntity.h"
#include "characters/CharacterEntity.h"
#include "core/Vector.h"
#include "engine/entity/EntityHandle.h"

// How the craft's AI reads other entities: by their type descriptors, which a class answers
// for its own bases only, so the cast they allow is safe and costs one virtual call where a
// dynamic cast would compare type names along the hierarchy.
namespace FlightEntityView {

inline Entity* EntityOf(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

template <typename T> T* As(Entity* entity)
{
    return entity != nullptr && entity->IsA(T::TypeDescriptor()) ? static_cast<T*>(entity) : nullptr;
}

// The centre of its world bounds; its position when it is not a model.
inline Vector CentreOf(Entity* entity)
{
    if (ModelEntity* model = As<ModelEntity>(entity))
        return model->GetWorldBoundsCentre();
    return entity->GetPosition();
}

// A character's velocity as it reports it, a model's body's, else zero.
inline Vector VelocityOf(Entity* entity)
{
    if (const CharacterEntity* character = As<CharacterEntity>(entity))
        return character->GetLinearVelocity();
    if (ModelEntity* model = As<ModelEntity>(entity))
        return model->GetLinearVelocity();
    return Vector::ZeroVector;
}

} // namespace FlightEntityView
