/*
 * Gives the physics tests a scene with a running physics world, entities that carry a physics
 * component, and assets written in memory. PhysicsTest starts the world manager in SetUp and takes
 * everything down in reverse order of dependence in TearDown. A test usually calls LoadAsset or
 * BoxAsset, passes the result to AddStub, then runs Frame and reads positions, the stub's log or
 * the captured events. Contacts reach ModelStub, which logs them and queues collision events;
 * CollisionCapture then decodes those events into m_events. Stubs and asset buffers belong to the
 * fixture, so the raw pointers it returns hold until TearDown.
 */
#pragma once

#include "support/PhysicsAssetWriter.h"
#include "support/SceneTestFixture.h"

#include "core/ObjectToken.h"
#include "engine/entity/EntityChannel.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "physics/ContactListener.h"
#include "physics/PhysicsAsset.h"
#include "physics/PhysicsAssetTypes.h"
#include "physics/PhysicsBroadPhaseBorder.h"
#include "physics/PhysicsSystemObject.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/Listeners.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/System.h"
#include "platform/physics/World.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace physicstest {

// One queued "OnCollisionDetected" as its handlers receive it.
struct CollisionEvent
{
    EntityHandle* m_own = nullptr;
    EntityHandle* m_other = nullptr;
    Vector m_position = Vector::ZeroVector;
    Vector m_normal = Vector::ZeroVector;
    float m_distance = 0.0f;
    float m_projectedVelocity = 0.0f;
    int32_t m_ownBody = 0;
    int32_t m_otherBody = 0;
    // Filled in even when the payload is too short to decode, so a test can tell an event of the
    // wrong size from one whose values are zero.
    uint32_t m_size = 0;
};

// Keeps the payload of every call of the event it is added to.
class CollisionCapture final : public EventHandler {
public:
    explicit CollisionCapture(std::vector<CollisionEvent>* out) : m_out(out) { }
    void Invoke(const EventPayload& payload) override
    {
        CollisionEvent event;
        event.m_size = payload.m_size;
        // The fields are packed without gaps: two tokens of 4 bytes, two vectors of 16, then two
        // floats and two integers of 4 bytes, 8 + 32 + 16 = 56 in all. A shorter payload is still
        // recorded, but with its default values, so nothing is read past its end.
        if (payload.m_size >= 56) {
            const auto* bytes = static_cast<const uint8_t*>(payload.m_block);
            uint32_t token = 0;
            // Copied bytewise because the block promises no alignment for the types inside it.
            std::memcpy(&token, bytes, 4);
            event.m_own = EntityHandle::FromToken(token);
            std::memcpy(&token, bytes + 4, 4);
            event.m_other = EntityHandle::FromToken(token);
            std::memcpy(&event.m_position, bytes + 8, 16);
            std::memcpy(&event.m_normal, bytes + 24, 16);
            std::memcpy(&event.m_distance, bytes + 40, 4);
            std::memcpy(&event.m_projectedVelocity, bytes + 44, 4);
            std::memcpy(&event.m_ownBody, bytes + 48, 4);
            std::memcpy(&event.m_otherBody, bytes + 52, 4);
        }
        m_out->push_back(event);
    }
    // Compares identity, so two captures writing to the same list still count as different
    // handlers.
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }

private:
    // Not owned. The list has to outlive every event that can still reach this handler.
    std::vector<CollisionEvent>* m_out;
};

// An entity of the model type with a physics-system component, placed by its matrix, that
// logs the contacts the listener hands it and raises their events as a model does.
class ModelStub : public Entity {
public:
    static constexpr const char* ChannelName = "ModelStubChannel";

