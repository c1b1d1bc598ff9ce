/*
 * Checks the links that registration sets up between model entities and the systems around them:
 * the scene, the script globals, the scripted animated models and the animation tree. Each test
 * acts on one side, such as showing an entity or setting world gravity, and looks for the effect
 * on the other. The links are process-wide, so they are registered before each test and taken out
 * again after it.
 */
#include "anim/ModelEntityHooks.h"

#include "ModelEntityTestSupport.h"

#include "engine/services/ServiceTable.h"
#include "script/ScriptGlobals.h"

#include <gtest/gtest.h>

namespace {

using namespace model_test;

class ModelEntityHooksTest : public ModelEntityFixture {
protected:
    void SetUp() override
    {
        ModelEntityFixture::SetUp();
        ModelEntityHooks::Register();
    }
    // Clears the hooks before the base fixture goes down, so that no later test reaches this one's
    // sources through them.
    void TearDown() override
    {
        SceneManager::Instance().SetModelRecordSource(nullptr);
        InstallService(&ServiceTable::m_scriptWorld, nullptr);
        ScriptedAnimatedModelEntity::SetAnimatedModelFactory(nullptr);
        ScriptedAnimatedModelEntityData::SetModelRecordReader(nullptr);
        ModelEntityFixture::TearDown();
    }

