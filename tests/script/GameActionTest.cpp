/*
 * Runs script action nodes by name and checks what each one does to the engine's services. Run
 * builds a graph with a single action node, loads it and executes it; the action text is matched
 * against a table of prefixes, and its handler calls the sound or input service, the shake hook,
 * the registry or an event channel. Fakes write their calls down as text, and recording handlers
 * copy event payloads for Words to decode. Some events are delivered at once while others wait for
 * FlushQueuedEvents, so tests of the queued ones must flush before looking at the payloads.
 */
#include "VScriptTestSupport.h"

#include "engine/app/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/entity/EntityChannel.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/Event.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/AudioServices.h"
#include "engine/services/InputServices.h"
#include "script/GameAction.h"
#include "support/ServiceSlots.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using W = VScriptWriter;

const std::string PlayerId = "00000009-0000-0000-0000-000000000001";
const std::string GroupId = "00000009-0000-0000-0000-000000000002";
const std::string PropId = "00000009-0000-0000-0000-000000000003";

// The attribute makes the compiler check the arguments against the format string, where 1 is the
// format's position and 2 that of the first variable argument.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[256];
    va_list list;
    va_start(list, format);
    // Text past 255 characters is cut off, and the result is still terminated.
    std::vsnprintf(text, sizeof(text), format, list);
    va_end(list);
    return text;
}

// Only the addresses of these matter: they stand for assets, which the fakes tell apart by pointer
// and never look into.
int g_assetA = 0;
int g_assetB = 0;
int g_groupAsset1 = 0;
int g_groupAsset2 = 0;

const char* AssetName(const void* asset)
{
    if (asset == &g_assetA)
        return "A";
    if (asset == &g_assetB)
        return "B";
    if (asset == &g_groupAsset1)
        return "G1";
    if (asset == &g_groupAsset2)
        return "G2";
    // A null asset and an unknown one print differently, so a wrong pointer cannot pass for a
    // missing one.
    return asset == nullptr ? "null" : "?";
}

// Every entity with the test's channel; its events are the ones the actions post.
class GameActionTestChannel : public ChannelDefinition {
public:
    GameActionTestChannel() : ChannelDefinition("TestActionChannel", EntityChannel::Instance())
    {
        // Without a channel there is nothing to add the events to, and the loop below would go
        // through a null pointer.
        if (m_channel == nullptr)
            return;
        // Listen uses the result of FindEvent unchecked, so an event a test listens to must be in
        // this list or already be on the channel, as "CustomEvent" has to be.
        for (const char* name :
             {"PlayerUpgradeUnlocked", "PlayerExpUpdate", "LoadLevel", "WarpPlayer", "UpdateMixGroupVolumes",
              "UpdateInputSensitivity", "SwapMaterial", "Invoke", "InterpolateFog", "LoadFrontEndUI", "SaveGame"})
            m_channel->AddEvent(name);
    }
    static const ChannelDefinition* Instance()
    {
        // The static slot is shared by TestEntity and TestGame, which therefore present the same
        // definition, and the events above can be listened to on either.
        static ChannelDefinition* s_definition = nullptr;
        return EntityClassChannel::Get(s_definition,
                                       []() -> ChannelDefinition* { return new GameActionTestChannel(); });
    }
};

class TestEntity : public Entity {
public:
    const ChannelDefinition* GetChannelDefinition() const override { return GameActionTestChannel::Instance(); }
};

class TestGame : public GameApplication {
public:
    const ChannelDefinition* GetChannelDefinition() const override { return GameActionTestChannel::Instance(); }
};

class FakeSound : public SoundManagerService {
public:
    void Initialize() override { }
    void Shutdown() override { }
    void MuteAllSounds(bool) override { }
    Entity* GetEntity() override { return nullptr; }
    EntityID GetEntityID() const override { return EntityID(); }

