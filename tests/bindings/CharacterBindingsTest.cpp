/*
 * Runs Lua snippets against a character through the Engine module and compares the printed
 * results, or the character's state read back in C++, with expected values. The fixture builds its
 * model, clip, trees and characters in memory, publishes them as Lua globals, and the tests then
 * send code through Eval, Error or ExpectCases. Where a script cannot set something up or see it,
 * such as the surveyed enemies or a fired event, the tests reach into the character directly. The
 * snippets of one test share one hero and run in order, so a case may depend on what earlier ones
 * left behind. The last test calls the bound methods in bulk with unsuitable arguments.
 */
#include "BindingTestSupport.h"

#include "tests/anim/AnimTreeTestSupport.h"
#include "tests/anim/ModelTestSupport.h"
#include "tests/characters/CharacterTestSupport.h"

#include "anim/AnimTreeInstance.h"
#include "anim/AnimTreeValueNodes.h"
#include "engine/events/Event.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "render/ModelRenderInstance.h"
#include "script/StateMachine.h"

#include <list>
#include <string>
#include <vector>

namespace {

using anim_tree_test::AnimAssetBytes;
using anim_tree_test::ClipPack;
using anim_tree_test::ClipSpec;

// The module "Engine" over a scene of characters: "Hero", a human whose model "Body" has the
// bones "root", "spine" and "head" and bounds of half extents (3, 4, 0), with the trees "Walk"
// (values speed 2.5, gear 3, armed true, label "idle") and "Wave" to register; and four
// human enemies. Globals: hero, heroHandle, l1, l2, r1, r2 (the enemies' handles), other (a
// second character) and stale (a handle whose entity is gone).
class CharacterBindingsTest : public CharacterTest {
protected:
    // Assets come first and characters after them, because the hero names "Body.Model" when it is
    // created. The globals come next, since the Lua helpers defined last look them up by name. Of
    // these helpers, nameOf gives "nil" for nil and "?" for a handle not in its list, and row(m,
    // 'Look') calls m:GetLook(v) on a new vector and returns it.
    void SetUp() override
    {
        Scripts().SetModuleOpener(&luaopen_Engine);
        CharacterTest::SetUp();
        GraphicsAssetWriter::Model body;
        const char* const bones[] = {"root", "spine", "head"};
        // The parents come out as -1, 0 and 1, so the bones form one chain with "root" at its top.
        // Each inverse bind moves by -i along x, which puts bone i at x = i in the bind pose. That
        // is why a later test reads 1 as the x translation of "spine".
        for (int16_t i = 0; i < 3; ++i) {
            body.m_bones.push_back(bones[i]);
            body.m_boneParents.push_back(static_cast<int16_t>(i - 1));
            body.m_boneInverseBinds.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -float(i), 0, 0, 1});
        }
        // The half extents 3, 4 and 0 have the length sqrt(9 + 16) = 5, the value GetRadius is
        // expected to return.
        body.m_bounds = {0, 0, 0, 1, 3, 4, 0, 0};
        m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypeModel, "Body")] = m_models.Load(body);

        // Both samples of the clip are 5, so playing it moves nothing, yet it has a duration above
        // zero for the trees to report.
        ClipSpec still;
        still.m_x = {5.0f, 5.0f};
        m_clips.push_back(AnimAssetBytes(0, 0x6100, ClipPack(still)));
        AnimAsset::Load(Data(m_clips.back()));
        // The lookup is given a pointer into the byte vector, not a copy, so the vector must stay
        // alive and keep its size until TearDown has unloaded it.
        m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypeAnim, "Still")] = m_clips.back().data();
        AnimTreeWriter walk;
        walk.Anim("Still.Anim", 0);
        DocumentWriter& doc = walk.Document();
        const std::pair<const char*, const char*> values[] = {
            {"FloatValueNodeData", "speed"},
            {"IntValueNodeData", "gear"},
            {"BoolValueNodeData", "armed"},
            {"StringValueNodeData", "label"},
        };
        // Builds a chain: the clip is element 0, and the value node made in pass i reads from
        // element i, so "speed" reads the clip, "gear" reads "speed" and so on. The output then
        // takes element 4, "label", which makes all four values reachable from it. Adding a value
        // means changing the loop bound and the output's index as well.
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
        walk.Output(4);
        AddTree("Walk", walk);
        AnimTreeWriter wave;
        wave.Anim("Still.Anim", 0);
        wave.Output(0);
        AddTree("Wave", wave);

        m_hero = AddCharacter("Hero", "00000049-0000-0000-0000-000000000001", Vector(0.0f, 0.0f, 0.0f, 1.0f),
                              [](DocumentWriter& writer, const Parts& parts) {
                                  writer.AddEnum(parts[0], "PlayerType", "Human");
                                  writer.AddAssetReference(parts[1], "ModelAsset", "Body.Model");
                              });
        ASSERT_NE(m_hero, nullptr);
        // The hero is published twice because the bindings tell the types apart: methods are
        // called on the CharacterEntity pointer, while arguments and results that name an entity
        // are EntityHandle pointers.
        SetGlobalObject("hero", m_hero, "CharacterEntity *");
        SetGlobalObject("heroHandle", HandleOf(m_hero), "EntityHandle *");
        const char* const names[] = {"l1", "l2", "r1", "r2", "other"};
        // The ids end in 100 to 104 and the positions run from z = 5 to z = 9, straight ahead of
        // the hero. The ids matter beyond being unique, as the order of the enemy walk depends on
        // them.
        for (int i = 0; i < 5; ++i) {
            const std::string id = "00000049-0000-0000-0000-00000000010" + std::to_string(i);
            m_enemies[i] = AddCharacter(
                names[i], id, Vector(0.0f, 0.0f, 5.0f + float(i), 1.0f),
                [](DocumentWriter& writer, const Parts& parts) { writer.AddEnum(parts[0], "PlayerType", "Human"); });
            ASSERT_NE(m_enemies[i], nullptr);
            SetGlobalObject(names[i], HandleOf(m_enemies[i]), "EntityHandle *");
        }
        SetGlobalObject("otherCharacter", m_enemies[4], "CharacterEntity *");
        // No character is created under this id, so the handle exists but leads to no entity. It
        // stands in the tests for a reference that outlived its target.
        m_staleId = MakeEntityID("00000049-0000-0000-0000-0000000002ff");
        SetGlobalObject("stale", EntityHandle::Get(m_staleId), "EntityHandle *");
        // Handles are new userdata on every read: they are told apart by name.
        ASSERT_EQ(Error("function nameOf(h) if h == nil then return 'nil' end "
                        "for _, n in ipairs({'heroHandle', 'l1', 'l2', 'r1', 'r2', 'other', 'stale'}) do "
                        "if swig_equals(h, _G[n]) then return n end end return '?' end "
                        "function row(m, which) local v = Engine.Vector() m['Get' .. which](m, v) return v end"),
                  "");
    }

    // Takes things down in the reverse of the order they were built: the base fixture first, then
    // the trees, then the clip that the trees name.
    void TearDown() override
    {
        CharacterTest::TearDown();
        for (std::vector<uint8_t>& tree : m_trees)
            AnimTreeData::Unload(Data(tree));
        for (std::vector<uint8_t>& clip : m_clips)
            AnimAsset::Unload(Data(clip));
    }

    // Wraps the bytes without copying them, so the result is valid only while the vector lives and
    // is not resized. Load and Unload are both given a view of the same buffer.
    static AssetData Data(std::vector<uint8_t>& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return data;
    }

    // The bytes are moved to their final place in the list before loading, so that Load, the
    // lookup and the later Unload all see the same address.
    void AddTree(const std::string& name, const AnimTreeWriter& writer)
    {
        m_trees.push_back(writer.WriteAsset(name));
        AnimTreeData::Load(Data(m_trees.back()));
        m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypeAnimTree, name.c_str())] = m_trees.back().data();
    }

    // The survey as the last search left it: l1 and l2 on the left at cosines 0.95 and
    // 0.93, r1 and r2 on the right at 0.97 and 0.94; distances 6, 4, 5 and 7.
    void FillEnemyTables()
    {
        const float cosines[] = {0.95f, 0.93f, 0.97f, 0.94f};
        const float distances[] = {6.0f, 4.0f, 5.0f, 7.0f};
        // The values are chosen so that the two kinds of search disagree: l2 is nearest at
        // distance 4, while r1 is closest to straight ahead at cosine 0.97. The fifth character,
        // "other", is left out on purpose and serves as a target that is in neither table.
        for (int i = 0; i < 4; ++i)
            m_hero->AddSurveyedEnemyForTests(HandleOf(m_enemies[i]), cosines[i], distances[i], i < 2);
    }

    // The push leaves the object on the Lua stack and lua_setglobal takes it off again, so the
    // stack stays level. The type text must be one the bindings know, or the assertion prints it.
    // A failed assertion leaves this helper only, not the calling test.
    void SetGlobalObject(const char* name, void* object, const char* typeText)
    {
        ASSERT_TRUE(PushEngineObject(L(), object, typeText)) << typeText;
        lua_setglobal(L(), name);
    }
    // Gives the results of an expression as text with single spaces between them, or "error: " and
    // the message if Lua raised one. Three empty strings therefore read as two spaces. Statements
    // have to be wrapped as "(function() ... end)()", and a function that returns nothing gives
    // "".
    std::string Eval(const std::string& expression) { return LuaEval(L(), expression); }
    // Runs statements rather than an expression and gives the error message, or "" if the code ran
    // through, which is why so many calls are compared with "".
    std::string Error(const std::string& code) { return LuaError(L(), code); }
    void ExpectCases(std::initializer_list<SnippetCase> cases)
    {
        for (const SnippetCase& c : cases)
            EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    }
    // Attach the recorder before the calls to be observed, since it sees only what fires
    // afterwards. The name must be an event the hero's channel has, because the lookup's result is
    // used directly.
    BlockRecorder* Record(const char* event)
    {
        auto* recorder = new BlockRecorder();
        m_hero->GetChannel()->FindEvent(event)->AddHandler(recorder);
        return recorder;
    }

    anim_tree_test::ChainModels m_models;
    std::list<std::vector<uint8_t>> m_clips;
    std::list<std::vector<uint8_t>> m_trees;
    CharacterEntity* m_hero = nullptr;
    // Entries 0 to 3 are l1, l2, r1 and r2, the ones FillEnemyTables adds; entry 4 is "other".
    CharacterEntity* m_enemies[5] = {};
    EntityID m_staleId;
};

