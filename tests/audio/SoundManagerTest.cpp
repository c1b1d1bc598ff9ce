/*
 * Tests the sound manager from handle to heard gain on a null audio system whose clock the tests
 * move by hand. The fixture starts the manager through a layer factory, loads a project and three
 * waves into it, and plays them by event, by asset address or by name. Step advances the audio
 * clock and then updates the manager, which is when ended sounds are noticed, finished callbacks
 * run and fades move on. Handles join a slot and a generation, and many tests rest on an old
 * handle no longer matching its slot. The manager must be started before assets load and stopped
 * after they unload.
 */
#include "audio/SoundManager.h"
#include "audio/AudioAssetTypes.h"
#include "audio/FmodEventAsset.h"
#include "audio/WavAsset.h"
#include "engine/app/Engine.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/services/AudioServices.h"
#include "engine/services/ServiceTable.h"
#include "platform/audio/NullAudioSystem.h"
#include "platform/audio/SoundOutput.h"
#include "support/AssetTestSupport.h"
#include "support/AudioBankWriter.h"
#include "support/DefaultSoundWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace asset_bytes;
namespace pa = platform::audio;

// The fixture project: a looping 3D hum in category "Ingame" and a 2D blip at half volume,
// each with its wave, and a one-second and a quarter-second tone.
std::vector<uint8_t> FixtureProject()
{
    // Hum is added first and becomes event 0, Blip event 1. Tests that pass an event index, or one
    // past the end, count on this order.
    AudioProjectWriter project("Default.fev");
    project.AddCategory("Ingame");
    project.AddCategory("UI");
    const auto group = project.AddGroup(AudioProjectWriter::Top, "Default");
    AudioEventSpec hum;
    hum.m_mode = pa::Mode3D;
    hum.m_minDistance = 10.0f;
    hum.m_maxDistance = 100.0f;
    hum.m_looping = true;
    // The loaded wave is named "Hum.wav", with no folder, and still serves this event: the folder
    // in front plays no part in the match.
    hum.m_waves = {"Sounds/Hum.wav"};
    project.AddEvent(group, "Hum", hum);
    AudioEventSpec blip;
    blip.m_category = 1;
    blip.m_volume = 0.5f;
    blip.m_waves = {"Blip.wav"};
    // The parameter runs from 0 to 2. A test sets 5 and expects the value to stop at 2.
    blip.m_parameters = {{"Pitch", 0.0f, 2.0f}};
    project.AddEvent(group, "Blip", blip);
    return project.Write();
}

std::vector<uint8_t> SoundManagerToneBank(float seconds)
{
    AudioBankWriter bank;
    bank.AddSubSound(8000, 1, 16, AudioBankWriter::Tone(8000, 440.0f, seconds, 0.5f));
    return bank.Write();
}

// The finished callback is a plain function pointer and can't capture, so it leaves its results in
// globals. SetUp sets the counter back to 0 for each test.
int32_t g_finished = 0;
uint32_t g_finishedHandle = 0;
uintptr_t g_finishedValue = 0;