    // Writes the parameters down in a fixed order for comparison as one string. An absent event
    // name prints as "null", and of the entity ID only whether it is set is kept, so the expected
    // texts need no IDs.
    uint32_t Play(const SoundPlayParams& p, void* asset) override
    {
        m_calls.push_back(Format("Play %s event=%s vol=%g it=%d r=%g outer=%g doppler=%g extra=%d pos=%g,%g,%g id=%s",
                                 AssetName(asset), p.m_eventName != nullptr ? p.m_eventName : "null", p.m_volume,
                                 p.m_iterations, p.m_radius, p.m_outerRadius, p.m_dopplerLevel, p.m_extraWord,
                                 p.m_position.x, p.m_position.y, p.m_position.z,
                                 p.m_entityID.IsNull() ? "none" : "set"));
        // A recognisable handle: "Wet 77" in a later call shows that it was passed on from here.
        return 77;
    }
    void ApplyReverbConfig(const SoundReverbSetting& s) override
    {
        m_calls.push_back(Format("Reverb %u %g %d %g %d %g %g", s.m_flag, s.m_envDiffusion, s.m_room, s.m_decayTime,
                                 s.m_reflections, s.m_reverbDelay, s.m_modDepth));
    }
    void SetSoundReverbWet(uint32_t handle, float wet, int32_t reverb) override
    {
        m_calls.push_back(Format("Wet %u %g %d", handle, wet, reverb));
    }
    void StopEvent(void* asset, const char* name) override
    {
        m_calls.push_back(Format("StopEvent %s %s", AssetName(asset), name));
    }
    void StopAsset(void* asset, int32_t mode) override
    {
        m_calls.push_back(Format("StopAsset %s %d", AssetName(asset), mode));
    }
    void PauseAll(bool pause, float time, bool keepMaster) override
    {
        m_calls.push_back(Format("PauseAll %d %g %d", pause, time, keepMaster));
    }
    void FadeOutAsset(void* asset, float time) override
    {
        m_calls.push_back(Format("FadeOut %s %g", AssetName(asset), time));
    }
    uint32_t FadeInAsset(void* asset, float target, const char* name, float time) override
    {
        // A missing name prints as "-", here and in the queued request.
        m_calls.push_back(Format("FadeIn %s %g %s %g", AssetName(asset), target, name != nullptr ? name : "-", time));
        return 0;
    }
    void QueueSoundRequest(void* asset, float target, const char* name, float time, float delay) override
    {
        m_calls.push_back(
            Format("Queue %s %g %s %g %g", AssetName(asset), target, name != nullptr ? name : "-", time, delay));
    }
    bool GetSoundGroupAssets(Entity* entity, void* const*& assets, int32_t& count) override
    {
        // One entity, chosen by the test, counts as a sound group. For others the result is false
        // and the outputs stay as they were.
        if (entity != m_group)
            return false;
        // The caller gets a pointer to the fake's own array, not a copy, so it is valid as long as
        // the fake is.
        assets = m_groupAssets;
        count = 2;
        return true;
    }

    std::vector<std::string> m_calls;
    Entity* m_group = nullptr;
    void* m_groupAssets[2] = {&g_groupAsset1, &g_groupAsset2};
};

class FakeInput : public InputManagerService {
public:
    void Initialize() override { }
    void Update(float) override { }
    void Shutdown() override { }
    void SetSuspended(bool) override { }
    bool GetPointerPosition(uint32_t, int32_t, int32_t, float&, float&) override { return false; }
    void SetPointerPosition(uint32_t, int32_t, int32_t, int32_t) override { }
    bool GetPointerClientRect(PointerRect&) override { return false; }
    void StartForceEffect(int32_t kind, int32_t index, int32_t effect, float strength, float duration) override
    {
        m_calls.push_back(Format("Rumble %d %d %d %g %g", kind, index, effect, strength, duration));
    }
    std::vector<std::string> m_calls;
};

// The shake hook is a plain function and carries no state, so it finds the current test's list
// through this pointer. SetUp sets it before installing the hook.
std::vector<std::string>* g_shakes = nullptr;

