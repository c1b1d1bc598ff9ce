/*
 * Tests how a character keeps animation trees in numbered slots: registering, starting and
 * stopping them, their events and named values, partial blends, and the bone matrices they feed.
 * SetUp builds a model, a clip, two trees and the hero in memory and publishes the asset bytes
 * through m_lookup, where they are found by name. A test registers a tree in a slot and starts it
 * when it needs a pose or an event. Who drives the hero is switched through the kind of its
 * player. Events are queued, so a test flushes EventSystem before it reads a recorder.
 */
#include "CharacterTestSupport.h"

#include "anim/AnimTreeTestSupport.h"
#include "anim/ModelTestSupport.h"

#include "anim/AnimTreeValueNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventSystem.h"
#include "render/ModelRenderInstance.h"

#include <list>
#include <string>
#include <vector>

namespace {

using anim_tree_test::AnimAssetBytes;
using anim_tree_test::ClipPack;
using anim_tree_test::ClipSpec;

const char* const HeroId = "00000022-0000-0000-0000-000000000e01";

// A skinned character, bones "root", "spine" and "head" one unit apart along x, whose
// trees run clips over a skeleton of their own ("bone0" to "bone2").
class CharacterAnimTreesTest : public CharacterTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, since the rest builds on its fixture. Assets then go in
        // before whatever names them: the clip before the trees that play "Still.Anim", the model
        // before the hero whose data asks for "Body.Model".
        CharacterTest::SetUp();
        m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypeModel, "Body")] = m_models.Chain({"root", "spine", "head"});
        ClipSpec still;
        // Both values are 5, so the pose does not depend on time: whatever step a test passes to
        // Update, a bone sits 5 from its parent along x.
        still.m_x = {5.0f, 5.0f};
        AddClip("Still", still);

        // "Walk": the values "speed" 2.5, "gear" 3, "armed" true and "label" "idle" over a
        // clip that reports "Footstep" at frame 10.
        AnimTreeWriter walk;
        walk.Anim("Still.Anim", 0);
        DocumentWriter& doc = walk.Document();
        const std::pair<const char*, const char*> values[] = {
            {"FloatValueNodeData", "speed"},
            {"IntValueNodeData", "gear"},
            {"BoolValueNodeData", "armed"},
            {"StringValueNodeData", "label"},
        };
        // The elements form a chain. The clip is element 0, so value i becomes element i + 1 and
        // reads from i: "speed" is 1 and reads 0, "label" is 4 and reads 3. The event node follows
        // as 5 with input 4, and the output takes 5. An element put in between shifts all later
        // numbers.
        for (int32_t i = 0; i < 4; ++i) {
            const DocumentWriter::NodeId node = walk.AddElement(values[i].first);
            doc.AddString(node, "ValueName", values[i].second);
            if (i == 0)
                doc.AddSingle(node, "Value", 2.5f);
            else if (i == 1)
                doc.AddInt32(node, "Value", 3);
            else if (i == 2)
                doc.AddBoolean(node, "Value", true);
            else
                doc.AddString(node, "Value", "idle");
            doc.AddInt32(node, "InputFrom", i);
        }
        const DocumentWriter::NodeId event = walk.AddElement("EventNodeData");
        doc.AddInt32(event, "EventFrame", 10);
        doc.AddString(event, "EventName", "Footstep");
        doc.AddInt32(event, "InputFrom", 4);
        walk.Output(5);
        AddTree("Walk", walk);

        AnimTreeWriter wave;
        wave.Anim("Still.Anim", 0);
        wave.Output(0);
        AddTree("Wave", wave);

        // parts[0] takes the player's setting and parts[1] the model's. The hero counts as driven
        // by this machine from the start: several tests start trees without calling SetKind first.
        m_hero = AddCharacter("Hero", HeroId, Vector(10.0f, 0.0f, 0.0f, 1.0f),
                              [](DocumentWriter& writer, const Parts& parts) {
                                  writer.AddEnum(parts[0], "PlayerType", "Human");
                                  writer.AddAssetReference(parts[1], "ModelAsset", "Body.Model");
                              });
        // A fatal failure here makes GoogleTest skip the test body, which is why the tests use
        // m_hero without checking it.
        ASSERT_NE(m_hero, nullptr);
    }

    void TearDown() override
    {
        // The base tears down first, while the asset bytes are still loaded. The trees are then
        // unloaded before the clip they play, the reverse of the order in SetUp.
        CharacterTest::TearDown();
        for (std::vector<uint8_t>& tree : m_trees)
            AnimTreeData::Unload(Data(tree));
        for (std::vector<uint8_t>& clip : m_clips)
            AnimAsset::Unload(Data(clip));
    }

    // Wraps the bytes without copying them, so the vector must outlive the use of the result and
    // must not be resized meanwhile.
    static AssetData Data(std::vector<uint8_t>& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return data;
    }

    void AddClip(const std::string& name, const ClipSpec& spec)
    {
        // The number passed along grows with the list (0x6100 for the first clip, 0x6101 for a
        // second), so no two clips of a test share it.
        m_clips.push_back(AnimAssetBytes(0, 0x6100 + static_cast<uint32_t>(m_clips.size()), ClipPack(spec)));
        AnimAsset::Load(Data(m_clips.back()));
        // The key takes the bare name; the extension belongs to references such as "Still.Anim" in
        // a tree's document.
        m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypeAnim, name.c_str())] = m_clips.back().data();
    }

    void AddTree(const std::string& name, const AnimTreeWriter& writer)
    {
        m_trees.push_back(writer.WriteAsset(name));
        // Load gets the stored bytes and not a temporary, because m_lookup keeps their address
        // until the end of the test.
        AnimTreeData::Load(Data(m_trees.back()));
        m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypeAnimTree, name.c_str())] = m_trees.back().data();
    }

    // Records an event of the hero's own channel (the recorder goes with the channel).
    BlockRecorder* Record(const char* event)
    {
        auto* recorder = new BlockRecorder();
        // The event must be one the channel has, as the result of FindEvent is used at once.
        // Record before the action under test, since earlier events are not caught.
        m_hero->GetChannel()->FindEvent(event)->AddHandler(recorder);
        return recorder;
    }

    // The words of the i-th block after the entity word.
    static std::vector<int32_t> Words(const BlockRecorder& recorder, size_t i, size_t count)
    {
        // The entity word takes the first 4 bytes, so word k starts at byte 4 + 4 * k. The block
        // must hold 4 + 4 * count bytes; tests assert the number of blocks before they index one.
        std::vector<int32_t> words(count);
        std::memcpy(words.data(), recorder.m_blocks[i].data() + 4, count * sizeof(int32_t));
        return words;
    }

    // Read right after a stop, so the tests stop with a fade time of 0 where they expect the slot
    // to be inactive without another Update.
    bool Playing(int32_t slot) { return m_hero->GetAnimTreeSlots().IsActive(slot); }

    anim_tree_test::ChainModels m_models;
    // A list does not move its elements as it grows, so the addresses given to Load and m_lookup
    // stay valid when more assets are added.
    std::list<std::vector<uint8_t>> m_clips;
    std::list<std::vector<uint8_t>> m_trees;
    CharacterEntity* m_hero = nullptr;
};

