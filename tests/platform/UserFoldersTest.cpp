/*
 * Checks how the per-user data folder is chosen from the environment, and how nested folders are
 * made. All paths lie in a temporary folder, so the real home folder is left alone.
 */
#include "platform/UserFolders.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace platform;

namespace {

TEST(UserFoldersTest, AppDataFollowsTheDataHomeRules)
{
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    const std::string home = temp.Path() + "/home";
    const std::string data = temp.Path() + "/data/deeper";
    struct Case
    {
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
        std::string expected;
    };
    // An absolute data home wins, less its trailing slash. A relative, empty or unset one falls
    // back to .local/share under the home folder, and without an absolute home the result is
    // empty.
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
        // Both variables are set anew for each case and restored at the end of its pass.
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv homeVariable("HOME", c.home);
        const std::string folder = GetAppDataFolder();
        EXPECT_EQ(folder, c.expected) << c.dataHome.value_or("-") << " " << c.home.value_or("-");
        if (!c.expected.empty()) {
            // Nothing here made these folders, so the call itself must have created them, parents
            // included.
            EXPECT_TRUE(std::filesystem::is_directory(c.expected));
        }
    }
}

TEST(UserFoldersTest, FolderPathIsMadeWithParentsButNotThroughAFile)
{
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    EXPECT_TRUE(CreateFolderPath(temp.Path() + "/a/b/c"));
    // A folder that already exists counts as success.
    EXPECT_TRUE(CreateFolderPath(temp.Path() + "/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path() + "/a/b/c"));
    {
        std::ofstream(temp.Path() + "/file") << "x";
    }
    EXPECT_FALSE(CreateFolderPath(temp.Path() + "/file"));
    EXPECT_FALSE(CreateFolderPath(temp.Path() + "/file/below"));
    EXPECT_FALSE(CreateFolderPath(""));
}

} // namespace