TEST_F(CharacterBindingsTest, IdentityAndAttachmentSlots)
{
    // "pod": an entity the scene may delete, as destroying an attachment does.
    CharacterEntity* pod =
        AddCharacter("pod", "00000049-0000-0000-0000-000000000201", Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
    ASSERT_NE(pod, nullptr);
    // AddCharacter put the new entity last in the fixture's list of owners. Giving up that
    // ownership is needed because destroying the attachment deletes the entity, and the fixture
    // would otherwise delete it a second time.
    m_entities.back().release();
    m_entities.pop_back();
    SetGlobalObject("pod", HandleOf(pod), "EntityHandle *");
    // The cases build up the slots one after another: slot 0 takes pod and then refuses l2 because
    // it is occupied, slot 1 takes the stale handle, and slot 2 accepts nil and still reads as
    // empty. Indexes -1, 8 and 9 are outside the table, so they read as nil and refuse an
    // attachment.
    ExpectCases({
        {"hero:GetAttachment(-1), hero:GetAttachment(8), hero:GetAttachment(0), hero:GetAttachment(2^31)",
         "nil nil nil nil"},
        {"hero:GetPlayerId(), hero:GetCollidedEntityCount()", "0 0"},
        {"hero:AddAttachment(0, pod), hero:AddAttachment(0, l2), hero:AddAttachment(8, l2), hero:AddAttachment(-1, l2)",
         "true false false false"},
        {"swig_equals(hero:GetAttachment(0), pod)", "true"},
        // An occupied slot hands back what it holds, whatever the template.
        {"swig_equals(hero:CreateAttachment(0, 'Anything', 'Pod'), pod), hero:CreateAttachment(3, 'NoTemplate', "
         "'Pod'), "
         "hero:CreateAttachment(9, 'NoTemplate', 'Pod')",
         "true nil nil"},
        // A gone entity still fills a slot; enabling it then does nothing.
        {"hero:AddAttachment(1, stale), nameOf(hero:GetAttachment(1)), hero:AddAttachment(2, nil), "
         "hero:GetAttachment(2)",
         "true stale true nil"},
        {"hero:EnableAttachment(0, true)", "error: Error in EnableAttachment (arg 3), expected 'BOOL' got 'boolean'"},
        {"hero:GetLuaObjectName('aidecision'), hero:GetLuaObjectName('Other'), hero:GetLuaObjectName()", "  "},
        {"hero:GetLuaObjectName(1, 2)",
         "error: Wrong arguments for overloaded function 'CharacterEntity_GetLuaObjectName'\n  Possible C/C++ "
         "prototypes are:\n"
         "    GetLuaObjectName(CharacterEntity const *,char const *)\n"
         "    GetLuaObjectName(CharacterEntity const *)\n"},
        {"hero.GetLevel(nil)", "error: Error in GetLevel (arg 1), expected 'CharacterEntity *' got 'nil'"},
    });
    // The flag is the number 0 because a BOOL parameter rejects a Lua boolean, as the
    // EnableAttachment case above shows. Slot 1 still holds the stale handle here, so the call
    // also has to pass over an attachment with no entity.
    ASSERT_EQ(Error("hero:EnableAllAttachments(0) hero:StopSounds()"), "");
    EXPECT_FALSE(pod->IsEnabled());
    ASSERT_EQ(
        Eval("(function() hero:DestroyAttachment(1) hero:DestroyAttachment(-1) return hero:GetAttachment(1) end)()"),
        "nil");
    // The second call finds the slots already empty and must do nothing. From here on the pod
    // pointer is dangling, so the checks below go through the slot and the entity id instead.
    ASSERT_EQ(Error("hero:DestroyAllAttachments() hero:DestroyAllAttachments()"), "");
    EXPECT_EQ(m_hero->GetAttachment(0), nullptr);
    EXPECT_EQ(EntityHandle::Get(MakeEntityID("00000049-0000-0000-0000-000000000201"))->GetEntity(), nullptr);
}

TEST_F(CharacterBindingsTest, TreesRegisterStartAndStop)
{
    // In the first case slot 1 keeps "Walk" and refuses "Wave", because a slot in use is not
    // overwritten. "Run" names no tree, so slot 2 is still free when "wAVE" arrives, which also
    // shows that names match without regard to case. Slot 128 is past the end and a nil name finds
    // nothing. The start in a later case leaves slot 1 playing for the stops that follow.
    ExpectCases({
        {"hero:RegisterAnimTree(1, 'Walk'), hero:RegisterAnimTree(1, 'Wave'), hero:RegisterAnimTree(2, 'Run', true), "
         "hero:RegisterAnimTree(2, 'wAVE', false), hero:RegisterAnimTree(128, 'Wave'), hero:RegisterAnimTree(3, nil)",
         "true false false true false false"},
        {"hero:IsAnimTreeRegistered(2), hero:IsAnimTreeRegistered(3), hero:IsAnimTreeRegistered(-1)",
         "true false false"},
        // Not playing: no current time, but a duration.
        {"hero:GetAnimTreeCurrentTime(1), hero:GetAnimTreeDuration(1) > 0, hero:IsAnimTreePlaying(1), "
         "hero:IsAnimTreePlaying()",
         "-1 true false false"},
        {"(function() hero:StartAnimTree(1, 0, 0.5) return hero:IsAnimTreePlaying(1), hero:IsAnimTreePlaying() end)()",
         "true true"},
        {"hero:StartAnimTree()",
         "error: Wrong arguments for overloaded function 'CharacterEntity_StartAnimTree'\n  Possible C/C++ "
         "prototypes are:\n"
         "    StartAnimTree(CharacterEntity *,int,int,float,bool)\n"
         "    StartAnimTree(CharacterEntity *,int,int,float)\n"
         "    StartAnimTree(CharacterEntity *,int,int)\n"
         "    StartAnimTree(CharacterEntity *,int)\n"},
    });

    // A stop is reported at the frame's end, with the flag 0 from the short forms; a tree
    // that is not playing reports nothing.
    BlockRecorder* ended = Record("AnimTreeEnded");
    // Slot 1 is playing, while slot 2 has a tree that was never started, so three stops make a
    // single event. Nothing is delivered until the queue is flushed.
    ASSERT_EQ(Error("hero:StopAnimTree(1) hero:StopAnimTree(2) hero:StopAnimTree(2, 0.0, true)"), "");
    EXPECT_TRUE(ended->m_blocks.empty()) << "deferred";
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(ended->m_blocks.size(), 1u);
    EXPECT_EQ(ended->FirstEntity(0), HandleOf(m_hero));
    // The payload is read as raw words from byte 4 of the block: first the slot, 1, then the flag,
    // 0. They are copied out with memcpy because the block is plain bytes.
    int32_t words[2] = {};
    std::memcpy(words, ended->m_blocks[0].data() + 4, sizeof(words));
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 0);
    EXPECT_EQ(Eval("hero:IsAnimTreePlaying(1)"), "false") << "a fading tree is not playing";

    // A ninth start while eight play starts nothing, but still resets the combat state; a
    // start of an empty slot does neither.
    ended->m_blocks.clear();
    // Nine slots, 10 to 18, get a tree, but only 10 to 17 are started, which makes exactly eight.
    // Stopping everything first means the count starts from no playing tree.
    ASSERT_EQ(Eval("(function() for s = 10, 18 do hero:RegisterAnimTree(s, 'Wave') end "
                   "hero:StopAllAnimTrees(true) for s = 10, 17 do hero:StartAnimTree(s) end end)()"),
              "");
    // The contact sweep makes the reset of the combat state visible: it is switched on here, must
    // survive the starts of slots 99 and -1, and must be off after slot 18, even though that start
    // is refused for lack of room.
    m_hero->SetContactSweepForTests(true);
    ASSERT_EQ(Error("hero:StartAnimTree(99) hero:StartAnimTree(-1)"), "");
    EXPECT_TRUE(m_hero->IsContactSweepOn());
    ASSERT_EQ(Error("hero:StartAnimTree(18)"), "");
    EXPECT_FALSE(m_hero->IsContactSweepOn());
    EXPECT_EQ(Eval("hero:IsAnimTreePlaying(17), hero:IsAnimTreePlaying(18)"), "true false");
    ASSERT_EQ(Eval("(function() hero:StopAllAnimTrees(false) return hero:IsAnimTreePlaying() end)()"), "false");
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_TRUE(ended->m_blocks.empty()) << "stopping every tree reports nothing";

    // A third fade drops the one furthest along: after 0.5 s, slot 10 (of 1 s) is half done
    // and slot 11 (of 4 s) an eighth.
    ASSERT_EQ(Error("hero:StartAnimTree(10) hero:StartAnimTree(11) hero:StartAnimTree(12) "
                    "hero:StopAnimTree(10, 1.0) hero:StopAnimTree(11, 4.0, false)"),
              "");
    // Advances the slots by hand, without running a frame, so the fades have exactly 0.5 s behind
    // them when the third stop arrives.
    m_hero->GetAnimTreeSlots().Update(0.5f);
    ASSERT_EQ(Error("hero:StopAnimTree(12, 2.0)"), "");
    AnimTreeSlots& slots = m_hero->GetAnimTreeSlots();
    // Two fades are the most that are kept. Slot 10, at 0.5 / 1 = 50 percent, gives way, and slot
    // 11, at 0.5 / 4 = 12.5 percent, moves up to index 0 ahead of the new slot 12.
    ASSERT_EQ(slots.GetFadingCount(), 2);
    EXPECT_EQ(slots.GetFading(0), 11);
    EXPECT_EQ(slots.GetFading(1), 12);
    // A new blend-out time restarts a fade.
    ASSERT_EQ(Error("hero:SetAnimTreeBlendOutTime(11, 3.0) hero:SetAnimTreeBlendOutTime(99, 3.0)"), "");
    // The elapsed time goes from 0.5 back to 0 along with the new length of 3 s. The same call on
    // slot 99, which has no tree, changes nothing.
    EXPECT_EQ(slots.GetInstance(11)->GetFadeTime(), 3.0f);
    EXPECT_EQ(slots.GetInstance(11)->GetFadeElapsed(), 0.0f);
}

