#include "platform/audio/OpenAlAudioSystem.h"
#include "platform/audio/SoundOutput.h"
#include "support/AudioBankWriter.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace platform::audio;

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
    EXPECT_EQ(alcGetCurrentContext() != nullptr, true);
    ALint model = 0;
    alGetIntegerv(AL_DISTANCE_MODEL, &model);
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
    flat->setPan(1.0f);
    const ALuint flatSource = GetOpenAlSource(flat);
    ALint relative = 0;
    alGetSourcei(flatSource, AL_SOURCE_RELATIVE, &relative);
    EXPECT_EQ(relative, AL_TRUE);
    alGetSourcefv(flatSource, AL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    alGetSourcef(flatSource, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0f);

    flat->stop();
    alGetSourcei(flatSource, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
}

TEST_F(OpenAlSoundLayerTest, ChannelsBeyondTheSourcesGrantedPlayVirtually)
{
    std::vector<Channel*> channels;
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
    EXPECT_GT(real, 0);
    channels.back()->stop();
    ASSERT_EQ(m_system->playSound(m_tone, false, &extra), Ok);
}

} // namespace
