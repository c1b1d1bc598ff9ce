/*
 * Checks file access by game-style names below a root folder, and the error number left behind by
 * each failure. The fixture builds a small tree in a temporary folder and makes it the root, so
 * names resolve there while the checks look at the host's files directly. Some tests put a
 * FakeFiles in front of the host's file system to record calls in order and to make chosen ones
 * fail. The last error is shared state, so tests clear it before the call whose error they
 * compare.
 */
#include "platform/os/Files.h"
#include "support/FakeFiles.h"
#include "support/FifoWatchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class FilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/vr-files-XXXXXX";
        m_root = mkdtemp(pattern);
        std::filesystem::create_directories(m_root + "/Data/Levels");
        std::ofstream(m_root + "/Data/Levels/Mission01.dx9.database") << "db";
        std::ofstream(m_root + "/Data/readme.txt") << "r";
        platform::Files::SetRoot(m_root.c_str());
    }
    void TearDown() override
    {
        // The root is process-wide, so it goes back to the default before its folder disappears; a
        // later test would otherwise resolve names in a deleted tree.
        platform::Files::SetRoot(nullptr);
        std::filesystem::remove_all(m_root);
    }

    // Reads straight from the host, past the code under test, so a fault in that code cannot hide
    // itself. A file that cannot be opened gives an empty string.
    std::string Contents(const std::string& name) const
    {
        std::ifstream in(m_root + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_root;
};

} // namespace

TEST_F(FilesTest, ResolvesEachComponentWithoutCaseAndEitherSeparator)
{
    // The expected side carries the spelling on the disk, not the one asked for. Empty and "."
    // components drop out, as in "DATA//./Readme.TXT", and a trailing separator is not part of the
    // result.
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

TEST_F(FilesTest, ReportsWin32ErrorNumbers)
{
    // A missing last component is "file not found", while a missing folder, or a file used as a
    // folder, is "path not found". Absolute names, drive letters and names that climb out of the
    // root are denied: "Data/../../etc/passwd" enters Data, returns to the root, then leaves it. A
    // folder cannot be opened as a file, so "Data" is denied too.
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
        // Cleared so that an error left by the previous case cannot pass for this one's.
        platform::Files::SetLastError(0);
        EXPECT_EQ(platform::Files::OpenRead(c.name), -1) << label;
        EXPECT_EQ(platform::Files::GetLastError(), c.error) << label;
    }
}

TEST(FilesErrorTextTest, EachFileErrorHasItsOwnWordsAndTheRestReadAsAnInputOrOutputError)
{
    // The last two rows, no error and an unknown number, both take the fallback text.
    const struct
    {
        uint32_t error;
        const char* text;
    } cases[] = {
        {platform::kFileErrorFileNotFound, "file not found"},
        {platform::kFileErrorPathNotFound, "folder not found"},
        {platform::kFileErrorTooManyOpenFiles, "too many open files"},
        {platform::kFileErrorAccessDenied, "access denied"},
        {platform::kFileErrorInvalidName, "not a valid file name"},
        {platform::kFileErrorFilenameTooLong, "name too long"},
        {platform::kFileErrorDiskFull, "disk full"},
        {platform::kFileErrorAlreadyExists, "a file is in the way"},
        {platform::kFileErrorWriteProtect, "read-only file system"},
        {platform::kFileErrorDirectoryNotEmpty, "folder not empty"},
        {platform::kFileErrorDeviceNotConnected, "device not connected"},
        {0, "input or output error"},
        {9999, "input or output error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(platform::Files::DescribeError(c.error), c.text) << c.error;
}

TEST_F(FilesTest, OpenWriteCreatesInExistingFoldersOnly)
{
    // The folders match without case and resolve to those on the disk, but the new file has no
    // match there and keeps the spelling it was given.
    const int fd = platform::Files::OpenWrite("DATA\\levels\\New.bin");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "xyz", 3), 3);
    close(fd);
    EXPECT_TRUE(std::filesystem::exists(m_root + "/Data/Levels/New.bin"));
    EXPECT_EQ(platform::Files::OpenWrite("Data/Missing/New.bin"), -1);
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorPathNotFound);
    EXPECT_EQ(platform::Files::OpenWrite("../New.bin"), -1);
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorAccessDenied);
    // The refused name would have landed beside the root, so the parent folder is checked as well
    // as the error.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_root).parent_path() / "New.bin"));
}

TEST_F(FilesTest, EmptyRootIsTheStartFolder)
{
    platform::Files::SetRoot(nullptr);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(platform::Files::GetRoot(), cwd);
}

