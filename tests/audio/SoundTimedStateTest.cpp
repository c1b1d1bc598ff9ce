/*
 * Plays sounds and events through a SoundManager over a null sound layer and checks what handles,
 * volumes, mutes, pause records and stream counts come out. The fixture builds its assets in
 * memory, loads them through the asset type table and keeps them loaded while a test runs. A test
 * scripts how a stream opens or starves in the shared control object, calls the manager, then
 * steps both by the same time. Much of the manager's work shows only after such a step, so the
 * number and length of steps are part of what is checked. An asset is known to the manager by the
 * address of its bytes.
 */
#include "audio/AudioAssetTypes.h"
#include "audio/SoundManager.h"
#include "engine/app/Engine.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/services/AudioServices.h"
#include "engine/services/ServiceTable.h"
#include "platform/audio/NullAudioSystem.h"
#include "support/AssetTestSupport.h"
#include "support/AudioBankWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Streams, fades, the request queue and pausing, on the null sound layer's clock.
namespace {

using namespace asset_bytes;
namespace pa = platform::audio;

// Waves with this flag are built with empty data here; their sound comes from the script stored
// under their .fsb path.
constexpr uint32_t Streamed = 0x1;
// Combined with Streamed, it makes Play wait for the open, so the handle it returns already has a
// channel.
constexpr uint32_t Blocking = 0x4;

// The wave names must match Name(0) and Name(1), since the tests expect Music to resolve to
// m_streams[0] and Burst to m_streams[1]. Only Music loops; Burst ends with its wave.
std::vector<uint8_t> SoundTimedStateProject()
{
    AudioProjectWriter project("Level.fev");
    project.AddCategory("Ingame");
    const auto group = project.AddGroup(AudioProjectWriter::Top, "Level");
    AudioEventSpec music;
    music.m_looping = true;
    music.m_waves = {"Music0.ogg"};
    project.AddEvent(group, "Music", music);
    AudioEventSpec burst;
    burst.m_waves = {"Music1.ogg"};
    project.AddEvent(group, "Burst", burst);
    return project.Write();
}

// The rate is given twice and must agree: the samples are made at 8000 a second and the sub-sound
// is declared at 8000, so one second is 8000 samples.
std::vector<uint8_t> SoundTimedStateToneBank(float seconds)
{
    AudioBankWriter bank;
    bank.AddSubSound(8000, 1, 16, AudioBankWriter::Tone(8000, 440.0f, seconds, 0.5f));
    return bank.Write();
}

// This is the name an asset carries and an event refers to. The file opened for it has another
// path: for 3, the asset is Music3.ogg and the script key Audio/Music3.fsb.
std::string Name(int32_t i)
{
    return "Music" + std::to_string(i) + ".ogg";
}

// Gives each test a fresh manager, control object and set of loaded assets, and undoes the global
// registrations afterwards so that no test sees another's state.
class SoundTimedStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioAssetTypes::Register();
        Engine::ResetForTests();
        InstallService(&ServiceTable::m_soundManager, &m_manager);
        // Set before Initialize, so that the manager is brought up on the null layer. The lambda
        // captures the fixture, so TearDown must clear it before the fixture is destroyed.
        SoundManager::SetLayerFactory([this] { return pa::CreateNullEventSystem(&m_control); });
        m_manager.Initialize();
        ASSERT_TRUE(m_manager.IsActive());
        // Seven streams are one more than the six that can play at once, which the first test
        // needs.
        for (int32_t i = 0; i < 7; ++i) {
            // Growing the outer vector moves the inner ones without moving their bytes, so the
            // addresses already handed to Load stay valid.
            m_streams.push_back(Wav(Streamed, Name(i), {}));
            // A default script opens without trouble: a stream played with it has its channel
            // after the first Step. Tests change only the fields they are about.
            m_control.m_streams["Audio/Music" + std::to_string(i) + ".fsb"] = pa::NullStreamScript();
            Load(AssetTypeTable::TypeWav, m_streams.back());
        }
        m_blocking = Wav(Streamed | Blocking, "Blocking.ogg", {});
        m_control.m_streams["Audio/Blocking.fsb"] = pa::NullStreamScript();
        Load(AssetTypeTable::TypeWav, m_blocking);
        Load(AssetTypeTable::TypeWav, m_tone);
        Load(AssetTypeTable::TypeWav, m_other);
        Load(AssetTypeTable::TypeDesigner, m_project);
    }
    void TearDown() override
    {
        // The project goes before the waves its events name, and all assets go while the manager
        // is still running and installed as the service.
        Unload(AssetTypeTable::TypeDesigner, m_project);
        Unload(AssetTypeTable::TypeWav, m_other);
        Unload(AssetTypeTable::TypeWav, m_tone);
        Unload(AssetTypeTable::TypeWav, m_blocking);
        for (std::vector<uint8_t>& stream : m_streams)
            Unload(AssetTypeTable::TypeWav, stream);
        m_manager.Shutdown();
        // The factory holds a pointer to this fixture; left in place, it would outlive it.
        SoundManager::SetLayerFactory(nullptr);
        InstallService(&ServiceTable::m_soundManager, nullptr);
        Engine::ResetForTests();
    }

    // Nothing is copied: the data points into the vector, so the vector must not be resized
    // between Load and Unload. Both calls must describe the same bytes.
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
    // Returns a reference to the live entry, so a change also reaches a stream that is already
    // opening or playing, not just later opens.
    pa::NullStreamScript& Script(int32_t i) { return m_control.m_streams["Audio/Music" + std::to_string(i) + ".fsb"]; }
    // Zero iterations means looping: the one-second tone still plays after 2.25 seconds in the
    // fade test. Returns 0 when the manager starts nothing.
    uint32_t PlayLooping(std::vector<uint8_t>& asset, float volume = 1.0f)
    {
        SoundPlayParams params;
        params.m_iterations = 0;
        params.m_volume = volume;
        return m_manager.Play(&params, asset.data());
    }
    // The layer's clock moves first, so Update sees channels and streams as they stand at the new
    // time. A sound started inside this Update has therefore played for no time yet when Step
    // returns.
    void Step(double seconds)
    {
        m_control.Advance(seconds);
        m_manager.Update(static_cast<float>(seconds));
    }
    // Also false when the handle is gone, has no channel yet or the query fails, so a false result
    // alone does not show that the sound still plays.
    bool Muted(uint32_t handle)
    {
        bool muted = false;
        SoundInstance* instance = m_manager.GetInstance(handle);
        return instance != nullptr && instance->m_channel != nullptr &&
            instance->m_channel->getMute(&muted) == pa::Ok && muted;
    }
    // Asks the channel, not the manager's pause record. The two can differ: right after an
    // immediate resume the channel runs while GetPauseState still gives 2.
    bool Paused(uint32_t handle)
    {
        bool paused = false;
        SoundInstance* instance = m_manager.GetInstance(handle);
        return instance != nullptr && instance->m_channel != nullptr &&
            instance->m_channel->getPaused(&paused) == pa::Ok && paused;
    }

    // Declared before the manager, and so destroyed after it, because the layer the manager uses
    // holds a pointer to this object.
    pa::NullAudioControl m_control;
    SoundManager m_manager;
    std::vector<std::vector<uint8_t>> m_streams;
    std::vector<uint8_t> m_blocking;
    // Flag 0 makes an in-memory wave with its bank inside, so playing it takes none of the six
    // streams.
    std::vector<uint8_t> m_tone = Wav(0, "Tone.wav", SoundTimedStateToneBank(1.0f));
    std::vector<uint8_t> m_other = Wav(0, "Other.wav", SoundTimedStateToneBank(1.0f));
    std::vector<uint8_t> m_project = Designer(SoundTimedStateProject());
};

