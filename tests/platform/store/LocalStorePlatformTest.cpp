/*
 * Checks LocalStorePlatform against a real temporary folder: choosing a user id and data folder,
 * delivering queued results, keeping small settings and writing crash dumps. The fixture supplies
 * a store root that does not exist yet, so a test either lets Init create it or first plants a
 * user-id file there. Most tests then follow the order the store needs: construct, Init, use, and
 * sometimes Shutdown. Disk failures come from a FakeFiles object held in scope while the store
 * works. The last test crashes a forked child and reads the dump from the parent.
 */
#include "platform/store/LocalStorePlatform.h"
#include "platform/os/CrashHook.h"
#include "platform/os/Files.h"

#include "support/FakeFiles.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

class LocalStorePlatformTest : public ::testing::Test {
protected:
    // An empty path would turn Root() into "/store" at the top of the file system, so the fatal
    // assertion stops the test body from running at all.
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }

    std::string Root() const { return m_temp.Path() + "/store"; }

    // Creates the root itself because the store has not run yet. The text is written in binary, so
    // odd bytes reach the disk unchanged, and the temporary stream closes at the end of its
    // statement, before Init can read the file.
    void WriteUserId(const std::string& text)
    {
        std::filesystem::create_directories(Root());
        std::ofstream(Root() + "/user-id", std::ios::binary) << text;
    }

    // The crash files of a folder, with their contents.
    static std::vector<std::pair<std::string, std::string>> CrashFiles(const std::string& folder)
    {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // With a start position of 0, rfind can match only at the beginning, so this is a
            // prefix test. The ending is not checked, so a leftover temporary dump with this
            // prefix is listed too.
            if (entry.path().filename().string().rfind("crash-", 0) != 0)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            files.emplace_back(entry.path().filename().string(), text.str());
        }
        return files;
    }

    TempFolder m_temp;
};

// A missing user-id file is the default user; a damaged one fails the start, naming the file,
// rather than giving another user's folder.
TEST_F(LocalStorePlatformTest, UserIdComesFromTheFileOrTheDefaultAndADamagedOneFails)
{
    struct Case
    {
        std::optional<std::string> text;
        uint64_t id; // 0: damaged
    };
    // 18446744073709551615 is the largest 64-bit value, and one more must be refused rather than
    // wrap to 0. The NUL case passes an explicit length of 3, since the literal alone would stop
    // at the NUL. The long run of zeros ending in 7 is refused even though its value would fit.
    const Case cases[] = {
        {std::nullopt, LocalStorePlatform::kDefaultUserId},
        {"42\n", 42},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 0},
        {"0", 0},
        {"12x", 0},
        {"", 0},
        {"-5", 0},
        {std::string("2\n\0", 3), 0},
        {"0000000000000000000000000000000000000007", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.has_value() ? *c.text : "(no file)");
        // Clears the previous case's user-id file and users folder; without this the "no file"
        // case and the check that no users folder exists could see old state.
        std::filesystem::remove_all(Root());
        if (c.text.has_value())
            WriteUserId(*c.text);
        LocalStorePlatform store(Root());
        EXPECT_FALSE(store.IsLoggedOn());
        EXPECT_EQ(store.GetUserId(), 0u);
        ASSERT_EQ(store.Init(), c.id != 0);
        if (c.id == 0) {
            EXPECT_FALSE(store.IsLoggedOn());
            EXPECT_EQ(store.GetUserDataFolder(), "");
            EXPECT_EQ(store.GetInitFailure(), Root() + "/user-id is damaged (not a user id)");
            // The id has to be rejected before any folder is made under users.
            EXPECT_FALSE(std::filesystem::exists(Root() + "/users"));
            continue;
        }
        EXPECT_EQ(store.GetInitFailure(), "");
        EXPECT_TRUE(store.IsLoggedOn());
        EXPECT_EQ(store.GetUserId(), c.id);
        const std::string folder = Root() + "/users/" + std::to_string(c.id) + "/";
        EXPECT_EQ(store.GetUserDataFolder(), folder);
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        store.Shutdown();
        EXPECT_FALSE(store.IsLoggedOn());
    }
}

TEST_F(LocalStorePlatformTest, InitFailsWhenInjectedOrTheFolderCannotBeMade)
{
    LocalStorePlatform store(Root());
    store.FailNextInit();
    EXPECT_FALSE(store.Init());
    EXPECT_FALSE(store.IsLoggedOn());
    EXPECT_EQ(store.GetUserDataFolder(), "");
    // The injected failure lasts for one call, and the same object can still be initialised
    // afterwards.
    EXPECT_TRUE(store.Init());

    // A regular file stands where a parent folder is needed, so creating the store below it fails
    // whatever permissions the test runs with.
    std::ofstream(m_temp.Path() + "/file") << "x";
    LocalStorePlatform blocked(m_temp.Path() + "/file/store");
    EXPECT_FALSE(blocked.Init());
    EXPECT_FALSE(LocalStorePlatform("").Init());
}