TEST_F(CharacterAnimTreesTest, TreesRegisterInFreeSlotsOfTheTable)
{
    // A slot takes one tree and keeps it: the second call fails although "Wave" is known. Slot 3
    // stays empty after the unknown "Run", and 128 is refused with a known tree because it lies
    // past the table.
    EXPECT_TRUE(m_hero->RegisterAnimTree(2, "Walk"));
    EXPECT_FALSE(m_hero->RegisterAnimTree(2, "Wave")) << "a taken slot";
    EXPECT_FALSE(m_hero->RegisterAnimTree(3, "Run")) << "an unknown tree";
    EXPECT_FALSE(m_hero->RegisterAnimTree(128, "Wave"));
    for (int32_t slot : {-1, 0, 3, 128})
        EXPECT_FALSE(m_hero->IsAnimTreeRegistered(slot)) << slot;
    EXPECT_TRUE(m_hero->IsAnimTreeRegistered(2));
    const AnimTreeParameters& parameters = m_hero->GetAnimTreeSlots().GetInstance(2)->GetParameters();
    EXPECT_EQ(parameters.m_ownerHandle, HandleOf(m_hero));
    EXPECT_EQ(parameters.m_ownerMatrix, &m_hero->GetRenderInstance()->m_worldMatrix)
        << "the tree reads the matrix the character shows";
}