void RecordShake(const Vector& amplitude, const Vector& frequency, float duration)
{
    g_shakes->push_back(Format("Shake %g,%g,%g %g,%g,%g %g", amplitude.x, amplitude.y, amplitude.z, frequency.x,
                               frequency.y, frequency.z, duration));
}

// Keeps a copy of every payload the event delivers.
class RecordingHandler : public EventHandler {
public:
    explicit RecordingHandler(std::vector<std::vector<uint8_t>>& out) : m_out(out) { }
    void Invoke(const EventPayload& payload) override
    {
        const auto* bytes = static_cast<const uint8_t*>(payload.m_block);
        // The bytes are copied because the test reads them after the delivery is over, when the
        // event's block need not exist any more.
        m_out.emplace_back(bytes, bytes + payload.m_size);
    }
    // A handler matches itself alone, so several recorders on one event stay distinct.
    bool Matches(const EventHandler* candidate) const override { return candidate == this; }

private:
    // A reference to the test's vector, which must neither move nor go away while the handler is
    // attached.
    std::vector<std::vector<uint8_t>>& m_out;
};

class GameActionTest : public VScriptTest {
protected:
    void SetUp() override
    {
        // The scene goes before the event system that holds its channel is reset.
        SceneManager::ResetForTests();
        VScriptTest::SetUp();
        m_gamePtr = std::make_unique<TestGame>();
        m_slots.Install(&ServiceTable::m_soundService, &m_sound);
        m_slots.Install(&ServiceTable::m_inputService, &m_input);
        m_slots.Install(&ServiceTable::m_game, m_gamePtr.get());
        m_slots.Install(&ServiceTable::m_sceneService, &SceneManager::Instance());
        // The data repeats the ID the game already has, so initialising it keeps its identity.
        EntityData gameData(m_gamePtr->GetEntityID());
        m_gamePtr->Initialize(gameData);
        g_shakes = &m_shakes;
        GameAction::SetCameraShakeHook(&RecordShake);
        GameAction::Register();
    }

    void TearDown() override
    {
        // Removed first, since the hook writes into a list that belongs to this fixture and ends
        // with it.
        GameAction::SetCameraShakeHook(nullptr);
        SceneManager::ResetForTests();
        // The slots hold plain pointers to the fakes and the game, so they are restored before the
        // game is destroyed further down.
        m_slots.Restore();
        Engine::ResetForTests();
        m_gamePtr->Uninitialize();
        m_gamePtr.reset();
        VScriptTest::TearDown();
    }

    // Runs one action node made of the ports; asset ports named "A" or "B" get those assets.
    void Run(const std::string& action, const std::vector<W::Port>& ports)
    {
        // The copy is taken after the caller has made its ports, so it already holds their
        // strings. Adding the node to the copy leaves m_w without one, and the next run can use ID
        // 1 again.
        W w = m_w;
        w.AddAction(1, action, ports);
        VScript& graph = Load(w);
        auto* node = static_cast<VScriptActionNode*>(graph.FindNode(1));
        for (int32_t i = 0; i < node->GetPortCount(); ++i) {
            VScriptPort* port = node->GetPort(i);
            // An asset port takes the entry of m_assets at its own position among the ports,
            // whatever its name. A test whose second port is the asset must therefore fill
            // m_assets[1], and an asset port must be among the first ten.
            if (port->GetType() == VScriptPort::TypeAsset)
                port->SetLiteralAsset(m_assets[i], 0);
        }
        node->Execute(true);
    }

    // Records the payloads of an event of an entity's channel.
    std::vector<std::vector<uint8_t>>& Listen(Entity& entity, const char* event)
    {
        // The vectors sit in a std::list because the handlers and the tests keep references to
        // them; adding another to a std::vector could move them all.
        m_payloads.emplace_back();
        entity.GetChannel()->FindEvent(event)->AddHandler(new RecordingHandler(m_payloads.back()));
        return m_payloads.back();
    }

