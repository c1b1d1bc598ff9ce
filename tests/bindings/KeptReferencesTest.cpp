/*
 * Checks that a Lua script may keep an engine object after the engine has freed it, and then gets
 * nil or a script error about nil. An object is put into a Lua global, freed by C++ code, by the
 * script's own release call or by an engine update, and then read again by short snippets. The
 * first test runs a table of such cases in one script state, so globals set by one case stay
 * visible to the later ones and the order of the cases counts. The second follows an entity handle
 * while its entity leaves the scene and a new one with the same id arrives.
 */
#include "BindingTestSupport.h"

#include "tests/ui/HudTestSupport.h"

#include "characters/CharacterEntity.h"
#include "characters/Player.h"
#include "core/DynamicEntityID.h"
#include "engine/database/DocumentAsset.h"
#include "engine/events/LuaEventArgs.h"
#include "game/LevelSelection.h"
#include "game/LevelStats.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "render/EffectList.h"
#include "script/StateMachine.h"
#include "support/StateMachineWriter.h"
#include "ui/UIManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The nil-object message of a method whose object has gone ("const" for a const method).
std::string NilObject(const std::string& method, const std::string& type, const char* qualifier = "")
{
    // The object itself is argument 1, and attribute reads report the attribute's name where a
    // method's would stand. The qualifier needs its own leading space: NilObject("IsActive",
    // "Projectile", " const") ends in "expected 'Projectile const *' got 'nil'". The "error: "
    // prefix is the one Run() adds too.
    return "error: Error in " + method + " (arg 1), expected '" + type + qualifier + " *' got 'nil'";
}

// Scripts keep what the module hands them while the engine frees it its own way: the shots,
// effects, players, state machines with their states and links, UI items and frames, campaign
// records, argument blocks and addresses inside objects, over the craft, UI and effects of a game.
class KeptReferencesTest : public HudTest {
protected:
    void SetUp() override
    {
        // The opener is set before the base setup and taken away after the base teardown, so it is
        // in place for whatever the base fixture does with scripts in between.
        Scripts().SetModuleOpener(&luaopen_Engine);
        HudTest::SetUp();
        Player::ClearPlayerTables();
    }
    void TearDown() override
    {
        // Scripts go down first, while the singletons their globals may point into still hold
        // their records. The deletes after it leave nothing of this test for the next one, also
        // when an assertion ended the test early.
        Scripts().Shutdown();
        ProgressionManager::Instance().DeleteLevelSelections();
        StatsManager::Instance().DeleteLevelStats();
        Player::ClearPlayerTables();
        // Empty unless MakeMachine() ran. Detach gets the same data pointer and type that Attach
        // was given, so the vector must not be resized or reassigned in between. The machine is
        // local to the test body and is already destroyed here.
        if (!m_machineAsset.empty())
            DocumentAsset::Detach(m_machineAsset.data(), AssetTypeTable::TypeSMachine);
        HudTest::TearDown();
        Scripts().SetModuleOpener(nullptr);
    }

    // Publishes a raw pointer and leaves ownership with the caller, which is what lets a test free
    // the object behind the script's back. A failed assertion returns from this helper only,
    // leaving the global as it was; the calling test goes on.
    void SetGlobalObject(const char* name, void* object, const char* typeText)
    {
        ASSERT_TRUE(PushEngineObject(L(), object, typeText)) << typeText;
        lua_setglobal(L(), name);
    }
    std::string Eval(const std::string& expression) { return LuaEval(L(), expression); }
    // Gives an empty string when the code ran through, so callers compare with "". A failing
    // assert() inside a snippet comes back as text as well, and that is how the keep scripts
    // report a wrong value.
    std::string Run(const std::string& code)
    {
        const std::string error = LuaError(L(), code);
        return error.empty() ? "" : "error: " + error;
    }