// Each row runs a start and a stop under the same driver and force. Between them the tree is
// started as a local player, so that the stop has something to act on even where the row's own
// start was refused.
TEST_F(CharacterAnimTreesTest, OnlyTheDrivingMachineStartsAndStopsTreesUnlessForced)
{
    ASSERT_TRUE(m_hero->RegisterAnimTree(1, "Walk"));
    ASSERT_TRUE(m_hero->RegisterAnimTree(4, "Wave"));
    BlockRecorder* ended = Record("AnimTreeEnded");
    struct Case
    {
        const char* what;
        bool drivenHere;
        bool force;
        bool plays;
    };
    const Case cases[] = {
        {"driven here", true, false, true},
        {"driven elsewhere", false, false, false},
        {"driven elsewhere, forced", false, true, true},
    };
    for (const Case& c : cases) {
        m_hero->GetPlayer()->SetKind(c.drivenHere ? Player::KindLocalHuman : Player::KindNetworkHuman);
        m_hero->StartAnimTree(1, 0, 0.0f, c.force);
        EXPECT_EQ(Playing(1), c.plays) << c.what;
        // Switching to the local kind makes this start succeed in each row. Where the tree plays
        // already, it adds no "AnimTreeEnded" report.
        m_hero->GetPlayer()->SetKind(Player::KindLocalHuman);
        m_hero->StartAnimTree(1);
        m_hero->GetPlayer()->SetKind(c.drivenHere ? Player::KindLocalHuman : Player::KindNetworkHuman);
        m_hero->StopAnimTree(1, 0.0f, 1, c.force);
        EXPECT_EQ(Playing(1), !c.plays) << c.what;
        m_hero->GetPlayer()->SetKind(Player::KindLocalHuman);
        // Clears up for the next row. It ends a tree only in the "driven elsewhere" row, where the
        // row's stop was refused; there it sends the default reason 0.
        m_hero->StopAnimTree(1, 0.0f);
    }
    EventSystem::Instance().FlushQueuedEvents();
    // Rows one and three stop with their own call and reason 1, giving {1, 1}. Row two ends
    // through the clean-up stop, giving {1, 0}. The clean-up stops of the other two rows find
    // nothing playing and send nothing.
    ASSERT_EQ(ended->m_blocks.size(), 3u) << "one for each tree that stopped";
    EXPECT_EQ(ended->FirstEntity(0), HandleOf(m_hero));
    EXPECT_EQ(Words(*ended, 0, 2), (std::vector<int32_t>{1, 1})) << "slot and reason";
    EXPECT_EQ(Words(*ended, 1, 2), (std::vector<int32_t>{1, 0})) << "stopped here, not by the refused call";
    EXPECT_EQ(Words(*ended, 2, 2), (std::vector<int32_t>{1, 1}));

    // A slot that does not play, has no tree or lies outside the table sends nothing.
    ended->m_blocks.clear();
    // Slot 4 holds "Wave" but was never started, slot 9 is empty, and -3 and 200 lie outside the
    // table.
    m_hero->StopAnimTree(4);
    m_hero->StopAnimTree(9);
    m_hero->StopAnimTree(-3);
    m_hero->StartAnimTree(9);
    m_hero->StartAnimTree(200);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_TRUE(ended->m_blocks.empty());
    EXPECT_EQ(m_hero->GetAnimTreeSlots().GetActiveCount(), 0);
}

// The driver rule holds for stopping all trees too: with a network player both trees keep playing
// until the call is forced. Unlike StopAnimTree, this path sends no "AnimTreeEnded".
TEST_F(CharacterAnimTreesTest, StoppingAllTreesNeedsTheDriverOrForce)
{
    ASSERT_TRUE(m_hero->RegisterAnimTree(1, "Walk"));
    ASSERT_TRUE(m_hero->RegisterAnimTree(4, "Wave"));
    BlockRecorder* ended = Record("AnimTreeEnded");
    m_hero->StartAnimTree(1);
    m_hero->StartAnimTree(4);
    m_hero->GetPlayer()->SetKind(Player::KindNetworkHuman);
    m_hero->StopAllAnimTrees(false);
    EXPECT_EQ(m_hero->GetAnimTreeSlots().GetActiveCount(), 2);
    m_hero->StopAllAnimTrees(true);
    EXPECT_EQ(m_hero->GetAnimTreeSlots().GetActiveCount(), 0);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_TRUE(ended->m_blocks.empty()) << "all at once, without reports";
}