TEST_F(CharacterBindingsTest, TreeValuesAndNotFoundValues)
{
    ASSERT_EQ(Eval("hero:RegisterAnimTree(1, 'Walk'), hero:RegisterAnimTree(2, 'Wave')"), "true true");
    // A tree in a slot has its own values, apart from those of the asset: after setting speed to 4
    // and then 6, the asset still reads 2.5. Bool and int values answer to each other's methods,
    // so armed set to false reads as int 0, but neither matches a float. A missing name gives -1
    // for numbers, false for a bool and nil for a string, so a stored -1 cannot be told from a
    // missing value; the Has methods can do that.
    ExpectCases({
        {"hero:GetAnimTreeFloat(1, 'speed'), hero:GetAnimTreeInt(1, 'gear'), hero:GetAnimTreeBool(1, 'armed'), "
         "hero:GetAnimTreeString(1, 'label')",
         "2.5 3 true idle"},
        {"hero:GetAnimTreeAssetFloat(1, 'speed'), hero:GetAnimTreeAssetInt(1, 'gear'), "
         "hero:GetAnimTreeAssetBool(1, 'armed'), hero:GetAnimTreeAssetString(1, 'label'), "
         "hero:HasAnimTreeAssetString(1, 'label'), hero:HasAnimTreeAssetFloat(1, 'gear')",
         "2.5 3 true idle true false"},
        {"(function() hero:SetAnimTreeFloat(1, 'speed', 4, true) local a = hero:GetAnimTreeFloat(1, 'speed') "
         "hero:SetAnimTreeFloat(1, 'speed', 6) return a, hero:GetAnimTreeFloat(1, 'speed'), "
         "hero:GetAnimTreeAssetFloat(1, 'speed') end)()",
         "4 6 2.5"},
        {"(function() hero:SetAnimTreeBool(1, 'armed', false) return hero:GetAnimTreeInt(1, 'armed'), "
         "hero:HasAnimTreeBool(1, 'gear'), hero:HasAnimTreeInt(1, 'gear'), hero:HasAnimTreeBool(1, 'speed'), "
         "hero:HasAnimTreeInt(1, 'speed') end)()",
         "0 true true false false"},
        {"hero:GetAnimTreeInt(1, 'none'), hero:GetAnimTreeBool(1, 'none'), hero:GetAnimTreeFloat(1, 'none'), "
         "hero:GetAnimTreeString(1, 'none'), hero:GetAnimTreeString(1, nil)",
         "-1 false -1 nil nil"},
        // A value the tree lacks reads as the zero vector and the identity.
        {"(function() local v = hero:GetAnimTreeVector(1, 'none') local m = hero:GetAnimTreeMatrix(1, 'none') "
         "return v:GetX(), v:GetY(), v:GetZ(), row(m, 'Translation'):GetX(), row(m, 'Right'):GetX(), row(m, "
         "'Look'):GetZ() end)()",
         "0 0 0 0 1 1"},
        {"hero:ApplyPartialBlend(2, 1), hero:ApplyPartialBlend(2, 1), hero:ApplyPartialBlend(2, 1, false), "
         "hero:ApplyPartialBlend(2, 1, false), hero:ApplyPartialBlend(2, 99), hero:ApplyPartialBlend(-1, 1)",
         "true true true true false false"},
        {"(function() local m = Engine.Matrix(Engine.Vector()) "
         "return hero:GetAnimTreeDeltaFrame(1, 0, 1, m), hero:GetAnimTreeDeltaFrame(200, 0, 1, m) end)()",
         "false false"},
    });
    // The base slot's tree takes the layered one.
    ASSERT_EQ(Eval("hero:ApplyPartialBlend(2, 1)"), "true");
    // The first argument of ApplyPartialBlend is the layered slot and the second the slot whose
    // tree receives it. By now three plain calls and two with false have been accepted, yet slot 1
    // holds one entry: repeating a call does not add another.
    AnimTreeSlots& slots = m_hero->GetAnimTreeSlots();
    EXPECT_EQ(slots.GetInstance(1)->GetPartialBlends().GetSize(), 1);
    EXPECT_EQ(slots.GetInstance(2)->GetPartialBlends().GetSize(), 0);
    ASSERT_EQ(Error("hero:IncludeDeltaTransform(1, true) hero:IncludeDeltaTransform(7, true)"), "");
    EXPECT_TRUE(dynamic_cast<OutputNode*>(slots.GetInstance(1)->GetRoot())->GetIncludeDeltaTransform());

    // Slots outside the table or without a tree change nothing and read as not found.
    for (const char* slot : {"-1", "7", "128", "2^31", "0/0"}) {
        // The slot is pasted into the snippets as text, so Lua itself works out 2^31, one more
        // than a signed 32-bit integer can hold, and 0/0, which is not a number. Slot 7 is inside
        // the table but has no tree.
        const std::string s = slot;
        EXPECT_EQ(Eval("hero:GetAnimTreeInt(" + s + ", 'gear'), hero:GetAnimTreeFloat(" + s +
                       ", 'speed'), hero:GetAnimTreeBool(" + s + ", 'armed'), hero:GetAnimTreeString(" + s +
                       ", 'label'), hero:GetAnimTreeDuration(" + s + "), hero:GetAnimTreeCurrentTime(" + s +
                       "), hero:GetAnimTreeAssetInt(" + s + ", 'gear'), hero:GetAnimTreeAssetString(" + s +
                       ", 'label'), hero:HasAnimTreeFloat(" + s + ", 'speed'), hero:IsAnimTreePlaying(" + s + ")"),
                  "-1 -1 false nil -1 -1 -1 nil false false")
            << slot;
        // Tries the setters and the start and stop calls on the bad slot first, then reads a
        // vector and a matrix. The expected "0 1" is the x of the zero vector and the z of the
        // identity's Look row.
        EXPECT_EQ(Eval("(function() hero:SetAnimTreeInt(" + s + ", 'gear', 9) hero:SetAnimTreeNullMatrix(" + s +
                       ", 'm') hero:AddBonesToPartialBlend(" + s + ", 'root', true) hero:StartAnimTree(" + s +
                       ") hero:StopAnimTree(" + s + ") local v = hero:GetAnimTreeVector(" + s +
                       ", 'v') local m = hero:GetAnimTreeMatrix(" + s +
                       ", 'm') return v:GetX(), row(m, 'Look'):GetZ() end)()"),
                  "0 1")
            << slot;
    }
    // A bone outside the skeleton changes no mask.
    auto* output = dynamic_cast<OutputNode*>(slots.GetInstance(1)->GetRoot());
    ASSERT_NE(output, nullptr);
    // Copies the whole mask before the calls, so a change to any entry would show, not just to
    // those of one bone. Neither the unknown name nor nil may reach an entry.
    const std::vector<int16_t> mask(output->GetBoneMask(), output->GetBoneMask() + OutputNode::MaskSize);
    ASSERT_EQ(Error("hero:AddBonesToPartialBlend(1, 'nothing', true) hero:RemoveBonesFromPartialBlend(1, nil, true)"),
              "");
    EXPECT_EQ(std::vector<int16_t>(output->GetBoneMask(), output->GetBoneMask() + OutputNode::MaskSize), mask);
}

