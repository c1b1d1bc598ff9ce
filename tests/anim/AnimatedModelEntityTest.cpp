/*
 * Exercises animated models end to end: tree playback and root motion, tree events, attachments,
 * physics following, look-at turning, copying and ragdoll driving. Models come from the fixture's
 * AddModel with a data record, and trees are built from generated clips, so expected positions can
 * be worked out by hand. Time moves in two ways: Step ticks the model and then commits the physics
 * frame, while tests that call Tick alone look at the state before any commit. Channel events are
 * captured as raw payloads. The end of a tree is queued and shows up only after FlushQueuedEvents,
 * whereas events from inside a tree arrive during the tick.
 */
#include "anim/AnimatedModelEntity.h"

#include "ModelEntityTestSupport.h"
#include "physics/RagdollTestSupport.h"

#include "anim/AnimTreeInstance.h"
#include "physics/RagdollPhysicsObject.h"
#include "platform/anim/Pose.h"
#include "platform/physics/Ragdoll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace model_test;

// Remembers the reasons its trees ended with.
class EndingModel final : public AnimatedModelEntity {
public:
    // Appends instead of overwriting, so a test can compare the whole sequence of endings, such as
    // {1, 0} for a natural end followed by a stop.
    void OnAnimTreeEnded(int32_t reason) override { m_reasons.push_back(reason); }
    std::vector<int32_t> m_reasons;
};

// One decoded "AnimTreeEnded" payload, with its fields in the order they are read from the
// argument bytes.
struct TreeEnded
{
    EntityHandle* m_handle;
    // Held as a std::string, so the name stays valid after the reader and the payload it was read
    // from are gone.
    std::string m_name;
    int32_t m_reason;
};

// Adds clip trees, frame stepping and payload decoding to the model fixture, and owns the entities
// that tests create by copying.
class AnimatedModelEntityTest : public ModelEntityFixture {
protected:
    // Copies go before the base teardown, while the scene and the loaded assets are still in
    // place.
    void TearDown() override
    {
        for (EntityHandle* handle : m_copies) {
            // Fetched first because the later steps need the entity itself: it leaves the scene,
            // is uninitialized, gives up its handle by ID, and only then is deleted. The ID has to
            // be read while the entity still exists.
            Entity* copy = handle->GetEntity();
            SceneManager::Instance().RemoveEntity(handle);
            copy->Uninitialize();
            EntityHandle::ClearHandle(copy->GetEntityID());
            delete copy;
        }
        ModelEntityFixture::TearDown();
    }

    // Three bones in a row, one unit apart, so in the bind pose bone i sits at x = i in model
    // space.
    AssetHandle Chain() { return ChainModel({"bone0", "bone1", "bone2"}); }

    // A tree of one clip whose three bones sit at x = 10 t and whose root motion runs 10
    // units a second, over the given seconds; loopCount 0 loops for ever.
    void* ClipTree(const std::string& name, int32_t loopCount, float seconds = 1.0f)
    {
        // Scaling the last key by the duration keeps the speed at 10 units a second for any
        // length: a 0.5 second clip runs from 0 to 5, a one second clip from 0 to 10.
        ClipSpec spec = Lasting(seconds);
        spec.m_x = {0.0f, 10.0f * seconds};
        spec.m_motionX = {0.0f, 10.0f * seconds};
        AddClip(name + "Clip", spec);
        AnimTreeWriter w;
        w.Anim(name + "Clip.Anim", loopCount);
        // The output takes element 0, the clip added just above, as its input.
        w.Output(0);
        return AddTree(name, w);
    }

    // One scene frame for the model: its tick, then the physics bracket's commit.
    void Step(AnimatedModelEntity* model, float dt)
    {
        // The tick has to come first: it works out the pose and the proposed movement that the
        // frame then commits.
        model->Tick(dt);
        Frame(dt);
    }

    // Decodes captured payloads in arrival order. The reader walks forward through the bytes, so
    // entity, name and reason must be read in exactly this sequence.
    static std::vector<TreeEnded> Ended(const std::vector<std::vector<uint8_t>>& payloads)
    {
        std::vector<TreeEnded> out;
        for (const std::vector<uint8_t>& bytes : payloads) {
            EventArgsReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
            TreeEnded ended;
            ended.m_handle = EventArgs::ReadEntity(reader);
            ended.m_name = EventArgs::ReadString(reader);
            ended.m_reason = EventArgs::ReadInt(reader);
            out.push_back(ended);
        }
        return out;
    }

