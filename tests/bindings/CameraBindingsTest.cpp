/*
 * Drives the camera manager and a camera spline from Lua through the module "Engine" and checks
 * what the scripts get back. SetUp builds the entities and stores them in Lua globals. Each test
 * then evaluates snippets with LuaEval, compares the joined result text, and checks the C++
 * objects behind it. Camera switches also reach the fixture through an event subscription, so a
 * test can compare both the answers and the sequence of changes. The last test calls the bound
 * methods with bad values and counts the calls that raise.
 */
#include "BindingTestSupport.h"

#include "tests/characters/FlightCraftTestSupport.h"

#include "characters/CharacterCameraLink.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraSplineEntity.h"
#include "engine/scene/Viewport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// SetUp registers the tuning entity under this id and the sweep test passes the same id to
// AddCraft, so the two uses have to stay equal.
const char* const TuningId = "00000050-0000-0000-0000-00000000d101";

// The module "Engine" over a scene with the viewport "MainViewport", the camera manager
// "MainCamera" started on the fly camera as the level start does, a tuning entity and a
// camera spline "Spline" of four anchors. Globals: camera, spline, tuning (a handle) and
// splineHandle; every "CameraBehaviorChanged" is recorded.
class CameraBindingsTest : public FlightCraftTest {
protected:
    void SetUp() override
    {
        // The opener goes in before the base SetUp, the same order as in BindingTest, where it is
        // set before the script manager initializes and opens the module.
        Scripts().SetModuleOpener(&luaopen_Engine);
        FlightCraftTest::SetUp();
        CharacterCameraLink::Register();
        View* view = &SceneManager::Instance().CreateViewport("MainViewport")->GetView();
        CameraBehaviorEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", CameraBehaviorEntity::MainCameraName);
        data.m_lookupFlag = 1;
        data.m_view = view;
        auto manager = std::make_unique<CameraBehaviorEntity>();
        manager->Initialize(data);
        SceneManager::Instance().AddEntity(EntityHandle::Register(manager.get(), data.m_id));
        // The raw pointer is taken before the move below, which leaves the unique_ptr empty. From
        // then on m_entities owns the manager and m_camera only borrows it.
        m_camera = manager.get();
        m_entities.push_back(std::move(manager));
        // The tests count on this starting type: the fly camera is type 0, which is why the first
        // recorded change in the switching test is {0, 4}.
        ASSERT_EQ(m_camera->ActivateBehavior(static_cast<int32_t>(CameraType::Fly)), 1);
        // Subscribed after the activation above, so the switch that starts the fly camera is not
        // delivered to OnChanged.
        CameraBehaviorEntityChannel::Get()->Subscribe("CameraBehaviorChanged", this, &CameraBindingsTest::OnChanged);

        CameraSplineEntityData spline;
        spline.m_spline.Resize(12);
        // The integer division gives three points in a row the same position: i = 0 to 2 lie at x
        // = 0, i = 7 gives 7 / 3 = 2 and x = 400, and the last three lie at 600. The four anchors
        // are therefore 200 units apart on a straight line.
        for (int32_t i = 0; i < 12; ++i)
            spline.m_spline.GetPoints()[i] = Vector(200.0f * static_cast<float>(i / 3), 0.0f, 0.0f, 1.0f);
        DynamicEntityID::MakeDynamic(spline.m_id);
        std::snprintf(spline.m_name, sizeof(spline.m_name), "Spline");
        spline.m_lookupFlag = 1;
        auto entity = std::make_unique<CameraSplineEntity>();
        entity->Initialize(spline);
        SceneManager::Instance().AddEntity(EntityHandle::Register(entity.get(), spline.m_id));
        m_spline = entity.get();
        m_entities.push_back(std::move(entity));

        m_tuning = AddTuning("Tuning", TuningId, CraftHandling());
        SetObject("camera", m_camera, "CameraBehaviorEntity *");
        SetObject("spline", m_spline, "CameraSplineEntity *");
        // The same spline is given to Lua twice, as an object and as its handle, because
        // CastToCameraSplineEntity is tested on a handle while the methods are called on the
        // object.
        SetObject("splineHandle", HandleOf(m_spline), "EntityHandle *");
        SetObject("tuning", HandleOf(m_tuning), "EntityHandle *");
        // Each test begins with an empty list, whatever the setup has sent, so the expected
        // sequences hold only the test's own switches.
        m_changes.clear();
    }

