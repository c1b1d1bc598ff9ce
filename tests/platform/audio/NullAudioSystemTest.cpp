/*
 * Loads event projects and sound banks, built in memory by the writer helpers, into the system
 * that CreateNullAudioSystem returns. The tests walk the loaded tree by index, cut or spoil the
 * data to see it refused, and step the clock by hand. The fixture gives each test its own system
 * and expects no project or sound to be left at the end, so a test must release what it loads.
 */
#include "platform/audio/NullAudioSystem.h"
#include "support/AudioBankWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

std::vector<uint8_t> WeaponsProject()
{
    AudioProjectWriter project("Weapons");
    project.AddCategory("sfx");
    project.AddCategory("voice");
    // Guns holds Fire and the group Heavy, and Heavy holds Cannon. Only Guns and Empty are at the
    // top, so the project counts two groups.
    const auto guns = project.AddGroup(AudioProjectWriter::Top, "Guns");
    // The number is a category's index in the order of the AddCategory calls: 0 is sfx and 1 is
    // voice.
    project.AddEvent(guns, "Fire", 0, {"Pitch", "Distance"});
    const auto heavy = project.AddGroup(guns, "Heavy");
    project.AddEvent(heavy, "Cannon", 1);
    project.AddGroup(AudioProjectWriter::Top, "Empty");
    return project.Write();
}

AudioLoadInfo LoadInfo(size_t length)
{
    AudioLoadInfo info{};
    // The loader compares this field with the size it expects and refuses other values.
    info.m_size = sizeof(info);
    info.m_loadFromMemoryLength = static_cast<uint32_t>(length);
    return info;
}

class NullAudioSystemTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Counted before Release, after which the system must not be used. TearDown also runs when
        // an assertion has ended the test early.
        EXPECT_EQ(m_system->GetProjectCount(), 0);
        EXPECT_EQ(m_system->GetSoundCount(), 0);
        m_system->Release();
    }

    AudioSystem* m_system = CreateNullAudioSystem();
};

TEST_F(NullAudioSystemTest, LoadsAnEventProjectTree)
{
    const std::vector<uint8_t> bytes = WeaponsProject();
    AudioEventProject* project = nullptr;
    ASSERT_EQ(m_system->LoadEventProject(bytes.data(), LoadInfo(bytes.size()), &project), AudioOk);
    EXPECT_EQ(m_system->GetProjectCount(), 1);
    EXPECT_STREQ(project->GetName(), "Weapons");
    ASSERT_EQ(project->GetGroupCount(), 2);

    AudioEventGroup* guns = nullptr;
    ASSERT_EQ(project->GetGroup(0, false, &guns), AudioOk);
    EXPECT_STREQ(guns->GetName(), "Guns");
    AudioEvent* fire = nullptr;
    ASSERT_EQ(guns->GetEvent(0, AudioEventInfoOnly, &fire), AudioOk);
    EXPECT_STREQ(fire->GetName(), "Fire");
    const char* category = nullptr;
    EXPECT_EQ(fire->GetCategoryName(&category), AudioOk);
    EXPECT_STREQ(category, "sfx");
    int32_t index = -1;
    EXPECT_EQ(fire->GetParameterIndex("Distance", &index), AudioOk);
    EXPECT_EQ(index, 1);
    // Names match by case, and a failed search sets the index to -1 instead of leaving the earlier
    // 1.
    EXPECT_EQ(fire->GetParameterIndex("distance", &index), AudioErrInvalidParam);
    EXPECT_EQ(index, -1);

    AudioEventGroup* heavy = nullptr;
    ASSERT_EQ(guns->GetGroup(0, false, &heavy), AudioOk);
    AudioEvent* cannon = nullptr;
    ASSERT_EQ(heavy->GetEvent(0, AudioEventInfoOnly, &cannon), AudioOk);
    EXPECT_EQ(cannon->GetCategoryName(&category), AudioOk);
    EXPECT_STREQ(category, "voice");
    // Heavy has one event, so index 1 is the first outside; the refusal also clears the pointer
    // that held Cannon.
    EXPECT_EQ(heavy->GetEvent(1, AudioEventInfoOnly, &cannon), AudioErrInvalidParam);
    EXPECT_EQ(cannon, nullptr);
    // The groups and events came from the project, so their pointers are not used after this.
    project->Release();
}