    TestEntity& AddPlayer()
    {
        EntityData data(ID(PlayerId));
        std::snprintf(data.m_name, sizeof(data.m_name), "%s", "Player1");
        data.m_lookupFlag = 1;
        auto entity = std::make_unique<TestEntity>();
        entity->Initialize(data);
        // Registered before the handle is fetched by ID on the next line, which is what the scene
        // is given.
        EntityHandle::Register(entity.get(), data.m_id);
        SceneManager::Instance().AddEntity(EntityHandle::Get(data.m_id));
        // The reference is taken before the pointer is moved into m_entities. The entity itself
        // stays where it is, and the list keeps it alive.
        TestEntity& result = *entity;
        m_entities.push_back(std::move(entity));
        return result;
    }

    // Decodes a payload by a layout with one letter per value: e for an entity, s for a string, i
    // for an int, f for a float. The reader moves on with each value, so the letters must follow
    // the payload's order. "esi" on a custom event gives, for example, "handle", "Go" and "4".
    static std::vector<std::string> Words(const std::vector<uint8_t>& payload, const char* layout)
    {
        EventArgsReader reader(payload.data(), static_cast<uint32_t>(payload.size()));
        std::vector<std::string> out;
        for (const char* c = layout; *c != '\0'; ++c) {
            switch (*c) {
            case 'e': {
                EntityHandle* handle = EventArgs::ReadEntity(reader);
                // Three outcomes: "null" for no handle, "?" for a handle whose ID is null, and
                // "handle" for one with an ID.
                out.push_back(handle == nullptr ? "null" : handle->GetID().IsNull() ? "?" : "handle");
                break;
            }
            case 's':
                out.push_back(EventArgs::ReadString(reader));
                break;
            case 'i':
                out.push_back(std::to_string(EventArgs::ReadInt(reader)));
                break;
            case 'f':
                out.push_back(Format("%g", EventArgs::ReadFloat(reader)));
                break;
            }
        }
        return out;
    }

    // Makes the ports of every node a test runs (they share its string table).
    W m_w;
    FakeSound m_sound;
    FakeInput m_input;
    std::unique_ptr<TestGame> m_gamePtr;
    std::vector<std::string> m_shakes;
    void* m_assets[10] = {};
    std::list<std::vector<std::vector<uint8_t>>> m_payloads;
    ServiceSlots m_slots;
};

TEST_F(GameActionTest, TheTableIsSortedBytewise)
{
    // Byte order puts digits before capitals and capitals before small letters: "Stop1Sound" comes
    // before "StopEffect", and "PlaySound" before "Player", because S is 0x53 and e is 0x65. A new
    // prefix has to keep this order, and this list has to grow with the table.
    const char* expected[] = {"CameraShake",
                              "Collection",
                              "ControllerRumble",
                              "CrossFade",
                              "DebugPrint",
                              "Interpolate",
                              "Load",
                              "ModulateColor",
                              "NextChapter",
                              "PauseAllSounds",
                              "PlayCameraEffect",
                              "PlayEffect",
                              "PlaySound",
                              "Player",
                              "ReverbConfig",
                              "Save",
                              "Stop1Sound",
                              "StopEffect",
                              "StopSound",
                              "SwapMaterial",
                              "TurnOffEffect",
                              "UpdateInputSensitivity",
                              "UpdateMixGroupVolumes",
                              "WarpPlayer",
                              "Wiimote"};
    for (int32_t i = 0; i < GameAction::TableSize; ++i)
        EXPECT_STREQ(GameAction::GetPrefix(i), expected[i]) << i;
    // An index one past the end gives null.
    EXPECT_EQ(GameAction::GetPrefix(GameAction::TableSize), nullptr);
}

