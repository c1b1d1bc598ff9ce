/*
 * Tests the step from weighted animation trees to skin matrices. Init builds a skeleton and two
 * pose buffers from a model, AddInstance lists the trees, BlendPoses mixes their player poses and
 * root motion into the pose, and ComputeBoneMatrices turns the proposed pose into one matrix per
 * bone. The calls have to come in this order, and the trees must have been advanced before
 * blending, because the blend reads the poses their players already hold. Expected values use
 * simple x offsets so that each weight can be followed by hand.
 */
#include "anim/SkeletonPose.h"

#include "AnimTreeTestSupport.h"

#include "ModelTestSupport.h"
#include "anim/AnimTreeMath.h"
#include "anim/AnimTreeValueNodes.h"
#include "platform/anim/Skeleton.h"
#include "render/ModelAsset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace anim_tree_test;
using platform::anim::QsTransform;

// Owns the poses in two stages: TearDown frees their buffers while the asset fixture is still up,
// and the destructor deletes the objects afterwards.
class SkeletonPoseTest : public AnimTreeFixture {
protected:
    void TearDown() override
    {
        // Runs over every pose, including those that Init refused and those a test has already
        // released, so a repeated release must do nothing.
        for (SkeletonPose* pose : m_poses)
            SkeletonPose::ReleaseBuffers(*pose);
        AnimTreeFixture::TearDown();
    }

    AssetHandle ChainModel(int32_t bones) { return m_models.Chain(bones); }

    // Returns a reference that stays valid when more poses are added, since the vector holds
    // pointers and not the objects themselves. Tests that expect a refusal pass false.
    SkeletonPose& Pose(AssetHandle model, bool expectBuilt = true)
    {
        m_poses.push_back(new SkeletonPose());
        EXPECT_EQ(SkeletonPose::Init(*m_poses.back(), model), expectBuilt);
        return *m_poses.back();
    }

    // A tree playing a still clip whose three bones sit at x (and, when given, extract the
    // motion x per frame).
    AnimTreeInstance& StillTree(const std::string& name, float x, float weight, std::vector<float> motion = {})
    {
        ClipSpec spec;
        // Two equal keys keep the bones at x whatever the sampling time.
        spec.m_x = {x, x};
        spec.m_motionX = std::move(motion);
        AddClip(name + "Clip", spec);
        AnimTreeWriter w;
        w.Anim(name + "Clip.Anim", 0);
        w.Output(0);
        AnimTreeInstance& instance = Instance(AddTree(name, w));
        instance.SetBlendWeight(weight);
        int32_t looped = 0;
        // Fills the player's pose and motion. Without this step, a blend that reads them would
        // find nothing sampled from the clip.
        instance.Advance(looped, 0.25f);
        return instance;
    }

    static const QsTransform& Proposed(SkeletonPose& pose, int32_t bone)
    {
        return pose.m_proposedPose->GetBoneLocalSpace(bone);
    }

    std::vector<SkeletonPose*> m_poses;
    ChainModels m_models;

public:
    ~SkeletonPoseTest() override
    {
        for (SkeletonPose* pose : m_poses)
            delete pose;
    }
};

TEST_F(SkeletonPoseTest, InitBuildsTheSkeletonInTheBindPose)
{
    SkeletonPose& pose = Pose(ChainModel(3));
    ASSERT_NE(pose.m_skeleton, nullptr);
    EXPECT_EQ(pose.m_skeleton->GetBoneCount(), 3);
    EXPECT_EQ(pose.m_skeleton->GetParent(0), -1);
    EXPECT_EQ(pose.m_skeleton->GetParent(2), 1);
    EXPECT_TRUE(pose.m_skeleton->IsTranslationLocked(1));
    EXPECT_STREQ(pose.m_skeleton->GetBoneName(1), "");
    EXPECT_EQ(pose.m_instanceCount, 0);
    // Both buffers start in the bind pose. Bone 2 is one unit from its parent, and so at 1 + 1 = 2
    // in model space.
    for (platform::anim::Pose* buffer : {pose.m_currentPose, pose.m_proposedPose}) {
        EXPECT_NEAR(buffer->GetBoneModelSpace(2).m_translation.x, 2.0f, 1e-6f);
        EXPECT_NEAR(buffer->GetBoneLocalSpace(2).m_translation.x, 1.0f, 1e-6f) << "local and model space in sync";
    }

    // Held in the bind pose, every skin matrix is the identity.
    SkeletonPose::BlendPoses(pose);
    // No instance is listed, so blending leaves the bind pose, and the inverse bind matrix cancels
    // it exactly.
    Matrix skins[3];
    SkeletonPose::ComputeBoneMatrices(pose, skins);
    for (const Matrix& skin : skins)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(skin.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f);

    // The pointers are cleared as well as the buffers freed, which is what lets TearDown release
    // this pose again.
    SkeletonPose::ReleaseBuffers(pose);
    EXPECT_EQ(pose.m_skeleton, nullptr);
    EXPECT_EQ(pose.m_currentPose, nullptr);
    EXPECT_EQ(pose.m_proposedPose, nullptr);
}

