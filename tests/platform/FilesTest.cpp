/*
 * Checks how game-style file names are resolved to host paths under a root folder, and which error
 * number a refused name leaves behind. Each test gets its own small folder tree on disk as the
 * root. The root and the last error are kept by platform::Files itself and outlive a single call,
 * so the fixture resets the one and the error test clears the other.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
class FilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vr-files-XXXXXX";
        m_root = mkdtemp(pattern);
        std::filesystem::create_directories(m_root + "/Data/Levels");
        std::ofstream(m_root + "/Data/Levels/Mission01.dx9.database") << "db";
        std::ofstream(m_root + "/Data/readme.txt") << "r";
        platform::Files::SetRoot(m_root.c_str());
    }
    void TearDown() override
    {
        platform::Files::SetRoot(nullptr);
        std::filesystem::remove_all(m_root);
    }

    std::string m_root;
};
} // namespace

// The result carries the spelling found on disk, not the one asked for. Empty and "." components
// are skipped, so "DATA//./Readme.TXT" becomes "/Data/readme.txt", and a trailing separator is
// dropped.
TEST_F(FilesTest, ResolvesEachComponentWithoutCaseAndEitherSeparator)
{
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Data/Levels/Mission01.dx9.database", "/Data/Levels/Mission01.dx9.database"},
        {"data\\levels\\MISSION01.DX9.DATABASE", "/Data/Levels/Mission01.dx9.database"},
        {"DATA//./Readme.TXT", "/Data/readme.txt"},
        {"Data\\", "/Data"},
    };
    for (const auto& c : cases) {
        std::string host;
        EXPECT_TRUE(platform::Files::ResolvePath(c.name, platform::Files::Resolve::Existing, host)) << c.name;
        EXPECT_EQ(host, m_root + c.expected) << c.name;
    }
}

// A missing last component is a missing file, while a missing folder, or a file used as one, is a
// missing path. Absolute names, drive letters and climbs above the root are denied, as is opening
// a folder.
TEST_F(FilesTest, ReportsWin32ErrorNumbers)
{
    const struct
    {
        const char* name;
        uint32_t error;
    } cases[] = {
        {"Data/Levels/Missing.database", platform::kFileErrorFileNotFound},
        {"Data/NoFolder/Mission01.dx9.database", platform::kFileErrorPathNotFound},
        {"Data/readme.txt/inner", platform::kFileErrorPathNotFound},
        {"", platform::kFileErrorPathNotFound},
        {nullptr, platform::kFileErrorPathNotFound},
        {"..\\outside.txt", platform::kFileErrorAccessDenied},
        {"Data/../../etc/passwd", platform::kFileErrorAccessDenied},
        {"/etc/passwd", platform::kFileErrorAccessDenied},
        {"\\etc\\passwd", platform::kFileErrorAccessDenied},
        {"C:\\Windows\\win.ini", platform::kFileErrorAccessDenied},
        {"Data", platform::kFileErrorAccessDenied},
    };
    for (const auto& c : cases) {
        const char* label = c.name != nullptr ? c.name : "(null)";
        // Cleared for each case, so that a number left by the case before cannot satisfy the
        // check.
        platform::Files::SetLastError(0);
        EXPECT_EQ(platform::Files::OpenRead(c.name), -1) << label;
        EXPECT_EQ(platform::Files::GetLastError(), c.error) << label;
    }
}

TEST_F(FilesTest, OpenWriteCreatesInExistingFoldersOnly)
{
    const int fd = platform::Files::OpenWrite("DATA\\levels\\New.bin");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "xyz", 3), 3);
    close(fd);
    // The folders take their spelling from disk, while the new file keeps the name it was given.
    EXPECT_TRUE(std::filesystem::exists(m_root + "/Data/Levels/New.bin"));
    EXPECT_EQ(platform::Files::OpenWrite("Data/Missing/New.bin"), -1);
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorPathNotFound);
    EXPECT_EQ(platform::Files::OpenWrite("../New.bin"), -1);
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorAccessDenied);
    // Looks beside the root, to show that the refused name created nothing there.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_root).parent_path() / "New.bin"));
}

TEST_F(FilesTest, EmptyRootIsTheStartFolder)
{
    platform::Files::SetRoot(nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(platform::Files::GetRoot(), cwd);
}
