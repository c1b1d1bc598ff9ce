/*
 * Loads small ragdoll assets written in memory and checks how a ragdoll component clones them,
 * filters their collisions and moves them in and out of the world. A component starts with its
 * bodies keyframed and can be switched to simulation and back. The standard asset has four bodies,
 * pelvis, spine, head and arm, with both head and arm hanging off the spine, and most expected
 * numbers follow from that tree. System groups come from a counter that outlives a component, so
 * it is reset before each test. The last test feeds in assets whose ragdoll is missing or does not
 * fit and expects an empty but usable component.
 */
#include "PhysicsTestFixture.h"
#include "RagdollTestSupport.h"

#include "physics/RagdollPhysicsObject.h"
#include "platform/anim/Mapper.h"
#include "platform/anim/Skeleton.h"
#include "platform/physics/Filter.h"
#include "platform/physics/Ragdoll.h"

#include <algorithm>

namespace {

using namespace physicstest;
using namespace ragdolltest;
namespace kit = platform::kit;

// Owns the ragdoll components that the tests create and releases them before the base fixture is
// torn down.
class RagdollPhysicsObjectTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // The counter is static, so without this the expected group numbers would depend on which
        // tests ran earlier.
        RagdollPhysicsObject::ResetSystemGroupsForTests();
    }
    void TearDown() override
    {
        // Released first, while the world and the owning stubs that the components refer to are
        // still there. A test may have released a component already, so Release has to stand a
        // second call.
        for (auto& ragdoll : m_ragdolls)
            ragdoll->Release();
        m_ragdolls.clear();
        PhysicsTest::TearDown();
    }

    // A ragdoll component of the asset, owned by a new stub, in the world.
    RagdollPhysicsObject& AddRagdoll(void* asset, const char* name = "Crew")
    {
        ModelStub* owner = AddStub(name, Vector(0.0f, 0.0f, 0.0f, 1.0f));
        m_ragdolls.push_back(std::make_unique<RagdollPhysicsObject>());
        // The vector holds pointers, so this reference stays good when a later call makes the
        // vector grow.
        RagdollPhysicsObject& ragdoll = *m_ragdolls.back();
        ragdoll.Init(asset, CollisionLayers::CharacterRagdoll, owner);
        ragdoll.AddToWorld();
        return ragdoll;
    }

    // Asks the group filter alone, from the two filter values; where the bodies are plays no part.
    static bool Collide(const kit::RigidBody* a, const kit::RigidBody* b)
    {
        return Manager().GetGroupFilter()->IsCollisionEnabled(a->GetCollisionFilterInfo(), b->GetCollisionFilterInfo());
    }

    // Needs a component that holds a ragdoll. It would also be true for a ragdoll without bodies,
    // so it proves something only where the body count is known.
    static bool AllOf(const RagdollPhysicsObject& ragdoll, kit::MotionType type)
    {
        const auto& bodies = ragdoll.GetRagdoll()->GetRigidBodies();
        return std::all_of(bodies.begin(), bodies.end(),
                           [&](const kit::RigidBody* b) { return b->GetMotionType() == type; });
    }

    std::vector<std::unique_ptr<RagdollPhysicsObject>> m_ragdolls;
};

