/*
 * Checks the life of a tree instance and its links to other instances. An instance steps a private
 * copy of the asset's nodes: Advance gives 1 while the tree plays and 0 once a counted one has
 * ended. Release drops the copy and the player but keeps the parameters, so the next Advance can
 * build both again. A partial blend layers another instance's player over this one's, and Advance
 * renews that link when the other player has gone or been replaced. Reload events arrive on the
 * "Database" channel, which must exist before one is sent.
 */
#include "AnimTreeTestSupport.h"

#include "anim/AnimNode.h"
#include "anim/AnimTreeValueNodes.h"
#include "anim/PlayerTransition.h"
#include "core/ObjectToken.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "platform/anim/Control.h"

#include <cmath>

namespace {

using namespace anim_tree_test;

// Supplies the two things the tests repeat: a tree made of a single clip, and the reload event for
// an asset.
class AnimTreeInstanceTest : public AnimTreeFixture {
protected:
    // The clip takes the tree's name plus "Clip", so several trees can live in one test without
    // sharing a clip. A loopCount of 0 plays without end; a higher one is the number of passes.
    void* OneClipTree(const std::string& name, int32_t loopCount, const ClipSpec& spec = {})
    {
        AddClip(name + "Clip", spec);
        AnimTreeWriter w;
        w.Anim(name + "Clip.Anim", loopCount);
        w.Output(0);
        return AddTree(name, w);
    }

    // Sends "AssetReloaded" on "Database" for the asset, as its object token.
    static void SendReloaded(const void* asset)
    {
        EventChannel* channel = EventSystem::Instance().FindChannel("Database");
        // The channel must have been created by the caller. On failure this returns from the
        // helper only, and the test goes on.
        ASSERT_NE(channel, nullptr);
        const uint32_t token = ObjectTokenTable::Instance().Acquire(ObjectType::Asset, const_cast<void*>(asset));
        uint32_t block[4] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackToken(writer, token);
        channel->SendEvent("AssetReloaded", block, writer.GetSize());
        // The token is given back after the send, so it still resolves to the asset while the
        // listeners run. The tests rely on them running inside SendEvent, as they look at the
        // result straight afterwards.
        ObjectTokenTable::Instance().Release(token);
    }
};

// Release is not the end of an instance. The asset, owner and name stay readable, and the next
// Advance instantiates again without a call from outside.
TEST_F(AnimTreeInstanceTest, AReleasedInstanceStartsOverFromItsKeptParameters)
{
    void* asset = OneClipTree("Walker", 0);
    OwnerEntity* entity = nullptr;
    EntityHandle* owner = AddOwner(&entity);
    AnimTreeInstance& instance = Instance(asset, owner);
    int32_t looped = 0;
    EXPECT_EQ(instance.Advance(looped, 0.4f), 1);
    EXPECT_NEAR(instance.GetRoot()->GetCurrentTime(), 0.4f, 1e-6f);
    EXPECT_EQ(instance.GetInstantiationCount(), 1u);

    instance.Release();
    EXPECT_FALSE(instance.IsInstantiated());
    EXPECT_EQ(instance.GetAsset(), nullptr);
    EXPECT_EQ(instance.GetPlayer(), nullptr);
    EXPECT_EQ(instance.GetParameters().m_asset, asset);
    EXPECT_STREQ(instance.GetName(), "Walker");
    // The time below is 0.1 and not 0.5: the earlier 0.4 s went with the old copy.
    EXPECT_EQ(instance.Advance(looped, 0.1f), 1);
    EXPECT_TRUE(instance.IsInstantiated());
    EXPECT_EQ(instance.GetInstantiationCount(), 2u);
    EXPECT_NEAR(instance.GetRoot()->GetCurrentTime(), 0.1f, 1e-6f) << "from the tree's start";
    EXPECT_EQ(instance.GetParameters().m_ownerHandle, owner);
}

// Covers both ways a tree can come to its end: a counted one stops and reports 0, an endless one
// is started again by Advance itself.
TEST_F(AnimTreeInstanceTest, AdvanceLoopsEndlessTreesAndEndsCountedOnes)
{
    void* counted = OneClipTree("Twice", 2);
    AnimTreeInstance& twice = Instance(counted);
    int32_t looped = 0;
    // Two passes of a 1 s clip end at 2 s. Steps of 0.6 reach 0.6, 1.2 and 1.8, then 2.4, which is
    // past the end; after that the result stays 0 and the tree does not start over.
    const int32_t results[] = {1, 1, 1, 0, 0};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(twice.Advance(looped, 0.6f), results[i]) << "step " << i;
    EXPECT_EQ(looped, 0);

    // An endless tree whose root reports an end is looped by Advance.
    AddClip("Loop");
    AnimTreeWriter w;
    w.Anim("Loop.Anim", 0);
    DocumentWriter::NodeId stop = w.AddElement("TerminateNodeData");
    w.Document().AddString(stop, "Variable", "stop");
    w.Document().AddInt32(stop, "InputFrom", 0);
    w.Output(1);
    void* endless = AddTree("Endless", w);
    AnimTreeInstance& instance = Instance(endless);
    EXPECT_EQ(instance.Advance(looped, 0.1f), 1);
    EXPECT_EQ(looped, 0);
    // From here the root reports an end at every update. looped says whether this one call looped
    // the tree, so it reads 1 three times and does not count up.
    instance.GetRoot()->SetInt("stop", 1);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(instance.Advance(looped, 0.1f), 1);
        EXPECT_EQ(looped, 1);
    }
}