    // A machine Idle -ToRun-> Run as the global "machine".
    std::unique_ptr<StateMachine> MakeMachine()
    {
        // Ids tie the parts together: Idle lists the link id 00000002-…-01, and the link ToRun
        // names 00000001-…-02, the id of Run, as its target. Changing one id means changing it in
        // both places.
        StateMachineWriter writer;
        writer.AddState(
            {"Idle", "00000001-0000-0000-0000-000000000001", true, "", {"00000002-0000-0000-0000-000000000001"}});
        writer.AddState({"Run", "00000001-0000-0000-0000-000000000002", false, "", {}});
        writer.AddLink({"ToRun", "00000002-0000-0000-0000-000000000001", "00000001-0000-0000-0000-000000000002"});
        // The asset bytes go into the fixture, not into a local, because data.m_cpu points
        // straight into them and the attachment lasts until TearDown(). Call this at most once in
        // a test: there is room for one attached asset only.
        m_machineAsset = writer.WriteAsset();
        AssetData data;
        data.m_cpu = m_machineAsset.data();
        data.m_cpuSize = static_cast<uint32_t>(m_machineAsset.size());
        EXPECT_NE(DocumentAsset::Attach(data, AssetTypeTable::TypeSMachine), nullptr);
        auto machine = std::make_unique<StateMachine>(nullptr);
        EXPECT_TRUE(machine->Load(m_machineAsset.data()));
        machine->ResolveLinks();
        // The global refers to the machine without owning it. The caller must keep the returned
        // pointer for as long as the machine should live, and resetting it is the free that the
        // state machine case tests.
        SetGlobalObject("machine", machine.get(), "StateMachine *");
        return machine;
    }

    static void EndEffects()
    {
        // A script's StopParticleEffect alone is not taken as the end of an effect here; the
        // update and the end of the frame follow before the cases expect nil. The step of 0.0f
        // lets no effect time pass, so the stop and not the age is what ends it.
        EffectList::Instance().Update(0.0f);
        EffectList::Instance().EndFrame();
    }

    // One kind of object: the script keeps it (keep), the engine frees it (free), and each
    // snippet then gives its text (the nil-object error, or nil).
    struct After
    {
        std::string m_code;
        std::string m_expected;
    };
    struct KeptCase
    {
        const char* m_kind;
        // Run once, while the object is alive. Its asserts show that the reference worked before,
        // so a nil afterwards comes from the free and not from a reference that was bad from the
        // start.
        std::string m_keep;
        // In the UI and radar cases the keep script has already released the item. There this step
        // only creates a newcomer that may take over the old place, or does nothing, as for the
        // text item.
        std::function<void()> m_free;
        std::vector<After> m_after;
    };
    void ExpectKeptCases(const std::vector<KeptCase>& cases)
    {
        for (const KeptCase& c : cases) {
            SCOPED_TRACE(c.m_kind);
            // A keep script that fails ends the whole run of cases, since the later ones share its
            // script state. Failed checks after the free are only recorded, so a single run shows
            // each wrong snippet of a case.
            ASSERT_EQ(Run(c.m_keep), "");
            c.m_free();
            // What the engine made in the meantime at the same places is never reached.
            for (const After& after : c.m_after)
                EXPECT_EQ(Eval(after.m_code), after.m_expected) << after.m_code;
        }
    }

    // Bytes of the attached state machine asset; empty means that nothing is attached.
    std::vector<uint8_t> m_machineAsset;
};

