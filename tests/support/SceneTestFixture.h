#pragma once

#include "core/ContainerHeap.h"
#include "core/DynamicEntityID.h"
#include "core/NamedHeapManager.h"
#include "core/Random.h"
#include "core/Registry.h"
#include "core/TestReset.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineAssetTypes.h"
#include "engine/app/EngineSettings.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SpawnGroups.h"
#include "engine/scene/SpawnPools.h"
#include "support/FakeClock.h"
#include "support/RecordingServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// An entity that logs "<name> <operation>" for every operation the scene calls, and runs an
// optional action inside its tick.
class LoggingEntity : public Entity {
public:
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }

    // Hooks every logging entity runs (tests set and clear them).
    static std::function<void(LoggingEntity&)>& OnAnyPostInitialize()
    {
        static std::function<void(LoggingEntity&)> hook;
        return hook;
    }
    static std::function<void(LoggingEntity&)>& OnAnyUninitialize()
    {
        static std::function<void(LoggingEntity&)> hook;
        return hook;
    }

    // Scene entities tick: the base sets enabled, shown and tick allowed only.
    void Initialize(const EntityData& data) override
    {
        Entity::Initialize(data);
        SetFlag(FlagTicks, true);
    }
    void Tick(float dt) override
    {
        m_lastDt = dt;
        m_currentAtTick = GetCurrentEntityHandle();
        m_heapAtTick = CurrentHeapId();
        Log().push_back(std::string(GetName()) + " Tick");
        if (m_onTick)
            m_onTick();
    }
    void TickPaused(float dt) override
    {
        m_lastDt = dt;
        m_heapAtTick = CurrentHeapId();
        Log().push_back(std::string(GetName()) + " TickPaused");
    }
    void PostInitialize(const EntityData* data) override
    {
        Entity::PostInitialize(data);
        Log().push_back(std::string(GetName()) + " PostInitialize");
        if (OnAnyPostInitialize())
            OnAnyPostInitialize()(*this);
        if (m_onPostInitialize)
            m_onPostInitialize();
    }
    void PreUninitialize() override { Log().push_back(std::string(GetName()) + " PreUninitialize"); }
    int32_t Uninitialize() override
    {
        Log().push_back(std::string(GetName()) + " Uninitialize");
        if (OnAnyUninitialize())
            OnAnyUninitialize()(*this);
        if (m_onUninitialize)
            m_onUninitialize();
        return Entity::Uninitialize();
    }
    void PostTickPhysics() override { Log().push_back(std::string(GetName()) + " PostTickPhysics"); }
    void EndFrame() override { Log().push_back(std::string(GetName()) + " EndFrame"); }
    void Enable(bool on) override
    {
        Log().push_back(std::string(GetName()) + (on ? " Enable" : " Disable"));
        Entity::Enable(on);
    }

    float m_lastDt = -1.0f;
    EntityHandle* m_currentAtTick = nullptr;
    // The heap current during the last tick, either form.
    uint8_t m_heapAtTick = NamedHeapManager::NoHeapId;
    std::function<void()> m_onTick;
    std::function<void()> m_onPostInitialize;
    std::function<void()> m_onUninitialize;
};

// A fresh scene with its engine, event system, handles, pools and groups, wired to recording
// services, on a fake clock whose frames the test advances.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineAssetTypes::Register();
        m_scopedClock = std::make_unique<ScopedClock>(m_clock);
        NamedHeapManager::Instance().CreateGameHeaps();
        // The services go after the scene and the engine and before the handles (the game
        // object in them is an entity).
        RegisterTestReset(
            TestResetRank::Fixture,
            [](void* test) {
                SceneTest* self = static_cast<SceneTest*>(test);
                self->m_slots.Restore();
                self->m_services.reset();
            },
            this);
        ResetAll();
        // Before the services: their game object is an entity whose id must be its own.
        DynamicEntityID::ResetDynamicCounter();
        m_services = std::make_unique<RecordingServices>();
        EngineSettings::BindDefaults();
        EngineSettings::FPSLock().GetValue()->SetFloat(0.0f);
        m_services->Install(m_slots);
        Random::GetShared() = Random();
        LoggingEntity::Log().clear();
        LoggingEntity::OnAnyPostInitialize() = nullptr;
        LoggingEntity::OnAnyUninitialize() = nullptr;
        SceneManager::Instance().Initialize();
    }

    void TearDown() override
    {
        m_entities.clear();
        ResetAll();
        UnregisterTestReset(this);
        m_scopedClock.reset();
    }

    // Every service back at its first state; values the test set go, the static ones are back
    // at their defaults.
    void ResetAll() { ResetServicesForTests(); }

    // One engine frame of the given length: the frame timer laps, so the engine clock moves.
    void Advance(double seconds)
    {
        m_clock.AdvanceSeconds(seconds);
        Engine::Instance().TickFrameTimer();
    }

    // A logging entity, initialised and bound to its handle (not yet in the scene).
    LoggingEntity* Make(const char* name, float tickOrder = 1000.0f, uint32_t lookup = 0)
    {
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        data.m_tickOrder = tickOrder;
        data.m_lookupFlag = lookup;
        auto entity = std::make_unique<LoggingEntity>();
        entity->Initialize(data);
        EntityHandle::Register(entity.get(), data.m_id);
        m_entities.push_back(std::move(entity));
        return static_cast<LoggingEntity*>(m_entities.back().get());
    }

    static EntityHandle* HandleOf(const Entity* entity) { return EntityHandle::Get(entity->GetEntityID()); }

    LoggingEntity* Add(const char* name, float tickOrder = 1000.0f, uint32_t lookup = 0)
    {
        LoggingEntity* entity = Make(name, tickOrder, lookup);
        SceneManager::Instance().AddEntity(HandleOf(entity));
        return entity;
    }

    static std::vector<std::string> LogOf(const std::string& operation)
    {
        std::vector<std::string> out;
        for (const std::string& line : LoggingEntity::Log())
            if (line.size() > operation.size() &&
                line.compare(line.size() - operation.size(), operation.size(), operation) == 0 &&
                line[line.size() - operation.size() - 1] == ' ')
                out.push_back(line);
        return out;
    }

    FakeClock m_clock;
    std::unique_ptr<ScopedClock> m_scopedClock;
    std::unique_ptr<RecordingServices> m_services;
    ServiceSlots m_slots;
    std::vector<std::unique_ptr<Entity>> m_entities;
};
