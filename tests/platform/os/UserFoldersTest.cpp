/*
 * Checks where application data is kept and how its folders are made, including the message given
 * when that fails. Each test works inside a TempFolder and steers the lookup through XDG_DATA_HOME
 * and HOME, which are set per case with ScopedEnv. Expected paths are built from the temporary
 * folder, so the results do not depend on the machine's real home.
 */
#include "platform/os/UserFolders.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

TEST(UserFoldersTest, AppDataFollowsTheDataHomeRules)
{
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    const std::string home = temp.Path() + "/home";
    // Neither part of this path exists yet, so the lookup has to make the parent as well.
    const std::string data = temp.Path() + "/data/deeper";
    struct Case
    {
        // nullopt stands for a variable that is not set at all.
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string expected;
    };
    // An absolute data home wins and loses its trailing slash. A relative one is passed over in
    // favour of .local/share below HOME, and without an absolute HOME there is no folder.
    const Case cases[] = {
        {data, home, data},
        {data + "/", home, data},
        {"relative/data", home, home + "/.local/share"},
        {"", home, home + "/.local/share"},
        {std::nullopt, home, home + "/.local/share"},
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, "relative", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv homeVariable("HOME", c.home);
        const std::string folder = GetAppDataFolder();
        EXPECT_EQ(folder, c.expected) << c.dataHome.value_or("-") << " " << c.home.value_or("-");
        if (!c.expected.empty()) {
            // Asking for the folder also creates it.
            EXPECT_TRUE(std::filesystem::is_directory(c.expected));
        }
    }
}

TEST(UserFoldersTest, FolderPathIsMadeWithParentsButNotThroughAFile)
{
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    EXPECT_TRUE(CreateFolderPath(temp.Path() + "/a/b/c"));
    // Making a folder that is already there counts as success.
    EXPECT_TRUE(CreateFolderPath(temp.Path() + "/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path() + "/a/b/c"));
    {
        // The temporary stream closes at the end of the statement, so the file is on disk for the
        // checks below.
        std::ofstream(temp.Path() + "/file") << "x";
    }
    EXPECT_FALSE(CreateFolderPath(temp.Path() + "/file"));
    // A file blocks the path as a parent just as it does as the last part.
    EXPECT_FALSE(CreateFolderPath(temp.Path() + "/file/below"));
    EXPECT_FALSE(CreateFolderPath(""));
}

TEST(UserFoldersTest, AppFolderIsMadeOrItsFailureNamesWhatCouldNotBeMade)
{
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    const std::string file = temp.Path() + "/file";
    std::ofstream(file) << "x";
    const std::string locked = temp.Path() + "/locked";
    ASSERT_TRUE(CreateFolderPath(locked));
    // Owner may read and enter but not write, so making anything below it fails with a permission
    // error.
    chmod(locked.c_str(), 0500);
    // Permissions do not stop a privileged user.
    const bool lockedIsWritable = access(locked.c_str(), W_OK) == 0;
    struct Case
    {
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string expected;
        std::string failure;
    };
    // The message names the whole folder that was wanted, not the part that failed, followed by
    // the system's reason. When the data home is a file, the call fails even though HOME would
    // work; HOME is not a second try.
    const Case cases[] = {
        {temp.Path() + "/data", std::nullopt, temp.Path() + "/data/Game", ""},
        {std::nullopt, temp.Path() + "/home", temp.Path() + "/home/.local/share/Game", ""},
        {std::nullopt, std::nullopt, "", "neither XDG_DATA_HOME nor HOME names an absolute folder"},
        {std::nullopt, file, "", file + "/.local/share/Game could not be made (Not a directory)"},
        {file, temp.Path() + "/home", "", file + "/Game could not be made (Not a directory)"},
        {std::nullopt, locked, "", locked + "/.local/share/Game could not be made (Permission denied)"},
    };
    for (const Case& c : cases) {
        // That case expects a permission error, which cannot occur when the folder is writable
        // despite its mode.
        if (lockedIsWritable && c.home == locked)
            continue;
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv homeVariable("HOME", c.home);
        // Starts with old text to show that each call replaces it, on success too.
        std::string failure = "left over";
        EXPECT_EQ(MakeAppFolder("Game", failure), c.expected)
            << c.dataHome.value_or("-") << " " << c.home.value_or("-");
        EXPECT_EQ(failure, c.failure);
        if (!c.expected.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(c.expected));
        }
    }
    // A file where the folder itself belongs.
    ScopedEnv dataHome("XDG_DATA_HOME", temp.Path());
    std::string failure;
    // The data home itself is fine here, but the application's name is already taken by the file
    // made above.
    EXPECT_EQ(MakeAppFolder("file", failure), "");
    EXPECT_EQ(failure, file + " could not be made (Not a directory)");
    // Gives the owner write access back, so that no read-only folder is left behind.
    chmod(locked.c_str(), 0700);
}

} // namespace
