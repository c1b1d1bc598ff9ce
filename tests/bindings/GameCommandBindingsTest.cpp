/*
 * Checks the free functions of the Lua module, from save data and sounds to text formats and the
 * reticle, by evaluating snippets and comparing the resulting text. Recording classes take the
 * place of the game object, the sounds and the store client, so a test can also see which calls a
 * binding passed on, with which values, and which it held back. The fixture installs the game and
 * sound recorders and publishes an entity, its handle and a player as Lua globals.
 */
#include "BindingTestSupport.h"

#include "characters/Player.h"
#include "core/DynamicEntityID.h"
#include "engine/app/GameApplication.h"
#include "engine/app/GameLocale.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/services/ServiceTable.h"
#include "gameplay/PickupEntity.h"
#include "gameplay/PlacementEntities.h"
#include "platform/os/Locale.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StorePlatform.h"
#include "render/EffectList.h"
#include "script/ScriptWorldServices.h"
#include "ui/UIManager.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A game object that records the save calls scripts make.
class RecordingGame : public GameApplication {
public:
    void RestoreSaveData(uint32_t force) override { m_restores.push_back(force); }
    void SetInputPrimaryUserIndex(int32_t user) override { m_user = user; }
    int32_t GetInputPrimaryUserIndex() const override { return m_user; }
    // Each slot gets a non-empty name and a time of at least 100 for the slots in use, so an empty
    // name or a 0 in a script result shows that the binding answered without asking the game.
    const char* GetSaveHeaderMissionName(int32_t slot) const override { return slot == 0 ? "Sector_1" : "Other"; }
    int32_t GetSaveHeaderTotalPlayTime(int32_t slot) const override { return 100 + slot; }
    void ClearSaveHeader(int32_t slot) override { m_cleared.push_back(slot); }

    std::vector<uint32_t> m_restores;
    std::vector<int32_t> m_cleared;
    int32_t m_user = 0;
};

// Sounds that record what they were asked to play; each play answers handle 7.
class RecordingSounds : public ScriptGameServices {
public:
    // Writes one line per play: name, event, iterations, volume, radius, outer radius, Doppler
    // level and 2d or 3d. A missing event prints as "-", so it can't be taken for an empty name.
    uint32_t PlaySound(const char* name, const ScriptSoundParams& params) override
    {
        char text[160];
        std::snprintf(text, sizeof(text), "%s %s %d %g %g %g %g %s", name,
                      params.m_eventName != nullptr ? params.m_eventName : "-", params.m_iterations,
                      static_cast<double>(params.m_volume), static_cast<double>(params.m_radius),
                      static_cast<double>(params.m_outerRadius), static_cast<double>(params.m_dopplerLevel),
                      params.m_attached ? "3d" : "2d");
        m_plays.push_back(text);
        return 7;
    }
    void StopSound(uint32_t handle) override { m_stops.push_back(handle); }

    std::vector<std::string> m_plays;
    std::vector<uint32_t> m_stops;
};

// A user in the United Kingdom: dates day/month/year with a slash.
class BritishUser : public platform::LocaleSource {
public:
    platform::LANGID GetLanguageId() const override { return 0x0809; }
    bool GetInfo(platform::LCTYPE type, char* data, int size) const override
    {
        (void)type, (void)data, (void)size;
        // No locale details are supplied, so the formats have to follow from the language id
        // alone.
        return false;
    }
};

// A running store client whose overlay records the pages it was asked to open.
class OverlayStore : public platform::StorePlatform, public ISteamFriends {
public:
    bool Init() override { return true; }
    void RunCallbacks() override { }
    void Shutdown() override { }
    void SetWarningMessageHook(WarningMessageHook hook) override { (void)hook; }
    void SetOverlayNotificationPosition(int position) override { (void)position; }
    std::string GetUserDataFolder() const override { return ""; }
    bool IsLoggedOn() const override { return true; }
    uint64_t GetUserId() const override { return 1; }
    void SetMiniDumpComment(const char* comment) override { (void)comment; }
    bool WriteMiniDump(uint32_t code, void* info, uint32_t buildId) override
    {
        (void)code, (void)info, (void)buildId;
        return false;
    }
    const char* GetLastMiniDumpPath() const override { return ""; }
    // The store is its own friends interface, so an overlay request made through it lands in
    // m_pages.
    ISteamFriends* GetSteamFriends() override { return this; }