TEST_F(CharacterBindingsTest, EnemyTablesAndTargets)
{
    // These cases need the tables empty, so they run before FillEnemyTables. The argument of
    // FindNearestEnemy decides whether the result becomes the target: with false l1 stays, with
    // true the empty result clears it. The camera input keeps only x and y, which is why the 7
    // already in the vector's z survives the read.
    ExpectCases({
        // Empty tables: nothing found; with set target the target is cleared.
        {"(function() hero:SetTargetedEnemy(l1) local a = hero:FindNearestEnemy(false) local b = "
         "nameOf(hero:GetTargetedEnemy()) local c = hero:FindNearestEnemy(true) return a, b, c, "
         "hero:GetTargetedEnemy() "
         "end)()",
         "nil l1 nil nil"},
        {"hero:GetEnemyCollisionDistance(nil), hero:GetTargetedEnemyCollisionDistance(), "
         "hero:hasLineOfSightToTargetEnemy()",
         "-1 -1 false"},
        // Nil and gone enemies leave the target as it is.
        {"(function() hero:SetTargetedEnemy(l2) hero:SetTargetedEnemy(nil) hero:SetTargetedEnemy(stale) "
         "return nameOf(hero:GetTargetedEnemy()) end)()",
         "l2"},
        {"hero:GetEnemySearchParamRange(), hero:GetEnemySearchParamOffset(), hero:GetEnemySearchParamArcInDegrees()",
         "10 0 45"},
        {"(function() hero:SetEnemySearchPosition(Engine.Vector(1, 2, 3)) hero:SetEnemySearchPosition(nil) "
         "hero:SetEnemySearchParams(20, 5, 90) hero:GetEnemySearchParams(nil, nil, nil) "
         "return hero:GetEnemySearchParamRange(), hero:GetEnemySearchParamOffset(), "
         "hero:GetEnemySearchParamArcInDegrees() end)()",
         "20 5 90"},
        {"(function() local v = Engine.Vector(0, 0, 7) hero:SetTargetCameraInput(Engine.Vector(1, 2, 3)) "
         "hero:GetTargetCameraInput(v) return v:GetX(), v:GetY(), v:GetZ() end)()",
         "1 2 7"},
        {"hero:FindNearestEnemy()",
         "error: Wrong arguments for overloaded function 'CharacterEntity_FindNearestEnemy'\n  Possible C/C++ "
         "prototypes are:\n"
         "    FindNearestEnemy(CharacterEntity *,bool,bool,bool)\n"
         "    FindNearestEnemy(CharacterEntity *,bool,bool)\n"
         "    FindNearestEnemy(CharacterEntity *,bool)\n"},
    });
    // FaceEnemy has not been called yet, so this checks that setting a search position does not
    // end up in the facing request, which has a point of its own.
    EXPECT_FALSE(m_hero->GetFaceEnemyRequest().m_hasPoint);

    FillEnemyTables();
    // Stepping from each start: the target after each step.
    struct Step
    {
        const char* m_start;
        const char* m_leftward;
        const char* m_expected;
    };
    // The four enemies form a ring, from left to right l2, l1, r1, r2, whose ends join. Leftward
    // from l1 goes out to l2, wraps to the far right r2, comes in to r1 and returns to l1. With no
    // target the first step takes the enemy nearest the centre on the side asked for: l1 leftward,
    // r1 rightward.
    const Step steps[] = {
        {"l1", "true", "l2 r2 r1 l1"},
        {"l1", "false", "r1 r2 l2 l1"},
        {"nil", "true", "l1 l2 r2 r1"},
        {"nil", "false", "r1 r2 l2 l1"},
    };
    for (const Step& s : steps) {
        // ClearTargetedEnemy is what makes the "nil" rows start without a target.
        // SetTargetedEnemy(nil) leaves the target alone, so without the clear these rows would go
        // on from the last enemy of the row before.
        const std::string code = std::string("(function() hero:ClearTargetedEnemy() hero:SetTargetedEnemy(") +
            s.m_start +
            ") local out = {} "
            "for i = 1, 4 do out[i] = nameOf(hero:GetNextTargetedEnemy(" +
            s.m_leftward + ", true, false)) end return table.concat(out, ' ') end)()";
        EXPECT_EQ(Eval(code), s.m_expected) << s.m_start << " " << s.m_leftward;
    }
    // Nearest goes by distance and gives l2 at 4; targeted goes by cosine and gives r1 at 0.97. In
    // the walk case, d is the cosine of the fourth entry, while the restarted walk has read just
    // its first. All four cosines differ, so comparing d with the current value gives false.
    ExpectCases({
        {"nameOf(hero:FindNearestEnemy(false)), nameOf(hero:FindTargetedEnemy(false))", "l2 r1"},
        // Humans left out: nothing, and the filter stays for the search.
        {"hero:FindTargetedEnemy(false, false, true), nameOf(hero:FindNearestEnemy(false, true))", "nil l2"},
        // A target in neither table falls back to the nearest.
        {"(function() hero:SetTargetedEnemy(other) return nameOf(hero:GetNextTargetedEnemy(true)) end)()", "l2"},
        // Each entry once, then nil; a find in between ends the walk; the last values stay.
        {"(function() hero:ResetEnumerationAllEnemies() local n = 0 while hero:GetNextEnemy() do n = n + 1 end "
         "local d = hero:GetLastEnemyDot() local e = hero:GetLastEnemyCollisionDistance() "
         "hero:ResetEnumerationAllEnemies() local first = hero:GetNextEnemy() ~= nil hero:FindTargetedEnemy(false) "
         "return n, first, hero:GetNextEnemy(), d == hero:GetLastEnemyDot(), e > 0 end)()",
         "4 true nil false true"},
    });
    // The walk's order is the same on every run: fixed by the enemies' ids.
    std::string order;
    // The C++ walk joins entity names and the Lua walk joins names of globals. The two strings can
    // be compared because each enemy was created under the name of its global, and both add a
    // space after every entry.
    m_hero->ResetEnumerationAllEnemies();
    while (EntityHandle* enemy = m_hero->GetNextEnemy())
        order += std::string(enemy->GetEntity()->GetName()) + " ";
    EXPECT_EQ(order,
              Eval("(function() hero:ResetEnumerationAllEnemies() local out = '' while true do "
                   "local e = hero:GetNextEnemy() if e == nil then return out end out = out .. nameOf(e) .. ' ' "
                   "end end)()"));
}

