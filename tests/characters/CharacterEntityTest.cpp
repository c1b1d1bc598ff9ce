/*
 * Tests characters by building them from in-memory records, driving them with ticks, resets and
 * events, and then checking their flags, recorded events and script calls. The small Lua classes
 * loaded at set-up leave a note from their callbacks, and Take() hands back the notes gathered
 * since it was last called, so one string comparison checks both which callbacks ran and in what
 * order. An AI with a positive activation distance sleeps until a human is near, so several tests
 * place a hero, move it with Reset and then tick the grunt, because the tick is what acts on the
 * new distance. Loops that build a character reuse the same id, so each pass removes its character
 * before the next one.
 */
#include "CharacterTestSupport.h"

#include "characters/CharacterTuningEntityData.h"
#include "engine/events/Event.h"
#include "platform/physics/Listeners.h"
#include "render/ModelRenderInstance.h"
#include "script/State.h"
#include "script/StateMachine.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const char* const GruntId = "00000022-0000-0000-0000-000000000001";
// Also the id of the plain, heavy and remote characters further down, so a test cannot hold one of
// those and a hero together.
const char* const CharacterEntityHeroId = "00000022-0000-0000-0000-000000000002";
const char* const TuningId = "00000022-0000-0000-0000-000000000003";
const char* const IdleId = "00000022-0000-0000-0000-0000000000a1";
const char* const FallId = "00000022-0000-0000-0000-0000000000a2";
const char* const DieId = "00000022-0000-0000-0000-0000000000a3";

// The type names a tuning record is written with, the tuning's own type first and the entity data
// type after it.
const std::vector<std::string> TuningChain = {CharacterTuningEntityData::TypeName, "JX.Data.Level.EntityData"};

Matrix CharacterEntityAt(float x, float y, float z)
{
    Matrix m = Matrix::Identity;
    // The fourth component is 1 because the vector is a position, not a direction.
    m.SetTranslationFromVector(Vector(x, y, z, 1.0f));
    return m;
}

