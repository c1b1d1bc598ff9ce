/*
 * Prepares a test scene that contains the default inventory, a game object and a freshly built
 * campaign table. SetUp writes the inventory entities into a payload in memory, loads it as a
 * scene asset and then rebuilds the campaign lists, and TearDown undoes this before the base
 * fixture takes down the scene services. Tests can look up the inventory, take named entities out
 * of the scene or add sectors that the fixture owns.
 */
#pragma once

#include "core/DynamicEntityID.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SectorEntity.h"
#include "game/CampaignTable.h"
#include "game/KTGame.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/InventoryDatabase.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "support/InventoryDocumentWriter.h"
#include "support/SceneTestFixture.h"
#include "support/SceneWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A scene with the default inventory scene loaded and a fresh campaign.
class CampaignSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The game object holds a handle: it comes after the handle map's reset.
        m_game = std::make_unique<KTGame>();
        GameplayEntityTypes::Catalogue();
        // The database is a singleton that outlives a single test, so it is emptied before the
        // scene fills it and again in TearDown.
        InventoryDatabase::Instance().UnInitialize();
        // The inventory types are registered before the payload is loaded, because the scene
        // contains entities of these types. Register takes a non-const pointer, hence the cast.
        for (const EntityTypeFactory* type :
             {InventoryItemEntity::TypeDescriptor(), FlightEngineInventoryItemEntity::TypeDescriptor(),
              ShieldInventoryItemEntity::TypeDescriptor(), WeaponInventoryItemEntity::TypeDescriptor(),
              DroidInventoryItemEntity::TypeDescriptor(), InventoryEntity::TypeDescriptor()})
            EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(type));
        SceneWriter scene;
        InventorySceneWriter::AddEntities(scene);
        m_payload = scene.WritePayload();
        SceneAsset::Load(Asset());
        SceneManager::Instance().ProcessPendingScenes();
        // Both lists have to be empty here, since BuildCampaignTable keeps a table that is already
        // whole, along with any progress left in it.
        ProgressionManager::Instance().DeleteLevelSelections();
        StatsManager::Instance().DeleteLevelStats();
        BuildCampaignTable();
    }

    void TearDown() override
    {
        ProgressionManager::Instance().DeleteLevelSelections();
        StatsManager::Instance().DeleteLevelStats();
        m_sectors.clear();
        SceneAsset::Unload(Asset());
        InventoryDatabase::Instance().UnInitialize();
        // The game holds an entity handle, so it goes before the base fixture tears down what lies
        // behind the handles.
        m_game.reset();
        SceneTest::TearDown();
    }

    // The result only points into m_payload and owns nothing. The bytes must stay unchanged from
    // the load in SetUp until the unload in TearDown.
    AssetData Asset()
    {
        AssetData data;
        data.m_cpu = m_payload.data();
        data.m_cpuSize = static_cast<uint32_t>(m_payload.size());
        return data;
    }

    // Gives null both when the name is not in the scene and when the entity found is of another
    // type.
    static InventoryEntity* Inventory()
    {
        EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(InventorySceneWriter::InventoryName);
        return handle != nullptr ? dynamic_cast<InventoryEntity*>(handle->GetEntity()) : nullptr;
    }

    // Takes the named entity out of the scene (it stays alive with the scene asset).
    static void Remove(const char* name)
    {
        EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(name);
        // A failed assertion here only leaves this helper; the calling test carries on.
        ASSERT_NE(handle, nullptr) << name;
        SceneManager::Instance().RemoveEntity(handle);
    }

    // The fixture keeps ownership, and the returned pointer stays valid until TearDown: growth of
    // m_sectors moves the owning pointers, not the entities.
    SectorEntity* AddSector(const std::string& name)
    {
        SectorEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name.c_str());
        std::snprintf(data.m_databaseName, sizeof(data.m_databaseName), "%s", name.c_str());
        data.m_sectorIndex = 1;
        std::unique_ptr<Entity> entity(SectorEntity::TypeDescriptor()->CreateEntity());
        entity->Initialize(data);
        // The handle is registered under the new id first, because the next line fetches it by
        // that id to put the sector into the scene.
        EntityHandle::Register(entity.get(), data.m_id);
        SceneManager::Instance().AddEntity(EntityHandle::Get(data.m_id));
        m_sectors.push_back(std::move(entity));
        return static_cast<SectorEntity*>(m_sectors.back().get());
    }

    std::vector<uint8_t> m_payload;
    std::vector<std::unique_ptr<Entity>> m_sectors;
    std::unique_ptr<KTGame> m_game;
};