void CountFinished(uint32_t handle, uintptr_t value)
{
    ++g_finished;
    g_finishedHandle = handle;
    g_finishedValue = value;
}

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioAssetTypes::Register();
        Engine::ResetForTests();
        g_finished = 0;
        // The service and the layer factory come before Initialize, and Initialize before the
        // loads, which would otherwise find no started manager and do nothing.
        InstallService(&ServiceTable::m_soundManager, &m_manager);
        SoundManager::SetLayerFactory([this] { return pa::CreateNullEventSystem(&m_control); });
        m_manager.Initialize();
        ASSERT_TRUE(m_manager.IsActive());
        Load(AssetTypeTable::TypeDesigner, m_project);
        Load(AssetTypeTable::TypeWav, m_hum);
        Load(AssetTypeTable::TypeWav, m_blip);
        Load(AssetTypeTable::TypeWav, m_shot);
    }
    void TearDown() override
    {
        // Runs even for assets that a test has already unloaded, so a second unload of the same
        // bytes has to do nothing.
        Unload(AssetTypeTable::TypeWav, m_shot);
        Unload(AssetTypeTable::TypeWav, m_blip);
        Unload(AssetTypeTable::TypeWav, m_hum);
        Unload(AssetTypeTable::TypeDesigner, m_project);
        m_manager.Shutdown();
        // The factory captures this fixture and must not outlive it.
        SoundManager::SetLayerFactory(nullptr);
        InstallService(&ServiceTable::m_soundManager, nullptr);
        Engine::ResetForTests();
    }

    static AssetData DataOf(std::vector<uint8_t>& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return data;
    }
    static void Load(uint32_t type, std::vector<uint8_t>& bytes) { AssetTypeTable::Get(type)->m_load(DataOf(bytes)); }
    static void Unload(uint32_t type, std::vector<uint8_t>& bytes)
    {
        AssetTypeTable::Get(type)->m_unload(DataOf(bytes));
    }

    // Takes the parameters by value, so that setting the event name leaves the caller's copy as it
    // was and tests can use one set for several plays.
    uint32_t PlayEvent(const char* name, SoundPlayParams params = SoundPlayParams())
    {
        params.m_eventName = name;
        return m_manager.Play(&params, m_project.data());
    }
    // The audio clock moves before the manager looks, so a sound that ends within the step is seen
    // as ended by this very update.
    void Step(double seconds)
    {
        m_control.Advance(seconds);
        m_manager.Update(static_cast<float>(seconds));
    }
    pa::NullAudioControl m_control;
    SoundManager m_manager;
    // The address of each buffer is the asset's handle in Play, StopAsset and the lookups, so
    // these vectors must not be resized while they are loaded.
    std::vector<uint8_t> m_project = Designer(FixtureProject());
    std::vector<uint8_t> m_hum = Wav(0x2, "Hum.wav", SoundManagerToneBank(1.0f));
    std::vector<uint8_t> m_blip = Wav(0, "Blip.wav", SoundManagerToneBank(0.25f));
    std::vector<uint8_t> m_shot = Wav(0x2, "Shot.wav", SoundManagerToneBank(0.5f));
};

TEST_F(SoundManagerTest, IsTheSceneEntitySoundManagerTickedInBothSlots)
{
    EXPECT_EQ(m_manager.GetEntity(), &m_manager);
    EXPECT_STREQ(m_manager.GetName(), "SoundManager");
    EXPECT_TRUE(m_manager.GetEntityID().IsDynamic());
    EXPECT_EQ(m_manager.GetFlags() & 0x3u, 0x3u);
    EXPECT_EQ(m_manager.GetTickOrder(), 1000.0f);
    // These are the calls that starting up makes by itself. Tests that count reverb calls later
    // have to subtract them.
    EXPECT_EQ(m_control.Count("EventSystem::setReverbProperties"), 2);
    EXPECT_EQ(m_control.Count("System::setSpeakerMode"), 1);
}

// The game shuts the sound manager down before its databases unload their sound assets.
TEST_F(SoundManagerTest, AssetsUnloadedAfterTheShutdownTouchNothingOfTheGoneSystem)
{
    // A live sound at shutdown is the hard case: the event it plays belongs to the project that is
    // unloaded only afterwards, when the audio system is gone.
    EXPECT_NE(PlayEvent("Default/Hum"), 0u);
    m_manager.Shutdown();
    Unload(AssetTypeTable::TypeDesigner, m_project);
    Unload(AssetTypeTable::TypeWav, m_hum);
    EXPECT_EQ(FmodEventAsset::Get(m_project.data()), nullptr);
    // Initialised again for the fixture's own unloads.
    m_manager.Initialize();
    Load(AssetTypeTable::TypeDesigner, m_project);
    Load(AssetTypeTable::TypeWav, m_hum);
}

// A handle holds the slot in its low 9 bits and the generation above them. The first play gives 1
// * 512 + 511 = 1023, that is generation 1 in the last slot, 511.
TEST_F(SoundManagerTest, HandlesStartAt1023AndGenerationsWrapBelow2To15)
{
    const uint32_t first = m_manager.Play(nullptr, m_shot.data());
    EXPECT_EQ(first, 1023u);
    m_manager.StopSound(first);
    uint32_t handle = 0;
    // The freed slot is taken again each time and its generation goes up by one, reaching 32767 at
    // reuse 32766. The next reuse wraps to 1 and not to 0, so that no live handle can ever be 0.
    // With 15 bits above 9 a handle stays below 2 to the 24th.
    for (int32_t reuse = 1; reuse <= 32767; ++reuse) {
        handle = m_manager.Play(nullptr, m_shot.data());
        ASSERT_LT(handle, 1u << 24);
        m_manager.StopSound(handle);
    }
    EXPECT_EQ(handle & 511u, 511u);
    EXPECT_EQ(handle >> 9, 1u);
}