TEST_F(CharacterAnimTreesTest, TheHostsMessagesMirrorStartsAndStopsOnACharacterDrivenElsewhere)
{
    ASSERT_TRUE(m_hero->RegisterAnimTree(3, "Walk"));
    // With a network player the hero would refuse a plain local start, so what plays below was
    // started by the message.
    m_hero->GetPlayer()->SetKind(Player::KindNetworkHuman);
    BlockRecorder* ended = Record("AnimTreeEnded");
    struct Start
    {
        int32_t slot;
        int32_t startValue;
        float fadeTime;
    } start = {3, 6, 0.25f};
    EXPECT_TRUE(m_hero->ReceiveMessage(HostMachine, CharacterEntity::MessageStartAnimTree, &start, sizeof(start)));
    ASSERT_TRUE(Playing(3));
    const AnimTreeInstance& tree = *m_hero->GetAnimTreeSlots().GetInstance(3);
    EXPECT_EQ(tree.GetStartValue(), 6);
    EXPECT_FLOAT_EQ(tree.GetFadeTime(), 0.25f);

    // The stop message is 9 bytes: the slot at 0, the fade time at 4 and the reason as a single
    // byte at 8. It is packed by hand because a struct with these members would be padded to 12
    // bytes.
    uint8_t stop[9] = {};
    const int32_t slot = 3;
    const float fade = 0.0f;
    std::memcpy(stop, &slot, 4);
    std::memcpy(stop + 4, &fade, 4);
    stop[8] = 2;
    // Two refusals come first, a sender other than the host and a message of 8 bytes that lacks
    // the reason. The same bytes from the host at full length then work.
    EXPECT_FALSE(m_hero->ReceiveMessage(HostMachine + 1, CharacterEntity::MessageStopAnimTree, stop, sizeof(stop)))
        << "not from the host";
    EXPECT_TRUE(Playing(3));
    EXPECT_FALSE(m_hero->ReceiveMessage(HostMachine, CharacterEntity::MessageStopAnimTree, stop, 8)) << "short";
    EXPECT_TRUE(m_hero->ReceiveMessage(HostMachine, CharacterEntity::MessageStopAnimTree, stop, sizeof(stop)));
    EXPECT_FALSE(Playing(3));
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(ended->m_blocks.size(), 1u);
    EXPECT_EQ(Words(*ended, 0, 2), (std::vector<int32_t>{3, 2})) << "the message's own reason";

    // Slot -1 in a stop message means all trees. The reason byte is still 2, but no event carries
    // it, so the block count stays at 1 from the single stop above.
    const int32_t all = -1;
    EXPECT_TRUE(m_hero->ReceiveMessage(HostMachine, CharacterEntity::MessageStartAnimTree, &start, sizeof(start)));
    std::memcpy(stop, &all, 4);
    EXPECT_TRUE(m_hero->ReceiveMessage(HostMachine, CharacterEntity::MessageStopAnimTree, stop, sizeof(stop)));
    EXPECT_EQ(m_hero->GetAnimTreeSlots().GetActiveCount(), 0);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(ended->m_blocks.size(), 1u) << "stopping all reports nothing";
}

TEST_F(CharacterAnimTreesTest, TreeEventsComeBackOnTheOwnChannel)
{
    ASSERT_TRUE(m_hero->RegisterAnimTree(0, "Walk"));
    BlockRecorder* events = Record("AnimTreeEvent");
    m_hero->StartAnimTree(0);
    // This one step has to carry the tree past frame 10, where the event node reports. The report
    // comes back once, on the hero's channel.
    m_hero->GetAnimTreeSlots().Update(0.5f);
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(events->m_blocks.size(), 1u);
    EXPECT_EQ(events->FirstEntity(0), HandleOf(m_hero));
    EventArgsReader reader(events->m_blocks[0].data(), static_cast<uint32_t>(events->m_blocks[0].size()));
    // The entity stands first in the block and must be read off before the string, since the
    // reader moves forward with each read.
    EventArgs::ReadEntity(reader);
    EXPECT_STREQ(EventArgs::Read<const char*>(reader), "Footstep");
}