    const char* GetFriendPersonaName(uint64_t userId) override
    {
        (void)userId;
        return "";
    }
    void ActivateGameOverlayToUser(const char* dialog, uint64_t userId) override { (void)dialog, (void)userId; }
    void ActivateGameOverlay(const char* dialog) override { m_pages.push_back(dialog); }

    std::vector<std::string> m_pages;
};

// The module over a plain entity ("handle", "entity"), a player, a recording game object and
// recording sounds.
class GameCommandBindingsTest : public BindingTest {
protected:
    // The game recorder goes in after the base services, so it is the one that m_game ends up
    // with.
    void InstallServices() override
    {
        BindingTest::InstallServices();
        m_slots.Install(&ServiceTable::m_game, &m_game);
    }

    // The id is made before the entity is initialised and registered, as both steps use it. The
    // effect list and the player tables are emptied first: one test relies on the first effect id
    // being 1. "handle" and "entity" lead to the same object in two forms, which lets the overload
    // tests tell a handle from a bare entity.
    void SetUp() override
    {
        BindingTest::SetUp();
        EffectList::ResetForTests();
        InstallService(&ServiceTable::m_scriptGame, &m_sounds);
        Player::ClearPlayerTables();
        m_player.Initialize(Player::KindLocalHuman);
        EntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        m_entity.Initialize(data);
        SetGlobalObject("handle", EntityHandle::Register(&m_entity, data.m_id), "EntityHandle *");
        SetGlobalObject("entity", &m_entity, "Entity *");
        SetGlobalObject("player", &m_player, "Player *");
    }

    // The sounds, the entity and the player are members that die with the fixture, so the global
    // tables that point to them are cleared here.
    void TearDown() override
    {
        BindingTest::TearDown();
        InstallService(&ServiceTable::m_scriptGame, nullptr);
        EntityHandle::ClearHandle(m_entity.GetEntityID());
        Player::ClearPlayerTables();
        EffectList::ResetForTests();
    }

    void ExpectCases(std::initializer_list<SnippetCase> cases)
    {
        for (const SnippetCase& c : cases)
            EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    }

    RecordingGame m_game;
    RecordingSounds m_sounds;
    Entity m_entity;
    Player m_player;
};

// Overloads are chosen by argument count and then by type. A nil first argument is accepted, a 5
// fits none of the earlier forms, and a third argument fits no form, so the prototypes are listed.
TEST_F(GameCommandBindingsTest, LuaObjectNamesDispatchOnTheFirstArgument)
{
    ExpectCases({
        {"Engine.GetLuaObjectName(handle, 'x'), Engine.GetLuaObjectName(entity, 'x'), "
         "Engine.GetLuaObjectName(player, 'x'), Engine.GetLuaObjectName(nil, 'x')",
         "nil nil nil nil"},
        // Anything else reaches the last form, which raises its own argument error.
        {"Engine.GetLuaObjectName(5, 'x')",
         "error: Error in GetLuaObjectName (arg 1), expected 'State *' got 'number'"},
        {"Engine.GetLuaObjectName(handle, 'x', 1)",
         "error: Wrong arguments for overloaded function 'GetLuaObjectName'\n  Possible C/C++ prototypes are:\n"
         "    GetLuaObjectName(EntityHandle *,char const *)\n"
         "    GetLuaObjectName(Entity *,char const *)\n"
         "    GetLuaObjectName(Player *,char const *)\n"
         "    GetLuaObjectName(State *,char const *)\n"},
        // Outside an object script no entity is current.
        {"Engine.GetCurrentEntityHandle(), Engine.GetCurrentScriptEntityHandle()", "nil nil"},
        {"Engine.IsPickupEntity(handle), Engine.IsPickupEntity(nil), Engine.CastToSpawnPointEntity(handle)",
         "false false nil"},
        {"Engine.IsPickupEntity(5)", "error: Error in IsPickupEntity (arg 1), expected 'EntityHandle *' got 'number'"},
    });
}