TEST_F(CharacterBindingsTest, FacingTandemAndAttack)
{
    // Had this call been stored, the distance would no longer be the initial 15, since only 3 and
    // 4 are passed, and the vertical flag would be set.
    ASSERT_EQ(Error("hero:ClearTargetedEnemy() hero:FaceEnemy(0.0, false, true, true, 3, 4, 'spine')"), "");
    EXPECT_EQ(m_hero->GetFaceEnemyRequest().m_distance, 15.0f) << "nothing stored without a target";
    EXPECT_FALSE(m_hero->GetFaceEnemyRequest().m_vertical);

    // With a target, the short form stores a request in which the parameters left out take their
    // defaults: distance 15, step 2, an empty bone name and no point.
    ASSERT_EQ(Error("hero:SetTargetedEnemy(l1) hero:FaceEnemy(0.0)"), "");
    CharacterEntity::FaceEnemyRequest request = m_hero->GetFaceEnemyRequest();
    EXPECT_TRUE(request.m_turn);
    EXPECT_FALSE(request.m_horizontal || request.m_vertical || request.m_hasPoint);
    EXPECT_EQ(request.m_distance, 15.0f);
    EXPECT_EQ(request.m_step, 2.0f);
    EXPECT_STREQ(request.m_boneName, "");

    // The bone name of 70 characters must be cut to its first 63 rather than refused or written
    // past its room.
    ASSERT_EQ(Error("hero:FaceEnemy(1, true, false, true, 8, 1, string.rep('b', 70), Engine.Vector(1, 2, 3))"), "");
    request = m_hero->GetFaceEnemyRequest();
    EXPECT_EQ(std::string(request.m_boneName), std::string(63, 'b'));
    EXPECT_TRUE(request.m_vertical && request.m_hasPoint);
    EXPECT_EQ(request.m_point.y, 2.0f);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix. The full message lists every overload, and the next check picks out just the longest
    // one.
    EXPECT_EQ(
        Eval("hero:FaceEnemy()").rfind("error: Wrong arguments for overloaded function 'CharacterEntity_FaceEnemy'", 0),
        0u);
    EXPECT_NE(Eval("hero:FaceEnemy()")
                  .find("    FaceEnemy(CharacterEntity *,float,bool,bool,bool,float,float,char "
                        "const *,Vector *)\n"),
              std::string::npos);

    // Attached before the cases because this event is not queued: unlike AnimTreeEnded, it reaches
    // the handler during the call, with no flush.
    BlockRecorder* tandem = Record("EnteredTandem");
    ExpectCases({
        {"(function() hero:SetTandemPartner(true) hero:SetTandemPartner(true) local a = hero:GetTandemPartner() "
         "hero:SetTandemPartner(false) return a, hero:GetTandemPartner() end)()",
         "true false"},
        {"(function() hero:SetAttackWindowOpen(true) return hero:IsAttackWindowOpen(), hero:GetRotationTime() end)()",
         "true -1"},
        {"(function() hero:SetAttacker(l2) local a = nameOf(hero:GetAttacker()) hero:SetAttacker(nil) "
         "return a, hero:GetAttacker() end)()",
         "l2 nil"},
        {"(function() hero:SetAllowTargeting(false) return hero:GetAllowTargeting() end)()", "false"},
    });
    // Of the three calls in the first case, both with true fire, even though the second changes
    // nothing, and the one with false does not.
    ASSERT_EQ(tandem->m_blocks.size(), 2u) << "every true call fires at once";
    EXPECT_EQ(tandem->FirstEntity(1), HandleOf(m_hero));
}

