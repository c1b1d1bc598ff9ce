#include "BindingTestSupport.h"

#include "characters/Player.h"
#include "core/DynamicEntityID.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/services/ServiceTable.h"
#include "script/ScriptCamera.h"
#include "script/ScriptWorldServices.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The sounds the script functions start and the fades they ask for, as text.
class RecordingGameServices : public ScriptGameServices {
public:
    // Returns the fixed handle 7, so a later fade line shows whether the binding passed on the
    // handle it was given: "play ..." is followed by "fade in 7 ...".
    uint32_t PlaySound(const char* name, const ScriptSoundParams& params) override
    {
        char line[160];
        // A sound without an event name shows "-" in its place, which keeps the two forms of the
        // call apart in the log. The letters r, i and v mark outer radius, iterations and volume.
        std::snprintf(line, sizeof(line), "play %s %s %g,%g,%g r%g i%d v%g", name,
                      params.m_eventName != nullptr ? params.m_eventName : "-", params.m_position.x,
                      params.m_position.y, params.m_position.z, params.m_outerRadius, params.m_iterations,
                      params.m_volume);
        m_log.push_back(line);
        return 7;
    }
    // The line holds handle, target volume and time in that order, so "fade in 7 1 0.3" is a fade
    // of handle 7 to volume 1 over 0.3.
    void StartFadeIn(uint32_t handle, float volume, float time) override
    {
        char line[64];
        std::snprintf(line, sizeof(line), "fade in %u %g %g", handle, volume, time);
        m_log.push_back(line);
    }
    void StartFadeOut(uint32_t handle, float volume, float time) override
    {
        char line[64];
        std::snprintf(line, sizeof(line), "fade out %u %g %g", handle, volume, time);
        m_log.push_back(line);
    }
    // Lines stay in call order, so a test can tell that a sound was started before it was faded.
    std::vector<std::string> m_log;
};

// A camera manager that writes down what the camera functions ask of it.
class RecordingCamera : public ScriptCameraManager {
public:
    int32_t GetCurrentBehaviorType() const override { return m_type; }
    // The new type is stored as well as logged, so GetCurrentBehaviorType answers with the last
    // switch, as the bindings may ask for it.
    void SetCurrentBehavior(int32_t cameraType, bool flag, int32_t blendType, float blendTime) override
    {
        Log("behavior %d %d %d %g", cameraType, flag, blendType, blendTime);
        m_type = cameraType;
    }
    // Handles are logged as 1 or 0 for given or null, because their addresses would differ from
    // run to run.
    void SetBehaviorTargets(int32_t cameraType, EntityHandle* first, EntityHandle* second) override
    {
        Log("targets %d %d %d", cameraType, first != nullptr, second != nullptr);
    }
    void SetRegionTargetFromEntity(Entity* region) override { Log("region %d", region != nullptr); }
    // The name is logged just as it arrives, which lets a test see that the script's own spelling
    // is handed on. The order in the line is name, duration, flag, blend-out type, blend-out time
    // and whether there is a target.
    void ConfigureCut(const char* cameraEntityName, float duration, bool flag, int32_t blendOutType, float blendOutTime,
                      EntityHandle* target) override
    {
        Log("cut %s %g %d %d %g %d", cameraEntityName, duration, flag, blendOutType, blendOutTime, target != nullptr);
    }
    void SetTarget(EntityHandle* target) override { Log("target %d", target != nullptr); }
    // Reports success with the identity, so a caller gets a usable matrix without any real camera.
    bool GetCameraMatrix(Matrix& out) const override
    {
        out = Matrix::Identity;
        return true;
    }

    // The arguments pass through C varargs, where bool becomes int and float becomes double; that
    // is why the formats use %d for flags and %g for times. A new call must match its format by
    // hand, and text past 127 characters is cut.
    template <typename... Args> void Log(const char* format, Args... args)
    {
        char line[128];
        std::snprintf(line, sizeof(line), format, args...);
        m_log.push_back(line);
    }
    int32_t m_type = ScriptCameraType::Flight;
    std::vector<std::string> m_log;
};

class RecordingWorldServices : public ScriptWorldServices {
public:
    // Any entity that is not null gets the same recorder, so this shows that a manager was passed
    // but not which one.
    ScriptCameraManager* GetCameraManager(Entity* manager) override { return manager != nullptr ? &m_camera : nullptr; }
    RecordingCamera m_camera;
};

