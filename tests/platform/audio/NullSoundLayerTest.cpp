/*
 * Checks the null event system and the sound system under it, with projects and banks built in
 * memory and a clock that the tests move by hand. The fixture hands its NullAudioControl to the
 * event system, initializes it and takes the System from it. A test then loads data, starts
 * channels or events, and calls Advance followed by update before it looks at what was delivered.
 * Results come back through callbacks that write to the fixture's Calls or to globals, so the
 * order and number of callbacks can be compared.
 */
#include "platform/audio/NullAudioSystem.h"
#include "platform/audio/SoundOutput.h"
#include "support/AudioBankWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace platform::audio;

// Tests rely on the order built here: Guns is top-level group 0 and Fire its event 0, which
// FireInstance fetches by index, and Heavy is group 0 inside Guns. Anything added ahead of these
// shifts the indices. Fire keeps the spec's default category, read back as sfx; Cannon's 1 selects
// voice.
std::vector<uint8_t> WeaponsProject()
{
    AudioProjectWriter project("Weapons");
    project.AddCategory("sfx");
    project.AddCategory("voice");
    const auto guns = project.AddGroup(AudioProjectWriter::Top, "Guns");
    AudioEventSpec fire;
    fire.m_volume = 0.75f;
    fire.m_priority = 12;
    fire.m_mode = Mode3D;
    fire.m_minDistance = 10.0f;
    fire.m_maxDistance = 100.0f;
    fire.m_dopplerScale = 0.5f;
    // Distance comes second, so it is expected at index 1, and its range is what a value of 80 is
    // later held to.
    fire.m_parameters = {{"Pitch", -1.0f, 1.0f}, {"Distance", 0.0f, 50.0f}};
    fire.m_waves = {"Weapons/Shot.wav"};
    project.AddEvent(guns, "Fire", fire);
    const auto heavy = project.AddGroup(guns, "Heavy");
    project.AddEvent(heavy, "Cannon", 1);
    project.AddGroup(AudioProjectWriter::Top, "Empty");
    return project.Write();
}

// One second of 8 kHz 16-bit mono silence, and half a second.
std::vector<uint8_t> Bank()
{
    AudioBankWriter bank;
    // 8000 samples of 2 bytes make one second, so the 8000 bytes below last 0.5 s; the clock tests
    // depend on both lengths.
    bank.AddSubSound(8000, 1, 16, std::vector<uint8_t>(16000, 0));
    bank.AddSubSound(8000, 1, 16, std::vector<uint8_t>(8000, 0));
    return bank.Write();
}

// What the callbacks record for one test. m_given goes the other way: it is the sound handed to an
// event that asks for its wave, and it belongs to a bank, not to this struct.
struct Calls
{
    std::vector<std::string> m_events;
    Sound* m_given = nullptr;
    int32_t m_ends = 0;
};

// RecordEnd gets no user pointer, so it reaches the running test's Calls through this global.
Calls* g_calls = nullptr;

// Records each callback as its type number, adding the wave's name when the event asks for a
// sound, as in "6 Weapons/Shot.wav". For that type a points to the name and b to the Sound pointer
// to fill in, so neither is touched for other types.
Result RecordEvent(Event* event, int32_t type, void* a, void* b, void* user)
{
    (void)event;
    auto* calls = static_cast<Calls*>(user);
    calls->m_events.push_back(
        std::to_string(type) +
        (type == EventCallbackSoundDefCreate ? std::string(" ") + static_cast<const char*>(a) : ""));
    if (type == EventCallbackSoundDefCreate)
        *static_cast<Sound**>(b) = calls->m_given;
    return Ok;
}

Result RecordEnd(Channel* channel, int32_t type, void* a, void* b)
{
    (void)channel;
    (void)a;
    (void)b;
    if (type == ChannelCallbackEnd)
        ++g_calls->m_ends;
    return Ok;
}

float g_rolloff = 1.0f;
int32_t g_rolloffCalls = 0;
float g_lastDistance = -1.0f;

// Answers with a gain the test chooses, whatever the distance, and notes the call, so a test can
// tell when the layer asked and which distance it worked out.
float Rolloff(Channel* channel, float distance)
{
    (void)channel;
    ++g_rolloffCalls;
    g_lastDistance = distance;
    return g_rolloff;
}

class NullSoundLayerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so tests use m_system unchecked. The
    // rolloff globals outlive a test and are set back so that call counts start at 0.
    void SetUp() override
    {
        ASSERT_EQ(m_events->init(512, 0, nullptr, 1), Ok);
        ASSERT_EQ(m_events->getSystemObject(&m_system), Ok);
        g_calls = &m_calls;
        g_rolloff = 1.0f;
        g_rolloffCalls = 0;
    }
    void TearDown() override
    {
        // Released while g_calls still points at m_calls, so an end delivered during the release
        // would have somewhere to count.
        m_events->release();
        g_calls = nullptr;
    }

    // The bytes do not outlive the call, so tests that go on using the bank rely on it not needing
    // them. Their size has to travel in info, since the pointer carries none.
    Sound* LoadBank(std::vector<uint8_t> bytes)
    {
        CreateSoundInfo info;
        info.length = static_cast<uint32_t>(bytes.size());
        Sound* bank = nullptr;
        EXPECT_EQ(m_system->createSound(bytes.data(), 0, &info, &bank), Ok);
        return bank;
    }
    Sound* SubSound(Sound* bank, int32_t index)
    {
        Sound* sub = nullptr;
        EXPECT_EQ(bank->getSubSound(index, &sub), Ok);
        return sub;
    }
    // Fetches Fire with EventModeDefault, which gives an instance that can start, unlike
    // EventModeInfoOnly. The checks are EXPECT because gtest's ASSERT macros do not compile in a
    // function that returns a value.
    Event* FireInstance(EventProject* project)
    {
        EventGroup* guns = nullptr;
        Event* fire = nullptr;
        EXPECT_EQ(project->getGroupByIndex(0, false, &guns), Ok);
        EXPECT_EQ(guns->getEventByIndex(0, EventModeDefault, &fire), Ok);
        return fire;
    }

    // Has to stay declared before m_events: members are initialized in declaration order, and the
    // event system is created with this object's address.
    NullAudioControl m_control;
    EventSystem* m_events = CreateNullEventSystem(&m_control);
    System* m_system = nullptr;
    Calls m_calls;
};

TEST_F(NullSoundLayerTest, LoadsAnEventProjectWithPropertiesParametersAndWaves)
{
    const std::vector<uint8_t> bytes = WeaponsProject();
    EventProject* project = nullptr;
    ASSERT_EQ(m_events->load(bytes.data(), static_cast<uint32_t>(bytes.size()), &project), Ok);
    const char* name = nullptr;
    project->getName(&name);
    EXPECT_STREQ(name, "Weapons");
    int32_t groups = 0;
    project->getNumGroups(&groups);
    ASSERT_EQ(groups, 2);
    EventGroup* guns = nullptr;
    ASSERT_EQ(project->getGroupByIndex(0, false, &guns), Ok);
    Event* fire = nullptr;
    ASSERT_EQ(guns->getEventByIndex(0, EventModeInfoOnly, &fire), Ok);
    EXPECT_EQ(fire->start(), ErrInvalidHandle); // a description does not play
    float volume = 0.0f, inner = 0.0f, outer = 0.0f, doppler = 0.0f;
    int32_t priority = 0;
    uint32_t mode = 0;
    fire->getPropertyByIndex(EventPropertyVolume, &volume);
    fire->getPropertyByIndex(EventPropertyPriority, &priority);
    fire->getPropertyByIndex(EventPropertyMode, &mode);
    fire->getPropertyByIndex(EventPropertyMinDistance, &inner);
    fire->getPropertyByIndex(EventPropertyMaxDistance, &outer);
    fire->getPropertyByIndex(EventPropertyDopplerScale, &doppler);
    EXPECT_EQ(volume, 0.75f);
    EXPECT_EQ(priority, 12);
    EXPECT_EQ(mode, Mode3D);
    EXPECT_EQ(inner, 10.0f);
    EXPECT_EQ(outer, 100.0f);
    EXPECT_EQ(doppler, 0.5f);
    EventCategory* category = nullptr;
    ASSERT_EQ(fire->getCategory(&category), Ok);
    category->getName(&name);
    EXPECT_STREQ(name, "sfx");
    EventParameter* distance = nullptr;
    ASSERT_EQ(fire->getParameter("Distance", &distance), Ok);
    int32_t index = -1;
    distance->getInfo(&index, nullptr);
    EXPECT_EQ(index, 1);
    // 80 lies above the range of 0 to 50, so the value read back is the upper end, 50.
    distance->setValue(80.0f);
    float value = 0.0f;
    distance->getValue(&value);
    EXPECT_EQ(value, 50.0f);
    EXPECT_EQ(fire->getParameter("distance", &distance), ErrInvalidParam);

    EventGroup* heavy = nullptr;
    ASSERT_EQ(guns->getGroupByIndex(0, false, &heavy), Ok);
    Event* cannon = nullptr;
    ASSERT_EQ(heavy->getEventByIndex(0, EventModeInfoOnly, &cannon), Ok);
    cannon->getCategory(&category);
    category->getName(&name);
    EXPECT_STREQ(name, "voice");
    EXPECT_EQ(heavy->getEventByIndex(1, EventModeInfoOnly, &cannon), ErrInvalidParam);
    EXPECT_EQ(GetLoadedProjectCount(m_events), 1);
    project->release();
    EXPECT_EQ(GetLoadedProjectCount(m_events), 0);
}