TEST_F(GameActionTest, ShakeAndRumbleUseTheirDefaultsUnlessTheCountMatches)
{
    Run("CameraShake", {m_w.LiteralFloat(1, 0.5f), m_w.LiteralFloat(2, 2.0f)});
    Run("CameraShake", {m_w.LiteralFloat(1, 0.5f), m_w.LiteralFloat(2, 2.0f), m_w.LiteralFloat(3, 4.0f)});
    // With two arguments both are ignored and the defaults apply. With three, 0.5 scales the
    // amplitude (2, 2, 2) to (1, 1, 1), 2 scales the frequency (2, 1, 2) to (4, 2, 4), and 4
    // replaces the duration.
    EXPECT_EQ(m_shakes, (std::vector<std::string>{"Shake 2,2,2 2,1,2 2", "Shake 1,1,1 4,2,4 4"}));

    Run("ControllerRumble", {m_w.LiteralFloat(1, 0.25f)});
    Run("ControllerRumble", {m_w.LiteralFloat(1, 0.25f), m_w.LiteralFloat(2, 3.0f)});
    // A lone strength of 0.25 is ignored too; strength and duration count only when both are
    // given.
    EXPECT_EQ(m_input.m_calls, (std::vector<std::string>{"Rumble 1 0 0 1 1", "Rumble 1 0 0 0.25 3"}));
}

TEST_F(GameActionTest, SoundActions)
{
    Entity& prop = AddEntity<TestEntity>(PropId);
    (void)prop;
    // The asset is the second port in each of the play forms below, so this is the slot they use.
    m_assets[1] = &g_assetA;
    m_assets[0] = &g_assetA;
    const std::vector<W::Port> play7 = {
        m_w.LiteralEntityID(1, PropId), m_w.LiteralAsset(2, "a"),   m_w.LiteralFloat(3, 0.5f), m_w.LiteralInt(4, 2),
        m_w.LiteralFloat(5, 20.0f),     m_w.LiteralFloat(6, 50.0f), m_w.LiteralFloat(7, 0.1f)};
    Run("PlaySound", play7);
    // Without the last argument the count fits no form, and no call is expected for this run.
    std::vector<W::Port> play6(play7.begin(), play7.end() - 1);
    Run("PlaySound", play6);
    std::vector<W::Port> play8 = play7;
    // The form with eight arguments has the event name right after the asset. Its entity ID is
    // emptied as well, and the sound still plays, with the ID "none".
    play8.insert(play8.begin() + 2, m_w.LiteralString(8, "Boom"));
    play8[0] = m_w.LiteralEntityID(1, "");
    Run("PlaySound", play8);
    // With a null asset nothing is played, so the four runs leave two calls.
    m_assets[1] = nullptr;
    Run("PlaySound", play7);
    EXPECT_EQ(m_sound.m_calls,
              (std::vector<std::string>{
                  "Play A event=null vol=0.5 it=2 r=20 outer=50 doppler=0.1 extra=0 pos=0,0,0 id=set",
                  "Play A event=Boom vol=0.5 it=2 r=20 outer=50 doppler=0.1 extra=0 pos=0,0,0 id=none"}));
    m_sound.m_calls.clear();

    m_assets[1] = &g_assetA;
    std::vector<W::Port> des = play8;
    // The ninth argument arrives in the extra word as ten times its value, 1.5 becoming 15.
    des.push_back(m_w.LiteralFloat(9, 1.5f));
    Run("WiimoteDesPlaySound", des);
    Run("WiimoteWavPlaySound", play7);
    // The six values reach the reverb settings in port order; the leading 0 in the expected text
    // is the flag, which no port supplies.
    Run("ReverbConfig",
        {m_w.LiteralFloat(1, 0.5f), m_w.LiteralInt(2, 3), m_w.LiteralFloat(3, 1.5f), m_w.LiteralInt(4, -2),
         m_w.LiteralFloat(5, 7.0f), m_w.LiteralFloat(6, 8.0f)});
    EXPECT_EQ(
        m_sound.m_calls,
        (std::vector<std::string>{"Play A event=Boom vol=0.5 it=2 r=20 outer=50 doppler=0.1 extra=15 pos=0,0,0 id=none",
                                  "Wet 77 1 0", "Reverb 0 0.5 3 1.5 -2 7 8"}));
}

