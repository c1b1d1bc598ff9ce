#include "anim/ModelEntity.h"
#include "anim/AnimEntityTypes.h"
#include "anim/AnimatedModelEntity.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "support/EntityRecordWriter.h"

#include <gtest/gtest.h>

namespace {

void ExpectVector(const Vector& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

TEST(ModelEntityDataTest, AFieldTheDocumentLacksReadsItsOwnDefaultNotTheResetValue)
{
    DocumentWriter doc("Scene");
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
    auto parts = AddEntityRecord(doc, doc.Root(), "Crane",
                                 {"JX.Data.Level.AnimatedModelEntityData", "JX.Data.Level.ModelEntityData"}, block);
    doc.AddBoolean(parts[0], "BeginAnimated", true);
    doc.AddBoolean(parts[1], "CastShadow", false);
    doc.AddVector3(parts[1], "Gravity", 0.0f, -3.0f, 0.0f);
    doc.AddUInt32(parts[1], "RenderOrder", 20);
    doc.AddSingle(parts[1], "CharacterDamage", 2.5f);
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
    ExpectVector(data.m_color1, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(data.m_collisionDamageModifier, 0.0f);
    EXPECT_EQ(data.m_animTreeAsset, nullptr);

    data.Reset();
    EXPECT_EQ(data.m_beginAnimated, 0u);
    EXPECT_EQ(data.m_castShadow, 1u);
    EXPECT_STREQ(data.m_name, "");
}

TEST(ModelEntityTest, IdentitiesAndChannels)
{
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
    EXPECT_TRUE(model.IsA(modelType));
    EXPECT_FALSE(model.IsA(animatedType));
    EXPECT_FALSE(model.IsA(Entity::TypeDescriptor()));
    EXPECT_TRUE(animated.IsA(animatedType));
    EXPECT_TRUE(animated.IsA(modelType));
    EXPECT_FALSE(animated.IsA(Entity::TypeDescriptor()));
    EXPECT_EQ(animated.GetAnimatedData().m_renderOrder, 1000u);
    EXPECT_EQ(model.GetPhysicsComponent(), nullptr);

    EventChannel* animatedChannel = animated.GetChannelDefinition()->GetChannel();
    ASSERT_NE(animatedChannel, nullptr);
    EXPECT_STREQ(animatedChannel->GetName(), "AnimatedModelEntityChannel");
    ASSERT_NE(animatedChannel->GetParent(), nullptr);
    EXPECT_STREQ(animatedChannel->GetParent()->GetName(), "ModelEntityChannel");
    EXPECT_EQ(animatedChannel->GetParent()->GetParent(), EntityChannel::Instance()->GetChannel());

    Entity* created = modelType->CreateEntity();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetType(), modelType);
    delete created;
}

} // namespace
