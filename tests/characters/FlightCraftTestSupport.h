/*
 * Gives tests a small physics world in which flight craft are created from documents and stepped
 * one frame at a time. Setup starts the physics manager and puts the sphere assets in the lookup,
 * so the builders can refer to them by name. A test then adds tunings, craft, markers and a fake
 * inventory, calls Frame to advance them, and compares the body's matrix with the entity's. The
 * fixture owns the asset bytes and the inventories, and teardown releases them in a fixed order.
 */
#pragma once

#include "CharacterTestSupport.h"

#include "anim/ModelEntityData.h"
#include "characters/CharacterTuningEntityData.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/FlightCharacterTuningEntity.h"
#include "characters/FlightInventory.h"
#include "core/DynamicEntityID.h"
#include "core/NamedHeapManager.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/events/EventArgs.h"
#include "physics/PhysicsAsset.h"
#include "physics/PhysicsAssetTypes.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorldManager.h"
#include "support/FlightCraftPhysics.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// An inventory whose bonus and droid penalty the test sets.
class FakeFlightInventory : public Entity, public FlightInventory {
public:
    // Answers only for the one name set in m_entryName; on any other name it returns false and
    // leaves out untouched. The name is compared as a C string, so it must not be null.
    bool GetCurrentFlightCharacteristicsBonus(const char* name, FlightCharacteristics& out) const override
    {
        if (m_entryName != name)
            return false;
        out.Copy(m_bonus);
        return true;
    }
    float GetCurrentDroidLockOnPenalty() const override { return m_penalty; }

    std::string m_entryName;
    // Holds fractions, not absolute values, when it goes through ApplyBonus: a top speed of 0.25
    // here turns 100 into 125.
    FlightCharacteristics m_bonus;
    float m_penalty = 0.0f;
};

// Handling of a test craft: degrees per second for the turn rate, as the data holds it.
struct CraftHandling
{
    // Speeds are units per second and rates units per second squared. At 30 steps a second the
    // defaults give 1 unit per second of gain a step, 2 of braking and 0.5 of coasting loss. With
    // idle at 0 a stopped craft stays stopped.
    float idle = 0.0f;
    float top = 100.0f;
    float accel = 30.0f;
    float brake = 60.0f;
    float decel = 15.0f;
    float turn = 90.0f;
};

// A physics world, a "Physics" asset of one weightless sphere for the craft, and flight
// tunings and craft built from documents.
class FlightCraftTest : public CharacterTest {
protected:
    // Frame packs this into the event only; the physics world's own Step call is not given it.
    // Thirty frames make one second.
    static constexpr float Step = 1.0f / 30.0f;

    void SetUp() override
    {
        CharacterTest::SetUp();
        // The physics kit allocates from the heap "Havok", on the step's worker thread too.
        NamedHeapManager::Instance().CreateGameHeaps();
        PhysicsAssetTypes::Register();
        m_slots.Install(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        GetPhysicsWorldManager()->Initialize();
        GetPhysicsWorldManager()->CreateWorld();
        EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(FlightCharacterEntity::TypeDescriptor()));
        AddCraftPhysics();
    }

    // The base teardown runs first, while the inventories, asset bytes and physics world still
    // exist, so whatever it destroys can still reach them.
    void TearDown() override
    {
        CharacterTest::TearDown();
        // The ID is read from the live inventory, so the handles have to be cleared before the
        // vector destroys the objects.
        for (auto& inventory : m_inventories)
            EntityHandle::ClearHandle(inventory->GetEntityID());
        m_inventories.clear();
        // Unload works on the same buffers that Load was given, so it must come before
        // m_physics.clear() frees them.
        for (std::vector<uint8_t>& bytes : m_physics) {
            AssetData data;
            data.m_cpu = bytes.data();
            data.m_cpuSize = static_cast<uint32_t>(bytes.size());
            PhysicsAsset::Unload(data);
        }
        m_physics.clear();
        PhysicsWorldManager::ResetForTests();
    }