TEST_F(GameCommandBindingsTest, PickupsAndSpawnPointsAreTestedByClass)
{
    PickupEntity pickup;
    SpawnPointEntity spawn;
    EntityID pickupId;
    EntityID spawnId;
    DynamicEntityID::MakeDynamic(pickupId);
    DynamicEntityID::MakeDynamic(spawnId);
    SetGlobalObject("pickup", EntityHandle::Register(&pickup, pickupId), "EntityHandle *");
    SetGlobalObject("spawn", EntityHandle::Register(&spawn, spawnId), "EntityHandle *");
    ExpectCases({
        {"Engine.IsPickupEntity(pickup), Engine.IsPickupEntity(spawn), Engine.CastToSpawnPointEntity(pickup)",
         "true false nil"},
        // A bare value: no methods.
        {"swig_type(Engine.CastToSpawnPointEntity(spawn)), getmetatable(Engine.CastToSpawnPointEntity(spawn))",
         "SpawnPointEntity * nil"},
    });
    // The Lua globals keep their handles after this, so the last check shows that a cleared handle
    // gives false and nil rather than an error.
    EntityHandle::ClearHandle(pickupId);
    EntityHandle::ClearHandle(spawnId);
    EXPECT_EQ(Eval("Engine.IsPickupEntity(pickup), Engine.CastToSpawnPointEntity(spawn)"), "false nil");
}

// RestoreSaveData returns no value. Lua turns such a call into nil inside a list but into nothing
// at its end, so three calls print "nil nil". In the header row, slots -1 and 5 give empty names,
// hence the run of three spaces before 104, which is 100 + slot 4. The local player exists but has
// no character, so that call gives nil.
TEST_F(GameCommandBindingsTest, TheGameObjectsSaveRowsForwardWithTheirDefaults)
{
    ExpectCases({
        {"Engine.RestoreSaveData(), Engine.RestoreSaveData(true), Engine.RestoreSaveData(false)", "nil nil"},
        {"Engine.RestoreSaveData(1)", "error: Error in RestoreSaveData (arg 1), expected 'bool' got 'number'"},
        {"Engine.RestoreSaveData(true, true)",
         "error: Wrong arguments for overloaded function 'RestoreSaveData'\n  Possible C/C++ prototypes are:\n"
         "    RestoreSaveData(bool)\n    RestoreSaveData()\n"},
        // Slots outside the five headers never reach the game.
        {"Engine.GetSaveHeaderMissionName(0), Engine.GetSaveHeaderMissionName(-1), "
         "Engine.GetSaveHeaderMissionName(5), Engine.GetSaveHeaderTotalPlayTime(4), "
         "Engine.GetSaveHeaderTotalPlayTime(2^31)",
         "Sector_1   104 0"},
        {"(function() Engine.ClearSaveHeader(3) Engine.ClearSaveHeader(-1) Engine.ClearSaveHeader(5) end)()", ""},
        {"(function() Engine.SetInputPrimaryUserIndex(2) return Engine.GetInputPrimaryUserIndex() end)()", "2"},
        {"Engine.GetLocalPlayerCharacter(), Engine.CreateEntityFromTemplate('None', 'New'), "
         "Engine.CreateEntityFromTemplate(nil, nil, nil)",
         "nil nil nil"},
    });
    // Without an argument nothing is forced.
    EXPECT_EQ(m_game.m_restores, (std::vector<uint32_t>{0, 1, 0}));
    // The clears of -1 and 5 were held back, so just the 3 arrived.
    EXPECT_EQ(m_game.m_cleared, std::vector<int32_t>{3});
}

// Effects of different kinds share one row of ids, so asking for id 1 as a trail gives nil
// although a beam has it. An id of 0 means that no effect was made.
TEST_F(GameCommandBindingsTest, CodeEffectIdsStartAtOneAndKeepTheirKind)
{
    ExpectCases({
        {"Engine.CreateBeamEffect(Engine.Vector(0, 0, 0), Engine.Vector(0, 0, 10), 1)", "1"},
        {"swig_type(Engine.GetBeamEffect(1)), Engine.GetTrailEffect(1), Engine.GetBeamEffect(2), "
         "Engine.GetBeamEffect(0)",
         "BeamEffect * nil nil nil"},
        {"Engine.CreateParticleEffect('None', Engine.Matrix(Engine.Vector())), Engine.CreateBeamEffect(nil, nil, 1), "
         "Engine.CreateParticleEffect(nil, nil)",
         "0 0 0"},
        {"(function() Engine.StopParticleEffect(99) Engine.SetParticleEffectTrackingData(99, handle, 'b') end)()", ""},
    });
    ASSERT_NE(EffectList::Instance().Find(1), nullptr);
    EXPECT_FALSE(EffectList::Instance().Find(1)->IsFinished());
    EXPECT_EQ(Eval("Engine.StopParticleEffect(1)"), "");
    // A stopped effect leaves the list in the update and end-of-frame pass, not in the stop
    // itself; a time step of 0 is enough.
    EffectList::Instance().Update(0.0f);
    EffectList::Instance().EndFrame();
    EXPECT_EQ(Eval("Engine.GetBeamEffect(1)"), "nil");
}