// Separators go only between lines: "a" and "b" give "a; b", and an empty log gives empty text,
// which the camera test uses to say that nothing was asked for.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "; ") + line;
    return text;
}

// The module's global functions with a scene of plain entities ("Cam" found by lookup), a
// camera manager entity "mgr", a local player in slot 0 ("p") and recording sound and
// camera services.
class WorldBindingsTest : public BindingTest {
protected:
    // The base set-up comes first because the globals set at the end need a script state to live
    // in.
    void SetUp() override
    {
        BindingTest::SetUp();
        // Player tables are shared by the whole process, so entries from an earlier test must go
        // before this player registers.
        Player::ClearPlayerTables();
        InstallService(&ServiceTable::m_scriptGame, &m_game);
        InstallService(&ServiceTable::m_scriptWorld, &m_world);
        // The lookup flag is what sets the two entities apart: "Cam" can be found by name, while
        // the manager is reached through its handle in the global mgr.
        m_camera = Add("Cam", 1);
        m_manager = Add("Manager", 0);
        m_player.Initialize(Player::KindLocalHuman);
        // The type name has to match the one the bindings check for, as in the messages that say
        // expected 'EntityHandle *'. Scripts receive the handle, not the entity itself.
        SetGlobalObject("mgr", EntityHandle::Get(m_manager->GetEntityID()), "EntityHandle *");
        SetGlobalObject("cam", EntityHandle::Get(m_camera->GetEntityID()), "EntityHandle *");
        SetGlobalObject("p", &m_player, "Player *");
    }
    // The state closes while the services, handles and entities still exist, in case a script
    // value needs them on its way out. The services are then cleared because the recorders are
    // members of this fixture and die with it.
    void TearDown() override
    {
        BindingTest::TearDown();
        InstallService(&ServiceTable::m_scriptGame, nullptr);
        InstallService(&ServiceTable::m_scriptWorld, nullptr);
        Player::ClearPlayerTables();
        // The id is asked of the entity, so handles have to be cleared while m_entities still owns
        // live objects.
        for (auto& entity : m_entities)
            EntityHandle::ClearHandle(entity->GetEntityID());
    }
    // Builds a plain entity and makes it reachable both by handle and through the scene. The raw
    // pointer returned stays valid when more entities are added, because the vector moves only the
    // owning pointers.
    Entity* Add(const char* name, uint32_t lookup)
    {
        EntityData data;
        // Each entity gets an id made at run time, so no fixed ids need to be kept apart between
        // tests.
        DynamicEntityID::MakeDynamic(data.m_id);
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", name);
        data.m_lookupFlag = lookup;
        m_entities.push_back(std::make_unique<Entity>());
        m_entities.back()->Initialize(data);
        // Registration ties the id to this entity before the next line fetches the handle for that
        // id and gives it to the scene.
        EntityHandle::Register(m_entities.back().get(), data.m_id);
        SceneManager::Instance().AddEntity(EntityHandle::Get(data.m_id));
        return m_entities.back().get();
    }
    std::vector<std::unique_ptr<Entity>> m_entities;
    RecordingGameServices m_game;
    RecordingWorldServices m_world;
    Entity* m_camera = nullptr;
    Entity* m_manager = nullptr;
    Player m_player;
};

// Lua helpers run ahead of the snippets that need them. In row, 0 is right, 1 is up, 2 is look and
// any other number is the translation; the tests use 3. The %g format prints whole floats without
// decimals, so expected text can be as short as "1,0,0".
const char* const VectorText = "function xyzw(v) return string.format('%g,%g,%g,%g', v:GetX(), v:GetY(), v:GetZ(), "
                               "(v.GetW and v:GetW() or 0)) end\n"
                               "function xyz(v) return string.format('%g,%g,%g', v:GetX(), v:GetY(), v:GetZ()) end\n"
                               "function row(m, i) local v = Engine.Vector() "
                               "if i == 0 then m:GetRight(v) elseif i == 1 then m:GetUp(v) elseif i == 2 then "
                               "m:GetLook(v) else m:GetTranslation(v) end return xyz(v) end\n";

