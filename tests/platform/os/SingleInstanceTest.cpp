/*
 * Checks that a named SingleInstance can be held by one owner at a time and becomes free again
 * when the owner closes it or dies. Rival owners are forked children, which report back through an
 * exit code or a pipe. The remaining tests cover how a name is turned into a lock file path, and
 * locks that do not compete.
 */
#include "platform/os/SingleInstance.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// The process id keeps test runs that overlap from meeting on one name. Children must be given the
// finished string, since calling this after a fork would yield another name.
std::string UniqueName()
{
    return "Global\\{269BE0FE-FEE1-47a0-BB37-F87A5B92155B}-test-" + std::to_string(getpid());
}

// Creation error seen by a fresh process that tries the name and exits at once.
uint32_t ErrorInAnotherProcess(const std::string& name)
{
    const pid_t child = fork();
    if (child == 0) {
        SingleInstance lock(name);
        // An exit status carries just 8 bits, so the error is coded as 1 for already exists, 0 for
        // none and 2 for anything else, and decoded by the parent below.
        _exit(lock.GetCreationError() == ERROR_ALREADY_EXISTS ? 1 : lock.GetCreationError() == 0 ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was killed has no exit code; this value matches no error the tests expect.
    if (!WIFEXITED(status))
        return 0xFFFFFFFF;
    const int code = WEXITSTATUS(status);
    return code == 1 ? ERROR_ALREADY_EXISTS : code == 0 ? 0 : ERROR_ACCESS_DENIED;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void TearDown() override { unlink(SingleInstance::LockFilePath(m_name).c_str()); }

    std::string m_name = UniqueName();
};

TEST_F(SingleInstanceTest, SecondProcessSeesAlreadyExistsUntilTheFirstCloses)
{
    SingleInstance first(m_name);
    ASSERT_EQ(first.GetCreationError(), 0u);
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(ErrorInAnotherProcess(m_name), ERROR_ALREADY_EXISTS);
    // A second creation in the same process is refused alike.
    SingleInstance again(m_name);
    EXPECT_EQ(again.GetCreationError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(again.IsHeld());

    first.Close();
    // Closing twice must do no harm.
    first.Close();
    EXPECT_FALSE(first.IsHeld());
    // The name is free although the refused lock, again, is still alive, so a refused lock must
    // not hold on to anything.
    EXPECT_EQ(ErrorInAnotherProcess(m_name), 0u);
}

TEST_F(SingleInstanceTest, HolderKilledReleasesTheName)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        SingleInstance lock(m_name);
        const char held = lock.IsHeld() ? 'y' : 'n';
        if (write(ready[1], &held, 1) != 1)
            _exit(2);
        // Keeps the lock held until the parent kills this process.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read below
    // return 0 instead of blocking for good.
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    ASSERT_EQ(held, 'y');
    EXPECT_EQ(SingleInstance(m_name).GetCreationError(), ERROR_ALREADY_EXISTS);

    kill(holder, SIGKILL);
    int status = 0;
    // kill returns before the holder is gone. Waiting for its end makes sure the kernel has closed
    // its files before the name is tried again.
    waitpid(holder, &status, 0);
    SingleInstance after(m_name);
    EXPECT_EQ(after.GetCreationError(), 0u);
    EXPECT_TRUE(after.IsHeld());
}

TEST_F(SingleInstanceTest, LockFileIsNamedAfterTheSanitisedName)
{
    TempFolder runtime;
    ASSERT_FALSE(runtime.Path().empty());
    {
        ScopedEnv variable("XDG_RUNTIME_DIR", runtime.Path());
        // The backslash and both braces each turn into an underscore, while letters, digits and
        // hyphens stay.
        EXPECT_EQ(SingleInstance::LockFilePath("Global\\{269BE0FE-FEE1-47a0-BB37-F87A5B92155B}"),
                  runtime.Path() + "/vr-Global__269BE0FE-FEE1-47a0-BB37-F87A5B92155B_.lock");
        // Dots are kept but slashes are replaced, so the result remains one file name inside the
        // folder.
        EXPECT_EQ(SingleInstance::LockFilePath("../up/../x"), runtime.Path() + "/vr-.._up_.._x.lock");
    }
    // A runtime folder that does not exist makes the path fall back to /tmp.
    ScopedEnv missing("XDG_RUNTIME_DIR", runtime.Path() + "/absent");
    EXPECT_EQ(SingleInstance::LockFilePath("a b"), "/tmp/vr-a_b.lock");
}

TEST_F(SingleInstanceTest, UnnamedLockNeverExistsAlready)
{
    SingleInstance first("");
    SingleInstance second("");
    // Both locks are alive at once, yet neither is refused.
    EXPECT_EQ(first.GetCreationError(), 0u);
    EXPECT_EQ(second.GetCreationError(), 0u);
}

} // namespace