TEST_F(CharacterBindingsTest, CollisionMovementTuningAndNavigation)
{
    // The hero stands at the origin looking along +z, so z = 1 is in front, and its own position
    // counts as behind. GetCurrentSurfaceDamagePos hands out the member rather than a copy, so a
    // write through one call shows in the next. With no path, getNextNavWayPoint returns false and
    // also sets the vector to zero. A tuning entity that is gone reads like none at all.
    ExpectCases({
        {"(function() hero:SetTraversableLayerString(string.rep('x', 70)) local a = #hero:GetTraversableLayerString() "
         "hero:SetTraversableLayerString(nil) return a, hero:GetTraversableLayerString() end)()",
         "63 "},
        {"hero:GetRadius()", "5"},
        {"hero:IsPointBehindMe(Engine.Vector(0, 0, 0)), hero:IsPointBehindMe(Engine.Vector(0, 0, 1))", "true false"},
        {"hero:IsPointBehindMe(nil)", "error: Error in IsPointBehindMe (arg 2), expected 'Vector' got 'nil'"},
        // The damage position is the member itself.
        {"(function() hero:GetCurrentSurfaceDamagePos():SetX(5) return hero:GetCurrentSurfaceDamagePos():GetX() end)()",
         "5"},
        {"hero:GetCurrentSurface(), hero:GetCurrentSurfaceType(), hero:GetCurrentSurfaceDamage(), hero:IsFalling()",
         "nil 0 0 false"},
        {"(function() hero:SetRigidBodyLock(false) return hero:GetCurrentSurface() end)()", "nil"},
        {"(function() local v = Engine.Vector(1, 1, 1) return hero:generateNavPath(v, v), "
         "hero:getNextNavWayPoint(v), v:GetX(), v:GetZ(), hero:getNextNavWayPoint(nil) end)()",
         "false false 0 0 false"},
        {"hero:FindGround(Engine.Vector(0, 5, 0), 10, nil, nil)", "false"},
        // No tuning entity: the neutral values.
        {"hero:GetTuningVarHandle('LockOnDistance'), hero:GetTuningVarInt('x'), hero:GetTuningVarFloat('x'), "
         "hero:GetTuningVarBool('x'), hero:GetTuningVarString('x'), hero:GetTuningVarString(nil)",
         "nil 0 0 false nil nil"},
        {"(function() hero:SetTuningEntity(stale) return hero:GetTuningVarInt('x'), hero:GetTuningVarHandle('x') "
         "end)()",
         "0 nil"},
    });
    ASSERT_EQ(Error("hero:ToggleGroundTraversable(false) hero:ToggleCeilingTraversable(true) "
                    "hero:ToggleWallTraversable(true)"),
              "");
    // With the ground off, the ceiling and the walls together give 0xC. Switching these two off as
    // well must leave 0, so no other bit remains set.
    EXPECT_EQ(m_hero->GetTraversableFlags(), 0xCu);
    ASSERT_EQ(Error("hero:ToggleWallTraversable(false) hero:ToggleCeilingTraversable(false)"), "");
    EXPECT_EQ(m_hero->GetTraversableFlags(), 0u);

    // The list holds the hero itself as well as l1. Adding l1 twice stores it once, and enabling
    // r2, which is not listed, removes nothing, hence a size of 2. Clearing removes the others but
    // keeps the hero's own entry.
    ASSERT_EQ(Error("hero:DisableCollision(l1) hero:DisableCollision(l1) hero:EnableCollision(r2)"), "");
    EXPECT_EQ(m_hero->GetDisableCollisionList().GetSize(), 2);
    ASSERT_EQ(Error("hero:DisableCollision(l2) hero:ClearDisableCollisionList()"), "");
    ASSERT_EQ(m_hero->GetDisableCollisionList().GetSize(), 1);
    EXPECT_EQ(m_hero->GetDisableCollisionList()[0], HandleOf(m_hero));
    ASSERT_EQ(
        Error("hero:SetJumpVelocity(3) hero:RecordJumpDirection() hero:SetMovementVector(Engine.Vector(1, 0, 2))"), "");
    EXPECT_EQ(m_hero->GetJumpVelocity(), 3.0f);
    EXPECT_EQ(m_hero->GetMovementVector().z, 2.0f);
}