TEST_F(GameActionTest, StopAndPausePrefixesAreTriedInOrder)
{
    m_assets[0] = &g_assetA;
    // Longer prefixes have to be tried first. "StopSoundEvent" also begins with "StopSound" and
    // would otherwise stop the whole asset instead of one event. Trailing text such as "Now" or
    // "All" changes nothing, and "Stop1Sound" differs from "StopSound" only in its mode of 1.
    const struct
    {
        const char* action;
        const char* call;
    } cases[] = {
        {"StopSoundEvent", "StopEvent A Boom"}, {"StopSoundEventNow", "StopEvent A Boom"},
        {"StopSound", "StopAsset A 0"},         {"StopSoundAll", "StopAsset A 0"},
        {"Stop1Sound", "StopAsset A 1"},
    };
    for (const auto& c : cases) {
        m_sound.m_calls.clear();
        Run(c.action, {m_w.LiteralAsset(1, "a"), m_w.LiteralString(2, "Boom")});
        EXPECT_EQ(m_sound.m_calls, std::vector<std::string>{c.call}) << c.action;
    }
    m_sound.m_calls.clear();
    Run("PauseAllSounds", {m_w.LiteralBool(1, true), m_w.LiteralFloat(2, 0.5f), m_w.LiteralBool(3, false)});
    EXPECT_EQ(m_sound.m_calls, std::vector<std::string>{"PauseAll 1 0.5 0"});
}

TEST_F(GameActionTest, CrossFadesReachTheirOwnActions)
{
    Entity& group = AddEntity<TestEntity>(GroupId);
    AddEntity<TestEntity>(PropId);
    // This makes GroupId the sound group. PropId is an entity too but no group, so its row expects
    // no call at all, not even the fade-in of B.
    m_sound.m_group = &group;
    const struct
    {
        const char* action;
        std::string first;
        std::vector<std::string> calls;
    } cases[] = {
        {"CrossFadeG", GroupId, {"FadeOut G1 2", "FadeOut G2 2", "FadeIn B 1 - 3"}},
        {"CrossFadeG", PropId, {}},
        {"CrossFadeSingleG", GroupId, {"FadeOut G1 2", "FadeOut G2 2", "Queue B 3 - 4 2.01"}},
        {"CrossFadeSingle", "", {"FadeOut A 2", "Queue B 3 - 4 2.01"}},
        {"CrossFade", "", {"FadeOut A 2", "FadeIn B 1 - 3"}},
    };
    for (const auto& c : cases) {
        m_sound.m_calls.clear();
        // From here on the name is this flag and hides the entity above: it says whether the first
        // port is an entity ID or an asset.
        const bool group = c.first != "";
        m_assets[0] = group ? nullptr : &g_assetA;
        m_assets[1] = &g_assetB;
        const W::Port first = group ? m_w.LiteralEntityID(1, c.first) : m_w.LiteralAsset(1, "a");
        const bool single = std::string(c.action).find("Single") != std::string::npos;
        // The Single forms take one float more, the fade-in time. The closing int appears in none
        // of the expected calls.
        if (single)
            Run(c.action,
                {first, m_w.LiteralAsset(2, "b"), m_w.LiteralFloat(3, 2.0f), m_w.LiteralFloat(4, 3.0f),
                 m_w.LiteralFloat(5, 4.0f), m_w.LiteralInt(6, 5)});
        else
            Run(c.action,
                {first, m_w.LiteralAsset(2, "b"), m_w.LiteralFloat(3, 2.0f), m_w.LiteralFloat(4, 3.0f),
                 m_w.LiteralInt(5, group ? 5 : 4)});
        EXPECT_EQ(m_sound.m_calls, c.calls) << c.action << " " << c.first;
    }
}

TEST_F(GameActionTest, TextsOutsideTheTableOrItsHandlersRunNothing)
{
    // A real asset is supplied so that a sound action started by mistake would leave a call
    // behind.
    m_assets[0] = &g_assetA;
    // "AAA" sorts before the first prefix and "Zebra" after the last, so they test both ends of
    // the search. "Camera" is shorter than its nearest prefix, while "LoadNothing" gets past the
    // prefix "Load" without naming an action that exists.
    for (const char* text : {"AAA", "Zebra", "", "Camera", "CameraShakeHard", "LoadNothing", "PlayEffect",
                             "StopEffectNow", "DebugPrintInt", "Wiimote"}) {
        Run(text, {m_w.LiteralAsset(1, "a")});
        EXPECT_TRUE(m_sound.m_calls.empty()) << text;
        EXPECT_TRUE(m_shakes.empty()) << text;
    }
}

