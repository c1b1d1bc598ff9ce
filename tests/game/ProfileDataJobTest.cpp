#include "game/ProfileDataJob.h"
#include "core/Registry.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"
#include "engine/app/Application.h"
#include "engine/entity/StaticConfig.h"
#include "game/BaseFolder.h"
#include "game/KTGame.h"
#include "input/ControlActions.h"
#include "input/OptionsSerializer.h"
#include "platform/os/Files.h"
#include "platform/store/LocalStorePlatform.h"
#include "support/ControlOptionDefaults.h"
#include "support/FakeFiles.h"
#include "support/FifoWatchdog.h"
#include "support/OptionsStreamWriter.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Operation = FakeFiles::Operation;
constexpr int32_t Size = ProfileDataJob::BufferSize;

// Bytes that differ with the seed, laid out as a profile: the version-2 option stream (its
// version word, then 13 words) comes first, so that the game's read takes them.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    const uint8_t version[] = {2, 0, 0, 0};
    std::copy_n(version, std::min(size, sizeof(version)), bytes.begin());
    return bytes;
}

int CountThreads()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A temporary HOME and data home with no store platform: the profile lives in
// <data home>/Voidrunners.
class ProfileDataJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetApplicationForTests();
        m_folder = m_temp.Path() + "/data/Voidrunners";
        m_path = m_folder + "/PRO-DATA.DAT";
        m_job.SetBuffer(m_buffer.data(), Size);
    }
    void TearDown() override
    {
        m_job.SetBuffer(nullptr, 0);
        ResetApplicationForTests();
    }

    // The job keeps the buffer's address: its bytes change in place.
    void Fill(const std::vector<uint8_t>& bytes) { std::copy(bytes.begin(), bytes.end(), m_buffer.begin()); }

    void WriteFile(const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::create_directories(m_folder);
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uint8_t> ReadFile() const
    {
        std::ifstream in(m_path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder m_temp;
    ScopedEnv m_home{"HOME", m_temp.Path()};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", m_temp.Path() + "/data"};
    std::string m_folder;
    std::string m_path;
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(Size, 0xEE);
    ProfileDataJob m_job;
};

TEST_F(ProfileDataJobTest, TheBaseFolderIsTheStoreUsersElseTheDataHomes)
{
    EXPECT_EQ(GetBaseFolder(), m_temp.Path() + "/data/Voidrunners");
    {
        ScopedEnv noDataHome("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(GetBaseFolder(), m_temp.Path() + "/.local/share/Voidrunners");
        ScopedEnv noHome("HOME", std::nullopt);
        EXPECT_EQ(GetBaseFolder(), "");
        std::string path = "x";
        EXPECT_FALSE(MakeBaseFolderPath("PRO-DATA.DAT", 256, path));
        EXPECT_EQ(path, "");
    }
    platform::LocalStorePlatform store(m_temp.Path() + "/store");
    ASSERT_TRUE(store.Init());
    ApplicationPlatform layers;
    layers.m_store = &store;
    SetApplicationPlatform(layers);
    EXPECT_EQ(GetBaseFolder(), m_temp.Path() + "/store/users/1");
    std::string path;
    EXPECT_TRUE(MakeBaseFolderPath("Sub\\PRO-DATA.DAT", 256, path));
    EXPECT_EQ(path, m_temp.Path() + "/store/users/1/Sub/PRO-DATA.DAT");
    store.Shutdown();
}

TEST_F(ProfileDataJobTest, APathOverTheLimitIsRefusedNeverCut)
{
    const std::string deep = m_temp.Path() + "/" + std::string(240, 'd');
    ScopedEnv dataHome("XDG_DATA_HOME", deep);
    std::string path;
    EXPECT_FALSE(MakeBaseFolderPath("PRO-DATA.DAT", ProfileDataJob::MaxPathLength, path));
    EXPECT_TRUE(path.empty());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ProfileDataJob::WriteProfileFile(Pattern(Size, 1).data(), Size));
    EXPECT_EQ(ProfileDataJob::ReadProfileFile(m_buffer.data(), Size), ProfileDataJob::ReadFailed);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("refused"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(deep));
}

TEST_F(ProfileDataJobTest, FilesOfEverySizeAndKind)
{
    const std::vector<uint8_t> full = Pattern(3000, 5);
    const struct
    {
        const char* name;
        std::function<void()> make;
        int32_t result;
        size_t kept;
    } cases[] = {
        {"missing", [] {}, ProfileDataJob::ReadFailed, 0},
        {"empty", [&] { WriteFile({}); }, ProfileDataJob::ReadFailed, 0},
        {"short", [&] { WriteFile(std::vector<uint8_t>(full.begin(), full.begin() + 100)); },
         ProfileDataJob::ReadSucceeded, 100},
        {"exact", [&] { WriteFile(std::vector<uint8_t>(full.begin(), full.begin() + Size)); },
         ProfileDataJob::ReadSucceeded, Size},
        {"long", [&] { WriteFile(full); }, ProfileDataJob::ReadSucceeded, Size},
        {"folder", [&] { std::filesystem::create_directories(m_path); }, ProfileDataJob::ReadFailed, 0},
        {"fifo",
         [&] {
             std::filesystem::create_directories(m_folder);
             ASSERT_EQ(mkfifo(m_path.c_str(), 0600), 0);
         },
         ProfileDataJob::ReadFailed, 0},
        {"device",
         [&] {
             std::filesystem::create_directories(m_folder);
             std::filesystem::create_symlink("/dev/zero", m_path);
         },
         ProfileDataJob::ReadFailed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_folder);
        c.make();
        std::fill(m_buffer.begin(), m_buffer.end(), 0xEE);
        FifoWatchdog watchdog(m_path);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ProfileDataJob::ReadProfileFile(m_buffer.data(), Size), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(watchdog.Stop()) << "the read waited for a writer";
        for (size_t i = 0; i < m_buffer.size(); ++i)
            ASSERT_EQ(m_buffer[i], i < c.kept ? full[i] : 0) << i;
        // One line naming the file for each failure, none for a read or a first start's
        // missing profile.
        const bool said = c.result == ProfileDataJob::ReadFailed && std::string(c.name) != "missing";
        const auto lines = std::count(err.begin(), err.end(), '\n');
        EXPECT_EQ(lines, said ? 1 : 0) << err;
        if (said) {
            EXPECT_NE(err.find(m_path), std::string::npos) << err;
        }
    }
}

TEST_F(ProfileDataJobTest, TheJobLoadsAndSavesOnItsThreadsAndReportsTheLastResult)
{
    EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusSucceeded);
    // Without a file the load fails, with a zeroed buffer.
    testing::internal::CaptureStderr();
    m_job.PerformLoadProfile();
    m_job.WaitUntilIdle();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(m_job.IsProfileOperationComplete());
    EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusFailed);
    EXPECT_EQ(m_buffer, std::vector<uint8_t>(Size, 0));

    // 2048 bytes round-trip; the folder is made on the way.
    const std::vector<uint8_t> bytes = Pattern(Size, 9);
    Fill(bytes);
    m_job.PerformSaveProfile();
    m_job.WaitUntilIdle();
    EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusSucceeded);
    EXPECT_EQ(ReadFile(), bytes);
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    m_job.PerformLoadProfile();
    m_job.WaitUntilIdle();
    EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusSucceeded);
    EXPECT_EQ(m_buffer, bytes);

    // The engine's start-up read goes through the same file.
    std::vector<uint8_t> startup(Size);
    m_job.RaiseBusyCount();
    EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusBusy);
    m_job.Join();
    int32_t bytesRead = 0;
    EXPECT_EQ(m_job.ReadProfileDataFile(Size, startup.data(), bytesRead), ProfileDataJob::ReadSucceeded);
    EXPECT_EQ(bytesRead, Size);
    m_job.LowerBusyCount();
    EXPECT_EQ(startup, bytes);
}