// Fixture that supplies the scripts, one state machine and builders for the three kinds of record
// the tests combine: an AI, a human and a tuning.
class CharacterEntityTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        // OnEvent adds the event name to its note, so the Register event shows up in the log as
        // Object.Register.
        Load("Brain", Class("Brain", R"(
            function Brain:Initialize() Note('Object.Initialize') end
            function Brain:OnEvent(channel, event) Note('Object.' .. event) end
            function Brain:Tick(dt) Note('Object.Tick') end)"));
        Load("Decider", Class("Decider", R"(
            function Decider:Initialize() Note('Decision.Initialize') end
            function Decider:Tick(dt) Note('Decision.Tick') end)"));
        // Notes nothing but its ticks, so switching to scripted mode is seen in the log through
        // Scripted.Tick.
        Load("Scripted", Class("Scripted", "function Scripted:Tick(dt) Note('Scripted.Tick') end"));
        // Continuous and Idle are both called during a tick in the Idle state, in that order; the
        // second shares its name with the state.
        Load("Orders", Class("Orders", R"(
            function Orders:Continuous() Note('Command:Continuous') end
            function Orders:Idle() Note('Command:Idle') end)"));
        // Has no methods and so leaves no notes; a test can recognise it only by the name of its
        // instance.
        Load("NetOrders", Class("NetOrders"));
        Load("IdleScript", Class("IdleScript", R"(
            function IdleScript:OnEnter() Note('Idle.Enter') end
            function IdleScript:Tick(dt) Note('Idle.Tick') end
            function IdleScript:OnExit() Note('Idle.Exit') end)"));
        // Idle is the state the machine starts in, which is why waking an AI notes Idle.Enter.
        // Fall and Die have no script, so being in them adds no state notes.
        AddMachine("Mind",
                   {{"Idle", IdleId, true, "IdleScript.Lua", {}},
                    {"Fall", FallId, false, "", {}},
                    {"Die", DieId, false, "", {}}});
    }

    // An AI with every script and the tuning, ActivationDistance 10 unless given.
    CharacterEntity* AddGrunt(float activationDistance = 10.0f, bool withMachine = true)
    {
        // The grunt stands at the origin, so a hero's coordinate along one axis is also its
        // distance from the grunt.
        return AddCharacter("Grunt", GruntId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                            [=](DocumentWriter& doc, const Parts& parts) {
                                const auto part = parts[0];
                                doc.AddEnum(part, "PlayerType", "AI");
                                doc.AddSingle(part, "ActivationDistance", activationDistance);
                                // Leaving out the machine keeps the script references below in the
                                // record, which lets a test show that they have no effect without
                                // it.
                                if (withMachine)
                                    doc.AddAssetReference(part, "StateMachineAsset", "Mind.SMachine");
                                doc.AddAssetReference(part, "ObjectScriptAsset", "Brain.Lua");
                                doc.AddAssetReference(part, "AIDecisionScriptAsset", "Decider.Lua");
                                doc.AddAssetReference(part, "ScriptedModeScriptAsset", "Scripted.Lua");
                                doc.AddAssetReference(part, "CommandScriptAsset", "Orders.Lua");
                                // The reference is written whether or not the tuning entity
                                // exists; a test that reads tuning values has to call AddTuning as
                                // well.
                                doc.AddGuid(part, "TuningObject", TuningId);
                            });
    }

    // A human with no scripts and no machine, x units from a grunt at the origin. It is there to
    // wake or release the AI and adds nothing to the expected logs.
    CharacterEntity* AddHero(float x)
    {
        return AddCharacter("Hero", CharacterEntityHeroId, Vector(x, 0.0f, 0.0f, 1.0f),
                            [](DocumentWriter& doc, const Parts& parts) {
                                const auto part = parts[0];
                                doc.AddEnum(part, "PlayerType", "Human");
                            });
    }

    // One float and one boolean, so that reading a tuning by name is covered for both types.
    CharacterTuningEntity* AddTuning()
    {
        return Add<CharacterTuningEntity>("GruntTuning", TuningChain, TuningId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                          [](DocumentWriter& doc, const Parts& parts) {
                                              const auto part = parts[0];
                                              doc.AddSingle(part, "EngageDistanceThreshold", 12.5f);
                                              doc.AddBoolean(part, "DebugAIOff", true);
                                          });
    }

    // Records an event of the character's own channel (the recorder goes with the channel).
    static BlockRecorder* Record(CharacterEntity* character, const char* event)
    {
        auto* recorder = new BlockRecorder();
        // The result of FindEvent is used directly, so the event must already exist on the
        // channel. Only occurrences after this call are recorded, which is why tests attach the
        // recorder before the tick they want to observe.
        character->GetChannel()->FindEvent(event)->AddHandler(recorder);
        return recorder;
    }

    // Reads the entity's own flag, so visibility can be checked apart from IsAIActive.
    static bool Shown(const Entity* entity) { return (entity->GetFlags() & Entity::FlagShown) != 0; }
};

TEST_F(CharacterEntityTest, ADocumentBuiltAIWakesNearAHumanAndLeavesNoGlobals)
{
    AddTuning();
    CharacterEntity* grunt = AddGrunt();
    ASSERT_NE(grunt, nullptr);
    // The object script is initialized and told of its registration before the decision script is
    // initialized. No Idle.Enter follows, because an AI with an activation distance starts asleep.
    EXPECT_EQ(Take(), "Object.Initialize Object.Register Decision.Initialize");
    EXPECT_FALSE(grunt->IsAIActive());
    EXPECT_FALSE(Shown(grunt));
    // The distance is kept squared: 10 becomes 100.
    EXPECT_FLOAT_EQ(grunt->GetActivationDistanceSquared(), 100.0f);
    EXPECT_FALSE(grunt->IsStateMachineStarted());
    EXPECT_EQ(grunt->GetTraversableFlags(), 0x32u) << "Ground, Diggable and AIOnly";

    // Mirrored tunings, read by name through the character.
    EXPECT_FLOAT_EQ(grunt->GetTuningVarFloat("EngageDistanceThreshold"), 12.5f);
    // A boolean tuning can also be read as an integer, where true gives 1.
    EXPECT_EQ(grunt->GetTuningVarInt("DebugAIOff"), 1);
    EXPECT_TRUE(grunt->GetTuningVarBool("DebugAIOff"));
    // The same value is reachable without the character, through the registry key of the first
    // tuning.
    EXPECT_FLOAT_EQ(
        GetRegistry().FindValue("CharacterTunings\\CharacterTuning_0", "EngageDistanceThreshold")->GetFloat(), 12.5f);

    BlockRecorder* activated = Record(grunt, "AI_Activated");
    BlockRecorder* deactivated = Record(grunt, "AI_Deactivated");
    BlockRecorder* stopped = Record(grunt, "CombatStateMachineDeactivated");

    // 10.5 squared is 110.25, above the stored 100, so this tick must leave the grunt asleep.
    CharacterEntity* hero = AddHero(10.5f);
    grunt->Tick(0.1f);
    EXPECT_FALSE(grunt->IsAIActive()) << "just out of reach";
    // Drops the notes gathered so far, so that the next comparison holds only the waking tick.
    Take();

    // Exactly at the activation distance counts as near.
    hero->Reset(CharacterEntityAt(0.0f, 0.0f, 10.0f), false);
    // The hero is now 10 units away along z: 100 against a limit of 100, so equality wakes the
    // grunt. Using z also shows that the distance is not measured along x alone.
    grunt->Tick(0.1f);
    EXPECT_TRUE(grunt->IsAIActive());
    EXPECT_TRUE(Shown(grunt));
    // Must hold before the next line, which reads the first recorded block.
    ASSERT_EQ(activated->m_blocks.size(), 1u);
    EXPECT_EQ(activated->FirstEntity(0), HandleOf(grunt));
    // Waking and the first full update happen in one tick. The state is entered first, then come
    // the decision, the two command calls, the state's tick and finally the object's tick.
    EXPECT_EQ(Take(), "Idle.Enter Decision.Tick Command:Continuous Command:Idle Idle.Tick Object.Tick");

    // The contacts it does not take.
    grunt->DisableCollision(HandleOf(hero));
    // The hero is refused because collision with it was just disabled, and the grunt because it is
    // the character itself. The tuning entity is neither, and shows that other contacts are left
    // alone.
    struct ContactCase
    {
        EntityHandle* other;
        bool rejected;
    } contacts[] = {
        {HandleOf(hero), true}, {HandleOf(grunt), true}, {EntityHandle::Get(MakeEntityID(TuningId)), false}};
    for (const ContactCase& c : contacts) {
        // A new event for each contact, so a rejection from the previous one cannot carry over.
        platform::kit::ContactPointAddedEvent event;
        grunt->FilterContact(c.other, event);
        EXPECT_EQ(event.m_status == platform::kit::ContactPointAccept::Reject, c.rejected);
    }

    // 30 squared is 900, far above 100, so the next tick puts the grunt back to sleep and stops
    // its machine.
    hero->Reset(CharacterEntityAt(30.0f, 0.0f, 0.0f), false);
    grunt->Tick(0.1f);
    EXPECT_FALSE(grunt->IsAIActive());
    EXPECT_FALSE(Shown(grunt));
    EXPECT_EQ(deactivated->m_blocks.size(), 1u);
    EXPECT_EQ(stopped->m_blocks.size(), 1u);
    EXPECT_EQ(Take(), "Idle.Exit") << "the tick ends with the deactivation";

    // The names are copied into strings because they are needed after the grunt is removed.
    // Indices 0 to 3 are the object script, the decision script and the player's first and second
    // scripts.
    std::vector<std::string> instances = {grunt->GetLuaObjectName(nullptr), grunt->GetLuaObjectName("AIDecision"),
                                          grunt->GetPlayer()->GetFirstScript().GetName(),
                                          grunt->GetPlayer()->GetSecondScript().GetName()};
    grunt->SetScriptedModeActive(true);
    // While scripted mode is on, the AIDecision role answers with the scripted instance instead of
    // the decider. This becomes index 4.
    instances.push_back(grunt->GetLuaObjectName("AIDecision"));
    grunt->SetScriptedModeActive(false);
    // rfind with position 0 succeeds only at the start of the string, so comparing its result with
    // 0 is a prefix test. The class name and underscore are checked and the rest of the instance
    // name is left open.
    EXPECT_EQ(instances[4].rfind("Scripted_", 0), 0u);
    EXPECT_EQ(instances[0].rfind("Brain_", 0), 0u);
    EXPECT_EQ(instances[1].rfind("Decider_", 0), 0u);
    EXPECT_EQ(instances[2].rfind("Orders_", 0), 0u);
    EXPECT_EQ(instances[3].rfind("Orders_", 0), 0u) << "an AI's second player script is its command script";
    // Scripted mode has already ended here, yet its instance must still be a global; ending the
    // mode does not destroy it.
    for (const std::string& name : instances)
        EXPECT_FALSE(GlobalIsNil(name)) << name;
    // Removal has to clear all five instances, including the scripted one that is not in use at
    // this point.
    RemoveEntity(grunt);
    for (const std::string& name : instances)
        EXPECT_TRUE(GlobalIsNil(name)) << name;
}

TEST_F(CharacterEntityTest, ActivationStartsFromTheRecord)
{
    // An AI with a distance of zero or less is active from the start, and -3 is stored as 0, not
    // squared to 9. A human ignores its distance of 50. The type name is case-sensitive: "human"
    // is not taken as a human, so it starts asleep with 50 squared, 2500, like the AI row.
    struct Case
    {
        const char* playerType;
        float distance;
        bool active;
        float squared;
    } cases[] = {
        {"AI", 0.0f, true, 0.0f},     {"AI", -3.0f, true, 0.0f},        {"AI", 50.0f, false, 2500.0f},
        {"Human", 50.0f, true, 0.0f}, {"human", 50.0f, false, 2500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.playerType) + " " + std::to_string(c.distance));
        CharacterEntity* character = AddCharacter("Someone", GruntId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                                  [&](DocumentWriter& doc, const Parts& parts) {
                                                      const auto part = parts[0];
                                                      doc.AddEnum(part, "PlayerType", c.playerType);
                                                      doc.AddSingle(part, "ActivationDistance", c.distance);
                                                      doc.AddAssetReference(part, "StateMachineAsset", "Mind.SMachine");
                                                  });
        // Stops the test here, since the checks below dereference the character.
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->IsAIActive(), c.active);
        EXPECT_EQ(Shown(character), c.active);
        EXPECT_EQ(character->IsStateMachineStarted(), c.active);
        EXPECT_FLOAT_EQ(character->GetActivationDistanceSquared(), c.squared);
        // The next row builds a character with the same id, so this one has to go first.
        RemoveEntity(character);
        Take();
    }
}