    // Handles of copies made by CopyInstanceAndInit, which TearDown destroys. A test that deletes
    // its copy itself must not add it here, or it would be destroyed twice.
    std::vector<EntityHandle*> m_copies;
};

TEST_F(AnimatedModelEntityTest, ALoopingTreeSkinsTheModelAndMovesItByItsRootMotion)
{
    AnimatedModelEntityData record;
    record.m_modelAsset = Chain();
    record.m_animTreeAsset = ClipTree("Walk", 0);
    record.m_beginAnimated = 1;
    AnimatedModelEntity* model = AddModel<AnimatedModelEntity>(record, "Walker");
    // Bound by reference, so events delivered later appear in the same list without capturing
    // again.
    auto& ended = Capture(model->GetChannel(), "AnimTreeEnded");
    ASSERT_TRUE(model->IsAnimTreePlaying());
    ASSERT_NE(model->GetAnimTreeInstance(), nullptr);
    EXPECT_FLOAT_EQ(model->GetAnimTreeInstance()->GetBlendWeight(), 1.0f);
    // The record gives no start value, so a tree begun through m_beginAnimated starts with 1.
    EXPECT_EQ(model->GetAnimTreeInstance()->GetStartValue(), 1);
    EXPECT_TRUE(model->GetFlags() & Entity::FlagTicks);

    // A quarter second into the clip both the track and the root motion have reached 10 * 0.25 =
    // 2.5.
    Step(model, 0.25f);
    // Every bone's local x is 2.5: bone i is at 2.5 (i + 1) in model space and binds at i.
    const ModelPalette* palette = model->GetRenderInstance()->m_posePalette;
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->m_count, 3);
    // Palette matrices are relative to the bind pose, so the expected x is the model-space
    // position less i: 2.5 for bone 0, 5 - 1 = 4 for bone 1 and 7.5 - 2 = 5.5 for bone 2.
    for (int32_t i = 0; i < 3; ++i)
        ExpectNear(palette->m_matrices[i].GetTranslation(), 2.5f * static_cast<float>(i + 1) - static_cast<float>(i),
                   0.0f, 0.0f);
    Matrix world;
    ExpectNear(model->GetWorldMatrix(world).GetTranslation(), 2.5f, 0.0f, 0.0f);
    {
        SCOPED_TRACE("the committed pose, found by any case");
        ExpectNear(model->GetBoneMatrix("BONE1", false).GetTranslation(), 5.0f, 0.0f, 0.0f);
    }
    // With true the result is in world space: bone1's 5.0 in the model plus the 2.5 the model has
    // moved.
    ExpectNear(model->GetBoneMatrix("bone1", true).GetTranslation(), 7.5f, 0.0f, 0.0f);
    ExpectNear(model->GetBoneLocalMatrix("bone1", false).GetTranslation(), 2.5f, 0.0f, 0.0f);
    {
        SCOPED_TRACE("bone 0");
        // An unknown name falls back to bone 0 instead of failing, hence bone 0's 2.5.
        ExpectNear(model->GetBoneMatrix("nosuchbone", false).GetTranslation(), 2.5f, 0.0f, 0.0f);
    }

    // Eight steps of 0.25 make 2 seconds, or two full loops. The clip time wraps back to 0 while
    // the root motion keeps adding up to 20, so the model does not jump back at the loop point.
    for (int32_t i = 0; i < 7; ++i)
        Step(model, 0.25f);
    EXPECT_TRUE(model->IsAnimTreePlaying()) << "a looping tree goes on";
    ExpectNear(model->GetWorldMatrix(world).GetTranslation(), 20.0f, 0.0f, 0.0f, 1e-3f);
    EXPECT_NEAR(model->GetAnimTreeCurrentTime(), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(model->GetAnimTreeDuration(), 1.0f);
    // Endings are queued, so without this flush the empty list would prove nothing.
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_TRUE(ended.empty());
}

