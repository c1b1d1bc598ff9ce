/*
 * Starts a manager entity under a fresh dynamic id and, at the end, frees its lists before the
 * base entity is uninitialised.
 */
#include "game/ManagerEntity.h"

#include "core/DynamicEntityID.h"
#include "engine/entity/EntityData.h"

ManagerEntity::ManagerEntity() = default;

ManagerEntity::~ManagerEntity() = default;

void ManagerEntity::Setup()
{
    EntityData data;
    DynamicEntityID::MakeDynamic(data.m_id);
    Entity::Initialize(data);
}

int32_t ManagerEntity::Uninitialize()
{
    FreeLists();
    return Entity::Uninitialize();
}
