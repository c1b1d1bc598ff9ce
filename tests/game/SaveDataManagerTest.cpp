/*
 * Runs the save manager on real files in a temporary data home, behind a file layer that can
 * record, hold and fail its calls, and with a fake host in place of the game. A Perform call
 * starts an operation on a thread of its own; the test then polls its status or waits for its end,
 * and answers yes or no where the operation stops at a question. Such a question has to be
 * answered or cancelled before a wait for the end can return. The manager works on the fixture's
 * header and body buffers by address, so they are refilled in place and never resized while
 * registered. Most checks compare three things: the status, the bytes on the disk and the bytes in
 * the buffers.
 */
#include "game/SaveDataManager.h"

#include "engine/app/Application.h"
#include "engine/app/GameLocale.h"
#include "game/KTGame.h"
#include "platform/os/Files.h"
#include "support/FakeFiles.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using SaveDataManagerOperation = FakeFiles::Operation;
using Status = SaveDataManager::Status;
namespace fs = std::filesystem;

// A whole save is 256 + 16384 = 16640 bytes, the amount that the cases with too little free space
// stay under.
constexpr int32_t HeaderSize = 256;
constexpr int32_t BodySize = 16384;
constexpr uint64_t SaveDataManagerUser = 0x1122334455667788ull;
constexpr uint64_t Stranger = 0x0102030405060708ull;

// The game around the manager: a user index, a user id, the "Pause" it was asked to queue and
// the saving indicator's item.
class FakeHost : public SaveDataHost {
public:
    int32_t GetInputPrimaryUserIndex() const override { return m_userIndex.load(); }
    uint64_t GetUserId() const override { return SaveDataManagerUser; }
    void QueuePause() override { ++m_pauses; }
    // With m_freeItem false it behaves like a game that has no item left: the request is recorded,
    // but nothing is shown and the caller is told so.
    bool ShowIndicator(int32_t id, const char* text) override
    {
        m_indicatorId = id;
        m_indicatorText = text;
        m_indicatorShown = m_freeItem;
        return m_freeItem;
    }
    // The alpha is recorded even when the call is refused, and the call is refused once the item
    // is released or when the id is another one.
    bool SetIndicatorAlpha(int32_t id, float alpha) override
    {
        m_alphas.push_back(alpha);
        return m_indicatorShown && id == m_indicatorId;
    }
    void ReleaseIndicator(int32_t) override { m_indicatorShown = false; }

    // Atomic, so a read on a thread other than the test's is well defined. A value of -1 means no
    // user, and then no operation starts.
    std::atomic<int32_t> m_userIndex{0};
    int m_pauses = 0;
    bool m_freeItem = true;
    bool m_indicatorShown = false;
    int32_t m_indicatorId = 0;
    std::string m_indicatorText;
    std::vector<float> m_alphas;
};

// A pattern that depends on the seed, with the encoded owner over its first 8 bytes, so size must
// be at least 8. The values wrap at 256: with seed 1, byte 8 is 1 + 104 = 105 and byte 20 is 1 +
// 260 = 261, stored as 5. Two different seeds differ in each byte behind the owner, so a mix of
// two saves shows up in a comparison.
std::vector<uint8_t> Bytes(size_t size, uint64_t owner, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13);
    SaveDataManager::EncodeOwnerId(owner, bytes.data());
    return bytes;
}

// A file that is missing or cannot be opened gives an empty vector, which then fails the
// comparison with the expected bytes.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Goes to the disk through the standard library and not through the fake, so armed faults and held
// opens do not affect it. The temporary stream closes at the end of the statement, so the file is
// complete on return.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Threads of this process with that name.
int CountThreadsNamed(const std::string& name)
{
    // Linux lists one folder per thread here, with the thread's name in comm. The kernel keeps at
    // most 15 characters of a name, so a longer one would never match; DeleteSavefile has 14.
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string text;
        std::getline(comm, text);
        count += text == name ? 1 : 0;
    }
    return count;
}

