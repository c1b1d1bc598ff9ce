/*
 * Runs engine start-up and shutdown against the real asset database and real files in a temporary
 * folder. The fixture makes the folder the root for file access and puts the database in the
 * engine's service table, while the other services remain those of the base fixture. A test writes
 * a registry document into a database file, or leaves the file missing, cut or replaced by a FIFO,
 * and then calls Initialize. Files have to be in place before that call, since start-up is when
 * the engine loads them. The database is a singleton, so it is reset around every test.
 */
#include "support/EngineTestFixture.h"

#include "core/Registry.h"
#include "engine/database/AssetDatabase.h"
#include "platform/os/Files.h"
#include "support/DatabaseWriter.h"
#include "support/FakeClock.h"
#include "support/FifoWatchdog.h"
#include "support/RegistryDocumentWriter.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// Stands for the sound manager's entity; the services never look inside it.
struct SoundEntityStandIn
{
    int unused = 0;
};

// The engine with the real asset database in its service table, started in a data folder
// that holds "Database/Engine.dx9.database".
class EngineDatabaseTest : public EngineTest {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/enginedb-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        platform::Files::SetRoot(m_folder.c_str());
        AssetDatabase::ResetForTests();
        EngineTest::SetUp();
        // Only the address counts: it gives the engine a non-null entity to register and compare,
        // and is never used as a real Entity.
        m_services.m_soundEntity = reinterpret_cast<Entity*>(&m_soundEntity);
        m_slots.Install(&ServiceTable::m_assetsService, &AssetDatabase::Instance());
    }

    // Undoes the set-up from the engine downwards: the engine goes while its database still
    // exists, then the database, then the file root, and the folder last.
    void TearDown() override
    {
        EngineTest::TearDown();
        AssetDatabase::ResetForTests();
        platform::Files::SetRoot(nullptr);
        // With an error code remove_all reports a failure instead of throwing, so a leftover
        // folder does not fail the test.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    std::string m_folder;
    // A member and not a local of SetUp, because the engine holds its address until TearDown.
    SoundEntityStandIn m_soundEntity;
};

TEST_F(EngineDatabaseTest, StartUpLoadsTheEngineDatabaseAndShutdownUnloadsIt)
{
    RegistryDocumentWriter registry;
    registry.AddString(registry.AddKey(registry.RootKey(), "EngineDatabaseTest"), "Origin", "Engine database");
    DatabaseWriter writer;
    writer.AddRegistryAsset(writer.AddSector(), "EngineSettings", registry);
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Engine"));

    ASSERT_TRUE(GetEngine().Initialize());
    AssetDatabase& database = AssetDatabase::Instance();
    EXPECT_TRUE(database.IsSectorLoaded("Engine", 0));
    EXPECT_NE(database.FindAsset("EngineSettings", DatabaseWriter::TypeRegistry), nullptr);
    // Looks in the global registry and not in the asset, which proves that loading the database
    // also merged its values.
    RegistryValue* origin = GetRegistry().FindValue("EngineDatabaseTest", "Origin");
    ASSERT_NE(origin, nullptr);
    EXPECT_STREQ(origin->GetString(), "Engine database");
    EXPECT_GT(GetEngine().GetEngineArena().GetUsed(), 0) << "placed in the engine's arena";

    GetEngine().Shutdown();
    EXPECT_EQ(database.GetDatabaseCount(), 0);
    EXPECT_EQ(database.FindAsset("EngineSettings", DatabaseWriter::TypeRegistry), nullptr);
}

// Opening a FIFO for reading normally blocks until someone opens it for writing. Start-up would
// then hang, so the engine has to turn the file down without waiting; the watchdog tells whether
// it did wait.
TEST_F(EngineDatabaseTest, AFifoInPlaceOfTheEngineDatabaseIsNotWaitedFor)
{
    // WriteDatabase is not used here, and mkfifo does not create parent folders.
    std::filesystem::create_directories(m_folder + "/Database");
    const std::string fifo = DatabaseWriter::DatabasePath(m_folder, "Engine");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoWatchdog watchdog(fifo);
    GetEngine().Initialize();
    EXPECT_FALSE(watchdog.Stop()) << "start-up waited for the FIFO";
    AssetDatabase& database = AssetDatabase::Instance();
    EXPECT_EQ(database.GetDatabaseCount(), 0);
    EXPECT_FALSE(database.IsSectorLoaded("Engine", 0));
    GetEngine().Shutdown();
}

enum class StartFolder { Empty, NoEngineDatabase, TruncatedDatabase, Fifo };