// select('#', ...) counts returned values even when they are nil, which shows that these functions
// give two results with nothing found. The extra parentheses around a call cut it to its first
// value. For this plain entity GetFacingDirection gives back the vector passed in.
TEST_F(GameCommandBindingsTest, TargetingWithoutEnemiesGivesNeutralResults)
{
    ExpectCases({
        {"Engine.GetEnemiesUnderReticule(handle, 3, 100, 0.5)", "nil nil nil nil"},
        {"Engine.GetEnemyUnderReticule(nil, 100, 0.5), Engine.IsEnemyUnderReticule(handle, handle, 10, 1)",
         "nil false"},
        {"select('#', Engine.GetClosestEnemyInFrontOfMe(handle, 0.5)), (Engine.GetClosestEnemyInFrontOfMe(nil, 0.5))",
         "2 nil"},
        {"select('#', Engine.GetClosestEnemyInFiringCone(handle, 1, 3, 100, Engine.Vector(0, 0, 1), 0.5))", "2"},
        {"Engine.GetClosestCharacterEntityByType(nil, 10), Engine.GetTargetAimPoint(nil, nil, 10, 5, nil)",
         "nil false"},
        {"(function() local v = Engine.GetFacingDirection(handle, Engine.Vector(1, 2, 3)) "
         "return swig_type(v), v:GetX(), v:GetY(), v:GetZ() end)()",
         "Vector * 1 2 3"},
    });
}

// The text '2' counts as a number in Lua, so it selects the iterations form, while 'Boom' selects
// the event form. Values left out arrive as 1 for the iterations and -1 for the rest: the call
// ending in 100 sets the outer radius and leaves the Doppler level at -1. A handle makes the sound
// 3d, nil makes it 2d. The form with two texts returns nothing and plays nothing.
TEST_F(GameCommandBindingsTest, PlaySoundTakesTheIterationsFormForANumericThirdArgument)
{
    ExpectCases({
        {"Engine.PlaySound('Hit', nil, '2', 1, 0.5, 10, 0)", "7"},
        {"Engine.PlaySound('Hit', nil, 'Boom', 3, 0.5, 10, 100)", "7"},
        {"Engine.PlaySound('Hit', handle, 'Boom')", "7"},
        {"select('#', Engine.PlaySound('Hit', 'two texts'))", "0"},
        {"Engine.PlaySound('Hit', nil, {}, 1, 1, 1, 1)",
         "error: Error in PlaySound (arg 3), expected 'char const *' got 'table'"},
        {"Engine.PlaySound('Hit')",
         "error: Wrong arguments for overloaded function 'PlaySound'\n  Possible C/C++ prototypes are:\n"
         "    PlaySound(char const *,char const *)\n"
         "    PlaySound(char const *,EntityHandle *,int,float,float,float,float)\n"
         "    PlaySound(char const *,EntityHandle *,char const *,int,float,float,float,float)\n"
         "    PlaySound(char const *,EntityHandle *,char const *,int,float,float,float)\n"
         "    PlaySound(char const *,EntityHandle *,char const *,int,float,float)\n"
         "    PlaySound(char const *,EntityHandle *,char const *,int,float)\n"
         "    PlaySound(char const *,EntityHandle *,char const *,int)\n"
         "    PlaySound(char const *,EntityHandle *,char const *)\n"},
        // Handles are unsigned: a negative one is refused, 0 stops nothing.
        {"Engine.StopSound(-1)", "error: number must not be negative"},
        {"Engine.StopSound(0), Engine.StopSound(7), Engine.IsSoundPlaying(0)", "nil nil false"},
    });
    EXPECT_EQ(m_sounds.m_plays,
              (std::vector<std::string>{"Hit - 2 1 0.5 10 0 2d", "Hit Boom 3 0.5 10 100 -1 2d",
                                        "Hit Boom 1 -1 -1 -1 -1 3d"}));
    EXPECT_EQ(m_sounds.m_stops, std::vector<uint32_t>{7});
}