TEST_F(CharacterEntityTest, FallingOrDyingAIStaysAwakeWhenTheHumansLeave)
{
    // Fall and Die keep the AI awake however far away the humans are. Idle is the counterexample,
    // showing that the same move does put an AI to sleep in another state.
    struct Case
    {
        const char* state;
        bool staysActive;
    } cases[] = {{"Die", true}, {"Fall", true}, {"Idle", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        CharacterEntity* grunt = AddGrunt();
        CharacterEntity* hero = AddHero(1.0f);
        grunt->Tick(0.1f);
        // The grunt must be awake before the state is changed, otherwise staying awake afterwards
        // would prove nothing.
        ASSERT_TRUE(grunt->IsAIActive());
        StateMachine* machine = grunt->GetStateMachine();
        machine->ChangeState(machine->GetState(c.state));
        // 100 units is well past the activation distance of 10, so only the current state can keep
        // the grunt awake in the tick below.
        hero->Reset(CharacterEntityAt(100.0f, 0.0f, 0.0f), false);
        grunt->Tick(0.1f);
        EXPECT_EQ(grunt->IsAIActive(), c.staysActive);
        RemoveEntity(hero);
        RemoveEntity(grunt);
        Take();
    }
}

TEST_F(CharacterEntityTest, AnAIWithoutStateMachineStillWakesAndSleeps)
{
    CharacterEntity* grunt = AddGrunt(10.0f, false);
    BlockRecorder* activated = Record(grunt, "AI_Activated");
    BlockRecorder* deactivated = Record(grunt, "AI_Deactivated");
    // The record still names the object and decision scripts, but neither is initialized without a
    // state machine.
    EXPECT_EQ(Take(), "") << "no machine: no scripts";
    CharacterEntity* hero = AddHero(5.0f);
    grunt->Tick(0.1f);
    EXPECT_TRUE(Shown(grunt));
    // Waking raises its event and shows the entity without a machine to start, and going to sleep
    // mirrors that below. The log stays empty throughout.
    EXPECT_EQ(activated->m_blocks.size(), 1u);
    hero->Reset(CharacterEntityAt(50.0f, 0.0f, 0.0f), false);
    grunt->Tick(0.1f);
    EXPECT_FALSE(Shown(grunt));
    EXPECT_EQ(deactivated->m_blocks.size(), 1u);
    EXPECT_EQ(Take(), "");
}

TEST_F(CharacterEntityTest, TheDecisionTickRunsOnTheHostAndTheScriptedTickEverywhere)
{
    // The decision tick needs authority and normal mode; the scripted tick needs scripted mode
    // alone. The four rows are all the combinations of the two flags.
    struct Case
    {
        bool scripted;
        bool authority;
        const char* first;
    } cases[] = {
        {false, true, "Decision.Tick"},
        {false, false, ""},
        {true, true, "Scripted.Tick"},
        {true, false, "Scripted.Tick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scripted) + " " + std::to_string(c.authority));
        // A distance of 0 keeps the grunt awake with no human around, so its tick always reaches
        // the scripts.
        CharacterEntity* grunt = AddGrunt(0.0f);
        grunt->SetScriptedModeActive(c.scripted);
        // Scripted mode replaces the current kind, while the base kind stays AI.
        EXPECT_EQ(grunt->GetPlayer()->GetKind(), c.scripted ? Player::KindScripted : Player::KindAI);
        EXPECT_EQ(grunt->GetPlayer()->GetBaseKind(), Player::KindAI);
        // Rows with authority run without a network game. The switch comes after the character is
        // built and its mode set, so it affects only the tick being checked.
        if (!c.authority)
            SetNetworkGame(false);
        // Discards the notes from building the grunt, leaving just the tick's own.
        Take();
        grunt->Tick(0.1f);
        const std::string log = Take();
        EXPECT_EQ(log.rfind(c.first, 0), 0u) << log;
        // Searches the whole log, not just its start, so a decision tick that ran later in the
        // update would be caught too. Only the row without scripted mode and with authority
        // expects one.
        EXPECT_EQ(log.find("Decision.Tick") != std::string::npos, !c.scripted && c.authority) << log;
        // The network identity is shared and outlives the grunt, so its flags and state are
        // cleared or the next row would inherit them.
        GameNetworkIdentity::Instance().ClearFlags();
        GameNetworkIdentity::Instance().m_state = nullptr;
        RemoveEntity(grunt);
    }
}

TEST_F(CharacterEntityTest, ScriptedModeByEventSwitchesTheCurrentKindOnly)
{
    CharacterEntity* grunt = AddGrunt(0.0f);
    EventChannel* channel = grunt->GetChannel();
    // Beginning the mode takes an entity and a byte, while ending it takes the entity alone.
    channel->SendEventEntityByte("BeginScriptedMode", HandleOf(grunt), 0);
    EXPECT_TRUE(grunt->GetScriptedModeActive());
    EXPECT_EQ(grunt->GetPlayer()->GetKind(), Player::KindScripted);
    // Role names are matched without regard to case.
    EXPECT_STREQ(grunt->GetLuaObjectName("aidecision"), grunt->GetLuaObjectName("AIDecision"));
    EXPECT_EQ(std::string(grunt->GetLuaObjectName("aidecision")).rfind("Scripted_", 0), 0u);
    channel->SendEventEntity("EndScriptedMode", HandleOf(grunt));
    EXPECT_FALSE(grunt->GetScriptedModeActive());
    EXPECT_EQ(grunt->GetPlayer()->GetKind(), Player::KindAI);
    // Once the mode ends, the role answers with the decider again.
    EXPECT_EQ(std::string(grunt->GetLuaObjectName("AIDecision")).rfind("Decider_", 0), 0u);
}

TEST_F(CharacterEntityTest, ARecordCanBeginInScriptedMode)
{
    // No PlayerType is written, so the base kind of AI checked below is the default. The current
    // kind is already scripted when the character is returned, with no event sent.
    CharacterEntity* grunt =
        AddCharacter("Grunt", GruntId, Vector(0.0f, 0.0f, 0.0f, 1.0f), [](DocumentWriter& doc, const Parts& parts) {
            doc.AddBoolean(parts[0], "BeginInScriptedMode", true);
            doc.AddBoolean(parts[0], "AllowBreakout", true);
        });
    EXPECT_TRUE(grunt->GetScriptedModeActive());
    EXPECT_EQ(grunt->GetPlayer()->GetKind(), Player::KindScripted);
    EXPECT_EQ(grunt->GetPlayer()->GetBaseKind(), Player::KindAI);
}

TEST_F(CharacterEntityTest, LuaObjectNamesByRole)
{
    // The null writer adds no fields, so the character has neither an object script nor a decision
    // script. The lookup then gives an empty string, not a null pointer.
    CharacterEntity* plain = AddCharacter("Plain", CharacterEntityHeroId, Vector(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
    EXPECT_STREQ(plain->GetLuaObjectName("AIDecision"), "") << "neither object";
    EXPECT_STREQ(plain->GetLuaObjectName(nullptr), "");
    CharacterEntity* grunt = AddGrunt(0.0f);
    // A role that is not recognised, like a null one, falls back to the object script.
    EXPECT_EQ(std::string(grunt->GetLuaObjectName("Anything")).rfind("Brain_", 0), 0u);
    EXPECT_EQ(std::string(grunt->GetLuaObjectName(nullptr)).rfind("Brain_", 0), 0u);
}

TEST_F(CharacterEntityTest, DisablingTwiceDoesTheWorkOnce)
{
    CharacterEntity* grunt = AddGrunt(0.0f);
    BlockRecorder* deactivated = Record(grunt, "AI_Deactivated");
    grunt->Enable(false);
    // The second call finds the character already disabled and must not raise the event again.
    grunt->Enable(false);
    EXPECT_EQ(deactivated->m_blocks.size(), 1u);
    EXPECT_FALSE(grunt->IsAIActive());
    // Moved while disabled: the position has to survive being enabled again, hence the check for 3
    // at the end.
    grunt->Reset(CharacterEntityAt(3.0f, 0.0f, 0.0f), false);
    grunt->Enable(true);
    grunt->Enable(true);
    EXPECT_TRUE(Shown(grunt));
    EXPECT_FLOAT_EQ(grunt->GetPosition().x, 3.0f);
}

TEST_F(CharacterEntityTest, ANetworkHumanTakesItsNetworkCommandScript)
{
    // Built step by step instead of with AddCharacter, because the kind must be changed between
    // Initialize and PostInitialize.
    std::unique_ptr<EntityData> data =
        ReadRecord("Remote", {CharacterEntityData::TypeName, "JX.Data.Level.ModelEntityData"}, CharacterEntityHeroId,
                   Vector(0.0f, 0.0f, 0.0f, 1.0f), [](DocumentWriter& doc, const Parts& parts) {
                       const auto part = parts[0];
                       doc.AddEnum(part, "PlayerType", "Human");
                       doc.AddAssetReference(part, "StateMachineAsset", "Mind.SMachine");
                       doc.AddAssetReference(part, "CommandScriptAsset", "Orders.Lua");
                       doc.AddAssetReference(part, "CommandScriptAssetNetwork", "NetOrders.Lua");
                       doc.AddAssetReference(part, "AIDecisionScriptAsset", "Decider.Lua");
                   });
    auto remote = std::make_unique<CharacterEntity>();
    remote->Initialize(*data);
    EntityHandle::Register(remote.get(), data->m_id);
    // Has to come before PostInitialize, where the scripts are chosen: the record says Human, and
    // this makes it a network human, so NetOrders is taken in place of Orders.
    remote->GetPlayer()->SetKind(Player::KindNetworkHuman);
    remote->PostInitialize(data.get());
    EXPECT_EQ(std::string(remote->GetPlayer()->GetFirstScript().GetName()).rfind("NetOrders_", 0), 0u);
    EXPECT_EQ(std::string(remote->GetPlayer()->GetSecondScript().GetName()).rfind("Decider_", 0), 0u)
        << "a human's second player script is the AI decision script";
    EXPECT_STREQ(remote->GetLuaObjectName("AIDecision"), "") << "no decision object for a human";
    // Active without any tick, as a human does not wait for another human to come near.
    EXPECT_TRUE(remote->IsAIActive());
    EXPECT_FALSE(remote->IsLocallyControlled());
    remote->Uninitialize();
    // The handle was registered by hand, so it is cleared by hand before the character is
    // destroyed at the end of the test.
    EntityHandle::ClearHandle(data->m_id);
}

TEST_F(CharacterEntityTest, ScriptsSetTheNetVariablesOfTheCharactersThisMachineDrives)
{
    CharacterEntity* hero = AddHero(0.0f);
    CharacterEntity* grunt = AddGrunt();
    ASSERT_NE(hero->GetPlayer(), nullptr);
    ASSERT_NE(grunt->GetPlayer(), nullptr);
    // Without a network game every character but a network human's is this machine's.
    const struct
    {
        int32_t baseKind;
        bool local;
    } cases[] = {{Player::KindLocalHuman, true},
                 {Player::KindAI, true},
                 {Player::KindScripted, true},
                 {Player::KindNetworkHuman, false}};
    for (const auto& c : cases) {
        // SetKind changes the base kind, which is what the ownership check reads.
        hero->GetPlayer()->SetKind(c.baseKind);
        EXPECT_EQ(hero->IsLocalNetworkObject(), c.local) << c.baseKind;
    }
    // The base kind decides, not the kind scripted mode puts on for a while.
    hero->GetPlayer()->SetKind(Player::KindLocalHuman);
    // Changes the current kind only, so the hero still counts as local.
    hero->GetPlayer()->SetCurrentKind(Player::KindNetworkHuman);
    EXPECT_TRUE(hero->IsLocalNetworkObject());

    // Creation returns an index that the setter takes, while the getter looks the variable up by
    // name.
    const int32_t health = grunt->CreateNetVarFloat("Health", 30.0f);
    EXPECT_TRUE(grunt->SetNetVarFloat(health, 20.0f));
    EXPECT_EQ(grunt->GetNetVarFloat("Health"), 20.0f);
    grunt->GetPlayer()->SetKind(Player::KindNetworkHuman);
    // For a character driven elsewhere the setter returns false and leaves the value at 20.
    EXPECT_FALSE(grunt->SetNetVarFloat(health, 10.0f));
    EXPECT_EQ(grunt->GetNetVarFloat("Health"), 20.0f);
}

TEST_F(CharacterEntityTest, TheRenderInstanceShowsWhatThePhysicsStepCommits)
{
    CharacterEntity* hero = AddHero(0.0f);
    CharacterEntity* grunt = AddGrunt();
    // A reference, not a copy, so later checks see the render matrix as it is at that moment.
    const Matrix& shown = hero->GetRenderInstance()->m_worldMatrix;
    Matrix out;

    hero->Reset(CharacterEntityAt(1.0f, 0.0f, 0.0f), false);
    EXPECT_FLOAT_EQ(shown.GetTranslation().x, 1.0f) << "a teleport shows at once";
    EXPECT_FLOAT_EQ(hero->GetProposedWorldMatrix(out).GetTranslation().x, 1.0f);
    // With no offset given, the grunt takes the hero's place instead of keeping the one unit
    // between them: after the commit it is at x 4, not 3.
    ASSERT_TRUE(hero->AttachObject(HandleOf(grunt), nullptr, nullptr));

    hero->SetProposedWorldMatrix(CharacterEntityAt(4.0f, 5.0f, 6.0f));
    EXPECT_FLOAT_EQ(hero->GetWorldMatrix(out).GetTranslation().x, 1.0f) << "proposed only until the commit";
    hero->SyncFromPhysics();
    EXPECT_FLOAT_EQ(shown.GetTranslation().x, 4.0f);
    EXPECT_FLOAT_EQ(hero->GetWorldMatrix(out).GetTranslation().z, 6.0f);
    // The trigger matrix lags one commit behind: the hero went from 1 to 4, and it still holds 1.
    EXPECT_FLOAT_EQ(hero->GetTriggerMatrix()->GetTranslation().x, 1.0f) << "the matrix shown before the commit";
    EXPECT_FLOAT_EQ(grunt->GetWorldMatrix(out).GetTranslation().y, 5.0f) << "the attached child follows";

    // An AI asleep (no human within its activation distance) commits nothing.
    hero->DetachObject(HandleOf(grunt));
    // The grunt was detached first so that it stays at x 4 while the hero goes to 90, leaving 86
    // units between them along x against an activation distance of 10.
    hero->Reset(CharacterEntityAt(90.0f, 0.0f, 0.0f), false);
    hero->Tick(0.0f);
    grunt->Tick(0.0f);
    ASSERT_FALSE(grunt->IsAIActive());
    grunt->SetProposedWorldMatrix(CharacterEntityAt(7.0f, 0.0f, 0.0f));
    grunt->SyncFromPhysics();
    EXPECT_FLOAT_EQ(grunt->GetWorldMatrix(out).GetTranslation().x, 4.0f);
}

TEST_F(CharacterEntityTest, ImpulsesNeedAPositiveMass)
{
    // A missing, zero or negative mass must give no velocity. With a mass of 80, the impulses of
    // 30 and 10 add up to 40, and 40 / 80 = 0.5.
    struct Case
    {
        bool massField;
        float mass;
        float expectedX;
    } cases[] = {{false, 0.0f, 0.0f}, {true, 0.0f, 0.0f}, {true, -5.0f, 0.0f}, {true, 80.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        CharacterEntity* character = AddCharacter("Heavy", CharacterEntityHeroId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                                                  [&](DocumentWriter& doc, const Parts& parts) {
                                                      const auto part = parts[0];
                                                      if (c.massField)
                                                          doc.AddSingle(part, "Mass", c.mass);
                                                  });
        character->AddImpulse(Vector(30.0f, 0.0f, 0.0f, 0.0f));
        character->AddImpulse(Vector(10.0f, 0.0f, 0.0f, 0.0f));
        // Taking the velocity also empties the accumulator, as the last check shows, so the same
        // impulses are not applied twice.
        const Vector change = character->TakeImpulseVelocity();
        EXPECT_FLOAT_EQ(change.x, c.expectedX);
        // Guards against a division by a zero mass, which would give infinity.
        EXPECT_TRUE(std::isfinite(change.x));
        EXPECT_FLOAT_EQ(character->GetAccumulatedImpulse().x, 0.0f);
        RemoveEntity(character);
    }
}

} // namespace