// User and system time of all threads together, so a worker that spins while the test sleeps shows
// up in the difference of two calls.
double ProcessCpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Five slots of a temporary data home, with no store platform: the slot folders are
// <data home>/Voidrunners/Voidrunners1..5. Every file call goes through the fake.
class SaveDataManagerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ResetApplicationForTests();
        m_manager.SetHost(&m_host);
        // One registration per slot, in slot order: the third call makes m_headers[2] the buffer
        // of slot 2.
        for (auto& header : m_headers) {
            header.assign(HeaderSize, 0);
            ASSERT_TRUE(m_manager.RegisterHeaderFile("HEADER.DAT", header.data(), HeaderSize));
        }
        ASSERT_TRUE(m_manager.RegisterBodyFile("SAVE.DAT", m_body.data(), BodySize));
    }
    void TearDown() override
    {
        m_manager.Clear();
        ResetApplicationForTests();
    }

    std::string Folder(int32_t slot) const
    {
        return m_temp.Path() + "/data/Voidrunners/Voidrunners" + std::to_string(slot + 1);
    }
    std::string HeaderPath(int32_t slot) const { return Folder(slot) + "/HEADER.DAT"; }
    std::string BodyPath(int32_t slot) const { return Folder(slot) + "/SAVE.DAT"; }

    // A whole save on disk, as an earlier run left it.
    void PutSlot(int32_t slot, uint64_t owner, uint8_t seed)
    {
        // Header and body get the same owner and seed, as one save would write them, and no
        // temporary is left beside them.
        WriteAll(HeaderPath(slot), Bytes(HeaderSize, owner, seed));
        WriteAll(BodyPath(slot), Bytes(BodySize, owner, seed));
    }
    // In place: the manager keeps the buffers' addresses.
    void FillBuffers(uint8_t seed)
    {
        for (auto& header : m_headers) {
            const std::vector<uint8_t> bytes = Bytes(HeaderSize, SaveDataManagerUser, seed);
            std::copy(bytes.begin(), bytes.end(), header.begin());
        }
        const std::vector<uint8_t> bytes = Bytes(BodySize, SaveDataManagerUser, seed);
        std::copy(bytes.begin(), bytes.end(), m_body.begin());
    }

    // Waits (a bounded time) until the status is that one.
    bool AwaitStatus(int32_t status) const
    {
        // At least five seconds in steps of a millisecond. Since it polls, it can miss a status
        // that passes quickly, so it suits those that last: a question or a final result.
        for (int i = 0; i < 5000; ++i) {
            if (m_manager.GetOperationStatus() == status)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Waits for the end of the whole operation, so a test that expects a question has to answer it
    // before calling this.
    int32_t Finish()
    {
        m_manager.WaitUntilIdle();
        return m_manager.GetOperationStatus();
    }
    int32_t LoadHeaders()
    {
        m_manager.PerformLoadHeaders();
        return Finish();
    }
    // For slots that raise no question, such as an empty one. A slot in use asks before it is
    // overwritten, and this helper gives no answer.
    int32_t Save(int32_t slot)
    {
        m_manager.SetSaveSlot(slot);
        m_manager.PerformSave();
        return Finish();
    }
    int32_t Load(int32_t slot)
    {
        m_manager.SetSaveSlot(slot);
        m_manager.PerformLoad();
        return Finish();
    }

    TempFolder m_temp;
    ScopedEnv m_home{"HOME", m_temp.Path()};
    ScopedEnv m_dataHome{"XDG_DATA_HOME", m_temp.Path() + "/data"};
    FakeFiles m_files;
    FakeHost m_host;
    std::vector<uint8_t> m_headers[SaveDataManager::MaxSaveSlots];
    std::vector<uint8_t> m_body = std::vector<uint8_t>(BodySize, 0);
    // Declared last and therefore destroyed first, while the host, the fake files and the buffers
    // it was given still exist.
    SaveDataManager m_manager;
};

TEST_F(SaveDataManagerTest, ASaveWritesTemporariesThenRenamesThemHeaderLastAndLoadsBack)
{
    FillBuffers(7);
    const std::vector<uint8_t> header = m_headers[2];
    const std::vector<uint8_t> body = m_body;
    EXPECT_EQ(Save(2), Status::StatusSuccess);
    EXPECT_EQ(ReadAll(HeaderPath(2)), header);
    EXPECT_EQ(ReadAll(BodyPath(2)), body);
    EXPECT_FALSE(fs::exists(HeaderPath(2) + ".tmp"));
    EXPECT_FALSE(fs::exists(BodyPath(2) + ".tmp"));
    EXPECT_TRUE(m_manager.HasSaveData(2));
    // The save's header pass handed the empty slot's header to the game; after the save the
    // game's buffer holds the header on the disk, so the next save writes it again.
    EXPECT_EQ(m_headers[2], header);

    std::vector<std::string> tail;
    // A search from position 0 tests for a prefix. Opens, writes and other calls are left out, so
    // the list holds just the steps whose order decides what survives a crash.
    for (const std::string& call : m_files.GetCalls())
        if (call.rfind("Rename", 0) == 0 || call.rfind("SyncFolder", 0) == 0 || call.rfind("Sync ", 0) == 0)
            tail.push_back(call);
    // Both temporaries reach the disk before the first rename, and the body is renamed before the
    // header. A header temporary without a body temporary therefore means that the renames had
    // begun, which the next operation relies on when it finishes or undoes a broken save.
    const std::vector<std::string> expected = {
        "Sync SAVE.DAT.tmp",
        "Sync HEADER.DAT.tmp",
        "SyncFolder Voidrunners3",
        "Rename SAVE.DAT.tmp SAVE.DAT",
        "Rename HEADER.DAT.tmp HEADER.DAT",
        "SyncFolder Voidrunners3",
    };
    EXPECT_EQ(tail, expected);

    // Emptied so that the bytes compared below can come from nowhere but the disk.
    std::fill(m_body.begin(), m_body.end(), 0);
    for (auto& buffer : m_headers)
        std::fill(buffer.begin(), buffer.end(), 0);
    EXPECT_EQ(LoadHeaders(), Status::StatusSuccess);
    EXPECT_EQ(m_headers[2], header);
    EXPECT_EQ(Load(2), Status::StatusSuccess);
    EXPECT_EQ(m_body, body);
    EXPECT_TRUE(m_manager.IsUserContent(2));
    EXPECT_FALSE(m_manager.IsCorrupt(2));
}

TEST_F(SaveDataManagerTest, ASaveWritesTheBuffersAsTheyWereWhenItStarted)
{
    FillBuffers(3);
    const std::vector<uint8_t> body = m_body;
    // Stops the worker at the opening of the body's temporary, so the buffer can be changed at a
    // known point inside the save.
    m_files.HoldOpens("SAVE.DAT.tmp");
    m_manager.SetSaveSlot(0);
    m_manager.PerformSave();
    for (int i = 0; i < 5000 && !m_files.IsHoldingAnOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(m_files.IsHoldingAnOpen());
    // If the worker wrote from the game's buffer and not from a copy made at the start, these 0x55
    // bytes would end up in the file.
    std::fill(m_body.begin(), m_body.end(), 0x55);
    m_files.ReleaseOpens();
    EXPECT_EQ(Finish(), Status::StatusSuccess);
    EXPECT_EQ(ReadAll(BodyPath(0)), body);
}

TEST_F(SaveDataManagerTest, StatusesOfTheSlotCasesAndTheAnswersThatEndThem)
{
    // Each case prepares the disk, starts a save or a load, expects it to stop at the waiting
    // status, gives the answer and expects the final status. Yes does not have to mean success:
    // with too little space both answers end in StatusCancel.
    struct Case
    {
        const char* name;
        std::function<void(SaveDataManagerTest&)> prepare;
        bool save;
        int32_t waiting;
        bool answerYes;
        int32_t final;
    };
    const Case cases[] = {
        {"too little space, yes", [](SaveDataManagerTest& t) { t.m_files.SetFreeBytes("", 1000); }, true,
         Status::StatusInsufficientSpace, true, Status::StatusCancel},
        {"too little space, no", [](SaveDataManagerTest& t) { t.m_files.SetFreeBytes("", 1000); }, true,
         Status::StatusInsufficientSpace, false, Status::StatusCancel},
        {"too little space over an old save too",
         [](SaveDataManagerTest& t) {
             t.PutSlot(0, SaveDataManagerUser, 1);
             // One byte less than the 16640 a save needs. The old save in the slot does not count
             // as space to be gained, since its files stay until the new ones are complete.
             t.m_files.SetFreeBytes("", HeaderSize + BodySize - 1);
         },
         true, Status::StatusInsufficientSpace, false, Status::StatusCancel},
        {"overwrite, yes", [](SaveDataManagerTest& t) { t.PutSlot(0, SaveDataManagerUser, 1); }, true,
         Status::StatusConfirmOverwrite, true, Status::StatusSuccess},
        {"overwrite, no", [](SaveDataManagerTest& t) { t.PutSlot(0, SaveDataManagerUser, 1); }, true,
         Status::StatusConfirmOverwrite, false, Status::StatusCancel},
        // A save over a slot whose header could not be read asks as about a damaged slot.
        {"unreadable slot, save, no",
         [](SaveDataManagerTest& t) { WriteAll(t.HeaderPath(0), std::vector<uint8_t>(4, 1)); }, true,
         Status::StatusDataCorrupt, false, Status::StatusCancel},
        {"unreadable slot, save, yes",
         [](SaveDataManagerTest& t) { WriteAll(t.HeaderPath(0), std::vector<uint8_t>(4, 1)); }, true,
         Status::StatusDataCorrupt, true, Status::StatusSuccess},
        {"foreign owner, no", [](SaveDataManagerTest& t) { t.PutSlot(0, Stranger, 1); }, false,
         Status::StatusUserNotCreator, false, Status::StatusCancel},
        {"missing body, no",
         [](SaveDataManagerTest& t) { WriteAll(t.HeaderPath(0), Bytes(HeaderSize, SaveDataManagerUser, 1)); }, false,
         Status::StatusDataCorrupt, false, Status::StatusCancel},
        {"missing body, yes once it is back",
         [](SaveDataManagerTest& t) { WriteAll(t.HeaderPath(0), Bytes(HeaderSize, SaveDataManagerUser, 1)); }, false,
         Status::StatusDataCorrupt, true, Status::StatusSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same manager serves all cases, so each one starts from an empty data home and a fake
        // without faults.
        fs::remove_all(m_temp.Path() + "/data");
        m_files.Clear();
        c.prepare(*this);
        FillBuffers(9);
        testing::internal::CaptureStderr();
        m_manager.SetSaveSlot(0);
        // The manager learns from the header pass whether the slot is empty, in use or unreadable,
        // and the question asked below depends on that.
        m_manager.PerformLoadHeaders();
        m_manager.WaitUntilIdle();
        if (c.save)
            m_manager.PerformSave();
        else
            m_manager.PerformLoad();
        EXPECT_TRUE(AwaitStatus(c.waiting));
        // A status that was merely passing would have changed after 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(m_manager.GetOperationStatus(), c.waiting) << "it waits for the answer";
        EXPECT_FALSE(m_manager.IsOperationComplete());
        if (c.answerYes) {
            // Yes makes a load try again, so for the case that is to succeed the missing body has
            // to be on the disk before the answer is given.
            if (c.final == Status::StatusSuccess && !c.save)
                WriteAll(BodyPath(0), Bytes(BodySize, SaveDataManagerUser, 1));
            m_manager.SetErrorStateUserActionYes();
        } else {
            m_manager.SetErrorStateUserActionNo();
        }
        EXPECT_EQ(Finish(), c.final);
        const std::string err = testing::internal::GetCapturedStderr();
        // The user id in hexadecimal must not appear in the log.
        EXPECT_EQ(err.find("1122334455667788"), std::string::npos) << err;
    }
}

TEST_F(SaveDataManagerTest, AForeignSlotAskedAgainStaysForeignUntilItIsOurs)
{
    PutSlot(1, Stranger, 4);
    testing::internal::CaptureStderr();
    m_manager.SetSaveSlot(1);
    m_manager.PerformLoad();
    EXPECT_TRUE(AwaitStatus(Status::StatusUserNotCreator));
    m_manager.SetErrorStateUserActionYes();
    // The answer starts the retry (the status leaves 4) before it finds the slot foreign again;
    // the slot is rewritten only once that retry is over. A retry missed by the polling is
    // long over when the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Without this wait, the AwaitStatus below could return on the status left from the first
    // attempt, and the slot would be rewritten while the retry was still reading it.
    while (m_manager.GetOperationStatus() == Status::StatusUserNotCreator &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(AwaitStatus(Status::StatusUserNotCreator)) << "the retry reads the slot again";
    PutSlot(1, SaveDataManagerUser, 4);
    m_manager.SetErrorStateUserActionYes();
    EXPECT_EQ(Finish(), Status::StatusSuccess);
    // The pattern with seed 4 is the same as the stranger's apart from the owner bytes, so this
    // also proves that the rewritten file was the one loaded.
    EXPECT_EQ(m_body, Bytes(BodySize, SaveDataManagerUser, 4));
    const std::string err = testing::internal::GetCapturedStderr();
    // The log counts slots from 0 and the folders count from 1, so slot 1 stands beside
    // Voidrunners2.
    EXPECT_NE(err.find("slot 1 (Voidrunners2) belongs to another user"), std::string::npos) << err;
}

TEST_F(SaveDataManagerTest, BadSlotFilesGiveTheirStatusWithTheGameBuffersUntouched)
{
    struct Case
    {
        const char* name;
        std::function<void(SaveDataManagerTest&)> make;
        // False runs just the header pass. The cases that expect StatusDataCorrupt are all loads,
        // because their branch below calls PerformLoad without looking at this field.
        bool load;
        int32_t status;
    };
    // The files must have exactly the registered size, so the sizes lie close on either side: 255
    // and 257 bytes for a header of 256, and 16383 for a body of 16384.
    const Case cases[] = {
        {"a 255-byte header",
         [](SaveDataManagerTest& t) { WriteAll(t.HeaderPath(0), Bytes(255, SaveDataManagerUser, 1)); }, false,
         Status::StatusGenericError},
        {"a 257-byte header",
         [](SaveDataManagerTest& t) { WriteAll(t.HeaderPath(0), Bytes(257, SaveDataManagerUser, 1)); }, false,
         Status::StatusGenericError},
        {"a short body",
         [](SaveDataManagerTest& t) {
             t.PutSlot(0, SaveDataManagerUser, 1);
             WriteAll(t.BodyPath(0), Bytes(BodySize - 1, SaveDataManagerUser, 1));
         },
         true, Status::StatusGenericError},
        {"a folder for the body",
         [](SaveDataManagerTest& t) {
             WriteAll(t.HeaderPath(0), Bytes(HeaderSize, SaveDataManagerUser, 1));
             fs::create_directories(t.BodyPath(0));
         },
         true, Status::StatusGenericError},
        {"a FIFO for the body",
         [](SaveDataManagerTest& t) {
             // Writing the header first also creates the slot folder, which mkfifo needs.
             WriteAll(t.HeaderPath(0), Bytes(HeaderSize, SaveDataManagerUser, 1));
             // Nobody ever writes to this FIFO, so a plain blocking open for reading would wait
             // for ever. The load has to end with an error by itself.
             mkfifo(t.BodyPath(0).c_str(), 0600);
         },
         true, Status::StatusGenericError},
        {"a device for the body",
         [](SaveDataManagerTest& t) {
             WriteAll(t.HeaderPath(0), Bytes(HeaderSize, SaveDataManagerUser, 1));
             // The link opens without an error and reads as empty, so a successful open alone does
             // not show that the body is a regular file.
             fs::create_symlink("/dev/null", t.BodyPath(0));
         },
         true, Status::StatusGenericError},
        {"an empty body",
         [](SaveDataManagerTest& t) {
             t.PutSlot(0, SaveDataManagerUser, 1);
             WriteAll(t.BodyPath(0), {});
         },
         true, Status::StatusGenericError},
        {"a 50 MB body",
         [](SaveDataManagerTest& t) {
             t.PutSlot(0, SaveDataManagerUser, 1);
             // Grows the file to 52428800 bytes without writing them. The load has to reject it by
             // its size.
             fs::resize_file(t.BodyPath(0), 50u << 20);
         },
         true, Status::StatusGenericError},
        {"an empty header",
         [](SaveDataManagerTest& t) {
             t.PutSlot(0, SaveDataManagerUser, 1);
             WriteAll(t.HeaderPath(0), {});
         },
         true, Status::StatusDataCorrupt},
        {"an empty header, headers loaded",
         [](SaveDataManagerTest& t) {
             // The same files as in the case before, but a header pass ends in StatusGenericError
             // where a load of the slot asks about damaged data.
             t.PutSlot(0, SaveDataManagerUser, 1);
             WriteAll(t.HeaderPath(0), {});
         },
         false, Status::StatusGenericError},
        {"a folder for the header",
         [](SaveDataManagerTest& t) {
             WriteAll(t.BodyPath(0), Bytes(BodySize, SaveDataManagerUser, 1));
             fs::create_directories(t.HeaderPath(0));
         },
         true, Status::StatusGenericError},
        {"no header",
         [](SaveDataManagerTest& t) {
             t.PutSlot(0, SaveDataManagerUser, 1);
             fs::remove(t.HeaderPath(0));
         },
         true, Status::StatusDataCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_temp.Path() + "/data");
        c.make(*this);
        // A marker that no loaded body consists of: if a failed load copied even a part of the
        // file into the buffer, the comparison below would fail.
        std::fill(m_body.begin(), m_body.end(), 0xEE);
        testing::internal::CaptureStderr();
        int32_t status = 0;
        if (c.status == Status::StatusDataCorrupt) {
            // A corrupt slot waits for the player's answer.
            m_manager.SetSaveSlot(0);
            m_manager.PerformLoad();
            EXPECT_TRUE(AwaitStatus(c.status));
            status = m_manager.GetOperationStatus();
            m_manager.SetErrorStateUserActionNo();
            // The worker has to be finished before the captured log is read, or a late line would
            // be missed.
            Finish();
        } else {
            status = c.load ? Load(0) : LoadHeaders();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(m_body, std::vector<uint8_t>(BodySize, 0xEE));
        // One line, saying why.
        EXPECT_NE(err.find("saves: slot 0 (Voidrunners1): "), std::string::npos) << err;
        // Exactly one line break means that the fault was reported once and not again by each step
        // it passed through.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(SaveDataManagerTest, ABodyTheGameRefusesIsCorruptAndNeverHandedOver)
{
    PutSlot(0, SaveDataManagerUser, 6);
    // The files of the slot are whole and belong to the user, so the refusal can come from nothing
    // but this validator.
    m_manager.SetBodyValidator([](void*, int32_t, const uint8_t*, int32_t) { return false; }, nullptr);
    std::fill(m_body.begin(), m_body.end(), 0xEE);
    testing::internal::CaptureStderr();
    m_manager.SetSaveSlot(0);
    m_manager.PerformLoad();
    EXPECT_TRUE(AwaitStatus(Status::StatusDataCorrupt));
    m_manager.SetErrorStateUserActionNo();
    EXPECT_EQ(Finish(), Status::StatusCancel);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("SAVE.DAT is damaged"), std::string::npos);
    EXPECT_EQ(m_body, std::vector<uint8_t>(BodySize, 0xEE));
}

TEST_F(SaveDataManagerTest, UnderEveryFaultASaveFailsAndTheOldSaveLoadsByteForByte)
{
    // Each case arms one fault: the kind of file call, the end of the path it applies to and the
    // error number it reports. The status is what the save must then show.
    struct Case
    {
        const char* name;
        SaveDataManagerOperation operation;
        const char* pathEnd;
        uint32_t error;
        uint64_t after;
        int32_t status;
    };
    // The last row fails without an error number. StatusFromError turns 0 into 0, so a failed call
    // has to become StatusGenericError by another way than the map, or the save would pass for
    // something other than a failure.
    const Case cases[] = {
        {"not found", SaveDataManagerOperation::Open, "SAVE.DAT.tmp", platform::kFileErrorFileNotFound, 0,
         Status::StatusGenericError},
        {"access denied", SaveDataManagerOperation::Open, "HEADER.DAT.tmp", platform::kFileErrorAccessDenied, 0,
         Status::StatusGenericError},
        {"disk full", SaveDataManagerOperation::Write, "SAVE.DAT.tmp", platform::kFileErrorDiskFull, 0,
         Status::StatusGenericError},
        {"short write", SaveDataManagerOperation::Write, "HEADER.DAT.tmp", platform::kFileErrorIoDevice, 100,
         Status::StatusGenericError},
        {"failed fsync of the file", SaveDataManagerOperation::Sync, "SAVE.DAT.tmp", platform::kFileErrorIoDevice, 0,
         Status::StatusGenericError},
        {"failed fsync of the folder", SaveDataManagerOperation::SyncFolder, "Voidrunners1",
         platform::kFileErrorIoDevice, 0, Status::StatusGenericError},
        {"failed rename", SaveDataManagerOperation::Rename, "SAVE.DAT.tmp", platform::kFileErrorAccessDenied, 0,
         Status::StatusGenericError},
        {"a folder that cannot be made", SaveDataManagerOperation::CreateFolder, "Voidrunners1",
         platform::kFileErrorAccessDenied, 0, Status::StatusGenericError},
        {"the device gone", SaveDataManagerOperation::Write, "SAVE.DAT.tmp", platform::kFileErrorDeviceNotConnected, 0,
         Status::StatusDeviceUnavailable},
        {"cancelled", SaveDataManagerOperation::Write, "SAVE.DAT.tmp", 1223, 0, Status::StatusCancel},
        {"no error number", SaveDataManagerOperation::Write, "SAVE.DAT.tmp", 0, 0, Status::StatusGenericError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_temp.Path() + "/data");
        m_files.Clear();
        // A slot folder that already exists would not have to be made, so this case starts without
        // an old save and has neither a question nor old bytes to compare.
        const bool folderFault = c.operation == SaveDataManagerOperation::CreateFolder;
        if (!folderFault)
            PutSlot(0, SaveDataManagerUser, 1);
        const std::vector<uint8_t> oldHeader = folderFault ? std::vector<uint8_t>() : ReadAll(HeaderPath(0));
        const std::vector<uint8_t> oldBody = folderFault ? std::vector<uint8_t>() : ReadAll(BodyPath(0));
        ASSERT_EQ(LoadHeaders(), Status::StatusSuccess);
        FillBuffers(2);
        // Armed after the old save is written and the headers are loaded, so the fault meets the
        // save and not its preparation.
        m_files.Fail(c.operation, c.pathEnd, c.error, c.after);
        testing::internal::CaptureStderr();
        m_manager.SetSaveSlot(0);
        m_manager.PerformSave();
        if (!folderFault) {
            ASSERT_TRUE(AwaitStatus(Status::StatusConfirmOverwrite));
            m_manager.SetErrorStateUserActionYes();
        }
        EXPECT_TRUE(AwaitStatus(c.status));
        if (c.status == Status::StatusDeviceUnavailable) {
            // The answer waits for the game to be paused.
            m_manager.Update(0.0f);
            m_manager.SetErrorStateUserActionNo();
        }
        // A lost device is a question too, so it has to be answered above before this wait can
        // return.
        m_manager.WaitUntilIdle();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("saves: slot 0 (Voidrunners1): "), std::string::npos) << err;
        // Lifts the faults so that the load below reads normally. The checks for leftover
        // temporaries ask the disk directly.
        m_files.Clear();
        EXPECT_FALSE(fs::exists(HeaderPath(0) + ".tmp"));
        EXPECT_FALSE(fs::exists(BodyPath(0) + ".tmp"));
        if (folderFault) {
            // The folder must not remain half made after the failure.
            EXPECT_FALSE(fs::exists(Folder(0)));
            continue;
        }
        EXPECT_EQ(ReadAll(HeaderPath(0)), oldHeader);
        EXPECT_EQ(ReadAll(BodyPath(0)), oldBody);
        // Equal files are not enough: the manager itself must still accept the old slot after the
        // failed save.
        EXPECT_EQ(Load(0), Status::StatusSuccess);
        EXPECT_EQ(m_body, oldBody);
    }
}

TEST_F(SaveDataManagerTest, ALostDeviceMidSaveGivesElevenOnePauseAndAWaitThatNeverSpins)
{
    FillBuffers(5);
    m_files.HoldOpens("HEADER.DAT.tmp");
    m_manager.SetSaveSlot(0);
    m_manager.PerformSave();
    for (int i = 0; i < 5000 && !m_files.IsHoldingAnOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(m_files.IsHoldingAnOpen());
    // While the worker is held, nearly every kind of file call is set to report the lost device,
    // removal included, so the tidying after the failed save meets the fault as well.
    for (SaveDataManagerOperation operation :
         {SaveDataManagerOperation::Open, SaveDataManagerOperation::Read, SaveDataManagerOperation::Write,
          SaveDataManagerOperation::Sync, SaveDataManagerOperation::Rename, SaveDataManagerOperation::Remove,
          SaveDataManagerOperation::CreateFolder, SaveDataManagerOperation::SyncFolder,
          SaveDataManagerOperation::RemoveFolder, SaveDataManagerOperation::GetFreeBytes,
          SaveDataManagerOperation::GetLastWriteTime})
        m_files.Fail(operation, "", platform::kFileErrorDeviceNotConnected);
    testing::internal::CaptureStderr();
    // Written by the sampler alone. The test reads it, like samplerSeconds, after the join, so
    // neither needs a lock.
    std::vector<int32_t> seen;
    std::atomic<bool> sampling{true};
    double samplerSeconds = 0.0;
    std::thread sampler([&] {
        timespec start{};
        // The clock of this one thread, so that the time the sampler burns can be taken off the
        // time of the whole process.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        while (sampling.load())
            seen.push_back(m_manager.GetOperationStatus());
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        samplerSeconds =
            static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
    });
    m_files.ReleaseOpens();
    EXPECT_TRUE(AwaitStatus(Status::StatusDeviceUnavailable));
    // Several frames pass with the device still gone, and the game must be asked to pause just
    // once.
    for (int frame = 0; frame < 3; ++frame)
        m_manager.Update(1.0f / 30.0f);
    EXPECT_EQ(m_host.m_pauses, 1);

    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sampling.store(false);
    sampler.join();
    const double after = ProcessCpuSeconds();
    // The sampler spins on a processor of its own; the rest of the process sleeps.
    EXPECT_LT(after - before - samplerSeconds, 0.05) << "the sampler aside, nothing runs while the worker waits";
    EXPECT_FALSE(m_manager.IsOperationComplete());
    EXPECT_EQ(m_manager.GetOperationStatus(), Status::StatusDeviceUnavailable);
    // The statuses are compared as numbers. A clean-up step that fails later and stored its own
    // result would show as a drop, for example 11 followed by 3.
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_GE(seen[i], seen[i - 1]) << "the status never drops while nobody answers";

    m_manager.SetErrorStateUserActionNo();
    EXPECT_EQ(Finish(), Status::StatusCancel);
    testing::internal::GetCapturedStderr();
}

TEST_F(SaveDataManagerTest, WaitingForAnAnswerTakesNoProcessorTime)
{
    PutSlot(0, SaveDataManagerUser, 1);
    ASSERT_EQ(LoadHeaders(), Status::StatusSuccess);
    m_manager.SetSaveSlot(0);
    m_manager.PerformSave();
    ASSERT_TRUE(AwaitStatus(Status::StatusConfirmOverwrite));
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A loop that spun through the 200 ms would take about 0.2 s of processor time, ten times this
    // limit.
    EXPECT_LT(ProcessCpuSeconds() - before, 0.02);
    // Ends the operation without an answer. The thread must be gone when the call returns, which
    // the count right after it checks.
    m_manager.CancelOperation();
    EXPECT_TRUE(m_manager.IsOperationComplete());
    EXPECT_EQ(CountThreadsNamed("SaveSavefile"), 0);
}

// What a run with fixed steps waits for at a frame's end: a slow operation to its end, one that
// asks the main thread only to its question, and after the answer to its end again.
TEST_F(SaveDataManagerTest, SettlingWaitsForTheOperationButNotForAnAnswer)
{
    PutSlot(0, SaveDataManagerUser, 1);
    ASSERT_EQ(LoadHeaders(), Status::StatusSuccess);
    m_files.HoldOpens("SAVE.DAT");
    m_manager.SetSaveSlot(0);
    m_manager.PerformLoad();
    // The test's own thread is about to block in WaitUntilSettled, so the held open has to be
    // released from another one.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_files.ReleaseOpens();
    });
    m_manager.WaitUntilSettled();
    EXPECT_TRUE(m_manager.IsOperationComplete()) << "settled before the held read ended";
    EXPECT_EQ(m_manager.GetOperationStatus(), Status::StatusSuccess);
    release.join();
    m_files.Clear();

    // The slot is in use, so this save stops at the overwrite question, and WaitUntilSettled has
    // to return there although the operation is not complete.
    m_manager.PerformSave();
    m_manager.WaitUntilSettled();
    EXPECT_EQ(m_manager.GetOperationStatus(), Status::StatusConfirmOverwrite);
    EXPECT_FALSE(m_manager.IsOperationComplete());
    m_manager.SetErrorStateUserActionYes();
    m_manager.WaitUntilSettled();
    EXPECT_TRUE(m_manager.IsOperationComplete());
    EXPECT_EQ(m_manager.GetOperationStatus(), Status::StatusSuccess);
}

TEST_F(SaveDataManagerTest, ABrokenSaveIsFinishedOrUndoneByTheNextOperation)
{
    struct Case
    {
        const char* name;
        bool headerTemporary;
        bool bodyTemporary;
        // The slot then holds the new save (seed 2) or the old one (seed 1).
        uint8_t loads;
    };
    // The temporaries that are left tell how far the save came. With the body already renamed the
    // old body is gone, so the header has to follow and seed 2 wins. While the body is still a
    // temporary the old pair is whole, so the temporaries are dropped and seed 1 stays.
    const Case cases[] = {
        {"renames begun: the body is in, the header waits", true, false, 2},
        {"the header temporary whole, no rename yet", true, true, 1},
        {"only the body temporary", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_temp.Path() + "/data");
        PutSlot(0, SaveDataManagerUser, 1);
        if (c.headerTemporary)
            WriteAll(HeaderPath(0) + ".tmp", Bytes(HeaderSize, SaveDataManagerUser, 2));
        if (c.bodyTemporary)
            WriteAll(BodyPath(0) + ".tmp", Bytes(BodySize, SaveDataManagerUser, 2));
        else
            WriteAll(BodyPath(0), Bytes(BodySize, SaveDataManagerUser, 2));
        // A header pass alone must repair the slot. No load or save of it is needed.
        ASSERT_EQ(LoadHeaders(), Status::StatusSuccess);
        EXPECT_FALSE(fs::exists(HeaderPath(0) + ".tmp"));
        EXPECT_FALSE(fs::exists(BodyPath(0) + ".tmp"));
        EXPECT_EQ(ReadAll(HeaderPath(0)), Bytes(HeaderSize, SaveDataManagerUser, c.loads));
        EXPECT_EQ(ReadAll(BodyPath(0)), Bytes(BodySize, SaveDataManagerUser, c.loads));
    }
}

TEST_F(SaveDataManagerTest, AutoLoadPicksTheNewestSlotOrRefuses)
{
    // Taken once, so the ages given to the slots are measured from the same moment.
    const auto now = fs::file_time_type::clock::now();
    struct Case
    {
        const char* name;
        std::function<void(SaveDataManagerTest&)> make;
        int32_t status;
        // The slot that must end up selected, or -1 where the selection is not checked.
        int32_t slot;
    };
    const Case cases[] = {
        {"no slot", [](SaveDataManagerTest&) {}, Status::StatusNoExistingData, -1},
        {"a folder without a header", [](SaveDataManagerTest& t) { fs::create_directories(t.Folder(0)); },
         Status::StatusNoExistingData, -1},
        {"the newest of three",
         [now](SaveDataManagerTest& t) {
             for (int32_t slot : {0, 3, 4}) {
                 // The slot number serves as the seed, so the loaded body tells which slot it came
                 // from.
                 t.PutSlot(slot, SaveDataManagerUser, static_cast<uint8_t>(slot));
                 // Slot 3 is 1 hour old, slot 0 is 5 + 0 = 5 hours and slot 4 is 5 + 4 = 9 hours,
                 // so the newest is neither the first nor the last slot looked at.
                 fs::last_write_time(t.HeaderPath(slot), now - std::chrono::hours(slot == 3 ? 1 : 5 + slot));
             }
         },
         Status::StatusSuccess, 3},
        {"the newest is corrupt",
         [now](SaveDataManagerTest& t) {
             t.PutSlot(0, SaveDataManagerUser, 0);
             fs::last_write_time(t.HeaderPath(0), now - std::chrono::hours(2));
             WriteAll(t.HeaderPath(1), Bytes(HeaderSize, SaveDataManagerUser, 1));
             // A folder in place of the body spoils slot 1, which is the newest. Slot 0 is whole
             // but two hours old, and it must not be loaded in its stead.
             fs::create_directories(t.BodyPath(1));
         },
         Status::StatusDataCorrupt, -1},
        {"the newest is foreign", [](SaveDataManagerTest& t) { t.PutSlot(2, Stranger, 2); },
         Status::StatusUserNotCreator, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_temp.Path() + "/data");
        c.make(*this);
        testing::internal::CaptureStderr();
        // No slot is chosen beforehand, so the number checked below must have been set by the
        // automatic load.
        m_manager.SetSaveSlot(-1);
        LoadHeaders();
        m_manager.PerformAutoLoad();
        // Nobody answers here: unlike PerformLoad, the automatic load ends with the status of a
        // damaged or foreign slot and does not wait.
        EXPECT_EQ(Finish(), c.status);
        testing::internal::GetCapturedStderr();
        if (c.slot >= 0) {
            EXPECT_EQ(m_manager.GetSaveSlot(), c.slot);
            EXPECT_EQ(m_body, Bytes(BodySize, SaveDataManagerUser, static_cast<uint8_t>(c.slot)));
        }
    }
}

TEST_F(SaveDataManagerTest, EveryOperationJoinsTheDeleteThreadFirst)
{
    for (int32_t slot = 0; slot < SaveDataManager::MaxSaveSlots; ++slot)
        PutSlot(slot, SaveDataManagerUser, 1);
    ASSERT_EQ(LoadHeaders(), Status::StatusSuccess);
    // Slot 7 is no slot, and with every slot in use the delete waits.
    m_manager.SetSaveSlot(7);
    m_manager.PerformDelete();
    ASSERT_TRUE(AwaitStatus(Status::StatusInvalidSlot));
    EXPECT_EQ(CountThreadsNamed("DeleteSavefile"), 1);
    m_manager.CancelOperation();
    EXPECT_EQ(CountThreadsNamed("DeleteSavefile"), 0);

    m_manager.SetSaveSlot(7);
    m_manager.PerformDelete();
    ASSERT_TRUE(AwaitStatus(Status::StatusInvalidSlot));
    // Started while the delete still waits for an answer. The call itself must end that thread, so
    // the count is already 0 before the header pass is over.
    m_manager.PerformLoadHeaders();
    EXPECT_EQ(CountThreadsNamed("DeleteSavefile"), 0);
    EXPECT_EQ(Finish(), Status::StatusSuccess);

    m_manager.SetSaveSlot(4);
    m_manager.PerformDelete();
    EXPECT_EQ(Finish(), Status::StatusSuccess);
    EXPECT_FALSE(fs::exists(Folder(4)));
    EXPECT_FALSE(m_manager.HasSaveData(4));
    // The delete also clears the game's header buffer, so the slot does not go on showing the old
    // save.
    EXPECT_EQ(m_headers[4], std::vector<uint8_t>(HeaderSize, 0));
}

TEST_F(SaveDataManagerTest, AutoSaveShowsTheIndicatorOrSucceedsAtOnceWhenDisabled)
{
    FillBuffers(8);
    m_manager.EnableAutoSave(false);
    m_manager.SetSaveSlot(1);
    m_manager.PerformAutoSave();
    // Read without waiting: a disabled automatic save reports success inside the call and writes
    // nothing.
    EXPECT_EQ(m_manager.GetOperationStatus(), Status::StatusSuccess);
    EXPECT_FALSE(fs::exists(Folder(1)));

    m_manager.EnableAutoSave(true);
    m_manager.PerformAutoSave();
    EXPECT_EQ(m_host.m_indicatorId, SaveDataManager::SavingIndicatorId);
    EXPECT_EQ(m_host.m_indicatorText, "$(SAVING)");
    EXPECT_FLOAT_EQ(m_manager.GetSavingIndicatorTimer(), 1.0f);
    EXPECT_EQ(Finish(), Status::StatusSuccess);
    // The alpha starts at 1 and moves by 0.25 * 2 = 0.5 with each update: 0.5, then 0, then 0.5
    // and 1 again. Four updates use up the second on the timer with the item still shown, and the
    // fifth releases it.
    m_manager.Update(0.25f);
    m_manager.Update(0.25f);
    EXPECT_FLOAT_EQ(m_host.m_alphas.back(), 0.0f) << "a pulse of 2 a second, clamped at 0";
    m_manager.Update(0.25f);
    m_manager.Update(0.25f);
    EXPECT_FLOAT_EQ(m_host.m_alphas.back(), 1.0f) << "and back";
    EXPECT_TRUE(m_host.m_indicatorShown);
    m_manager.Update(0.25f);
    EXPECT_FALSE(m_host.m_indicatorShown) << "released after a second";
    EXPECT_EQ(m_manager.GetSavingIndicatorTimer(), -1.0f);

    m_host.m_freeItem = false;
    m_manager.PerformAutoSave();
    EXPECT_EQ(m_manager.GetSavingIndicatorTimer(), -1.0f);
    // The save above filled slot 1, so this one stops at the overwrite question. It also shows
    // that the save runs without an indicator.
    EXPECT_TRUE(AwaitStatus(Status::StatusConfirmOverwrite));
    m_manager.SetErrorStateUserActionYes();
    EXPECT_EQ(Finish(), Status::StatusSuccess) << "no free item, and the save starts all the same";
}

TEST_F(SaveDataManagerTest, NoUserStartsNothingAndAPathOverTheLimitIsRefused)
{
    m_host.m_userIndex = -1;
    m_manager.PerformSave();
    EXPECT_TRUE(m_manager.IsOperationComplete());
    EXPECT_EQ(CountThreadsNamed("SaveSavefile"), 0);
    m_host.m_userIndex = 0;

    // The 230 characters stay below the usual limit of 255 for one name, so the refusal comes from
    // the manager's own limit on the whole path and not from the file system.
    const std::string deep = m_temp.Path() + "/" + std::string(230, 'd');
    ScopedEnv dataHome("XDG_DATA_HOME", deep);
    std::string path;
    EXPECT_FALSE(SaveDataManager::MakeSlotFolderPath(0, path));
    EXPECT_TRUE(path.empty());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Save(0), Status::StatusGenericError);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    // The path has to be checked before any folder is made, or part of the deep path would remain.
    EXPECT_FALSE(fs::exists(deep));
}

TEST_F(SaveDataManagerTest, TimeStampsInTheLocalTimeZone)
{
    PutSlot(0, SaveDataManagerUser, 1);
    // 2024-03-05 13:04:09 UTC.
    const auto when =
        fs::file_time_type::clock::from_sys(std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} +
                                            std::chrono::hours(13) + std::chrono::minutes(4) + std::chrono::seconds(9));
    // The time shown for a slot is the last write time of its header file, so setting that is
    // enough.
    fs::last_write_time(HeaderPath(0), when);
    ASSERT_EQ(LoadHeaders(), Status::StatusSuccess);
    char date[16] = {};
    GameLocale::FormatDate(2024, 3, 5, date, sizeof(date));
    struct Case
    {
        const char* zone;
        int32_t hour;
    };
    // In a POSIX zone string the sign counts west of Greenwich: UTC-2 is two hours ahead, so 13
    // becomes 15, and UTC+5 is five hours behind, so 13 becomes 8. The headers are not loaded
    // again between the zones, so the conversion must happen when the string is made.
    for (const Case& c : {Case{"UTC", 13}, Case{"UTC-2", 15}, Case{"UTC+5", 8}}) {
        SCOPED_TRACE(c.zone);
        ScopedEnv zone("TZ", c.zone);
        char time[16] = {};
        // The expected text is built with the game's own formatters, so the test does not depend
        // on how the locale writes dates and times.
        GameLocale::FormatTime(c.hour, 4, 9, 0, GameLocale::TimeFormat_HHMMSS_Clock, time, sizeof(time));
        EXPECT_EQ(std::string(m_manager.GenerateTimeStampString(0)), std::string(date) + " " + time);
    }
    // An empty slot gives a row of dashes, a number past the last slot an empty string.
    EXPECT_STREQ(m_manager.GenerateTimeStampString(1), "--------------");
    EXPECT_STREQ(m_manager.GenerateTimeStampString(5), "");
}

TEST(SaveDataManagerStatics, TheWin32ErrorMapAndTheOwnerIdBijection)
{
    // Pairs of an error number and the status it must give. Several numbers share a status: 11 is
    // the lost device, and 1223 is the one that counts as cancelled.
    const std::pair<uint32_t, int32_t> errors[] = {
        {0, 0},     {2, 3},    {19, 3},    {20, 11},   {21, 11}, {1110, 11}, {1167, 11},
        {1617, 11}, {1223, 2}, {1392, 14}, {1393, 14}, {112, 3}, {1117, 3},
    };
    for (const auto& [error, status] : errors)
        EXPECT_EQ(SaveDataManager::StatusFromError(error), status) << error;

    // Encoding and decoding must return each id unchanged, the two extremes with no bit set and
    // with all bits set included.
    for (uint64_t id : {uint64_t{0}, uint64_t{1}, SaveDataManagerUser, ~uint64_t{0}}) {
        uint8_t bytes[8];
        SaveDataManager::EncodeOwnerId(id, bytes);
        EXPECT_EQ(SaveDataManager::DecodeOwnerId(bytes), id);
    }
    uint8_t bytes[8];
    SaveDataManager::EncodeOwnerId(1, bytes);
    // Saves on the disk carry this tag. With another encoding their owner would decode to a
    // different id, and users would find their own slots treated as foreign.
    const uint8_t expected[8] = {0xE1, 0x0B, 0x2D, 0xB0, 0xA7, 0x96, 0xC5, 0xF4};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(expected, expected + 8))
        << "the tag of a user stays the same from one build to the next";
}

// A fresh process whose game is made before anything used the save manager and is never
// uninitialised: at exit the game hands its buffers back to a manager that still exists.
TEST(SaveDataManagerLifetime, AGameLeftAtExitGoesBeforeTheManagerItLentItsBuffersTo)
{
    // In this style the child runs the test program again from its start, so no earlier test has
    // created the manager before the game.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the destructors of static objects, the game's among them. The child has to
    // exit with code 0 and an empty error output, so a crash or a message during that teardown
    // fails the test.
    EXPECT_EXIT(
        {
            static KTGame game;
            game.CreateSaveBuffers();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

} // namespace
