/*
 * Gives each test freshly reset singletons and owns the graphs and entities it makes. Load turns a
 * writer's bytes into a graph, and AddEntity builds, initialises and registers an entity; both
 * keep the object in a list of the fixture and hand back a reference that lasts until TearDown.
 * TearDown drops graphs and entities first, so that the interned-string check sees only what they
 * leave behind, and resets the systems after that.
 */
#pragma once

#include "core/Registry.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "script/VScript.h"
#include "script/VScriptSystem.h"
#include "support/EntityRecordWriter.h"
#include "support/VScriptWriter.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>

// A fresh event system, handle map and visual-script system per test, with helpers for
// graphs and scene entities.
class VScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scene holds a channel: it goes before the event system that owns it.
        SceneManager::ResetForTests();
        EventSystem::ResetForTests();
        EntityClassChannel::ForgetAllForTests();
        EntityHandleMap::ResetForTests();
        VScriptSystem::ResetForTests();
        GameNetworkIdentity::Instance().ClearFlags();
    }

    void TearDown() override
    {
        m_graphs.clear();
        // The ID is read from the entity itself, so handles are cleared and Uninitialize runs
        // while the list still owns it.
        for (auto& entity : m_entities) {
            EntityHandle::ClearHandle(entity->GetEntityID());
            entity->Uninitialize();
        }
        m_entities.clear();
        GameNetworkIdentity::Instance().ClearFlags();
        // Reads the instance the test used, so it has to come before the reset. EXPECT rather than
        // ASSERT lets the resets below run even when it fails.
        EXPECT_EQ(VScriptSystem::Instance().GetStrings().GetCount(), 0) << "interned strings left";
        VScriptSystem::ResetForTests();
        EntityHandleMap::ResetForTests();
    }

    VScript& Load(const VScriptWriter& writer)
    {
        const std::vector<uint8_t> blob = writer.Write();
        m_graphs.push_back(std::make_unique<VScript>());
        // The graph joins the list before it loads, and a failed load is recorded without stopping
        // the test, so the caller gets a reference either way.
        EXPECT_TRUE(VScript::LoadBytes(blob.data(), static_cast<uint32_t>(blob.size()), m_graphs.back().get()));
        return *m_graphs.back();
    }

    // An initialised entity bound to its handle (in the scene).
    template <typename T = Entity> T& AddEntity(const std::string& idText)
    {
        EntityID id;
        id.SetFromString(idText.c_str());
        auto entity = std::make_unique<T>();
        EntityData data(id);
        entity->Initialize(data);
        // Moving the unique_ptr into the list below leaves the entity's address unchanged, so this
        // pointer and the returned reference stay valid.
        EntityHandle::Register(entity.get(), id);
        T& result = *entity;
        m_entities.push_back(std::move(entity));
        return result;
    }

    static EntityID ID(const std::string& text)
    {
        EntityID id;
        id.SetFromString(text.c_str());
        return id;
    }

    std::list<std::unique_ptr<VScript>> m_graphs;
    std::list<std::unique_ptr<Entity>> m_entities;
};

// A global Registry value for the test's life.
class ScopedRegistryValue {
public:
    explicit ScopedRegistryValue(const char* path) : m_value(GetRegistry().FindOrCreateValueByPath(path)) { }
    // Gives back the value taken in the constructor. Copying is deleted because two copies would
    // release the same value twice.
    ~ScopedRegistryValue() { GetRegistry().ReleaseValue(m_value); }
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;
    RegistryValue* operator->() const { return m_value; }
    RegistryValue* Get() const { return m_value; }

private:
    RegistryValue* m_value;
};