// Covers both ways a tree can end, and that a tree which ran out can still be resumed.
TEST_F(AnimatedModelEntityTest, TheEndOfATreeIsQueuedWithReasonOneAndAStopWithReasonZero)
{
    AnimatedModelEntityData record;
    record.m_modelAsset = Chain();
    record.m_animTreeAsset = ClipTree("Once", 1, 0.5f);
    record.m_beginAnimated = 1;
    EndingModel* model = AddModel<EndingModel>(record, "Door");
    auto& ended = Capture(model->GetChannel(), "AnimTreeEnded");

    // The clip lasts 0.5 seconds, so the second step of 0.3 passes its end at 0.6. The limit of
    // three keeps a tree that fails to end from hanging the test.
    for (int32_t i = 0; i < 3 && model->IsAnimTreePlaying(); ++i)
        Step(model, 0.3f);
    EXPECT_FALSE(model->IsAnimTreePlaying());
    EXPECT_TRUE(ended.empty()) << "queued";
    EventSystem::Instance().FlushQueuedEvents();
    std::vector<TreeEnded> seen = Ended(ended);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].m_handle, HandleOf(model));
    EXPECT_EQ(seen[0].m_name, "Once");
    EXPECT_EQ(seen[0].m_reason, 1);
    EXPECT_EQ(model->m_reasons, std::vector<int32_t>{1});

    // "Play" on the class channel resumes the instance; "Stop" ends it by message.
    EventChannel* messages = AnimatedModelEntityChannel::Instance()->GetChannel();
    // Kept for comparison: an unchanged address after "Play" shows that the finished instance was
    // resumed, not built anew.
    AnimTreeInstance* instance = model->GetAnimTreeInstance();
    messages->SendEventEntity("Play", HandleOf(model));
    EXPECT_TRUE(model->IsAnimTreePlaying());
    EXPECT_EQ(model->GetAnimTreeInstance(), instance) << "not restarted";
    messages->SendEventEntity("Pause", HandleOf(model));
    EXPECT_FALSE(model->IsAnimTreePlaying());
    messages->SendEventEntity("Stop", HandleOf(model));
    EventSystem::Instance().FlushQueuedEvents();
    // The captured list still holds the first ending, so the stop is the second entry.
    seen = Ended(ended);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].m_reason, 0);
    EXPECT_EQ(model->m_reasons, (std::vector<int32_t>{1, 0}));
}

TEST_F(AnimatedModelEntityTest, PlayingPausingAndResumingFollowTheirRules)
{
    AnimatedModelEntityData record;
    record.m_modelAsset = Chain();
    AnimatedModelEntity* model = AddModel<AnimatedModelEntity>(record, "Idle");
    record.m_beginAnimated = 1;
    EXPECT_EQ(model->GetAnimTreeInstance(), nullptr) << "BeginAnimated without a tree starts nothing";
    // Without an instance the getters answer with fixed values: -1 for numbers and times, false
    // for booleans and null for strings.
    EXPECT_EQ(model->GetAnimTreeInt("speed"), -1);
    EXPECT_FALSE(model->GetAnimTreeBool("speed"));
    EXPECT_FLOAT_EQ(model->GetAnimTreeFloat("speed"), -1.0f);
    EXPECT_EQ(model->GetAnimTreeString("speed"), nullptr);
    EXPECT_FLOAT_EQ(model->GetAnimTreeDuration(), -1.0f);
    EXPECT_FLOAT_EQ(model->GetAnimTreeCurrentTime(), -1.0f);
    model->Unpause();
    EXPECT_FALSE(model->IsAnimTreePlaying()) << "nothing to resume";

    void* first = ClipTree("First", 0);
    void* second = ClipTree("Second", 0);
    model->PlayAnimTree(first, -1, false);
    AnimTreeInstance* instance = model->GetAnimTreeInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetStartValue(), 0) << "a negative first value is not stored";
    model->Pause();
    // With the last argument false, a model that already has an instance only resumes it. The
    // requested tree and the start value 3 are both ignored.
    model->PlayAnimTree(second, 3, false);
    EXPECT_TRUE(model->IsAnimTreePlaying());
    EXPECT_EQ(model->GetAnimTreeInstance(), instance) << "the running tree continues";
    EXPECT_EQ(model->GetAnimTreeAsset(), first);
    // With true the current tree is replaced, which shows in the new asset and in the start value
    // now being 3.
    model->PlayAnimTree(second, 3, true);
    EXPECT_NE(model->GetAnimTreeInstance(), nullptr);
    EXPECT_EQ(model->GetAnimTreeAsset(), second);
    EXPECT_EQ(model->GetAnimTreeInstance()->GetStartValue(), 3);

    model->Pause();
    model->SetAnimTreeFloat("speed", 2.0f);
    EXPECT_TRUE(model->IsAnimTreePlaying()) << "a set resumes the tree";

    ModelEntityData plain;
    ModelEntity* rock = AddModel<ModelEntity>(plain, "Rock");
    // Playing by name reports failure both for an entity that is not an animated model and for a
    // tree name that cannot be found.
    EXPECT_FALSE(AnimatedModelEntity::PlayAnimation(HandleOf(rock), "First", 0));
    EXPECT_FALSE(AnimatedModelEntity::PlayAnimation(HandleOf(model), "NoSuchTree", 0));

    // No model asset is set, so there is no skeleton for a tree to pose.
    AnimatedModelEntityData boneless;
    AnimatedModelEntity* statue = AddModel<AnimatedModelEntity>(boneless, "Statue");
    statue->PlayAnimTree(first, 1, true);
    EXPECT_EQ(statue->GetAnimTreeInstance(), nullptr) << "a model without skeleton plays nothing";
    EXPECT_FALSE(statue->IsAnimTreePlaying());
}

