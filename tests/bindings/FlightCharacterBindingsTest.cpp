/*
 * Drives the Lua bindings of FlightCharacterEntity by evaluating snippets and comparing their
 * results, or the error they raise, with an expected text. The fixture builds a scene with one
 * craft and a few markers and publishes them as Lua globals, through which the tests call the
 * craft. The snippets of one test share that craft and its Lua state, so a case starts from what
 * the case before it left and their order matters. Where a script result can't tell enough, a test
 * reads the same craft from C++ through m_craft.
 */
#include "BindingTestSupport.h"

#include "tests/characters/FlightCraftTestSupport.h"

#include "anim/ProxyModelTable.h"
#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "support/InventoryDocumentWriter.h"

#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using namespace inventory_documents;

// Some of these ids are also links in the data: a craft names its tuning by
// FlightCharacterBindingsTuningId and the inventory names its droid by DroidId.
const char* const CraftId = "00000050-0000-0000-0000-00000000c001";
const char* const PlayerId = "00000050-0000-0000-0000-00000000c002";
const char* const GhostId = "00000050-0000-0000-0000-00000000c005";
const char* const AwayId = "00000050-0000-0000-0000-00000000c003";
const char* const ProxiedId = "00000050-0000-0000-0000-00000000c004";
const char* const FlightCharacterBindingsTuningId = "00000050-0000-0000-0000-00000000d001";
const char* const DroidId = "00000050-0000-0000-0000-00000000e001";
const char* const InventoryId = "00000050-0000-0000-0000-00000000e002";

// The module "Engine" over a scene with an AI craft "Craft" at the origin (its tuning's
// "LockOnTime" value, a rate per second, is 2: half a second in its data), the markers "A" (0, 0, 100), "B" (0, 0,
// -100), "C" (100, 0, 0) and "Origin". Globals: craft, and a handle per entity (craftHandle, a, b, c, origin).
class FlightCharacterBindingsTest : public FlightCraftTest {
protected:
    // The module opener is handed over before the base SetUp runs, and the tuning is added before
    // the craft that refers to it by id. If the craft can't be made, the ASSERT ends SetUp;
    // GoogleTest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        Scripts().SetModuleOpener(&luaopen_Engine);
        FlightCraftTest::SetUp();
        GameplayEntityTypes::Catalogue();
        m_tuning = AddTuning("Tuning", FlightCharacterBindingsTuningId, CraftHandling(), true, 0.5f);
        m_craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterBindingsTuningId);
        ASSERT_NE(m_craft, nullptr);
        SetObject("craft", m_craft, "FlightCharacterEntity *");
        SetObject("craftHandle", HandleOf(m_craft), "EntityHandle *");
        for (const auto& [name, position] :
             {std::pair{"A", MakeVector(0, 0, 100)}, std::pair{"B", MakeVector(0, 0, -100)},
              std::pair{"C", MakeVector(100, 0, 0)}, std::pair{"Origin", MakeVector(0, 0, 0)}}) {
            std::string global = name;
            global[0] = static_cast<char>(std::tolower(global[0]));
            SetObject(global.c_str(), HandleOf(AddMarker(name, position)), "EntityHandle *");
        }
    }

    // The proxy table is reset after each test because one of them binds it to its own body
    // assets, and that binding must not reach the next test.
    void TearDown() override
    {
        FlightCraftTest::TearDown();
        ProxyModelTable::ResetForTests();
        Scripts().SetModuleOpener(nullptr);
    }

    // PushEngineObject leaves the wrapped object on the Lua stack and lua_setglobal pops it. A
    // failed push leaves this helper before the pop, but it doesn't end the calling test.
    void SetObject(const char* name, void* object, const char* typeText)
    {
        ASSERT_TRUE(PushEngineObject(L(), object, typeText)) << typeText;
        lua_setglobal(L(), name);
    }

    // A snippet is an expression list whose values come back as text joined by single spaces; a
    // raised error comes back as text starting with "error: ". Several statements are wrapped in
    // (function() ... end)() to make them one expression. EXPECT lets later cases run after a
    // mismatch, but as they build on the same state, one early failure can cause others.
    void ExpectCases(std::initializer_list<SnippetCase> cases)
    {
        for (const SnippetCase& c : cases)
            EXPECT_EQ(LuaEval(L(), c.m_code), c.m_expected) << c.m_code;
    }

    FlightCharacterTuningEntity* m_tuning = nullptr;
    FlightCharacterEntity* m_craft = nullptr;
};