// Reset goes back to the start and then plays one tiny step, so that pose and motion are valid at
// once. The time afterwards is therefore ResetStep and not 0.
TEST_F(AnimTreeInstanceTest, ResetRestartsAndEvaluatesOnce)
{
    ClipSpec spec;
    spec.m_x = {0.0f, 0.0f};
    // The root moves 10 units in 1 s, so the step of 0.001 s gives 0.01. Motion left over from the
    // 0.5 s played before would be far larger.
    spec.m_motionX = {0.0f, 10.0f};
    void* asset = OneClipTree("Resettable", 1, spec);
    AnimTreeInstance& instance = Instance(asset);
    int32_t looped = 0;
    instance.Advance(looped, 0.5f);
    EXPECT_EQ(instance.Reset(), 1);
    EXPECT_NEAR(instance.GetRoot()->GetCurrentTime(), AnimTreeInstance::ResetStep, 1e-6f);
    Matrix motion;
    instance.GetMotionMatrix(motion);
    EXPECT_NEAR(motion.m[3][0], 0.01f, 1e-4f) << "the motion of the 0.001 s step";

    // An instance that was never given an asset has to answer as well: Reset gives 0, and the
    // motion is the identity, written over the 0.01 still held in the variable.
    AnimTreeInstance empty;
    EXPECT_EQ(empty.Reset(), 0) << "nothing to play";
    empty.GetMotionMatrix(motion);
    EXPECT_EQ(std::memcmp(&motion, &Matrix::Identity, sizeof(Matrix)), 0);
}

// Two limits on the name: it ends before the first dot, and it keeps at most 63 characters, so a
// name of 80 is cut.
TEST_F(AnimTreeInstanceTest, TheNameIsTheAssetsUpToItsFirstDot)
{
    void* dotted = OneClipTree("Run.Fast.Tree", 0);
    EXPECT_STREQ(Instance(dotted).GetName(), "Run");
    const std::string longName(80, 'n');
    void* longOne = OneClipTree(longName, 0);
    EXPECT_EQ(std::string(Instance(longOne).GetName()), longName.substr(0, 63));
}

