/*
 * Places a marker at its record's world matrix, after the base entity's own initialization.
 */
#include "characters/cameras/MarkerEntity.h"

VR_ENTITY_CLASS(MarkerEntity, MarkerEntityData, MarkerEntityData::TypeName, Engine, nullptr)

void MarkerEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    PlaceAt(data.m_worldMatrix);
}