TEST_F(SkeletonPoseTest, SkeletonsPastTheBlendLimitAndUnloadedModelsAreRefused)
{
    // A refused Init must not leave a skeleton behind; the count is compared before any tree is
    // created.
    const int32_t live = platform::anim::Skeleton::GetLiveCount();
    SkeletonPose& tooMany = Pose(ChainModel(SkeletonPose::MaxBones + 1), false);
    EXPECT_EQ(tooMany.m_skeleton, nullptr);
    SkeletonPose& unloaded = Pose(nullptr, false);
    EXPECT_EQ(unloaded.m_proposedPose, nullptr);
    EXPECT_EQ(platform::anim::Skeleton::GetLiveCount(), live);
    // The remaining calls must tolerate a pose without a skeleton. The tree stands at x = 1, so a
    // matrix that had been written would show in the zero checked below.
    SkeletonPose::AddInstance(tooMany, &StillTree("Any", 1.0f, 1.0f));
    SkeletonPose::BlendPoses(tooMany);
    Matrix skin = Matrix::Identity;
    SkeletonPose::ComputeBoneMatrices(tooMany, &skin);
    EXPECT_EQ(skin.m[3][0], 0.0f) << "nothing blended or skinned";

    // The limit itself is still accepted; refusal starts at one bone more.
    SkeletonPose& limit = Pose(ChainModel(SkeletonPose::MaxBones));
    EXPECT_EQ(limit.m_skeleton->GetBoneCount(), SkeletonPose::MaxBones);
    // No bones is a valid model and Init succeeds. A single matrix is enough as output, since one
    // is written per bone and here there are none.
    SkeletonPose& empty = Pose(ChainModel(0));
    SkeletonPose::AddInstance(empty, &StillTree("Empty", 1.0f, 1.0f));
    SkeletonPose::BlendPoses(empty);
    SkeletonPose::ComputeBoneMatrices(empty, &skin);
    EXPECT_EQ(skin.m[3][0], 0.0f) << "a skeleton of no bones makes no skin matrices";
}

TEST_F(SkeletonPoseTest, InstancesBlendByWeightWithTheUndrivenWeightSharedOut)
{
    struct Case
    {
        const char* m_what;
        float m_weightA;
        float m_weightB; // 0: no second tree
        bool m_bDrivesBone0;
        float m_expectedX[3];
        float m_expectedScale;
    };
    // Tree A stands at x = 2 and tree B at 6. In the second case bone 0 has only A, whose 0.5 is
    // raised to the full weight and gives 2, while the other bones give 0.5 * 2 + 0.5 * 6 = 4. In
    // the third, the weights add up to 2, so x is 2 + 6 = 8 and the scale becomes 2.
    const Case cases[] = {
        {"one tree over every bone", 1.0f, 0.0f, true, {2, 2, 2}, 1.0f},
        {"the second tree drives the upper body only", 0.5f, 0.5f, false, {2, 4, 4}, 1.0f},
        {"weights are not renormalised", 1.0f, 1.0f, true, {8, 8, 8}, 2.0f},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SkeletonPose& pose = Pose(ChainModel(3));
        // Trees and clips are registered by name, so every case needs names of its own.
        const std::string tag = std::to_string(n++);
        SkeletonPose::AddInstance(pose, &StillTree("A" + tag, 2.0f, c.m_weightA));
        if (c.m_weightB > 0.0f) {
            AnimTreeInstance& b = StillTree("B" + tag, 6.0f, c.m_weightB);
            // With false as the last argument only bone 0 is taken out; its children stay driven
            // by this tree.
            if (!c.m_bDrivesBone0)
                PartialBlendMask::RemoveBone(*static_cast<OutputNode*>(b.GetRoot()), 0, false);
            SkeletonPose::AddInstance(pose, &b);
        }
        SkeletonPose::BlendPoses(pose);
        for (int32_t bone = 0; bone < 3; ++bone) {
            EXPECT_NEAR(Proposed(pose, bone).m_translation.x, c.m_expectedX[bone], 1e-5f) << c.m_what << " " << bone;
            EXPECT_NEAR(Proposed(pose, bone).m_scale.y, c.m_expectedScale, 1e-5f) << c.m_what;
            // Rotations are normalised even where the weights sum to 2, in contrast to translation
            // and scale.
            EXPECT_NEAR(Proposed(pose, bone).m_rotation.w, 1.0f, 1e-5f) << c.m_what;
        }
    }
}