TEST_F(FilesTest, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
    // A plain open of a FIFO blocks until the other end is opened, which would hang the test. The
    // link to /dev/null covers a device reached through a name that looks like an ordinary file.
    const std::string fifo = m_root + "/Data/Pipe.database";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/null", m_root + "/Data/Null.bin");
    const struct
    {
        const char* name;
        bool write;
    } cases[] = {
        {"Data/Pipe.database", false}, {"Data/Pipe.database", true}, {"data/null.BIN", false},
        {"Data/Null.bin", true},       {"Data/Levels", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.write ? " (write)" : " (read)"));
        FifoWatchdog watchdog(fifo);
        platform::Files::SetLastError(0);
        const int fd = c.write ? platform::Files::OpenWrite(c.name) : platform::Files::OpenRead(c.name);
        // Read before the watchdog is stopped and anything is closed, since those steps may make
        // calls of their own that change the error.
        const uint32_t error = platform::Files::GetLastError();
        EXPECT_FALSE(watchdog.Stop()) << "the open waited for the other end";
        EXPECT_EQ(fd, -1);
        if (fd >= 0)
            close(fd);
        EXPECT_EQ(error, platform::kFileErrorAccessDenied);
    }
    // Refusing a write must also leave the target as it was, not replace it with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST_F(FilesTest, ARegularFileReadsAndWritesThroughTheInstalledFileSystem)
{
    FakeFiles fake;
    const int fd = platform::Files::OpenRead("DATA/readme.txt");
    ASSERT_GE(fd, 0);
    platform::FileSystem& files = platform::Files::GetFileSystem();
    EXPECT_EQ(&files, &fake);
    // Zero-filled, so the single byte read is followed by a terminator and compares as a string.
    char text[4] = {};
    EXPECT_EQ(files.Read(fd, text, sizeof(text)), 1);
    EXPECT_STREQ(text, "r");
    EXPECT_EQ(files.Size(fd), 1);
    files.Close(fd);
    // The fake passes the work on to the real file; reads and size queries do not appear in its
    // record, opens and closes do.
    EXPECT_EQ(fake.GetCalls(), (std::vector<std::string>{"Open readme.txt", "Close readme.txt"}));
}

TEST_F(FilesTest, SaveReplacesTheFileOnlyOnceItsBytesAreOnTheDisk)
{
    using Op = FakeFiles::Operation;
    using Calls = std::vector<std::string>;
    const std::string contents = "new contents, longer than a write";
    const std::string open = "Open Save.dat.tmp", sync = "Sync Save.dat.tmp", close = "Close Save.dat.tmp",
                      rename = "Rename Save.dat.tmp Save.dat", remove = "Remove Save.dat.tmp";
    // Each row pairs a fault with the calls it must lead to. The sync comes before the rename, so
    // the old file stays in place until the new bytes are flushed. After a failure the temporary
    // file is closed if it was opened, then removed; a refused open leaves nothing to clean up.
    // Writes are not in the record, so the one-byte case lists the same calls as the one without a
    // fault.
    const struct
    {
        const char* name;
        std::function<void(FakeFiles&)> fault;
        uint32_t error; // 0: the save succeeds
        Calls calls;
    } cases[] = {
        {"no fault", [](FakeFiles&) {}, 0, {open, sync, close, rename}},
        {"one byte per write", [](FakeFiles& f) { f.LimitWrites("Save.dat.tmp", 1); }, 0, {open, sync, close, rename}},
        {"temporary file refused",
         [](FakeFiles& f) { f.Fail(Op::Open, "Save.dat.tmp", platform::kFileErrorAccessDenied); },
         platform::kFileErrorAccessDenied,
         {open}},
        {"disk full at once",
         [](FakeFiles& f) { f.Fail(Op::Write, "Save.dat.tmp", platform::kFileErrorDiskFull); },
         platform::kFileErrorDiskFull,
         {open, close, remove}},
        {"short write, then disk full",
         [](FakeFiles& f) { f.Fail(Op::Write, "Save.dat.tmp", platform::kFileErrorDiskFull, 5); },
         platform::kFileErrorDiskFull,
         {open, close, remove}},
        {"fsync fails",
         [](FakeFiles& f) { f.Fail(Op::Sync, "Save.dat.tmp", platform::kFileErrorDiskFull); },
         platform::kFileErrorDiskFull,
         {open, sync, close, remove}},
        {"rename fails",
         [](FakeFiles& f) { f.Fail(Op::Rename, "Save.dat.tmp", platform::kFileErrorSharingViolation); },
         platform::kFileErrorSharingViolation,
         {open, sync, close, rename, remove}},
        {"rename and clean-up fail",
         [](FakeFiles& f) {
             // Two different errors show which one is kept: the rename's access denied must
             // survive the sharing violation from the clean-up.
             f.Fail(Op::Rename, "Save.dat.tmp", platform::kFileErrorAccessDenied);
             f.Fail(Op::Remove, "Save.dat.tmp", platform::kFileErrorSharingViolation);
         },
         platform::kFileErrorAccessDenied,
         {open, sync, close, rename, remove}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts without a temporary file and with "old" on the disk. The unnamed
        // stream closes at the end of its statement, so its bytes are written before the save
        // begins.
        std::filesystem::remove(m_root + "/Data/Save.dat.tmp");
        std::ofstream(m_root + "/Data/Save.dat") << "old";
        FakeFiles fake;
        c.fault(fake);
        platform::Files::SetLastError(0);
        // The name resolves to the existing Save.dat, and the temporary name follows that
        // spelling, which is why the faults and calls say Save.dat.tmp.
        const bool saved = platform::Files::SaveFile("data\\SAVE.DAT", contents.data(), contents.size());
        EXPECT_EQ(saved, c.error == 0);
        EXPECT_EQ(platform::Files::GetLastError(), c.error) << "the first failure is reported";
        EXPECT_EQ(Contents("Data/Save.dat"), c.error == 0 ? contents : "old");
        EXPECT_EQ(fake.GetCalls(), c.calls);
        // Only a failed clean-up leaves the temporary file.
        EXPECT_EQ(std::filesystem::exists(m_root + "/Data/Save.dat.tmp"),
                  std::string(c.name) == "rename and clean-up fail");
    }
    EXPECT_FALSE(platform::Files::SaveFile("Data/NoFolder/Save.dat", "x", 1));
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorPathNotFound);
    EXPECT_TRUE(platform::Files::SaveFile("Data/New.dat", "", 0)) << "a new, empty file";
    EXPECT_TRUE(std::filesystem::exists(m_root + "/Data/New.dat"));
}

