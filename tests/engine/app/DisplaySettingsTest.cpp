/*
 * Checks how the engine settles on a display mode and when it writes a changed profile back to
 * disk. Each test loads the fake services with a desktop mode, a mode list and profile results,
 * then runs LoadDisplaySettings or the whole Initialize. The outcome is read from EngineSettings
 * and from the list of calls the fakes recorded. The fakes must be filled before the engine is
 * called, because it reads them during that call.
 */
#include "engine/services/GameServices.h"
#include "support/EngineTestFixture.h"

#include <string>
#include <vector>

namespace {

using platform::DisplayMode;

// Filled by position in the table below, so the order of the fields matters. The name becomes part
// of the test's name, which GoogleTest limits to letters, digits and underscores and requires to
// be unique.
struct ModePickCase
{
    const char* name;
    DisplayMode desktop;
    std::vector<DisplayMode> modes;
    int32_t width; // expected Registry values
    int32_t height;
    int32_t refreshRate;
};

class ModePickTest : public EngineTest, public ::testing::WithParamInterface<ModePickCase> { };

// Joins the three settings into one text such as "1280x720@60", so that a failed comparison shows
// the whole mode and not just the number that differs.
std::string Picked()
{
    return std::to_string(EngineSettings::ScreenWidth().GetInt()) + "x" +
        std::to_string(EngineSettings::ScreenHeight().GetInt()) + "@" +
        std::to_string(EngineSettings::RefreshRate().GetInt());
}

TEST_P(ModePickTest, PicksTheSmallestModeOfTheDesktopsAspectRatio)
{
    const ModePickCase& c = GetParam();
    m_services.m_desktopMode = c.desktop;
    m_services.m_displayModes = c.modes;

    GetEngine().LoadDisplaySettings();
    EXPECT_EQ(Picked(), std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.refreshRate));
}

// The lists are built so that a wrong rule gives a different answer. In NoMatchKeepsDefaults the
// listed 640x480 runs at 75, so a result of 60 can only be the default. In LowerThan480NeverWins
// both 640x360 and 848x477 are exactly 16:9 but too low, and the 75 comes from the listed mode,
// not from the desktop's 60. In NearAspectOutsideTolerance 1366/768 is 1.7786 against 1.7778 for
// the desktop, and that small gap already rules the mode out.
INSTANTIATE_TEST_SUITE_P(Engine, ModePickTest,
                         ::testing::Values(ModePickCase{"Desktop1080p",
                                                        {1920, 1080, 60, 22},
                                                        {{640, 480, 60, 22}, {1280, 720, 60, 22}, {1920, 1080, 60, 22}},
                                                        1280,
                                                        720,
                                                        60},
                                           ModePickCase{"NoMatchKeepsDefaults",
                                                        {1920, 1080, 60, 22},
                                                        {{640, 480, 75, 22}, {800, 600, 75, 22}, {1280, 1024, 75, 22}},
                                                        640,
                                                        480,
                                                        60},
                                           ModePickCase{"LowerThan480NeverWins",
                                                        {1280, 720, 60, 22},
                                                        {{640, 360, 60, 22}, {848, 477, 60, 22}, {1280, 720, 75, 22}},
                                                        1280,
                                                        720,
                                                        75},
                                           ModePickCase{
                                               "FirstOfTheSmallestHeightWins",
                                               {1920, 1080, 60, 22},
                                               {{1920, 1080, 60, 22}, {1280, 720, 60, 22}, {1280, 720, 75, 22}},
                                               1280,
                                               720,
                                               60},
                                           ModePickCase{"NearAspectOutsideTolerance",
                                                        {1920, 1080, 60, 22},
                                                        {{1366, 768, 60, 22}, {1600, 900, 60, 22}},
                                                        1600,
                                                        900,
                                                        60},
                                           ModePickCase{"EmptyModeList", {1920, 1080, 60, 22}, {}, 640, 480, 60}),
                         [](const ::testing::TestParamInfo<ModePickCase>& info) { return info.param.name; });