TEST_F(SkeletonPoseTest, RotationsOfOppositeSignAddAsOneTurn)
{
    // The same turn stored as q and -q: the sign rule keeps them from cancelling.
    SkeletonPose& pose = Pose(ChainModel(3));
    AnimTreeInstance& a = StillTree("A", 0.0f, 0.5f);
    AnimTreeInstance& b = StillTree("B", 0.0f, 0.5f);
    auto* player = static_cast<SkeletalAnimationPlayer*>(b.GetPlayer());
    // The rotations are written straight into the players' poses after advancing. The blend does
    // not sample again, so they survive until BlendPoses reads them.
    platform::anim::QsTransform* local = player->GetPose()->AccessUnsyncedPoseLocalSpace();
    const platform::anim::Quaternion turn = platform::anim::FromAxisAngle({0, 0, 1, 0}, 0.5f);
    static_cast<SkeletalAnimationPlayer*>(a.GetPlayer())->GetPose()->AccessUnsyncedPoseLocalSpace()[0].m_rotation =
        turn;
    // Added plainly at equal weights, q and -q would give zero, which is no rotation.
    local[0].m_rotation = {-turn.x, -turn.y, -turn.z, -turn.w};
    SkeletonPose::AddInstance(pose, &a);
    SkeletonPose::AddInstance(pose, &b);
    SkeletonPose::BlendPoses(pose);
    const platform::anim::Quaternion& q = Proposed(pose, 0).m_rotation;
    // Either sign describes the same turn, so the absolute values are compared.
    EXPECT_NEAR(std::fabs(q.z), std::fabs(turn.z), 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), std::fabs(turn.w), 1e-5f);
}

TEST_F(SkeletonPoseTest, RootMotionComesFromTheTreesThatExtractIt)
{
    SkeletonPose& pose = Pose(ChainModel(3));
    AnimTreeInstance& moving = StillTree("Moving", 0.0f, 0.5f, {0.0f, 8.0f});
    // An instance without a tree: it has a weight but no root and extracts no motion.
    AnimTreeInstance& rootless = Instance(nullptr);
    rootless.SetBlendWeight(0.5f);
    SkeletonPose::AddInstance(pose, &moving);
    SkeletonPose::AddInstance(pose, &rootless);
    SkeletonPose::BlendPoses(pose);
    const QsTransform& motion = static_cast<SkeletalAnimationPlayer*>(moving.GetPlayer())->GetMotion();
    ASSERT_GT(motion.m_translation.x, 0.0f);
    // Weighted by 0.5 alone, the result would be half the motion. The rootless share goes to the
    // moving tree, so the full motion is expected.
    EXPECT_NEAR(pose.m_rootMotion.m[3][0], motion.m_translation.x, 1e-5f) << "the rootless tree's weight is shared";
    EXPECT_NEAR(pose.m_rootMotion.m[0][0], 1.0f, 1e-5f);

    // With nobody to take over the weight, the sum stays empty. The matrix then has zeros where an
    // identity would have ones, so it must not be taken for a neutral transform.
    SkeletonPose& still = Pose(ChainModel(3));
    SkeletonPose::AddInstance(still, &rootless);
    SkeletonPose::BlendPoses(still);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(still.m_rootMotion.m[r][c], 0.0f) << "zero rotation and scale without an extracting tree";
}

