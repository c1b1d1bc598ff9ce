#pragma once

#include "engine/services/ServiceTable.h"
#include "script/ScriptTestSupport.h"

#include "characters/CharacterEntity.h"
#include "characters/CharacterEntityData.h"
#include "characters/CharacterEntityTypes.h"
#include "characters/CharacterMessageRoute.h"
#include "characters/CharacterTuningEntity.h"
#include "characters/FlightCharacterPrototypeTuningEntity.h"
#include "characters/Player.h"
#include "characters/TestCharacterPrototypeTuningEntity.h"
#include "core/Registry.h"
#include "engine/database/DocumentAsset.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "engine/scene/SceneManager.h"
#include "script/ScriptWorldServices.h"
#include "support/DocumentWriter.h"
#include "support/EntityRecordWriter.h"
#include "support/StateMachineWriter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline EntityID MakeEntityID(const char* text)
{
    EntityID id;
    id.SetFromString(text);
    return id;
}

// The assets a character test registers, in front of the script tests' "Lua" assets.
class ChainedAssetLookup : public AssetKeyLookup {
public:
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        auto it = m_assets.find(key);
        if (it != m_assets.end())
            return it->second;
        return m_next != nullptr ? m_next->FindAssetByKey(key) : nullptr;
    }
    std::map<uint32_t, AssetHandle> m_assets;
    AssetKeyLookup* m_next = nullptr;
};

// Answers which character the local player plays.
class LocalPlayerWorld : public ScriptWorldServices {
public:
    EntityHandle* GetLocalPlayerCharacter() const override { return m_local; }
    EntityHandle* m_local = nullptr;
};

// Records the blocks an event delivers.
class BlockRecorder : public EventHandler {
public:
    void Invoke(const EventPayload& payload) override
    {
        const auto* bytes = static_cast<const uint8_t*>(payload.m_block);
        m_blocks.emplace_back(bytes, bytes + payload.m_size);
    }
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }
    // The entity of the first word of the i-th block.
    EntityHandle* FirstEntity(size_t i) const
    {
        EventArgsReader reader(m_blocks[i].data(), static_cast<uint32_t>(m_blocks[i].size()));
        return EventArgs::ReadEntity(reader);
    }
    std::vector<std::vector<uint8_t>> m_blocks;
};

// A fresh Lua state, scene and event system with the character types and their class
// handlers, a recording player and a log function "Note" for scripts.
class CharacterTest : public ScriptTest {
protected:
    // The record's parts in chain order (the most derived first).
    using Parts = std::vector<DocumentWriter::NodeId>;
    using Fields = std::function<void(DocumentWriter&, const Parts&)>;

    static constexpr uint32_t HostMachine = 7;