TEST_F(AnimatedModelEntityTest, TreeEventsAreSentAtOnceAndThoseNamedPausePause)
{
    struct Case
    {
        const char* eventName;
        bool pauses;
    };
    // The cases fit a match on the leading letters "pause" in any case: "PauseLoop" and "pause"
    // stop the tree, while "Paus" is one letter short and does not.
    const Case cases[] = {{"PauseLoop", true}, {"pause", true}, {"Footstep", false}, {"Paus", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eventName);
        AddClip(std::string(c.eventName) + "Clip");
        AnimTreeWriter w;
        // The clip loops for ever, so a tree found not playing after the tick can only have been
        // paused by its event.
        w.Anim(std::string(c.eventName) + "Clip.Anim", 0);
        // The event node becomes element 1. It takes its input from element 0, the clip, and the
        // output below reads from it, so the event lies on the path being evaluated.
        DocumentWriter::NodeId node = w.AddElement("EventNodeData");
        w.Document().AddInt32(node, "InputFrom", 0);
        w.Document().AddInt32(node, "EventFrame", 3);
        w.Document().AddString(node, "EventName", c.eventName);
        w.Output(1);
        AnimatedModelEntityData record;
        record.m_modelAsset = Chain();
        record.m_animTreeAsset = AddTree(std::string(c.eventName) + "Tree", w);
        record.m_beginAnimated = 1;
        AnimatedModelEntity* model = AddModel<AnimatedModelEntity>(record, c.eventName);
        auto& events = Capture(model->GetChannel(), "AnimTreeEvent");

        // One tick of 0.2 seconds is enough to reach event frame 3. There is no flush before the
        // check because these events are sent directly, unlike the queued ending.
        model->Tick(0.2f);
        ASSERT_EQ(events.size(), 1u);
        EventArgsReader reader(events[0].data(), static_cast<uint32_t>(events[0].size()));
        EXPECT_EQ(EventArgs::ReadEntity(reader), HandleOf(model));
        EXPECT_STREQ(EventArgs::ReadString(reader), c.eventName);
        EXPECT_EQ(model->IsAnimTreePlaying(), !c.pauses);
    }
}