// Argument numbers in the errors count the object: craft:SetInputTarget(nil) passes craft first,
// so the nil is argument 2, while GetBrake(nil), called with a dot, has it as argument 1. For a
// method with several forms, an argument count that fits none of them lists the prototypes; a
// fitting count with a wrong type gives the plain argument error.
TEST_F(FlightCharacterBindingsTest, ScriptsWriteAndReadTheInputs)
{
    ExpectCases({
        {"(function() craft:SetInputAngles(1, -1, 0.5) return craft:GetInputAngles() end)()", "1 -1 0.5"},
        {"(function() craft:SetInputMovement(0, 0.25, 1) craft:SetBrake(0.75) local x, y, z = "
         "craft:GetInputMovement() return x, y, z, craft:GetBrake() end)()",
         "0 0.25 1 0.75"},
        {"craft:SetInputTarget(Engine.Vector(1, 2, 3))", ""},
        // The transmissions check their arguments and do nothing.
        {"(function() craft:TransmitSimpleEvent(nil) craft:TransmitSimpleEventToOwner('Boom') "
         "craft:TransmitApplyDamageToOwner(5, nil) craft:TransmitEnergyRechargeToOwner(1) "
         "craft:TransmitFireWeapon(0) craft:TransmitFireWeapon(1, a, 2) end)()",
         ""},
        {"craft:GetAnimTreeCurrentPercent(0), craft:GetAnimTreeCurrentPercent(-1), "
         "craft:GetAnimTreeCurrentPercent(128)",
         "0 0 0"},
        {"craft:SetInputTarget(nil)", "error: Error in SetInputTarget (arg 2), expected 'Vector' got 'nil'"},
        {"craft:TransmitFireWeapon(1, a)",
         "error: Wrong arguments for overloaded function 'FlightCharacterEntity_TransmitFireWeapon'\n  Possible C/C++ "
         "prototypes are:\n    TransmitFireWeapon(FlightCharacterEntity *,int)\n"
         "    TransmitFireWeapon(FlightCharacterEntity *,int,EntityHandle *,float)\n"},
        {"craft:SetInputTarget(1, 2)",
         "error: Wrong arguments for overloaded function 'FlightCharacterEntity_SetInputTarget'\n  Possible C/C++ "
         "prototypes are:\n    SetInputTarget(FlightCharacterEntity *)\n"
         "    SetInputTarget(FlightCharacterEntity *,Vector)\n"},
        {"Engine.CastToFlightCharacterEntity(craftHandle).GetBrake(nil)",
         "error: Error in GetBrake (arg 1), expected 'FlightCharacterEntity *' got 'nil'"},
        {"craft:GetInputAngles(1)", "error: Error in GetInputAngles expected 1..1 args, got 2"},
    });
    // A point is taken as a copy; the form without one stops the turn and keeps the point.
    EXPECT_TRUE(m_craft->HasInputTarget());
    // The point is still (1, 2, 3) here: the calls with nil and with two numbers raised their
    // errors without changing it.
    EXPECT_FLOAT_EQ(m_craft->GetInputTargetPoint().z, 3.0f);
    ASSERT_EQ(LuaEval(L(), "craft:SetInputTarget()"), "");
    EXPECT_FALSE(m_craft->HasInputTarget());
    EXPECT_FLOAT_EQ(m_craft->GetInputTargetPoint().y, 2.0f);
}