TEST_F(RagdollPhysicsObjectTest, EachRagdollIsACloneInASystemGroupOfItsOwn)
{
    void* asset = LoadAsset(RagdollWriter(), 31);
    const kit::RagdollInstance* source = PhysicsAsset::GetRagdollInstance(asset);
    ASSERT_NE(source, nullptr);
    RagdollPhysicsObject& first = AddRagdoll(asset, "First");
    RagdollPhysicsObject& second = AddRagdoll(asset, "Second");
    EXPECT_EQ(first.GetSystemGroup(), 1);
    EXPECT_EQ(second.GetSystemGroup(), 2);
    EXPECT_EQ(RagdollPhysicsObject::PeekNextSystemGroup(), 3);

    const kit::RagdollInstance* ragdoll = first.GetRagdoll();
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_NE(ragdoll, source);
    EXPECT_EQ(&ragdoll->GetSkeleton(), &source->GetSkeleton()) << "a shallow clone shares the skeleton";
    // The bodies belong to the ragdoll instance, and the component's ordinary system stays empty
    // so that none is held twice.
    EXPECT_TRUE(first.GetSystem()->GetRigidBodies().empty());
    EXPECT_EQ(first.GetPrimaryBody(), ragdoll->GetRigidBodyOfBone(0));
    // From the top, each value holds the system group, the sub-system not to collide with, the
    // body's own sub-system and the layer. Sub-systems are bone indices plus one, so that 0 can
    // mean no parent. The arm is bone 3 with parent 1: group 1, avoids 2, is 4, layer 6, which
    // makes 65536 + 2048 + 128 + 6 = 67718.
    const uint32_t expected[] = {(1u << 16) | (0u << 10) | (1u << 5) | 6u, (1u << 16) | (1u << 10) | (2u << 5) | 6u,
                                 (1u << 16) | (2u << 10) | (3u << 5) | 6u, (1u << 16) | (2u << 10) | (4u << 5) | 6u};
    for (int32_t i = 0; i < 4; ++i) {
        const kit::RigidBody* body = ragdoll->GetRigidBodyOfBone(i);
        // Each clone has bodies of its own, since their motion and filter values differ, but
        // shares the shapes with the asset.
        EXPECT_NE(body, source->GetRigidBodyOfBone(i));
        EXPECT_EQ(body->GetShape(), source->GetRigidBodyOfBone(i)->GetShape());
        EXPECT_EQ(body->GetCollisionFilterInfo(), expected[i]) << i;
        EXPECT_EQ(body->GetQualityType(), kit::CollidableQualityType::Critical);
        EXPECT_EQ(body->GetProperty(OwnerEntityProperty).GetPointer(), HandleOf(first.GetOwner()));
        EXPECT_EQ(body->GetWorld(), World());
        EXPECT_EQ(body->GetMotionType(), kit::MotionType::Keyframed);
    }
    EXPECT_EQ(first.GetKeyframeControl().m_bodyCount, 4);
    EXPECT_EQ(first.GetKeyframeControl().m_workRecords.size(), 4u);
    EXPECT_EQ(first.GetKeyframeControl().m_parentIndices[3], 1);
    ASSERT_NE(first.GetRagdollToAnimation(), nullptr);
    ASSERT_NE(first.GetAnimationToRagdoll(), nullptr);
    // The two mappers run in opposite directions, so the ragdoll's skeleton is side A of one and
    // side B of the other.
    EXPECT_EQ(&first.GetRagdollToAnimation()->GetSkeletonA(), &ragdoll->GetSkeleton());
    EXPECT_EQ(&first.GetAnimationToRagdoll()->GetSkeletonB(), &ragdoll->GetSkeleton());
    EXPECT_FALSE(first.IsFollowing());
    EXPECT_FALSE(first.IsSimulated());
}

TEST_F(RagdollPhysicsObjectTest, BodiesNeverCollideWithTheirParentsButDoWithOtherRagdolls)
{
    void* asset = LoadAsset(RagdollWriter(), 32);
    const kit::RagdollInstance& a = *AddRagdoll(asset, "A").GetRagdoll();
    const kit::RagdollInstance& b = *AddRagdoll(asset, "B").GetRagdoll();
    const struct
    {
        const char* m_what;
        const kit::RigidBody* m_first;
        const kit::RigidBody* m_second;
        bool m_collide;
    } cases[] = {
        {"spine and its parent", a.GetRigidBodyOfBone(1), a.GetRigidBodyOfBone(0), false},
        {"head and its parent", a.GetRigidBodyOfBone(2), a.GetRigidBodyOfBone(1), false},
        {"arm and its parent", a.GetRigidBodyOfBone(3), a.GetRigidBodyOfBone(1), false},
        {"head and arm", a.GetRigidBodyOfBone(2), a.GetRigidBodyOfBone(3), true},
        {"pelvis and head", a.GetRigidBodyOfBone(0), a.GetRigidBodyOfBone(2), true},
        {"another ragdoll's spine", a.GetRigidBodyOfBone(0), b.GetRigidBodyOfBone(1), true},
    };
    // Only direct neighbours are kept apart: head and arm share a parent and still collide. The
    // spine of the other ragdoll names sub-system 1 as its parent, which is also this pelvis's
    // number, but the system groups differ and so the pair collides.
    for (const auto& c : cases) {
        EXPECT_EQ(Collide(c.m_first, c.m_second), c.m_collide) << c.m_what;
        // Asked both ways round because only the child names its parent; the filter has to look at
        // both values to give the same answer.
        EXPECT_EQ(Collide(c.m_second, c.m_first), c.m_collide) << c.m_what;
    }

    // Simulated alone, the overlapping spine and pelvis stay joined: no contact pushes them
    // apart.
    for (auto& ragdoll : m_ragdolls)
        ragdoll->RemoveFromWorld();
    // Every ragdoll is placed at the origin, so the first two had to leave the world or they would
    // push this one about.
    RagdollPhysicsObject& c = AddRagdoll(asset, "C");
    c.SetSimulated(true);
    const kit::RigidBody* pelvis = c.GetRagdoll()->GetRigidBodyOfBone(0);
    const kit::RigidBody* spine = c.GetRagdoll()->GetRigidBodyOfBone(1);
    for (int i = 0; i < 10; ++i)
        Frame();
    // The boxes reach 0.6 up and down from centres 1 apart, so they overlap by 0.2. A contact
    // would drive them towards a distance of 1.2, well outside the tolerance.
    EXPECT_NEAR(spine->GetPosition().y - pelvis->GetPosition().y, 1.0f, 0.05f);
}