TEST_F(AnimatedModelEntityTest, AttachmentsFollowTheParentsBonesAndPutTheChildsBoneOnThem)
{
    AnimatedModelEntityData parentRecord;
    parentRecord.m_modelAsset = Chain();
    parentRecord.m_worldMatrix = Translation(0.0f, 10.0f, 0.0f);
    AnimatedModelEntity* parent = AddModel<AnimatedModelEntity>(parentRecord, "Crane");
    ModelEntityData hookRecord;
    ModelEntity* hook = AddModel<ModelEntity>(hookRecord, "Hook");
    AnimatedModelEntityData armRecord;
    armRecord.m_modelAsset = Chain();
    AnimatedModelEntity* arm = AddModel<AnimatedModelEntity>(armRecord, "Arm");

    // A null child bone places the hook's own origin on the parent's bone.
    ASSERT_TRUE(parent->AttachObject(HandleOf(hook), "bone2", nullptr));
    ASSERT_TRUE(parent->AttachObject(HandleOf(arm), "bone2", "BONE1"));
    // Entry 1 is the arm, since attachments keep the order they were made in. "BONE1" still
    // resolves to index 1, so case does not matter here either.
    EXPECT_EQ(parent->GetAttachments()[1].m_parentBone, 2);
    EXPECT_EQ(parent->GetAttachments()[1].m_childBone, 1);
    Matrix world;
    // In the bind pose bone i sits at (i, 0, 0).
    ExpectNear(hook->GetWorldMatrix(world).GetTranslation(), 2.0f, 10.0f, 0.0f);
    {
        SCOPED_TRACE("the arm's bone1 on the crane's bone2");
        // The arm is shifted back by its own bone: crane bone2 at x = 2 less arm bone1 at x = 1
        // leaves the arm's origin at 1.
        ExpectNear(arm->GetWorldMatrix(world).GetTranslation(), 1.0f, 10.0f, 0.0f);
    }

    // A proposed matrix takes effect on SyncFromPhysics, which also carries the attachments along:
    // the hook goes to 5 + 2 = 7 and the arm to 5 + 2 - 1 = 6.
    parent->SetProposedWorldMatrix(Translation(5.0f, 0.0f, 0.0f));
    parent->SyncFromPhysics();
    ExpectNear(hook->GetWorldMatrix(world).GetTranslation(), 7.0f, 0.0f, 0.0f);
    ExpectNear(arm->GetWorldMatrix(world).GetTranslation(), 6.0f, 0.0f, 0.0f);

    // Moves the hook from bone2 to bone0, so after the update its offset of 2 is gone and it sits
    // at the parent's x = 5.
    ASSERT_TRUE(parent->ChangeAttachPoint(HandleOf(hook), "bone0", nullptr));
    parent->UpdateAttachedObjects();
    ExpectNear(hook->GetWorldMatrix(world).GetTranslation(), 5.0f, 0.0f, 0.0f);
}

// A followed body is first placed directly and later driven by velocity; the test tells the two
// apart by never stepping the physics world.
TEST_F(AnimatedModelEntityTest, PhysicsBodiesAreTeleportedForFourTicksThenKeyframed)
{
    AnimatedModelEntityData record;
    record.m_modelAsset = Chain();
    record.m_renderType = ModelEntityData::RenderDynamic;
    record.m_physicsAsset = BoxPhysics("Platform", 1.0f);
    record.m_collisionLayer = CollisionLayers::EnvironmentAnimated;
    AnimatedModelEntity* platform = AddModel<AnimatedModelEntity>(record, "Platform");
    PhysicsSystemObject* physics = platform->GetPhysicsSystemObject();
    ASSERT_NE(physics, nullptr);

    for (int32_t tick = 1; tick <= 5; ++tick) {
        platform->SetProposedWorldMatrix(Translation(static_cast<float>(tick), 0.0f, 0.0f));
        platform->Tick(1.0f / 30.0f);
        Matrix body;
        physics->GetWorldMatrix(body);
        // Ticks 1 to 4 put the body straight at x = tick. The fifth only gives it a velocity, and
        // as no physics step follows, the body is still at 4.
        const float expectedX = tick < 5 ? static_cast<float>(tick) : 4.0f;
        EXPECT_NEAR(body.GetTranslation().x, expectedX, 1e-3f) << "tick " << tick;
    }
    EXPECT_EQ(platform->GetPhysicsFollowCount(), 5);
    // One unit, from 4 to 5, in a thirtieth of a second is 30 units a second.
    EXPECT_NEAR(platform->GetLinearVelocity().x, 30.0f, 1e-2f) << "the fifth tick moves the body over one step";

    // A static model without a tree is not followed.
    AnimatedModelEntityData still;
    still.m_modelAsset = Chain();
    still.m_physicsAsset = BoxPhysics("Pillar", 1.0f);
    AnimatedModelEntity* pillar = AddModel<AnimatedModelEntity>(still, "Pillar");
    pillar->Tick(1.0f / 30.0f);
    EXPECT_EQ(pillar->GetPhysicsFollowCount(), 0);
}