TEST_F(WorldBindingsTest, GettersAndCasts)
{
    // swig_equals compares the objects pointed to, since two calls may hand out separate Lua
    // values for one object. The single player answers for indices 0, 3 and 7 alike. A cast of nil
    // gives nil, but a number or a vector is an argument error, so only a null handle is
    // tolerated. Eval puts "error: " before a message, while Error, used further down, returns the
    // message bare.
    const SnippetCase cases[] = {
        {"swig_equals(Engine.GetSceneManager(), Engine.GetSceneManager())", "true"},
        {"swig_type(Engine.GetSceneManager())", "SceneManager *"},
        {"swig_equals(Engine.GetPlayer(0), p) and swig_equals(Engine.GetPlayer(3), p) and "
         "swig_equals(Engine.GetPlayer(7), p)",
         "true"},
        {"swig_type(Engine.GetInventoryDatabase()), swig_type(Engine.GetUILocalize())",
         "InventoryDatabase * UILocalize *"},
        {"swig_type(Engine.GetProgressionManager()), swig_type(Engine.GetStatsManager())",
         "ProgressionManager * StatsManager *"},
        // Outside an object script: no context objects, no game.
        {"Engine.GetCurrentEntity(), Engine.GetCurrentCharacterHandle(), Engine.GetCurrentStateMachine()",
         "nil nil nil"},
        {"Engine.GetReceiveEventArgs(), Engine.GetSendEventArgs(), Engine.GetGameEntityHandle()", "nil nil nil"},
        {"Engine.GetDeltaSeconds()", "0"},
        // Casts test the class: a plain entity is an Entity and nothing more.
        {"Engine.CastToEntity(cam):GetName()", "Cam"},
        {"Engine.CastToModelEntity(cam), Engine.CastToCharacterEntity(cam), Engine.CastToCollisionEntity(cam)",
         "nil nil nil"},
        {"Engine.CastToSoundEmitterEntity(cam), Engine.CastToInventoryEntity(cam), "
         "Engine.CastToCameraBehaviorEntity(cam)",
         "nil nil nil"},
        {"Engine.CastToEntity(nil), Engine.CastToModelEntity(nil), Engine.CastToFlightCharacterEntity(nil)",
         "nil nil nil"},
        {"Engine.GetParticleEmitterEntityByName('none'), Engine.GetParticleEmitterEntityByName(nil)", "nil nil"},
        // Argument errors.
        {"Engine.GetPlayer('x')", "error: Error in GetPlayer (arg 1), expected 'int' got 'string'"},
        {"Engine.GetSceneManager(1)", "error: Error in GetSceneManager expected 0..0 args, got 1"},
        {"Engine.CastToModelEntity(5)",
         "error: Error in CastToModelEntity (arg 1), expected 'EntityHandle *' got 'number'"},
        {"Engine.CastToModelEntity(Engine.Vector())",
         "error: Error in CastToModelEntity (arg 1), expected 'EntityHandle *' got 'Vector *'"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
}

// Results are written into an out vector or matrix given first, so most snippets create one, call
// the function and print what it holds. Angles are compared at three decimals to hide float
// remainders.
TEST_F(WorldBindingsTest, VectorAndMatrixArithmetic)
{
    // MakeARGB keeps the low 8 bits of each part and returns a signed number: 255,255,0,0 is
    // 0xFFFF0000, or -65536, and 257,0,511 packs as 1,0,255, giving 65536 + 255 = 65791.
    // Subtract(o, o, a) shows that an output may also be an input. Transform adds the translation,
    // 1+10, 2+20, 3+30, where Rotate leaves it out. Slerp at 0.25 between x 0 and x 10 gives 2.5.
    // Normalising a zero vector gives zero, with no division by its length.
    const SnippetCase cases[] = {
        {"Engine.MakeARGB(255, 255, 0, 0), Engine.MakeARGB(0, 1, 2, 3), Engine.MakeARGB(0, 256 + 1, 0, 511)",
         "-65536 66051 65791"},
        {"Engine.DotProduct(Engine.Vector(1, 2, 3), Engine.Vector(4, 5, 6))", "32"},
        {"Engine.Magnitude(Engine.Vector(3, 4, 0)), Engine.Distance(Engine.Vector(1, 1, 1), Engine.Vector(4, 5, 1)), "
         "Engine.DistanceSquared(Engine.Vector(1, 1, 1), Engine.Vector(4, 5, 1))",
         "5 5 25"},
        // CrossProduct keeps a's w: a is made with w 0 and the out vector had none of that.
        {"(function() local o = Engine.Vector() Engine.CrossProduct(o, Engine.Vector(1, 0, 0), Engine.Vector(0, 1, 0)) "
         "local w = Engine.Vector() Engine.Scale(w, o, 1) return xyz(o) end)()",
         "0,0,1"},
        {"(function() local a = Engine.Vector(1, 2, 3) local o = Engine.Vector(9, 9, 9) "
         "Engine.Add(o, a, a) local s = xyz(o) Engine.Subtract(o, o, a) s = s .. ' ' .. xyz(o) "
         "Engine.Scale(o, a, -2) return s .. ' ' .. xyz(o) end)()",
         "2,4,6 1,2,3 -2,-4,-6"},
        {"(function() local o = Engine.Vector(7, 7, 7) Engine.Normalize(o, Engine.Vector(0, 0, 0)) return xyz(o) "
         "end)()",
         "0,0,0"},
        {"(function() local o = Engine.Vector() Engine.Normalize(o, Engine.Vector(0, 3, 4)) return xyz(o) end)()",
         "0,0.6,0.8"},
        {"(function() local m = Engine.Matrix(Engine.Vector(10, 20, 30)) local o = Engine.Vector() "
         "Engine.Transform(o, Engine.Vector(1, 2, 3), m) local r = Engine.Vector() "
         "Engine.Rotate(r, Engine.Vector(1, 2, 3), m) return xyz(o) .. ' ' .. xyz(r) end)()",
         "11,22,33 1,2,3"},
        // A quarter turn about y twice is a half turn: x goes to -x.
        {"(function() local a, b = Engine.Matrix(), Engine.Matrix() Engine.RotationY(a, math.pi / 2) "
         "Engine.Multiply(b, a, a) local o = Engine.Vector() Engine.Rotate(o, Engine.Vector(1, 0, 0), b) "
         "return string.format('%.3f,%.3f,%.3f', o:GetX(), o:GetY(), o:GetZ()) end)()",
         "-1.000,0.000,0.000"},
        {"(function() local m, i, o = Engine.Matrix(Engine.Vector(1, 2, 3)), Engine.Matrix(), Engine.Matrix() "
         "Engine.Inverse(i, m) Engine.Multiply(o, m, i) return row(o, 3) end)()",
         "0,0,0"},
        {"(function() local m = Engine.Matrix() Engine.RotateFromTo(m, Engine.Vector(1, 0, 0), Engine.Vector(0, 1, 0)) "
         "local o = Engine.Vector() Engine.Rotate(o, Engine.Vector(1, 0, 0), m) "
         "return string.format('%.3f,%.3f,%.3f', o:GetX(), o:GetY(), o:GetZ()) end)()",
         "0.000,1.000,0.000"},
        {"(function() local o = Engine.Vector() "
         "Engine.Rotate(o, Engine.Vector(1, 0, 0), Engine.Vector(0, 1, 0), math.pi / 2) "
         "local m = Engine.Matrix() Engine.RotationY(m, math.pi / 2) local r = Engine.Vector() "
         "Engine.Rotate(r, Engine.Vector(1, 0, 0), m) "
         "return string.format('%.3f', Engine.Distance(o, r)) end)()",
         "0.000"},
        // Parallel directions give the identity.
        {"(function() local m = Engine.Matrix() Engine.RotateFromTo(m, Engine.Vector(0, 2, 0), Engine.Vector(0, 1, 0)) "
         "return row(m, 0) .. ' ' .. row(m, 3) end)()",
         "1,0,0 0,0,0"},
        {"(function() local a, b, o = Engine.Matrix(Engine.Vector(0, 0, 0)), Engine.Matrix(Engine.Vector(10, 0, 0)), "
         "Engine.Matrix() Engine.SlerpMatrices(o, a, b, 0.25) return row(o, 3) end)()",
         "2.5,0,0"},
        {"(function() local v, m = Engine.Vector(), Engine.Matrix() Engine.CopyVector(v, Engine.Vector(1, 2, 3)) "
         "Engine.CopyMatrix(m, Engine.Matrix(v)) return xyz(v) .. ' ' .. row(m, 3) end)()",
         "1,2,3 1,2,3"},
        // Without a viewport the screen functions leave every component of the out vector.
        {"(function() local o = Engine.Vector(5, 6, 7) Engine.ProjectToScreenCoords(o, Engine.Vector(1, 1, 1), 0) "
         "Engine.UnprojectScreenCoords(o, 1, 2, 0) Engine.Unproject(o, Engine.Vector(), 0) return xyz(o) end)()",
         "5,6,7"},
        // Out-parameters given as nil are not written.
        {"(function() Engine.Add(nil, Engine.Vector(), Engine.Vector()) Engine.Multiply(nil, Engine.Matrix(), "
         "Engine.Matrix()) Engine.RotationX(nil, 1) return 'ok' end)()",
         "ok"},
        // Inputs are references: nil is refused.
        {"Engine.DotProduct(nil, Engine.Vector())",
         "error: Error in DotProduct (arg 1), expected 'Vector const &' got 'nil'"},
        {"Engine.Transform(Engine.Vector(), Engine.Vector(), Engine.Vector())",
         "error: Error in Transform (arg 3), expected 'Matrix *' got 'Vector *'"},
        {"Engine.Rotate(Engine.Vector(), Engine.Vector())",
         "error: Wrong arguments for overloaded function 'Rotate'\n"
         "  Possible C/C++ prototypes are:\n"
         "    Rotate(Vector *,Vector const &,Matrix const &)\n"
         "    Rotate(Vector *,Vector const &,Vector const &,float)\n"},
    };
    // VectorText defines xyz and row afresh for each case, so the snippets can call them without
    // defining anything.
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code, VectorText), c.m_expected) << c.m_code;
}

