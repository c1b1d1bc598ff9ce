/*
 * Builds a small scene in which scenario code can run against light entities. SetUp clears the
 * shared singletons, installs the services and puts a scenario manager into the scene. Tests then
 * add craft, checkpoints and triggers, which all go through Place: it starts the entity, registers
 * its handle, adds it to the scene and keeps both a stop callback and the ownership. TearDown
 * walks back through this, from the manager to the entities and then the services. Entities are
 * found by handle, looked up from their ID, so a handle must be registered before HandleOf is of
 * use.
 */
#pragma once

#include "characters/CharacterEntity.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/Player.h"
#include "core/DynamicEntityID.h"
#include "core/Random.h"
#include "engine/app/Engine.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServiceTable.h"
#include "game/GameScriptServices.h"
#include "game/ScenarioManager.h"
#include "game/ScenarioRadar.h"
#include "gameplay/CheckpointEntity.h"
#include "gameplay/TriggerEntity.h"
#include "script/ScriptWorldServices.h"
#include "support/RecordingServices.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Stand-ins set up with the entity base only, at a fixed world matrix.

// A flight craft with a player of the kind.
class StubCraft : public FlightCharacterEntity {
public:
    explicit StubCraft(int32_t kind)
    {
        m_player = new Player();
        m_player->SetKind(kind);
    }
    void Start(const EntityData& data)
    {
        // The qualified call bypasses virtual dispatch, so no Initialize override of the character
        // classes runs; Stop undoes just this part.
        Entity::Initialize(data);
        m_world = data.m_worldMatrix;
    }
    void Stop() { Entity::Uninitialize(); }
    // Answers from the matrix stored by Start, so proposing a new matrix does not move the craft;
    // tests of a move have to read the proposed matrix.
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        out = m_world;
        return out;
    }
    bool IsLocalNetworkObject() const override { return m_local; }

    Matrix m_world = Matrix::Identity;
    // Public, so a test can clear it and have the craft report itself as not local.
    bool m_local = true;
};

class StubCheckpoint : public CheckpointEntity {
public:
    void Start(const EntityData& data)
    {
        Entity::Initialize(data);
        // The place goes to the base class here, where StubCraft keeps a matrix of its own.
        PlaceAt(data.m_worldMatrix);
    }
    void Stop() { Entity::Uninitialize(); }
};

class StubTrigger : public TriggerEntity {
public:
    void Start(const EntityData& data)
    {
        Entity::Initialize(data);
        PlaceAt(data.m_worldMatrix);
    }
    void Stop() { Entity::Uninitialize(); }
};

// The game's world services with the local player's character chosen by the test.
// The kinds of the HUD radar's used blips bound to the handle, in blip order.
inline std::vector<int32_t> RadarKindsOf(EntityHandle* handle)
{
    std::vector<int32_t> kinds;
    UIRadar* radar = UIManager::Instance().GetRadar();
    // One handle may have several blips, hence a list; it stays empty when none is bound.
    for (int32_t i = 0; i < UIRadar::EntityBlipCount; ++i) {
        const UIEntityRadarComponent& blip = radar->GetEntityBlip(i);
        if (blip.IsInUse() && blip.GetEntityHandle() == handle)
            kinds.push_back(blip.GetBlipKind());
    }
    return kinds;
}

class ScenarioTestWorld : public GameWorldServices {
public:
    EntityHandle* GetLocalPlayerCharacter() const override { return m_localPlayer; }

    // Null until a test sets it, which stands for having no local player character.
    EntityHandle* m_localPlayer = nullptr;
};

// A scene with the character types entered, the test's world services and game services, and
// a scenario manager named "VR Scenario Manager" in it (made by NewManager).
class ScenarioTest : public ::testing::Test {
protected:
    static constexpr const char* ManagerName = "VR Scenario Manager";