// Values can be read and set without starting the tree; registration is enough. Sets change the
// instance's own copy and not the loaded document.
TEST_F(CharacterAnimTreesTest, NamedValuesReachTheTreeOrLeaveThePresets)
{
    ASSERT_TRUE(m_hero->RegisterAnimTree(5, "Walk"));
    // Read before any set: the document's values.
    EXPECT_FLOAT_EQ(m_hero->GetAnimTreeFloat(5, "speed"), 2.5f);
    EXPECT_EQ(m_hero->GetAnimTreeInt(5, "gear"), 3);
    EXPECT_TRUE(m_hero->GetAnimTreeBool(5, "armed"));
    EXPECT_STREQ(m_hero->GetAnimTreeString(5, "label"), "idle");

    m_hero->SetAnimTreeFloat(5, "speed", 7.0f);
    m_hero->SetAnimTreeInt(5, "gear", -4);
    m_hero->SetAnimTreeBool(5, "armed", false);
    m_hero->SetAnimTreeString(5, "label", "run");
    EXPECT_FLOAT_EQ(m_hero->GetAnimTreeFloat(5, "speed"), 7.0f);
    EXPECT_EQ(m_hero->GetAnimTreeInt(5, "gear"), -4);
    EXPECT_FALSE(m_hero->GetAnimTreeBool(5, "armed"));
    EXPECT_EQ(m_hero->GetAnimTreeInt(5, "armed"), 0) << "a boolean is an integer";
    EXPECT_STREQ(m_hero->GetAnimTreeString(5, "label"), "run");

    // A released copy is made again from the document by the next access.
    m_hero->GetAnimTreeSlots().GetInstance(5)->Release();
    EXPECT_FLOAT_EQ(m_hero->GetAnimTreeFloat(5, "speed"), 2.5f);

    struct Case
    {
        const char* what;
        int32_t slot;
        const char* name;
    };
    // The lookups miss by name, by kind or by slot. "label" exists in slot 5 but holds a string,
    // so integer, boolean, vector and matrix access miss it; the float getters are not checked for
    // that row.
    const Case misses[] = {
        {"a name no node knows", 5, "unknown"}, {"a registered slot without the name's kind", 5, "label"},
        {"an empty slot", 6, "speed"},          {"outside the table", 300, "speed"},
        {"below the table", -1, "speed"},
    };
    for (const Case& c : misses) {
        if (std::string(c.name) != "label") {
            EXPECT_FLOAT_EQ(m_hero->GetAnimTreeFloat(c.slot, c.name), -1.0f) << c.what;
            EXPECT_FALSE(m_hero->HasAnimTreeFloat(c.slot, c.name)) << c.what;
        }
        // A miss gives -1 for numbers and false for booleans, which a node could also hold. The
        // Has calls are what tells a miss from such a value.
        EXPECT_EQ(m_hero->GetAnimTreeInt(c.slot, c.name), -1) << c.what;
        EXPECT_FALSE(m_hero->GetAnimTreeBool(c.slot, c.name)) << c.what;
        EXPECT_FALSE(m_hero->HasAnimTreeInt(c.slot, c.name)) << c.what;
        EXPECT_FALSE(m_hero->HasAnimTreeBool(c.slot, c.name)) << c.what;
        Vector v(1.0f, 2.0f, 3.0f, 4.0f);
        Matrix m = Matrix::MakeRotationY(0.5f);
        // The vector and matrix getters write through their argument and leave it alone on a miss:
        // v.z is still 3 and m keeps its rotation.
        m_hero->GetAnimTreeVector(c.slot, c.name, v);
        m_hero->GetAnimTreeMatrix(c.slot, c.name, m);
        EXPECT_FLOAT_EQ(v.z, 3.0f) << c.what;
        EXPECT_FLOAT_EQ(m.m[0][0], Matrix::MakeRotationY(0.5f).m[0][0]) << c.what;
        EXPECT_FALSE(m_hero->HasAnimTreeVector(c.slot, c.name)) << c.what;
        EXPECT_FALSE(m_hero->HasAnimTreeMatrix(c.slot, c.name)) << c.what;
        // Setting a name that misses creates no value and only has to return.
        m_hero->SetAnimTreeFloat(c.slot, c.name, 1.0f);
        m_hero->SetAnimTreeVector(c.slot, c.name, v);
        m_hero->SetAnimTreeMatrix(c.slot, c.name, m);
    }
    EXPECT_EQ(m_hero->GetAnimTreeString(6, "label"), nullptr);
    EXPECT_FALSE(m_hero->HasAnimTreeString(6, "label"));
    EXPECT_TRUE(m_hero->HasAnimTreeFloat(5, "speed"));
    EXPECT_TRUE(m_hero->HasAnimTreeBool(5, "armed"));
    EXPECT_TRUE(m_hero->HasAnimTreeString(5, "label"));
}