TEST_F(GameActionTest, GameFlowRecordsAreQueuedOnTheGameChannelInOrder)
{
    auto& loads = Listen(*m_gamePtr, "LoadLevel");
    auto& warps = Listen(*m_gamePtr, "WarpPlayer");
    auto& mixes = Listen(*m_gamePtr, "UpdateMixGroupVolumes");
    auto& saves = Listen(*m_gamePtr, "SaveGame");
    AddEntity<TestEntity>(PropId);
    Run("LoadLevel", {m_w.LiteralString(1, "Level1"), m_w.LiteralString(2, "Start"), m_w.LiteralInt(3, 1)});
    Run("LoadLevel", {m_w.LiteralString(1, "Level2"), m_w.LiteralString(2, "End"), m_w.LiteralInt(3, 2)});
    Run("WarpPlayer", {m_w.LiteralEntityID(1, PropId), m_w.LiteralEntityID(2, "")});
    Run("UpdateMixGroupVolumes", {});
    Run("SaveGame", {});
    // Checked before the flush: the save event has already arrived, while the level loads are
    // still waiting.
    EXPECT_EQ(saves.size(), 1u) << "sent at once";
    EXPECT_TRUE(loads.empty());
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(loads.size(), 2u);
    // Payloads begin with an entity handle, ahead of the action's own arguments. Two loads with
    // different names show that the queue keeps their order.
    EXPECT_EQ(Words(loads[0], "essi"), (std::vector<std::string>{"handle", "Level1", "Start", "1"}));
    EXPECT_EQ(Words(loads[1], "essi"), (std::vector<std::string>{"handle", "Level2", "End", "2"}));
    ASSERT_EQ(warps.size(), 1u);
    // The empty second ID arrives as a null handle and does not hold the warp back.
    EXPECT_EQ(Words(warps[0], "eee"), (std::vector<std::string>{"handle", "handle", "null"}));
    EXPECT_EQ(mixes.size(), 1u);
}

TEST_F(GameActionTest, LoadLevelKeepsTwoLongestStringsAndTheInt)
{
    auto& loads = Listen(*m_gamePtr, "LoadLevel");
    // Different letters make it visible if one string ran into the other, and the 9 read after
    // them shows that the int was not overwritten.
    const std::string first(123, 'a');
    const std::string second(123, 'b');
    Run("LoadLevel", {m_w.LiteralString(1, first), m_w.LiteralString(2, second), m_w.LiteralInt(3, 9)});
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(Words(loads[0], "essi"), (std::vector<std::string>{"handle", first, second, "9"}));
}

TEST_F(GameActionTest, PlayerActionsGoToPlayer1WithTheirArgumentCounts)
{
    // No player exists yet, so this run has nobody to send to and must simply pass.
    Run("PlayerUpgradeUnlocked", {m_w.LiteralString(1, "Shield")});
    TestEntity& player = AddPlayer();
    auto& upgrades = Listen(player, "PlayerUpgradeUnlocked");
    auto& custom = Listen(player, "CustomEvent");
    auto& exp = Listen(player, "PlayerExpUpdate");
    Run("PlayerUpgradeUnlocked", {m_w.LiteralString(1, "Shield")});
    // One argument too many, and further down a custom event with one too few: both are dropped,
    // so each event is expected once.
    Run("PlayerUpgradeUnlocked", {m_w.LiteralString(1, "Shield"), m_w.LiteralInt(2, 1)});
    Run("PlayerSendCustomEvent", {m_w.LiteralString(1, "Go"), m_w.LiteralInt(2, 4)});
    Run("PlayerSendCustomEvent", {m_w.LiteralString(1, "Go")});
    Run("PlayerExpUpdate", {});
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(Words(upgrades[0], "es"), (std::vector<std::string>{"handle", "Shield"}));
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(Words(custom[0], "esi"), (std::vector<std::string>{"handle", "Go", "4"}));
    EXPECT_EQ(exp.size(), 1u);
}