TEST_F(FlightCharacterBindingsTest, LockOnGrowsAtTheTuningsRateAndTheListHoldsFour)
{
    // In the multi-lock cases a target counts as valid while a flagged slot holds it. Invalidating
    // A clears the flag of slot 0, though slot 2 still holds the handle of A; invalidating C,
    // which isn't in the list yet, changes nothing. Adding C then fills slot 3, so Origin is
    // turned away and the count stays at 4.
    ExpectCases({
        {"(function() craft:SetLockTarget(a) return craft:LockOnTarget(0.25), craft:LockOnTarget(0), "
         "craft:LockOnTarget(0.5) end)()",
         "0.5 0.5 1"},
        {"craft:LockOnTarget(-0.25), craft:LockOnTarget(-5)", "0.5 0"},
        // Locking the same target again starts over; the next target leaves the amount alone.
        {"(function() craft:LockOnTarget(0.25) craft:SetLockTarget(a) craft:SetNextLockTarget(b) "
         "return craft:GetLockAmount(), swig_equals(craft:GetLockTarget(), a), swig_equals(craft:GetNextLockTarget(), "
         "b) end)()",
         "0 true true"},
        {"(function() craft:LockOnTarget(0.25) craft:ClearNextLockTarget() local n = craft:GetNextLockTarget() "
         "craft:ClearLockTarget() return craft:GetLockAmount(), craft:GetLockTarget(), n end)()",
         "0 nil nil"},
        // A, B, A: three entries, the first two flagged; the second A re-validates the first.
        {"(function() craft:ClearMultiLockTargets() craft:AddMultiLockTarget(a) craft:AddMultiLockTarget(b) "
         "craft:AddMultiLockTarget(a) return craft:GetMultiLockTargetCount(), craft:IsMultiLockTargetValid(a), "
         "craft:IsMultiLockTargetValid(b), craft:IsMultiLockTargetValid(c) end)()",
         "3 true true false"},
        {"(function() craft:InvalidateMultiLockTarget(a) craft:InvalidateMultiLockTarget(c) "
         "return craft:IsMultiLockTargetValid(a), craft:IsMultiLockTargetValid(b), "
         "swig_equals(craft:GetMultiLockTarget(2), a) end)()",
         "false true true"},
        // A fifth is refused; indices outside 0..3 give nil.
        {"(function() craft:AddMultiLockTarget(c) craft:AddMultiLockTarget(origin) "
         "return craft:GetMultiLockTargetCount(), swig_equals(craft:GetMultiLockTarget(3), c), "
         "craft:GetMultiLockTarget(-1), "
         "craft:GetMultiLockTarget(4), craft:GetMultiLockTarget(10) end)()",
         "4 true nil nil nil"},
        // A clear keeps the stored handles.
        {"(function() craft:ClearMultiLockTargets() return craft:GetMultiLockTargetCount(), "
         "swig_equals(craft:GetMultiLockTarget(0), a), craft:IsMultiLockTargetValid(a) end)()",
         "0 true false"},
    });
    // The list was just cleared, so A, B, A fill slots 0 to 2 again. The script asks per target
    // and can't tell which slot of A carries the flag, so the slots are read from C++.
    ASSERT_EQ(LuaEval(L(),
                      "(function() craft:AddMultiLockTarget(a) craft:AddMultiLockTarget(b) "
                      "craft:AddMultiLockTarget(a) end)()"),
              "");
    const MultiLockTargets& locks = m_craft->GetMultiLockTargets();
    EXPECT_TRUE(locks.IsSlotValid(0));
    EXPECT_TRUE(locks.IsSlotValid(1));
    EXPECT_FALSE(locks.IsSlotValid(2));

    // Without a main tuning the amount stays as it is.
    ExpectCases({
        {"(function() craft:SetLockTarget(a) local before = craft:LockOnTarget(0.25) "
         "craft:SetAnimatedTuning(nil, nil, -1) return before, craft:LockOnTarget(0.25) end)()",
         "0.5 0.5"},
    });
}

TEST_F(FlightCharacterBindingsTest, AFittedDroidsBonusOfOneFreezesTheLock)
{
    // The droid is added before the inventory that names it by id. The parts follow the order of
    // the listed type names: parts[0] takes the droid's own fields, parts[1] those common to
    // items.
    auto* droid =
        Add<DroidInventoryItemEntity>("Droid", {DroidTypeName, ItemTypeName, "JX.Data.Level.EntityData"}, DroidId,
                                      Vector::ZeroVector, [](DocumentWriter& doc, const Parts& parts) {
                                          AddItemCommon(doc, parts[1], "Droid", "", 0);
                                          AddFlightCharacteristics(doc, parts[0], "Tuning", 0.0f, 0.0f, 0.0f);
                                          doc.AddSingle(parts[0], "LockOnTimePenalty", 1.0f);
                                      });
    ASSERT_NE(droid, nullptr);
    auto* inventory = Add<InventoryEntity>(
        "Inventory", {InventoryTypeName, "JX.Data.Level.EntityData"}, InventoryId, Vector::ZeroVector,
        [](DocumentWriter& doc, const Parts& parts) { AddInventoryFields(doc, parts[0], {}, {}, "", "", DroidId, 0); });
    ASSERT_NE(inventory, nullptr);
    SetObject("inventory", HandleOf(inventory), "EntityHandle *");
    ExpectCases({
        {"(function() craft:SetInventoryEntity(inventory) return swig_equals(craft:GetInventoryEntity(), inventory), "
         "craft:LockOnTarget(0.25) end)()",
         "true 0"},
        {"Engine.CastToInventoryEntity(craft:GetInventoryEntity()) ~= nil", "true"},
        {"(function() craft:SetInventoryEntity(nil) return craft:GetInventoryEntity(), craft:LockOnTarget(0.25) "
         "end)()",
         "nil 0.5"},
    });
}

