/*
 * Checks model entities from their records to their behaviour in a running scene. The first tests
 * read or reset records and compare fields, then confirm the type and event channel hierarchy. The
 * behaviour tests add entities to a scene through a fixture, drive them by direct calls or whole
 * frames, and read the result from render instances, physics bodies or captured event payloads.
 * Queued events only show up after a flush, so the contact tests flush before they count. A final
 * test swaps materials on a model loaded from a small asset database.
 */
#include "anim/ModelEntity.h"
#include "anim/AnimEntityTypes.h"
#include "anim/AnimatedModelEntity.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "physics/CollisionEntity.h"
#include "physics/CollisionEntityData.h"
#include "support/EntityRecordWriter.h"

#include "ModelEntityTestSupport.h"
#include "render/GraphicsAssetFixture.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Compares w as well, which matters for colour alpha and for gravity, where w must stay 0.
void ExpectVector(const Vector& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// Reading and resetting use two different sets of defaults. A missing field gives zero gravity, no
// shadow and layer 1, while Reset gives -9.81, a shadow and layer 7. Merging the two would change
// what sparse records mean.
TEST(ModelEntityDataTest, AFieldTheDocumentLacksReadsItsOwnDefaultNotTheResetValue)
{
    DocumentWriter doc("Scene");
    // The record has a model part, but no field is written into it, so each value checked below is
    // a read default.
    AddEntityRecord(doc, doc.Root(), "Rock", {"JX.Data.Level.ModelEntityData"}, EntityDataBlock{});
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Rock"));
    ModelEntityData data;
    data.Read(loaded.doc);
    ExpectVector(data.m_gravity, 0.0f, 0.0f, 0.0f, 0.0f);
    ExpectVector(data.m_color0, 0.0f, 0.0f, 0.0f, 0.0f);
    ExpectVector(data.m_color1, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(data.m_renderType, 0);
    EXPECT_EQ(data.m_renderOrder, 1000u);
    EXPECT_EQ(data.m_castShadow, 0u);
    EXPECT_EQ(data.m_modelAsset, nullptr);
    EXPECT_EQ(data.m_physicsAsset, nullptr);
    EXPECT_EQ(data.m_collisionLayer, 1);
    EXPECT_EQ(data.m_collisionSurfaceMaterial, 1);
    EXPECT_EQ(data.m_traversableType, 2);
    EXPECT_FLOAT_EQ(data.m_collisionDamageModifier, 0.0f);
    EXPECT_FLOAT_EQ(data.m_characterDamage, 0.0f);
    EXPECT_EQ(data.m_collideWithCamera, 1u);
    EXPECT_FLOAT_EQ(data.m_tickOrder, 1000.0f);
}

TEST(ModelEntityDataTest, ARecordBuiltInCodeHoldsTheResetValues)
{
    ModelEntityData data;
    // Two fields are moved away from their defaults first, to show that Reset really writes them.
    data.m_collisionLayer = 3;
    data.m_castShadow = 0;
    data.Reset();
    ExpectVector(data.m_gravity, 0.0f, -9.81f, 0.0f, 0.0f);
    ExpectVector(data.m_color0, 1.0f, 1.0f, 1.0f, 1.0f);
    ExpectVector(data.m_color1, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(data.m_renderType, 0);
    EXPECT_EQ(data.m_renderOrder, 1000u);
    EXPECT_EQ(data.m_castShadow, 1u);
    EXPECT_EQ(data.m_modelAsset, nullptr);
    EXPECT_EQ(data.m_collisionLayer, 7);
    EXPECT_EQ(data.m_collisionSurfaceMaterial, 1);
    EXPECT_EQ(data.m_traversableType, 2);
    EXPECT_FLOAT_EQ(data.m_collisionDamageModifier, 1.0f);
    EXPECT_FLOAT_EQ(data.m_characterDamage, 0.0f);
    EXPECT_EQ(data.m_collideWithCamera, 1u);
}

TEST(ModelEntityDataTest, NamedFieldsReadThroughTheirParsers)
{
    struct Case
    {
        const char* renderType;
        int32_t expectedRenderType;
        const char* layer;
        int32_t expectedLayer;
        const char* traversable;
        int32_t expectedTraversable;
    };
    // Names match by exact case: "UI" gives 3 but "ui" falls back to 0. An unknown name gives the
    // same value as a missing field, layer 1 or traversable type 2, and is not an error.
    const Case cases[] = {
        {"Static", 0, "EnvironmentMovable", 2, "Wall", 4}, {"static", 0, "CharacterProxy", 7, "Ceiling", 8},
        {"Dynamic", 1, "NoSuchLayer", 1, "NoSuchKind", 2}, {"AlwaysVisible", 2, "Trigger", 5, "Ground", 2},
        {"UI", 3, "AIObstacle", 25, "AIOnly", 32},         {"ui", 0, "", 1, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderType);
        DocumentWriter doc("Scene");
        auto parts = AddEntityRecord(doc, doc.Root(), "Prop", {"JX.Data.Level.ModelEntityData"}, EntityDataBlock{});
        doc.AddEnum(parts[0], "RenderType", c.renderType);
        doc.AddEnum(parts[0], "CollisionLayer", c.layer);
        doc.AddEnum(parts[0], "TraversableType", c.traversable);
        doc.AddEnum(parts[0], "CollisionSurfaceMaterial", "Water");
        LoadedRecord loaded(doc);
        ASSERT_TRUE(loaded.Select("Prop"));
        ModelEntityData data;
        data.Read(loaded.doc);
        EXPECT_EQ(data.m_renderType, c.expectedRenderType);
        EXPECT_EQ(data.m_collisionLayer, c.expectedLayer);
        EXPECT_EQ(data.m_traversableType, c.expectedTraversable);
        EXPECT_EQ(data.m_collisionSurfaceMaterial, 12);
    }
}

TEST(ModelEntityDataTest, ReadsTheModelPartAfterTheEntityPart)
{
    DocumentWriter doc("Scene");
    EntityDataBlock block;
    block.name = "Crane";
    // One part is returned per class name, in the order given: parts[0] is the animated part and
    // parts[1] the model part. Each field has to be added to the part of the class that reads it.
    auto parts = AddEntityRecord(doc, doc.Root(), "Crane",
                                 {"JX.Data.Level.AnimatedModelEntityData", "JX.Data.Level.ModelEntityData"}, block);
    doc.AddBoolean(parts[0], "BeginAnimated", true);
    doc.AddBoolean(parts[1], "CastShadow", false);
    doc.AddVector3(parts[1], "Gravity", 0.0f, -3.0f, 0.0f);
    doc.AddUInt32(parts[1], "RenderOrder", 20);
    doc.AddSingle(parts[1], "CharacterDamage", 2.5f);
    // The top byte is alpha, so this is opaque black: 0, 0, 0 and a w of 1.
    doc.AddColor(parts[1], "Color0", 0xFF000000u);
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Crane"));

    AnimatedModelEntityData data;
    data.Read(loaded.doc);
    EXPECT_STREQ(data.m_name, "Crane");
    EXPECT_EQ(data.m_beginAnimated, 1u);
    EXPECT_EQ(data.m_castShadow, 0u);
    ExpectVector(data.m_gravity, 0.0f, -3.0f, 0.0f, 0.0f);
    EXPECT_EQ(data.m_renderOrder, 20u);
    EXPECT_FLOAT_EQ(data.m_characterDamage, 2.5f);
    ExpectVector(data.m_color0, 0.0f, 0.0f, 0.0f, 1.0f);
    // Fields left out of a partly filled record still take the read defaults, zero here, and not
    // the reset values.
    ExpectVector(data.m_color1, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(data.m_collisionDamageModifier, 0.0f);
    EXPECT_EQ(data.m_animTreeAsset, nullptr);

    // Reset on the derived record also has to clear the base parts, down to the entity's name.
    data.Reset();
    EXPECT_EQ(data.m_beginAnimated, 0u);
    EXPECT_EQ(data.m_castShadow, 1u);
    EXPECT_STREQ(data.m_name, "");
}

TEST(ModelEntityTest, IdentitiesAndChannels)
{
    // Channels and their class registrations outlive a test, so both are dropped before the
    // hierarchy is checked.
    EventSystem::ResetForTests();
    EntityClassChannel::ForgetAllForTests();
    EXPECT_EQ(AnimEntityTypes::Catalogue(), 2);

    ModelEntity model;
    AnimatedModelEntity animated;
    const EntityTypeFactory* modelType = ModelEntity::TypeDescriptor();
    const EntityTypeFactory* animatedType = AnimatedModelEntity::TypeDescriptor();
    EXPECT_STREQ(modelType->GetTypeName(), "JX.Data.Level.ModelEntityData");
    EXPECT_STREQ(animatedType->GetTypeName(), "JX.Data.Level.AnimatedModelEntityData");
    EXPECT_EQ(model.GetType(), modelType);
    EXPECT_EQ(animated.GetType(), animatedType);
    // IsA walks up the type chain, which ends at the model type. An animated model is therefore a
    // model, but neither one is an instance of the base entity type.
    EXPECT_TRUE(model.IsA(modelType));
    EXPECT_FALSE(model.IsA(animatedType));
    EXPECT_FALSE(model.IsA(Entity::TypeDescriptor()));
    EXPECT_TRUE(animated.IsA(animatedType));
    EXPECT_TRUE(animated.IsA(modelType));
    EXPECT_FALSE(animated.IsA(Entity::TypeDescriptor()));
    EXPECT_EQ(animated.GetAnimatedData().m_renderOrder, 1000u);
    EXPECT_EQ(model.GetPhysicsComponent(), nullptr);
    // Lights filter receivers by family through this interface.
    Entity* asEntity[] = {&model, &animated};
    const int32_t families[] = {LightReceiverEntity::ReceiverModel, LightReceiverEntity::ReceiverAnimatedModel};
    for (int i = 0; i < 2; ++i) {
        auto* receiver = dynamic_cast<LightReceiverEntity*>(asEntity[i]);
        ASSERT_NE(receiver, nullptr);
        EXPECT_EQ(receiver->GetLightReceiverClass(), families[i]);
    }

    // The parent chain runs from animated model to model to entity, which ties each class channel
    // to that of its base class.
    EventChannel* animatedChannel = animated.GetChannelDefinition()->GetChannel();
    ASSERT_NE(animatedChannel, nullptr);
    EXPECT_STREQ(animatedChannel->GetName(), "AnimatedModelEntityChannel");
    ASSERT_NE(animatedChannel->GetParent(), nullptr);
    EXPECT_STREQ(animatedChannel->GetParent()->GetName(), "ModelEntityChannel");
    EXPECT_EQ(animatedChannel->GetParent()->GetParent(), EntityChannel::Instance()->GetChannel());

    // The factory returns a new object that the caller owns, hence the delete at the end.
    Entity* created = modelType->CreateEntity();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetType(), modelType);
    delete created;
}

} // namespace

namespace {

using namespace model_test;

class ModelEntityBehaviourTest : public ModelEntityFixture { };

// Counts the steps the scene's "PreTickPhysics" reaches it.
class CountingModel final : public ModelEntity {
public:
    // Only counts, without calling the base version, so the number shows exactly how many steps
    // were delivered.
    void PreTickPhysics(float dt) override
    {
        (void)dt;
        ++m_steps;
    }
    int32_t m_steps = 0;
};

TEST_F(ModelEntityBehaviourTest, InitializeCarriesTheRecordIntoTheRenderInstance)
{
    ModelEntityData record;
    record.m_worldMatrix = Translation(1.0f, 2.0f, 3.0f);
    record.m_renderType = ModelEntityData::RenderUI;
    record.m_renderOrder = 20;
    record.m_castShadow = 0;
    record.m_color0 = Vector(0.5f, 0.25f, 0.0f, 1.0f);
    record.m_color1 = Vector(0.0f, 0.0f, 1.0f, 0.5f);
    record.m_collideWithCamera = 0;
    record.m_collisionSurfaceMaterial = 12;
    record.m_traversableType = 8;
    record.m_collisionDamageModifier = 0.5f;
    record.m_modelAsset = ChainModel({"root"});
    // AddModel gives back a plain pointer. The fixture keeps the model in m_models, so tests do
    // not delete it.
    ModelEntity* model = AddModel<ModelEntity>(record);

    ModelRenderInstance* instance = model->GetRenderInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_model, record.m_modelAsset);
    EXPECT_EQ(instance->m_renderType, ModelEntityData::RenderUI);
    EXPECT_EQ(instance->m_renderOrder, 20);
    EXPECT_EQ(instance->m_castShadow, 0);
    ExpectNear(instance->m_color0, 0.5f, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(instance->m_color1.w, 0.5f);
    EXPECT_EQ(instance->m_collideWithCamera, 0);
    EXPECT_EQ(instance->m_ownerHandle, HandleOf(model));
    Matrix world;
    ExpectNear(model->GetWorldMatrix(world).GetTranslation(), 1.0f, 2.0f, 3.0f);
    // The proposed matrix starts equal to the world matrix, so a sync before any physics step
    // would not move the model.
    ExpectNear(model->GetProposedWorldMatrix(world).GetTranslation(), 1.0f, 2.0f, 3.0f);
    ExpectNear(model->GetGravity(), 0.0f, -9.81f, 0.0f);
    EXPECT_EQ(model->GetCollisionSurfaceMaterial(), 12);
    EXPECT_EQ(model->GetTraversableType(), 8);
    EXPECT_FLOAT_EQ(model->GetCollisionDamageModifier(), 0.5f);
    EXPECT_EQ(model->GetContactEventsEnabled(), 1);
    EXPECT_TRUE(model->IsPreTickPhysicsSubscribed());
    EXPECT_EQ(model->GetPhysicsComponent(), nullptr) << "no physics asset, no component";
    // Without a body, mass and velocity queries answer zero instead of failing.
    EXPECT_FLOAT_EQ(model->GetMass(), 0.0f);
    ExpectNear(model->GetLinearVelocity(), 0.0f, 0.0f, 0.0f);

    ModelEntityData bare;
    ModelEntity* empty = AddModel<ModelEntity>(bare, "Empty");
    ASSERT_NE(empty->GetRenderInstance(), nullptr);
    EXPECT_EQ(empty->GetRenderInstance()->m_model, nullptr);
    // The instance exists even without a model asset, but it has no material slots, so it must not
    // be added to the list for drawing.
    PointerArray instances(2);
    empty->GetRenderInstances(instances);
    EXPECT_EQ(instances.GetSize(), 0) << "an instance without material slots is not drawn";
}

TEST_F(ModelEntityBehaviourTest, TheChannelDeclaresItsSevenEvents)
{
    EventChannel* channel = ModelEntityChannel::Instance()->GetChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_STREQ(channel->GetName(), "ModelEntityChannel");
    // Looking events up by name is how the other tests capture them, so renaming one here also
    // breaks those captures.
    for (const char* name :
         {"OnCollisionDetected", "OnCharacterCollisionDetected", "OnModelCollisionDetected",
          "OnProjectileCollisionDetected", "OnPhantomHierarchyCollisionDetected", "EntityKilled", "ExplosionEffect"})
        EXPECT_NE(channel->FindEvent(name), nullptr) << name;
}

TEST_F(ModelEntityBehaviourTest, AProjectileHitIsSentAtOnceWithTheHitEntitysOwnHandle)
{
    ModelEntityData record;
    ModelEntity* target = AddModel<ModelEntity>(record, "Target");
    ModelEntityData shooterRecord;
    ModelEntity* shooter = AddModel<ModelEntity>(shooterRecord, "Shooter");
    // Capturing has to start before the hit, because the event is sent inside the call and is not
    // kept for later listeners.
    auto& hits = Capture(target->GetChannel(), "OnProjectileCollisionDetected");

    ProjectileContact hit;
    hit.m_point = Vector(1.0f, 2.0f, 3.0f, 1.0f);
    // The w of the normal is sent a second time as a float of its own, at offset 40 in front of
    // the speed at 44.
    hit.m_normal = Vector(0.0f, 1.0f, 0.0f, 0.25f);
    hit.m_speed = 120.0f;
    target->OnProjectileHit(HandleOf(shooter), 0xABCD1234u, hit, 7);
    ASSERT_EQ(hits.size(), 1u) << "sent at once, not queued";
    const std::vector<uint8_t>& payload = hits[0];
    // The payload opens with the target's own handle, followed by the word passed in, the point at
    // 8 and the normal at 24.
    EXPECT_EQ(EntityHandle::FromToken(WordAt(payload, 0)), HandleOf(target));
    EXPECT_EQ(WordAt(payload, 4), 0xABCD1234u);
    ExpectNear(VectorAt(payload, 8), 1.0f, 2.0f, 3.0f);
    ExpectNear(VectorAt(payload, 24), 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(FloatAt(payload, 40), 0.25f);
    EXPECT_FLOAT_EQ(FloatAt(payload, 44), 120.0f);
    // Scans each remaining whole word after the known fields, so the shooter's handle would be
    // found wherever it was added.
    for (size_t offset = 48; offset + 4 <= payload.size(); offset += 4)
        EXPECT_NE(EntityHandle::FromToken(WordAt(payload, offset)), HandleOf(shooter))
            << "the shooter is not passed on";
}

TEST_F(ModelEntityBehaviourTest, ManifoldContactsQueueOneCollisionEventWithEachSidesOwnBody)
{
    ModelEntityData first;
    first.m_physicsAsset = BoxPhysics("First", 1.0f);
    first.m_collisionLayer = CollisionLayers::EnvironmentCritical;
    ModelEntity* a = AddModel<ModelEntity>(first, "A");
    ModelEntityData second;
    // Both models have a physics asset of their own, because the event names its two sides by
    // their bodies' collidables.
    second.m_physicsAsset = BoxPhysics("Second", 1.0f);
    second.m_collisionLayer = CollisionLayers::EnvironmentCritical;
    ModelEntity* b = AddModel<ModelEntity>(second, "B");
    ASSERT_NE(a->GetPhysicsSystemObject(), nullptr);
    ASSERT_NE(b->GetPhysicsSystemObject(), nullptr);
    auto& aEvents = Capture(a->GetChannel(), "OnCollisionDetected");
    auto& bEvents = Capture(b->GetChannel(), "OnCollisionDetected");

    platform::kit::ContactPoint point;
    point.m_position = {1.0f, 2.0f, 3.0f, 0.0f};
    // The w here is -0.125. It arrives both in the normal's w and as a separate float at offset
    // 40.
    point.m_separatingNormal = {0.0f, 1.0f, 0.0f, -0.125f};
    platform::kit::ContactPointConfirmedEvent event;
    // A is always the first side of the event, also when b receives it. Each receiver must
    // therefore find out for itself which side it is.
    event.m_collidableA = a->GetPhysicsSystemObject()->GetPrimaryRigidBody()->GetCollidable();
    event.m_collidableB = b->GetPhysicsSystemObject()->GetPrimaryRigidBody()->GetCollidable();
    event.m_contactPoint = &point;
    event.m_projectedVelocity = 4.0f;

    struct Case
    {
        const char* what;
        int32_t type;
        int32_t enabled;
        size_t expected;
    };
    // Only the last case passes both conditions, the manifold type and the switch. It has to stay
    // last, because the payload checks after the loop read the events it leaves in the captures.
    const Case cases[] = {
        {"a time-of-impact contact", platform::kit::ContactTypeManifold - 1, 1, 0},
        {"contact events off", platform::kit::ContactTypeManifold, 0, 0},
        {"a manifold contact", platform::kit::ContactTypeManifold, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        aEvents.clear();
        bEvents.clear();
        // The type and both switches are set anew for each case, so no case depends on the one
        // before.
        event.m_type = c.type;
        a->SetContactEventsEnabled(c.enabled);
        b->SetContactEventsEnabled(c.enabled);
        a->OnContactPoint(HandleOf(b), event);
        b->OnContactPoint(HandleOf(a), event);
        EXPECT_TRUE(aEvents.empty()) << "queued, not sent";
        // OnContactPoint only queues the event. The captures stay empty until this flush delivers
        // it.
        EventSystem::Instance().FlushQueuedEvents();
        EXPECT_EQ(aEvents.size(), c.expected);
        EXPECT_EQ(bEvents.size(), c.expected);
    }
    ASSERT_EQ(aEvents.size(), 1u);
    const std::vector<uint8_t>& payload = aEvents[0];
    EXPECT_EQ(EntityHandle::FromToken(WordAt(payload, 0)), HandleOf(a));
    EXPECT_EQ(EntityHandle::FromToken(WordAt(payload, 4)), HandleOf(b));
    ExpectNear(VectorAt(payload, 8), 1.0f, 2.0f, 3.0f);
    ExpectNear(VectorAt(payload, 24), 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(VectorAt(payload, 24).w, -0.125f);
    EXPECT_FLOAT_EQ(FloatAt(payload, 40), -0.125f);
    EXPECT_FLOAT_EQ(FloatAt(payload, 44), 4.0f);
    EXPECT_EQ(static_cast<int32_t>(WordAt(payload, 48)), 0);
    EXPECT_EQ(static_cast<int32_t>(WordAt(payload, 52)), 0);
    // The second model's event starts with its own handle, so the two payloads are not copies of
    // each other.
    EXPECT_EQ(EntityHandle::FromToken(WordAt(bEvents[0], 0)), HandleOf(b));
    EXPECT_EQ(static_cast<int32_t>(WordAt(bEvents[0], 48)), 0) << "b finds its own body, the event's second";
    EXPECT_EQ(static_cast<int32_t>(WordAt(bEvents[0], 52)), 0);
}

// The world always steps in its step job, whose contacts are recorded: they reach the contact
// hooks at the next step, a collision entity's as well as a model's, and the model's switch.
TEST_F(ModelEntityBehaviourTest, ContactsOfTheSteppedWorldReachCollisionEntitiesAndModels)
{
    // Each round builds its own scene and takes it down at the end, so that the second starts
    // without bodies or events from the first.
    for (int32_t enabled : {1, 0}) {
        SCOPED_TRACE(enabled != 0 ? "contact events on" : "contact events off");
        CollisionEntityData groundRecord;
        DynamicEntityID::MakeDynamic(groundRecord.m_id);
        std::snprintf(groundRecord.m_name, sizeof(groundRecord.m_name), "Ground");
        groundRecord.m_worldMatrix = Translation(-5.0f, 0.0f, 0.0f);
        groundRecord.m_physicsAsset = BoxPhysics("Ground", 0.0f);
        CollisionEntity ground;
        ground.Initialize(groundRecord);
        // The handle is registered before the scene is given it, since the scene is addressed by
        // handle and not by pointer.
        EntityHandle::Register(&ground, groundRecord.m_id);
        SceneManager::Instance().AddEntity(HandleOf(&ground));
        ground.PostInitialize(&groundRecord);
        ASSERT_NE(ground.GetPhysicsComponent(), nullptr);

        ModelEntityData padRecord;
        // Ground and pad stand 10 units apart, each with its own falling body, so the events of
        // one cannot come from the other.
        padRecord.m_worldMatrix = Translation(5.0f, 0.0f, 0.0f);
        padRecord.m_physicsAsset = BoxPhysics("Pad", 0.0f);
        padRecord.m_collisionLayer = CollisionLayers::EnvironmentFixed;
        ModelEntity* pad = AddModel<ModelEntity>(padRecord, "Pad");
        pad->SetContactEventsEnabled(enabled);
        for (float x : {-5.0f, 5.0f}) {
            ModelEntityData record;
            record.m_worldMatrix = Translation(x, 2.0f, 0.0f);
            record.m_physicsAsset = BoxPhysics("Faller", 1.0f);
            record.m_collisionLayer = CollisionLayers::EnvironmentCritical;
            // The push downwards is needed because bodies here do not fall by themselves, as the
            // test of the dynamic body's height shows. At 6 units per second, 30 frames of 1/30 s
            // cover far more than the gap of 2.
            AddModel<ModelEntity>(record, "Faller")->SetLinearVelocity(0.0f, -6.0f, 0.0f);
        }
        auto& groundEvents = Capture(ground.GetChannel(), "OnCollisionDetected");
        auto& padEvents = Capture(pad->GetChannel(), "OnCollisionDetected");
        for (int32_t frame = 0; frame < 30; ++frame)
            Frame();
        EventSystem::Instance().FlushQueuedEvents();
        // The ground is a collision entity and takes no part in the model's switch, so it reports
        // contacts in both rounds.
        EXPECT_FALSE(groundEvents.empty());
        for (const auto& payload : groundEvents)
            EXPECT_EQ(EntityHandle::FromToken(WordAt(payload, 0)), HandleOf(&ground));
        EXPECT_EQ(padEvents.empty(), enabled == 0);

        // The ground is a local object. It has to leave the scene and give up its handle before it
        // goes out of scope, or the scene would keep a handle to a destroyed entity.
        SceneManager::Instance().RemoveEntity(HandleOf(&ground));
        ground.Uninitialize();
        EntityHandle::ClearHandle(groundRecord.m_id);
        // The models are taken down by hand in the same order: out of the scene, uninitialised,
        // then the handle cleared. Only after that does clearing the list destroy them.
        for (auto& model : m_models) {
            SceneManager::Instance().RemoveEntity(HandleOf(model.get()));
            model->Uninitialize();
            EntityHandle::ClearHandle(model->GetEntityID());
        }
        m_models.clear();
    }
}

TEST_F(ModelEntityBehaviourTest, ADynamicBodysTransformReachesTheRenderInstanceEveryStep)
{
    ModelEntityData record;
    record.m_worldMatrix = Translation(0.0f, 10.0f, 0.0f);
    record.m_physicsAsset = BoxPhysics("Crate", 2.0f);
    record.m_collisionLayer = CollisionLayers::EnvironmentCritical;
    ModelEntity* crate = AddModel<ModelEntity>(record, "Crate");
    ASSERT_NE(crate->GetPhysicsSystemObject(), nullptr);
    EXPECT_FLOAT_EQ(crate->GetMass(), 2.0f);
    crate->SetLinearVelocity(3.0f, 0.0f, 0.0f);

    float lastX = 0.0f;
    for (int32_t step = 0; step < 4; ++step) {
        // The body's matrix is read after the frame, so equality with the drawn matrix shows that
        // the transform was copied in that same frame and not one later.
        Frame();
        Matrix body;
        crate->GetPhysicsSystemObject()->GetWorldMatrix(body);
        const Vector drawn = crate->GetRenderInstance()->m_worldMatrix.GetTranslation();
        ExpectNear(drawn, body.GetTranslation().x, body.GetTranslation().y, body.GetTranslation().z);
        EXPECT_GT(drawn.x, lastX) << "step " << step;
        // The height stays at 10, so in this fixture no gravity acts unless a test sets it.
        EXPECT_NEAR(drawn.y, 10.0f, 1e-3f);
        lastX = drawn.x;
    }
    // Four steps of 1/30 s at 3 units per second make 0.4.
    EXPECT_NEAR(lastX, 4 * 3.0f / 30.0f, 1e-3f);
    ExpectNear(crate->GetLinearVelocity(), 3.0f, 0.0f, 0.0f, 1e-3f);
}

TEST_F(ModelEntityBehaviourTest, ExplosionsAndGravityPushThePhysicsSystem)
{
    ModelEntityData record;
    record.m_physicsAsset = BoxPhysics("Barrel", 2.0f);
    record.m_collisionLayer = CollisionLayers::EnvironmentCritical;
    ModelEntity* barrel = AddModel<ModelEntity>(record, "Barrel");
    ASSERT_NE(barrel->GetPhysicsSystemObject(), nullptr);

    // 60 over 1/30 s on 2 units of mass: 1 unit per second away from the point.
    ExplosionRecord blast{Vector(-5.0f, 0.0f, 0.0f, 1.0f), {0, 0}, 10.0f, 60.0f};
    // The result uses the full 60 although the point is 5 units away, so distance does not weaken
    // the push here.
    barrel->ApplyExplosion(nullptr, blast);
    ExpectNear(barrel->GetLinearVelocity(), 1.0f, 0.0f, 0.0f, 1e-3f);
    ExplosionRecord onTop{Vector(0.0f, 0.0f, 0.0f, 1.0f), {0, 0}, 10.0f, 60.0f};
    // The point coincides with the body, so the direction has zero length. Normalising it without
    // a check would put invalid numbers into the velocity.
    barrel->ApplyExplosion(nullptr, onTop);
    // No direction, no push.
    ExpectNear(barrel->GetLinearVelocity(), 1.0f, 0.0f, 0.0f, 1e-3f);

    // Gravity as a force over one second.
    barrel->SetGravity(Vector(0.0f, -10.0f, 0.0f, 0.0f));
    ExpectNear(barrel->GetGravity(), 0.0f, -10.0f, 0.0f);
    // The force of -10 on a mass of 2 adds -5 in y, and the 1 in x from the blast is kept: gravity
    // adds to the velocity and does not replace it.
    ExpectNear(barrel->GetLinearVelocity(), 1.0f, -5.0f, 0.0f, 1e-3f);

    ModelEntityData bare;
    ModelEntity* ghost = AddModel<ModelEntity>(bare, "Ghost");
    // Without a physics asset the blast is ignored, while the gravity value is still stored and
    // can be read back.
    ghost->ApplyExplosion(nullptr, blast);
    ghost->SetGravity(Vector(0.0f, -1.0f, 0.0f, 0.0f));
    ExpectNear(ghost->GetGravity(), 0.0f, -1.0f, 0.0f);
    ExpectNear(ghost->GetAngularVelocity(), 0.0f, 0.0f, 0.0f);
}

TEST_F(ModelEntityBehaviourTest, EnableSwitchesThePreTickPhysicsSubscription)
{
    ModelEntityData record;
    CountingModel* model = AddModel<CountingModel>(record, "Counter");
    Frame();
    EXPECT_EQ(model->m_steps, 1);

    // Disabling removes the subscription itself, so the scene stops calling the model and the
    // count stays at 1.
    model->Enable(false);
    EXPECT_FALSE(model->IsEnabled());
    EXPECT_FALSE(model->IsPreTickPhysicsSubscribed());
    Frame();
    EXPECT_EQ(model->m_steps, 1);

    model->Enable(true);
    // If the second call subscribed again, the next frame would count two steps and give 3 instead
    // of 2.
    model->Enable(true);
    EXPECT_TRUE(model->IsEnabled());
    Frame();
    EXPECT_EQ(model->m_steps, 2) << "subscribed once however often it is enabled";

    // Uninitialize also ends the subscription and drops the render instance, although the object
    // lives on in the fixture and further frames run.
    model->Uninitialize();
    Frame();
    EXPECT_EQ(model->m_steps, 2);
    EXPECT_EQ(model->GetRenderInstance(), nullptr);
}

TEST_F(ModelEntityBehaviourTest, AttachedChildrenFollowTheirParentAndDetachByMovingTheLast)
{
    ModelEntityData parentRecord;
    ModelEntity* parent = AddModel<ModelEntity>(parentRecord, "Parent");
    std::vector<ModelEntity*> children;
    for (int32_t i = 0; i < 5; ++i) {
        ModelEntityData record;
        children.push_back(AddModel<ModelEntity>(record, "Child"));
    }
    // A null child is refused before anything is stored.
    EXPECT_FALSE(parent->AttachObject(nullptr, nullptr, nullptr));
    // An unknown bone name does not stop the attachment. The child then follows the parent's own
    // matrix, as the checks below show.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(parent->AttachObject(HandleOf(children[i]), nullptr, "nobone"));
    EXPECT_FALSE(parent->AttachObject(HandleOf(children[0]), nullptr, nullptr)) << "attached already";
    // Four attachments fill the array exactly, and the refused duplicate must not make it grow.
    // The fifth takes it to 8.
    EXPECT_EQ(parent->GetAttachments().GetCapacity(), 4);
    EXPECT_TRUE(parent->AttachObject(HandleOf(children[4]), nullptr, nullptr));
    EXPECT_EQ(parent->GetAttachments().GetCapacity(), 8) << "grown by four";
    EXPECT_EQ(children[0]->GetParentHandle(), HandleOf(parent));
    EXPECT_EQ(parent->GetAttachments()[0].m_childBone, -1);

    // Moving the proposed matrix does nothing to the children yet. SyncFromPhysics commits it and
    // then sets both matrices of each child, so a child's own sync would not pull it back.
    parent->SetProposedWorldMatrix(Translation(4.0f, 5.0f, 6.0f));
    parent->SyncFromPhysics();
    for (ModelEntity* child : children) {
        Matrix world;
        ExpectNear(child->GetWorldMatrix(world).GetTranslation(), 4.0f, 5.0f, 6.0f);
        ExpectNear(child->GetProposedWorldMatrix(world).GetTranslation(), 4.0f, 5.0f, 6.0f);
    }
    Matrix attachment = Matrix::Identity;
    parent->GetAttachmentMatrix(HandleOf(children[2]), attachment);
    ExpectNear(attachment.GetTranslation(), 4.0f, 5.0f, 6.0f);

    // The freed place is filled by the last entry, so detaching changes the order. An index into
    // the attachments must not be kept across a call.
    EXPECT_TRUE(parent->DetachObject(HandleOf(children[1])));
    EXPECT_FALSE(parent->DetachObject(HandleOf(children[1])));
    const Array<BoneAttachment>& left = parent->GetAttachments();
    ASSERT_EQ(left.GetSize(), 4);
    EXPECT_EQ(left[1].m_child, HandleOf(children[4])) << "the last attachment took the freed place";
    // The parent handle is not cleared on detaching, so it cannot be used to tell whether a child
    // is still attached. The parent's list decides that.
    EXPECT_EQ(children[1]->GetParentHandle(), HandleOf(parent)) << "the child keeps its parent handle";
    EXPECT_FALSE(parent->ChangeAttachPoint(HandleOf(children[1]), nullptr, nullptr));
    EXPECT_FALSE(parent->ChangeAttachPoint(nullptr, nullptr, nullptr));
    // A value no attachment has here, which shows that the matrix is left as it was when the child
    // is not found.
    Matrix untouched = Translation(9.0f, 9.0f, 9.0f);
    parent->GetAttachmentMatrix(HandleOf(children[1]), untouched);
    ExpectNear(untouched.GetTranslation(), 9.0f, 9.0f, 9.0f);

    // Reaches the parent and the children still in its list. The detached child is skipped in
    // spite of its parent handle.
    parent->EnableHierarchy(false);
    for (ModelEntity* child : {children[0], children[2], children[3], children[4]})
        EXPECT_FALSE(child->IsEnabled());
    EXPECT_TRUE(children[1]->IsEnabled()) << "detached";
    EXPECT_FALSE(parent->IsEnabled());
}

TEST_F(ModelEntityBehaviourTest, IsFacingMeTestsTheAngleFromTheOthersLookAndTheDistance)
{
    ModelEntityData viewerRecord;
    // The viewer stays at the origin and looks along +z, so the angle is the one between +z and
    // the direction to the other model.
    ModelEntity* viewer = AddModel<ModelEntity>(viewerRecord, "Viewer");
    struct Case
    {
        Vector position;
        float maxAngle;
        float maxDistance;
        bool expected;
    };
    // A maximum distance of 0 means no limit. At (0, 0, 10) the angle is 0, so only the limit of 5
    // fails. At (10, 0, 0) it is about 1.571, between 1.0 and 1.6. Directly behind it is about
    // 3.14, above 3.0.
    const Case cases[] = {
        {Vector(0.0f, 0.0f, 10.0f, 1.0f), 0.1f, 0.0f, true},  {Vector(0.0f, 0.0f, 10.0f, 1.0f), 0.1f, 20.0f, true},
        {Vector(0.0f, 0.0f, 10.0f, 1.0f), 0.1f, 5.0f, false}, {Vector(10.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0.0f, false},
        {Vector(10.0f, 0.0f, 0.0f, 1.0f), 1.6f, 0.0f, true},  {Vector(0.0f, 0.0f, -10.0f, 1.0f), 3.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        ModelEntityData record;
        record.m_worldMatrix = Translation(c.position.x, c.position.y, c.position.z);
        ModelEntity* seen = AddModel<ModelEntity>(record, "Seen");
        EXPECT_EQ(seen->IsFacingMe(viewer, c.maxAngle, c.maxDistance), c.expected)
            << c.position.x << " " << c.position.z << " angle " << c.maxAngle << " distance " << c.maxDistance;
    }
}

} // namespace

namespace {

using Writer = GraphicsAssetWriter;

// A sub-mesh of a 4-index strip.
Writer::Mesh StripMesh(const char* material)
{
    Writer::Mesh mesh;
    mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}};
    // Four vertices of three floats, 12 bytes each, need the 48 bytes given to the stream below.
    // These numbers have to change together.
    mesh.m_vertexCount = 4;
    mesh.m_indexCount = 4;
    mesh.m_indices = {0, 0, 1, 0, 2, 0, 3, 0};
    mesh.m_streams = {{std::vector<uint8_t>(48, 1), 12, false}};
    mesh.m_material = material;
    return mesh;
}

// Needs loaded assets instead of a scene, so the model is made and taken down in the test itself.
class ModelEntityMaterialTest : public GraphicsAssetFixture { };

TEST_F(ModelEntityMaterialTest, SwapMaterialReplacesEverySlotHoldingTheNamedMaterial)
{
    EventSystem::ResetForTests();
    EntityClassChannel::ForgetAllForTests();
    DatabaseWriter db;
    const int32_t sector = db.AddSector();
    for (const char* name : {"Hull", "Glass", "Paint"})
        Writer::Add(db, sector, name, Writer::Write(Writer::Material{}));
    Writer::Model ship;
    // Hull is used twice, with Glass between, so a swap that stops at the first match or touches
    // other slots is noticed.
    ship.m_meshes = {StripMesh("Hull"), StripMesh("Glass"), StripMesh("Hull")};
    Writer::Add(db, sector, "Ship", Writer::Write(ship));
    ASSERT_TRUE(LoadDatabase(db, "Ships"));
    const auto find = [](const char* name) { return AssetDatabase::Instance().FindAsset(name, Writer::TypeSParams); };

    ModelEntityData record;
    record.m_modelAsset = AssetDatabase::Instance().FindAsset("Ship", Writer::TypeModel);
    ModelEntity model;
    model.Initialize(record);
    ModelRenderInstance* instance = model.GetRenderInstance();
    ASSERT_EQ(instance->m_meshCount, 3);
    ASSERT_EQ(instance->m_materials[0], find("Hull"));

    // The odd case shows that the name lookup ignores case. The swap writes to the slots of this
    // render instance, where the checks read it.
    model.SwapMaterial("hULL", "Paint");
    EXPECT_EQ(instance->m_materials[0], find("Paint"));
    EXPECT_EQ(instance->m_materials[1], find("Glass"));
    EXPECT_EQ(instance->m_materials[2], find("Paint"));

    // A name that finds no asset changes nothing: neither the empty slots nor the matched ones.
    instance->m_materials[1] = nullptr;
    // "NoSuch" finds a null asset, which equals the cleared slot 1, so a plain comparison would
    // put Hull there. The second pair would blank slots 0 and 2, and the third passes no name at
    // all. Each pair has to leave the slots as they were.
    for (const auto& [from, to] : {std::pair{"NoSuch", "Hull"}, std::pair{"Paint", "NoSuch"},
                                   std::pair<const char*, const char*>{nullptr, "Hull"}}) {
        model.SwapMaterial(from, to);
        EXPECT_EQ(instance->m_materials[0], find("Paint"));
        EXPECT_EQ(instance->m_materials[1], nullptr);
        EXPECT_EQ(instance->m_materials[2], find("Paint"));
    }
    // The model is a local object outside any scene, so it is uninitialised here, while the assets
    // its render instance points to are still loaded.
    model.Uninitialize();
}

} // namespace
