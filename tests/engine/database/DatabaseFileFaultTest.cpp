/*
 * Runs AssetDatabase against files that fail to open or read, and against a FIFO in place of the
 * database file, with synchronous and streamed loads. The fixture writes a good "Level" database,
 * FakeFiles injects the faults, and Load requests the sector, pumps completed requests until none
 * is pending and compares the outcome with two global counters. Those counters must be zero before
 * a load that is meant to succeed, because Load expects exactly one asset load and one
 * "SectorLoaded" event.
 */
#include "core/MemoryArena.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/events/EventChannel.h"
#include "platform/os/Files.h"
#include "platform/os/VirtualMemory.h"
#include "support/AllAssetTypes.h"
#include "support/DatabaseWriter.h"
#include "support/FakeFiles.h"
#include "support/FifoWatchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr uint32_t DatabaseFileFaultTypeXml = DatabaseWriter::TypeXml;
// One mebibyte, 1048576 bytes, for the buffer and again for the overflow region.
constexpr size_t ArenaSize = 1 << 20;

// Globals, because the load routine and the event subscriber are plain function pointers with no
// object to count in.
int g_loads = 0;
int g_sectorsLoaded = 0;

void CountLoad(const AssetData&)
{
    ++g_loads;
}

void IgnoreUnload(const AssetData&)
{ }

void CountSectorLoaded(const char*, int32_t)
{
    ++g_sectorsLoaded;
}