TEST_F(RagdollPhysicsObjectTest, SimulatedBodiesFallAndTurnKeyframedAgain)
{
    Manager().SetWorldGravity(Vector(0.0f, -10.0f, 0.0f, 0.0f));
    void* asset = LoadAsset(RagdollWriter(), 33);
    RagdollPhysicsObject& ragdoll = AddRagdoll(asset);
    const kit::RigidBody* pelvis = ragdoll.GetRagdoll()->GetRigidBodyOfBone(0);
    // Gravity is already on for this frame, and a keyframed body must not respond to it.
    Frame();
    EXPECT_FLOAT_EQ(pelvis->GetPosition().y, 0.0f) << "keyframed bodies follow nothing but the animation";

    ragdoll.SetSimulated(true);
    EXPECT_TRUE(ragdoll.IsSimulated());
    EXPECT_TRUE(AllOf(ragdoll, kit::MotionType::Dynamic));
    for (int i = 0; i < 10; ++i)
        Frame();
    const float fallen = pelvis->GetPosition().y;
    // Ten steps of 1/30 s last a third of a second, in which a free fall at 10 covers about 0.56,
    // just past the limit.
    EXPECT_LT(fallen, -0.5f);

    ragdoll.SetSimulated(false);
    EXPECT_FALSE(ragdoll.IsSimulated());
    EXPECT_TRUE(AllOf(ragdoll, kit::MotionType::Keyframed));
    // A keyframed body still moves by its velocity, so any speed left from the fall, about 3.3
    // units a second, would carry the pelvis on in the next frame.
    ragdoll.ZeroVelocities();
    Frame();
    EXPECT_FLOAT_EQ(pelvis->GetPosition().y, fallen);
}

TEST_F(RagdollPhysicsObjectTest, LookUpsLayersAndRemovalWorkOnTheRagdollsOwnBodies)
{
    void* asset = LoadAsset(RagdollWriter(), 34);
    const int32_t before = World()->GetNumEntities();
    RagdollPhysicsObject& ragdoll = AddRagdoll(asset);
    EXPECT_EQ(World()->GetNumEntities(), before + 4);
    // The asset spells the name "Head", so the look-up ignores case.
    EXPECT_EQ(ragdoll.FindBodyIndexByName("HEAD"), 2);
    EXPECT_EQ(ragdoll.FindBodyIndexByName("Tail"), -1);
    EXPECT_EQ(ragdoll.GetBodyIndex(ragdoll.GetRagdoll()->GetRigidBodyOfBone(3)), 3);
    // Bodies are matched by pointer: the asset's own arm has the same name and bone but is not one
    // of this component's bodies.
    EXPECT_EQ(ragdoll.GetBodyIndex(PhysicsAsset::GetRagdollInstance(asset)->GetRigidBodyOfBone(3)), -1);
    // Takes the ragdoll's name for the bone, not the animation's "anim3". The asset's mappers join
    // equal indices, so the arm gives 3.
    EXPECT_EQ(ragdoll.GetMappedBoneIndex("arm"), 3);
    EXPECT_EQ(ragdoll.GetMappedBoneIndex("Tail"), -1);

    ragdoll.SetCollisionLayer(CollisionLayers::EnvironmentDebris);
    EXPECT_EQ(ragdoll.GetCollisionLayer(), CollisionLayers::EnvironmentDebris);
    // Changing the layer must keep the rest of the value. The head stays in group 1 as sub-system
    // 3 and still avoids 2, so it keeps ignoring the spine.
    EXPECT_EQ(ragdoll.GetRagdoll()->GetRigidBodyOfBone(2)->GetCollisionFilterInfo(),
              kit::GroupFilter::CalcFilterInfo(CollisionLayers::EnvironmentDebris, 1, 3, 2));

    // Removal keeps the ragdoll itself, which is why it can be added again below.
    ragdoll.RemoveFromWorld();
    EXPECT_EQ(World()->GetNumEntities(), before);
    EXPECT_EQ(ragdoll.GetRagdoll()->GetWorld(), nullptr);
    ragdoll.AddToWorld();
    EXPECT_EQ(World()->GetNumEntities(), before + 4);
    // Turned on so that the last check can see Release turn it off.
    ragdoll.SetFollowing(true);
    ragdoll.Release();
    EXPECT_EQ(World()->GetNumEntities(), before) << "released bodies leave the world";
    EXPECT_EQ(ragdoll.GetRagdoll(), nullptr);
    EXPECT_EQ(ragdoll.GetRagdollToAnimation(), nullptr);
    EXPECT_FALSE(ragdoll.IsFollowing());
}

