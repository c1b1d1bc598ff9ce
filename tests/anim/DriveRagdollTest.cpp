/*
 * Checks one tick of coupling between an animation pose and a ragdoll, in both directions. While
 * the ragdoll follows, its bodies are placed on the pose in world space; while it is simulated,
 * the bodies are written back into the pose in model space. The fixture builds ragdoll and pose
 * from the same asset, so bone indices agree. The owner's world matrix stands for the last tick,
 * and the matrix passed to the call is the new one.
 */
#include "anim/SkeletonPose.h"

#include "physics/PhysicsTestFixture.h"
#include "physics/RagdollTestSupport.h"

#include "physics/RagdollPhysicsObject.h"
#include "platform/anim/Container.h"
#include "platform/anim/Pose.h"
#include "platform/physics/Ragdoll.h"

#include <cmath>

namespace {

using namespace physicstest;
namespace kit = platform::kit;
using platform::anim::Pose;

// The translation is set after the rotation, so the yaw does not turn it.
Matrix Moved(float x, float y, float z, float yaw = 0.0f)
{
    Matrix m = Matrix::MakeRotationY(yaw);
    m.SetTranslationFromVector(Vector(x, y, z, 1.0f));
    return m;
}

class DriveRagdollTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        m_asset = LoadAsset(ragdolltest::RagdollWriter(), 51);
        m_owner = AddStub("Crew", Vector(0.0f, 0.0f, 0.0f, 1.0f));
        m_ragdoll.Init(m_asset, CollisionLayers::CharacterRagdoll, m_owner);
        m_ragdoll.AddToWorld();
        m_pose = std::make_unique<Pose>(*PhysicsAsset::GetAnimationContainer(m_asset)->GetSkeleton(0));
        m_pose->SetToReferencePose();
    }
    // The ragdoll leaves before the base fixture takes down the physics it lives in.
    void TearDown() override
    {
        m_pose.reset();
        m_ragdoll.Release();
        PhysicsTest::TearDown();
    }

    kit::RigidBody& Body(int32_t bone) { return *m_ragdoll.GetRagdoll()->GetRigidBodyOfBone(bone); }

    void* m_asset = nullptr;
    ModelStub* m_owner = nullptr;
    RagdollPhysicsObject m_ragdoll;
    std::unique_ptr<Pose> m_pose;
};

TEST_F(DriveRagdollTest, AFollowingRagdollIsPlacedOnThePoseWithoutVelocity)
{
    m_ragdoll.SetLinearVelocity(Vector(3.0f, 0.0f, 0.0f, 0.0f));
    // This first call clears the velocity of 3 but places nothing, so body 1 stays at height 1.
    // Placement starts with the second call.
    SkeletonPose::DriveRagdoll(m_ragdoll, *m_pose, Moved(10, 0, 0));
    EXPECT_TRUE(m_ragdoll.IsFollowing()) << "the first tick only stills it";
    EXPECT_FLOAT_EQ(Body(1).GetPosition().y, 1.0f);
    EXPECT_EQ(Body(1).GetLinearVelocity().x, 0.0f);

    m_owner->m_world = Moved(10, 0, 0);
    // Without propagation only bone 1 moves. Body 1 should land at model height 5 plus the world's
    // x of 10, while body 0 shows the world move alone.
    m_pose->AccessBoneModelSpace(1, Pose::Propagate::No).m_translation = {0.0f, 5.0f, 0.0f, 0.0f};
    SkeletonPose::DriveRagdoll(m_ragdoll, *m_pose, Moved(10, 0, 0));
    EXPECT_TRUE(m_ragdoll.IsFollowing());
    EXPECT_NEAR(Body(1).GetPosition().x, 10.0f, 1e-5f);
    EXPECT_NEAR(Body(1).GetPosition().y, 5.0f, 1e-5f);
    EXPECT_NEAR(Body(0).GetPosition().x, 10.0f, 1e-5f) << "unmoved bones follow the world transform";
    EXPECT_EQ(Body(1).GetLinearVelocity().x, 0.0f);
    EXPECT_EQ(m_ragdoll.GetKeyframeControl().m_workRecords[1].m_previousPosition.y, 1.0f);
}

TEST_F(DriveRagdollTest, ATurnOfMoreThanAQuarterOfPiBetweenTicksSkipsThePlacement)
{
    struct Case
    {
        const char* m_what;
        float m_yaw;
        bool m_placed;
    };
    // A quarter of pi is about 0.785, so 0.7 lies just under the limit and 0.8 just over it. The
    // turn is measured from the owner's identity matrix to the yaw passed in.
    const Case cases[] = {
        {"a small turn", 0.7f, true},
        {"past a quarter of pi", 0.8f, false},
    };
    for (const Case& c : cases) {
        m_ragdoll.SetFollowing(true);
        // Puts the body back to height 2, since the first case leaves it at 7 and would hide a
        // skipped placement in the second.
        Body(2).SetPositionAndRotation({0.0f, 2.0f, 0.0f, 0.0f}, {});
        m_owner->m_world = Matrix::Identity;
        m_pose->AccessBoneModelSpace(2, Pose::Propagate::No).m_translation = {0.0f, 7.0f, 0.0f, 0.0f};
        SkeletonPose::DriveRagdoll(m_ragdoll, *m_pose, Moved(0, 0, 0, c.m_yaw));
        EXPECT_NEAR(Body(2).GetPosition().y, c.m_placed ? 7.0f : 2.0f, 1e-5f) << c.m_what;
        EXPECT_TRUE(m_ragdoll.IsFollowing()) << c.m_what << ": follows again from the next tick";
    }
}

TEST_F(DriveRagdollTest, ASimulatedRagdollMovesTheAnimationPose)
{
    m_ragdoll.SetSimulated(true);
    Body(2).SetPositionAndRotation({3.0f, 4.0f, 0.0f, 0.0f}, {});
    // The body is at world x 3 and the model at x 1, so the bone ends at model x 2.
    SkeletonPose::DriveRagdoll(m_ragdoll, *m_pose, Moved(1, 0, 0));
    const platform::anim::QsTransform& head = m_pose->GetBoneModelSpace(2);
    EXPECT_NEAR(head.m_translation.x, 2.0f, 1e-5f);
    EXPECT_NEAR(head.m_translation.y, 4.0f, 1e-5f);
    EXPECT_NEAR(Body(2).GetPosition().x, 3.0f, 1e-5f) << "the bodies are left to the simulation";
    EXPECT_FALSE(m_ragdoll.IsFollowing());
}

TEST_F(DriveRagdollTest, AComponentWithoutARagdollIsLeftAlone)
{
    RagdollPhysicsObject empty;
    // A box asset gives a physics object with no ragdoll, and the call must return without
    // switching following on.
    empty.Init(BoxAsset(52, 1.0f), CollisionLayers::CharacterRagdoll, m_owner);
    SkeletonPose::DriveRagdoll(empty, *m_pose, Matrix::Identity);
    EXPECT_FALSE(empty.IsFollowing());
    empty.Release();
}

} // namespace