TEST_F(SoundManagerTest, AStaleHandleIsRefusedEverywhere)
{
    const uint32_t old = m_manager.Play(nullptr, m_shot.data());
    m_manager.StopSound(old);
    EXPECT_FALSE(m_manager.IsSoundPlaying(old)); // free slot
    const uint32_t current = m_manager.Play(nullptr, m_shot.data());
    // The rest of the test means something only if both plays share a slot and differ in
    // generation, hence the two asserts.
    ASSERT_EQ(current & 511u, old & 511u);
    ASSERT_NE(current, old);
    EXPECT_FALSE(m_manager.IsSoundPlaying(old)); // reused slot
    // These calls name the slot that the current sound now occupies. If just one of them skipped
    // the generation check, the values read from the current sound below would change.
    m_manager.SetVolume(old, 0.25f);
    m_manager.SetSoundPosition(old, Vector(9.0f, 9.0f, 9.0f, 1.0f));
    m_manager.SetSoundReverbWet(old, 1.0f, 0);
    m_manager.StopSound(old);
    // A stale handle reads as volume 0, which a caller can't tell from a silent sound.
    EXPECT_EQ(m_manager.GetVolume(old), 0.0f);
    EXPECT_TRUE(m_manager.IsSoundPlaying(current));
    EXPECT_EQ(m_manager.GetVolume(current), 1.0f);
    EXPECT_EQ(m_manager.GetInstance(current)->m_params.m_position.x, 0.0f);
    EXPECT_EQ(m_manager.GetInstance(current)->m_params.m_reverbWet0, 0.0f);
    EXPECT_FALSE(m_manager.IsSoundPlaying(0));
}

TEST_F(SoundManagerTest, The513thLivePlayGivesZeroAndUnknownEventsTakeNoSlot)
{
    EXPECT_EQ(PlayEvent("Default/Nothing"), 0u);
    SoundPlayParams outOfRange;
    // The project has events 0 and 1, so 2 is the first index outside.
    outOfRange.m_eventIndex = 2;
    EXPECT_EQ(m_manager.Play(&outOfRange, m_project.data()), 0u);
    // The refused plays must give back any slot they took, or failed plays would eat up the pool
    // bit by bit.
    EXPECT_EQ(m_manager.GetActiveCount(), 0);
    EXPECT_EQ(m_manager.Play(nullptr, nullptr), 0u);
    // The address of a plain integer belongs to no loaded asset, so it is looked up, not found and
    // refused.
    int32_t unplayable = 0;
    EXPECT_EQ(m_manager.Play(nullptr, &unplayable), 0u);

    // 512 is the number of slots that 9 bits can name. One more play gives 0, and it takes none of
    // the playing sounds away.
    for (int32_t i = 0; i < 512; ++i)
        ASSERT_NE(m_manager.Play(nullptr, m_shot.data()), 0u) << i;
    EXPECT_EQ(m_manager.Play(nullptr, m_shot.data()), 0u);
    EXPECT_EQ(m_manager.GetActiveCount(), 512);
    m_manager.StopAllSounds();
    // The second call finds an empty pool and must change nothing; freeing a slot twice would let
    // two sounds share it later.
    m_manager.StopAllSounds();
    EXPECT_EQ(m_manager.GetActiveCount(), 0);
    EXPECT_NE(m_manager.Play(nullptr, m_shot.data()), 0u);
}