// In the alignment check the hero is first given a quarter turn, so its Look lies along x;
// math.abs makes the sign of the turn irrelevant. l1 stands at z = 5 straight ahead of the origin,
// so aligning gives a Look of x = 0 and z = 1. The helper r rounds to two decimals, and its final
// + 0 turns a negative zero into 0 so that it prints the same.
TEST_F(CharacterBindingsTest, ScriptedModeCameraBonesAndState)
{
    // Switching scripted mode on twice must not lose the earlier player type: it reads 5 while
    // active and returns to 1 after a single switch off. Levels are cut towards zero, so 2.9
    // becomes 2 and -2.9 becomes -2, and that -2 shows later that Reset(nil) leaves the level
    // alone. The camera cases here rely on there being no viewport yet.
    ExpectCases({
        {"(function() hero:SetScriptedModeActive(true) hero:SetScriptedModeActive(true) "
         "local a = hero:GetPlayer():GetPlayerType() hero:SetScriptedModeActive(false) "
         "return a, hero:GetPlayer():GetPlayerType(), hero:GetScriptedModeActive() end)()",
         "5 1 false"},
        {"(function() hero:SetLevel(2.9) local a = hero:GetLevel() hero:SetLevel(-2.9) return a, hero:GetLevel() "
         "end)()",
         "2 -2"},
        {"(function() hero:SetKnockDown(true) return hero:IsKnockDown() end)()", "true"},
        {"hero:GetStateMachine(), hero:FindFirstTrigger(), hero:InTrigger('x'), hero:InTrigger(nil), "
         "hero:GetRoamPath(), hero:GetFleePath(), hero:GetNearestInteractable()",
         "nil nil false false nil nil nil"},
        {"(function() hero:SetUseEntity(l1) return nameOf(hero:GetUseEntity()) end)()", "l1"},
        {"hero:HasBone('SPINE'), hero:HasBone('none'), hero:HasBone(nil), hero:HasPhysicsBone('spine'), "
         "hero:GetModelBoneName('spine')",
         "true false false false nil"},
        // An unknown bone gives the root bone, a known one differs in case only.
        {"(function() local a = hero:GetBoneMatrix('none') local b = hero:GetBoneMatrix('root') "
         "local c = hero:GetBoneMatrix('SPINE') local d = hero:GetBoneMatrix(nil) "
         "return row(a, 'Translation'):GetX() == row(b, 'Translation'):GetX(), row(c, 'Translation'):GetX(), "
         "row(d, 'Translation'):GetX() == row(b, 'Translation'):GetX() end)()",
         "true 1 true"},
        // Before the first viewport: the identity and the zero vector; the setter does nothing.
        {"(function() hero:SetCameraHeadPosition(Engine.Vector(1, 2, 3)) local v = hero:GetCameraHeadPosition() "
         "local m = hero:GetCurrentCameraWorldMatrix(1, 0) return v:GetX(), v:GetZ(), row(m, 'Right'):GetX() end)()",
         "0 0 1"},
        {"(function() hero:Reset(nil) hero:Reset(nil, false) return hero:GetLevel() end)()", "-2"},
    });
    Viewport* viewport = SceneManager::Instance().CreateViewport("MainViewport");
    ASSERT_NE(viewport, nullptr);
    Matrix camera = Matrix::Identity;
    // Row 3 of a matrix holds the translation, so this puts the camera at x = 7, the value the
    // script reads back.
    camera.m[3][0] = 7.0f;
    viewport->GetView().SetCameraMatrix(camera);
    // The head position is written through the hero and read through another character, which
    // shows that it belongs to the viewport and not to one character.
    ExpectCases({
        {"(function() hero:SetCameraHeadPosition(Engine.Vector(1, 2, 3)) local v = "
         "otherCharacter:GetCameraHeadPosition() return v:GetX(), v:GetZ(), "
         "row(hero:GetCurrentCameraWorldMatrix(0, 0), 'Translation'):GetX() end)()",
         "1 3 7"},
        {"hero:Reset()",
         "error: Wrong arguments for overloaded function 'CharacterEntity_Reset'\n  Possible C/C++ prototypes are:\n"
         "    Reset(CharacterEntity *,Matrix *,bool)\n"
         "    Reset(CharacterEntity *,Matrix *)\n"},
    });
    // Nil and gone handles leave the facing alone; a living one turns the character to it.
    EXPECT_EQ(
        Eval("(function() local function r(x) return math.floor(x * 100 + 0.5) / 100 + 0 end "
             "local turned = Engine.Matrix(Engine.Vector()) Engine.RotationY(turned, 1.5707963) "
             "hero:SetProposedWorldMatrix(turned) "
             "hero:AlignToEntity(nil) hero:AlignToEntity(stale) hero:AlignToEntityLook(nil) "
             "hero:AlignToEntityLook(stale) "
             "local m = Engine.Matrix(Engine.Vector()) hero:GetProposedWorldMatrix(m) local kept = row(m, 'Look') "
             "hero:AlignToEntity(l1) hero:GetProposedWorldMatrix(m) local aligned = row(m, 'Look') "
             "return r(math.abs(kept:GetX())), r(aligned:GetX()), r(aligned:GetZ()) end)()"),
        "1 0 1");

    // A reset moves the shown and the proposed matrix.
    ASSERT_EQ(Eval("(function() local m = Engine.Matrix(Engine.Vector()) m:SetTranslation(Engine.Vector(4, 0, 0)) "
                   "hero:Reset(m, false) hero:ForceAnimTreeUseProposedMatrix() end)()"),
              "");
    EXPECT_EQ(m_hero->GetRenderInstance()->GetWorldMatrix().m[3][0], 4.0f);
    Matrix proposed;
    m_hero->GetProposedWorldMatrix(proposed);
    EXPECT_EQ(proposed.m[3][0], 4.0f);
}