TEST_F(NullSoundLayerTest, DamagedProjectsAndBanksAreFormatErrors)
{
    const std::vector<uint8_t> bytes = WeaponsProject();
    for (size_t length = 0; length < bytes.size(); ++length) {
        // Starts as a bogus non-null pointer, so the null check below shows that a failed load
        // clears it.
        EventProject* project = reinterpret_cast<EventProject*>(1);
        EXPECT_EQ(m_events->load(bytes.data(), static_cast<uint32_t>(length), &project), ErrFormat) << length;
        EXPECT_EQ(project, nullptr);
    }
    // Projects that are each wrong in one way. The index printed on failure follows the order of
    // adding: 0 to 3 are the first byte, byte 4, the category and the depth, 4 to 7 the specs.
    std::vector<std::vector<uint8_t>> damaged;
    std::vector<uint8_t> magic = bytes;
    magic[0] ^= 1;
    damaged.push_back(magic);
    std::vector<uint8_t> version = bytes;
    version[4] = 1;
    damaged.push_back(version);
    {
        AudioProjectWriter badCategory("P");
        // No category was added, so even index 0 is past the end of the list.
        badCategory.AddEvent(badCategory.AddGroup(AudioProjectWriter::Top, "G"), "E", 0);
        damaged.push_back(badCategory.Write());
        AudioProjectWriter deep("P");
        AudioProjectWriter::GroupId group = AudioProjectWriter::Top;
        for (int32_t i = 0; i < MaxGroupDepth; ++i)
            group = deep.AddGroup(group, "G");
        // Groups MaxGroupDepth levels deep load; one level more is damage.
        const std::vector<uint8_t> deepest = deep.Write();
        // The deepest allowed nesting has to load, which shows that the later refusal comes from
        // the one extra level.
        EventProject* project = nullptr;
        EXPECT_EQ(m_events->load(deepest.data(), static_cast<uint32_t>(deepest.size()), &project), Ok);
        if (project != nullptr)
            project->release();
        deep.AddGroup(group, "G");
        damaged.push_back(deep.Write());
    }
    // A radius must be a number and not negative, and a wave's path may neither climb with .. nor
    // start at the filesystem root.
    AudioEventSpec nanRadius, negativeRadius, unsafeWave, absoluteWave;
    nanRadius.m_minDistance = NAN;
    negativeRadius.m_maxDistance = -1.0f;
    unsafeWave.m_waves = {"../secret.wav"};
    absoluteWave.m_waves = {"/etc/passwd"};
    for (const AudioEventSpec* spec : {&nanRadius, &negativeRadius, &unsafeWave, &absoluteWave}) {
        AudioProjectWriter writer("P");
        writer.AddCategory("c");
        writer.AddEvent(writer.AddGroup(AudioProjectWriter::Top, "G"), "E", *spec);
        damaged.push_back(writer.Write());
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        EventProject* project = nullptr;
        EXPECT_EQ(m_events->load(damaged[i].data(), static_cast<uint32_t>(damaged[i].size()), &project), ErrFormat)
            << i;
    }

    const std::vector<uint8_t> bank = Bank();
    for (size_t length = 0; length < bank.size(); length += 7) {
        CreateSoundInfo info;
        info.length = static_cast<uint32_t>(length);
        Sound* sound = nullptr;
        EXPECT_EQ(m_system->createSound(bank.data(), 0, &info, &sound), ErrFormat) << length;
    }
    AudioBankWriter twentyFourBit;
    // Two whole samples of 3 bytes, so the 24-bit depth is what gets refused, not a lack of data.
    twentyFourBit.AddSubSound(8000, 1, 24, std::vector<uint8_t>(6, 0));
    const std::vector<uint8_t> odd = twentyFourBit.Write();
    CreateSoundInfo info;
    info.length = static_cast<uint32_t>(odd.size());
    Sound* sound = nullptr;
    EXPECT_EQ(m_system->createSound(odd.data(), 0, &info, &sound), ErrFormat);
    EXPECT_EQ(GetLoadedProjectCount(m_events), 0);
    EXPECT_EQ(GetLoadedSoundCount(m_events), 0);
}