// The current index is -1 after a clear, and SetNextPathingNode moves it on even past the end:
// with three nodes and the index at 2, two steps give 3 and 4 and both answer false. An empty path
// isn't complete at -1 but is after one step. Names are matched without regard to case, as 'a'
// finds the marker "A".
TEST_F(FlightCharacterBindingsTest, ThePathHoldsTenNamedNodesAndAnswersOutsideItWithTheCraft)
{
    // A, B and C all lie 100 from the craft, so the searches are ties won by the lowest index from
    // the start on: 0, 1 from 1, 2 from 2. Adjustments add up: (0, 0, 0) becomes (0, 10, 0), then
    // (1, 10, 2), then (2, 10, 3), which is about 10.6 from the craft and so within 20. The
    // IsPositionAcquired rows fit a point at 10 shifted back by 6 to 4, within 5, or by 2 to 8,
    // outside it. A radius of -5 works like 5 there, while IsNodeAcquired refuses -20.
    ExpectCases({
        {"(function() craft:ClearPath() return craft:CountPathingNodes(), craft:GetCurrentPathingNodeIdx(), "
         "craft:IsPathComplete(), craft:SetNextPathingNode(), craft:IsPathComplete() end)()",
         "0 -1 false false true"},
        // A name nothing has, and an adjustment of an empty path, store nothing.
        {"(function() craft:ClearPath() craft:AddPathingNode('Nowhere') craft:AddPathingNode(nil) "
         "craft:AdjustLastPathingNode(Engine.Vector(1, 1, 1)) craft:AdjustLastPathingNode_X(5) "
         "return craft:CountPathingNodes() end)()",
         "0"},
        {"(function() craft:ClearPath() for _, n in ipairs({'a', 'B', 'c'}) do craft:AddPathingNode(n) end "
         "craft:SetCurrentPathingNode(2) local first, i1 = craft:SetNextPathingNode(), "
         "craft:GetCurrentPathingNodeIdx() return first, i1, craft:SetNextPathingNode(), "
         "craft:GetCurrentPathingNodeIdx() end)()",
         "false 3 false 4"},
        // A and B are equally near: the lower index wins; a start past the end gives 0.
        {"craft:FindNearestPathingNode(), craft:FindNearestPathingNode(5), craft:FindNearestPathingNode(-3), "
         "craft:FindNearestPathingNode(1), craft:FindNearestPathingNode(2)",
         "0 0 0 1 2"},
        {"(function() craft:SetAITargetHandle(c) return craft:FindNearestPathingNodeToTarget(), "
         "swig_equals(craft:GetAITargetHandle(), c) end)()",
         "2 true"},
        {"(function() local v = craft:GetPathingNode(1) return v:GetX(), v:GetY(), v:GetZ() end)()", "0 0 -100"},
        // Outside the path: the craft's own position, and never acquired.
        {"(function() local v, w = craft:GetPathingNode(-1), craft:GetPathingNode(3) return v:GetZ(), w:GetZ(), "
         "craft:GetCurrentPathingNode():GetZ(), craft:IsNodeAcquired(1000) end)()",
         "0 0 0 false"},
        {"(function() craft:ClearPath() craft:AddPathingNode('Origin') craft:AdjustLastPathingNode_Y(10) "
         "local v = craft:GetPathingNode(0) return v:GetX(), v:GetY(), v:GetZ() end)()",
         "0 10 0"},
        {"(function() craft:AdjustLastPathingNode(Engine.Vector(1, 0, 2)) craft:AdjustLastPathingNode_X(1) "
         "craft:AdjustLastPathingNode_Z(1) local v = craft:GetPathingNode(0) return v:GetX(), v:GetY(), v:GetZ() "
         "end)()",
         "2 10 3"},
        {"(function() craft:SetCurrentPathingNode(0) return craft:IsNodeAcquired(20), craft:IsNodeAcquired(-20) "
         "end)()",
         "true false"},
        {"craft:IsPositionAcquired(Engine.Vector(0, 0, 10), Engine.Vector(0, 0, -1), 6, 5), "
         "craft:IsPositionAcquired(Engine.Vector(0, 0, 10), Engine.Vector(0, 0, -1), 6, -5), "
         "craft:IsPositionAcquired(Engine.Vector(0, 0, 10), Engine.Vector(0, 0, -1), 2, 5)",
         "true true false"},
        {"(function() craft:ClearPath() for i = 1, 11 do craft:AddPathingNode('A') end "
         "return craft:CountPathingNodes() end)()",
         "10"},
        {"craft:IsPositionAcquired(nil, Engine.Vector(), 1, 1)",
         "error: Error in IsPositionAcquired (arg 2), expected 'Vector' got 'nil'"},
        {"craft:FindNearestPathingNode(1, 2)",
         "error: Wrong arguments for overloaded function 'FlightCharacterEntity_FindNearestPathingNode'\n  Possible "
         "C/C++ prototypes are:\n    FindNearestPathingNode(FlightCharacterEntity const *,int)\n"
         "    FindNearestPathingNode(FlightCharacterEntity const *)\n"},
    });
}