// A folder of the user's that cannot be made (a full disk, an I/O error, access denied, a
// read-only disk), or a user-id file that cannot be read: Init fails with the path and the error,
// and gives no folder to save in.
TEST_F(LocalStorePlatformTest, AFolderOrUserIdThatCannotBeMadeOrReadIsNamedWithItsError)
{
    const struct
    {
        FakeFiles::Operation operation;
        const char* pathEnd;
        uint32_t error;
        // What must follow Root() at the start of the failure text; empty when the root itself is
        // the folder that fails.
        const char* named;
    } cases[] = {
        {FakeFiles::Operation::CreateFolder, "/users/1", kFileErrorDiskFull, "/users/1"},
        {FakeFiles::Operation::CreateFolder, "/users/1", 1117, "/users/1"},
        {FakeFiles::Operation::CreateFolder, "/users", kFileErrorAccessDenied, "/users"},
        {FakeFiles::Operation::CreateFolder, "/store", kFileErrorWriteProtect, ""},
        {FakeFiles::Operation::Open, "/user-id", kFileErrorAccessDenied, "/user-id"},
        {FakeFiles::Operation::Read, "/user-id", 1117, "/user-id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pathEnd) + " " + std::to_string(c.error));
        std::filesystem::remove_all(Root());
        // Written before the fake exists, so the setup is not hit by the injected failure. Id 1
        // makes users/1 the folder that Init asks for.
        WriteUserId("1\n");
        FakeFiles files;
        files.Fail(c.operation, c.pathEnd, c.error);
        LocalStorePlatform store(Root());
        EXPECT_FALSE(store.Init());
        EXPECT_EQ(store.GetUserDataFolder(), "");
        const std::string failure = store.GetInitFailure();
        EXPECT_EQ(failure.rfind(Root() + c.named, 0), 0u) << failure;
        EXPECT_NE(failure.find(Files::DescribeError(c.error)), std::string::npos) << failure;
        EXPECT_NE(failure.find("error " + std::to_string(c.error)), std::string::npos) << failure;
    }
}

TEST_F(LocalStorePlatformTest, CallResultsArriveOnlyFromThePump)
{
    LocalStorePlatform store(Root());
    std::vector<int> delivered;
    // Queued before Init, so it is dropped: 0 never shows up in the delivered list.
    store.QueueCallResult([&] { delivered.push_back(0); });
    ASSERT_TRUE(store.Init());
    store.QueueCallResult([&] {
        delivered.push_back(1);
        // A result queued during delivery waits for the next pump, so the first RunCallbacks gives
        // {1} and the second {1, 2}.
        store.QueueCallResult([&] { delivered.push_back(2); });
    });
    EXPECT_TRUE(delivered.empty());
    store.RunCallbacks();
    EXPECT_EQ(delivered, (std::vector<int>{1}));
    store.RunCallbacks();
    EXPECT_EQ(delivered, (std::vector<int>{1, 2}));

    // Shutdown discards what is still pending, so the later pump adds no 3.
    store.QueueCallResult([&] { delivered.push_back(3); });
    store.Shutdown();
    store.RunCallbacks();
    EXPECT_EQ(delivered, (std::vector<int>{1, 2}));
}

TEST_F(LocalStorePlatformTest, HooksAndOverlayPositionAreKept)
{
    LocalStorePlatform store(Root());
    ASSERT_TRUE(store.Init());
    const StorePlatform::WarningMessageHook hook = [](int, const char*) {};
    store.SetWarningMessageHook(hook);
    EXPECT_EQ(store.GetWarningMessageHook(), hook);
    store.SetOverlayNotificationPosition(1);
    EXPECT_EQ(store.GetOverlayNotificationPosition(), 1);
    // 7 is not accepted as a position, and a refused value leaves the earlier 1 in place.
    store.SetOverlayNotificationPosition(7);
    EXPECT_EQ(store.GetOverlayNotificationPosition(), 1);
}

TEST_F(LocalStorePlatformTest, MiniDumpSavesCodeAndCommentWholeOrNotAtAll)
{
    LocalStorePlatform store(Root());
    // Before Init there is no user folder to write in, so the dump is refused and the last path
    // stays an empty string, not null.
    EXPECT_FALSE(store.WriteMiniDump(11, nullptr, 0));
    EXPECT_STREQ(store.GetLastMiniDumpPath(), "");
    ASSERT_TRUE(store.Init());
    store.SetMiniDumpComment("Minidump comment: Voidrunners.exe\nDatabase = Hub\n");
    ASSERT_TRUE(store.WriteMiniDump(11, nullptr, 0));
    const auto files = CrashFiles(store.GetUserDataFolder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first.rfind("crash-", 0), 0u);
    EXPECT_EQ(files[0].first.substr(files[0].first.size() - 4), ".txt");
    EXPECT_EQ(files[0].second,
              "Exception code: 11\nBuild id: 0\n\nMinidump comment: Voidrunners.exe\nDatabase = Hub\n");
    EXPECT_EQ(store.GetLastMiniDumpPath(), store.GetUserDataFolder() + files[0].first);
}

TEST_F(LocalStorePlatformTest, MiniDumpThatCannotBeWrittenWholeLeavesNoFile)
{
    LocalStorePlatform store(Root());
    ASSERT_TRUE(store.Init());
    store.SetMiniDumpComment("comment");
    // Each step on the temporary ".txt.tmp" file is failed in turn. The folder must end up with no
    // "crash-" file at all, neither a finished dump nor a partial temporary one.
    for (const FakeFiles::Operation operation : {FakeFiles::Operation::Open, FakeFiles::Operation::Write,
                                                 FakeFiles::Operation::Sync, FakeFiles::Operation::Rename}) {
        SCOPED_TRACE(static_cast<int>(operation));
        FakeFiles fake;
        fake.Fail(operation, ".txt.tmp", kFileErrorDiskFull, 10);
        EXPECT_FALSE(store.WriteMiniDump(11, nullptr, 0));
        EXPECT_TRUE(CrashFiles(store.GetUserDataFolder()).empty());
    }
}

TEST_F(LocalStorePlatformTest, MiniDumpWhoseFolderCannotBeFlushedReportsFailure)
{
    LocalStorePlatform store(Root());
    ASSERT_TRUE(store.Init());
    store.SetMiniDumpComment("comment");
    FakeFiles fake;
    fake.Fail(FakeFiles::Operation::SyncFolder, store.GetUserDataFolder(), kFileErrorDiskFull);
    EXPECT_FALSE(store.WriteMiniDump(11, nullptr, 0));
    // The folder flush has to be the last file call made: after it fails, no further step such as
    // a removal is attempted.
    EXPECT_EQ(fake.GetCalls().back().rfind("SyncFolder", 0), 0u);
}

TEST_F(LocalStorePlatformTest, OverlongCommentIsTruncated)
{
    LocalStorePlatform store(Root());
    ASSERT_TRUE(store.Init());
    // The capacity counts the terminating NUL, so of these capacity + 100 characters only capacity
    // - 1 are kept.
    const std::string comment(StorePlatform::kMiniDumpCommentCapacity + 100, 'c');
    store.SetMiniDumpComment(comment.c_str());
    ASSERT_TRUE(store.WriteMiniDump(6, nullptr, 3));
    const auto files = CrashFiles(store.GetUserDataFolder());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].second,
              "Exception code: 6\nBuild id: 3\n\n" + std::string(StorePlatform::kMiniDumpCommentCapacity - 1, 'c'));
}