TEST_F(NullSoundLayerTest, ChannelsEndOnTheClockAfterLengthTimesPlaysAndAStopDeliversNoEnd)
{
    Sound* bank = LoadBank(Bank());
    Sound* second = SubSound(bank, 0);
    uint32_t length = 0;
    second->getLength(&length);
    EXPECT_EQ(length, 1000u);

    struct Case
    {
        // Repeats after the first play: 0 ends the one-second sound at 1 s, 2 plays it three times
        // and ends at 3 s, and -1 repeats until stopped.
        int32_t loopCount;
        double endsAfter; // < 0: never
    } const cases[] = {{0, 1.0}, {2, 3.0}, {-1, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopCount);
        m_calls.m_ends = 0;
        Channel* channel = nullptr;
        // Started paused so that the callback and the loop count are in place before any time
        // counts.
        ASSERT_EQ(m_system->playSound(second, true, &channel), Ok);
        channel->setCallback(&RecordEnd);
        channel->setLoopCount(c.loopCount);
        channel->setPaused(false);
        // 40 steps of 0.125 s cover 5 s, past the latest end at 3 s. Expecting exactly 1 at each
        // step after the end shows that it is delivered once.
        for (int32_t step = 0; step < 40; ++step) {
            m_control.Advance(0.125);
            m_events->update();
            const double now = 0.125 * (step + 1);
            const bool ended = c.endsAfter >= 0.0 && now >= c.endsAfter - 1e-9;
            ASSERT_EQ(m_calls.m_ends, ended ? 1 : 0) << now;
        }
        channel->stop();
    }

    // Paused time does not count; a stop delivers no END.
    Channel* channel = nullptr;
    // This sound lasts 0.5 s. The 5 s spent paused do not count, so after 0.25 s of play it is
    // stopped halfway, and 5 s more must still bring no end.
    ASSERT_EQ(m_system->playSound(SubSound(bank, 1), false, &channel), Ok);
    channel->setCallback(&RecordEnd);
    m_calls.m_ends = 0;
    channel->setPaused(true);
    m_control.Advance(5.0);
    m_events->update();
    EXPECT_EQ(m_calls.m_ends, 0);
    channel->setPaused(false);
    m_control.Advance(0.25);
    m_events->update();
    channel->stop();
    m_control.Advance(5.0);
    m_events->update();
    EXPECT_EQ(m_calls.m_ends, 0);
    bool playing = true;
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);
    EXPECT_EQ(channel->setVolume(1.0f), ErrInvalidHandle);
    bank->release();
    EXPECT_EQ(GetLoadedSoundCount(m_events), 0);
}