TEST_F(SkeletonPoseTest, SkinMatricesAreInverseBindTimesPoseAndInvalidBonesKeepTheirs)
{
    SkeletonPose& pose = Pose(ChainModel(3));
    AnimTreeInstance& tree = StillTree("Tree", 3.0f, 1.0f);
    // Bones 1 and 2 are driven by nothing: their rotations sum to zero, which is no rotation.
    PartialBlendMask::RemoveBone(*static_cast<OutputNode*>(tree.GetRoot()), 1, true);
    SkeletonPose::AddInstance(pose, &tree);
    SkeletonPose::BlendPoses(pose);
    Matrix skins[3];
    // A marker in an element that a written matrix would set to zero, so an untouched matrix can
    // be told from a computed one.
    for (Matrix& skin : skins) {
        skin = Matrix::Identity;
        skin.m[3][1] = 42.0f;
    }
    SkeletonPose::ComputeBoneMatrices(pose, skins);
    // Bone 0 binds at the origin and now stands at x = 3.
    EXPECT_NEAR(skins[0].m[3][0], 3.0f, 1e-5f);
    // The marker is gone here, which shows that the whole matrix was replaced and not just its x
    // offset.
    EXPECT_NEAR(skins[0].m[3][1], 0.0f, 1e-5f);
    EXPECT_EQ(skins[1].m[3][1], 42.0f);
    EXPECT_EQ(skins[2].m[3][1], 42.0f);

    // Turned and scaled bones: element for element the product of the inverse bind matrix and
    // the model-space transform's matrix.
    const platform::anim::Quaternion turns[3] = {platform::anim::FromAxisAngle({0, 0, 1, 0}, 0.7f),
                                                 platform::anim::FromAxisAngle({0.6f, 0.8f, 0, 0}, -1.3f),
                                                 platform::anim::FromAxisAngle({0, 0.28f, 0.96f, 0}, 2.1f)};
    // Writes local transforms directly, so the model-space values are out of date until they are
    // derived again along the chain.
    QsTransform* local = pose.m_proposedPose->AccessUnsyncedPoseLocalSpace();
    for (int32_t b = 0; b < 3; ++b) {
        local[b].m_translation = {0.5f + static_cast<float>(b), -0.25f, 0.125f * static_cast<float>(b), 0.0f};
        local[b].m_rotation = turns[b];
        // The scale is uneven and changes from bone to bone, so a wrong multiplication order or a
        // missed parent would show.
        local[b].m_scale = {1.5f, 0.75f - 0.125f * static_cast<float>(b), 2.0f, 1.0f};
    }
    SkeletonPose::ComputeBoneMatrices(pose, skins);
    const ModelAsset* model = ModelAsset::Find(pose.m_model);
    ASSERT_NE(model, nullptr);
    for (int32_t b = 0; b < 3; ++b) {
        // The records are copied out of the raw asset bytes, so their alignment there does not
        // matter.
        ModelBoneRecord record;
        std::memcpy(&record, model->GetBones() + static_cast<size_t>(b) * sizeof(record), sizeof(record));
        Matrix bind;
        std::memcpy(bind.m, record.m_inverseBind, sizeof(bind.m));
        Matrix expected;
        // The inverse bind matrix comes first: a vertex goes from model space to bone space and
        // then to the posed bone. The comparison is exact, so the computation under test has to
        // produce the same floats as this product.
        Matrix::Multiply(expected, bind, anim_math::ToMatrix(pose.m_proposedPose->GetBoneModelSpace(b)));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(skins[b].m[r][c], expected.m[r][c]) << "bone " << b << " row " << r << " column " << c;
    }
}

TEST_F(SkeletonPoseTest, AtMostSixteenInstancesAreListed)
{
    SkeletonPose& pose = Pose(ChainModel(1));
    // A weight of zero still takes up a slot, and one instance may be listed repeatedly.
    AnimTreeInstance& tree = StillTree("Tree", 0.0f, 0.0f);
    for (int32_t i = 0; i < SkeletonPose::MaxInstances; ++i)
        EXPECT_TRUE(SkeletonPose::AddInstance(pose, &tree));
    // A full list refuses the call and keeps its count, as the last check confirms.
    EXPECT_FALSE(SkeletonPose::AddInstance(pose, &tree));
    // Uses a fresh pose with free slots, so the refusal can only be due to the null instance.
    EXPECT_FALSE(SkeletonPose::AddInstance(Pose(ChainModel(1)), nullptr));
    EXPECT_EQ(pose.m_instanceCount, SkeletonPose::MaxInstances);
}

} // namespace