TEST_F(EngineTest, ProfileOptionsReplaceTheModePick)
{
    m_services.m_profileReadResult = ProfileWorkerService::ReadSucceeded;
    // A pick from the desktop would give 1280x720. The 640x480 found at the end therefore shows
    // that no pick took place after the profile was read.
    m_services.m_displayModes = {{1280, 720, 60, 22}};

    GetEngine().LoadDisplaySettings();
    // The busy count is raised before the join and lowered once the file has been read; the
    // options are parsed only after that, from the 2048 bytes read.
    EXPECT_EQ(
        m_services.GetCalls(),
        (std::vector<std::string>{"ProfileWorker::RaiseBusyCount", "ProfileWorker::Join", "ReadProfileDataFile 2048",
                                  "ProfileWorker::LowerBusyCount", "OptionsSerializer::Read 2048"}));
    EXPECT_EQ(Picked(), "640x480@60");
}

TEST_F(EngineTest, AProfilesModeTheAdapterDoesNotListIsPickedAgainFromTheDesktop)
{
    m_services.m_profileReadResult = ProfileWorkerService::ReadSucceeded;
    // The read itself succeeds and only the mode is refused, so this takes the path where a good
    // profile is followed by a pick. 640x480 is listed first to show that the result is the
    // desktop's aspect ratio and not simply the first entry.
    m_services.m_optionsReadResult.m_displayModeRefused = true;
    m_services.m_displayModes = {{640, 480, 60, 22}, {1280, 720, 60, 22}};
    GetEngine().LoadDisplaySettings();
    EXPECT_EQ(Picked(), "1280x720@60");
}

TEST_F(EngineTest, ACutProfileIsReadOnlyAsFarAsItGoes)
{
    m_services.m_profileReadResult = ProfileWorkerService::ReadSucceeded;
    // The serializer must be given the 300 bytes that arrived, not the 2048 of a full profile;
    // otherwise it would parse bytes the file never supplied.
    m_services.m_profileReadLength = 300;
    GetEngine().LoadDisplaySettings();
    EXPECT_EQ(m_services.GetCalls().back(), "OptionsSerializer::Read 300");
}

struct WriteBackCase
{
    const char* name;
    int32_t profileRead;
    bool fitted;
    // How many attempts to make the device fail before one succeeds. Initialize makes two
    // attempts, so 2 means that there is no device at all.
    int failures;
    bool written;
};

class WriteBackTest : public EngineTest, public ::testing::WithParamInterface<WriteBackCase> { };

// Options the device could not honour were changed before the device was made: the profile
// they came from is written with those used, once the device is there.
TEST_P(WriteBackTest, ChangedProfileOptionsAreWrittenBackOnceTheDeviceIsMade)
{
    const WriteBackCase& c = GetParam();
    m_services.m_profileReadResult = c.profileRead;
    m_services.m_displayModes = {{1280, 720, 60, 22}};
    m_services.m_displaySettingsFitted = c.fitted;
    m_services.m_initDeviceFailures = c.failures;
    EXPECT_EQ(GetEngine().Initialize(), c.failures < 2);
    // Comparing whole lists also catches a second write, which a mere search for the call would
    // let through.
    EXPECT_EQ(m_services.CallsStartingWith("WriteProfileDataFile"),
              c.written ? std::vector<std::string>{"WriteProfileDataFile 2048"} : std::vector<std::string>{});
    EXPECT_EQ(m_services.CallsStartingWith("OptionsSerializer::Write"),
              c.written ? std::vector<std::string>{"OptionsSerializer::Write 2048"} : std::vector<std::string>{});
}

// A write needs three things: a profile that was read, options that changed, and a device.
// At640x480 changes nothing by fitting, but its one failure forces the retry at 640x480, and that
// counts as a change. NoDevice and NoProfile each have changed options and lack one of the other
// two.
INSTANTIATE_TEST_SUITE_P(
    Engine, WriteBackTest,
    ::testing::Values(WriteBackCase{"Fitted", ProfileWorkerService::ReadSucceeded, true, 0, true},
                      WriteBackCase{"AsRead", ProfileWorkerService::ReadSucceeded, false, 0, false},
                      WriteBackCase{"At640x480", ProfileWorkerService::ReadSucceeded, false, 1, true},
                      WriteBackCase{"NoDevice", ProfileWorkerService::ReadSucceeded, true, 2, false},
                      WriteBackCase{"NoProfile", ProfileWorkerService::ReadFailed, true, 1, false}),
    [](const ::testing::TestParamInfo<WriteBackCase>& info) { return info.param.name; });

} // namespace
