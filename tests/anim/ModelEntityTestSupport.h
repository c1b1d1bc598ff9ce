#pragma once

#include "AnimTreeTestSupport.h"
#include "ModelTestSupport.h"

#include "anim/AnimatedModelEntity.h"
#include "anim/ModelEntity.h"
#include "anim/ModelEntityData.h"
#include "anim/SkeletonPose.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "physics/PhysicsAssetTypes.h"
#include "physics/PhysicsSystemObject.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/Listeners.h"
#include "render/ModelAsset.h"
#include "render/ModelRenderInstance.h"
#include "support/GraphicsAssetWriter.h"
#include "support/PhysicsAssetWriter.h"
#include "support/SceneTestFixture.h"

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace model_test {

using namespace anim_tree_test;

inline void ExpectNear(const Vector& v, float x, float y, float z, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Every payload of one event, as raw bytes, with the number of calls.
class PayloadCapture final : public EventHandler {
public:
    explicit PayloadCapture(std::vector<std::vector<uint8_t>>* out) : m_out(out) { }
    void Invoke(const EventPayload& payload) override
    {
        const auto* bytes = static_cast<const uint8_t*>(payload.m_block);
        m_out->emplace_back(bytes, bytes + payload.m_size);
    }
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }

private:
    std::vector<std::vector<uint8_t>>* m_out;
};

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    if (offset + 4 <= bytes.size())
        std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

inline float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    float value = 0.0f;
    if (offset + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

inline Vector VectorAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return Vector(FloatAt(bytes, offset), FloatAt(bytes, offset + 4), FloatAt(bytes, offset + 8),
                  FloatAt(bytes, offset + 12));
}

// The scene test's set-up and tear-down, run beside the anim-tree fixture's.
class SceneHost final : public SceneTest {
public:
    void TestBody() override { }
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    using SceneTest::Advance;
    using SceneTest::m_services;
    using SceneTest::m_slots;
};

// A scene with a physics world, the anim-tree assets of AnimTreeFixture, test-written
// models, and model entities built from records made in code.
class ModelEntityFixture : public AnimTreeFixture {
protected:
    void SetUp() override
    {
        m_scene.Start();
        PhysicsAssetTypes::Register();
        m_scene.m_slots.Install(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        GetPhysicsWorldManager()->Initialize();
        GetPhysicsWorldManager()->CreateWorld();
        EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(ModelEntity::TypeDescriptor()));
        EntityTypeRegistry::Register(const_cast<EntityTypeFactory*>(AnimatedModelEntity::TypeDescriptor()));
        AnimTreeFixture::SetUp();
    }

    void TearDown() override
    {
        for (auto& model : m_models) {
            SceneManager::Instance().RemoveEntity(EntityHandle::Get(model->GetEntityID()));
            model->Uninitialize();
            EntityHandle::ClearHandle(model->GetEntityID());
        }
        m_models.clear();
        AnimTreeFixture::TearDown();
        PhysicsWorldManager::ResetForTests();
        m_scene.Stop();
    }

    // A loaded model whose bones (named as given) form a chain one unit apart along x:
    // bone i binds at (i, 0, 0).
    AssetHandle ChainModel(const std::vector<std::string>& names) { return m_modelAssets.Chain(names); }

    // A "Physics" asset of one box body of the mass.
    void* BoxPhysics(const std::string& name, float mass)
    {
        return AddPhysics(name, PhysicsAssetWriter::OneBox(mass).WritePackfile());
    }

    // A model entity of the record's class, initialised, given a handle and added to the
    // scene (PostInitialize runs after, as the scene's loading does).
    template <typename Model, typename Record> Model* AddModel(Record& record, const char* name = "Model")
    {
        DynamicEntityID::MakeDynamic(record.m_id);
        std::snprintf(record.m_name, sizeof(record.m_name), "%s", name);
        auto model = std::make_unique<Model>();
        model->Initialize(record);
        EntityHandle* handle = EntityHandle::Register(model.get(), record.m_id);
        SceneManager::Instance().AddEntity(handle);
        model->PostInitialize(&record);
        m_models.push_back(std::move(model));
        return static_cast<Model*>(m_models.back().get());
    }

    // One engine frame through the scene's physics bracket.
    void Frame(double seconds = 1.0 / 30.0)
    {
        m_scene.Advance(seconds);
        SceneManager::Instance().PreTickPhysics();
        SceneManager::Instance().PostTickPhysics();
    }

    // Captures every payload of the event on the channel.
    std::vector<std::vector<uint8_t>>& Capture(EventChannel* channel, const char* eventName)
    {
        m_captures.emplace_back();
        if (channel != nullptr)
            if (Event* event = channel->FindEvent(eventName))
                event->AddHandler(new PayloadCapture(&m_captures.back()));
        return m_captures.back();
    }

    static EntityHandle* HandleOf(const Entity* entity) { return EntityHandle::Get(entity->GetEntityID()); }

    SceneHost m_scene;
    ChainModels m_modelAssets;
    std::vector<std::unique_ptr<ModelEntity>> m_models;
    std::list<std::vector<std::vector<uint8_t>>> m_captures;
};

} // namespace model_test