TEST_F(NullAudioSystemTest, EveryCutOfAProjectIsAFormatError)
{
    const std::vector<uint8_t> bytes = WeaponsProject();
    // Tries each shorter length from 0 up; the full length is left out because it loads.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // A non-null start value, never dereferenced, shows that a failed load writes null itself.
        AudioEventProject* project = reinterpret_cast<AudioEventProject*>(1);
        EXPECT_EQ(m_system->LoadEventProject(bytes.data(), LoadInfo(length), &project), AudioErrFormat) << length;
        EXPECT_EQ(project, nullptr);
    }
    AudioLoadInfo wrongSize = LoadInfo(bytes.size());
    // The bytes are whole here, so the wrong struct size alone causes the error, which is a
    // parameter error and not a format one.
    wrongSize.m_size = 20;
    AudioEventProject* project = nullptr;
    EXPECT_EQ(m_system->LoadEventProject(bytes.data(), wrongSize, &project), AudioErrInvalidParam);
}

TEST_F(NullAudioSystemTest, RefusesCategoriesOutOfRangeAndDeepNesting)
{
    AudioProjectWriter badCategory("P");
    // No category was added, so even index 0 is out of range.
    badCategory.AddEvent(badCategory.AddGroup(AudioProjectWriter::Top, "G"), "E", 0);
    AudioProjectWriter deep("P");
    AudioProjectWriter::GroupId group = AudioProjectWriter::Top;
    // Runs one time more than the limit, with each group inside the one before, so the last is one
    // level too deep.
    for (int32_t i = 0; i <= AudioMaxGroupDepth; ++i)
        group = deep.AddGroup(group, "G");
    for (const AudioProjectWriter* writer : {&badCategory, &deep}) {
        const std::vector<uint8_t> bytes = writer->Write();
        AudioEventProject* project = nullptr;
        EXPECT_EQ(m_system->LoadEventProject(bytes.data(), LoadInfo(bytes.size()), &project), AudioErrFormat);
    }
}

TEST_F(NullAudioSystemTest, CreatesSoundsWithSubSoundsOnAVirtualClock)
{
    AudioBankWriter bank;
    // 16000 bytes at 2 bytes a sample are 8000 samples, which at 8000 a second last 1000 ms.
    bank.AddSubSound(8000, 1, 16, std::vector<uint8_t>(16000, 0));
    // Three bytes are one and a half stereo frames of 8 bits; the bank is still accepted.
    bank.AddSubSound(22050, 2, 8, std::vector<uint8_t>(3, 0));
    const std::vector<uint8_t> bytes = bank.Write();
    AudioCreateSoundInfo info{};
    info.m_size = sizeof(info);
    info.m_length = static_cast<uint32_t>(bytes.size());
    AudioSound* sound = nullptr;
    ASSERT_EQ(m_system->CreateSound(bytes.data(), 0x18000240, &info, &sound), AudioOk);
    ASSERT_EQ(sound->GetSubSoundCount(), 2);
    AudioSound* first = nullptr;
    ASSERT_EQ(sound->GetSubSound(0, &first), AudioOk);
    EXPECT_EQ(first->GetLengthMs(), 1000u);
    first->Release(); // owned by the bank: nothing happens
    // The bank counts as one sound; its sub-sounds are not counted.
    EXPECT_EQ(m_system->GetSoundCount(), 1);

    // One byte short, the bank is refused whole and there is nothing to release.
    info.m_length -= 1;
    AudioSound* cut = nullptr;
    EXPECT_EQ(m_system->CreateSound(bytes.data(), 0, &info, &cut), AudioErrFormat);
    EXPECT_EQ(cut, nullptr);
    sound->Release();

    m_system->Update(0.25f);
    // A negative step does not turn the clock back: 0.25 + 0.5 = 0.75.
    m_system->Update(-1.0f);
    m_system->Update(0.5f);
    EXPECT_DOUBLE_EQ(m_system->GetTime(), 0.75);
}

} // namespace