    void TearDown() override
    {
        // The reverse of SetUp: the base takes its environment down while the opener is still set,
        // and only then is the opener cleared so that it does not carry over to the next test.
        FlightCraftTest::TearDown();
        Scripts().SetModuleOpener(nullptr);
    }

    // A failed ASSERT returns from this helper only, not from its caller. The test then goes on
    // with the global unset, and later snippets fail on a nil value.
    void SetObject(const char* name, void* object, const char* typeText)
    {
        ASSERT_TRUE(PushEngineObject(L(), object, typeText)) << typeText;
        lua_setglobal(L(), name);
    }

    // The cases run in order on the same Lua state and the same objects, so a case can build on
    // what the one before it left behind; reordering them changes the expected texts. A raised
    // error is compared too, as "error: " and its message. EXPECT lets the remaining cases run
    // after a mismatch.
    void ExpectCases(std::initializer_list<SnippetCase> cases)
    {
        for (const SnippetCase& c : cases)
            EXPECT_EQ(LuaEval(L(), c.m_code), c.m_expected) << c.m_code;
    }

    void OnChanged(int32_t previous, int32_t current) { m_changes.emplace_back(previous, current); }

    using Changes = std::vector<std::pair<int32_t, int32_t>>;

    CameraBehaviorEntity* m_camera = nullptr;
    CameraSplineEntity* m_spline = nullptr;
    FlightCharacterTuningEntity* m_tuning = nullptr;
    Changes m_changes;
};

TEST_F(CameraBindingsTest, SwitchingFollowsThePreviousTypeAndSendsTheChange)
{
    // These snippets rely on the calls of a return list running from left to right:
    // GetCurrentBehavior stands last and so reports the type after the switch.
    ExpectCases({
        // One argument: an immediate cut.
        {"camera:SetCurrentBehavior(Engine.CameraType_Cut), camera:GetCurrentBehavior()", "true 4"},
        {"camera:RestorePreviousBehavior(), camera:GetCurrentBehavior()", "true 0"},
        {"camera:RestorePreviousBehavior(true, Engine.BlendType_Linear), camera:GetCurrentBehavior()", "true 4"},
        {"camera:SetCurrentBehavior(11, false, 1, 0.5), camera:SetCurrentBehavior(11, true), "
         "camera:RestorePreviousBehavior(false), camera:GetCurrentBehavior()",
         "true true true 4"},
        {"camera:RestorePreviousBehavior(true, 2, 1), camera:GetCurrentBehavior()", "true 11"},
    });
    // Restoring swaps the current and previous types, so two restores in a row go 4 to 0 and back
    // to 4. Setting 11 while 11 is current still sends {11, 11} but leaves the remembered type at
    // 4; otherwise the following restore would stay on 11 instead of giving {11, 4}.
    EXPECT_EQ(m_changes, (Changes{{0, 4}, {4, 0}, {0, 4}, {4, 11}, {11, 11}, {11, 4}, {4, 11}}));
    // The last switch was the restore with blend type 2, so this shows that the number from the
    // script reaches the new camera as the linear blend.
    EXPECT_EQ(m_camera->GetCurrentCamera()->GetBlendType(), CameraBlendLinear);
    // The one-argument forms blend with none.
    ASSERT_EQ(LuaEval(L(), "camera:SetCurrentBehavior(0)"), "true");
    // The linear blend of the earlier switch must not linger when a script names no blend.
    EXPECT_EQ(m_camera->GetCurrentCamera()->GetBlendType(), CameraBlendNone);

    // Reset re-establishes the current type: the same type twice.
    m_changes.clear();
    // Reset is called as a statement inside a function, so only the type read afterwards becomes
    // the result.
    ExpectCases({{"(function() camera:Reset() return camera:GetCurrentBehavior() end)()", "0"}});
    EXPECT_EQ(m_changes, (Changes{{0, 0}}));
}