TEST_F(KeptReferencesTest, EveryKindOfObjectReadsAsNilOnceTheEngineFreesIt)
{
    FlightCharacterEntity* craft = Craft("Wing", Vector(0.0f, 0.0f, 20.0f, 1.0f));
    ASSERT_NE(craft, nullptr);
    // The globals craftHandle and ui are set once, ahead of the table: the trail case needs the
    // first, the UI and radar cases the second.
    SetGlobalObject("craftHandle", HandleOf(craft), "EntityHandle *");
    ASSERT_EQ(Run("ui = Engine.GetUIManager()"), "");

    auto player = std::make_unique<Player>();
    // Still null while the table is built. The case captures the variable by reference, so it sees
    // the machine that is stored here later, just before the cases run.
    std::unique_ptr<StateMachine> machine;
    auto character = std::make_unique<CharacterEntity>();
    auto args = std::make_unique<LuaEventArgs>();
    // Clearing first makes 'Mission A' the only record, so the lookup after the delete cannot find
    // one left by earlier code. The managers take the new objects, and the test never deletes them
    // itself.
    ProgressionManager::Instance().DeleteLevelSelections();
    ProgressionManager::Instance().AddLevelSelection(new LevelSelection("Mission A", "a.tga"));
    StatsManager::Instance().DeleteLevelStats();
    StatsManager::Instance().AddLevelStats(new LevelStats("Mission A"));
    // Two one-slot pools: a shot that ends, and a shot whose slot fires the next one.
    ProjectileManagerEntity* weapons = AddManager("Weapons", {LinearType("Gun", 1), LinearType("Cannon", 1)});
    // Each pool has one slot, so m_order[0] is the shot just fired. The argument block stores the
    // shot's token rather than its address, which lets a later read of the same block give nil
    // once that shot is over.
    const Matrix muzzle = MuzzleAt(Vector(0.0f, 0.0f, -50.0f, 1.0f));
    auto shots = std::make_unique<LuaEventArgs>();
    for (const char* type : {"Gun", "Cannon"}) {
        ASSERT_TRUE(weapons->FireProjectile(type, &muzzle, 0, nullptr, nullptr, nullptr, 0.0f));
        shots->AddProjectile(weapons->GetPool(weapons->GetProjectileTypeIndex(type))->m_order[0]->GetToken());
    }
    SetGlobalObject("shots", shots.get(), "LuaEventArgs *");
    // Reads come back in the order of the adds: Gun first, then Cannon. BeginRead() starts again
    // at the front, so the snippets below call it before each new read, and the cannon snippet
    // reads past the gun shot to reach its own.
    ASSERT_EQ(Run("shots:BeginRead() gunShot = shots:GetProjectile() cannonShot = shots:GetProjectile()"), "");

    // Not each snippet expects an error. A fresh lookup by id or name gives plain nil, vector.y
    // gives nil, and GetPlayerAnalogValueXY gives "0 0" for a player that is gone.
    // swig_type(state) still says "State *", because the script's value keeps its type when the
    // object goes. Snippets that find a newcomer, such as sprite 902, show that it is alive while
    // the old reference stays nil.
    const std::vector<KeptCase> cases = {
        {"projectile whose shot ended",
         "kept = gunShot assert(kept:IsActive() and kept.m_adjustedDamage == 10)",
         [&] { weapons->Retire(*weapons->GetPool(0)->m_order[0]); },
         {{"kept:IsActive()", NilObject("IsActive", "Projectile", " const")},
          {"kept.m_adjustedDamage", NilObject("m_adjustedDamage", "Projectile")},
          {"(function() shots:BeginRead() return shots:GetProjectile() end)()", "nil"}}},
        {"projectile across its slot's next shot",
         "kept = cannonShot assert(kept:IsActive() and kept.m_adjustedDamage == 10)",
         [&] {
             // With the only slot taken this call returns false, and the shot that held the slot
             // is over all the same. The assertion leaves just the lambda, so the snippets run
             // even if it fails.
             ASSERT_FALSE(weapons->FireProjectile("Cannon", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f))
                 << "the slot's shot is recycled";
         },
         {{"kept:IsActive()", NilObject("IsActive", "Projectile", " const")},
          {"kept.m_adjustedDamage", NilObject("m_adjustedDamage", "Projectile")},
          {"(function() shots:BeginRead() shots:GetProjectile() return shots:GetProjectile() end)()", "nil"}}},
        {"beam",
         "beamId = Engine.CreateBeamEffect(Engine.Vector(0, 0, 0), Engine.Vector(0, 0, 10), 1) "
         "kept = Engine.GetBeamEffect(beamId) kept:SetDuration(1, 1) Engine.StopParticleEffect(beamId)",
         [] {
             // The old beam has to go before the new one is spawned; the other way round both
             // would be alive at once and the new one could not land in the old one's memory.
             EndEffects();
             // The next effect may take the freed memory.
             EffectList::Instance().SpawnBeam(Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, 1.0f, 1.0f), 1.0f);
         },
         {{"kept:SetDuration(5, 5)", NilObject("SetDuration", "BeamEffect")},
          {"kept:SetSegmentEffect(1, 'x')", NilObject("SetSegmentEffect", "BeamEffect")},
          {"Engine.GetBeamEffect(beamId)", "nil"}}},
        {"trail",
         "trailId = Engine.CreateTrailEffect(craftHandle, '', 1) kept = Engine.GetTrailEffect(trailId) "
         "kept:SetSegmentLength(2) Engine.StopParticleEffect(trailId)",
         [] { EndEffects(); },
         {{"kept:SetDuration(5, 5)", NilObject("SetDuration", "TrailEffect")},
          {"kept:SetSegmentLength(3)", NilObject("SetSegmentLength", "TrailEffect")},
          {"Engine.GetTrailEffect(trailId)", "nil"}}},
        {"player",
         "kept = Engine.GetPlayer(0) assert(kept:GetTurnRate() > 0)",
         [&] { player.reset(); },
         {{"kept:GetTurnRate()", NilObject("GetTurnRate", "Player")},
          {"kept:GetLuaObjectName()", NilObject("GetLuaObjectName", "Player", " const")},
          {"Engine.GetPlayerAnalogValueXY('Missing', kept)", "0 0"},
          {"Engine.GetPlayer(0)", "nil"}}},
        {"state machine, its states and links",
         "kept = machine state = machine:GetState('Idle') link = machine:GetLink(state, 'ToRun') "
         "assert(state:GetName() == 'Idle' and link:GetName() == 'ToRun')",
         [&] { machine.reset(); },
         {{"kept:GetStateDuration()", NilObject("GetStateDuration", "StateMachine")},
          {"kept:GetCurrentState()", NilObject("GetCurrentState", "StateMachine")},
          {"state:GetName()", NilObject("GetName", "State")},
          {"link:GetName()", NilObject("GetName", "Link")},
          {"swig_type(state)", "State *"}}},
        {"UI sprite and its frame",
         "kept = ui:CreateSprite(901, nil) frame = kept:GetFrame() kept:SetSpriteSize(4, 4) "
         "ui:ReleaseSprite(901)",
         // The next sprite takes the released one's slot.
         [] { ASSERT_NE(UIManager::Instance().CreateSprite(902, nullptr), nullptr); },
         {{"kept:GetSpriteWidth()", NilObject("GetSpriteWidth", "UISprite", " const")},
          {"kept:GetId()", NilObject("GetId", "UIComponent", " const")},
          {"frame:GetId()", NilObject("GetId", "UIFrame", " const")},
          {"ui:FindSprite(902):GetId()", "902"}}},
        {"UI frame",
         "kept = ui:CreateFrame(903, nil) kept:SetSize(2, 2) ui:ReleaseFrame(903)",
         [] { ASSERT_NE(UIManager::Instance().CreateFrame(904, nullptr), nullptr); },
         {{"kept:GetId()", NilObject("GetId", "UIFrame", " const")},
          {"kept:GetParent()", NilObject("GetParent", "UIFrame")},
          {"ui:FindFrame(904):GetId()", "904"}}},
        {"UI text item",
         "kept = ui:CreateTextItem(905, nil) ui:ReleaseTextItem(905)",
         [] {},
         {{"kept:GetId()", NilObject("GetId", "UIComponent", " const")},
          {"kept:GetFrame()", NilObject("GetFrame", "UIComponent")}}},
        {"radar blip",
         "radar = ui:GetRadar() kept = radar:CreateVectorComponent(77) radar:ReleaseVectorComponent(77)",
         [] { ASSERT_NE(UIManager::Instance().GetRadar()->CreateVectorComponent(78), nullptr); },
         {{"kept:GetId()", NilObject("GetId", "UIComponent", " const")},
          {"kept:GetFrame()", NilObject("GetFrame", "UIComponent")}}},
        {"level selection",
         "kept = Engine.GetProgressionManager():GetLevelSelection('Mission A') assert(kept:GetMissionName())",
         [] { ProgressionManager::Instance().DeleteLevelSelections(); },
         {{"kept:GetMissionName()", NilObject("GetMissionName", "LevelSelection", " const")},
          {"Engine.GetProgressionManager():GetLevelSelection('Mission A')", "nil"}}},
        {"level statistics",
         "kept = Engine.GetStatsManager():GetLevelStats('Mission A') assert(kept:GetMissionName())",
         [] { StatsManager::Instance().DeleteLevelStats(); },
         {{"kept:GetMissionName()", NilObject("GetMissionName", "LevelStats", " const")},
          {"Engine.GetStatsManager():GetLevelStats('Mission A')", "nil"}}},
        {"argument block and the vector inside it",
         "kept = args kept:AddVector(Engine.Vector(1, 2, 3)) kept:BeginRead() vector = kept:GetVector() "
         "assert(vector:GetY() == 2)",
         [&] { args.reset(); },
         {{"kept:GetInt()", NilObject("GetInt", "LuaEventArgs")},
          {"vector:GetY()", NilObject("GetY", "Vector")},
          {"vector.y", "nil"}}},
        {"a vector inside a character",
         "vector = character:GetCurrentSurfaceDamagePos() assert(vector:GetX() == 0)",
         [&] { character.reset(); },
         {{"vector:GetX()", NilObject("GetX", "Vector")},
          {"Engine.DotProduct(vector, Engine.Vector())",
           "error: Error in DotProduct (arg 1), expected 'Vector *' got 'nil'"}}},
    };
    // Initializing as a local human puts the player at local index 0, where Engine.GetPlayer(0)
    // looks. That needs the player tables that SetUp() cleared. The raw pointer is used only here,
    // before the case resets the owner.
    Player* made = player.get();
    made->Initialize(Player::KindLocalHuman);
    ASSERT_EQ(Player::GetLocalPlayer(0), made);
    machine = MakeMachine();
    // Both globals must be set before the cases run. Each of these cases also takes a vector that
    // lies inside the object, so freeing the outer object has to turn the inner reference to nil
    // too.
    SetGlobalObject("character", character.get(), "CharacterEntity *");
    SetGlobalObject("args", args.get(), "LuaEventArgs *");
    ExpectKeptCases(cases);
}