    void SetUp() override
    {
        ResetAll();
        m_services = std::make_unique<RecordingServices>();
        m_services->Install(m_slots);
        EntityTypeRegistry::Init();
        // Register takes a mutable pointer while TypeDescriptor hands out a const one.
        EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(CharacterEntity::TypeDescriptor()));
        // Set after Install, so these two slots hold the fixture's own objects whatever was put
        // there before.
        InstallService(&ServiceTable::m_scriptWorld, &m_world);
        InstallService(&ServiceTable::m_scriptGame, &m_game);
        // A fixed seed makes the random draws of a test the same on each run.
        Random::GetShared() = Random(1);
        // Called from SetUp and not from a constructor, so the override of a derived fixture is
        // reached.
        m_manager = NewManager();
        // The record brings a fresh ID, and the handle is registered under the manager's ID, so
        // this comes before Register.
        m_manager->Initialize(Record(ManagerName, 0, 0, 0));
        EntityHandle* handle = EntityHandle::Register(m_manager.get(), m_manager->GetEntityID());
        SceneManager::Instance().AddEntity(handle);
    }

    void TearDown() override
    {
        // A test may have taken the manager down itself and left null here.
        if (m_manager != nullptr) {
            SceneManager::Instance().RemoveEntity(EntityHandle::Get(m_manager->GetEntityID()));
            m_manager->Uninitialize();
            m_manager.reset();
        }
        // The callbacks hold raw pointers into m_entities, so they run before that list is
        // cleared.
        for (auto& stop : m_stops)
            stop();
        m_stops.clear();
        // The radar outlives the test: the blips of its entities go with them.
        for (const auto& entity : m_entities)
            if (EntityHandle* handle = EntityHandle::Get(entity->GetEntityID()))
                RemoveTrackedEntityFromRadar(handle);
        m_entities.clear();
        // The slots point at members of this fixture, which are about to be destroyed.
        InstallService(&ServiceTable::m_scriptWorld, nullptr);
        InstallService(&ServiceTable::m_scriptGame, nullptr);
        Engine::ResetForTests();
        // The slots are restored while the recording services still exist, so none is left
        // pointing at a destroyed object.
        m_slots.Restore();
        m_services.reset();
        ResetAll();
        EntityTypeRegistry::Shutdown();
    }

    virtual std::unique_ptr<ScenarioManager> NewManager() { return std::make_unique<ScenarioManager>(); }

    static void ResetAll()
    {
        SceneManager::ResetForTests();
        Engine::ResetForTests();
        GameNetworkChannel::ResetForTests();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        // Last, after the scene that was given these handles.
        EntityHandleMap::ResetForTests();
    }

    static EntityData Record(const char* name, float x, float y, float z)
    {
        EntityData data;
        // A new ID for each record keeps entities apart even when they share a name.
        DynamicEntityID::MakeDynamic(data.m_id);
        // A name longer than the buffer is cut and still terminated.
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        data.m_lookupFlag = 1;
        data.m_worldMatrix = Matrix::Identity;
        data.m_worldMatrix.SetTranslationFromVector(MakeVector(x, y, z));
        return data;
    }

    // The entity started from its record, bound to its handle and in the scene.
    template <typename T> T* Place(std::unique_ptr<T> entity, const char* name, float x, float y, float z)
    {
        // The order matters: Register needs the started entity's ID, and HandleOf finds nothing
        // before Register.
        entity->Start(Record(name, x, y, z));
        EntityHandle::Register(entity.get(), entity->GetEntityID());
        SceneManager::Instance().AddEntity(HandleOf(entity.get()));
        T* raw = entity.get();
        // Stop belongs to the stub types and not to Entity, so the typed pointer is captured
        // before the entity goes into the common list.
        m_stops.push_back([raw] { raw->Stop(); });
        m_entities.push_back(std::unique_ptr<Entity>(entity.release()));
        return raw;
    }
    StubCraft* AddCraft(const char* name, int32_t kind, float x, float y, float z)
    {
        return Place(std::make_unique<StubCraft>(kind), name, x, y, z);
    }
    StubCheckpoint* AddCheckpoint(const char* name, float x, float y, float z)
    {
        return Place(std::make_unique<StubCheckpoint>(), name, x, y, z);
    }
    StubTrigger* AddTrigger(const char* name) { return Place(std::make_unique<StubTrigger>(), name, 0, 0, 0); }

    // The entity leaves the scene and its handle goes, as at the end of the frame it left in.
    static void Remove(Entity* entity)
    {
        // The object stays in m_entities, so its pointer remains valid and TearDown still stops
        // it; the radar step there passes over it because its handle is gone.
        SceneManager::Instance().RemoveEntity(HandleOf(entity));
        EntityHandle::ClearHandle(entity->GetEntityID());
        EntityHandle::PurgeUnbound();
    }

    static EntityHandle* HandleOf(const Entity* entity) { return EntityHandle::Get(entity->GetEntityID()); }

    std::unique_ptr<RecordingServices> m_services;
    ServiceSlots m_slots;
    ScenarioTestWorld m_world;
    GameScriptServices m_game;
    std::unique_ptr<ScenarioManager> m_manager;
    std::vector<std::function<void()>> m_stops;
    std::vector<std::unique_ptr<Entity>> m_entities;
};