TEST_F(CameraBindingsTest, ATypeWithoutABehaviourChangesNothing)
{
    // Starting from 4 makes the NaN case visible: had the fly camera been current already, a
    // switch to 0 would not show as a change of type.
    ASSERT_EQ(LuaEval(L(), "camera:SetCurrentBehavior(4)"), "true");
    m_changes.clear();
    ExpectCases({
        {"camera:SetCurrentBehavior(-1), camera:SetCurrentBehavior(13), camera:SetCurrentBehavior(0/0), "
         "camera:SetCurrentBehavior(Engine.CameraType_Combat, true, 0, 1), camera:SetCurrentBehavior(2^31)",
         "false false true false false"},
        {"camera:GetCurrentBehavior()", "0"},
    });
    // NaN reads as 0, the fly camera; the empty slots and the types outside the table send nothing.
    EXPECT_EQ(m_changes, (Changes{{4, 0}}));
    m_changes.clear();
    // The refused switch to 9 must leave the remembered type alone. The restore in the next case
    // therefore goes back to 0, the type before 4.
    ASSERT_EQ(LuaEval(L(), "camera:SetCurrentBehavior(4), camera:SetCurrentBehavior(9)"), "true false");
    // Two kinds of refusal: an argument count that fits no overload lists the prototypes, while a
    // fitting count with a wrong type names the argument. The object counts as argument 1, so
    // 'linear', the third value in the parentheses, is reported as arg 4.
    ExpectCases({
        {"camera:RestorePreviousBehavior(), camera:GetCurrentBehavior()", "true 0"},
        {"camera:SetCurrentBehavior()",
         "error: Wrong arguments for overloaded function 'CameraBehaviorEntity_SetCurrentBehavior'\n  Possible C/C++ "
         "prototypes are:\n    SetCurrentBehavior(CameraBehaviorEntity *,int,bool,CameraBlendType,float)\n"
         "    SetCurrentBehavior(CameraBehaviorEntity *,int,bool,CameraBlendType)\n"
         "    SetCurrentBehavior(CameraBehaviorEntity *,int,bool)\n    SetCurrentBehavior(CameraBehaviorEntity "
         "*,int)\n"},
        {"camera:RestorePreviousBehavior(true, 0, 1, 2)",
         "error: Wrong arguments for overloaded function 'CameraBehaviorEntity_RestorePreviousBehavior'\n  Possible "
         "C/C++ prototypes are:\n    RestorePreviousBehavior(CameraBehaviorEntity *,bool,CameraBlendType,float)\n"
         "    RestorePreviousBehavior(CameraBehaviorEntity *,bool,CameraBlendType)\n"
         "    RestorePreviousBehavior(CameraBehaviorEntity *,bool)\n    RestorePreviousBehavior(CameraBehaviorEntity "
         "*)\n"},
        {"camera:SetCurrentBehavior(4, true, 'linear')",
         "error: Error in SetCurrentBehavior (arg 4), expected 'CameraBlendType' got 'string'"},
    });
    // Only the valid switch and its restore are recorded; the three calls that raised did so
    // without switching the camera.
    EXPECT_EQ(m_changes, (Changes{{0, 4}, {4, 0}}));
}