// The look-at point moves from rest towards the target and back; the result of UpdateLookAtIK
// tells whether it has arrived.
TEST_F(AnimatedModelEntityTest, TheLookAtPointTurnsAQuarterTurnASecondAndReturnsToRest)
{
    AnimatedModelEntityData record;
    record.m_modelAsset = ChainModel({"Root", "Root_Yaw", "Root_Pitch"});
    AnimatedModelEntity* turret = AddModel<AnimatedModelEntity>(record, "Turret");
    EXPECT_FALSE(turret->UpdateLookAtIK(1.0f, true)) << "not active";

    turret->EnableLookAtIK(Vector(50.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_NE(turret->GetYawDescriptor(), nullptr);
    ASSERT_NE(turret->GetPitchDescriptor(), nullptr);
    EXPECT_EQ(turret->GetYawDescriptor()->m_bone, 1);
    EXPECT_EQ(turret->GetPitchDescriptor()->m_bone, 2);
    // The pitch limits are tied to bone 1, the yaw bone, so they turn along with it.
    EXPECT_EQ(turret->GetPitchDescriptor()->m_limitAxisRotateBone, 1);
    EXPECT_FLOAT_EQ(turret->GetYawDescriptor()->m_rangeLimits[2], 1.5393804f);
    EXPECT_FLOAT_EQ(turret->GetPitchDescriptor()->m_rangeLimits[1], -1.5079645f);

    EXPECT_FALSE(turret->UpdateLookAtIK(0.0f, true)) << "no time, no turn";
    // Rest lies along +z at the target's distance, here 50.
    ExpectNear(turret->GetLookAtPoint(), 0.0f, 0.0f, 50.0f);
    // With false the turn is worked out but not stored, so the next call starts again from the
    // same point.
    EXPECT_FALSE(turret->UpdateLookAtIK(0.5f, false));
    {
        SCOPED_TRACE("not committed");
        ExpectNear(turret->GetLookAtPoint(), 0.0f, 0.0f, 50.0f);
    }
    EXPECT_FALSE(turret->UpdateLookAtIK(0.5f, true));
    {
        SCOPED_TRACE("half of the quarter turn");
        // The point travels along the straight line between rest and target, not along an arc:
        // halfway is (25, 0, 25), about 35 units out instead of 50.
        ExpectNear(turret->GetLookAtPoint(), 25.0f, 0.0f, 25.0f);
    }
    // The turn now adds up to 1.1 seconds, more than the one second it needs, so the point stops
    // exactly on the target and the call returns true.
    EXPECT_TRUE(turret->UpdateLookAtIK(0.6f, true));
    ExpectNear(turret->GetLookAtPoint(), 50.0f, 0.0f, 0.0f);
    EXPECT_TRUE(turret->IsLookAtActive());

    turret->DisableLookAtIK();
    EXPECT_TRUE(turret->IsLookAtActive()) << "active until back at rest";
    int32_t calls = 0;
    // The way back also takes about a second, roughly four calls of 0.25. The limit of ten keeps a
    // point that never arrives from looping for ever.
    while (!turret->UpdateLookAtIK(0.25f, true) && calls < 10)
        ++calls;
    EXPECT_FALSE(turret->IsLookAtActive());
    const Vector rest = turret->GetLookAtPoint();
    // Compared exactly, because the point must land on its rest position and not merely come
    // close.
    EXPECT_EQ(rest.x, 0.0f);
    EXPECT_EQ(rest.z, 50.0f);

    AnimatedModelEntityData plain;
    plain.m_modelAsset = Chain();
    AnimatedModelEntity* other = AddModel<AnimatedModelEntity>(plain, "Other");
    // Unlike GetBoneMatrix, an unknown bone gives null here, with no fallback to bone 0. A failed
    // request uses up no slot, as the next two still succeed.
    EXPECT_EQ(other->CreateLookAtIKDesc("Root_Yaw"), nullptr) << "not in the model";
    EXPECT_NE(other->CreateLookAtIKDesc("bone0"), nullptr);
    EXPECT_NE(other->CreateLookAtIKDesc("bone1"), nullptr);
    EXPECT_EQ(other->CreateLookAtIKDesc("bone2"), nullptr) << "both slots taken";
    AnimatedModelEntityData missing;
    missing.m_modelAsset = Chain();
    AnimatedModelEntity* blind = AddModel<AnimatedModelEntity>(missing, "Blind");
    // The target lies straight along +z, which is the rest direction, so even a short update of
    // 0.1 seconds finishes at once.
    blind->EnableLookAtIK(Vector(0.0f, 0.0f, 10.0f, 0.0f));
    EXPECT_EQ(blind->GetYawDescriptor(), nullptr) << "no bone to turn";
    EXPECT_EQ(blind->GetPitchDescriptor(), nullptr);
    EXPECT_TRUE(blind->UpdateLookAtIK(0.1f, true)) << "the point still turns, no bone does";
}

TEST_F(AnimatedModelEntityTest, ACopyGetsTheNextDynamicIdKeepsTheNameAndJoinsTheScene)
{
    AnimatedModelEntityData record;
    record.m_modelAsset = Chain();
    record.m_worldMatrix = Translation(3.0f, 0.0f, 0.0f);
    AnimatedModelEntity* original = AddModel<AnimatedModelEntity>(record, "Original");
    original->SetPhysicsRootBone("a_physics_root_bone_name_longer_than_allowed");
    // Names are cut to 23 characters without an error, so two long names with the same beginning
    // would become equal.
    EXPECT_EQ(std::string(original->GetPhysicsRootBone()), "a_physics_root_bone_nam");

    EntityHandle* handle = original->CopyInstanceAndInit(false, true);
    ASSERT_NE(handle, nullptr);
    // Recorded before the remaining checks, so TearDown destroys the copy even if one of them ends
    // the test early. The null check has to come first, because TearDown uses the handle.
    m_copies.push_back(handle);
    auto* copy = dynamic_cast<AnimatedModelEntity*>(handle->GetEntity());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetEntityID(), original->GetEntityID());
    EXPECT_STREQ(copy->GetName(), "Original");
    EXPECT_EQ(SceneManager::Instance().GetEntity(copy->GetEntityID()), handle);
    // The copy shares the original's name but can be reached only by its ID; a lookup by name must
    // not return it.
    EXPECT_NE(SceneManager::Instance().GetEntityFromLookup("Original"), handle) << "not found by name";
    EXPECT_FALSE(copy->IsEnabled());
    EXPECT_EQ(copy->GetRenderInstance()->m_renderType, ModelEntityData::RenderDynamic);
    EXPECT_EQ(copy->GetRenderInstance()->m_model, record.m_modelAsset);
    Matrix world;
    ExpectNear(copy->GetWorldMatrix(world).GetTranslation(), 3.0f, 0.0f, 0.0f);
    ASSERT_NE(copy->GetSkeletonPose(), nullptr);
}

// The copy enters the octree under the record's type and is retyped dynamic afterwards; once
// destroyed it must have left the list it entered.
TEST_F(AnimatedModelEntityTest, ADynamicCopyOfAnUnculledModelLeavesTheOctreeWithItsEntity)
{
    // Only a model with a sub-mesh has a render instance the scene draws.
    GraphicsAssetWriter::Model drawn;
    drawn.m_bones = {"bone0"};
    drawn.m_boneParents = {-1};
    GraphicsAssetWriter::Mesh mesh;
    // One position of three floats per vertex, 12 bytes, so the four vertices need the 48-byte
    // stream below. The eight index bytes hold four indices of two bytes each.
    mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}};
    mesh.m_vertexCount = 4;
    mesh.m_indexCount = 4;
    mesh.m_indices = {0, 0, 1, 0, 2, 0, 3, 0};
    mesh.m_streams = {{std::vector<uint8_t>(48, 1), 12, false}};
    drawn.m_meshes = {mesh};
    AnimatedModelEntityData record;
    record.m_modelAsset = m_modelAssets.Load(drawn);
    // Puts the original among the unculled renderables, so the copy's entry type differs from the
    // dynamic type it ends up with.
    record.m_renderType = ModelEntityData::RenderAlwaysVisible;
    AnimatedModelEntity* original = AddModel<AnimatedModelEntity>(record, "Original");
    SceneOctree& octree = SceneManager::Instance().GetOctree();
    // Counted after the original has entered, so any later difference comes from the copy alone.
    const int32_t culled = octree.GetCulledCount();
    const int32_t unculled = octree.GetUnculledCount();

    EntityHandle* handle = original->CopyInstanceAndInit(true, true);
    ASSERT_NE(handle, nullptr);
    auto* copy = static_cast<AnimatedModelEntity*>(handle->GetEntity());
    ModelRenderInstance* instance = copy->GetRenderInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_renderType, ModelEntityData::RenderDynamic);
    EXPECT_TRUE(octree.Contains(instance));
    // Only the total is checked here, as the copy may sit in either list; what matters is that
    // exactly one entry was added.
    EXPECT_EQ(octree.GetRenderableCount(), culled + unculled + 1);

    // Destroyed here and not through m_copies, because the lists have to be checked once the copy
    // is gone.
    SceneManager::Instance().RemoveEntity(handle);
    copy->Uninitialize();
    EntityHandle::ClearHandle(copy->GetEntityID());
    delete copy;
    EXPECT_EQ(octree.GetCulledCount(), culled);
    EXPECT_EQ(octree.GetUnculledCount(), unculled);
    // Equal counts could still hide a swapped entry, so each remaining one is compared with the
    // old instance. Only the address is used, since the copy has been deleted.
    for (int32_t i = 0; i < octree.GetUnculledCount(); ++i)
        EXPECT_NE(static_cast<void*>(octree.GetUnculled(i)), static_cast<void*>(instance));
}