TEST_F(SoundTimedStateTest, SixStreamsPlayTheSeventhGivesZeroAndInMemorySoundsStillPlay)
{
    std::vector<uint32_t> handles;
    for (int32_t i = 0; i < 6; ++i) {
        handles.push_back(PlayLooping(m_streams[i]));
        ASSERT_NE(handles.back(), 0u) << i;
    }
    EXPECT_EQ(m_manager.GetStreamsInUse(), 6);
    // The refused play must leave nothing behind: the active count below stays at 6.
    EXPECT_EQ(PlayLooping(m_streams[6]), 0u);
    EXPECT_EQ(m_manager.GetActiveCount(), 6);
    EXPECT_NE(PlayLooping(m_tone), 0u);
    // An event asking for a stream now gets none: its definition is silent, the event goes on.
    SoundPlayParams params;
    params.m_eventName = "Level/Music";
    const uint32_t music = m_manager.Play(&params, m_project.data());
    EXPECT_NE(music, 0u);
    Step(0.1);
    EXPECT_TRUE(m_manager.IsSoundPlaying(music));
    m_manager.StopSound(handles[0]);
    // The stream is returned within StopSound, without an update. Going from 6 to 5 also shows
    // that the tone and the silent event held none.
    EXPECT_EQ(m_manager.GetStreamsInUse(), 5);
}

