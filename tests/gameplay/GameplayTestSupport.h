/*
 * Gives gameplay tests a scene in which items and inventories are built from documents instead of
 * being set up by hand. The Add helpers describe a record, ReadRecord writes it to a document and
 * reads it back as entity data, and Build turns that data into a live entity in the scene. The
 * fixture owns the entities and their records until RemoveEntity or TearDown. Entities refer to
 * each other by id, so a test builds the items first and the inventory that names them afterwards.
 */
#pragma once

#include "engine/entity/EntityTypeFactory.h"
#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/InventoryDatabase.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "support/EntityRecordWriter.h"
#include "support/InventoryDocumentWriter.h"
#include "support/SceneTestFixture.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A scene with the gameplay types catalogued, and item and inventory entities built from
// documents the way a scene builds them.
class GameplayTest : public SceneTest {
protected:
    // The record's parts in chain order (the most derived first).
    using Parts = std::vector<DocumentWriter::NodeId>;
    using Fields = std::function<void(DocumentWriter&, const Parts&)>;

    // The types are catalogued here because ReadRecord and Build look them up by name. The item
    // database is a singleton, so it is reset on both sides of a test to keep state from leaking
    // between tests.
    void SetUp() override
    {
        SceneTest::SetUp();
        GameplayEntityTypes::Catalogue();
        InventoryDatabase::Instance().UnInitialize();
    }

    void TearDown() override
    {
        // Takes the newest entity first, so an inventory goes before the items built ahead of it.
        // Each call erases one element, which is what ends the loop.
        while (!m_owned.empty())
            RemoveEntity(m_owned.back().get());
        // Records go only after the entities, so an entity can still reach the data it was
        // initialised from while it is uninitialised.
        m_records.clear();
        InventoryDatabase::Instance().UnInitialize();
        SceneTest::TearDown();
    }

    // Puts n in the first group as eight hex digits and keeps the rest fixed, so distinct numbers
    // give distinct ids. Id(10) starts with 0000000a.
    static std::string Id(int n)
    {
        char text[EntityID::TextSize];
        std::snprintf(text, sizeof(text), "%08x-0000-4000-8000-000000000abc", static_cast<unsigned>(n));
        return text;
    }
    static EntityID MakeID(int n)
    {
        EntityID id;
        id.SetFromString(Id(n).c_str());
        return id;
    }

    // Goes through a written document so that the type's own Read is exercised. The chain must not
    // be empty: its first name, the most derived type, decides which entity data is created.
    // Returns null, with a failed expectation, if that type is not catalogued.
    std::unique_ptr<EntityData> ReadRecord(const std::string& name, const std::vector<std::string>& chain,
                                           const std::string& id, const Fields& fields)
    {
        DocumentWriter doc("Scene");
        EntityDataBlock block;
        block.id = id;
        block.name = name;
        const Parts parts = AddEntityRecord(doc, doc.Root(), name, chain, block);
        // Runs before the document is loaded, because fields added later would not be in what Read
        // sees.
        if (fields)
            fields(doc, parts);
        LoadedRecord loaded(doc);
        EXPECT_TRUE(loaded.Select(name.c_str()));
        const EntityTypeFactory* type = EntityTypeFactory::FindCatalogued(chain[0].c_str());
        // An EXPECT with an explicit return, since the ASSERT macros can only be used in functions
        // that return void.
        EXPECT_NE(type, nullptr) << chain[0];
        if (type == nullptr)
            return nullptr;
        std::unique_ptr<EntityData> data(type->CreateEntityData());
        data->Read(loaded.doc);
        return data;
    }

    // Builds, adds to the scene and post-initialises an entity of the record's chain.
    template <typename T>
    T* Build(const std::string& name, const std::vector<std::string>& chain, const std::string& id,
             const Fields& fields)
    {
        std::unique_ptr<EntityData> data = ReadRecord(name, chain, id, fields);
        const EntityTypeFactory* type = EntityTypeFactory::FindCatalogued(chain[0].c_str());
        if (data == nullptr || type == nullptr)
            return nullptr;
        std::unique_ptr<Entity> entity(type->CreateEntity());
        entity->Initialize(*data);
        // The order matters: the handle has to be registered under the record's id before
        // AddEntity fetches it by that id. PostInitialize comes last, when the entity is already
        // in the scene, and is where an inventory turns the ids in its record into handles.
        EntityHandle::Register(entity.get(), data->m_id);
        SceneManager::Instance().AddEntity(EntityHandle::Get(data->m_id));
        entity->PostInitialize(data.get());
        // Both moves keep the objects at the same address, so the handle and the data pointer
        // passed above stay valid.
        m_owned.push_back(std::move(entity));
        m_records.push_back(std::move(data));
        // Null if the created entity is not a T. The entity is still owned and in the scene then,
        // and TearDown removes it.
        return dynamic_cast<T*>(m_owned.back().get());
    }