// "Minded": a human with the state machine "Mind" (entry "Idle", then "Alert"), which its
// initialisation starts. StartStateMachine restarts it only when forced or stopped; Reset
// restarts it unless told not to.
TEST_F(CharacterBindingsTest, StateMachineRestarts)
{
    // The machine is added before the character, because the character's data names it and its
    // initialisation already starts it.
    AddMachine("Mind",
               {{"Idle", "00000049-0000-0000-0000-00000000f101", true, "", {}},
                {"Alert", "00000049-0000-0000-0000-00000000f102", false, "", {}}});
    CharacterEntity* minded = AddCharacter("Minded", "00000049-0000-0000-0000-000000000301",
                                           Vector(0.0f, 0.0f, 0.0f, 1.0f), [](DocumentWriter& doc, const Parts& parts) {
                                               doc.AddEnum(parts[0], "PlayerType", "Human");
                                               doc.AddAssetReference(parts[0], "StateMachineAsset", "Mind.SMachine");
                                           });
    ASSERT_NE(minded, nullptr);
    StateMachine* machine = minded->GetStateMachine();
    ASSERT_NE(machine, nullptr);
    ASSERT_TRUE(machine->IsRunning());
    SetGlobalObject("minded", minded, "CharacterEntity *");
    ASSERT_EQ(Error("function stateOf() return minded:GetStateMachine():GetCurrentState():GetName() end "
                    "identity = Engine.Matrix(Engine.Vector())"),
              "");

    // One row of the restart table. With m_stopped set, the machine is stopped before the call;
    // m_expected is the state the script must see afterwards.
    struct Restart
    {
        const char* m_call;
        bool m_stopped;
        const char* m_expected;
    };
    // The number passed to StartStateMachine is cut to an integer first, so 0.9 and -0.9 count as
    // 0 and do not force a restart, while 1 and -1 do. Reset without its flag behaves as with
    // true. With a nil matrix it does nothing at all, so the last row stays in "Alert" in spite of
    // the flag.
    const Restart restarts[] = {
        {"minded:StartStateMachine(0)", false, "Alert"},    {"minded:StartStateMachine(0.9)", false, "Alert"},
        {"minded:StartStateMachine(-0.9)", false, "Alert"}, {"minded:StartStateMachine(1)", false, "Idle"},
        {"minded:StartStateMachine(-1)", false, "Idle"},    {"minded:StartStateMachine(0)", true, "Idle"},
        {"minded:Reset(identity, false)", false, "Alert"},  {"minded:Reset(identity, true)", false, "Idle"},
        {"minded:Reset(identity)", false, "Idle"},          {"minded:Reset(identity, true)", true, "Idle"},
        {"minded:Reset(nil, true)", false, "Alert"},
    };
    for (const Restart& r : restarts) {
        if (r.m_stopped)
            minded->StopStateMachine();
        // "Alert" is not the entry state, so finding "Idle" after the call proves a restart and
        // finding "Alert" proves there was none.
        machine->ChangeState(machine->GetState("Alert"));
        ASSERT_EQ(Error(r.m_call), "") << r.m_call;
        EXPECT_EQ(Eval("stateOf()"), r.m_expected) << r.m_call;
        EXPECT_TRUE(machine->IsRunning()) << r.m_call;
    }
    // Without a machine both do nothing.
    EXPECT_EQ(Error("hero:StartStateMachine(1) hero:Reset(identity, true)"), "");
    EXPECT_EQ(m_hero->GetStateMachine(), nullptr);
}

} // namespace

// Every method of the record (its own and the inherited ones) on a character, with no
// arguments and with 1 to 9 copies of each bad value: nil, a number, a string, a table, a
// userdata of another type, a handle whose entity is gone, NaN, 2^31, -1 and 128. Each call
// raises a Lua error with a message or returns; the sanitizers check the run.
TEST_F(CharacterBindingsTest, EveryMethodRefusesOrAnswersNeutrally)
{
    // A tree is left playing so that the sweep meets a character with live animation state, not
    // only empty slots.
    ASSERT_EQ(Error("hero:RegisterAnimTree(0, 'Walk') hero:StartAnimTree(0)"), "");
    // The method names come from the '.fn' table in the object's metatable, so a newly bound
    // method is covered without a change here. They are sorted because pairs has no fixed order,
    // and a failure should recur at the same point. Each bad value is a function, so that it can
    // be made anew for a call. The collection after each method finalises leftover userdata close
    // to the method that produced it. The names try, calls and errors are not defined in the
    // script and must be provided by the helper that runs it.
    constexpr const char* sweep = R"(
local bad = { function() return nil end, function() return 5 end, function() return 'abc' end,
              function() return {} end, function() return Engine.GetInputManager() end,
              function() return stale end, function() return 0/0 end, function() return 2^31 end,
              function() return -1 end, function() return 128 end }
local fn = getmetatable(hero)['.fn']
local names = {}
for name in pairs(fn) do names[#names + 1] = name end
table.sort(names)
for _, name in ipairs(names) do
    for _, make in ipairs(bad) do try(fn[name], hero, make) end
    collectgarbage('collect')
end
return calls, errors, #names
)";
    SweepCounts counts;
    // Nine is the largest number of copies passed. The longest form of FaceEnemy takes eight
    // arguments after the character, so it also meets one too many.
    ASSERT_TRUE(RunBadValueSweep(L(), 9, sweep, counts));
    // The lower bounds guard against a sweep that passes because it did little: a method table
    // that came back short, or calls that were mostly accepted, would fail here.
    EXPECT_GE(counts.m_members, 147);
    EXPECT_GT(counts.m_errors, counts.m_calls / 2);
    // The id must still lead to the same object, so none of the calls deleted or replaced the
    // hero.
    EXPECT_EQ(EntityHandle::Get(m_hero->GetEntityID())->GetEntity(), m_hero) << "the character is still there";
}