    // "Craft", the craft's body, and "Rock", a fixed sphere.
    void AddCraftPhysics()
    {
        const char* const names[] = {"Craft", "Rock"};
        m_physics.push_back(FlightCraftPhysicsAsset(2.0f));
        m_physics.push_back(FlightCraftPhysicsAsset(2.0f, 0.0f, 0x2301));
        // Assets and names are paired by index, so a new asset needs a name at the same position.
        // The lookup keeps raw pointers, which is why m_physics must hold the bytes unchanged
        // until teardown.
        for (size_t i = 0; i < m_physics.size(); ++i) {
            AssetData data;
            data.m_cpu = m_physics[i].data();
            data.m_cpuSize = static_cast<uint32_t>(m_physics[i].size());
            PhysicsAsset::Load(data);
            m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypePhysics, names[i])] = data.m_cpu;
        }
    }

    // The name serves twice, as the entity's name and as its CharacteristicsName. The lambda
    // captures by value, so it carries its own copy of the handling. lockOnSeconds is ignored
    // unless lockOnTime is true.
    FlightCharacterTuningEntity* AddTuning(const std::string& name, const std::string& id, const CraftHandling& h,
                                           bool lockOnTime = false, float lockOnSeconds = 0.0f)
    {
        return Add<FlightCharacterTuningEntity>(name,
                                                {FlightCharacterTuningEntityData::TypeName,
                                                 CharacterTuningEntityData::TypeName, "JX.Data.Level.EntityData"},
                                                id, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                                [=](DocumentWriter& doc, const Parts& parts) {
                                                    doc.AddString(parts[0], "CharacteristicsName", name);
                                                    doc.AddSingle(parts[0], "IdleSpeed", h.idle);
                                                    doc.AddSingle(parts[0], "TopSpeed", h.top);
                                                    doc.AddSingle(parts[0], "AccelRate", h.accel);
                                                    doc.AddSingle(parts[0], "BrakeRate", h.brake);
                                                    doc.AddSingle(parts[0], "DecelRate", h.decel);
                                                    doc.AddVector3(parts[0], "TurnRate", h.turn, h.turn, h.turn);
                                                    // An absent LockOnTime and a time of 0 are different
                                                    // cases, so the field is written only on request.
                                                    if (lockOnTime)
                                                        doc.AddSingle(parts[0], "LockOnTime", lockOnSeconds);
                                                });
    }

    // A craft with the tuning of that id, its body in the world; AI unless human.
    FlightCharacterEntity* AddCraft(const std::string& name, const std::string& id, const Vector& position,
                                    const std::string& tuningId, bool human = false, const Fields& extra = nullptr)
    {
        // The mass of 80 equals that of the body in the sphere asset; change both together. The
        // reference "Craft.Physics" relies on the "Craft" entry made by AddCraftPhysics.
        return Add<FlightCharacterEntity>(
            name,
            {"JX.Data.Level.FlightCharacterEntityData", CharacterEntityData::TypeName, "JX.Data.Level.ModelEntityData"},
            id, position, [=](DocumentWriter& doc, const Parts& parts) {
                doc.AddEnum(parts[1], "PlayerType", human ? "Human" : "AI");
                doc.AddSingle(parts[1], "Mass", 80.0f);
                // An empty ID leaves the field out altogether, which gives a craft without a
                // tuning reference.
                if (!tuningId.empty())
                    doc.AddGuid(parts[1], "TuningObject", tuningId);
                doc.AddAssetReference(parts[2], "PhysicsAsset", "Craft.Physics");
                doc.AddEnum(parts[2], "CollisionLayer", "CharacterProxy");
                // Runs last, after the standard fields are written, and gets the same parts.
                if (extra)
                    extra(doc, parts);
            });
    }

    // A plain model entity at the position (with a body of the asset when given), in the scene
    // and found by its name.
    ModelEntity* AddMarker(const char* name, const Vector& position, void* physicsAsset = nullptr)
    {
        ModelEntityData data;
        data.m_physicsAsset = physicsAsset;
        DynamicEntityID::MakeDynamic(data.m_id);
        // A name longer than the field is cut and still terminated.
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        data.m_lookupFlag = 1;
        data.m_worldMatrix.SetTranslationFromVector(position);
        auto model = std::make_unique<ModelEntity>();
        model->Initialize(data);
        SceneManager::Instance().AddEntity(EntityHandle::Register(model.get(), data.m_id));
        model->PostInitialize(&data);
        m_entities.push_back(std::move(model));
        // The unique_ptr has been moved from by now, so the pointer comes from the list that owns
        // the marker.
        return static_cast<ModelEntity*>(m_entities.back().get());
    }

    // Registers a handle but does not add the inventory to the scene. The fixture keeps ownership,
    // and the returned pointer is valid until TearDown.
    FakeFlightInventory* AddInventory()
    {
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        auto inventory = std::make_unique<FakeFlightInventory>();
        inventory->Initialize(data);
        EntityHandle::Register(inventory.get(), data.m_id);
        m_inventories.push_back(std::move(inventory));
        return m_inventories.back().get();
    }

    // One physics frame as the scene runs it: "PreTickPhysics" on the scene's channel, the
    // world's step, then every craft's commit.
    void Frame(const std::vector<FlightCharacterEntity*>& craft)
    {
        // The whole zeroed block is sent, though only one float is packed into it.
        alignas(16) uint8_t block[EventChannel::SendBufferSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackFloat(writer, Step);
        SceneManager::Instance().GetChannel()->SendEvent("PreTickPhysics", block, sizeof(block));
        GetPhysicsWorldManager()->Step();
        GetPhysicsWorldManager()->FinishStep();
        // Only the craft passed in are synced here, and only after FinishStep, so that they read
        // the finished step.
        for (FlightCharacterEntity* c : craft)
            c->SyncFromPhysics();
    }

    // Returns Identity when the craft has no physics object, so an Identity result alone does not
    // prove that a body exists. The lock is held while the body is read.
    static Matrix BodyMatrix(FlightCharacterEntity* craft)
    {
        Matrix m = Matrix::Identity;
        ScopedPhysicsLock lock;
        if (PhysicsObject* physics = craft->GetPhysicsObject())
            physics->GetWorldMatrix(m);
        return m;
    }

    static Matrix WorldOf(const Entity* entity)
    {
        Matrix m;
        entity->GetWorldMatrix(m);
        return m;
    }

    // Owns the bytes behind the pointers in the asset lookup.
    std::vector<std::vector<uint8_t>> m_physics;
    std::vector<std::unique_ptr<FakeFlightInventory>> m_inventories;
};