TEST_F(SoundManagerTest, IterationsThreeCallTheFinishedCallbackOnceAfterTheThirdPlay)
{
    SoundPlayParams params;
    params.m_iterations = 3;
    params.m_finishedCallback = &CountFinished;
    params.m_userValue = 77;
    const uint32_t handle = PlayEvent("Default/Blip", params);
    ASSERT_NE(handle, 0u);
    // The blip lasts 0.25 seconds, so two steps of 0.125 make one play. The handle stays the same
    // through all three, and the callback comes in the step that ends the third.
    for (int32_t play = 1; play <= 3; ++play) {
        Step(0.125);
        EXPECT_EQ(g_finished, 0) << play;
        Step(0.125);
        EXPECT_EQ(g_finished, play == 3 ? 1 : 0) << play;
        EXPECT_EQ(m_manager.IsSoundPlaying(handle), play < 3) << play;
    }
    EXPECT_EQ(g_finishedHandle, handle);
    EXPECT_EQ(g_finishedValue, 77u);
    // An event is started anew by the manager for each play, unlike the plain sound below.
    EXPECT_EQ(m_control.Count("Event::start"), 3);
    Step(1.0);
    EXPECT_EQ(g_finished, 1);

    // A plain sound repeats on its channel's loop count.
    params.m_iterations = 2;
    const uint32_t shot = m_manager.Play(&params, m_shot.data());
    // The loop count holds the repeats after the first play, so 2 iterations give 1. The shot
    // lasts 0.5 seconds and therefore ends at 1.0, between the checks at 0.75 and 1.0.
    EXPECT_EQ(m_manager.GetInstance(shot)->m_channelLoopCount, 1);
    Step(0.75);
    EXPECT_EQ(g_finished, 1);
    Step(0.25);
    EXPECT_EQ(g_finished, 2);
    EXPECT_FALSE(m_manager.IsSoundPlaying(shot));
}

// The callback reports an end that came by itself. A stop from outside drops it, for an event as
// for a plain sound, even when the clock later passes the 0.25 seconds they would have taken.
TEST_F(SoundManagerTest, AStoppedSoundNeverRunsItsFinishedCallback)
{
    SoundPlayParams params;
    params.m_finishedCallback = &CountFinished;
    const uint32_t event = PlayEvent("Default/Blip", params);
    const uint32_t plain = m_manager.Play(&params, m_blip.data());
    m_manager.StopSound(event);
    m_manager.StopSound(plain);
    Step(1.0);
    EXPECT_EQ(g_finished, 0);
    EXPECT_EQ(m_manager.GetActiveCount(), 0);
}

// A finished callback that stops one sound and plays two others.
uint32_t g_victim = 0;
std::vector<uint32_t> g_played;

void PlayAndStopOnFinish(uint32_t handle, uintptr_t value)
{
    (void)handle;
    // The user value brings the manager along, as a plain function has no other way to reach it
    // here.
    auto* manager = reinterpret_cast<SoundManager*>(value);
    // Runs twice in the test. The second time the handle is stale, and one of the new shots may
    // already sit in its slot; the generation check keeps that shot playing.
    manager->StopSound(g_victim);
    SoundPlayParams loop;
    // Zero iterations means looping without end, so the new sounds are still there however far the
    // clock moves.
    loop.m_iterations = 0;
    g_played.push_back(manager->PlayByName("Shot", &loop));
    g_played.push_back(manager->PlayByName("Shot", &loop));
}

TEST_F(SoundManagerTest, AFinishedCallbackThatPlaysAndStopsSoundsLeavesThePoolConsistent)
{
    g_played.clear();
    SoundPlayParams params;
    params.m_finishedCallback = &PlayAndStopOnFinish;
    params.m_userValue = reinterpret_cast<uintptr_t>(&m_manager);
    g_victim = m_manager.Play(nullptr, m_shot.data());
    const uint32_t blip = PlayEvent("Default/Blip", params);
    const uint32_t plain = m_manager.Play(&params, m_blip.data());
    ASSERT_NE(blip, 0u);
    ASSERT_NE(plain, 0u);
    // Both blips last 0.25 seconds and end within this one update, so each callback changes the
    // pool while the manager is walking over it. The victim lasts 0.5 seconds and can only have
    // been stopped by a callback.
    Step(0.3);
    EXPECT_FALSE(m_manager.IsSoundPlaying(blip));
    EXPECT_FALSE(m_manager.IsSoundPlaying(plain));
    EXPECT_FALSE(m_manager.IsSoundPlaying(g_victim));
    ASSERT_EQ(g_played.size(), 4u);
    int32_t live = 0;
    for (uint32_t handle : g_played)
        live += m_manager.IsSoundPlaying(handle) ? 1 : 0;
    EXPECT_EQ(live, 4); // the looping shots, even those that took a finished sound's slot
    EXPECT_EQ(m_manager.GetActiveCount(), 4);
    Step(2.0);
    EXPECT_EQ(m_manager.GetActiveCount(), 4);
    m_manager.StopAllSounds();
    EXPECT_EQ(m_manager.GetActiveCount(), 0);
    // Filling the pool to its last slot shows that none was lost or handed out twice during the
    // callbacks.
    for (int32_t i = 0; i < 512; ++i)
        ASSERT_NE(m_manager.Play(nullptr, m_shot.data()), 0u) << i;
}