// A fade-in is two requests: the sound starts at volume 0.001, then the handle it returned is
// faded up to 1. A fade-out goes to volume 0.
TEST_F(WorldBindingsTest, SoundFadesTakeTheirDefaults)
{
    // Leaving out the last arguments must log the same line as writing 1 and 0.3. Four arguments
    // fit both forms, so the second one decides: nil in ('Boom', nil, 50, 3) means a position, and
    // the string in ('Bank', 'Hit', nil, 20) means an event. A nil position is logged as 0,0,0.
    const SnippetCase cases[] = {
        {"Engine.FadeIn3DSound('Boom', Engine.Vector(1, 2, 3), 50)",
         "play Boom - 1,2,3 r50 i1 v0.001; fade in 7 1 0.3"},
        {"Engine.FadeIn3DSound('Boom', Engine.Vector(1, 2, 3), 50, 1, 0.3)",
         "play Boom - 1,2,3 r50 i1 v0.001; fade in 7 1 0.3"},
        {"Engine.FadeIn3DSound('Boom', nil, 50, 3)", "play Boom - 0,0,0 r50 i3 v0.001; fade in 7 1 0.3"},
        // Four arguments with a string second: the event form.
        {"Engine.FadeIn3DSound('Bank', 'Hit', nil, 20)", "play Bank Hit 0,0,0 r20 i1 v0.001; fade in 7 1 0.3"},
        {"Engine.FadeIn3DSound('Bank', 'Hit', Engine.Vector(1, 1, 1), 20, 2, 1.5)",
         "play Bank Hit 1,1,1 r20 i2 v0.001; fade in 7 1 1.5"},
        {"Engine.FadeOutSound(7)", "fade out 7 0 0.3"},
        {"Engine.FadeOutSound(7, 2)", "fade out 7 0 2"},
    };
    for (const SnippetCase& c : cases) {
        // Without this, each case would also see the lines of the cases before it.
        m_game.m_log.clear();
        ASSERT_EQ(Error(c.m_code), "") << c.m_code;
        EXPECT_EQ(Joined(m_game.m_log), c.m_expected) << c.m_code;
    }
    // The script must get back the handle that PlaySound returned.
    EXPECT_EQ(Eval("Engine.FadeIn3DSound('Boom', Engine.Vector(), 1)"), "7");
    // A negative handle or iteration count is refused instead of wrapping round to a large
    // unsigned number. A call with too few arguments for any form lists all six prototypes.
    const SnippetCase errors[] = {
        {"Engine.FadeOutSound(-1)", "number must not be negative"},
        {"Engine.FadeOutSound('x')", "Error in FadeOutSound (arg 1), expected 'SoundHandle' got 'string'"},
        {"Engine.SetSoundPosition(1, 2)", "Error in SetSoundPosition (arg 2), expected 'Vector const *' got 'number'"},
        {"Engine.FadeIn3DSound('a', nil, 1, -2)", "number must not be negative"},
        {"Engine.FadeIn3DSound('a', nil)",
         "Wrong arguments for overloaded function 'FadeIn3DSound'\n"
         "  Possible C/C++ prototypes are:\n"
         "    FadeIn3DSound(char const *,Vector const *,float,uint32,float)\n"
         "    FadeIn3DSound(char const *,Vector const *,float,uint32)\n"
         "    FadeIn3DSound(char const *,Vector const *,float)\n"
         "    FadeIn3DSound(char const *,char const *,Vector const *,float,uint32,float)\n"
         "    FadeIn3DSound(char const *,char const *,Vector const *,float,uint32)\n"
         "    FadeIn3DSound(char const *,char const *,Vector const *,float)\n"},
    };
    for (const SnippetCase& c : errors)
        EXPECT_EQ(Error(c.m_code), c.m_expected) << c.m_code;
    // The position is a pointer parameter, so nil is accepted here, unlike the reference
    // parameters of DotProduct. Only the absence of an error is checked.
    EXPECT_EQ(Error("Engine.SetSoundPosition(7, Engine.Vector()) Engine.SetSoundPosition(7, nil)"), "");
}