TEST_F(FilesTest, FoldersAreMadeAndSyncedOnTheHostOrFailAsTheFakeSays)
{
    // These calls take full host paths; nothing is resolved against the root or matched without
    // case.
    platform::FileSystem& host = platform::HostFileSystem();
    const std::string folder = m_root + "/Saves";
    EXPECT_TRUE(host.CreateFolder(folder.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(host.CreateFolder(folder.c_str())) << "a folder already there";
    EXPECT_TRUE(host.SyncFolder(folder.c_str()));

    // A folder already there counts as success, but a regular file of that name does not. A
    // missing parent gives "file not found" here, unlike OpenRead, which reports "path not found"
    // for a missing folder.
    const struct
    {
        std::string path;
        uint32_t error;
    } refused[] = {
        {m_root + "/Data/readme.txt", platform::kFileErrorAlreadyExists},
        {m_root + "/Missing/Saves", platform::kFileErrorFileNotFound},
    };
    for (const auto& c : refused) {
        platform::Files::SetLastError(0);
        EXPECT_FALSE(host.CreateFolder(c.path.c_str())) << c.path;
        EXPECT_EQ(platform::Files::GetLastError(), c.error) << c.path;
    }
    platform::Files::SetLastError(0);
    EXPECT_FALSE(host.SyncFolder((m_root + "/Missing").c_str()));
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorFileNotFound);

    FakeFiles fake;
    // The faults are set by the end of the path, so Other fails to be created while Saves is
    // created without error and fails only when synced.
    fake.Fail(FakeFiles::Operation::CreateFolder, "/Other", platform::kFileErrorAccessDenied);
    fake.Fail(FakeFiles::Operation::SyncFolder, "/Saves", platform::kFileErrorDiskFull);
    platform::FileSystem& files = platform::Files::GetFileSystem();
    EXPECT_FALSE(files.CreateFolder((m_root + "/Other").c_str()));
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorAccessDenied);
    EXPECT_FALSE(std::filesystem::exists(m_root + "/Other"));
    EXPECT_TRUE(files.CreateFolder(folder.c_str()));
    EXPECT_FALSE(files.SyncFolder(folder.c_str()));
    EXPECT_EQ(platform::Files::GetLastError(), platform::kFileErrorDiskFull);
    // Calls that were made to fail are recorded too, in the order they came.
    EXPECT_EQ(fake.GetCalls(),
              (std::vector<std::string>{"CreateFolder Other", "CreateFolder Saves", "SyncFolder Saves"}));
}