TEST_F(SoundManagerTest, VolumeMinusOneTakesTheEventsVolumeThenTheGroupFactor)
{
    SoundMixGroup* ui = m_manager.CreateMixGroup(EntityID::Dynamic(900), "ui");
    ui->m_setVolume = 0.5f;
    SoundPlayParams params;
    // A volume of -1 means the event's own, here 0.5. The group named "ui" matches the category
    // "UI" and halves it again: 0.5 * 0.5 = 0.25.
    params.m_volume = -1.0f;
    const uint32_t handle = PlayEvent("Default/Blip", params);
    EXPECT_FLOAT_EQ(m_manager.GetVolume(handle), 0.25f);
    EXPECT_TRUE(m_manager.HasBaseVolume(handle));

    // Radii of -1 take the event's.
    params.m_radius = -1.0f;
    params.m_outerRadius = -1.0f;
    const uint32_t hum = PlayEvent("default/HUM", params);
    EXPECT_EQ(m_manager.GetInstance(hum)->m_params.m_radius, 10.0f);
    EXPECT_EQ(m_manager.GetInstance(hum)->m_params.m_outerRadius, 100.0f);
    EXPECT_EQ(m_manager.GetInstance(hum)->m_params.m_is3D, 1);
}

// A sound's level is the product along the chain of parents: 0.8 * 0.5 = 0.4 for the volume and
// 0.5 * 0.5 = 0.25 for the wet level. Event 0 is the hum, whose category "Ingame" ties it to the
// middle group.
TEST_F(SoundManagerTest, NestedGroupsMultiplyAndRemovingAMiddleGroupKeepsItsChildren)
{
    const EntityID top(EntityID::Dynamic(1)), middle(EntityID::Dynamic(2)), leaf(EntityID::Dynamic(3));
    SoundMixGroup* parent = m_manager.CreateMixGroup(top, "Parent");
    SoundMixGroup* child = m_manager.CreateMixGroup(middle, "Ingame");
    m_manager.LinkMixGroup(middle, top);
    parent->m_setVolume = 0.8f;
    parent->m_reverbWet = 0.5f;
    m_manager.SetMixGroupLevels(middle, 0.5f, 0.5f, 0.0f);
    float factor = 0.0f;
    float wet = 0.0f;
    m_manager.GetMixGroupLevels(m_project.data(), 0, factor, wet);
    EXPECT_FLOAT_EQ(factor, 0.4f);
    EXPECT_FLOAT_EQ(wet, 0.25f);
    EXPECT_EQ(m_manager.GetSoundMixGroup(m_project.data(), 0), child);
    const uint32_t hum = PlayEvent("Default/Hum");
    EXPECT_FLOAT_EQ(m_manager.GetVolume(hum), 0.4f);
    EXPECT_FLOAT_EQ(m_manager.GetInstance(hum)->m_params.m_reverbWet0, 0.25f);

    // Options volume: re-applied to the group's sounds.
    m_manager.SetMixGroupVolume("PARENT", 0.4f);
    EXPECT_FLOAT_EQ(m_manager.GetVolume(hum), 0.2f);

    // A sound in no group with no default group: its own volume, wet 0.
    m_manager.GetMixGroupLevels(m_shot.data(), -1, factor, wet);
    EXPECT_EQ(factor, 1.0f);
    EXPECT_EQ(wet, 0.0f);

    m_manager.CreateMixGroup(leaf, "Leaf");
    m_manager.LinkMixGroup(leaf, middle);
    m_manager.LinkMixGroup(top, leaf); // under its own descendant: refused
    // The leaf must be handed up to the removed group's parent. Were it left alone, it would point
    // at a group that no longer exists. The refused link before this matters too, since a loop of
    // parents would have no top to stop at.
    m_manager.RemoveMixGroup(middle);
    SoundMixGroup* leafGroup = m_manager.FindMixGroup("leaf");
    ASSERT_NE(leafGroup, nullptr);
    EXPECT_EQ(leafGroup->m_parent, parent);
    EXPECT_EQ(m_manager.FindMixGroupById(middle), nullptr);
    EXPECT_EQ(m_manager.FindMixGroup("Ingame"), nullptr);
}