// The database over the fake file system, in a folder of its own that holds
// "Database/Level.dx9.database" with one asset in sector 0.
class DatabaseFileFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The types are registered first, so that the counting routines set further down replace
        // those of the XML type and are not overwritten.
        RegisterAllAssetTypes();
        char folder[] = "/tmp/dbfaults-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        platform::Files::SetRoot(m_folder.c_str());
        AssetDatabase::ResetForTests();
        AssetTypeTable::SetRoutinesForTests(DatabaseFileFaultTypeXml, &CountLoad, &IgnoreUnload);
        g_loads = 0;
        g_sectorsLoaded = 0;
        ASSERT_NE(Database().GetChannel(), nullptr);
        Database().GetChannel()->Subscribe("SectorLoaded", &CountSectorLoaded);
        m_buffer = platform::AllocateVirtualMemory(ArenaSize);
        m_overflow = platform::ReserveVirtualMemory(ArenaSize);
        m_arena.Init(m_buffer, static_cast<int32_t>(ArenaSize), m_overflow, static_cast<int32_t>(ArenaSize));

        DatabaseWriter writer;
        const std::string text = "level";
        writer.AddAsset(writer.AddSector(), DatabaseFileFaultTypeXml, DatabaseWriter::XmlVersion, "Intro",
                        std::vector<uint8_t>(text.begin(), text.end() + 1));
        ASSERT_TRUE(writer.WriteDatabase(m_folder, "Level"));
    }

    void TearDown() override
    {
        // The stream thread ends before the fake file system goes.
        AssetDatabase::ResetForTests();
        AssetTypeTable::ResetForTests();
        platform::ReleaseVirtualMemory(m_buffer, ArenaSize);
        platform::ReleaseVirtualMemory(m_overflow, ArenaSize);
        platform::Files::SetRoot(nullptr);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    static AssetDatabase& Database() { return AssetDatabase::Instance(); }

    // Frames until no request is pending; false after the time-out.
    static bool PumpUntilIdle()
    {
        // The body runs before the time is checked, so a load that left nothing pending returns
        // true on the first pass. The limit of ten seconds turns a stuck stream thread into a
        // failed test rather than a hang.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            Database().ProcessCompletedRequests();
            if (Database().GetPendingCount() == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // Loads sector 0 of "Level" and waits for the outcome; true when it loaded.
    bool Load(bool synchronous)
    {
        // A synchronous call returns the outcome itself. A streamed call returns only that the
        // request was taken, which is true even when the file then cannot be opened, so the
        // outcome has to come from IsSectorLoaded after pumping.
        const bool accepted = Database().LoadSector("Level", &m_arena, synchronous);
        EXPECT_TRUE(PumpUntilIdle());
        const bool loaded = Database().IsSectorLoaded("Level", 0);
        EXPECT_EQ(accepted, synchronous ? loaded : true);
        EXPECT_EQ(g_loads, loaded ? 1 : 0);
        EXPECT_EQ(g_sectorsLoaded, loaded ? 1 : 0);
        return loaded;
    }

    std::string m_folder;
    // As a member it exists before SetUp runs and is destroyed after TearDown, so it outlasts the
    // database reset there.
    FakeFiles m_files;
    void* m_buffer = nullptr;
    void* m_overflow = nullptr;
    MemoryArena m_arena;
};

TEST_F(DatabaseFileFaultTest, AFileThatCannotBeOpenedOrReadLoadsNothing)
{
    using Op = FakeFiles::Operation;
    // afterBytes is how much can be read before the fault strikes: 0 fails the first read, 100
    // stops inside the header page, and PageSize lets the header page through so that the sector's
    // own read fails. slotFreed tells whether the database must have dropped its entry after the
    // failure.
    const struct
    {
        const char* name;
        Op operation;
        uint32_t error;
        uint64_t afterBytes;
        bool slotFreed;
    } cases[] = {
        {"not found", Op::Open, platform::kFileErrorFileNotFound, 0, true},
        {"access denied", Op::Open, platform::kFileErrorAccessDenied, 0, true},
        {"header page unreadable", Op::Read, platform::kFileErrorSharingViolation, 0, true},
        {"header page cut short", Op::Read, platform::kFileErrorSharingViolation, 100, true},
        {"sector unreadable", Op::Read, platform::kFileErrorSharingViolation, DatabaseFileWriter::PageSize, false},
    };
    for (const auto& c : cases) {
        for (const bool synchronous : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (synchronous ? ", synchronous" : ", streamed"));
            AssetDatabase::ResetForTests();
            AssetTypeTable::SetRoutinesForTests(DatabaseFileFaultTypeXml, &CountLoad, &IgnoreUnload);
            Database().GetChannel()->Subscribe("SectorLoaded", &CountSectorLoaded);
            g_loads = 0;
            g_sectorsLoaded = 0;
            // Empties the arena, so that each of the ten runs starts with the same room.
            m_arena.SetUsed(0);
            m_files.Clear();
            m_files.Fail(c.operation, "Database/Level.dx9.database", c.error, c.afterBytes);

            EXPECT_FALSE(Load(synchronous));
            EXPECT_EQ(m_files.GetCalls().front(), "Open Level.dx9.database");
            // When only the sector was unreadable, the header had been read, so a freed entry is
            // not expected and the retry is left out.
            if (!c.slotFreed)
                continue;
            EXPECT_EQ(Database().GetDatabaseCount(), 0);
            // Once the file can be read again, the same name loads.
            m_files.Clear();
            // The failed attempt left both counters at zero, so they need no reset before this
            // load.
            EXPECT_TRUE(Load(synchronous));
        }
    }
}

TEST_F(DatabaseFileFaultTest, AFifoInPlaceOfTheDatabaseFailsItsLoadWithoutWaiting)
{
    const std::string fifo = DatabaseWriter::DatabasePath(m_folder, "Level");
    // The good file from SetUp has to go first, as mkfifo fails on a path that exists.
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool synchronous : {true, false}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "streamed");
        // Opening a FIFO for reading normally blocks until a writer appears, which would hang the
        // test. The watchdog is made anew for each mode, and Stop must return false, meaning that
        // no open was left waiting.
        FifoWatchdog watchdog(fifo);
        EXPECT_FALSE(Load(synchronous));
        EXPECT_FALSE(watchdog.Stop()) << "the stream thread waited in open";
        EXPECT_EQ(Database().GetDatabaseCount(), 0);
    }
}

} // namespace