TEST_F(SoundTimedStateTest, NonBlockingStreamsStartInTheFirstUpdateReportingReadyBlockingOnesInPlay)
{
    // Set before Play, so the open is still running when the handle is returned.
    Script(0).m_openState = pa::OpenStateLoading;
    const uint32_t waiting = PlayLooping(m_streams[0], 0.5f);
    ASSERT_NE(waiting, 0u);
    EXPECT_TRUE(m_manager.IsWaiting(waiting));
    EXPECT_EQ(m_manager.GetInstance(waiting)->m_channel, nullptr);
    Step(0.1);
    EXPECT_EQ(m_manager.GetInstance(waiting)->m_channel, nullptr);
    Script(0).m_openState = pa::OpenStateReady;
    Step(0.1);
    EXPECT_FALSE(m_manager.IsWaiting(waiting));
    ASSERT_NE(m_manager.GetInstance(waiting)->m_channel, nullptr);
    // The volume given to Play has to survive the wait and be applied when the channel is finally
    // made.
    EXPECT_FLOAT_EQ(m_manager.GetVolume(waiting), 0.5f);

    const uint32_t blocking = PlayLooping(m_blocking);
    ASSERT_NE(blocking, 0u);
    EXPECT_NE(m_manager.GetInstance(blocking)->m_channel, nullptr);

    // A failed blocking open: Play gives 0; a failed pending one stays silent until stopped.
    m_control.m_streams["Audio/Blocking.fsb"].m_openState = pa::OpenStateError;
    EXPECT_EQ(PlayLooping(m_blocking), 0u);
    Script(1).m_openState = pa::OpenStateError;
    const uint32_t broken = PlayLooping(m_streams[1]);
    // The open's failure is noticed only in an update, so Play still returns a handle here, unlike
    // the blocking case above.
    ASSERT_NE(broken, 0u);
    Step(0.1);
    EXPECT_FALSE(m_manager.IsWaiting(broken));
    EXPECT_TRUE(m_manager.IsSoundPlaying(broken));
    // The failed stream is let go although the sound itself lives on.
    EXPECT_EQ(m_manager.GetInstance(broken)->m_firstStream, nullptr);
}

TEST_F(SoundTimedStateTest, AStreamThatCannotBeOpenedIsSaidOnceNamingItsFile)
{
    Script(1).m_openState = pa::OpenStateError;
    Script(2).m_openState = pa::OpenStateError;
    testing::internal::CaptureStderr();
    std::vector<uint32_t> handles;
    // Three sounds fail but only two files are involved, so the second failure of stream 1 must
    // stay quiet. Two steps each would expose a message repeated in every update.
    for (int32_t i : {1, 1, 2}) {
        handles.push_back(PlayLooping(m_streams[i]));
        ASSERT_NE(handles.back(), 0u) << i;
        Step(0.1);
        Step(0.1);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    for (const uint32_t handle : handles)
        EXPECT_FALSE(m_manager.IsWaiting(handle));
    EXPECT_EQ(m_manager.GetStreamsInUse(), 0);
    auto count = [&said](const std::string& text) {
        size_t n = 0;
        for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1))
            ++n;
        return n;
    };
    // Counting line ends as well makes sure nothing else was written: two lines in all, one for
    // each file.
    EXPECT_EQ(count("\n"), 2u) << said;
    EXPECT_EQ(count("Audio/Music1.fsb cannot be played"), 1u) << said;
    EXPECT_EQ(count("Audio/Music2.fsb cannot be played"), 1u) << said;
}