    static EntityTypeFactory& Descriptor()
    {
        // Built on the first call and then shared, so registration and type checks compare the
        // same address.
        static EntityTypeFactoryOf<ModelStub, EntityData> type(SceneManager::ModelTypeName);
        return type;
    }
    static const ChannelDefinition* Channel()
    {
        static ChannelDefinition* slot = nullptr;
        return EntityClassChannel::Get(slot, []() -> ChannelDefinition* {
            auto* definition = new ChannelDefinition(ChannelName, EntityChannel::Instance());
            // SetUp looks this event up by name to attach its capture, so the two names have to
            // match.
            definition->GetChannel()->AddEvent("OnCollisionDetected");
            return definition;
        });
    }

    ~ModelStub() override
    {
        // Covers a stub destroyed without Detach; after Detach the flag is false and the component
        // is not released twice.
        if (m_attached)
            m_physics.Release();
    }

    const EntityTypeFactory* GetType() const override { return &Descriptor(); }
    bool IsA(const EntityTypeFactory* type) const override { return type == &Descriptor(); }
    const ChannelDefinition* GetChannelDefinition() const override { return Channel(); }
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        out = m_world;
        return out;
    }
    // Null before Attach and after Detach, even though the member itself exists all the time.
    PhysicsComponent* GetPhysicsComponent() override { return m_attached ? &m_physics : nullptr; }
    void OnContactPoint(EntityHandle* other, const platform::kit::ContactPointConfirmedEvent& event) override
    {
        // Logged before the type check, so contacts of other types still appear in the log
        // although they raise no event.
        m_log.push_back(std::string("OnContactPoint ") + Name(other));
        if (event.m_type != platform::kit::ContactTypeManifold)
            return;
        // The event names its two sides A and B in no order tied to this entity. If B belongs to
        // the other entity, A is our own side; otherwise the two are swapped, so the queued event
        // has its own side first.
        const bool ownIsFirst = GetCollidableOwnerHandle(event.m_collidableB) == other;
        QueueCollisionEvent(*this, other, ownIsFirst ? event.m_collidableA : event.m_collidableB,
                            ownIsFirst ? event.m_collidableB : event.m_collidableA, event);
    }
    void FilterContact(EntityHandle* other, platform::kit::ContactPointAddedEvent& event) override
    {
        // Logged before the decision, so a rejected contact can still be found in the log.
        m_log.push_back(std::string("FilterContact ") + Name(other));
        if (other == m_rejected)
            event.m_status = platform::kit::ContactPointAccept::Reject;
    }

    // Init and AddToWorld of the component with the asset and layer.
    void Attach(void* asset, CollisionLayer layer)
    {
        m_physics.Init(asset, layer, this);
        m_physics.AddToWorld();
        // Set last, so GetPhysicsComponent still answers null while Init and AddToWorld run.
        m_attached = true;
    }
    // May be called repeatedly: tests detach a stub midway, and TearDown detaches every stub
    // again.
    void Detach()
    {
        if (m_attached)
            m_physics.Release();
        m_attached = false;
    }

    static std::string Name(EntityHandle* handle)
    {
        return handle != nullptr && handle->GetEntity() != nullptr ? handle->GetEntity()->GetName() : "<none>";
    }

    // Handed to the component as the owner's matrix. Moving the body does not write back to it, so
    // a rebuilt component starts from here again.
    Matrix m_world = Matrix::Identity;
    PhysicsSystemObject m_physics;
    bool m_attached = false;
    // The entity whose contacts FilterContact turns down.
    EntityHandle* m_rejected = nullptr;
    std::vector<std::string> m_log;
};