// Covers the rules of the layer list: no null, not itself, each other tree once, and four at the
// most. Each accepted layer is one record here and one transition attached to the player, and the
// two must come and go together.
TEST_F(AnimTreeInstanceTest, PartialBlendsLayerOtherTreesUpToFour)
{
    ClipSpec layer;
    // The layer's clip drives bone 2 alone.
    layer.m_bones = {2};
    layer.m_x = {50.0f, 50.0f};
    void* base = OneClipTree("Base", 0);
    AnimTreeInstance& instance = Instance(base);
    std::vector<AnimTreeInstance*> others;
    // Five layers, one more than an instance takes, so the last can be refused.
    for (int32_t i = 0; i < 5; ++i)
        others.push_back(&Instance(OneClipTree("Layer" + std::to_string(i), 0, layer)));

    EXPECT_FALSE(instance.AddPartialBlend(nullptr));
    EXPECT_FALSE(instance.AddPartialBlend(&instance)) << "a tree is not layered over itself";
    ASSERT_TRUE(instance.AddPartialBlend(others[0]));
    EXPECT_FALSE(instance.AddPartialBlend(others[0])) << "once per other tree";
    auto* player = static_cast<SkeletalAnimationPlayer*>(instance.GetPlayer());
    // Refers into the record list, so it is used only before the adds and removals below change
    // that list.
    const AnimTreePartialBlend& first = instance.GetPartialBlends()[0];
    ASSERT_NE(first.m_transition, nullptr);
    EXPECT_EQ(first.m_transition->m_kind, PlayerTransition::KindLayer);
    EXPECT_EQ(first.m_transition->m_mode, PlayerTransition::ModeOverride);
    EXPECT_EQ(first.m_transition->m_sourcePlayer, others[0]->GetPlayer());
    EXPECT_TRUE(player->IsTransitionAttached(first.m_transition));
    for (int32_t i = 1; i < 4; ++i)
        EXPECT_TRUE(instance.AddPartialBlend(others[i]));
    // A reference to the player's live list, whereas the size is copied, so the refused add can be
    // compared with the state before it.
    const Array<PlayerTransition*>& attached = player->GetControlTransitions();
    const int32_t before = attached.GetSize();
    EXPECT_FALSE(instance.AddPartialBlend(others[4])) << "a fifth is refused";
    EXPECT_EQ(instance.GetPartialBlends().GetSize(), 4);
    EXPECT_EQ(attached.GetSize(), before) << "and attaches nothing";

    // Removal does not keep the order. Records 0, 1, 2, 3 without number 2 become 0, 1, 3, so an
    // index or reference to a record must not be kept across a removal.
    EXPECT_TRUE(instance.RemovePartialBlend(others[2]));
    EXPECT_FALSE(instance.RemovePartialBlend(others[2]));
    EXPECT_EQ(instance.GetPartialBlends().GetSize(), 3);
    EXPECT_EQ(instance.GetPartialBlends()[2].m_other, others[3]) << "the last record takes the place";
    // The layer refused before is taken now, as the removal freed a place.
    EXPECT_TRUE(instance.AddPartialBlend(others[4]));
    // Clearing has to detach the transitions too; otherwise the player would go on blending layers
    // that no record knows of.
    instance.ClearPartialBlends();
    EXPECT_EQ(instance.GetPartialBlends().GetSize(), 0);
    EXPECT_EQ(player->GetControlTransitions().GetSize(), 0);
}

// The layer's player is owned by the other instance and can vanish between two updates. The record
// stays through this; its player and transition are renewed when this tree advances.
TEST_F(AnimTreeInstanceTest, APartialBlendFollowsTheOtherTreeThroughItsReleases)
{
    ClipSpec layer;
    layer.m_bones = {2};
    layer.m_x = {50.0f, 50.0f};
    AnimTreeInstance& instance = Instance(OneClipTree("Base", 0));
    AnimTreeInstance& other = Instance(OneClipTree("Layer", 0, layer));
    ASSERT_TRUE(instance.AddPartialBlend(&other));
    int32_t looped = 0;
    instance.Advance(looped, 0.1f);
    auto* player = static_cast<SkeletalAnimationPlayer*>(instance.GetPlayer());
    EXPECT_NEAR(player->GetPose()->GetBoneLocalSpace(2).m_translation.x, 50.0f, 1e-4f) << "the layer's bone";

    // After the release the record still names the other tree but has no player. It is kept so
    // that the layer can come back without a new AddPartialBlend.
    other.Release();
    instance.Advance(looped, 0.1f);
    EXPECT_EQ(instance.GetPartialBlends()[0].m_otherPlayer, nullptr);
    EXPECT_EQ(player->GetControlTransitions().GetSize(), 0) << "nothing left that points at the freed player";
    // The order matters: the other tree has to make its new player before this tree's Advance can
    // find and attach it.
    other.Advance(looped, 0.1f);
    instance.Advance(looped, 0.1f);
    const AnimTreePartialBlend& record = instance.GetPartialBlends()[0];
    EXPECT_EQ(record.m_otherPlayer, other.GetPlayer());
    ASSERT_NE(record.m_transition, nullptr);
    EXPECT_EQ(record.m_transition->m_sourcePlayer, other.GetPlayer());
    // The other tree was just advanced by 0.1 s, so a time of 0 shows that attaching the layer set
    // its player back to the start.
    EXPECT_EQ(other.GetPlayer()->GetLocalTime(), 0.0f) << "the new layer starts from its beginning";

    // Released between two of this tree's updates and played again at once: its old player
    // is gone, so the layer starts over rather than cross-fading from it.
    other.Release();
    other.Advance(looped, 0.1f);
    instance.Advance(looped, 0.1f);
    EXPECT_EQ(instance.GetPartialBlends()[0].m_transition->m_kind, PlayerTransition::KindLayer);
    EXPECT_EQ(instance.GetPartialBlends()[0].m_transition->m_sourcePlayer, other.GetPlayer());
}