TEST_F(SoundTimedStateTest, StoppingASoundWhoseStreamIsOpeningWaitsForTheOpen)
{
    Script(0).m_openState = pa::OpenStateLoading;
    const uint32_t handle = PlayLooping(m_streams[0]);
    ASSERT_NE(handle, 0u);
    Script(0).m_openState = pa::OpenStateReady;
    // The next three polls still report loading and the fourth reports ready, hence the 4 calls
    // and 0 polls left below. No Step runs, so StopSound does all the polling itself.
    Script(0).m_loadingPolls = 3;
    const int32_t before = m_control.Count("Sound::getOpenState");
    m_manager.StopSound(handle);
    EXPECT_EQ(m_control.Count("Sound::getOpenState") - before, 4);
    EXPECT_EQ(Script(0).m_loadingPolls, 0);
    EXPECT_EQ(m_manager.GetStreamsInUse(), 0);
    EXPECT_FALSE(m_manager.IsSoundPlaying(handle));
}

TEST_F(SoundTimedStateTest, TheWatchMutesFromTheFourthStarvingUpdateWhileItsTimerRuns)
{
    const uint32_t handle = PlayLooping(m_streams[0]);
    Step(0.1);
    // The watch can only mute a channel, so the stream must have started before it is made to
    // starve.
    ASSERT_NE(m_manager.GetInstance(handle)->m_channel, nullptr);
    Script(0).m_starving = true;
    // No timer: starving changes nothing.
    for (int32_t i = 0; i < 5; ++i)
        Step(0.1);
    EXPECT_FALSE(Muted(handle));

    m_manager.SetStreamWatchTimer(15.0f);
    // Updates 1 to 3 leave the sound audible and update 4 mutes it. The five starving updates
    // before the timer was set must not count, or the mute would come earlier.
    for (int32_t update = 1; update <= 5; ++update) {
        Step(0.1);
        EXPECT_EQ(Muted(handle), update >= 4) << update;
    }
    // One update without starving resets the count and gives the sound its own mute back.
    Script(0).m_starving = false;
    Step(0.1);
    EXPECT_FALSE(Muted(handle));
    Script(0).m_starving = true;
    for (int32_t update = 1; update <= 4; ++update) {
        Step(0.1);
        EXPECT_EQ(Muted(handle), update >= 4) << update;
    }
    // Once the timer has run out the watch lets starving streams be.
    Script(0).m_starving = false;
    // About one second of the 15 has been used, so this step runs past the end. Starving is off
    // during it, so the count starts from nothing again.
    Step(15.0);
    Script(0).m_starving = true;
    for (int32_t i = 0; i < 5; ++i)
        Step(0.1);
    EXPECT_FALSE(Muted(handle));
}

TEST_F(SoundTimedStateTest, FadesMoveTheBaseVolumeTimesTheGroupFactor)
{
    // A time-0 fade-out ends in the next update.
    const uint32_t quick = PlayLooping(m_tone);
    m_manager.StartFadeOut(quick, 0.0f, 0.0f);
    // Even with time 0 the call itself stops nothing; the sound ends in Update.
    EXPECT_TRUE(m_manager.IsSoundPlaying(quick));
    Step(0.01);
    EXPECT_FALSE(m_manager.IsSoundPlaying(quick));

    // The set volume follows the group's factor; a time-0 fade-in moves 1.0 a second.
    const EntityID id(EntityID::Dynamic(9));
    SoundMixGroup* group = m_manager.CreateMixGroup(id, "Tones");
    group->m_assets.insert(m_tone.data());
    m_manager.SetMixGroupLevels(id, 0.5f, -1.0f, 0.0f);
    const uint32_t tone = PlayLooping(m_tone, 0.0f);
    m_manager.StartFadeIn(tone, 0.8f, 0.0f);
    Step(0.25);
    // At 1.0 a second, 0.25 seconds lift the base volume from 0 to 0.25; the group factor 0.5
    // makes the set volume 0.125.
    EXPECT_FLOAT_EQ(m_manager.GetBaseVolume(tone), 0.25f);
    EXPECT_FLOAT_EQ(m_manager.GetVolume(tone), 0.125f);
    Step(1.0);
    // Another second would reach 1.25, but the fade stops at its target 0.8, which the group turns
    // into 0.4.
    EXPECT_FLOAT_EQ(m_manager.GetBaseVolume(tone), 0.8f);
    EXPECT_FLOAT_EQ(m_manager.GetVolume(tone), 0.4f);

    // A fade-out to a target above the base volume raises it and holds it there.
    m_manager.StartFadeOut(tone, 0.9f, 2.0f);
    Step(1.0);
    // Only half the fade time has passed, yet the volume is at 0.9 and not at a midpoint of 0.85.
    // Since the target is above zero, the sound also goes on playing.
    EXPECT_FLOAT_EQ(m_manager.GetBaseVolume(tone), 0.9f);
    EXPECT_TRUE(m_manager.IsSoundPlaying(tone));

    // A paused sound's fade-out holds while a fade-in moves.
    const uint32_t held = PlayLooping(m_other, 0.5f);
    m_manager.StartFadeOut(held, 0.0f, 1.0f);
    m_manager.PauseHandle(held, 0.0f);
    Step(0.5);
    // Without the hold, half of the one-second fade-out would have brought this to 0.25.
    EXPECT_FLOAT_EQ(m_manager.GetBaseVolume(held), 0.5f);
    m_manager.StartFadeIn(held, 1.0f, 1.0f);
    Step(0.5);
    // The fade-in starts from the held 0.5 and covers half the way to 1.0 in half its time, even
    // though the sound is still paused.
    EXPECT_FLOAT_EQ(m_manager.GetBaseVolume(held), 0.75f);
}

