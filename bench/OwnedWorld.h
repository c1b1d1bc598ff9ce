#pragma once

#include "core/DynamicEntityID.h"
#include "core/NamedHeapManager.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServiceTable.h"
#include "physics/CollisionLayers.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

#include <memory>
#include <vector>

// The physics manager's world as the world benchmarks use it: the game's heaps, the engine
// and the scene wired to the manager, gravity, a fixed ground on the environment layer, and
// every body owned by an entity of its own (the game's queries read a body's owner).
struct OwnedWorld
{
    class Owner final : public Entity { };

    std::vector<std::unique_ptr<Owner>> owners;
    platform::kit::World* world = nullptr;

    explicit OwnedWorld(float margin)
    {
        NamedHeapManager::Instance().CreateGameHeaps();
        InstallService(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        SceneManager::Instance().Initialize();
        PhysicsWorldManager& manager = *GetPhysicsWorldManager();
        manager.Initialize();
        manager.CreateWorld();
        manager.SetWorldGravity(Vector(0.0f, -9.8f, 0.0f, 0.0f));
        world = manager.GetWorld();

        platform::kit::BoxShape* ground = platform::kit::BoxShape::Create({200.0f, 0.5f, 200.0f, 0.0f}, margin);
        platform::kit::RigidBodyCinfo groundInfo;
        groundInfo.m_shape = ground;
        groundInfo.m_motionType = platform::kit::MotionType::Fixed;
        groundInfo.m_position = {0.0f, -0.5f, 0.0f, 0.0f};
        groundInfo.m_collisionFilterInfo = CollisionLayers::EnvironmentFixed;
        Add(groundInfo);
        ground->RemoveReference();
    }

    // A body of the description in the world, owned by a new entity.
    platform::kit::RigidBody* Add(const platform::kit::RigidBodyCinfo& info)
    {
        platform::kit::RigidBody* body = platform::kit::RigidBody::Create(info);
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        auto owner = std::make_unique<Owner>();
        owner->Initialize(data);
        platform::kit::PropertyValue value;
        value.SetPointer(EntityHandle::Register(owner.get(), data.m_id));
        body->SetProperty(OwnerEntityProperty, value);
        owners.push_back(std::move(owner));
        world->AddEntity(body);
        body->RemoveReference();
        return body;
    }
};