// Phase is matched as a share of the length, not in seconds: a quarter of the 1 s clip becomes a
// quarter of the 2 s one, 0.5 s.
TEST_F(AnimTreeInstanceTest, SyncTransitionsMatchThePhaseOfPlayersWithOneSyncOwner)
{
    AddClip("Short");
    AddClip("Long", Lasting(2.0f));
    // The clips were added in this order, so the short one is at the front and the long one at the
    // back.
    const AnimBinding* shortPair = AnimAsset::GetBinding(m_anims.front().data());
    const AnimBinding* longPair = AnimAsset::GetBinding(m_anims.back().data());
    // Declared before next, so it is destroyed after it: the cross-fade that next owns points at
    // this player as its source.
    SkeletalAnimationPlayer previous(*shortPair);
    SkeletalAnimationPlayer next(*longPair);
    previous.GetBaseControl()->SetLocalTime(-0.75f); // a quarter through, counted from the end
    // Serves only as an address for the two players to share; its value plays no part.
    int owner = 0;
    previous.SetSyncOwner(&owner);
    EXPECT_EQ(AnimTreeInstance::CreateSyncTransition(&next, &previous), nullptr) << "other sync owners";
    EXPECT_EQ(next.GetSyncCrossFades().GetSize(), 0);
    // Only now do both players have the same sync owner. The call before had to leave next without
    // a cross-fade.
    next.SetSyncOwner(&owner);
    PlayerTransition* transition = AnimTreeInstance::CreateSyncTransition(&next, &previous);
    ASSERT_NE(transition, nullptr);
    EXPECT_NEAR(next.GetLocalTime(), 0.5f, 1e-6f);
    EXPECT_EQ(transition->m_kind, PlayerTransition::KindSyncCrossFade);
    EXPECT_EQ(transition->m_mode, PlayerTransition::ModeSynced);
    EXPECT_EQ(transition->m_sourcePlayer, &previous);
    EXPECT_EQ(transition->m_destinationPlayer, &next);
    EXPECT_EQ(transition->m_removeWhenDone, 1);
    EXPECT_EQ(next.GetSyncCrossFades().GetSize(), 1) << "started on the player, which owns it";
}

// A reload of the tree's own asset releases the instance, while a reload of another asset is
// passed to the nodes and leaves the instance in place.
TEST_F(AnimTreeInstanceTest, ReloadingTheAssetReleasesTheInstance)
{
    // The channel may already exist in this process. It is created only when absent, and only then
    // released at the end.
    const bool made = EventSystem::Instance().FindChannel("Database") == nullptr;
    EventChannel* channel = made ? EventSystem::Instance().CreateChannel("Database", nullptr)
                                 : EventSystem::Instance().FindChannel("Database");
    void* asset = OneClipTree("Reloaded", 0);
    void* clip = m_anims.back().data();
    AnimTreeInstance& instance = Instance(asset);
    EXPECT_NE(channel->FindEvent("AssetReloaded"), nullptr) << "found or made on the channel";
    int32_t looped = 0;
    // 1.5 s into a 1 s clip leaves one loop done. The count dropping to 0 below shows that the
    // reload of the clip reached the node.
    instance.Advance(looped, 1.5f);
    ASSERT_EQ(instance.GetRoot()->GetLoopsDone(), 1);
    SendReloaded(clip);
    EXPECT_TRUE(instance.IsInstantiated()) << "another asset goes to the nodes";
    EXPECT_EQ(instance.GetRoot()->GetLoopsDone(), 0);
    SendReloaded(asset);
    EXPECT_FALSE(instance.IsInstantiated());
    // The instance is already released here, so the event must leave it able to instantiate again.
    SendReloaded(asset);
    EXPECT_EQ(instance.Advance(looped, 0.1f), 1) << "the next use makes a fresh copy";
    {
        // Instantiated and destroyed within this block. If it stayed registered for the event, the
        // send that follows would reach a dead object.
        AnimTreeInstance gone;
        AnimTreeParameters parameters;
        parameters.m_asset = asset;
        gone.Instantiate(parameters);
    }
    SendReloaded(asset); // a destroyed instance no longer listens
    instance.Release();
    if (made)
        EventSystem::Instance().ReleaseChannel(channel);
}