// A stream that starts once its open is done is scaled by its group once, as one started at
// once is: a resume and a change of the group's volume keep the volume it started with.
TEST_F(SoundTimedStateTest, AStreamStartedWhenReadyIsScaledByItsGroupOnce)
{
    const EntityID id(EntityID::Dynamic(7));
    SoundMixGroup* group = m_manager.CreateMixGroup(id, "Tunes");
    group->m_assets.insert(m_streams[2].data());
    m_manager.SetMixGroupLevels(id, 0.5f, -1.0f, 0.0f);
    Script(2).m_openState = pa::OpenStateLoading;
    const uint32_t handle = PlayLooping(m_streams[2], 0.8f);
    ASSERT_NE(handle, 0u);
    Step(0.1);
    Script(2).m_openState = pa::OpenStateReady;
    Step(0.1);
    ASSERT_FALSE(m_manager.IsWaiting(handle));
    // 0.8 times 0.5 is 0.4; scaling twice would give 0.2. The base volume must keep the unscaled
    // 0.8, because later changes are worked out from it.
    EXPECT_FLOAT_EQ(m_manager.GetVolume(handle), 0.4f);
    EXPECT_FLOAT_EQ(m_manager.GetBaseVolume(handle), 0.8f);

    m_manager.PauseAll(true, 0.0f, true);
    Step(0.1);
    m_manager.PauseAll(false, 0.0f, true);
    Step(0.1);
    Step(0.1);
    // -1 means no pause record is left. Elsewhere 0 is a pause still fading, 1 a finished pause
    // and 2 a resume under way.
    EXPECT_EQ(m_manager.GetPauseState(handle), -1);
    EXPECT_FLOAT_EQ(m_manager.GetVolume(handle), 0.4f);
    m_manager.ApplyMixGroupVolume("Tunes");
    // Applying the group again starts from the base volume, so repeating it does not shrink the
    // result.
    EXPECT_FLOAT_EQ(m_manager.GetVolume(handle), 0.4f);
}

TEST_F(SoundTimedStateTest, AGroupFadedToZeroStopsItsSubGroupsSounds)
{
    const EntityID top(EntityID::Dynamic(1)), sub(EntityID::Dynamic(2));
    m_manager.CreateMixGroup(top, "Music");
    SoundMixGroup* inner = m_manager.CreateMixGroup(sub, "Inner");
    // The sub-group comes first and its parent second.
    m_manager.LinkMixGroup(sub, top);
    inner->m_assets.insert(m_tone.data());
    const uint32_t inside = PlayLooping(m_tone);
    const uint32_t outside = PlayLooping(m_other);
    // The group was created as "Music", so names are matched without regard to case. The fade
    // lasts one second: the sound is there at 0.5 and gone at 1.1.
    m_manager.FadeOutSoundMixGroup("MUSIC", 0.0f, 1.0f);
    Step(0.5);
    EXPECT_TRUE(m_manager.IsSoundPlaying(inside));
    Step(0.6);
    EXPECT_FALSE(m_manager.IsSoundPlaying(inside));
    // This asset belongs to neither group, so the fade must not touch it.
    EXPECT_TRUE(m_manager.IsSoundPlaying(outside));
}