    // A loaded model with oriented boxes and volumes.
    AssetHandle BoxedModel(uint16_t boxes, uint32_t volumes)
    {
        // The render instance reports m_records76 as its oriented box count, and each block
        // becomes one volume in the scene.
        GraphicsAssetWriter::Model model;
        model.m_records76 = boxes;
        model.m_blocks.resize(volumes);
        return m_modelAssets.Load(model);
    }
};

TEST_F(ModelEntityHooksTest, TheSceneRegistersAModelsBoxesAsOccludersAndItsVolumes)
{
    ModelEntityData record;
    record.m_modelAsset = BoxedModel(2, 1);
    ModelEntity* hut = AddModel<ModelEntity>(record, "Hut");
    ASSERT_EQ(hut->GetRenderInstance()->m_orientedBoxCount, 2);
    EXPECT_EQ(SceneManager::Instance().GetOctree().GetOccluderCount(), 2);
    EXPECT_EQ(SceneManager::Instance().GetModelVolumeCount(), 1);

    // Hiding takes the volume out of the scene and showing puts it back. The second Show(true)
    // must not add it again, or one removal would leave a stale entry behind.
    hut->Show(false);
    EXPECT_EQ(SceneManager::Instance().GetModelVolumeCount(), 0);
    hut->Show(true);
    hut->Show(true);
    EXPECT_EQ(SceneManager::Instance().GetModelVolumeCount(), 1) << "registered once however often shown";

    SceneManager::Instance().RemoveEntity(HandleOf(hut));
    EXPECT_EQ(SceneManager::Instance().GetOctree().GetOccluderCount(), 0);
    EXPECT_EQ(SceneManager::Instance().GetModelVolumeCount(), 0);
}

TEST_F(ModelEntityHooksTest, WorldGravityReachesEveryModelEntitysBody)
{
    ModelEntityData record;
    record.m_physicsAsset = BoxPhysics("Crate", 2.0f);
    record.m_collisionLayer = CollisionLayers::EnvironmentCritical;
    ModelEntity* crate = AddModel<ModelEntity>(record, "Crate");
    AnimatedModelEntityData animated;
    AnimatedModelEntity* crane = AddModel<AnimatedModelEntity>(animated, "Crane");

    // One call has to reach both the plain and the animated model. The crane has no physics asset,
    // so only its stored gravity can be checked.
    ScriptGlobals::SetWorldGravity(Vector(0.0f, -4.0f, 0.0f, 0.0f));
    ExpectNear(crate->GetGravity(), 0.0f, -4.0f, 0.0f);
    ExpectNear(crane->GetGravity(), 0.0f, -4.0f, 0.0f);
    // Gravity acts as a force over one second: -4 on a mass of 2 gives a velocity of -2.
    ExpectNear(crate->GetLinearVelocity(), 0.0f, -2.0f, 0.0f, 1e-3f);
}

TEST_F(ModelEntityHooksTest, AScriptedAnimatedModelDrivesAnAnimatedModelOfItsOwn)
{
    ScriptedAnimatedModelEntity scripted;
    // The entity makes its part through the installed factory, so the cast also proves that the
    // hook is in place.
    auto* part = dynamic_cast<ScriptedAnimatedModelPart*>(scripted.GetAnimatedModel());
    ASSERT_NE(part, nullptr);

    ScriptedAnimatedModelEntityData record;
    // The record needs an identity before Create, and a dynamic one avoids naming an entity from a
    // level.
    DynamicEntityID::MakeDynamic(record.m_id);
    record.m_worldMatrix = Translation(1.0f, 0.0f, 0.0f);
    record.m_animTreeAsset = AddTree("Idle", AnimTreeWriter());
    part->Create(record);
    part->InitPhysics(record);
    ASSERT_NE(part->GetModel()->GetRenderInstance(), nullptr);
    Matrix world;
    ExpectNear(part->GetModel()->GetWorldMatrix(world).GetTranslation(), 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(part->GetModel()->GetAnimatedData().m_animTreeAsset, record.m_animTreeAsset);

    // The render transform goes straight to the render instance and replaces the position from the
    // record instead of adding to it.
    part->SetRenderTransform(Translation(0.0f, 3.0f, 0.0f));
    ExpectNear(part->GetModel()->GetRenderInstance()->m_worldMatrix.GetTranslation(), 0.0f, 3.0f, 0.0f);
    part->UpdateAnimation(0.1f);
    part->Destroy();
    EXPECT_EQ(part->GetModel()->GetRenderInstance(), nullptr);
    // The update after Destroy runs with no render instance and has to return without touching
    // one.
    part->UpdateAnimation(0.1f);
}

TEST_F(ModelEntityHooksTest, AScriptedAnimatedModelsBodyComesFromItsModelRecord)
{
    ScriptedAnimatedModelEntity scripted;
    auto* part = dynamic_cast<ScriptedAnimatedModelPart*>(scripted.GetAnimatedModel());
    ASSERT_NE(part, nullptr);
    ScriptedAnimatedModelEntityData record;
    DynamicEntityID::MakeDynamic(record.m_id);
    part->Create(record);
    part->InitPhysics(record);
    // The physics component is only present when the record carries a model record with a physics
    // asset.
    EXPECT_EQ(scripted.GetPhysicsComponent(), nullptr) << "no model record, no body";
    part->Destroy();

    auto model = std::make_unique<AnimatedModelEntityData>();
    model->m_physicsAsset = BoxPhysics("Crate", 0.0f);
    record.m_modelRecord = std::move(model);
    // The same part is created again after Destroy, so Destroy must leave it reusable.
    part->Create(record);
    part->InitPhysics(record);
    ASSERT_NE(scripted.GetPhysicsComponent(), nullptr);
    // Entity and inner model share one component. Destroy therefore has to clear the entity's
    // pointer as well, which the last check covers.
    EXPECT_EQ(scripted.GetPhysicsComponent(), part->GetModel()->GetPhysicsComponent());
    part->Destroy();
    EXPECT_EQ(scripted.GetPhysicsComponent(), nullptr);
}

TEST_F(ModelEntityHooksTest, TheTreesCommitOfAModelIsItsSyncFromPhysics)
{
    ModelEntityData record;
    ModelEntity* model = AddModel<ModelEntity>(record, "Mover");
    model->SetProposedWorldMatrix(Translation(0.0f, 0.0f, 6.0f));
    AnimTreeOwnerServices defaults;
    // The default services forward to the model's own sync, which turns the proposed matrix into
    // the world matrix.
    defaults.SyncFromPhysics(*model);
    Matrix world;
    ExpectNear(model->GetWorldMatrix(world).GetTranslation(), 0.0f, 0.0f, 6.0f);
}

} // namespace