// Drives one instance hard and leaves the other alone, then checks that neither the second
// instance nor the asset has changed.
TEST_F(AnimTreeInstanceTest, TwoInstancesOfOneTreeShareNoState)
{
    AddClip("A");
    AddClip("B", Lasting(2.0f));
    AnimTreeWriter w;
    w.Anim("A.Anim", 0);
    w.Anim("B.Anim", 0);
    DocumentWriter::NodeId blend = w.AddElement("SingleBlendNodeData");
    w.Document().AddString(blend, "VariableName", "mix");
    w.Document().AddInt32(blend, "InputFromA", 0);
    w.Document().AddInt32(blend, "InputFromB", 1);
    DocumentWriter::NodeId value = w.AddElement("IntValueNodeData");
    w.Document().AddString(value, "ValueName", "count");
    // The value node sits on top of the blend, so "mix", set at the root, has to pass through this
    // node to reach the one that holds it.
    w.Document().AddInt32(value, "InputFrom", 2);
    w.Output(3);
    void* asset = AddTree("Shared", w);
    const AnimTreeData& tree = Tree(asset);
    // Copied before the first instance is made, so that a write during instantiation would be
    // caught as well as one during playback.
    const std::vector<uint8_t> templateBytes(tree.GetNodeBlock(), tree.GetNodeBlock() + tree.GetBlockSize());

    AnimTreeInstance& first = Instance(asset);
    AnimTreeInstance& second = Instance(asset);
    EXPECT_NE(first.GetCopy(), second.GetCopy());
    EXPECT_NE(first.GetPlayer(), second.GetPlayer());
    first.GetRoot()->SetFloat("mix", 1.0f);
    first.GetRoot()->SetInt("count", 9);
    int32_t looped = 0;
    for (int32_t i = 0; i < 10; ++i)
        first.Advance(looped, 0.1f);
    // Both start at -1, which is neither the expected value nor the one set on the first instance,
    // so a getter that writes nothing would be noticed.
    float mix = -1.0f;
    int32_t count = -1;
    EXPECT_TRUE(second.GetRoot()->GetFloat("mix", mix));
    EXPECT_TRUE(second.GetRoot()->GetInt("count", count));
    EXPECT_EQ(mix, 0.0f);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(second.GetRoot()->GetCurrentTime(), 0.0f);
    EXPECT_NE(CopyAs<AnimNode>(first, asset, 0)->GetPlayer(), CopyAs<AnimNode>(second, asset, 0)->GetPlayer());
    for (int32_t i = 0; i < tree.GetNodeCount(); ++i)
        EXPECT_NE(CopyAs<AnimTreeNode>(first, asset, i), tree.GetNode(i));
    EXPECT_EQ(std::vector<uint8_t>(tree.GetNodeBlock(), tree.GetNodeBlock() + tree.GetBlockSize()), templateBytes)
        << "the asset's nodes are never written";
}