TEST_F(WorldBindingsTest, CameraSwitchesTakeTheirDefaults)
{
    // Read as: a cut to Cam with duration -1, flag set, blend-out type 0 and time 0, with a
    // target; then a switch to behaviour 4 with flag set, blend type 0 and time 0.
    const char* const defaults = "cut Cam -1 1 0 0 1; behavior 4 1 0 0";
    // The cut is configured before the behaviour changes. In the third case 2 and 0.5 are the
    // blend in and go to the behaviour line, while 1, 0.25 and the duration 3 go to the cut line.
    // Lookup by name ignores case, so 'cam' finds Cam, and an unknown name asks nothing of the
    // camera and raises no error. The combat cameras set their targets first and then switch.
    const SnippetCase cases[] = {
        {"Engine.DoCameraCut(mgr, 'Cam', cam)", defaults},
        {"Engine.DoCameraCut(mgr, 'cam', cam, Engine.BlendType_None, 0, Engine.BlendType_None, 0, -1, false, true, "
         "nil)",
         "cut cam -1 1 0 0 1; behavior 4 1 0 0"},
        {"Engine.DoCameraCut(mgr, 'Cam', nil, 2, 0.5, 1, 0.25, 3)", "cut Cam 3 1 1 0.25 0; behavior 4 1 2 0.5"},
        {"Engine.DoCameraCut(mgr, 'Nobody', cam)", ""},
        {"Engine.EnableCombatCamera(true, mgr, cam)", "targets 5 1 0; behavior 5 1 0 0"},
        {"Engine.EnableCombatCamera2(true, mgr, cam, cam, 2, 1, false)", "targets 6 1 1; behavior 6 0 2 1"},
    };
    for (const SnippetCase& c : cases) {
        m_world.m_camera.m_log.clear();
        // The recorder remembers the last type set, so it is put back to let each case start from
        // the same behaviour.
        m_world.m_camera.m_type = ScriptCameraType::Flight;
        ASSERT_EQ(Error(c.m_code), "") << c.m_code;
        EXPECT_EQ(Joined(m_world.m_camera.m_log), c.m_expected) << c.m_code;
    }
    // Position 0 means the message starts with this text; the list of prototypes after it is left
    // out of the check.
    EXPECT_EQ(Error("Engine.DoCameraCut(mgr, 'Cam')").find("Wrong arguments for overloaded function 'DoCameraCut'\n"),
              0u);
    // When the argument count fits a form but a type does not, the message names the argument
    // instead of listing prototypes.
    EXPECT_EQ(Error("Engine.DoCameraCut(mgr, 'Cam', cam, 'x')"),
              "Error in DoCameraCut (arg 4), expected 'CameraBlendType' got 'string'");
    // With a single signature, a wrong count is reported as a range, here exactly six.
    EXPECT_EQ(Error("Engine.EnableRegionCamera(true, mgr, cam, 0, 0)").substr(0, 57),
              "Error in EnableRegionCamera expected 6..6 args, got 5");
}