    // An item of the kind's type name with its common part ("BaseClass" of the item type)
    // holding the display name and cost; extra gets the kind node and the common node.
    template <typename T>
    T*
    AddItem(const char* typeName, const std::string& name, int n, const std::string& displayName, int32_t cost,
            const std::function<void(DocumentWriter&, DocumentWriter::NodeId, DocumentWriter::NodeId)>& extra = nullptr)
    {
        // The three chain names give three parts: parts[0] is the kind, parts[1] the common item
        // part and parts[2] the entity part. The lambda may capture by reference because Build
        // calls it before returning.
        return Build<T>(name, {typeName, inventory_documents::ItemTypeName, "JX.Data.Level.EntityData"}, Id(n),
                        [&](DocumentWriter& doc, const Parts& parts) {
                            inventory_documents::AddItemCommon(doc, parts[1], displayName, "", cost);
                            if (extra)
                                extra(doc, parts[0], parts[1]);
                        });
    }

    // The name serves as entity name, display name and projectile name alike, and the cost is 0.
    // The shot is the enum's name as text, such as "HeavyShot".
    WeaponInventoryItemEntity* AddWeapon(const std::string& name, int n, const char* shot,
                                         const std::vector<std::pair<std::string, bool>>& restrictions = {})
    {
        return AddItem<WeaponInventoryItemEntity>(
            inventory_documents::WeaponTypeName, name, n, name, 0,
            [&](DocumentWriter& doc, DocumentWriter::NodeId kind, DocumentWriter::NodeId) {
                inventory_documents::ProjectileSpec spec;
                spec.name = name;
                inventory_documents::AddProjectileType(doc, kind, spec);
                doc.AddEnum(kind, "ShotType", shot);
                for (const auto& [restriction, status] : restrictions)
                    inventory_documents::AddRestriction(doc, kind, restriction, status);
            });
    }

    // With an empty entry no flight record is written and topSpeed is ignored. Otherwise the entry
    // carries only a top speed, with the other two rates at 0.
    FlightEngineInventoryItemEntity* AddEngine(const std::string& name, int n, const std::string& entry = "",
                                               float topSpeed = 0.0f)
    {
        return AddItem<FlightEngineInventoryItemEntity>(
            inventory_documents::FlightEngineTypeName, name, n, name, 0,
            [&](DocumentWriter& doc, DocumentWriter::NodeId kind, DocumentWriter::NodeId) {
                if (!entry.empty())
                    inventory_documents::AddFlightCharacteristics(doc, kind, entry, topSpeed, 0.0f, 0.0f);
            });
    }

    ShieldInventoryItemEntity* AddShield(const std::string& name, int n, float bonus)
    {
        return AddItem<ShieldInventoryItemEntity>(
            inventory_documents::ShieldTypeName, name, n, name, 0,
            [&](DocumentWriter& doc, DocumentWriter::NodeId kind, DocumentWriter::NodeId) {
                doc.AddSingle(kind, "ShieldBonus", bonus);
            });
    }

    DroidInventoryItemEntity*
    AddDroid(const std::string& name, int n,
             const std::function<void(DocumentWriter&, DocumentWriter::NodeId)>& fields = nullptr)
    {
        return AddItem<DroidInventoryItemEntity>(
            inventory_documents::DroidTypeName, name, n, name, 0,
            [&](DocumentWriter& doc, DocumentWriter::NodeId kind, DocumentWriter::NodeId) {
                if (fields)
                    fields(doc, kind);
            });
    }

    // An empty id string leaves that slot unfitted. Items named here should already be built,
    // because an id without an entity is dropped or reads as an empty slot.
    InventoryEntity* AddInventory(const std::string& name, int n,
                                  const std::vector<inventory_documents::WeaponSet>& sets,
                                  const std::vector<std::string>& items, int32_t credits,
                                  const std::string& engine = "", const std::string& shield = "",
                                  const std::string& droid = "")
    {
        return Build<InventoryEntity>(name, {inventory_documents::InventoryTypeName, "JX.Data.Level.EntityData"}, Id(n),
                                      [&](DocumentWriter& doc, const Parts& parts) {
                                          inventory_documents::AddInventoryFields(doc, parts[0], sets, items, engine,
                                                                                  shield, droid, credits);
                                      });
    }

    // An inventory with one empty set "Set" and no items.
    InventoryEntity* AddEmptyInventory(int n = 900)
    {
        return AddInventory("Inventory", n, {{"Set", "", "", ""}}, {}, 0);
    }

    // Takes the entity out of the scene and uninitialises it; its handle then names no entity.
    void RemoveEntity(Entity* entity)
    {
        // Finds the owner by address and does nothing for an entity this fixture does not own. The
        // caller's pointer dangles afterwards, but the record stays in m_records until TearDown.
        for (auto it = m_owned.begin(); it != m_owned.end(); ++it) {
            if (it->get() != entity)
                continue;
            // Fetched while the entity is alive, since its id is the key. The handle is cleared
            // only after the entity has left the scene and been uninitialised, and erase then
            // destroys it.
            EntityHandle* handle = EntityHandle::Get(entity->GetEntityID());
            SceneManager::Instance().RemoveEntity(handle);
            entity->Uninitialize();
            EntityHandle::ClearHandle(entity->GetEntityID());
            m_owned.erase(it);
            // Returns at once because erase has invalidated the iterator.
            return;
        }
    }

    std::vector<std::unique_ptr<Entity>> m_owned;
    std::vector<std::unique_ptr<EntityData>> m_records;
};