    void SetUp() override
    {
        ScriptTest::SetUp();
        Run("log = {} function Note(text) log[#log + 1] = text end");
        m_lookup.m_next = GetAssetKeyLookup();
        SetAssetKeyLookup(&m_lookup);
        CharacterEntityTypes::Catalogue();
        // The scene tells characters and models apart through the type map.
        EntityTypeRegistry::Init();
        EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(CharacterEntity::TypeDescriptor()));
        EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(ModelEntity::TypeDescriptor()));
        CharacterEntity::RegisterMessages();
        CharacterTuningEntity::ResetInstanceCounterForTests();
        TestCharacterPrototypeTuningEntity::ResetDefaultTuningForTests();
        FlightCharacterPrototypeTuningEntity::ResetDefaultTuningForTests();
        GameNetworkChannel::ResetForTests();
        GameNetworkIdentity::Instance().ClearFlags();
        GameNetworkIdentity::Instance().m_state = nullptr;
        CharacterMessageRoute::SetHostMachine(HostMachine);
        InstallService(&ServiceTable::m_scriptWorld, &m_world);
    }

    void TearDown() override
    {
        while (!m_entities.empty())
            RemoveEntity(m_entities.back().get());
        m_records.clear();
        // The scene holds a channel of this test's event system: it goes with the test.
        SceneManager::ResetForTests();
        for (std::vector<uint8_t>& asset : m_machines)
            DocumentAsset::Detach(asset.data(), AssetTypeTable::TypeSMachine);
        m_machines.clear();
        InstallService(&ServiceTable::m_scriptWorld, nullptr);
        GameNetworkIdentity::Instance().ClearFlags();
        GameNetworkIdentity::Instance().m_state = nullptr;
        SetAssetKeyLookup(m_lookup.m_next);
        EntityTypeRegistry::Shutdown();
        ScriptTest::TearDown();
    }

    // Networking on, with this machine the authoritative host or not.
    static void SetNetworkGame(bool authority)
    {
        static int s_otherState = 0;
        GameNetworkIdentity::Instance().m_networkGame = true;
        GameNetworkIdentity::Instance().m_state =
            authority ? GameNetworkChannel::Instance().GetCurrent() : &s_otherState;
    }

    static void SetClock(float time)
    {
        GameNetworkChannel& clock = GameNetworkChannel::Instance();
        clock.AdvanceTime(time - clock.GetTime());
    }

    // Registers a "SMachine" asset of the states under the name.
    void AddMachine(const std::string& name, const std::vector<StateMachineWriter::StateSpec>& states)
    {
        StateMachineWriter writer;
        for (const StateMachineWriter::StateSpec& state : states)
            writer.AddState(state);
        m_machines.push_back(writer.WriteAsset());
        AssetData data;
        data.m_cpu = m_machines.back().data();
        data.m_cpuSize = static_cast<uint32_t>(m_machines.back().size());
        ASSERT_NE(DocumentAsset::Attach(data, AssetTypeTable::TypeSMachine), nullptr);
        m_lookup.m_assets[MakeAssetKey(AssetTypeFromName("SMachine"), name.c_str())] = data.m_cpu;
    }

    // Reads a record of the type chain (the most derived first) from a document made by the
    // fields callback, which gets the parts' nodes.
    std::unique_ptr<EntityData> ReadRecord(const std::string& name, const std::vector<std::string>& chain,
                                           const std::string& id, const Vector& position, const Fields& fields)
    {
        DocumentWriter doc("Scene");
        EntityDataBlock block;
        block.id = id;
        block.name = name;
        block.worldMatrix[12] = position.x;
        block.worldMatrix[13] = position.y;
        block.worldMatrix[14] = position.z;
        auto parts = AddEntityRecord(doc, doc.Root(), name, chain, block);
        if (fields)
            fields(doc, parts);
        LoadedRecord loaded(doc);
        EXPECT_TRUE(loaded.Select(name.c_str()));
        const EntityTypeFactory* type = EntityTypeFactory::FindCatalogued(chain[0].c_str());
        EXPECT_NE(type, nullptr) << chain[0];
        if (type == nullptr)
            return nullptr;
        std::unique_ptr<EntityData> data(type->CreateEntityData());
        data->Read(loaded.doc);
        return data;
    }

    // Builds, adds to the scene and post-initialises an entity of the record's chain.
    template <typename T>
    T* Add(const std::string& name, const std::vector<std::string>& chain, const std::string& id,
           const Vector& position, const Fields& fields)
    {
        return dynamic_cast<T*>(AddRecord(ReadRecord(name, chain, id, position, fields), chain[0]));
    }

    // Builds, adds to the scene and post-initialises an entity of the record, whose type is
    // the one catalogued under the name.
    Entity* AddRecord(std::unique_ptr<EntityData> data, const std::string& typeName)
    {
        const EntityTypeFactory* type = EntityTypeFactory::FindCatalogued(typeName.c_str());
        if (data == nullptr || type == nullptr)
            return nullptr;
        std::unique_ptr<Entity> entity(type->CreateEntity());
        entity->Initialize(*data);
        EntityHandle::Register(entity.get(), data->m_id);
        SceneManager::Instance().AddEntity(EntityHandle::Get(data->m_id));
        entity->PostInitialize(data.get());
        m_entities.push_back(std::move(entity));
        m_records.push_back(std::move(data));
        return m_entities.back().get();
    }

    CharacterEntity* AddCharacter(const std::string& name, const std::string& id, const Vector& position,
                                  const Fields& fields)
    {
        return Add<CharacterEntity>(name, {CharacterEntityData::TypeName, "JX.Data.Level.ModelEntityData"}, id,
                                    position, fields);
    }

    void RemoveEntity(Entity* entity)
    {
        for (auto it = m_entities.begin(); it != m_entities.end(); ++it) {
            if (it->get() != entity)
                continue;
            EntityHandle* handle = EntityHandle::Get(entity->GetEntityID());
            SceneManager::Instance().RemoveEntity(handle);
            entity->Uninitialize();
            EntityHandle::ClearHandle(entity->GetEntityID());
            m_entities.erase(it);
            return;
        }
    }

    static EntityHandle* HandleOf(const Entity* entity) { return EntityHandle::Get(entity->GetEntityID()); }

    std::string Take()
    {
        std::string text = Log();
        Run("log = {}");
        return text;
    }

    ChainedAssetLookup m_lookup;
    LocalPlayerWorld m_world;
    std::vector<std::vector<uint8_t>> m_machines;
    std::vector<std::unique_ptr<Entity>> m_entities;
    std::vector<std::unique_ptr<EntityData>> m_records;
};