struct StartFolderCase
{
    const char* name;
    StartFolder folder;
    const char* line; // the start of the last line printed; %s stands for the folder
    // Counts every line on stderr during start-up, so an extra message fails the case as well.
    int lines;
};

class EngineStartFolderTest : public EngineDatabaseTest, public ::testing::WithParamInterface<StartFolderCase> { };

TEST_P(EngineStartFolderTest, WithoutTheEngineDatabaseTheRunEndsAfterSayingWhy)
{
    const StartFolderCase& c = GetParam();
    // Only the Empty case lacks the "Database" folder, and that is what selects the "no data"
    // message over the one naming a file.
    if (c.folder != StartFolder::Empty)
        std::filesystem::create_directory(m_folder + "/Database");
    if (c.folder == StartFolder::TruncatedDatabase) {
        RegistryDocumentWriter registry;
        registry.AddFloat(registry.AddKey(registry.RootKey(), "Engine"), "FPSLock", 60.0f);
        DatabaseWriter writer;
        writer.AddRegistryAsset(writer.AddSector(), "EngineSettings", registry);
        ASSERT_TRUE(writer.WriteDatabase(m_folder, "Engine"));
        const std::string path = DatabaseWriter::DatabasePath(m_folder, "Engine");
        // Half a file still opens, so the failure has to be noticed while its contents are read.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    }
    if (c.folder == StartFolder::Fifo) {
        ASSERT_EQ(mkfifo(DatabaseWriter::DatabasePath(m_folder, "Engine").c_str(), 0600), 0);
    }

    ::testing::internal::CaptureStderr();
    // Start-up reports success even without the database. The failure shows in the quit request
    // and the exit code checked below.
    EXPECT_TRUE(GetEngine().Initialize());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    std::string line = c.line;
    // The marker is replaced by hand because the folder's name is not known until the test runs.
    const size_t at = line.find("%s");
    if (at != std::string::npos)
        line.replace(at, 2, m_folder);
    EXPECT_THAT(printed, ::testing::HasSubstr(line));
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), c.lines) << printed;
    EXPECT_FALSE(AssetDatabase::Instance().IsSectorLoaded("Engine", 0));
    // The first frame ends the run, which then ends with exit code 1.
    EXPECT_TRUE(GetEngine().IsQuitRequested());
    EXPECT_EQ(GetEngine().GetExitCode(), 1);
    GetEngine().Shutdown();
}

// The three file cases stop after the colon, leaving the wording of the cause open. NoData
// includes its line break and so fixes the end of the message too.
INSTANTIATE_TEST_SUITE_P(
    Engine, EngineStartFolderTest,
    ::testing::Values(
        // The database names the file and the cause; a folder without data gets the remedy alone.
        StartFolderCase{"NoData", StartFolder::Empty,
                        "voidrunners: no data: %s has no \"Database\" folder; start the game in its data folder\n", 1},
        StartFolderCase{"NoEngineDatabase", StartFolder::NoEngineDatabase,
                        "voidrunners: cannot load database %s/Database/Engine.dx9.database: ", 1},
        StartFolderCase{"TruncatedDatabase", StartFolder::TruncatedDatabase,
                        "voidrunners: cannot load database %s/Database/Engine.dx9.database: ", 1},
        StartFolderCase{"Fifo", StartFolder::Fifo,
                        "voidrunners: cannot load database %s/Database/Engine.dx9.database: ", 1}),
    [](const ::testing::TestParamInfo<StartFolderCase>& info) { return info.param.name; });

TEST_F(EngineDatabaseTest, AFrameLockFromTheDatabaseCannotFreezeTheFirstFrame)
{
    RegistryDocumentWriter registry;
    // At 0.001 frames per second one frame would last 1 / 0.001 = 1000 seconds. The engine has to
    // cut the wait to MaxFrameWaitSeconds.
    registry.AddFloat(registry.AddKey(registry.RootKey(), "Engine"), "FPSLock", 0.001f);
    DatabaseWriter writer;
    writer.AddRegistryAsset(writer.AddSector(), "EngineSettings", registry);
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Engine"));
    // The engine takes its time from this clock, in place before Initialize, so the test need not
    // sit through a real wait.
    SteppingClock clock;
    ScopedClock scoped(clock);
    ASSERT_TRUE(GetEngine().Initialize());
    // Makes sure the value from the file arrived; with the default rate the limit below could hold
    // without being tested.
    ASSERT_FLOAT_EQ(EngineSettings::FPSLock().GetFloat(), 0.001f);

    GetEngine().TickFrameTimer();
    EXPECT_LE(GetEngine().GetIdleSeconds(), Engine::MaxFrameWaitSeconds);
    GetEngine().Shutdown();
}

} // namespace