TEST_F(SoundManagerTest, GroupFadesRunInTheUpdate)
{
    const EntityID id(EntityID::Dynamic(5));
    SoundMixGroup* group = m_manager.CreateMixGroup(id, "Ingame");
    m_manager.SetMixGroupLevels(id, 0.0f, -1.0f, 1.0f);
    // The fade goes from 1 to 0 in one second and is at 0.5 halfway. The next step reaches 1.25
    // seconds, past the end, and the volume must stop at 0 rather than go below.
    Step(0.5);
    EXPECT_FLOAT_EQ(group->m_fadeVolume, 0.5f);
    Step(0.75);
    EXPECT_FLOAT_EQ(group->m_fadeVolume, 0.0f);
    // With a time of 0 the levels are set without waiting for an update, and both are held to at
    // most 1.
    m_manager.SetMixGroupLevels(id, 2.0f, 3.0f, 0.0f);
    EXPECT_EQ(group->m_fadeVolume, 1.0f);
    EXPECT_EQ(group->m_reverbWet, 1.0f);
}

TEST_F(SoundManagerTest, ReverbABAMakesExactlyTwoCallsAfterStartUp)
{
    SoundReverbSetting a;
    a.m_room = -500;
    SoundReverbSetting b;
    b.m_decayTime = 5.0f;
    const int32_t before = m_control.Count("EventSystem::setReverbProperties");
    // Settings live in two places, 0 and 1. The first call puts a into 1, the repeat finds it
    // current, b goes into 0, and the last call finds a still held in 1 and just switches back.
    // Four requests make two calls.
    m_manager.ApplyReverbConfig(a);
    m_manager.ApplyReverbConfig(a);
    m_manager.ApplyReverbConfig(b);
    m_manager.ApplyReverbConfig(a);
    EXPECT_EQ(m_control.Count("EventSystem::setReverbProperties") - before, 2);
    EXPECT_EQ(m_manager.GetCurrentReverb(), 1);
    EXPECT_EQ(m_manager.GetReverbSetting(1).m_room, -500);

    // Each value lies outside its range and is stored at the nearest end. It lands in place 0
    // because a is current in 1, and the place not in use is the one overwritten.
    SoundReverbSetting wild;
    wild.m_envDiffusion = 3.0f;
    wild.m_room = 400;
    wild.m_decayTime = 50.0f;
    wild.m_reflections = 5000;
    wild.m_reverbDelay = 1.0f;
    wild.m_modDepth = -1.0f;
    m_manager.ApplyReverbConfig(wild);
    const SoundReverbSetting& stored = m_manager.GetReverbSetting(0);
    EXPECT_EQ(stored.m_envDiffusion, 1.0f);
    EXPECT_EQ(stored.m_room, 0);
    EXPECT_EQ(stored.m_decayTime, 20.0f);
    EXPECT_EQ(stored.m_reflections, 1000);
    EXPECT_EQ(stored.m_reverbDelay, 0.1f);
    EXPECT_EQ(stored.m_modDepth, 0.0f);

    // The wet level maps in a straight line onto Room, from -10000 at 0 to 0 at 1, so 0.5 gives
    // -5000. The instance picks one bit, 0x10 shifted left by its number, next to the constant
    // 0x7: 0x27 for 1 and 0x87 for 3.
    const pa::ReverbChannelProperties send = SoundManager::MakeChannelReverb(1, 0.5f);
    EXPECT_EQ(send.Room, -5000);
    EXPECT_EQ(send.Flags, 0x27u);
    EXPECT_EQ(SoundManager::MakeChannelReverb(0, 1.0f).Room, 0);
    EXPECT_EQ(SoundManager::MakeChannelReverb(3, 0.0f).Flags, 0x87u);
    const pa::ReverbProperties global = SoundManager::MakeReverbProperties(1, SoundReverbSetting());
    EXPECT_EQ(global.Instance, 1);
    EXPECT_EQ(global.Room, -1000);
    EXPECT_EQ(global.Reflections, -2602);
    EXPECT_EQ(global.Flags, 0x33Fu);
}