TEST_F(FlightCharacterBindingsTest, AggressionIsDecidedOnTheTimerAgainstTheLocalPlayersCraft)
{
    FlightCharacterEntity* player =
        AddCraft("Player", PlayerId, MakeVector(0, 0, 500), FlightCharacterBindingsTuningId, true);
    FlightCharacterEntity* ghost =
        AddCraft("Ghost", GhostId, MakeVector(0, 0, 10), FlightCharacterBindingsTuningId, true);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(ghost, nullptr);
    // Without a player craft, or with one whose variable 0 (the first made on it) is 0 or
    // missing, nothing engages.
    ExpectCases({{"craft:EvaluateAgro(true, true), craft:EvaluateAgro(false, true)", "false false"}});
    m_world.m_local = HandleOf(ghost);
    ExpectCases({{"craft:EvaluateAgro(true, true)", "false"}});
    // CreateNetVarInt answers the index of the new variable, so comparing it with 0 makes sure
    // that this is the variable the evaluation reads.
    ASSERT_EQ(ghost->CreateNetVarInt("Alive", 0), 0);
    ExpectCases({{"craft:EvaluateAgro(true, true)", "false"}});
    ASSERT_EQ(player->CreateNetVarInt("Alive", 1), 0);
    m_world.m_local = HandleOf(player);
    SetObject("player", HandleOf(player), "EntityHandle *");

    // In the timer case the forced call engages at once, as the player at 500 is within 1000. The
    // unforced calls give back the passed false after 0.5, 1.5 and 1.75 seconds and decide at 2.0.
    // For damage, 30 is below 50 and 30 + 30 = 60 reaches it, with proximity at 0 so that distance
    // can't engage. The disengage distance of 100 is measured from the craft, 500 away, unless a
    // reference is given; with the player as reference the distance is 0.
    ExpectCases({
        // Engaged with no disengage distance stays engaged.
        {"craft:EvaluateAgro(true, true), craft:EvaluateAgro(true)", "true true"},
        // The answer is the passed-in state until the timer has run down.
        {"(function() craft:SetTargetEvaluationTimer(2) craft:SetAgroCond_Proximity(1000) "
         "local out = {craft:EvaluateAgro(false, true)} "
         "for _, dt in ipairs({0.5, 1, 0.25}) do craft:Tick_TargetTimer(dt) out[#out + 1] = craft:EvaluateAgro(false) "
         "end craft:Tick_TargetTimer(0.25) out[#out + 1] = craft:EvaluateAgro(false) "
         "out[#out + 1] = craft:EvaluateAgro(true, true) return unpack(out) end)()",
         "true false false false true true"},
        // Damage: 50 reached by two hits of 30 engages even far away.
        {"(function() craft:SetAgroCond_Proximity(0) craft:SetAgroCond_Damage(50) "
         "craft:SetAgroCond_AccumulateDamage(30) local first = craft:SetAgroCond_TestAccumulatedDamage() "
         "local near = craft:EvaluateAgro(false, true) craft:SetAgroCond_AccumulateDamage(30) "
         "return first, near, craft:SetAgroCond_TestAccumulatedDamage(), craft:EvaluateAgro(false, true) end)()",
         "false false true true"},
        // A disengage clears the damage; the reference keeps the craft engaged while the player is near it.
        {"(function() craft:SetDisengageCond_Proximity(100) local out = craft:EvaluateAgro(true, true) "
         "return out, craft:SetAgroCond_TestAccumulatedDamage() end)()",
         "false false"},
        {"(function() craft:SetDisengageCond_Proximity(100, player) local near = craft:EvaluateAgro(true, true) "
         "craft:SetDisengageCond_Proximity(100) return near, craft:EvaluateAgro(true, true) end)()",
         "true false"},
        {"(function() craft:SetAgroCond_AccumulateDamage(10) craft:SetAgroCond_ResetAccumulatedDamage() "
         "return craft:SetAgroCond_TestAccumulatedDamage() end)()",
         "false"},
        {"craft:EvaluateAgro(true, true, 1)",
         "error: Wrong arguments for overloaded function 'FlightCharacterEntity_EvaluateAgro'\n  Possible C/C++ "
         "prototypes are:\n    EvaluateAgro(FlightCharacterEntity *,bool,bool)\n"
         "    EvaluateAgro(FlightCharacterEntity *,bool)\n"},
    });

    // A reference whose entity is gone counts as none.
    ASSERT_EQ(LuaEval(L(), "craft:SetDisengageCond_Proximity(100, a)"), "");
    // The craft keeps the handle of A while its entity goes away, so the next evaluation meets a
    // handle with nothing behind it. The distance is then taken from the craft itself, 500 against
    // 100, and the engagement ends.
    RemoveEntity(SceneManager::Instance().GetEntityFromLookup("A")->GetEntity());
    EXPECT_EQ(LuaEval(L(), "craft:EvaluateAgro(true, true)"), "false");
}