TEST_F(SoundTimedStateTest, ARequestQueuedWhilePausedStartsItsDelayAfterTheResume)
{
    m_manager.PauseAll(true, 0.0f, false);
    // The request has a volume of 0.6, a one-second fade-in and a three-second delay.
    m_manager.QueueSoundRequest(m_tone.data(), 0.6f, nullptr, 1.0f, 3.0f);
    Step(5.0);
    // Five seconds exceed the delay, so a sound here would mean the delay had run during the
    // pause.
    EXPECT_EQ(m_manager.FindAssetHandle(m_tone.data()), 0u);
    m_manager.PauseAll(false, 0.0f, false);
    Step(2.9);
    // 2.9 seconds after the resume is just short of the delay; the next step brings it to 3.1.
    EXPECT_EQ(m_manager.FindAssetHandle(m_tone.data()), 0u);
    Step(0.2);
    const uint32_t handle = m_manager.FindAssetHandle(m_tone.data());
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(m_manager.GetRequestCount(), 0);
    // Its fade-in runs in the update that started it: 0.6 a second.
    Step(0.5);
    // The whole 0.2-second step that started the sound counts towards the fade, not just the 0.1
    // past the delay: 0.6 times (0.2 + 0.5) is 0.42.
    EXPECT_NEAR(m_manager.GetBaseVolume(handle), 0.42f, 1e-5f);

    // A no-pause asset's request runs during a pause.
    m_manager.AddNoPauseAsset(m_other.data(), nullptr);
    m_manager.PauseAll(true, 0.0f, false);
    m_manager.QueueSoundRequest(m_other.data(), 1.0f, nullptr, 0.5f, 1.0f);
    Step(1.1);
    EXPECT_NE(m_manager.FindAssetHandle(m_other.data()), 0u);
}

TEST_F(SoundTimedStateTest, GlobalPausesNestAndOnlyTheLastResumeUnpausesTheMasterGroup)
{
    const uint32_t tone = PlayLooping(m_tone);
    m_manager.PauseAll(true, 0.0f, false);
    m_manager.PauseAll(true, 0.0f, false);
    EXPECT_EQ(m_manager.GetPauseDepth(), 2);
    EXPECT_TRUE(Paused(tone));
    // The layer's master group is touched only when the depth goes from 0 to 1 or from 1 to 0, so
    // the nested pause and the first resume add no call.
    EXPECT_EQ(m_control.Count("ChannelGroup::setPaused"), 1);
    m_manager.PauseAll(false, 0.0f, false);
    EXPECT_EQ(m_control.Count("ChannelGroup::setPaused"), 1);
    EXPECT_TRUE(Paused(tone));
    m_manager.PauseAll(false, 0.0f, false);
    EXPECT_EQ(m_control.Count("ChannelGroup::setPaused"), 2);
    EXPECT_FALSE(Paused(tone));
    // Resuming at once: the record goes in the next update.
    EXPECT_EQ(m_manager.GetPauseState(tone), 2);
    Step(0.01);
    EXPECT_EQ(m_manager.GetPauseState(tone), -1);
    // A resume without a pause does nothing.
    m_manager.PauseAll(false, 0.0f, false);
    // The depth must not drop below zero, or the next pause would not bring it to 1.
    EXPECT_EQ(m_manager.GetPauseDepth(), 0);

    // With a fade time the sound pauses in the next update; a no-pause asset plays on.
    m_manager.AddNoPauseAsset(m_other.data(), nullptr);
    const uint32_t other = PlayLooping(m_other);
    m_manager.PauseAll(true, 0.5f, true);
    EXPECT_FALSE(Paused(tone));
    // 0.01 seconds is far less than the 0.5 given, so the pause does not wait for that time to
    // pass.
    Step(0.01);
    EXPECT_TRUE(Paused(tone));
    EXPECT_FALSE(Paused(other));

    // A mix-group resume during a global pause does nothing.
    const EntityID id(EntityID::Dynamic(4));
    m_manager.CreateMixGroup(id, "Tones")->m_assets.insert(m_tone.data());
    // The global pause above is still in force, so both the channel and its record stay paused
    // until PauseAll ends it.
    m_manager.ResumeMixGroup(id, 0.0f);
    EXPECT_TRUE(Paused(tone));
    EXPECT_EQ(m_manager.GetPauseState(tone), 1);
    m_manager.PauseAll(false, 0.0f, true);
    EXPECT_FALSE(Paused(tone));
}

