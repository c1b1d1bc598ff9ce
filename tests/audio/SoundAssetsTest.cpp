/*
 * Checks how designer projects and wave files, given as raw bytes, become live sound assets and
 * are taken down again. Tests build the bytes in memory with the writers, pass them to Load, look
 * the asset up by the buffer's address and unload it. That address is the asset's identity, so a
 * buffer must not move between Load and Unload. m_sound plays the manager's part and records the
 * projects, sounds, released instances and removed handles that the tests compare. Bytes that
 * can't be used must leave Get returning null.
 */
#include "support/AssetTestSupport.h"

#include "support/AudioBankWriter.h"

namespace {

using namespace asset_bytes;

// The order of these calls fixes the indices that the tests expect. Groups come out parent first,
// as Engines 0, Engines/Boost 1 and Guns 2, and events as Idle 0, Start 1, Stop 2 and Fire 3. The
// number given to AddEvent is the category's place among the AddCategory calls: 0 is engines, 1 is
// weapons.
std::vector<uint8_t> ShipProject()
{
    AudioProjectWriter project("Ship.fev");
    project.AddCategory("engines");
    project.AddCategory("weapons");
    const auto engines = project.AddGroup(AudioProjectWriter::Top, "Engines");
    project.AddEvent(engines, "Idle", 0, {"rpm"});
    const auto boost = project.AddGroup(engines, "Boost");
    project.AddEvent(boost, "Start", 0);
    project.AddEvent(boost, "Stop", 0, {"fade", "pitch"});
    const auto guns = project.AddGroup(AudioProjectWriter::Top, "Guns");
    project.AddEvent(guns, "Fire", 1);
    return project.Write();
}

using SoundAssetsTest = AssetTypesTest;

TEST_F(SoundAssetsTest, DesignerFlattensGroupsAndEventsWithTheirPaths)
{
    std::vector<uint8_t> bytes = Designer(ShipProject());
    Load(TypeDesigner, bytes);
    FmodEventAsset* asset = FmodEventAsset::Get(bytes.data());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(m_sound.m_projects, std::vector<FmodEventAsset*>{asset});
    EXPECT_STREQ(asset->m_name, "Ship.fev");
    ASSERT_EQ(asset->m_groupCount, 3);
    ASSERT_EQ(asset->m_eventCount, 4);
    const char* groups[] = {"Engines", "Engines/Boost", "Guns"};
    // A group's events lie side by side from m_firstEvent on. Engines has one event, so Boost
    // starts at 1; Boost has two, so Guns starts at 3.
    const int32_t firstEvents[] = {0, 1, 3};
    for (int32_t g = 0; g < 3; ++g) {
        EXPECT_STREQ(asset->m_groups[g].m_path, groups[g]);
        EXPECT_EQ(asset->m_groups[g].m_firstEvent, firstEvents[g]);
        // The group object carries a pointer back to the asset's own record for it. The pointer
        // aims into m_groups, so that array must not move while the project is loaded.
        void* data = nullptr;
        asset->m_groups[g].m_group->getUserData(&data);
        EXPECT_EQ(data, &asset->m_groups[g]);
    }
    struct
    {
        const char* path;
        int32_t group;
        // Counted from 0 within the group: Stop is event 2 of the project but 1 in Boost, whose
        // first event is 1.
        int32_t indexInGroup;
        int32_t parameters;
        const char* category;
    } const events[] = {
        {"Engines/Idle", 0, 0, 1, "engines"},
        {"Engines/Boost/Start", 1, 0, 0, "engines"},
        {"Engines/Boost/Stop", 1, 1, 2, "engines"},
        {"Guns/Fire", 2, 0, 0, "weapons"},
    };
    for (int32_t e = 0; e < 4; ++e) {
        SCOPED_TRACE(events[e].path);
        EXPECT_STREQ(asset->m_events[e].m_path, events[e].path);
        EXPECT_EQ(asset->m_events[e].m_group, &asset->m_groups[events[e].group]);
        EXPECT_EQ(asset->m_events[e].m_indexInGroup, events[e].indexInGroup);
        EXPECT_EQ(asset->m_events[e].m_parameterCount, events[e].parameters);
        EXPECT_STREQ(FmodEventAsset::GetEventCategory(asset, e), events[e].category);
    }

    // Paths are compared without regard to case, and the result is an index into m_events.
    EXPECT_EQ(FmodEventAsset::FindEventIndex(asset, "engines/BOOST/stop"), 2);
    EXPECT_EQ(FmodEventAsset::FindEventIndex(asset, "Engines/Boost"), -1) << "a group is no event";
    EXPECT_EQ(FmodEventAsset::GetEventCategory(asset, asset->m_eventCount), nullptr);
    EXPECT_EQ(FmodEventAsset::GetEventCategory(asset, -1), nullptr);
    // Event 2 is Stop, with fade as parameter 0 and pitch as 1. Index 4 is one past the last
    // event, so even rpm, which event 0 has, gives -1.
    EXPECT_EQ(FmodEventAsset::GetParameterIndex(asset, 2, "pitch"), 1);
    EXPECT_EQ(FmodEventAsset::GetParameterIndex(asset, 2, "volume"), -1);
    EXPECT_EQ(FmodEventAsset::GetParameterIndex(asset, 4, "rpm"), -1);
    Unload(TypeDesigner, bytes);
    EXPECT_EQ(m_sound.GetProjectCount(), 0);
}

// Instances that still play are released before their asset goes, in the order they were appended:
// a and b with the project, c with the sound.
TEST_F(SoundAssetsTest, UnloadsReleasePlayingInstancesFirst)
{
    std::vector<uint8_t> designer = Designer(ShipProject());
    AudioBankWriter bank;
    bank.AddSubSound(8000, 1, 8, {1, 2, 3});
    std::vector<uint8_t> wav = Wav(0, "shot.wav", bank.Write());
    Load(TypeDesigner, designer);
    Load(TypeWav, wav);
    FmodEventAsset* project = FmodEventAsset::Get(designer.data());
    SoundAsset* sound = SoundAsset::Get(wav.data());
    ASSERT_NE(project, nullptr);
    ASSERT_NE(sound, nullptr);
    SoundInstance a, b, c;
    project->m_instances.Append(&a);
    project->m_instances.Append(&b);
    sound->m_instances.Append(&c);
    // The manager unlinks what it releases from events, but forgets to for sounds: the
    // unload still ends.
    m_sound.m_onRelease = [&](SoundInstance* instance) {
        // c stays linked on purpose. An unload that relied on the manager to empty the list would
        // release c over and over.
        if (instance != &c)
            FmodEventAsset::UnlinkInstance(instance, project);
    };

    Unload(TypeDesigner, designer);
    Unload(TypeWav, wav);
    EXPECT_EQ(m_sound.m_released, (std::vector<SoundInstance*>{&a, &b, &c}));
    // The callback didn't touch c, so null links show that the unload took it off the list itself.
    EXPECT_EQ(c.m_next, nullptr);
    EXPECT_EQ(c.m_prev, nullptr);
    EXPECT_EQ(m_sound.m_removedHandles, (std::vector<void*>{designer.data(), wav.data()}));
    EXPECT_TRUE(m_sound.m_projects.empty());
    EXPECT_TRUE(m_sound.m_sounds.empty());
    EXPECT_EQ(m_sound.GetSoundCount(), 0);
}

// The three removals cover the shapes a doubly linked list has to handle. Taking b from the middle
// joins a and c, taking a from the front moves the head on, and taking c as the last one clears
// head and tail.
TEST_F(SoundAssetsTest, InstanceListsUnlinkFromAnyPlace)
{
    SoundInstanceList list;
    SoundInstance a, b, c;
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    list.Unlink(&b);
    EXPECT_EQ(a.m_next, &c);
    EXPECT_EQ(c.m_prev, &a);
    list.Unlink(&a);
    EXPECT_EQ(list.m_head, &c);
    list.Unlink(&c);
    EXPECT_EQ(list.m_head, nullptr);
    EXPECT_EQ(list.m_tail, nullptr);
}

// Bit 0x1 streams the sound, 0x2 sets m_secondFlag and 0x4 sets m_streamedFile, so 0x7 sets both
// fields. The path is "Audio/" and the name with its last three characters replaced by "fsb",
// whatever they were: "abc" becomes "fsb" alone. Names shorter than three characters, absolute
// ones, ones that climb with "..", and the one with a bar leave the asset empty.
TEST_F(SoundAssetsTest, StreamedSoundsTakeASafeNameUnderAudio)
{
    struct Case
    {
        std::string name;
        uint32_t flags;
        const char* path; // null: the asset stays empty
        bool streamedFile;
        bool secondFlag;
    } const cases[] = {
        {"engine_hum.wav", 0x1, "Audio/engine_hum.fsb", false, false},
        {"Music/Theme 01.mp3", 0x7, "Audio/Music/Theme 01.fsb", true, true},
        {"abc", 0x1, "Audio/fsb", false, false},
        {"a.wav", 0x4, nullptr, false, false}, // the file flag counts only with streaming; no data
        {"../../etc/passwd", 0x1, nullptr, false, false},
        {"/abs.wav", 0x1, nullptr, false, false},
        {"bad|name.wav", 0x1, nullptr, false, false},
        {"", 0x1, nullptr, false, false},
        {"ab", 0x1, nullptr, false, false},
        // 32 characters with no terminator: cut at the field's end.
        {"abcdefghijklmnopqrstuvwxyz012345", 0x1, "Audio/abcdefghijklmnopqrstuvwxyz012fsb", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No sample data is given. A streamed sound needs none, while the case without bit 0x1 has
        // nothing left to play from.
        std::vector<uint8_t> bytes = Wav(c.flags, c.name, {});
        Load(TypeWav, bytes);
        SoundAsset* sound = SoundAsset::Get(bytes.data());
        if (c.path == nullptr) {
            EXPECT_EQ(sound, nullptr);
            continue;
        }
        ASSERT_NE(sound, nullptr);
        EXPECT_STREQ(sound->m_streamPath, c.path);
        EXPECT_EQ(sound->m_streamedFile, c.streamedFile);
        EXPECT_EQ(sound->m_secondFlag, c.secondFlag);
        // Loading only works out the path; no sound object is made yet.
        EXPECT_EQ(sound->m_sound, nullptr);
        // The longest name fills its 32 characters with no terminator, so m_name has to be ended
        // by the load.
        EXPECT_EQ(std::string(sound->m_name), c.name.substr(0, 32));
        Unload(TypeWav, bytes);
    }
    EXPECT_TRUE(m_sound.m_sounds.empty());
}

TEST_F(SoundAssetsTest, MemorySoundsMakeTheirSoundAndFirstSubSound)
{
    AudioBankWriter bank;
    // 4000 one-byte samples at 8000 a second last 500 milliseconds, and the second sub-sound lasts
    // twice as long. The length read below therefore tells which of the two was taken.
    bank.AddSubSound(8000, 1, 8, std::vector<uint8_t>(4000, 0));
    bank.AddSubSound(8000, 1, 8, std::vector<uint8_t>(8000, 0));
    std::vector<uint8_t> bytes = Wav(0x2, "blast.wav", bank.Write());
    std::vector<uint8_t> damaged = Wav(0, "broken.wav", {1, 2, 3, 4});
    std::vector<uint8_t> pastEnd = Wav(0, "short.wav", bank.Write());
    // One header byte goes up while no data is added. The bank itself is the same as in the first
    // asset, so the header alone must get this one refused.
    pastEnd[8] += 1;
    Load(TypeWav, bytes);
    Load(TypeWav, damaged);
    Load(TypeWav, pastEnd);
    SoundAsset* sound = SoundAsset::Get(bytes.data());
    ASSERT_NE(sound, nullptr);
    // m_data points into the asset's buffer, right behind 48 bytes of header, and is no copy. The
    // buffer has to stay alive as long as the asset is in use.
    EXPECT_EQ(sound->m_data, bytes.data() + 48);
    EXPECT_EQ(sound->m_dataLength, bytes.size() - 48);
    ASSERT_NE(sound->m_subSound, nullptr);
    uint32_t length = 0;
    sound->m_subSound->getLength(&length);
    EXPECT_EQ(length, 500u);
    EXPECT_TRUE(sound->m_secondFlag);
    EXPECT_EQ(sound->m_streamPath, nullptr);
    EXPECT_EQ(SoundAsset::Get(damaged.data()), nullptr);
    EXPECT_EQ(SoundAsset::Get(pastEnd.data()), nullptr);
    EXPECT_EQ(m_sound.m_sounds.size(), 1u);
    Unload(TypeWav, bytes);
    Unload(TypeWav, damaged);
    EXPECT_EQ(m_sound.GetSoundCount(), 0);
}

TEST_F(SoundAssetsTest, NothingHappensWhileTheSoundManagerIsNotInitialised)
{
    // The bytes are of kinds that load in the other tests, so the null results come from this flag
    // alone. The unloads must stop early too and report no handle.
    m_sound.m_initialized = false;
    std::vector<uint8_t> designer = Designer(ShipProject());
    std::vector<uint8_t> wav = Wav(0x1, "a.wav", {});
    Load(TypeDesigner, designer);
    Load(TypeWav, wav);
    EXPECT_EQ(FmodEventAsset::Get(designer.data()), nullptr);
    EXPECT_EQ(SoundAsset::Get(wav.data()), nullptr);
    Unload(TypeDesigner, designer);
    Unload(TypeWav, wav);
    EXPECT_TRUE(m_sound.m_removedHandles.empty());
}

TEST_F(SoundAssetsTest, DamagedProjectsLeaveTheAssetEmpty)
{
    std::vector<uint8_t> project = ShipProject();
    // Here the project inside is a byte short, in the next asset a header byte is off, and the
    // third has too few bytes to hold a project at all.
    std::vector<uint8_t> cut = Designer(std::vector<uint8_t>(project.begin(), project.end() - 1));
    std::vector<uint8_t> pastEnd = Designer(project);
    pastEnd[8] += 1;
    std::vector<uint8_t> shortHeader(15, 0);
    // Pointers, not copies: a copied vector would have another address, and Load, Get and Unload
    // must be given the same one.
    for (std::vector<uint8_t>* bytes : {&cut, &pastEnd, &shortHeader}) {
        Load(TypeDesigner, *bytes);
        EXPECT_EQ(FmodEventAsset::Get(bytes->data()), nullptr);
        Unload(TypeDesigner, *bytes);
    }
    EXPECT_TRUE(m_sound.m_projects.empty());
    EXPECT_EQ(m_sound.GetProjectCount(), 0);
}

// Groups nest as deep as the project format lets them, and the walk over them goes as deep:
// a project at the limit loads whole, one a level deeper not at all.
TEST_F(SoundAssetsTest, GroupsNestToTheFormatsLimitAndNoFurther)
{
    // Builds a single chain of groups with one event at the bottom: a depth of 3 gives the path
    // "G0/G1/G2/E".
    const auto nested = [](int32_t depth) {
        AudioProjectWriter project("Deep.fev");
        project.AddCategory("sfx");
        AudioProjectWriter::GroupId group = AudioProjectWriter::Top;
        for (int32_t level = 0; level < depth; ++level)
            group = project.AddGroup(group, "G" + std::to_string(level));
        project.AddEvent(group, "E", 0);
        return Designer(project.Write());
    };
    std::vector<uint8_t> deepest = nested(FmodEventAsset::MaxGroupDepth);
    std::vector<uint8_t> deeper = nested(FmodEventAsset::MaxGroupDepth + 1);
    Load(TypeDesigner, deepest);
    Load(TypeDesigner, deeper);
    const FmodEventAsset* asset = FmodEventAsset::Get(deepest.data());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_groupCount, FmodEventAsset::MaxGroupDepth);
    ASSERT_EQ(asset->m_eventCount, 1);
    std::string path;
    for (int32_t level = 0; level < FmodEventAsset::MaxGroupDepth; ++level)
        path += "G" + std::to_string(level) + "/";
    // Comparing the whole path shows that no level was dropped or cut short at the limit.
    EXPECT_EQ(asset->m_events[0].m_path, path + "E");
    EXPECT_EQ(FmodEventAsset::Get(deeper.data()), nullptr);
    EXPECT_EQ(m_sound.GetProjectCount(), 1);
    Unload(TypeDesigner, deepest);
    Unload(TypeDesigner, deeper);
    EXPECT_EQ(m_sound.GetProjectCount(), 0);
}

// Every event repeats its groups' names in its path: twelve nested groups of long names over
// a few hundred events make a project of some 80 kilobytes whose paths would take some 18
// megabytes. It is refused before they are made.
TEST_F(SoundAssetsTest, ProjectsWhosePathsWouldOutgrowTheLimitAreRefused)
{
    // An event's path takes 12 names of 5000 characters, 12 slashes and its own name, some 60,000
    // characters. Two events need about 120 kilobytes and load; 300 need about 18 megabytes and
    // don't. The names are stored once per group, so the project's own size gives no hint of this.
    const auto nested = [](int32_t events) {
        AudioProjectWriter project("Deep.fev");
        project.AddCategory("sfx");
        AudioProjectWriter::GroupId group = AudioProjectWriter::Top;
        for (int32_t depth = 0; depth < 12; ++depth)
            group = project.AddGroup(group, std::string(5000, static_cast<char>('a' + depth)));
        for (int32_t e = 0; e < events; ++e)
            project.AddEvent(group, "E" + std::to_string(e), 0);
        return Designer(project.Write());
    };
    std::vector<uint8_t> few = nested(2);
    std::vector<uint8_t> many = nested(300);
    Load(TypeDesigner, few);
    Load(TypeDesigner, many);
    ASSERT_NE(FmodEventAsset::Get(few.data()), nullptr) << "long paths within the limit load";
    EXPECT_EQ(FmodEventAsset::Get(few.data())->m_eventCount, 2);
    EXPECT_EQ(FmodEventAsset::Get(many.data()), nullptr);
    EXPECT_EQ(m_sound.GetProjectCount(), 1);
    Unload(TypeDesigner, few);
    Unload(TypeDesigner, many);
    EXPECT_EQ(m_sound.GetProjectCount(), 0);
}

} // namespace
