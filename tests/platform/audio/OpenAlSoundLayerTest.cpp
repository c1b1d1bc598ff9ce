/*
 * Runs the OpenAL sound layer on the null backend and checks the sources behind it by reading
 * their state with plain al calls. The first fixture selects the backend, initializes the event
 * system and loads a one-second tone; the stream fixture adds a temporary folder of encoded files
 * and makes it the file layer's root. Tests act through channels and streams, then ask
 * GetOpenAlSource for the source whose gain, position, state or queue they compare. Time is real
 * here, so tests that depend on a fade or on the stream thread sleep or poll.
 */
#include "platform/audio/OpenAlAudioSystem.h"
#include "platform/audio/SoundOutput.h"
#include "platform/os/Files.h"
#include "support/AudioBankWriter.h"
#include "support/OggVorbisWriter.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace platform::audio;

// The same at any distance, so an expected 3D gain is half the volume, and a 2D gain of 1.0 shows
// that the callback was left out.
float HalfGain(Channel* channel, float distance)
{
    (void)channel;
    (void)distance;
    return 0.5f;
}

// On OpenAL Soft's null backend: a device without output whose sources keep what is set.
class OpenAlSoundLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the event system starts OpenAL Soft, which picks its backend from
        // this variable when it initializes.
        setenv("ALSOFT_DRIVERS", "null", 1);
        m_events = CreateOpenAlEventSystem();
        ASSERT_EQ(m_events->init(512, 0, nullptr, 1), Ok);
        m_events->getSystemObject(&m_system);
        AudioBankWriter writer;
        writer.AddSubSound(22050, 1, 16, AudioBankWriter::Tone(22050, 440.0f, 1.0f, 0.5f));
        const std::vector<uint8_t> bytes = writer.Write();
        CreateSoundInfo info;
        info.length = static_cast<uint32_t>(bytes.size());
        ASSERT_EQ(m_system->createSound(bytes.data(), 0, &info, &m_bank), Ok);
        ASSERT_EQ(m_bank->getSubSound(0, &m_tone), Ok);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a fatal failure in SetUp, hence the check.
        if (m_events != nullptr)
            m_events->release();
        unsetenv("ALSOFT_DRIVERS");
    }

    EventSystem* m_events = nullptr;
    System* m_system = nullptr;
    Sound* m_bank = nullptr;
    Sound* m_tone = nullptr;
};