TEST_F(ProfileDataJobTest, AFailedWriteReportsItAndLeavesTheOldFileWhole)
{
    const std::vector<uint8_t> old = Pattern(Size, 3);
    const struct
    {
        const char* name;
        Operation operation;
        const char* pathEnd;
        uint32_t error;
        uint64_t afterBytes;
    } cases[] = {
        {"access denied", Operation::Open, "PRO-DATA.DAT.tmp", platform::kFileErrorAccessDenied, 0},
        {"disk full", Operation::Write, "PRO-DATA.DAT.tmp", platform::kFileErrorDiskFull, 0},
        {"short write", Operation::Write, "PRO-DATA.DAT.tmp", platform::kFileErrorDiskFull, 1000},
        {"file fsync", Operation::Sync, "PRO-DATA.DAT.tmp", platform::kFileErrorDiskFull, 0},
        {"rename", Operation::Rename, "PRO-DATA.DAT.tmp", platform::kFileErrorAccessDenied, 0},
        {"folder made", Operation::CreateFolder, "/Voidrunners", platform::kFileErrorAccessDenied, 0},
        // The folder is flushed before the rename: its failure is found with the old file in place.
        {"folder fsync", Operation::SyncFolder, "/Voidrunners", platform::kFileErrorDiskFull, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(old);
        FakeFiles fake;
        fake.Fail(c.operation, c.pathEnd, c.error, c.afterBytes);
        fake.LimitWrites("PRO-DATA.DAT.tmp", 512);
        Fill(Pattern(Size, 77));
        testing::internal::CaptureStderr();
        m_job.PerformSaveProfile();
        m_job.WaitUntilIdle();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusFailed);
        EXPECT_EQ(ReadFile(), old);
        EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("Voidrunners"), std::string::npos) << err;
    }

    // A missing file or a refused read gives zeros and a failure.
    WriteFile(old);
    FakeFiles fake;
    for (uint32_t error : {platform::kFileErrorFileNotFound, platform::kFileErrorAccessDenied}) {
        fake.Clear();
        fake.Fail(Operation::Open, "PRO-DATA.DAT", error);
        testing::internal::CaptureStderr();
        m_job.PerformLoadProfile();
        m_job.WaitUntilIdle();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusFailed) << error;
        EXPECT_EQ(m_buffer, std::vector<uint8_t>(Size, 0)) << error;
    }
}