// A length is the data's seconds in whole milliseconds; one past what 32 bits hold gives the
// largest.
TEST_F(NullSoundLayerTest, LengthsPastThirtyTwoBitsOfMillisecondsGiveTheLargest)
{
    // At one byte a sample, 1 byte at 3 Hz is 333.3 ms and drops to 333. 4294967 bytes at 1 Hz are
    // 4294967000 ms, just under the limit of 4294967295; one byte more would be 4294968000 and
    // gives the limit instead of wrapping round.
    const struct
    {
        uint32_t rate;
        size_t bytes; // 8-bit mono
        uint32_t milliseconds;
    } cases[] = {
        {8000, 8000, 1000u},
        {3, 1, 333u},
        {1, 4294967, 4294967000u},
        {1, 4294968, UINT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        AudioBankWriter writer;
        writer.AddSubSound(c.rate, 1, 8, std::vector<uint8_t>(c.bytes, 0x80));
        Sound* sound = SubSound(LoadBank(writer.Write()), 0);
        ASSERT_NE(sound, nullptr);
        uint32_t length = 0;
        EXPECT_EQ(sound->getLength(&length), Ok);
        EXPECT_EQ(length, c.milliseconds);
    }
}

TEST_F(NullSoundLayerTest, RolloffRunsAtStartAndEachUpdateAndScalesTheGainOf3DChannelsOnly)
{
    Sound* bank = LoadBank(Bank());
    m_system->set3DRolloffCallback(&Rolloff);
    const Vector3 listener{0.0f, 0.0f, 0.0f};
    m_events->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr);

    Sound* sound = SubSound(bank, 0);
    // A channel takes its mode from the sound when it starts, so this comes before playSound, and
    // the later change to Mode2D leaves the first channel 3D.
    sound->setMode(Mode3D | Mode3DCustomRolloff);
    g_rolloff = 0.5f;
    Channel* channel = nullptr;
    ASSERT_EQ(m_system->playSound(sound, true, &channel), Ok);
    EXPECT_EQ(g_rolloffCalls, 1);
    const Vector3 position{3.0f, 4.0f, 0.0f};
    channel->set3DAttributes(&position, nullptr);
    EXPECT_EQ(g_rolloffCalls, 1); // a move is weighed at the next push, at the latest the update
    channel->setVolume(0.8f);
    EXPECT_EQ(g_rolloffCalls, 2);
    // (3, 4, 0) is 5 away from the listener at the origin. The gain is volume times rolloff, 0.8 x
    // 0.5 = 0.4, and 0.8 x 0.25 = 0.2 after the update.
    EXPECT_FLOAT_EQ(g_lastDistance, 5.0f);
    EXPECT_FLOAT_EQ(GetChannelGain(channel), 0.4f);
    g_rolloff = 0.25f;
    const int32_t before = g_rolloffCalls;
    m_events->update();
    EXPECT_EQ(g_rolloffCalls, before + 1);
    EXPECT_FLOAT_EQ(GetChannelGain(channel), 0.2f);
    channel->setMute(true);
    EXPECT_EQ(GetChannelGain(channel), 0.0f);

    sound->setMode(Mode2D);
    Channel* flat = nullptr;
    ASSERT_EQ(m_system->playSound(sound, false, &flat), Ok);
    // Sampled once both channels exist; the 3D channel is muted by now and still accounts for one
    // call in the update.
    const int32_t calls = g_rolloffCalls;
    flat->setVolume(0.6f);
    m_events->update();
    EXPECT_EQ(g_rolloffCalls, calls + 1); // the 3D channel only
    EXPECT_FLOAT_EQ(GetChannelGain(flat), 0.6f);
    EXPECT_EQ(GetChannelSource(flat), 0u); // no output: virtual
    bank->release();
}