// The name of a listed behaviour by its class (the engine's names for the Part's Attack and
// Align slots are CollisionAvoidance and Separation).
std::string BehaviorName(const SteeringBehavior* behavior)
{
    const std::pair<const std::type_info*, const char*> names[] = {
        {&typeid(AvoidanceBehavior), "Avoidance"},
        {&typeid(SeekBehavior), "Seek"},
        {&typeid(InterceptBehavior), "Intercept"},
        {&typeid(FleeBehavior), "Flee"},
        {&typeid(ArriveBehavior), "Arrive"},
        {&typeid(EngageBehavior), "Engage"},
        {&typeid(CollisionAvoidanceBehavior), "Attack"},
        {&typeid(ObstacleAvoidanceBehavior), "ObstacleAvoidance"},
        {&typeid(EvadeBehavior), "Evade"},
        {&typeid(SeparationBehavior), "Align"},
    };
    // The match is on the exact dynamic class, so a class derived from a listed one isn't found
    // under its base. type_info objects are compared with == because their addresses may differ
    // for one class. A null behavior would make typeid throw std::bad_typeid.
    for (const auto& [type, name] : names)
        if (*type == typeid(*behavior))
            return name;
    return "?";
}

std::string ListText(const SteeringBehaviorList& list)
{
    std::string text;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        char weight[16];
        // %g drops trailing zeros, so 4.0f prints as 4, and its six significant digits let even
        // the largest float fit the 16 bytes.
        std::snprintf(weight, sizeof(weight), "%g", static_cast<double>(list.GetEntry(i).weight));
        text += (i == 0 ? "" : ", ") + BehaviorName(list.GetEntry(i).behavior) + " " + weight;
    }
    return text;
}

// Nothing clears the list between the cases, so each match also proves that an initialising method
// replaces the list of the one before instead of adding to it. Order and weights are both
// compared.
TEST_F(FlightCharacterBindingsTest, EachInitialisingMethodInstallsItsList)
{
    const std::string common = "Attack 4.5, ObstacleAvoidance 4, ObstacleAvoidance 4, ";
    const struct
    {
        const char* init;
        std::string list;
        // Whether the method makes its argument the AI target. The path-node method takes no
        // target and must leave the one set before.
        bool namesTarget;
    } cases[] = {
        {"craft:InitSteerToCurrentPathNode()", "Avoidance 4.5, Seek 4, " + common + "Align 4", false},
        {"craft:InitSteerToInterceptTargetEntity(c)", "Avoidance 4.5, Intercept 4, " + common + "Align 4", true},
        {"craft:InitSteerToEngageTargetEntity(c)", "Avoidance 4.5, Engage 2, " + common + "Align 4", true},
        {"craft:InitSteerToFleeTargetEntity(c)", "Avoidance 4.5, Flee 3, " + common + "Evade 4, Align 4", true},
        {"craft:InitSteerToEvadeStationaryTargetEntity(c)", "Avoidance 4.5, Seek 3, " + common + "Evade 4, Align 4",
         true},
        {"craft:InitSteerToEnterConeOfAttack(c)", "Avoidance 4.5, Seek 3, Flee 2, " + common + "Align 4", true},
        {"craft:InitSteerToEngageFromPath(c)", "Align 1, Seek 1", true},
        {"craft:InitSteerToEngageFromPath(c, true)", "Align 1, Arrive 1", true},
        {"craft:InitSteerToLocation(c)", "Avoidance 4.5, Seek 4, Attack 4.5, Align 4", true},
    };
    for (const auto& c : cases) {
        // A is set first so that a C left by the case before can't pass for the target this method
        // had to set.
        ASSERT_EQ(LuaEval(L(), "craft:SetAITargetHandle(a)"), "");
        ASSERT_EQ(LuaEval(L(), c.init), "") << c.init;
        EXPECT_EQ(ListText(m_craft->GetSteeringList()), c.list) << c.init;
        EXPECT_EQ(
            LuaEval(L(), "swig_equals(craft:GetAITargetHandle(), " + std::string(c.namesTarget ? "c" : "a") + ")"),
            "true")
            << c.init;
    }
    EXPECT_EQ(
        LuaEval(L(), "craft:InitSteerToEngageFromPath(c, true, 1)"),
        "error: Wrong arguments for overloaded function 'FlightCharacterEntity_InitSteerToEngageFromPath'\n  "
        "Possible C/C++ prototypes are:\n    InitSteerToEngageFromPath(FlightCharacterEntity *,EntityHandle *,bool)\n"
        "    InitSteerToEngageFromPath(FlightCharacterEntity *,EntityHandle *)\n");
}