// An entity handle a script keeps across a level: the level unloads (its entities go and
// unbound handles are purged) and loads again with the same entity.
TEST_F(KeptReferencesTest, AnEntityHandleKeptAcrossALevelReadsAsNil)
{
    // One data block serves both entities, so they share an id and differ only in object and
    // handle.
    EntityData data;
    DynamicEntityID::MakeDynamic(data.m_id);
    auto entity = std::make_unique<Entity>();
    entity->Initialize(data);
    SceneManager::Instance().AddEntity(EntityHandle::Register(entity.get(), data.m_id));
    SetGlobalObject("levelHandle", EntityHandle::Get(data.m_id), "EntityHandle *");
    ASSERT_EQ(Run("kept = levelHandle assert(Engine.CastToEntity(kept) ~= nil)"), "");

    // The order matters: the handle is looked up by id for the removal, so clearing comes after
    // it, and the purge comes last because it drops handles that are no longer bound.
    SceneManager::Instance().RemoveEntity(EntityHandle::Get(data.m_id));
    entity->Uninitialize();
    EntityHandle::ClearHandle(data.m_id);
    entity.reset();
    EntityHandle::PurgeUnbound();

    // The level again: the same entity, with a new handle.
    auto again = std::make_unique<Entity>();
    again->Initialize(data);
    EntityHandle* fresh = EntityHandle::Register(again.get(), data.m_id);
    SceneManager::Instance().AddEntity(fresh);
    SetGlobalObject("fresh", fresh, "EntityHandle *");
    // The kept handle must not come back to life through the shared id: it casts to nil and
    // differs from the fresh one, while the fresh one casts to an entity. GetDistanceBetween
    // reports 'Entity *', the type it wants, not the handle's type.
    const SnippetCase cases[] = {
        {"Engine.CastToEntity(kept)", "nil"},
        {"Engine.IsSameEntityHandle(kept, fresh)", "false"},
        {"Engine.CastToEntity(fresh) ~= nil", "true"},
        {"Engine.GetDistanceBetween(kept, fresh)",
         "error: Error in GetDistanceBetween (arg 1), expected 'Entity *' got 'nil'"},
        {"swig_type(kept)", "EntityHandle *"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;

    // The entity is destroyed when the test body ends, so the scene and the handle must let go of
    // it before that.
    SceneManager::Instance().RemoveEntity(fresh);
    again->Uninitialize();
    EntityHandle::ClearHandle(data.m_id);
}

} // namespace