TEST_F(CharacterAnimTreesTest, PartialBlendsLayerTreesAndMaskBonesByTheTreesNames)
{
    ASSERT_TRUE(m_hero->RegisterAnimTree(0, "Walk"));
    ASSERT_TRUE(m_hero->RegisterAnimTree(1, "Wave"));
    AnimTreeInstance& walk = *m_hero->GetAnimTreeSlots().GetInstance(0);
    // The first slot is the tree blended onto, the second the one laid over it. The third argument
    // defaults to adding; false takes the layer off again.
    EXPECT_TRUE(m_hero->ApplyPartialBlend(0, 1));
    ASSERT_EQ(walk.GetPartialBlends().GetSize(), 1);
    EXPECT_EQ(walk.GetPartialBlends()[0].m_other, m_hero->GetAnimTreeSlots().GetInstance(1));
    EXPECT_TRUE(m_hero->ApplyPartialBlend(0, 1, false));
    EXPECT_EQ(walk.GetPartialBlends().GetSize(), 0);
    EXPECT_FALSE(m_hero->ApplyPartialBlend(0, 7)) << "a slot without a tree";
    EXPECT_FALSE(m_hero->ApplyPartialBlend(-1, 1));

    // Reads the mask afresh on each call, one entry for each of the skeleton's three bones, 1 for
    // a bone that takes part.
    const auto mask = [&]() {
        const auto* output = dynamic_cast<OutputNode*>(walk.GetRoot());
        EXPECT_NE(output, nullptr);
        return std::vector<int16_t>(output->GetBoneMask(), output->GetBoneMask() + 3);
    };
    EXPECT_EQ(mask(), (std::vector<int16_t>{1, 1, 1}));
    // The last argument says whether the children follow. Removing "bone1" with them clears
    // entries 1 and 2; adding "bone2" alone sets entry 2 and leaves its parent at 0.
    m_hero->RemoveBonesFromPartialBlend(0, "bone1", true);
    EXPECT_EQ(mask(), (std::vector<int16_t>{1, 0, 0})) << "the bone and what hangs from it";
    m_hero->AddBonesToPartialBlend(0, "bone2", false);
    EXPECT_EQ(mask(), (std::vector<int16_t>{1, 0, 1}));
    // "spine" is a bone of the character's model, but the mask goes by the tree's skeleton, which
    // has "bone0" to "bone2". A null name and the empty slot 9 change nothing either.
    m_hero->AddBonesToPartialBlend(0, "spine", true);
    m_hero->RemoveBonesFromPartialBlend(0, nullptr, true);
    m_hero->AddBonesToPartialBlend(9, "bone1", true);
    EXPECT_EQ(mask(), (std::vector<int16_t>{1, 0, 1})) << "names the tree's skeleton does not know";
}