// A smoke test over all kinds: each is put on top of two clips, played past a loop and checked for
// a finite pose. It looks for NaN, infinity and early ends, not for exact values.
TEST_F(AnimTreeInstanceTest, ATreeOfEachKindAdvancesAThreeBoneSkeleton)
{
    AddClip("A");
    AddClip("B", Lasting(2.0f));
    OwnerEntity* entity = nullptr;
    EntityHandle* owner = AddOwner(&entity, true);
    const Matrix ownerMatrix = Translation(0.0f, 0.0f, 5.0f);
    // Kinds differ in how they name their inputs. These take InputFromA and InputFromB, those in
    // the next set take an array, and the rest take a single InputFrom; a new kind with several
    // inputs has to be added to the right set.
    const std::set<std::string> twoInputs = {"SingleBlendNodeData", "ConditionalNodeData"};
    const std::set<std::string> lists = {"StrafeEightInputNodeData", "BlendMixerNodeData", "SwitchNodeData",
                                         "SequenceNodeData"};
    for (int32_t kind = 0; kind < AnimTreeData::KindCount; ++kind) {
        // Drops the 21 characters of the "JX.Data.AnimTreeData+" prefix, since AddElement and the
        // sets above use the bare name.
        const std::string name = std::string(AnimTreeData::GetKindTypeName(kind)).substr(21);
        AnimTreeWriter w;
        w.Anim("A.Anim", 0);
        w.Anim("B.Anim", 0);
        if (name == "AnimNodeData") {
            // A third clip stands in for the node under test, so that the tested element is number
            // 2 in both branches and Output(2) fits either.
            w.Anim("B.Anim", 0);
        } else {
            DocumentWriter::NodeId n = w.AddElement(name);
            DocumentWriter& d = w.Document();
            if (twoInputs.count(name) != 0) {
                d.AddInt32(n, "InputFromA", 0);
                d.AddInt32(n, "InputFromB", 1);
            } else if (lists.count(name) != 0) {
                const bool eight = name == "StrafeEightInputNodeData" || name == "BlendMixerNodeData";
                // The array has eight or four places depending on the kind; -1 marks a place
                // without an input.
                d.AddInt32Array(n, "InputFrom",
                                eight ? std::vector<int32_t>{0, 1, -1, -1, -1, -1, -1, -1}
                                      : std::vector<int32_t>{0, 1, -1, -1});
                d.AddSingleArray(n, "Weight", {0.5f, 0.5f, 0.0f, 0.0f});
            } else {
                d.AddInt32(n, "InputFrom", 0);
            }
            // Written for every kind but the plain clip, so that the loop needs no field list of
            // its own for each.
            d.AddString(n, "BoneName", "bone2");
            d.AddString(n, "StartBoneName", "bone0");
            d.AddString(n, "EndBoneName", "bone2");
            d.AddSingle(n, "Weight", 0.5f);
            d.AddSingle(n, "Speed", 1.0f);
        }
        w.Output(2);
        void* asset = AddTree("Kind" + name, w);
        ASSERT_NE(Tree(asset).GetOutputNode(), nullptr) << name;
        AnimTreeInstance& instance = Instance(asset, owner, &ownerMatrix);
        int32_t looped = 0;
        // 40 steps of 1/30 s make about 1.33 s, which takes the 1 s clip through a loop while the
        // 2 s clip is still in its first pass.
        for (int32_t i = 0; i < 40; ++i)
            EXPECT_EQ(instance.Advance(looped, 1.0f / 30.0f), 1) << name << " step " << i;
        AnimationPlayer* player = instance.GetPlayer();
        ASSERT_NE(player, nullptr) << name;
        // Has to hold before the cast below, which does not check the type itself.
        ASSERT_EQ(player->GetPlayerKind(), AnimationPlayer::KindSkeletal) << name;
        platform::anim::Pose& pose = *static_cast<SkeletalAnimationPlayer*>(player)->GetPose();
        ASSERT_EQ(pose.GetBoneCount(), 3) << name;
        for (int32_t bone = 0; bone < 3; ++bone) {
            const platform::anim::QsTransform& t = pose.GetBoneModelSpace(bone);
            EXPECT_TRUE(std::isfinite(t.m_translation.x) && std::isfinite(t.m_translation.y) &&
                        std::isfinite(t.m_translation.z) && std::isfinite(t.m_rotation.w))
                << name << " bone " << bone;
        }
        EXPECT_TRUE(std::isfinite(instance.GetRoot()->GetDuration())) << name;
        // All kinds use the same owner, so each tree is released before the next one is built for
        // it.
        instance.Release();
    }
}

} // namespace