TEST_F(CameraBindingsTest, SoftLockTuningAndMatrixQueries)
{
    // NaN is read as type 0 here too, so its answer matches that of the fly camera, and types
    // outside the table answer false instead of raising. The loop from -1 to 13 makes 15 entries.
    // An expected "" means that the snippet ran without an error and returned nothing, which is
    // how the ignored tuning switches for -1 and 13 show.
    ExpectCases({
        {"(function() camera:EnableSoftLock(true) return camera:IsSoftLockEnabled(0), camera:IsSoftLockEnabled(11), "
         "camera:IsSoftLockEnabled(2), camera:IsSoftLockEnabled(13), camera:IsSoftLockEnabled(-1), "
         "camera:IsSoftLockEnabled(0/0) end)()",
         "true true false false false true"},
        {"(function() camera:EnableSoftLock(false) return camera:IsSoftLockEnabled(0) end)()", "false"},
        // Nothing sets the soft-lock results: false, false and nil for every type.
        {"(function() local out = {} for t = -1, 13 do out[#out + 1] = tostring(camera:IsSoftLockInRadius(t)) .. "
         "tostring(camera:IsSoftLockOnTarget(t)) .. tostring(camera:GetSoftLockedTarget(t)) end "
         "local same = true for _, v in ipairs(out) do same = same and v == 'falsefalsenil' end "
         "return #out, same end)()",
         "15 true"},
        // The look-at point is nobody's: the vector stays as it was.
        {"(function() local v = Engine.Vector(1, 2, 3) camera:GetLookAtPoint(v) return v:GetX(), v:GetY(), v:GetZ() "
         "end)()",
         "1 2 3"},
        {"camera:GetLookAtPoint(nil)", "error: Error in GetLookAtPoint (arg 2), expected 'Vector &' got 'nil'"},
        {"(function() camera:SwitchTuningEntity(Engine.CameraType_Flight, tuning) "
         "camera:SwitchTuningEntity(Engine.CameraType_Combat, tuning) camera:SwitchTuningEntity(13, tuning) "
         "camera:SwitchTuningEntity(-1, tuning) end)()",
         ""},
        {"camera:SwitchTuningEntity(0/0, 'x')",
         "error: Error in SwitchTuningEntity (arg 3), expected 'EntityHandle *' got 'string'"},
        {"camera:SwitchTuningEntity('x', nil)",
         "error: Error in SwitchTuningEntity (arg 2), expected 'CameraType' got 'string'"},
    });
    // The handle is stored for the flight camera alone. The check on the next line makes sure that
    // one switch does not spread to the flight AI camera.
    EXPECT_EQ(m_camera->GetBehavior(static_cast<int32_t>(CameraType::Flight))->GetTuningEntity(), HandleOf(m_tuning));
    EXPECT_EQ(m_camera->GetBehavior(static_cast<int32_t>(CameraType::FlightAI))->GetTuningEntity(), nullptr);

    ASSERT_EQ(LuaEval(L(), "camera:IgnoreInputs(true)"), "");
    // The flag is set on the behaviours themselves and not just on the current one. The result of
    // GetBehavior is used directly, so the list may hold only types that have a behaviour.
    for (int32_t type : {0, 1, 4, 10, 11, 12})
        EXPECT_TRUE(m_camera->GetBehavior(type)->GetIgnoreInputs()) << type;

    Matrix world = Matrix::Identity;
    world.SetTranslationFromVector(Vector(5.0f, 6.0f, 7.0f, 1.0f));
    // The matrix is set on the view from C++ and read back through the script. In the snippet
    // GetWorldMatrix(nil) comes after the real call: it must neither raise, unlike
    // GetLookAtPoint(nil), nor disturb the matrix already filled.
    m_camera->GetView()->SetCameraMatrix(world);
    ExpectCases({
        {"(function() local m = Engine.Matrix() camera:GetWorldMatrix(m) camera:GetWorldMatrix(nil) "
         "local t = Engine.Vector() m:GetTranslation(t) return t:GetX(), t:GetY(), t:GetZ() end)()",
         "5 6 7"},
    });
}

TEST_F(CameraBindingsTest, TheSplineStartsOnceAndKeepsItsSettings)
{
    // The defaults have to be read first, since the later cases change the same spline. Setting an
    // entity switches the look-at type to 0, and clearing it with nil keeps that 0; setting a
    // point switches the type to 1. An unlisted type such as 7 is stored as given. The first
    // StartPathing answers false and moves the type from that 1 to 2; the second answers true and
    // leaves it at 2.
    ExpectCases({
        // A new spline: along its path, 40 units a second, 40 degrees, 0.02 a tick.
        {"spline:GetLookAtType(), spline:GetSpeed(), spline:GetFOV(), spline:GetLookLerpRate()", "2 40 40 0.02"},
        {"(function() spline:SetSpeed(10) spline:SetFOV(60) spline:SetLookLerpRate(0.5) spline:SetLookAtType(7) "
         "return spline:GetSpeed(), spline:GetFOV(), spline:GetLookLerpRate(), spline:GetLookAtType() end)()",
         "10 60 0.5 7"},
        {"(function() spline:SetLookAtEntity(tuning) local t, e = spline:GetLookAtType(), spline:GetLookAtEntity() "
         "spline:SetLookAtEntity(nil) return t, swig_equals(e, tuning), spline:GetLookAtType(), "
         "spline:GetLookAtEntity() end)()",
         "0 true 0 nil"},
        // The point is copied in, and handed out as the script's own copy.
        {"(function() local v = Engine.Vector(1, 2, 3) spline:SetLookAtPostion(v) v:SetX(9) "
         "local p = spline:GetLookAtPoint() p:SetY(9) local q = spline:GetLookAtPoint() "
         "return spline:GetLookAtType(), q:GetX(), q:GetY(), q:GetZ(), rawequal(p, q) end)()",
         "1 1 2 3 false"},
        {"spline:SetLookAtPostion(nil)",
         "error: Error in SetLookAtPostion (arg 2), expected 'Vector const &' got 'nil'"},
        {"Engine.CastToCameraSplineEntity(splineHandle) ~= nil, Engine.CastToCameraSplineEntity(tuning), "
         "Engine.CastToCameraSplineEntity(nil)",
         "true nil nil"},
        {"spline:StartPathing(), spline:GetLookAtType(), spline:StartPathing(), spline:GetLookAtType()",
         "false 2 true 2"},
    });
    EXPECT_TRUE(m_spline->IsPathing());
}