// Between the radii, 10 and 100 by default, the gain falls in a straight line: at 55 it is (100 -
// 55) / (100 - 10) = 0.5. Up to the inner radius it is 1 and from the outer one on it is 0.
TEST_F(SoundManagerTest, RolloffGivesHalfAtFiftyFiveFullAtFiveAndNothingAtOneFifty)
{
    struct
    {
        float distance;
        float gain;
    } const cases[] = {{55.0f, 0.5f}, {5.0f, 1.0f}, {150.0f, 0.0f}, {10.0f, 1.0f}, {100.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        SoundPlayParams params;
        params.m_position = Vector(c.distance, 0.0f, 0.0f, 1.0f);
        const uint32_t handle = m_manager.Play(&params, m_shot.data());
        ASSERT_NE(handle, 0u);
        EXPECT_FLOAT_EQ(pa::GetChannelGain(m_manager.GetInstance(handle)->m_channel), c.gain);
        // The callback is asked directly as well, so the gain in use and the formula can't drift
        // apart unnoticed.
        EXPECT_FLOAT_EQ(SoundManager::RolloffCallback(m_manager.GetInstance(handle)->m_channel, c.distance), c.gain);
        m_manager.StopSound(handle);
    }
    // A sound that moves is heard at its new distance from the next update on.
    SoundPlayParams params;
    const uint32_t handle = m_manager.Play(&params, m_shot.data());
    m_manager.SetSoundPosition(handle, Vector(55.0f, 0.0f, 0.0f, 1.0f));
    Step(0.01);
    EXPECT_FLOAT_EQ(pa::GetChannelGain(m_manager.GetInstance(handle)->m_channel), 0.5f);
    // The listener follows the camera.
    Matrix camera = Matrix::Identity;
    // Row 3 of the matrix holds the position. The listener moves to 55, where the sound already
    // is, so the distance is 0 and the gain full.
    camera.m[3][0] = 55.0f;
    m_manager.UpdateListener(camera);
    Step(0.01);
    EXPECT_FLOAT_EQ(pa::GetChannelGain(m_manager.GetInstance(handle)->m_channel), 1.0f);
}

// With equal radii the falling line has no length, and its formula would divide by zero. The
// border belongs to the inside: 20 still gives 1. A null channel has no radii to go by and gives 1
// at whatever distance.
TEST_F(SoundManagerTest, EqualRadiiGiveFullGainUpToThemAndNonePast)
{
    SoundPlayParams params;
    params.m_radius = 20.0f;
    params.m_outerRadius = 20.0f;
    const uint32_t handle = m_manager.Play(&params, m_shot.data());
    pa::Channel* channel = m_manager.GetInstance(handle)->m_channel;
    EXPECT_EQ(SoundManager::RolloffCallback(channel, 19.0f), 1.0f);
    EXPECT_EQ(SoundManager::RolloffCallback(channel, 20.0f), 1.0f);
    EXPECT_EQ(SoundManager::RolloffCallback(channel, 20.01f), 0.0f);
    EXPECT_EQ(SoundManager::RolloffCallback(nullptr, 50.0f), 1.0f);
}

TEST_F(SoundManagerTest, EventsPlayTheirWavesAndStopEventAndStopAssetFindTheirInstances)
{
    const uint32_t hum = PlayEvent("Default/Hum");
    SoundInstance* instance = m_manager.GetInstance(hum);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->m_soundDefStarted);
    EXPECT_EQ(instance->m_currentWave, m_hum.data());
    // The wave lasts one second, so the event can still play after five only by looping.
    Step(5.0);
    EXPECT_TRUE(m_manager.IsSoundPlaying(hum)); // looping

    m_manager.SetSoundDesignerParam(hum, "Pitch", 1.0f); // the hum has none: nothing
    const uint32_t blip = PlayEvent("Default/Blip");
    m_manager.SetSoundDesignerParam(blip, "Pitch", 5.0f);
    pa::EventParameter* pitch = nullptr;
    m_manager.GetInstance(blip)->m_event->getParameterByIndex(0, &pitch);
    float value = 0.0f;
    pitch->getValue(&value);
    EXPECT_EQ(value, 2.0f);

    m_manager.StopEvent(m_project.data(), "DEFAULT/hum");
    EXPECT_FALSE(m_manager.IsSoundPlaying(hum));
    EXPECT_TRUE(m_manager.IsSoundPlaying(blip));

    const uint32_t first = m_manager.Play(nullptr, m_shot.data());
    const uint32_t second = m_manager.Play(nullptr, m_shot.data());
    // The count of 1 limits the stop to a single instance, and the one that was played first goes.
    m_manager.StopAsset(m_shot.data(), 1);
    EXPECT_FALSE(m_manager.IsSoundPlaying(first));
    EXPECT_TRUE(m_manager.IsSoundPlaying(second));
    // A freed slot is the next one handed out, so the blip lands where the first shot was. The
    // name is given without its extension and in another case than the file's.
    EXPECT_EQ(m_manager.PlayByName("blip", nullptr) & 511u, first & 511u);
    // This name belongs to the project and not to a wave; with no event named, the play still
    // gives a sound.
    EXPECT_EQ(m_manager.PlayByName("Default", nullptr) != 0, true);
    EXPECT_EQ(m_manager.PlayByName("Nothing", nullptr), 0u);

    // Unloading an asset releases its sounds.
    Unload(AssetTypeTable::TypeWav, m_shot);
    EXPECT_FALSE(m_manager.IsSoundPlaying(second));
    m_manager.MuteAllSounds(true);
    EXPECT_TRUE(m_manager.GetInstance(blip)->m_muted);
    m_manager.StopAllSounds();
    EXPECT_EQ(m_manager.GetActiveCount(), 0);
}