TEST_F(SoundTimedStateTest, StopAllSoundsDuringAPauseLeavesTheMasterGroupPaused)
{
    PlayLooping(m_tone);
    // Posting only queues the request; the depth changes when Update handles it.
    m_manager.PostPauseRequest(SoundManagerService::PauseRequestPause, 0.0f, 0);
    EXPECT_EQ(m_manager.GetPauseDepth(), 0);
    Step(0.01);
    EXPECT_EQ(m_manager.GetPauseDepth(), 1);
    m_manager.StopAllSounds();
    EXPECT_EQ(m_manager.GetPauseDepth(), 0);
    // Both counts are back at 0 while the layer's group is still paused, so the counts do not tell
    // its state and the test asks the layer directly.
    EXPECT_EQ(m_manager.GetMasterPauseCount(), 0);
    pa::ChannelGroup* master = nullptr;
    ASSERT_EQ(m_manager.GetSystem()->getMasterChannelGroup(&master), pa::Ok);
    bool paused = false;
    master->getPaused(&paused);
    EXPECT_TRUE(paused);
    // Only a later pause and resume of the master group unpause it.
    m_manager.PauseAll(true, 0.0f, false);
    // The pair takes the count from 0 to 1 and back, and that return to 0 is what unpauses the
    // group.
    m_manager.PauseAll(false, 0.0f, false);
    master->getPaused(&paused);
    EXPECT_FALSE(paused);
}

TEST_F(SoundTimedStateTest, MuteAllSoundsMutesWhatPlaysNotWhatComesLater)
{
    const uint32_t before = PlayLooping(m_tone);
    m_manager.MuteAllSounds(true);
    EXPECT_TRUE(Muted(before));
    // Muting acts on the channels that exist at the call and leaves no setting for later sounds to
    // pick up.
    const uint32_t after = PlayLooping(m_other);
    EXPECT_FALSE(Muted(after));
    m_manager.MuteAllSounds(false);
    EXPECT_FALSE(Muted(before));
}

TEST_F(SoundTimedStateTest, ATurnedAroundResumeScalesTheVolumeUntilItsRecordIsDropped)
{
    const uint32_t tone = PlayLooping(m_tone, 0.8f);
    m_manager.PauseAssetInstances(m_tone.data(), 0.0f, true);
    EXPECT_TRUE(Paused(tone));
    // The channel runs again at once, but its volume climbs from silence over one second, so the
    // level is 0.5 after the next step.
    m_manager.ResumeHandle(tone, 1.0f);
    EXPECT_FALSE(Paused(tone));
    Step(0.5);
    // The asset still counts as paused: a pause now turns the resume around at its level.
    m_manager.PauseHandle(tone, 1.0f);
    EXPECT_EQ(m_manager.GetPauseState(tone), 0);
    Step(0.1);
    // From the level 0.5 the pause falls by 0.1 in 0.1 seconds, leaving 0.4 of the base volume
    // 0.8, which is 0.32.
    EXPECT_NEAR(m_manager.GetVolume(tone), 0.8f * 0.4f, 1e-5f);
    // The remaining 0.4 takes four of these steps; the fifth leaves room for rounding before the
    // channel is checked.
    for (int32_t i = 0; i < 5; ++i)
        Step(0.1);
    EXPECT_TRUE(Paused(tone));
    EXPECT_EQ(m_manager.GetPauseState(tone), 1);
    // Once the resume's record goes, the volume is the base volume times the group factor.
    m_manager.ResumeHandle(tone, 0.5f);
    Step(0.6);
    EXPECT_EQ(m_manager.GetPauseState(tone), -1);
    EXPECT_FLOAT_EQ(m_manager.GetVolume(tone), 0.8f);
}

TEST_F(SoundTimedStateTest, AnEventWhoseWaveNamesNoLoadedAssetGoesOnSilently)
{
    // With the asset gone, the event's wave name finds nothing, so there is no current wave and no
    // stream is taken.
    Unload(AssetTypeTable::TypeWav, m_streams[0]);
    SoundPlayParams params;
    params.m_eventName = "Level/Music";
    const uint32_t music = m_manager.Play(&params, m_project.data());
    ASSERT_NE(music, 0u);
    EXPECT_EQ(m_manager.GetInstance(music)->m_currentWave, nullptr);
    Step(0.1);
    EXPECT_TRUE(m_manager.IsSoundPlaying(music));
    EXPECT_EQ(m_manager.GetStreamsInUse(), 0);
    // Loaded again so that TearDown's Unload has a matching Load.
    Load(AssetTypeTable::TypeWav, m_streams[0]);
}