// Every method of the craft, the manager and the spline (those their bases do not have), called
// on the object, on nil and on values whose entity is gone, with no arguments and with 1 to 8
// copies of each bad value: nil, a non-numeric string, a table, a userdata of the wrong type,
// an entity value and a handle whose entity is gone, NaN, 2^31, and the edges -1, 4, 10 and 13
// of the lock, path and camera tables. Each call raises a Lua error with a message or returns;
// the run is checked by the sanitizers.
constexpr const char* CameraBindingsSweep = R"(
local bad = { function() return nil end, function() return 'abc' end, function() return {} end,
              function() return Engine.GetInputManager() end, function() return staleCraft end,
              function() return staleHandle end, function() return 0/0 end, function() return 2^31 end,
              function() return -1 end, function() return 4 end, function() return 10 end,
              function() return 13 end }
local methods = 0
local classes = SWIG
for _, entry in ipairs({ {'FlightCharacterEntity', 'CharacterEntity', craft},
                         {'CameraBehaviorEntity', 'Entity', camera},
                         {'CameraSplineEntity', 'MarkerEntity', spline} }) do
    local own, base = classes[entry[1]]['.fn'], classes[entry[2]]['.fn']
    for name, f in pairs(own) do
        if base[name] ~= f then
            methods = methods + 1
            try(f, nil, nil)
            try(f, entry[3], nil)
            for _, make in ipairs(bad) do
                try(f, entry[3], make)
                try(f, staleCraft, make)
                try(f, nil, make)
            end
            collectgarbage('collect')
        end
    end
end
return calls, errors, methods
)";

TEST_F(CameraBindingsTest, EveryMethodRefusesOrAnswersNeutrally)
{
    FlightCharacterEntity* craft =
        AddCraft("Craft", "00000050-0000-0000-0000-00000000c101", MakeVector(0, 0, 0), TuningId);
    // This craft exists only to be removed, so that Lua holds values that point to an entity that
    // is gone.
    FlightCharacterEntity* gone =
        AddCraft("Gone", "00000050-0000-0000-0000-00000000c102", MakeVector(0, 0, 50), TuningId);
    ASSERT_NE(craft, nullptr);
    ASSERT_NE(gone, nullptr);
    SetObject("craft", craft, "FlightCharacterEntity *");
    SetObject("staleCraft", gone, "FlightCharacterEntity *");
    // The object and the handle are stored while the craft still exists; RemoveEntity comes after,
    // which is what turns both globals into stale values.
    SetObject("staleHandle", HandleOf(gone), "EntityHandle *");
    RemoveEntity(gone);
    // The rawget replaces the key on the stack with the registry's class table, and setglobal pops
    // that, so the stack ends as it began. The sweep reads each class's methods from the '.fn'
    // table inside.
    lua_pushstring(L(), "SWIG");
    lua_rawget(L(), LUA_REGISTRYINDEX);
    lua_setglobal(L(), "SWIG");

    SweepCounts counts;
    ASSERT_TRUE(RunBadValueSweep(L(), 8, CameraBindingsSweep, counts));
    // The own methods of the craft, the camera manager and the spline, in that order. The count is
    // exact, so binding a new method to one of these classes, or dropping one, means changing it
    // here.
    EXPECT_EQ(counts.m_members, 78 + 13 + 13);
    // Each method gets 2 calls without bad values and 12 values times 3 first arguments times 9
    // counts (0 to 8 copies), which is 326; for 104 methods that makes 33904 calls, of which more
    // than 16952 must raise.
    EXPECT_GT(counts.m_errors, counts.m_calls / 2);
    // The objects are still there and answer.
    EXPECT_EQ(LuaEval(L(),
                      "craft:CountPathingNodes() <= 10, craft:GetMultiLockTargetCount() <= 4, "
                      "camera:GetCurrentBehavior() >= 0"),
              "true true true");
    // The sweep also ran the craft's own methods on it, so this checks that its handle still leads
    // to the same entity.
    EXPECT_EQ(HandleOf(craft)->GetEntity(), craft);
}

} // namespace
