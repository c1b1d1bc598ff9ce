/*
 * Gives camera tests a running scene to work in and a record of what the camera manager reports.
 * SetUp builds from the bottom up: base scene, physics world, entity types, view, event
 * subscriptions and last the manager, which is handed the view. Entities made by CreateManager and
 * Place are owned by m_entities, so the raw pointers tests hold stay valid until TearDown. Events
 * sent on the manager's class channel land in m_changes and m_done, which tests read after driving
 * the manager.
 */
#pragma once

#include "support/SceneTestFixture.h"

#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraEntityTypes.h"
#include "core/ObjectToken.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/Viewport.h"
#include "input/InputAction.h"
#include "physics/PhysicsWorldManager.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// An input action whose axes and held state the test sets.
class ScriptedAction final : public InputAction {
public:
    explicit ScriptedAction(const char* name) : InputAction(name) { }
    bool IsDown(int32_t deviceMask, int32_t user) override
    {
        m_lastMask = deviceMask;
        m_lastUser = user;
        return m_down;
    }
    float GetAxisValue(int32_t axis, int32_t deviceMask, int32_t user) override
    {
        m_lastMask = deviceMask;
        m_lastUser = user;
        // Masking keeps the index inside the two entries, so axis 2 reads m_axes[0] and axis 3
        // reads m_axes[1].
        return m_axes[axis & 1];
    }

    bool m_down = false;
    float m_axes[2] = {0.0f, 0.0f};
    int32_t m_lastMask = -1;
    int32_t m_lastUser = -1;
};

// A scene with a physics world, the viewport "MainViewport" and the camera manager
// "MainCamera" driving its view; the manager's class-channel events are recorded.
class CameraTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        m_slots.Install(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        GetPhysicsWorldManager()->Initialize();
        GetPhysicsWorldManager()->CreateWorld();
        CameraEntityTypes::Catalogue();
        EntityTypeFactory::RegisterStage(EntityTypeFactory::Stage::Engine);
        m_view = &SceneManager::Instance().CreateViewport("MainViewport")->GetView();
        EventChannel* channel = CameraBehaviorEntityChannel::Get();
        // Subscribing comes before CreateManager, so events sent while the manager initialises are
        // recorded too.
        channel->Subscribe("CameraBehaviorChanged", this, &CameraTest::OnChanged);
        channel->Subscribe("CameraBehaviorDone", this, &CameraTest::OnDone);
        // Read once here, so a fixture that wants no manager must clear the flag before SetUp
        // runs, for example in its constructor.
        if (m_createManager)
            CreateManager();
    }

    void TearDown() override
    {
        // Needs the manager alive, so it runs before m_entities is cleared; a manager that has no
        // channel is not uninitialised here.
        if (m_manager != nullptr && m_manager->GetChannel() != nullptr)
            m_manager->Uninitialize();
        m_manager = nullptr;
        // Entities are destroyed while the physics manager and the base scene still exist; both go
        // in the lines below.
        m_entities.clear();
        PhysicsWorldManager::ResetForTests();
        SceneTest::TearDown();
    }

    void CreateManager()
    {
        CameraBehaviorEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", CameraBehaviorEntity::MainCameraName);
        data.m_lookupFlag = 1;
        data.m_view = m_view;
        auto manager = std::make_unique<CameraBehaviorEntity>();
        manager->Initialize(data);
        // Registers under the same ID the record carried into Initialize, so the ID has to be made
        // before both calls.
        EntityHandle::Register(manager.get(), data.m_id);
        SceneManager::Instance().AddEntity(HandleOf(manager.get()));
        m_manager = manager.get();
        m_entities.push_back(std::move(manager));
    }

    // An entity of the class initialised from the record and placed in the scene, found by
    // its name.
    template <typename T> T* Place(EntityData& data, const char* name, const Matrix& world = Matrix::Identity)
    {
        // Writes into the caller's record: ID, name, lookup flag and matrix are overwritten, and
        // other fields reach Initialize as the test set them. PostInitialize is not called, so a
        // test that needs it calls it.
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        data.m_lookupFlag = 1;
        data.m_worldMatrix = world;
        auto entity = std::make_unique<T>();
        entity->Initialize(data);
        EntityHandle::Register(entity.get(), data.m_id);
        SceneManager::Instance().AddEntity(HandleOf(entity.get()));
        T* placed = entity.get();
        m_entities.push_back(std::move(entity));
        return placed;
    }

    // Dereferences m_manager, so it must not be used in a test that runs without one.
    CameraBehavior* Slot(CameraType type) const { return m_manager->GetBehavior(static_cast<int32_t>(type)); }

    static Matrix At(float x, float y, float z)
    {
        Matrix m = Matrix::Identity;
        m.SetTranslationFromVector(Vector(x, y, z, 1.0f));
        return m;
    }

    void OnChanged(int32_t previous, int32_t current) { m_changes.emplace_back(previous, current); }
    void OnDone(uint32_t behavior, int32_t restore, int32_t type, float rate)
    {
        // The token is resolved to a pointer when the event arrives, not when the test reads the
        // entry.
        m_done.push_back({CameraBehavior::FromToken(behavior), restore, type, rate});
    }

    struct Done
    {
        CameraBehavior* behavior;
        int32_t restore;
        int32_t type;
        float rate;
    };

    bool m_createManager = true;
    View* m_view = nullptr;
    CameraBehaviorEntity* m_manager = nullptr;
    std::vector<std::pair<int32_t, int32_t>> m_changes;
    std::vector<Done> m_done;
};