// A signal handler receives no user pointer, so the store reaches it through this global. Only the
// forked child sets it, and it must do so before the hook can fire.
LocalStorePlatform* g_CrashStore = nullptr;

void WriteDumpOnCrash(int signalNumber, siginfo_t* info, void*)
{
    g_CrashStore->SetMiniDumpComment("crashed in a child");
    g_CrashStore->WriteMiniDump(static_cast<uint32_t>(signalNumber), info, 0);
}

TEST_F(LocalStorePlatformTest, CrashingProcessLeavesItsDump)
{
    LocalStorePlatform store(Root());
    ASSERT_TRUE(store.Init());
    // The child gets a copy of the initialised store, so it writes into the folder the parent
    // knows, while the crash ends only the child.
    const pid_t child = fork();
    if (child == 0) {
        // A core size limit of zero keeps the deliberate crash from leaving a core file.
        const rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        g_CrashStore = &store;
        InstallCrashHook(WriteDumpOnCrash);
        raise(SIGSEGV);
        // Reached only if the signal did not end the child. _exit skips destructors, so the child
        // cannot delete the parent's temporary folder, and the normal exit makes the WIFSIGNALED
        // check fail.
        _exit(0);
    }
    int status = 0;
    // Waiting first means the dump is finished before it is read. The child must still die from a
    // signal, so the hook may not swallow the crash.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto files = CrashFiles(store.GetUserDataFolder());
    ASSERT_EQ(files.size(), 1u);
    char suffix[32];
    // The dump's name carries the id of the crashing process: child 1234 gives a name containing
    // "-1234.txt".
    std::snprintf(suffix, sizeof(suffix), "-%d.txt", static_cast<int>(child));
    EXPECT_NE(files[0].first.find(suffix), std::string::npos);
    EXPECT_EQ(files[0].second, "Exception code: 11\nBuild id: 0\n\ncrashed in a child");
}

} // namespace