TEST_F(OpenAlSoundLayerTest, SourcesCarryTheGainsPositionsAndListenerSet)
{
    // The al calls below act on the current context, so init must have made its own current.
    EXPECT_EQ(alcGetCurrentContext() != nullptr, true);
    ALint model = 0;
    alGetIntegerv(AL_DISTANCE_MODEL, &model);
    // Without a distance model OpenAL leaves the gain alone; otherwise it would attenuate on top
    // of the rolloff callback.
    EXPECT_EQ(model, AL_NONE);

    m_system->set3DRolloffCallback(&HalfGain);
    const Vector3 listener{1.0f, 2.0f, 3.0f};
    const Vector3 forward{0.0f, 0.0f, 1.0f};
    const Vector3 up{0.0f, 1.0f, 0.0f};
    m_events->set3DListenerAttributes(0, &listener, nullptr, &forward, &up);
    ALfloat at[3] = {};
    alGetListenerfv(AL_POSITION, at);
    EXPECT_FLOAT_EQ(at[0], 1.0f);
    EXPECT_FLOAT_EQ(at[1], 2.0f);
    EXPECT_FLOAT_EQ(at[2], -3.0f); // OpenAL looks down -z

    m_tone->setMode(Mode3D | Mode3DCustomRolloff);
    Channel* spatial = nullptr;
    ASSERT_EQ(m_system->playSound(m_tone, true, &spatial), Ok);
    const Vector3 position{5.0f, 0.0f, 7.0f};
    spatial->set3DAttributes(&position, nullptr);
    spatial->setVolume(0.8f);
    spatial->setPaused(false);
    const ALuint source = GetOpenAlSource(spatial);
    ASSERT_NE(source, 0u);
    ALfloat gain = 0.0f;
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.4f);
    ALfloat p[3] = {};
    alGetSourcefv(source, AL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], 5.0f);
    // Sources have z turned round just as the listener has, so the two keep their places relative
    // to each other.
    EXPECT_FLOAT_EQ(p[2], -7.0f);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    spatial->setMute(true);
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);

    m_tone->setMode(Mode2D);
    Channel* flat = nullptr;
    ASSERT_EQ(m_system->playSound(m_tone, false, &flat), Ok);
    // A 2D channel's pan becomes a position relative to the listener, so 1.0 gives x = 1 wherever
    // the listener stands.
    flat->setPan(1.0f);
    const ALuint flatSource = GetOpenAlSource(flat);
    ALint relative = 0;
    alGetSourcei(flatSource, AL_SOURCE_RELATIVE, &relative);
    EXPECT_EQ(relative, AL_TRUE);
    alGetSourcefv(flatSource, AL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    alGetSourcef(flatSource, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);

    // A stopped channel falls silent at once (OpenAL Soft ramps the gain over its next mix, so
    // it does not click) and its source stops once that fade has passed.
    flat->stop();
    alGetSourcef(flatSource, AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
    // The fade runs in real time. The listener call after it repeats the earlier values, so its
    // part here is to enter the layer once more before the state is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    m_events->set3DListenerAttributes(0, &listener, nullptr, &forward, &up);
    alGetSourcei(flatSource, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
}

TEST_F(OpenAlSoundLayerTest, ChannelsBeyondTheSourcesGrantedPlayVirtually)
{
    std::vector<Channel*> channels;
    // 512 is the number given to init, so the play after these is refused. Up to there a play
    // succeeds even when no source is left, and GetOpenAlSource then gives 0.
    for (int32_t i = 0; i < 512; ++i) {
        Channel* channel = nullptr;
        ASSERT_EQ(m_system->playSound(m_tone, false, &channel), Ok) << i;
        channels.push_back(channel);
    }
    Channel* extra = nullptr;
    EXPECT_EQ(m_system->playSound(m_tone, false, &extra), ErrChannelAlloc);
    int32_t real = 0;
    for (Channel* channel : channels)
        real += GetOpenAlSource(channel) != 0 ? 1 : 0;
    // How many sources are granted is up to the device, so the test asks for no exact number.
    EXPECT_GT(real, 0);
    // A stop frees the channel's place at once, with no update in between.
    channels.back()->stop();
    ASSERT_EQ(m_system->playSound(m_tone, false, &extra), Ok);
}

// Streams read Ogg Vorbis files under the file layer's root.
class OpenAlStreamTest : public OpenAlSoundLayerTest {
protected:
    void SetUp() override
    {
        OpenAlSoundLayerTest::SetUp();
        // mkdtemp replaces the X letters in place, so m_root has to be a writable array and names
        // no real folder before this call.
        ASSERT_NE(mkdtemp(m_root), nullptr);
        std::filesystem::create_directories(std::string(m_root) + "/Audio");
        m_ogg = OggVorbisWriter::Encode(22050, 1, OggVorbisWriter::Tone(22050, 440.0f, 1.0f, 0.5f));
        ASSERT_FALSE(m_ogg.empty());
        Write("Audio/Tone.fsb", m_ogg);
        // The data framed by 100 bytes before and 50 after.
        std::vector<uint8_t> framed(m_ogg.size() + 150, 0x55);
        std::copy(m_ogg.begin(), m_ogg.end(), framed.begin() + 100);
        Write("Audio/Framed.fsb", framed);
        Write("Audio/Text.fsb", std::vector<uint8_t>(4000, 'x'));
        Write("Audio/Cut.fsb", std::vector<uint8_t>(m_ogg.begin(), m_ogg.begin() + 300));
        // Found by fuzzing: the decoder divides by a codebook's dimensions while it decodes.
        const std::vector<uint8_t> divides = OggVorbisWriter::WithDimensionlessCodebooks(m_ogg);
        ASSERT_FALSE(divides.empty());
        Write("Audio/Divides.fsb", divides);
        platform::Files::SetRoot(m_root);
    }
    void TearDown() override
    {
        // The event system goes first, so that no stream is still being read when the root is
        // withdrawn and the files are deleted.
        OpenAlSoundLayerTest::TearDown();
        platform::Files::SetRoot(nullptr);
        std::filesystem::remove_all(m_root);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream file(std::string(m_root) + "/" + name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The open state once the stream thread has finished with the open (ten seconds at most: a loaded machine may be
    // slow to run it).
    int32_t Settled(Sound* stream, Result& result)
    {
        int32_t state = OpenStateLoading;
        // 1000 tries with 10 ms between them. If they run out the state is still OpenStateLoading,
        // which fails the callers' comparisons; result holds the answer of the last poll.
        for (int32_t i = 0; i < 1000 && state == OpenStateLoading; ++i) {
            result = stream->getOpenState(&state, nullptr);
            if (state == OpenStateLoading)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return state;
    }

    char m_root[32] = "/tmp/vr-streams-XXXXXX";
    std::vector<uint8_t> m_ogg;
};

TEST_F(OpenAlStreamTest, AStreamOpensOnTheStreamThreadAndPlaysFromItsQueue)
{
    Sound* stream = nullptr;
    CreateSoundInfo info;
    // In this mode the call returns Ok before the open is done, so the state is polled before the
    // sub-sound is used. With 0x08000000, as further down, the stream is ready on return.
    ASSERT_EQ(m_system->createStream("Audio/Tone.fsb", 0x08010000, &info, &stream), Ok);
    Result result = ErrInvalidParam;
    ASSERT_EQ(Settled(stream, result), OpenStateReady);
    EXPECT_EQ(result, Ok);
    Sound* playable = nullptr;
    ASSERT_EQ(stream->getSubSound(0, &playable), Ok);
    uint32_t length = 0;
    Channel* channel = nullptr;
    ASSERT_EQ(m_system->playSound(playable, false, &channel), Ok);
    playable->getLength(&length);
    EXPECT_NEAR(length, 1000u, 5u);
    const ALuint source = GetOpenAlSource(channel);
    ASSERT_NE(source, 0u);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_GT(queued, 0);
    int32_t state = OpenStateReady;
    stream->getOpenState(&state, nullptr);
    // The stream reports playing while its channel sounds and goes back to ready on the stop.
    EXPECT_EQ(state, OpenStatePlaying);
    channel->stop();
    stream->getOpenState(&state, nullptr);
    EXPECT_EQ(state, OpenStateReady);
    stream->release();

    // The data may sit inside a larger file, given by offset and length.
    info.fileOffset = 100;
    info.length = static_cast<uint32_t>(m_ogg.size());
    // The path differs in case from Framed.fsb on disk and still has to be found. Offset and
    // length leave out the 100 filler bytes before the data and the 50 after.
    ASSERT_EQ(m_system->createStream("Audio/framed.FSB", 0x08000000, &info, &stream), Ok);
    stream->getOpenState(&state, nullptr);
    EXPECT_EQ(state, OpenStateReady);
    stream->release();
}

// Stopping a stream that sounds returns at once: its source falls silent and plays out what
// it holds queued over the fade, fed no more, and is stopped and emptied once the fade has
// passed. The stream may go, or play again on another source, meanwhile.
TEST_F(OpenAlStreamTest, AStoppedStreamFadesWithoutWaitingAndIsFreedAfterTheFade)
{
    Sound* stream = nullptr;
    CreateSoundInfo info;
    ASSERT_EQ(m_system->createStream("Audio/Tone.fsb", 0x08000000, &info, &stream), Ok);
    Sound* playable = nullptr;
    ASSERT_EQ(stream->getSubSound(0, &playable), Ok);
    Channel* channel = nullptr;
    ASSERT_EQ(m_system->playSound(playable, false, &channel), Ok);
    const ALuint fading = GetOpenAlSource(channel);
    ASSERT_NE(fading, 0u);

    const auto before = std::chrono::steady_clock::now();
    channel->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(25)) << "the caller never waits";
    // This and the next two variables start at a value that fails their check, so a query that
    // wrote nothing is noticed.
    ALint state = AL_STOPPED;
    alGetSourcei(fading, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING) << "the queue plays out the fade";
    ALfloat gain = 1.0f;
    alGetSourcef(fading, AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
    int32_t open = OpenStatePlaying;
    stream->getOpenState(&open, nullptr);
    EXPECT_EQ(open, OpenStateReady);

    // The first source is still fading, so the new play has to get another one.
    ASSERT_EQ(m_system->playSound(playable, false, &channel), Ok);
    const ALuint again = GetOpenAlSource(channel);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, fading);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const Vector3 origin{0.0f, 0.0f, 0.0f};
    const Vector3 forward{0.0f, 0.0f, 1.0f};
    const Vector3 up{0.0f, 1.0f, 0.0f};
    m_events->set3DListenerAttributes(0, &origin, nullptr, &forward, &up);
    alGetSourcei(fading, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
    ALint queued = -1;
    alGetSourcei(fading, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
    // The second play is about 150 ms into a one-second tone, so it must still be running after
    // the first source was emptied.
    stream->getOpenState(&open, nullptr);
    EXPECT_EQ(open, OpenStatePlaying) << "the faded feed leaves the stream's new play alone";

    // Released while its last source still fades, the stream goes with that fade.
    channel->stop();
    stream->release();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    m_events->set3DListenerAttributes(0, &origin, nullptr, &forward, &up);
    alGetSourcei(again, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
}

TEST_F(OpenAlStreamTest, MissingForeignDamagedOrShortStreamsEndInErrorWithResult23)
{
    struct Case
    {
        const char* path;
        uint32_t offset;
        // 0 means up to the end of the file. 1000000 is more than Tone.fsb holds, so that range is
        // refused, as is the last path, which climbs out of the root.
        uint32_t length;
    } const cases[] = {{"Audio/None.fsb", 0, 0},       {"Audio/Text.fsb", 0, 0},    {"Audio/Cut.fsb", 0, 0},
                       {"Audio/Tone.fsb", 0, 1000000}, {"Audio/Divides.fsb", 0, 0}, {"../Audio/Tone.fsb", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CreateSoundInfo info;
        info.fileOffset = c.offset;
        info.length = c.length;
        Sound* stream = nullptr;
        // When the call waits for the open, the failure is its return value and no stream is made.
        EXPECT_EQ(m_system->createStream(c.path, 0x08000000, &info, &stream), ErrFileNotFound);
        EXPECT_EQ(stream, nullptr);
        // Here the same failure comes later: the call gives a stream, which ends in OpenStateError
        // with ErrFileNotFound, for damaged content as for a missing file. That stream still has
        // to be released.
        ASSERT_EQ(m_system->createStream(c.path, 0x08010000, &info, &stream), Ok);
        Result result = Ok;
        EXPECT_EQ(Settled(stream, result), OpenStateError);
        EXPECT_EQ(result, ErrFileNotFound);
        Sound* playable = nullptr;
        // The result is left unchecked, since what counts is that nothing got from a failed stream
        // can be played.
        stream->getSubSound(0, &playable);
        Channel* channel = nullptr;
        EXPECT_NE(m_system->playSound(playable, false, &channel), Ok);
        stream->release();
    }
}

} // namespace