// Each step runs after the method that installs its steering list. The exact steering numbers
// aren't fixed here: the test checks that the step replaced the inputs and that scripts read the
// same values as C++.
TEST_F(FlightCharacterBindingsTest, EveryStepWritesWhatThePilotProduced)
{
    const struct
    {
        const char* init;
        const char* step;
    } cases[] = {
        {"craft:ClearPath() craft:AddPathingNode('C') craft:SetCurrentPathingNode(0) "
         "craft:InitSteerToCurrentPathNode()",
         "craft:SteerToCurrentPathNode(1 / 30)"},
        {"craft:InitSteerToInterceptTargetEntity(c)", "craft:SteerToInterceptTargetEntity(1 / 30)"},
        {"craft:InitSteerToEngageTargetEntity(c)", "craft:SteerToEngageTargetEntity(1 / 30, 300)"},
        {"craft:InitSteerToFleeTargetEntity(c)", "craft:SteerToFleeTargetEntity(1 / 30)"},
        {"craft:InitSteerToEvadeStationaryTargetEntity(c)",
         "craft:SteerToEvadeStationaryTargetEntity(1 / 30, Engine.Vector(0, 10, 0), 2)"},
        {"craft:InitSteerToEnterConeOfAttack(c)", "craft:SteerToEnterConeOfAttack(1 / 30, Engine.Vector(0, 10, 0), 2)"},
        {"craft:InitSteerToEngageFromPath(c)", "craft:SteerToEngageFromPath(1 / 30, 300)"},
        {"craft:InitSteerToLocation(c)", "craft:SteerToLocation(1 / 30, Engine.Vector(0, 0, 500))"},
    };
    for (const auto& c : cases) {
        // The 9s mark untouched inputs. They are set again for each case, so a result of the case
        // before can't hide a step that writes nothing.
        m_craft->SetInputAngles(9.0f, 9.0f, 9.0f);
        m_craft->SetBrake(9.0f);
        ASSERT_EQ(LuaError(L(), c.init), "") << c.init;
        ASSERT_EQ(LuaError(L(), c.step), "") << c.step;
        const Vector& angles = m_craft->GetInputAngles();
        const Vector& movement = m_craft->GetInputMovement();
        EXPECT_NE(angles.x, 9.0f) << c.step;
        char expected[256];
        // Seven digits match the way LuaEval prints numbers, as in the 3.402823e+38 of the
        // distance test. The order is angles, movement, brake, as in the snippet below.
        std::snprintf(expected, sizeof(expected), "%.7g %.7g %.7g %.7g %.7g %.7g %.7g", angles.x, angles.y, angles.z,
                      movement.x, movement.y, movement.z, static_cast<double>(m_craft->GetBrake()));
        EXPECT_EQ(LuaEval(L(),
                          "(function() local x, y, z = craft:GetInputAngles() local u, v, w = "
                          "craft:GetInputMovement() return x, y, z, u, v, w, craft:GetBrake() end)()"),
                  expected)
            << c.step;
    }
    // A step without an AI target or a node keeps the choices of the steering: offsets from the
    // craft itself, nothing proposed.
    ExpectCases({
        {"(function() craft:ClearPath() craft:InitSteerToEvadeStationaryTargetEntity(nil) "
         "craft:SteerToEvadeStationaryTargetEntity(1 / 30, Engine.Vector(0, 0, 10), 1) craft:SteerToCurrentPathNode(1 "
         "/ 30) return craft:GetAITargetHandle() end)()",
         "nil"},
        {"craft:SteerToLocation(1 / 30, nil)", "error: Error in SteerToLocation (arg 3), expected 'Vector' got 'nil'"},
    });
}

// The craft rests at the origin and looks along z, with A 100 ahead and C 100 to the side. A
// collision time of -1 stands for never and 0 for already in reach. A margin of 150 covers the 100
// to A at once; with a margin of 1 and neither body moving, the gap can't close.
// EvaluateWeaponsFire follows these times: it answers true on 0 and false on -1.
TEST_F(FlightCharacterBindingsTest, DistancesAndCollisionTimesJudgeTheShot)
{
    ExpectCases({
        // Nothing to measure to: the largest float, never met.
        {"(function() craft:SetAITargetHandle(nil) return craft:GetDistanceToTargetEntity(), "
         "craft:GetDistanceToEntity(nil), craft:CalcCollisionTime(nil, 1), craft:EvaluateWeaponsFire(nil, 1, 300) "
         "end)()",
         "3.402823e+38 3.402823e+38 -1 false"},
        {"(function() craft:SetAITargetHandle(a) return craft:GetDistanceToTargetEntity(), "
         "craft:GetDistanceToEntity(a), craft:GetDistanceToEntity(c) end)()",
         "100 100 100"},
        // Within the target's sphere grown by the margin: 0 and fire.
        {"craft:CalcCollisionTime(a, 150), craft:CalcCollisionTime(a, 150, 300), craft:EvaluateWeaponsFire(a, 150, "
         "300)",
         "0 0 true"},
        // An instant shot along the look axis meets A ahead, not C to the side.
        {"craft:CalcCollisionTime(a, 1, -1), craft:CalcCollisionTime(c, 1, -1), craft:EvaluateWeaponsFire(c, 1, -1)",
         "0 -1 false"},
        // Equal velocities, not yet in reach: never.
        {"craft:CalcCollisionTime(a, 1)", "-1"},
        {"craft:CalcCollisionTime(a)",
         "error: Wrong arguments for overloaded function 'FlightCharacterEntity_CalcCollisionTime'\n  Possible C/C++ "
         "prototypes are:\n    CalcCollisionTime(FlightCharacterEntity const *,EntityHandle *,float,float)\n"
         "    CalcCollisionTime(FlightCharacterEntity const *,EntityHandle *,float)\n"},
    });
}