TEST_F(AnimatedModelEntityTest, AModelOfARagdollAssetDrivesItsRagdollFromThePose)
{
    AnimatedModelEntityData record;
    record.m_modelAsset = ChainModel({"anim0", "anim1", "anim2", "anim3"});
    record.m_worldMatrix = Translation(10.0f, 0.0f, 0.0f);
    record.m_renderType = ModelEntityData::RenderDynamic;
    record.m_physicsAsset = AddPhysics("Crew", ragdolltest::RagdollWriter().WritePackfile());
    record.m_collisionLayer = CollisionLayers::CharacterRagdoll;
    AnimatedModelEntity* crew = AddModel<AnimatedModelEntity>(record, "Crew");
    RagdollPhysicsObject* ragdoll = crew->GetRagdollPhysicsObject();
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_EQ(crew->GetPhysicsComponent(), ragdoll);
    EXPECT_EQ(crew->GetPhysicsSystemObject(), nullptr) << "a ragdoll, not a physics system";
    EXPECT_FALSE(ragdoll->IsFollowing());
    // Looked up among the ragdoll's own bones: "Spine" is not one of the model's anim0 to anim3.
    EXPECT_TRUE(crew->HasPhysicsBone("Spine"));
    EXPECT_FALSE(crew->HasPhysicsBone("Tail"));

    crew->Tick(1.0f / 30.0f);
    EXPECT_TRUE(ragdoll->IsFollowing()) << "the first drive stills it and follows from the next";
    crew->Tick(1.0f / 30.0f);
    // Bone 0 lies at the model's origin in the bind pose, so its body ends up at the model's world
    // x of 10.
    EXPECT_NEAR(ragdoll->GetRagdoll()->GetRigidBodyOfBone(0)->GetPosition().x, 10.0f, 1e-4f);

    // Starting a tree drops the follow state, so the next tick has to do the first drive again
    // before following resumes.
    crew->PlayAnimTree(ClipTree("Wave", 0), 1, true);
    EXPECT_FALSE(ragdoll->IsFollowing()) << "a tree's start clears the follow flag";
    crew->Tick(1.0f / 30.0f);
    EXPECT_TRUE(ragdoll->IsFollowing());
    crew->EndAnimTree(0);
    EXPECT_FALSE(ragdoll->IsFollowing()) << "so does its end";
}

} // namespace