TEST_F(NullSoundLayerTest, EventsAskForTheirWaveFinishThenReleaseItAndStopReleasesWithoutFinishing)
{
    const std::vector<uint8_t> bytes = WeaponsProject();
    EventProject* project = nullptr;
    ASSERT_EQ(m_events->load(bytes.data(), static_cast<uint32_t>(bytes.size()), &project), Ok);
    Sound* bank = LoadBank(Bank());
    // Sub-sound 1 lasts 0.5 s, which puts the checks at 0.4 s before its end and at 0.6 s after
    // it.
    m_calls.m_given = SubSound(bank, 1);

    Event* fire = FireInstance(project);
    fire->setCallback(&RecordEvent, &m_calls);
    ASSERT_EQ(fire->start(), Ok);
    EXPECT_EQ(m_calls.m_events, (std::vector<std::string>{"6 Weapons/Shot.wav", "1"}));
    m_control.Advance(0.4);
    m_events->update();
    EXPECT_EQ(m_calls.m_events.size(), 2u);
    m_control.Advance(0.2);
    m_events->update();
    // Running out adds 4 and then 7, while the stop further down adds 7 alone, which is how the
    // two endings are told apart.
    EXPECT_EQ(m_calls.m_events, (std::vector<std::string>{"6 Weapons/Shot.wav", "1", "4", "7"}));

    // A fresh instance is handed out again once the first is done.
    Event* again = FireInstance(project);
    // A finished instance is reused, so a pointer kept from the first play now refers to the
    // second.
    EXPECT_EQ(again, fire);
    m_calls.m_events.clear();
    again->setCallback(&RecordEvent, &m_calls);
    again->start();
    again->stop(true);
    EXPECT_EQ(m_calls.m_events, (std::vector<std::string>{"6 Weapons/Shot.wav", "1", "7"}));

    m_control.m_failEventStart = true;
    Event* failing = FireInstance(project);
    EXPECT_EQ(failing->start(), ErrEventFailed);
    failing->stop(true);
    project->release();
    bank->release();
    // Counts calls, not successes: two plays and the start that failed.
    EXPECT_EQ(m_control.Count("Event::start"), 3);
}

TEST_F(NullSoundLayerTest, StereoDataIsRefusedAs3D)
{
    AudioBankWriter writer;
    writer.AddSubSound(8000, 2, 16, std::vector<uint8_t>(32000, 0));
    Sound* bank = LoadBank(writer.Write());
    Sound* stereo = SubSound(bank, 0);

    Channel* channel = nullptr;
    stereo->setMode(Mode3D | Mode3DCustomRolloff);
    EXPECT_EQ(m_system->playSound(stereo, false, &channel), ErrFormat);
    EXPECT_EQ(channel, nullptr);
    stereo->setMode(Mode2D);
    ASSERT_EQ(m_system->playSound(stereo, false, &channel), Ok);
    // A running channel refuses the change too, yet stays usable, as the next call shows.
    EXPECT_EQ(channel->setMode(Mode3D), ErrFormat);
    EXPECT_EQ(channel->setMode(Mode2D), Ok);
    channel->stop();

    // A 3D event given stereo data plays nothing and finishes at once.
    const std::vector<uint8_t> bytes = WeaponsProject();
    EventProject* project = nullptr;
    ASSERT_EQ(m_events->load(bytes.data(), static_cast<uint32_t>(bytes.size()), &project), Ok);
    m_calls.m_given = stereo;
    Event* fire = FireInstance(project);
    fire->setCallback(&RecordEvent, &m_calls);
    // The start reports Ok although the stereo wave cannot play in 3D. The finish arrives after
    // 0.01 s of a one-second sound, so it cannot come from playing to the end.
    ASSERT_EQ(fire->start(), Ok);
    m_control.Advance(0.01);
    m_events->update();
    EXPECT_EQ(m_calls.m_events, (std::vector<std::string>{"6 Weapons/Shot.wav", "1", "4", "7"}));
    project->release();
    bank->release();
}

// Stands outside the fixture, whose SetUp demands a working init. Even after the failure the
// system is given up through release.
TEST(NullSoundLayerInitTest, AnInjectedInitFailureRefusesEverything)
{
    NullAudioControl control;
    control.m_failInit = true;
    EventSystem* events = CreateNullEventSystem(&control);
    EXPECT_EQ(events->init(512, 0, nullptr, 1), ErrInitialization);
    EventProject* project = nullptr;
    const std::vector<uint8_t> bytes = WeaponsProject();
    EXPECT_NE(events->load(bytes.data(), static_cast<uint32_t>(bytes.size()), &project), Ok);
    EXPECT_EQ(events->update(), ErrInitialization);
    events->release();
}

} // namespace