// A scene whose physics is the real world manager (its kit started on heap "Havok" and its
// world created), with helpers for model stubs and test-written physics assets.
class PhysicsTest : public SceneTest {
protected:
    // The base scene comes first, and the asset types, service and entity type are registered
    // before the manager creates its world. The capture is added last, so m_events holds only what
    // is raised after setup.
    void SetUp() override
    {
        SceneTest::SetUp();
        PhysicsAssetTypes::Register();
        m_slots.Install(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        EntityTypeRegistry::Register(&ModelStub::Descriptor());
        Manager().Initialize();
        Manager().CreateWorld();
        ModelStub::Channel()
            ->GetChannel()
            ->FindEvent("OnCollisionDetected")
            ->AddHandler(new CollisionCapture(&m_events));
    }

    void TearDown() override
    {
        // Components leave the world before the stubs are destroyed, and both happen before the
        // assets they were built from are unloaded. The manager is reset only when nothing uses
        // its world any more.
        for (auto& stub : m_stubs)
            stub->Detach();
        m_stubs.clear();
        // Unload is given the same buffer that Load received, so the buffers are freed only after
        // this loop.
        for (auto& asset : m_assets)
            PhysicsAsset::Unload(AssetData{asset->data(), static_cast<uint32_t>(asset->size())});
        m_assets.clear();
        PhysicsWorldManager::ResetForTests();
        SceneTest::TearDown();
    }

    static PhysicsWorldManager& Manager() { return *GetPhysicsWorldManager(); }
    static platform::kit::World* World() { return Manager().GetWorld(); }

    // A loaded "Physics" asset of the writer's contents; its address is the asset handle.
    void* LoadAsset(const PhysicsAssetWriter& writer, uint32_t cacheKey)
    {
        // The bytes live behind a pointer of their own, so their address, which serves as the
        // handle, stays the same when m_assets grows.
        m_assets.push_back(std::make_unique<std::vector<uint8_t>>(writer.WriteAsset(cacheKey)));
        std::vector<uint8_t>& bytes = *m_assets.back();
        PhysicsAsset::Load(AssetData{bytes.data(), static_cast<uint32_t>(bytes.size())});
        return bytes.data();
    }

    // An asset of one system with one box body of the mass.
    void* BoxAsset(uint32_t cacheKey, float mass, float halfExtent = 0.5f, const char* name = "Box")
    {
        PhysicsAssetWriter writer;
        const uint32_t system = writer.AddSystem("box");
        PhysicsAssetWriter::Body body;
        body.m_name = name;
        body.m_shape = writer.AddBox(halfExtent, halfExtent, halfExtent, 0.05f);
        body.m_mass = mass;
        writer.AddBody(system, body);
        return LoadAsset(writer, cacheKey);
    }

    // A model stub in the scene at the translation, with a component of the asset.
    ModelStub* AddStub(const char* name, const Vector& position, void* asset = nullptr,
                       CollisionLayer layer = CollisionLayers::EnvironmentCritical)
    {
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        // A name longer than the field is cut off and still ends in a terminator.
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        auto stub = std::make_unique<ModelStub>();
        stub->Initialize(data);
        // Must come before Attach, since the component places its bodies from this matrix.
        stub->m_world.SetTranslationFromVector(position);
        EntityHandle::Register(stub.get(), data.m_id);
        SceneManager::Instance().AddEntity(HandleOf(stub.get()));
        // Without an asset the stub has no component yet; a test can change m_world first and call
        // Attach itself.
        if (asset != nullptr)
            stub->Attach(asset, layer);
        m_stubs.push_back(std::move(stub));
        return m_stubs.back().get();
    }

    // One unpaused engine frame of the given length through the scene's physics bracket.
    void Frame(double seconds = 1.0 / 30.0)
    {
        Advance(seconds);
        // The two calls belong together and in this order; the result of the step can be read once
        // the second has returned.
        SceneManager::Instance().PreTickPhysics();
        SceneManager::Instance().PostTickPhysics();
    }

    // Asks the component and not m_world, so it shows where physics has put the body. With no
    // system it gives the owner's own position.
    static Vector Position(ModelStub* stub)
    {
        Matrix m;
        stub->m_physics.GetWorldMatrix(m);
        return m.GetTranslation();
    }

    std::vector<CollisionEvent> m_events;
    // Detached stubs stay in this list too, so pointers from AddStub remain usable for checks
    // after Detach.
    std::vector<std::unique_ptr<ModelStub>> m_stubs;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_assets;
};

} // namespace physicstest