TEST_F(WorldBindingsTest, RegistryValuesAndPaths)
{
    Registry& registry = GetRegistry();
    // The folder and the value name are given apart here; the path functions below split one
    // string at a backslash to find the same value.
    registry.FindOrCreateValue("Bindings\\Test", "Number")->SetInt(42);
    registry.FindOrCreateValue("Bindings\\Test", "Text")->SetString("hello");
    // The first case must stay ahead of the handle case, which overwrites Number and leaves text
    // in it; the registry is not reset between cases. One handle takes each type in turn, so every
    // result is saved in a local before the next write. Writing 9.7 as an int stores 9. A missing
    // value gives the default passed in, or else false or nil for the bool and string readers.
    const SnippetCase cases[] = {
        {"Engine.GetRegistryInt('Bindings\\\\Test\\\\Number'), Engine.GetRegistryInt('Bindings\\\\Test\\\\Missing', 7)",
         "42 7"},
        {"Engine.GetRegistryString('Bindings\\\\Test\\\\Text'), Engine.GetRegistryString('Bindings\\\\Test\\\\None')",
         "hello nil"},
        {"Engine.GetRegistryBool('Bindings\\\\Test\\\\None'), Engine.GetRegistryFloat('Bindings\\\\Test\\\\None', 1.5)",
         "false 1.5"},
        // A path without a backslash gives the default.
        {"Engine.GetRegistryInt('Number', 3), Engine.GetRegistryString('Text', 'd')", "3 d"},
        {"(function() local h = Engine.GetRegistry():GetHandle('Bindings\\\\Test\\\\Number') "
         "Engine.SetRegistryValueInt(h, 9.7) local a = Engine.GetRegistryHandleInt(h) "
         "Engine.SetRegistryValueFloat(h, 2.5) local b = Engine.GetRegistryHandleFloat(h) "
         "Engine.SetRegistryValueBOOL(h, true) local c = Engine.GetRegistryHandleBool(h) "
         "Engine.SetRegistryValueString(h, 'x') return a, b, c, Engine.GetRegistryHandleString(h) end)()",
         "9 2.5 true x"},
        {"Engine.GetRegistryHandleInt(nil), Engine.GetRegistryHandleString(nil)", "0 nil"},
        {"Engine.GetRegistryInt()",
         "error: Wrong arguments for overloaded function 'GetRegistryInt'\n"
         "  Possible C/C++ prototypes are:\n"
         "    GetRegistryInt(char const *,int)\n"
         "    GetRegistryInt(char const *)\n"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
}

// With no collision world, spawn points or devices set up by this fixture, most queries are
// checked for their quiet answer: nil, false or 0, with out vectors left at their old values.
TEST_F(WorldBindingsTest, WorldQueriesAndDevices)
{
    // Two nil handles do not count as the same entity. The missed ray prints two spaces after nil
    // because the bone name between them is empty. The box is hit by the segment along x at y 0
    // and missed at y 3, and a nil box is a miss. CastCollisionRay takes five or six arguments, so
    // four or seven list the prototypes, while a string as the third of five names that argument.
    // SetTriggerLock wants a real boolean and refuses 1.
    const SnippetCase cases[] = {
        {"Engine.IsSameEntityHandle(cam, cam), Engine.IsSameEntityHandle(cam, mgr), Engine.IsSameEntityHandle(cam, "
         "nil)",
         "true false false"},
        {"Engine.IsSameEntityHandle(nil, nil)", "false"},
        // A ray that hits nothing empties the bone name and writes nothing.
        {"(function() local p, n = Engine.Vector(1, 1, 1), Engine.Vector(2, 2, 2) "
         "local hit = Engine.CastCollisionRay(Engine.Vector(), Engine.Vector(0, 0, 1), 10, p, n) "
         "return hit, Engine.GetLastCollisionBoneName(), xyz(p), xyz(n) end)()",
         "nil  1,1,1 2,2,2"},
        {"Engine.CastCollisionRay(Engine.Vector(), Engine.Vector(0, 0, 1), 10, nil, nil, 'Terrain')", "nil"},
        {"Engine.GetDistanceBetween(Engine.CastToEntity(cam), nil), Engine.GetDistanceToPoint(nil, Engine.Vector())",
         "0 0"},
        {"(function() local v = Engine.Vector(4, 4, 4) return Engine.GetRandomSpawnPoint(v), xyz(v) end)()",
         "false 4,4,4"},
        // The keyboard and the mouse are always there.
        {"Engine.GetNumJoysticks(), Engine.GetNumKeyboards(), Engine.GetNumMice()", "0 1 1"},
        {"Engine.GetNaturalInputJointX(1, 2), Engine.GetNaturalInputJointConfidence(0, 0)", "0 0"},
        {"Engine.GetInputKeyDown('NoSuchAction', 0), Engine.GetInputKeyPressed('Fire', 5, true), "
         "Engine.GetInputKeyReleased('Fire', -1)",
         "false false false"},
        {"Engine.GetPlayerKeyDown('Fire', p), Engine.GetPlayerKeyPressed('Fire', p), Engine.GetPlayerKeyUpTime('Fire', "
         "nil)",
         "false false 0"},
        {"Engine.GetInput(0), Engine.GetScreenPointerPosition('Pointer', p, Engine.Vector())", "nil false"},
        {"(function() local v = Engine.Vector(9, 9, 9) Engine.GetNoiseVector(v, Engine.Vector(0, 0, 0)) "
         "return xyz(v) end)()",
         "0,0,0"},
        {"Engine.RayIntersectsOBB(Engine.Vector(0, 0, 0), Engine.Vector(1, 1, 1), Engine.Vector(-5, 0, 0), "
         "Engine.Vector(5, 0, 0), Engine.Matrix(Engine.Vector(0, 0, 0))), "
         "Engine.RayIntersectsOBB(Engine.Vector(0, 0, 0), Engine.Vector(1, 1, 1), Engine.Vector(-5, 3, 0), "
         "Engine.Vector(5, 3, 0), Engine.Matrix(Engine.Vector(0, 0, 0))), "
         "Engine.RayIntersectsOBB(nil, nil, Engine.Vector(), Engine.Vector(), nil)",
         "true false false"},
        {"Engine.GetNaturalInputJointX('x', 1)",
         "error: Error in GetNaturalInputJointX (arg 1), expected 'int' got 'string'"},
        {"Engine.GetRandomSpawnPoint(Engine.Vector(), 1)",
         "error: Error in GetRandomSpawnPoint (arg 2), expected 'SpawnGroupId' got 'number'"},
        {"Engine.CastCollisionRay(Engine.Vector(), Engine.Vector(), 1, nil)",
         "error: Wrong arguments for overloaded function 'CastCollisionRay'\n"
         "  Possible C/C++ prototypes are:\n"
         "    CastCollisionRay(Vector const &,Vector const &,float const,Vector *,Vector *,char const *)\n"
         "    CastCollisionRay(Vector const &,Vector const &,float const,Vector *,Vector *)\n"},
        {"Engine.CastCollisionRay(Engine.Vector(), Engine.Vector(), 1, nil, nil, 'All', 1)",
         "error: Wrong arguments for overloaded function 'CastCollisionRay'\n"
         "  Possible C/C++ prototypes are:\n"
         "    CastCollisionRay(Vector const &,Vector const &,float const,Vector *,Vector *,char const *)\n"
         "    CastCollisionRay(Vector const &,Vector const &,float const,Vector *,Vector *)\n"},
        {"Engine.CastCollisionRay(Engine.Vector(), Engine.Vector(), 'x', nil, nil)",
         "error: Error in CastCollisionRay (arg 3), expected 'float const' got 'string'"},
        {"Engine.SetTriggerLock(1)", "error: Error in SetTriggerLock (arg 1), expected 'bool' got 'number'"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code, VectorText), c.m_expected) << c.m_code;
    // The lock is set from Lua and read back in C++, to show that both sides share one flag.
    // Ending with false leaves it unlocked for the tests that follow.
    ASSERT_EQ(Error("Engine.SetTriggerLock(true)"), "");
    EXPECT_TRUE(ScriptGlobals::IsTriggerLocked());
    ASSERT_EQ(Error("Engine.SetTriggerLock(false)"), "");
    EXPECT_FALSE(ScriptGlobals::IsTriggerLocked());
}

} // namespace