TEST_F(GameActionTest, CollectionsSetExistingRegistryValuesAndInvokeTheEntity)
{
    // These three values exist for the length of the test, and "Current" is left out on purpose:
    // the update must skip a missing value, not create it.
    ScopedRegistryValue description("\\Shared_UI_Data\\Collections\\Description");
    ScopedRegistryValue points("\\Shared_UI_Data\\Collections\\Points");
    ScopedRegistryValue total("\\Shared_UI_Data\\Collections\\Total");
    TestEntity& prop = AddEntity<TestEntity>(PropId);
    auto& invokes = Listen(prop, "Invoke");
    Run("CollectionUpdated",
        {m_w.LiteralEntityID(1, PropId), m_w.LiteralString(2, "Crates"), m_w.LiteralInt(3, 2), m_w.LiteralInt(4, 5),
         m_w.LiteralInt(5, 40)});
    EXPECT_STREQ(description->GetString(), "Crates");
    EXPECT_EQ(total->GetInt(), 5);
    EXPECT_EQ(points->GetInt(), 40);
    EXPECT_EQ(GetRegistry().GetHandle("\\Shared_UI_Data\\Collections\\Current"), nullptr);
    // No flush comes before this check, so the Invoke event is delivered during the run.
    ASSERT_EQ(invokes.size(), 1u);
    EXPECT_EQ(Words(invokes[0], "es"), (std::vector<std::string>{"handle", "KillNPC_Play"}));

    // With an empty entity ID the values are still written but nothing is invoked, so the count
    // stays at 1. The total is not part of this action and keeps its 5.
    Run("CollectionCompleted", {m_w.LiteralEntityID(1, ""), m_w.LiteralString(2, "Done"), m_w.LiteralInt(3, 90)});
    EXPECT_STREQ(description->GetString(), "Done");
    EXPECT_EQ(points->GetInt(), 90);
    EXPECT_EQ(total->GetInt(), 5);
    EXPECT_EQ(invokes.size(), 1u);
}

TEST_F(GameActionTest, SwapMaterialNeedsTheEntityAndTheAssetAndFogCarriesSixValues)
{
    TestEntity& prop = AddEntity<TestEntity>(PropId);
    auto& swaps = Listen(prop, "SwapMaterial");
    auto& fogs = Listen(*m_gamePtr, "InterpolateFog");
    // The asset slot of the third port is still null here, so this run sends nothing; the same
    // call succeeds once the slot is filled.
    Run("SwapMaterial", {m_w.LiteralEntityID(1, PropId), m_w.LiteralInt(2, 3), m_w.LiteralAsset(3, "a")});
    m_assets[2] = &g_assetA;
    Run("SwapMaterial", {m_w.LiteralEntityID(1, PropId), m_w.LiteralInt(2, 3), m_w.LiteralAsset(3, "a")});
    // Read without a flush, unlike the fog event below, which is queued.
    ASSERT_EQ(swaps.size(), 1u);
    EXPECT_EQ(Words(swaps[0], "ei"), (std::vector<std::string>{"handle", "3"}));

    Run("InterpolateFog",
        {m_w.LiteralFloat(1, 0.5f), m_w.LiteralInt(2, 1), m_w.LiteralInt(3, 2), m_w.LiteralInt(4, 3),
         m_w.LiteralFloat(5, 10.0f), m_w.LiteralFloat(6, 90.0f)});
    EventSystem::Instance().FlushQueuedEvents();
    ASSERT_EQ(fogs.size(), 1u);
    // The six values follow the handle in port order, with their types kept: a float, three ints
    // and two floats.
    EXPECT_EQ(Words(fogs[0], "efiiiff"), (std::vector<std::string>{"handle", "0.5", "1", "2", "3", "10", "90"}));
}

} // namespace
