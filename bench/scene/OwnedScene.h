#pragma once

#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "physics/PhysicsAsset.h"
#include "physics/PhysicsWorldManager.h"

#include <cstdint>
#include <memory>
#include <vector>

// What one benchmark adds to the headless scene: its entities, its "Physics" assets and the
// physics world. All of it goes when the benchmark ends, so that no other benchmark of the
// same executable casts or steps against it.
struct OwnedScene
{
    std::vector<std::unique_ptr<Entity>> entities;
    std::vector<std::vector<uint8_t>> physicsAssets;

    OwnedScene() = default;
    OwnedScene(const OwnedScene&) = delete;
    OwnedScene& operator=(const OwnedScene&) = delete;
    ~OwnedScene()
    {
        while (!entities.empty()) {
            Entity* entity = entities.back().get();
            if (EntityHandle* handle = EntityHandle::Get(entity->GetEntityID()))
                SceneManager::Instance().RemoveEntity(handle);
            entity->Uninitialize();
            EntityHandle::ClearHandle(entity->GetEntityID());
            entities.pop_back();
        }
        GetPhysicsWorldManager()->DestroyWorld();
        for (std::vector<uint8_t>& bytes : physicsAssets)
            PhysicsAsset::Unload(AssetOf(bytes));
    }

    // Loads the bytes as a "Physics" asset kept until the scene goes; their address.
    uint8_t* LoadPhysics(std::vector<uint8_t> bytes)
    {
        physicsAssets.push_back(std::move(bytes));
        PhysicsAsset::Load(AssetOf(physicsAssets.back()));
        return physicsAssets.back().data();
    }

private:
    static AssetData AssetOf(std::vector<uint8_t>& bytes)
    {
        AssetData asset;
        asset.m_cpu = bytes.data();
        asset.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return asset;
    }
};