TEST_F(RagdollPhysicsObjectTest, RootedInertiasAreEvenedOut)
{
    void* asset = LoadAsset(RagdollWriter(), 35);
    RagdollPhysicsObject& ragdoll = AddRagdoll(asset);
    const kit::RigidBody* source = PhysicsAsset::GetRagdollInstance(asset)->GetRigidBodyOfBone(0);
    const kit::Vector4 raw = source->GetInertiaLocal();
    // Makes sure that the asset starts out too uneven; otherwise the loop below would pass even if
    // nothing had been changed.
    ASSERT_GT(std::max({raw.x, raw.y, raw.z}) / std::min({raw.x, raw.y, raw.z}), RagdollPhysicsObject::InertiaFactor)
        << "a thin box to start from";
    for (const kit::RigidBody* body : ragdoll.GetRagdoll()->GetRigidBodies()) {
        const kit::Vector4 inertia = body->GetInertiaLocal();
        const float largest = std::max({inertia.x, inertia.y, inertia.z});
        const float smallest = std::min({inertia.x, inertia.y, inertia.z});
        EXPECT_LE(largest / smallest, RagdollPhysicsObject::InertiaFactor + 1e-4f) << body->GetName();
    }
    EXPECT_EQ(source->GetInertiaLocal().x, raw.x) << "the asset's bodies are left alone";
}

TEST_F(RagdollPhysicsObjectTest, AssetsWithoutAFittingRagdollLeaveTheComponentEmpty)
{
    RagdollSpec noRagdoll;
    noRagdoll.m_withRagdoll = false;
    RagdollSpec wrongSkeleton;
    // The packfile holds skeletons 0 and 1, so 2 is the first index past the end.
    wrongSkeleton.m_ragdollSkeleton = 2;
    PhysicsAssetWriter tooFewBodies = RagdollWriter();
    // A fifth body in the ragdoll's system, while its skeleton has only four bones.
    tooFewBodies.AddBody(0, PhysicsAssetWriter::Body{});
    // Bodies past the 31 that the filter information can number.
    RagdollSpec tooMany;
    tooMany.m_bodies.clear();
    tooMany.m_parents.clear();
    // A single chain in which each bone hangs off the one before and the first has parent -1. Bone
    // 31 would need sub-system 32, and 32 << 5 is 1 << 10, which spills out of the five-bit field
    // into the one beside it.
    for (int16_t i = 0; i < 32; ++i) {
        tooMany.m_bodies.push_back("Bone" + std::to_string(i));
        tooMany.m_parents.push_back(static_cast<int16_t>(i - 1));
    }
    const struct
    {
        const char* m_what;
        PhysicsAssetWriter m_writer;
    } cases[] = {
        {"no ragdoll", RagdollWriter(noRagdoll)},
        {"a skeleton past the packfile's", RagdollWriter(wrongSkeleton)},
        {"a body without a bone", tooFewBodies},
        {"more bodies than the filter can number", RagdollWriter(tooMany)},
    };
    uint32_t key = 40;
    for (const auto& c : cases) {
        void* asset = LoadAsset(c.m_writer, key++);
        // Only the ragdoll is turned down; the rest of the asset still loads.
        EXPECT_NE(PhysicsAsset::GetPhysicsData(asset), nullptr) << c.m_what;
        EXPECT_EQ(PhysicsAsset::GetRagdollInstance(asset), nullptr) << c.m_what;
        RagdollPhysicsObject& ragdoll = AddRagdoll(asset);
        EXPECT_EQ(ragdoll.GetRagdoll(), nullptr) << c.m_what;
        EXPECT_EQ(ragdoll.GetPrimaryBody(), nullptr) << c.m_what;
        EXPECT_EQ(ragdoll.FindBodyIndexByName("Pelvis"), -1) << c.m_what;
        EXPECT_EQ(ragdoll.GetMappedBoneIndex("Pelvis"), -1) << c.m_what;
        // With no ragdoll to act on, these calls must simply return.
        ragdoll.SetSimulated(true);
        ragdoll.SetLinearVelocity(Vector(1.0f, 0.0f, 0.0f, 0.0f));
        ragdoll.RemoveFromWorld();
    }
    // One bone fewer makes the highest sub-system 31, the largest that five bits hold, so this
    // side of the limit must load.
    tooMany.m_bodies.pop_back();
    tooMany.m_parents.pop_back();
    EXPECT_NE(PhysicsAsset::GetRagdollInstance(LoadAsset(RagdollWriter(tooMany), key)), nullptr) << "31 bodies fit";
}

} // namespace