// Both targets start 5000 ahead and move away at 50 per second from a craft at rest. Reckoned
// back, such a body was in reach about 5000 / 50 = 100 seconds ago, so the plain target gives a
// time near -100, while the one with proxy spheres gives exactly -1. A caller therefore has to
// treat any negative time as no hit.
TEST_F(FlightCharacterBindingsTest, ARecedingTargetIsNeverMetWithProxySpheresAndPassedWithout)
{
    // A second body asset, bound to the first built-in proxy definition that has spheres.
    const ProxyModelDefinition* proxy = nullptr;
    for (int32_t i = 0; i < ProxyModelTable::DefinitionCount && proxy == nullptr; ++i)
        if (ProxyModelTable::GetBuiltInSphereCount(ProxyModelTable::GetDefinitions()[i]) > 0)
            proxy = &ProxyModelTable::GetDefinitions()[i];
    ASSERT_NE(proxy, nullptr);
    // The bytes go into the fixture's list because the lookup below stores a bare pointer to them,
    // so they have to outlive the craft.
    m_physics.push_back(FlightCraftPhysicsAsset(2.0f));
    AssetData data;
    data.m_cpu = m_physics.back().data();
    data.m_cpuSize = static_cast<uint32_t>(m_physics.back().size());
    PhysicsAsset::Load(data);
    // The same bytes are registered under the craft's asset name and under the definition's own
    // name, which ties that definition to the body the craft uses. The table is reset and bound
    // after this, once the lookup knows both names, and before the craft is added.
    m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypePhysics, "Proxied")] = data.m_cpu;
    m_lookup.m_assets[MakeAssetKey(AssetTypeTable::TypePhysics, proxy->m_name)] = data.m_cpu;
    ProxyModelTable::ResetForTests();
    ProxyModelTable::Bind(ProxyModelTable::Instance());

    FlightCharacterEntity* away = AddCraft("Away", AwayId, MakeVector(0, 0, 5000), FlightCharacterBindingsTuningId);
    FlightCharacterEntity* proxied = Add<FlightCharacterEntity>(
        "Proxied",
        {"JX.Data.Level.FlightCharacterEntityData", CharacterEntityData::TypeName, "JX.Data.Level.ModelEntityData"},
        ProxiedId, MakeVector(0, 0, 5000), [](DocumentWriter& doc, const Parts& parts) {
            doc.AddEnum(parts[1], "PlayerType", "AI");
            doc.AddSingle(parts[1], "Mass", 80.0f);
            doc.AddGuid(parts[1], "TuningObject", FlightCharacterBindingsTuningId);
            doc.AddAssetReference(parts[2], "PhysicsAsset", "Proxied.Physics");
            doc.AddEnum(parts[2], "CollisionLayer", "CharacterProxy");
        });
    ASSERT_NE(away, nullptr);
    ASSERT_NE(proxied, nullptr);
    for (FlightCharacterEntity* target : {away, proxied}) {
        ScopedPhysicsLock lock;
        ASSERT_NE(target->GetPhysicsObject(), nullptr);
        target->GetPhysicsObject()->SetLinearVelocity(MakeVector(0, 0, 50));
    }
    SetObject("away", HandleOf(away), "EntityHandle *");
    SetObject("proxied", HandleOf(proxied), "EntityHandle *");
    const std::string times = LuaEval(L(), "craft:CalcCollisionTime(away, 1), craft:CalcCollisionTime(proxied, 1)");
    float withoutProxy = 0.0f;
    float withProxy = 0.0f;
    ASSERT_EQ(std::sscanf(times.c_str(), "%f %f", &withoutProxy, &withProxy), 2) << times;
    EXPECT_LT(withoutProxy, 0.0f);
    // This has to be a real time in the past, not the mark for never; the last check then shows
    // that it doesn't fire either.
    EXPECT_NE(withoutProxy, -1.0f);
    EXPECT_EQ(withProxy, -1.0f);
    EXPECT_EQ(LuaEval(L(), "craft:EvaluateWeaponsFire(away, 1, 0)"), "false");
}

} // namespace