// The second argument of BitwiseAND is a bit number, not a mask: 5 is binary 101, so bit 2 is set
// and bit 1 isn't, and 34 wraps around 32 to bit 2. FormatDate takes month, day, year. FormatTime2
// takes seconds: 65 is 1 minute 5 seconds, shown without the hours when 2 is passed.
TEST_F(GameCommandBindingsTest, BitsFormatsAndTheRowsThatOnlyAccept)
{
    BritishUser user;
    platform::SetLocaleSource(&user);
    int32_t language = 0;
    int32_t locale = 0;
    // The locale is determined again after each change of the source, here and at the end, so that
    // the formats follow it. The source is taken out before user goes out of scope.
    GameLocale::DetermineUserLocale(language, locale);
    ExpectCases({
        {"Engine.BitwiseAND(5, 2), Engine.BitwiseAND(5, 1), Engine.BitwiseAND(5, 34), Engine.BitwiseAND(2^31, 31)",
         "true false true true"},
        {"Engine.BitwiseAND(-1, 0)", "error: number must not be negative"},
        {"Engine.FormatDate(12, 31, 2010), Engine.FormatNumber(1234.5), Engine.FormatNumber(1234.5, false)",
         "31/12/2010 1,234.50 1,234"},
        {"Engine.FormatTime(13, 5, 0, 0), Engine.FormatTime2(65), Engine.FormatTime2(65, 2)",
         "13:05:00 00:01:05 01:05"},
        {"Engine.FormatTime(1, 2, 3, 4, 'x')",
         "error: Error in FormatTime (arg 5), expected 'TimeFormat' got 'string'"},
        {"(function() Engine.MuteSystemBGM(true) Engine.AssertPC(false, 'm') Engine.PrintPC('p') "
         "Engine.DisplayOutput('d') return Engine.IsSystemBGMPlaying() end)()",
         "false"},
    });
    platform::SetLocaleSource(nullptr);
    GameLocale::DetermineUserLocale(language, locale);
}

// Of the 30 letters passed, 19 are kept. Switching the lock off empties both names as well, so the
// next lock can't inherit them.
TEST_F(GameCommandBindingsTest, TheSoftLockKeepsNineteenCharactersOfEachName)
{
    UIReticle& reticle = *UIManager::Instance().GetReticle();
    ExpectCases({
        {"(function() Engine.Reticle_EnableSoftLock(true, string.rep('m', 30), 'Gun') "
         "return Engine.Reticle_IsSoftLockEnabled(), Engine.Reticle_IsSoftLockOnTarget() end)()",
         "true false"},
    });
    EXPECT_EQ(std::string(reticle.GetProjectileManagerName()), std::string(19, 'm'));
    EXPECT_STREQ(reticle.GetProjectileTypeName(), "Gun");
    EXPECT_EQ(Eval("(function() Engine.Reticle_EnableSoftLock(false) return Engine.Reticle_IsSoftLockEnabled() end)()"),
              "false");
    EXPECT_STREQ(reticle.GetProjectileManagerName(), "");
    EXPECT_STREQ(reticle.GetProjectileTypeName(), "");
}

// The first call finds no client and does nothing, which the single recorded page confirms. The
// client is cleared while store still exists, so no pointer to it stays behind.
TEST_F(GameCommandBindingsTest, TheAchievementOverlayOpensOnlyWithAClient)
{
    EXPECT_EQ(Eval("Engine.Steam_ShowAchievementUI()"), "");
    OverlayStore store;
    platform::StorePlatform::SetRunningClient(&store);
    EXPECT_EQ(Eval("Engine.Steam_ShowAchievementUI()"), "");
    platform::StorePlatform::ClearRunningClient(&store);
    EXPECT_EQ(store.m_pages, std::vector<std::string>{"Achievements"});
}

} // namespace