TEST_F(CharacterAnimTreesTest, BoneMatricesFromTheSkeletonThenThePlayingTreesThenTheRoot)
{
    const auto x = [](const Matrix& m) { return m.GetTranslation().x; };
    // The bind pose: bone i at (i, 0, 0) of the model, the character at x = 10.
    EXPECT_FLOAT_EQ(x(m_hero->GetBoneMatrixByIndex(2, false)), 2.0f);
    EXPECT_FLOAT_EQ(x(m_hero->GetBoneMatrixByIndex(2, true)), 12.0f);
    for (int32_t outside : {-1, 3}) {
        // The model's origin, never a zero matrix.
        EXPECT_FLOAT_EQ(x(m_hero->GetBoneMatrixByIndex(outside, true)), 10.0f);
        EXPECT_FLOAT_EQ(m_hero->GetBoneMatrixByIndex(outside, true).m[0][0], 1.0f);
        EXPECT_FLOAT_EQ(m_hero->GetBoneMatrixByIndex(outside, false).m[3][3], 1.0f);
        EXPECT_FLOAT_EQ(x(m_hero->GetBoneMatrixByIndex(outside, false)), 0.0f);
    }

    ASSERT_TRUE(m_hero->RegisterAnimTree(0, "Walk"));
    struct Case
    {
        const char* what;
        const char* name;
        bool playing;
        bool has;
        float worldX;
    };
    // The rows run in order on one hero. "bone1" is asked for first while the tree is stopped,
    // where it falls back to the root at 10, and then while it plays: 5 + 5 in the model plus 10
    // gives 20.
    const Case cases[] = {
        {"a bone of the skeleton", "spine", false, true, 11.0f},
        {"any case", "HEAD", false, true, 12.0f},
        {"a bone of a tree that does not play: the root", "bone1", false, false, 10.0f},
        // The tree's clip moves every bone 5 along its parent: bone1 at 10 in model space.
        {"a bone of a playing tree", "bone1", true, true, 20.0f},
        {"a bone no one knows: the root", "tail", true, false, 10.0f},
        {"no name: the root", nullptr, false, false, 10.0f},
    };
    for (const Case& c : cases) {
        if (c.playing) {
            m_hero->StartAnimTree(0);
            // The started tree needs an update before its bones are read.
            m_hero->GetAnimTreeSlots().Update(0.1f);
        } else {
            m_hero->StopAnimTree(0, 0.0f);
        }
        EXPECT_EQ(m_hero->HasBone(c.name), c.has) << c.what;
        EXPECT_NEAR(x(m_hero->GetBoneMatrix(c.name)), c.worldX, 1e-4f) << c.what;
    }
    // The new matrix is a quarter turn about y without translation, so the hero moves to the
    // origin. The head at (2, 0, 0) turns to z = -2; in the other order it would stay at (2, 0, 0)
    // with z = 0.
    m_hero->Reset(Matrix::MakeRotationY(1.5707964f), false);
    const Vector head = m_hero->GetBoneMatrix("head").GetTranslation();
    EXPECT_NEAR(head.z, -2.0f, 1e-4f) << "the bone first, then the world matrix";
    EXPECT_FALSE(m_hero->HasPhysicsBone("spine"));
    EXPECT_EQ(m_hero->GetModelBoneName("spine"), nullptr);
}

// With no callback to fill its data, this character names no model. Asking for a bone then gives
// the entity's own matrix, here its height of 4, and HasBone is false even for "root".
TEST_F(CharacterAnimTreesTest, AModelWithoutBonesAnswersWithItsWorldMatrix)
{
    CharacterEntity* plain =
        AddCharacter("Plain", "00000022-0000-0000-0000-000000000e02", Vector(3.0f, 4.0f, 5.0f, 1.0f), nullptr);
    ASSERT_NE(plain, nullptr);
    const Matrix bone = plain->GetBoneMatrix("root");
    EXPECT_FLOAT_EQ(bone.GetTranslation().y, 4.0f);
    EXPECT_FLOAT_EQ(bone.m[1][1], 1.0f);
    EXPECT_FALSE(plain->HasBone("root"));
}

TEST_F(CharacterAnimTreesTest, TheTickSkinsTheRenderInstanceFromThePose)
{
    ModelPalette* palette = m_hero->GetRenderInstance()->m_posePalette;
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->m_count, 3);
    // Overwritten first, so the checks below do not read matrices left from the set-up.
    for (uint32_t i = 0; i < palette->m_count; ++i)
        palette->m_matrices[i] = Matrix{};
    m_hero->Tick(1.0f / 30.0f);
    // The bind pose times each bone's inverse bind matrix: the identity.
    for (uint32_t i = 0; i < palette->m_count; ++i) {
        // For the head, the bind position 2 and the inverse bind offset -2 cancel to 0. The hero
        // stands at x = 10, so a translation of 0 also shows that the palette leaves the world
        // position out.
        EXPECT_NEAR(palette->m_matrices[i].m[0][0], 1.0f, 1e-5f) << "bone " << i;
        EXPECT_NEAR(palette->m_matrices[i].GetTranslation().x, 0.0f, 1e-5f) << "bone " << i;
        EXPECT_NEAR(palette->m_matrices[i].m[3][3], 1.0f, 1e-5f) << "bone " << i;
    }
}

} // namespace