TEST_F(ProfileDataJobTest, ASecondSaveWaitsForTheFirstAndNoThreadOutlivesShutdown)
{
    const int threadsBefore = CountThreads();
    FakeFiles fake;
    fake.HoldOpens("PRO-DATA.DAT.tmp");
    Fill(Pattern(Size, 1));
    m_job.PerformSaveProfile();
    while (!fake.IsHoldingAnOpen())
        std::this_thread::yield();
    EXPECT_FALSE(m_job.IsProfileOperationComplete());
    EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusBusy);

    // The second save copies the buffer only once the first has ended.
    std::atomic<bool> started{false};
    std::thread second([&] {
        m_job.PerformSaveProfile();
        started = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(started.load());
    Fill(Pattern(Size, 2));
    fake.ReleaseOpens();
    second.join();
    m_job.WaitUntilIdle();
    EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusSucceeded);
    EXPECT_EQ(ReadFile(), Pattern(Size, 2));
    const std::vector<std::string> calls = fake.GetCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Rename PRO-DATA.DAT.tmp PRO-DATA.DAT"), 2);
    EXPECT_EQ(calls.back(), "SyncFolder Voidrunners");

    m_job.PerformLoadProfile();
    m_job.Shutdown();
    EXPECT_TRUE(m_job.IsProfileOperationComplete());
    EXPECT_EQ(CountThreads(), threadsBefore);
}