TEST_F(SoundTimedStateTest, AnEventOpensTheStreamOfItsWaveAndGivesItBackWhenItEnds)
{
    SoundPlayParams params;
    params.m_eventName = "Level/Music";
    const uint32_t music = m_manager.Play(&params, m_project.data());
    ASSERT_NE(music, 0u);
    // An event's stream counts against the same limit as one played directly.
    EXPECT_EQ(m_manager.GetStreamsInUse(), 1);
    EXPECT_NE(m_manager.GetInstance(music)->m_event, nullptr);
    EXPECT_EQ(m_manager.GetInstance(music)->m_currentWave, m_streams[0].data());
    m_manager.StopSound(music);
    EXPECT_EQ(m_manager.GetStreamsInUse(), 0);

    // A stream still opening gives the definition no sound this time.
    Script(0).m_openState = pa::OpenStateLoading;
    const uint32_t waiting = m_manager.Play(&params, m_project.data());
    ASSERT_NE(waiting, 0u);
    // The stream is already counted while it is still opening.
    EXPECT_EQ(m_manager.GetStreamsInUse(), 1);
    // Must come before StopSound, which polls until the open has ended.
    Script(0).m_openState = pa::OpenStateReady;
    m_manager.StopSound(waiting);
    EXPECT_EQ(m_manager.GetStreamsInUse(), 0);
}

TEST_F(SoundTimedStateTest, AnEventWaitingForItsStreamPlaysItOnceTheStreamIsOpen)
{
    // The burst plays its one-second stream once, not looping.
    Script(1).m_openState = pa::OpenStateLoading;
    SoundPlayParams params;
    params.m_eventName = "Level/Burst";
    const uint32_t burst = m_manager.Play(&params, m_project.data());
    ASSERT_NE(burst, 0u);
    // These 0.5 seconds of waiting must not use up any of the stream's one second.
    for (int32_t i = 0; i < 5; ++i) {
        Step(0.1);
        EXPECT_TRUE(m_manager.IsSoundPlaying(burst)) << "waits for its stream, update " << i;
    }
    Script(1).m_openState = pa::OpenStateReady;
    Step(0.1);
    ASSERT_TRUE(m_manager.IsSoundPlaying(burst));
    EXPECT_EQ(m_manager.GetInstance(burst)->m_currentWave, m_streams[1].data());
    // 1.4 seconds after Play the stream has played only 0.8, because it started in the previous
    // update. The following 0.3 take it to 1.1, past its end.
    Step(0.8);
    EXPECT_TRUE(m_manager.IsSoundPlaying(burst)) << "the stream plays from its start once open";
    Step(0.3);
    EXPECT_FALSE(m_manager.IsSoundPlaying(burst)) << "and the event ends with it";
    EXPECT_EQ(m_manager.GetStreamsInUse(), 0);

    // Stopped while it waits, it starts nothing later and gives its stream back.
    Script(1).m_openState = pa::OpenStateLoading;
    const uint32_t stopped = m_manager.Play(&params, m_project.data());
    ASSERT_NE(stopped, 0u);
    Step(0.1);
    Script(1).m_openState = pa::OpenStateReady; // a stream is given back once its open ends
    m_manager.StopSound(stopped);
    // An update after the stop would start the now ready stream if the wait had not been
    // cancelled.
    Step(0.1);
    EXPECT_FALSE(m_manager.IsSoundPlaying(stopped));
    EXPECT_EQ(m_manager.GetStreamsInUse(), 0);

    // A stream whose open fails leaves the definition silent: the event ends, not waits.
    Script(1).m_openState = pa::OpenStateLoading;
    const uint32_t failed = m_manager.Play(&params, m_project.data());
    ASSERT_NE(failed, 0u);
    Step(0.1);
    EXPECT_TRUE(m_manager.IsSoundPlaying(failed));
    Script(1).m_openState = pa::OpenStateError;
    // The failed open ends the waiting, and with no sound left to play the event finishes within
    // these two updates.
    Step(0.1);
    Step(0.1);
    EXPECT_FALSE(m_manager.IsSoundPlaying(failed));
    EXPECT_EQ(m_manager.GetStreamsInUse(), 0);
    Script(1).m_openState = pa::OpenStateReady;
}

} // namespace