TEST_F(SoundManagerTest, ADamagedProjectLeavesTheAssetEmptyAndSilent)
{
    std::vector<uint8_t> bytes = FixtureProject();
    // Flipping the bits of the middle byte always changes it, and three bytes are missing at the
    // end as well. The play must then give 0 instead of reaching into a half-read project.
    bytes[bytes.size() / 2] ^= 0xFF;
    bytes.resize(bytes.size() - 3);
    std::vector<uint8_t> damaged = Designer(bytes);
    Load(AssetTypeTable::TypeDesigner, damaged);
    EXPECT_EQ(FmodEventAsset::Get(damaged.data()), nullptr);
    EXPECT_EQ(m_manager.Play(nullptr, damaged.data()), 0u);
    Unload(AssetTypeTable::TypeDesigner, damaged);
}

TEST_F(SoundManagerTest, TheDefaultDataPlaysItsHumAndBlipWithTheirWaves)
{
    // The fixture's "Hum.wav" serves the project's hum.
    std::vector<uint8_t> project = DefaultSoundWriter::DesignerAsset();
    Load(AssetTypeTable::TypeDesigner, project);
    SoundPlayParams params;
    params.m_eventName = DefaultSoundWriter::HumEvent;
    params.m_radius = -1.0f;
    params.m_outerRadius = -1.0f;
    // This lies between the event's own radii, so the sound starts while the listener is in range
    // but not near.
    params.m_position = Vector(55.0f, 0.0f, 0.0f, 1.0f);
    const uint32_t handle = m_manager.Play(&params, project.data());
    SoundInstance* instance = m_manager.GetInstance(handle);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_params.m_is3D, 1);
    EXPECT_EQ(instance->m_currentWave, m_hum.data());
    EXPECT_STREQ(FmodEventAsset::GetEventCategory(FmodEventAsset::Get(project.data()), instance->m_eventIndex),
                 "Ingame");
    Step(3.0);
    EXPECT_TRUE(m_manager.IsSoundPlaying(handle));
    params.m_eventName = DefaultSoundWriter::BlipEvent;
    EXPECT_NE(m_manager.Play(&params, project.data()), 0u);
    // The hum is still looping at this point, so the unload is what has to stop it.
    Unload(AssetTypeTable::TypeDesigner, project);
    EXPECT_FALSE(m_manager.IsSoundPlaying(handle));
}

// Uses no fixture, because the fixture insists on a manager that started. Each public call here
// must cope with there being no audio system, down to Shutdown, which runs although Initialize
// failed.
TEST(SoundManagerStartUpTest, AFailedStartLeavesTheManagerInactiveAndSilent)
{
    Engine::ResetForTests();
    // Declared before the manager, so it is destroyed after it; the factory holds a reference to
    // it and is removed before the test ends.
    pa::NullAudioControl control;
    control.m_failInit = true;
    SoundManager manager;
    InstallService(&ServiceTable::m_soundManager, &manager);
    SoundManager::SetLayerFactory([&control] { return pa::CreateNullEventSystem(&control); });
    manager.Initialize();
    EXPECT_FALSE(manager.IsActive());
    int32_t asset = 0;
    EXPECT_EQ(manager.Play(nullptr, &asset), 0u);
    EXPECT_FALSE(manager.IsSoundPlaying(0));
    manager.Update(0.1f);
    manager.StopAllSounds();
    manager.Shutdown();
    SoundManager::SetLayerFactory(nullptr);
    InstallService(&ServiceTable::m_soundManager, nullptr);
    Engine::ResetForTests();
}

} // namespace