TEST_F(ProfileDataJobTest, ASaveAskedWhileALoadReadsWaitsForItAndWritesTheProfilesBytes)
{
    const std::vector<uint8_t> profile = Pattern(Size, 4);
    WriteFile(profile);
    FakeFiles fake;
    fake.HoldOpens("PRO-DATA.DAT");
    m_job.PerformLoadProfile();
    while (!fake.IsHoldingAnOpen())
        std::this_thread::yield();

    std::atomic<bool> started{false};
    std::thread save([&] {
        m_job.PerformSaveProfile();
        started = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(started.load()) << "the save waits for the load";
    fake.ReleaseOpens();
    save.join();
    m_job.WaitUntilIdle();
    EXPECT_EQ(m_buffer, profile);
    EXPECT_EQ(ReadFile(), profile);
    EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusSucceeded);

    // Each run keeps its own result: a save that fails after the load it waited for is not
    // hidden by the load's success.
    fake.Clear();
    fake.Fail(Operation::Open, "PRO-DATA.DAT.tmp", platform::kFileErrorDiskFull);
    fake.HoldOpens("PRO-DATA.DAT");
    m_job.PerformLoadProfile();
    while (!fake.IsHoldingAnOpen())
        std::this_thread::yield();
    testing::internal::CaptureStderr();
    std::thread failing([&] { m_job.PerformSaveProfile(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fake.ReleaseOpens();
    failing.join();
    m_job.WaitUntilIdle();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_job.GetProfileOperationStatus(), ProfileDataJob::StatusFailed) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(ReadFile(), profile);
    EXPECT_EQ(m_buffer, profile);
}

// The game lends its options buffer to the one profile job. A game that goes while a load
// still fills the buffer waits for the load first, and a load or save asked for afterwards
// has no buffer of the game's to fill or read (the sanitizer run watches).
TEST_F(ProfileDataJobTest, AGameGoneWhileALoadFillsItsOptionsWaitsForItAndLeavesNoBuffer)
{
    WriteFile(Pattern(Size, 5));
    ProfileDataJob& job = ProfileDataJob::Instance();
    auto game = std::make_unique<KTGame>();
    game->CreateSaveBuffers();
    ASSERT_NE(job.GetBuffer(), nullptr);
    FakeFiles fake;
    fake.HoldOpens("PRO-DATA.DAT");
    job.PerformLoadProfile();
    while (!fake.IsHoldingAnOpen())
        std::this_thread::yield();

    std::atomic<bool> gone{false};
    std::thread destroy([&] {
        game.reset();
        gone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(gone.load()) << "the game waits for the load";
    fake.ReleaseOpens();
    destroy.join();
    EXPECT_EQ(job.GetBuffer(), nullptr);

    testing::internal::CaptureStderr();
    job.PerformLoadProfile();
    job.PerformSaveProfile();
    job.WaitUntilIdle();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(job.GetBufferDataLength(), 0);
}

// Every option at its default, as the game starts.
void BindDefaultOptions()
{
    ResetRegistryForTests();
    StaticConfig::BindAll();
    StaticConfig::BindDefaults();
    RegisterControlActions();
    BindControlOptionDefaults();
}

RegistryValue* Option(const char* name)
{
    return GetRegistry().FindValue("Shared_Game_Data\\Options", name);
}

// A profile the game wrote: the option stream at the start of the whole buffer.
std::vector<uint8_t> GoodProfile()
{
    BindDefaultOptions();
    Option("InvertYAxis")->SetBool(true);
    Option("SoundVolume")->SetFloat(0.5f);
    Option("MusicVolume")->SetFloat(0.25f);
    std::vector<uint8_t> bytes(Size);
    EXPECT_GT(OptionsSerializer().Write(bytes.data(), bytes.size()), 60);
    BindDefaultOptions();
    return bytes;
}

// A profile there but unreadable for a while (denied, an I/O error on the open or in the read)
// is kept byte for byte: neither a save of what the run had nor one of a changed setting, nor
// the start-up's display write, replaces it, once the fault has passed as well.
TEST_F(ProfileDataJobTest, AProfileThatCannotBeReadIsKeptAsItIs)
{
    const struct
    {
        const char* name;
        Operation operation;
        uint32_t error;
    } cases[] = {
        {"AccessDenied", Operation::Open, 5},
        {"OpenInputOutputError", Operation::Open, 1117},
        {"ReadInputOutputError", Operation::Read, 1117},
    };
    const std::vector<uint8_t> good = GoodProfile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileDataJob job;
        job.SetBuffer(m_buffer.data(), Size);
        WriteFile(good);
        FakeFiles files;
        files.Fail(c.operation, "PRO-DATA.DAT", c.error);

        testing::internal::CaptureStderr();
        int32_t bytesRead = 0;
        EXPECT_EQ(job.ReadProfileDataFile(Size, m_buffer.data(), bytesRead), ProfileDataJob::ReadFailed);
        files.Clear();
        // The run's own settings, as it ends.
        Fill(std::vector<uint8_t>(Size, 0));
        job.PerformSaveProfile();
        job.WaitUntilIdle();
        EXPECT_EQ(job.GetProfileOperationStatus(), ProfileDataJob::StatusFailed);
        EXPECT_EQ(ReadFile(), good);
        // A setting changed in the run.
        Fill(Pattern(Size, 4));
        job.PerformSaveProfile();
        job.WaitUntilIdle();
        EXPECT_FALSE(job.WriteProfileDataFile(Size, m_buffer.data()));
        // A read later in the run reads the file again, and says nothing more of keeping it.
        job.PerformLoadProfile();
        job.WaitUntilIdle();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadFile(), good);
        EXPECT_TRUE(job.IsFileKept());
        EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));
        EXPECT_FALSE(std::filesystem::exists(m_path + ProfileDataJob::DamagedSuffix));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_NE(err.find("kept as it is"), std::string::npos) << err;
        EXPECT_EQ(m_buffer, good);
        job.SetBuffer(nullptr, 0);
    }

    // No profile yet is no reason to keep anything: the first save writes one.
    std::filesystem::remove_all(m_folder);
    int32_t bytesRead = 0;
    EXPECT_EQ(m_job.ReadProfileDataFile(Size, m_buffer.data(), bytesRead), ProfileDataJob::ReadFailed);
    EXPECT_FALSE(m_job.IsFileKept());
    EXPECT_TRUE(m_job.WriteProfileDataFile(Size, good.data()));
    EXPECT_EQ(ReadFile(), good);
    ResetRegistryForTests();
}

// Files that are not a profile the game writes (cut at every value's boundary, a text without
// its zero byte, random bytes, a file longer than the buffer): the game's read refuses each
// with one line, sets it aside unchanged beside the profile's place and starts from the
// defaults; the next save writes a new profile there.
TEST_F(ProfileDataJobTest, DamagedProfilesAreSetAsideAndTheDefaultsServe)
{
    const std::vector<uint8_t> good = GoodProfile();
    std::vector<uint8_t> stream(Size);
    const int32_t length = OptionsSerializer().Write(stream.data(), stream.size());
    stream.resize(static_cast<size_t>(length));

    std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
    // The value boundaries: the version and 14 setting words, then each text with its zero.
    for (size_t at = 4; at <= 60; at += 4)
        damaged.emplace_back("cut at " + std::to_string(at), std::vector<uint8_t>(stream.begin(), stream.begin() + at));
    for (size_t at = 60; at + 1 < stream.size(); ++at)
        if (stream[at] == 0)
            damaged.emplace_back("cut at " + std::to_string(at + 1),
                                 std::vector<uint8_t>(stream.begin(), stream.begin() + at + 1));
    std::vector<uint8_t> unterminated(stream.begin(), stream.begin() + 60);
    unterminated.resize(Size, 'x');
    damaged.emplace_back("unterminated text", unterminated);
    uint32_t seed = 12345;
    for (size_t size : {10, 100, 2048}) {
        std::vector<uint8_t> noise(size);
        for (uint8_t& byte : noise) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(seed >> 16);
        }
        damaged.emplace_back("random " + std::to_string(size), noise);
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    damaged.emplace_back("longer", longer);

    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(m_folder);
        WriteFile(bytes);
        ProfileDataJob job;
        std::fill(m_buffer.begin(), m_buffer.end(), 0xEE);
        testing::internal::CaptureStderr();
        int32_t bytesRead = -1;
        EXPECT_EQ(job.ReadProfileDataFile(Size, m_buffer.data(), bytesRead), ProfileDataJob::ReadFailed);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bytesRead, 0);
        EXPECT_EQ(m_buffer, std::vector<uint8_t>(Size, 0));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("damaged"), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(m_path));
        std::ifstream aside(m_path + ProfileDataJob::DamagedSuffix, std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(aside), {}), bytes);
        EXPECT_FALSE(job.IsFileKept());
        EXPECT_TRUE(job.WriteProfileDataFile(Size, good.data()));
        EXPECT_EQ(ReadFile(), good);
    }

    // The whole stream, short of the buffer or filling it, is a profile.
    for (const std::vector<uint8_t>& bytes : {stream, good}) {
        std::filesystem::remove_all(m_folder);
        WriteFile(bytes);
        int32_t bytesRead = 0;
        EXPECT_EQ(m_job.ReadProfileDataFile(Size, m_buffer.data(), bytesRead), ProfileDataJob::ReadSucceeded);
        EXPECT_EQ(bytesRead, static_cast<int32_t>(bytes.size()));
        EXPECT_FALSE(std::filesystem::exists(m_path + ProfileDataJob::DamagedSuffix));
    }

    // A damaged profile that cannot be set aside is kept where it is, and not written over.
    std::filesystem::remove_all(m_folder);
    WriteFile(damaged.front().second);
    FakeFiles files;
    files.Fail(Operation::Rename, "PRO-DATA.DAT", 5);
    testing::internal::CaptureStderr();
    int32_t bytesRead = 0;
    EXPECT_EQ(m_job.ReadProfileDataFile(Size, m_buffer.data(), bytesRead), ProfileDataJob::ReadFailed);
    EXPECT_FALSE(m_job.WriteProfileDataFile(Size, good.data()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(m_job.IsFileKept());
    EXPECT_EQ(ReadFile(), damaged.front().second);
    ResetRegistryForTests();
}

} // namespace
