/*
 * Writes small database files into a temporary folder, loads them through AssetDatabase and checks
 * assets, events, request statuses and memory. The load and unload routines of one asset type are
 * replaced by recorders that fill g_seen, and so are the channel's sector events. A synchronous
 * load is complete when the call returns. A streamed one is only queued: a stream thread serves
 * it, and the main thread must keep calling ProcessCompletedRequests until the sector is
 * registered, which PumpUntil does. The status tests bypass this and queue open and sector
 * requests directly.
 */
#include "engine/database/AssetDatabase.h"
#include "core/AssetReference.h"
#include "core/MemoryArena.h"
#include "core/Registry.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "platform/os/Files.h"
#include "platform/os/VirtualMemory.h"
#include "support/AllAssetTypes.h"
#include "support/DatabaseWriter.h"
#include "support/FakeFiles.h"
#include "support/RegistryDocumentWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t AssetDatabaseTypeXml = DatabaseWriter::TypeXml;
constexpr uint32_t XmlVersion = DatabaseWriter::XmlVersion;
constexpr uint32_t Page = DatabaseFileWriter::PageSize;

// A committed buffer plus an overflow range reserved for the test alone.
struct TestArena
{
    // The buffer is usable memory at once, while the overflow is only an address range. A size of
    // zero leaves the pointer null, which is how the tests build an arena without overflow room.
    TestArena(size_t bufferSize, size_t overflowSize) : m_bufferSize(bufferSize), m_overflowSize(overflowSize)
    {
        m_buffer = bufferSize > 0 ? platform::AllocateVirtualMemory(bufferSize) : nullptr;
        m_overflow = overflowSize > 0 ? platform::ReserveVirtualMemory(overflowSize) : nullptr;
        m_arena.Init(m_buffer, static_cast<int32_t>(bufferSize), m_overflow, static_cast<int32_t>(overflowSize));
    }
    ~TestArena()
    {
        platform::ReleaseVirtualMemory(m_buffer, m_bufferSize);
        platform::ReleaseVirtualMemory(m_overflow, m_overflowSize);
    }
    // Lets a test write &arena where a MemoryArena pointer is wanted. The address of the TestArena
    // itself would need std::addressof.
    MemoryArena* operator&() { return &m_arena; }

    size_t m_bufferSize;
    size_t m_overflowSize;
    void* m_buffer;
    void* m_overflow;
    MemoryArena m_arena;
};

// What the load and unload routines and the channel saw.
struct Seen
{
    std::vector<std::string> loads; // CPU text of each loaded asset
    std::vector<std::string> gpu; // GPU text of each loaded asset, "" without GPU data
    std::vector<std::string> unloads;
    std::vector<std::string> events; // "SectorLoaded Name 3"
    // Once set it stays set, so one load on another thread is enough to show at the end.
    bool offMainThread = false;
    // SetUp fills this in before the first load; RecordLoad compares against it.
    std::thread::id mainThread;
    // Run inside each load: a lookup made while the sector registers.
    std::string lookupDuringLoad;
    // The first hit of that lookup; later loads leave it alone.
    AssetHandle foundDuringLoad = nullptr;
};
// Global because the routines and event handlers are plain functions without a context argument.
// SetUp replaces it for each test.
Seen g_seen;

// Stops at the first zero byte, so "first" padded to a page reads back as "first". Without a zero
// the whole range is taken, and the search never leaves it.
std::string TextOf(const uint8_t* data, uint32_t size)
{
    if (data == nullptr)
        return "";
    const void* end = std::memchr(data, 0, size);
    return std::string(reinterpret_cast<const char*>(data),
                       end ? static_cast<const uint8_t*>(end) - data : static_cast<ptrdiff_t>(size));
}

void RecordLoad(const AssetData& data)
{
    g_seen.loads.push_back(TextOf(data.m_cpu, data.m_cpuSize));
    // Pushed even when the asset has no GPU data, so that gpu[i] and loads[i] belong to the same
    // asset.
    g_seen.gpu.push_back(TextOf(data.m_gpu, data.m_gpuSize));
    if (std::this_thread::get_id() != g_seen.mainThread)
        g_seen.offMainThread = true;
    // Runs inside the load routine, when the sector's registration is not yet complete, to see
    // which asset a lookup gets at that moment.
    if (!g_seen.lookupDuringLoad.empty() && g_seen.foundDuringLoad == nullptr)
        g_seen.foundDuringLoad =
            AssetDatabase::Instance().FindAsset(g_seen.lookupDuringLoad.c_str(), AssetDatabaseTypeXml);
}

void RecordUnload(const AssetData& data)
{
    // Reads the CPU bytes, so the database must call the unload routine before their memory is
    // given up.
    g_seen.unloads.push_back(TextOf(data.m_cpu, data.m_cpuSize));
}

void OnSectorLoaded(const char* name, int32_t sector)
{
    g_seen.events.push_back("SectorLoaded " + std::string(name) + " " + std::to_string(sector));
}

void OnSectorUnloaded(const char* name, int32_t sector)
{
    g_seen.events.push_back("SectorUnloaded " + std::string(name) + " " + std::to_string(sector));
}

// The CPU bytes of a test asset: its text, zero-padded to size.
std::vector<uint8_t> Text(const std::string& text, size_t size = 0)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Room for a terminator is kept even when size is smaller than the text: Text("a") has 2
    // bytes, Text("a", Page) has 4096.
    bytes.resize(std::max(size, text.size() + 1), 0);
    return bytes;
}

class AssetDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The type table is filled first; the call further down then swaps the routines of the one
        // type used here.
        RegisterAllAssetTypes();
        // An array rather than a pointer to a literal, because mkdtemp writes the final name over
        // the X's.
        char folder[] = "/tmp/assetdb-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        platform::Files::SetRoot(m_folder.c_str());
        // Reset after the root is set, so the database used by the test starts out with the
        // temporary folder.
        AssetDatabase::ResetForTests();
        AssetTypeTable::SetRoutinesForTests(AssetDatabaseTypeXml, &RecordLoad, &RecordUnload);
        g_seen = Seen{};
        g_seen.mainThread = std::this_thread::get_id();
        // Taken from the new database, since a channel fetched before the reset would no longer be
        // the one that sends the events.
        EventChannel* channel = Database().GetChannel();
        ASSERT_NE(channel, nullptr);
        channel->Subscribe("SectorLoaded", &OnSectorLoaded);
        channel->Subscribe("SectorUnloaded", &OnSectorUnloaded);
    }

    void TearDown() override
    {
        // The database goes first, while the replaced routines and the folder are still there.
        AssetDatabase::ResetForTests();
        AssetTypeTable::ResetForTests();
        platform::Files::SetRoot(nullptr);
        // The form with an error code does not throw, so a failed removal cannot break the
        // tear-down.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    static AssetDatabase& Database() { return AssetDatabase::Instance(); }

    // Runs frames until the condition holds; false after the time-out.
    template <typename Condition> static bool PumpUntil(Condition condition, int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The condition is tested before the first frame, so one that already holds processes
        // nothing. The short sleep leaves the stream thread time to work.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Database().ProcessCompletedRequests();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    static int32_t WaitForStatus(uint32_t id)
    {
        int32_t status = 0;
        // Waits while the request is queued or being served. An id that is not known ends the wait
        // at once, and after a time-out the last status comes back, which then fails the caller's
        // comparison.
        PumpUntil([&] {
            status = Database().GetRequestStatus(id);
            return status != StreamThread::StatusQueued && status != StreamThread::StatusServing;
        });
        return status;
    }

    // What a load of the database that fails prints: synchronous, or streamed until no
    // request is left.
    static std::string FailedLoadReport(const char* name, TestArena& arena, bool synchronous, const std::string& what)
    {
        testing::internal::CaptureStderr();
        // The two kinds fail at different moments: a synchronous load returns false, whereas a
        // streamed one returns true because it was queued, and reports while frames run. EXPECT is
        // used since ASSERT cannot stand in a function that returns a value.
        if (synchronous) {
            EXPECT_FALSE(Database().LoadSector(name, &arena, true)) << what;
        } else {
            EXPECT_TRUE(Database().LoadSector(name, &arena, false)) << what;
            EXPECT_TRUE(PumpUntil([] { return Database().GetPendingCount() == 0; })) << what;
        }
        return testing::internal::GetCapturedStderr();
    }

    static bool Saw(const std::string& event)
    {
        return std::count(g_seen.events.begin(), g_seen.events.end(), event) > 0;
    }

    std::string m_folder;
};

TEST_F(AssetDatabaseTest, ResettingTheEventSystemTakesTheDatabaseWithItsChannel)
{
    // A database outliving the hub would hand out the channel the reset freed.
    EXPECT_NE(Database().GetChannel(), nullptr);
    // The reset takes the old channel away, so the next Database() call must bring a database with
    // a new channel, known to the new hub and with its events in place.
    EventSystem::ResetForTests();
    EventChannel* channel = Database().GetChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel, EventSystem::Instance().FindChannel("Database"));
    EXPECT_NE(channel->FindEvent("SectorLoaded"), nullptr);
}

TEST_F(AssetDatabaseTest, StreamsASectorPastTheFirstTablePageAndRegistersItsAssetsInOrder)
{
    // 73 sectors: the last record lies in the table page read from offset 4096.
    DatabaseWriter writer;
    // Page 0 has room for 72 sector records, so the 73rd, with index 72, needs a further table
    // page.
    for (int i = 0; i < 73; ++i)
        writer.AddSector();
    writer.AddAsset(0, AssetDatabaseTypeXml, XmlVersion, "Intro", Text("intro"));
    // Three CPU pages and one GPU page: the stream holds them as CPU, GPU, CPU, CPU.
    writer.AddAsset(72, AssetDatabaseTypeXml, XmlVersion, "First", Text("first", Page));
    // The third asset's CPU data is 16 bytes short of a page, so the three together stay within
    // three pages.
    writer.AddAsset(72, AssetDatabaseTypeXml, XmlVersion, "Second", Text("second", Page));
    writer.AddAsset(72, AssetDatabaseTypeXml, XmlVersion, "Third", Text("third", Page - 16), Text("texture", Page));
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Level"));
    TestArena arena(1 << 20, 1 << 20);

    ASSERT_TRUE(Database().LoadSector("Level", &arena, false));
    // Names are compared without regard to case, so this finds the open database and takes no
    // second slot.
    EXPECT_TRUE(Database().LoadSector("LEVEL", &arena, false)) << "already open";
    EXPECT_EQ(Database().GetDatabaseCount(), 1);
    ASSERT_TRUE(PumpUntil([] { return Saw("SectorLoaded Level 0"); }));
    // Valid indexes are 0 to 72. A wrong index is refused at once, without a request.
    EXPECT_FALSE(Database().LoadSectorPage("Level", 73, &arena, false)) << "past the sector count";
    ASSERT_TRUE(Database().LoadSectorPage("level", 72, &arena, false));
    EXPECT_TRUE(Database().LoadSectorPage("Level", 72, &arena, false)) << "loading already";
    ASSERT_TRUE(PumpUntil([] { return Saw("SectorLoaded Level 72"); }));
    // Further frames after the end would reveal a sector that is registered or announced twice.
    for (int frame = 0; frame < 5; ++frame)
        Database().ProcessCompletedRequests();

    EXPECT_EQ(g_seen.loads, (std::vector<std::string>{"intro", "first", "second", "third"}));
    EXPECT_EQ(g_seen.gpu, (std::vector<std::string>{"", "", "", "texture"}));
    // The reading happens on the stream thread, but the load routines must run on the main thread.
    EXPECT_FALSE(g_seen.offMainThread);
    EXPECT_EQ(g_seen.events, (std::vector<std::string>{"SectorLoaded Level 0", "SectorLoaded Level 72"}));
    EXPECT_EQ(Database().GetPendingCount(), 0u);
    EXPECT_TRUE(Database().LoadSectorPage("Level", 72, &arena, false)) << "already loaded";
    EXPECT_EQ(Database().GetPendingCount(), 0u) << "nothing queued for a loaded sector";

    // Lookup ignores case in the asset name and answers the asset's CPU bytes, which is why the
    // result can be read as text.
    const char* third = static_cast<const char*>(Database().FindAsset("tHIRD", AssetDatabaseTypeXml));
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third, "third");
    EXPECT_STREQ(static_cast<const char*>(Database().FindAsset("SECOND", AssetDatabaseTypeXml)), "second");
    EXPECT_EQ(Database().FindAsset("Second", AssetDatabaseTypeXml + 1), nullptr) << "the type is part of the key";
    EXPECT_EQ(Database().FindAsset("Fourth", AssetDatabaseTypeXml), nullptr);
}

TEST_F(AssetDatabaseTest, PagesInterleaveWhileBothKindsRemain)
{
    struct Case
    {
        uint32_t cpuPages;
        uint32_t gpuPages;
    };
    // With 3 CPU and 1 GPU pages the order is CPU, GPU, CPU, CPU; with 1 and 3 it is CPU, GPU,
    // GPU, GPU. The first two cases have a single kind, the last alternates to the end.
    const Case cases[] = {{2, 0}, {0, 2}, {3, 1}, {1, 3}, {4, 4}};
    DatabaseWriter writer;
    for (const Case& c : cases) {
        const int32_t sector = writer.AddSector();
        const std::string name = "s" + std::to_string(sector);
        // One asset per page of each kind, each page tagged with its kind and number.
        for (uint32_t p = 0; p < std::max(c.cpuPages, c.gpuPages); ++p) {
            // Past the end of its kind an asset gets no bytes at all, and its recorded text is
            // then empty.
            std::vector<uint8_t> cpu =
                p < c.cpuPages ? Text(name + "c" + std::to_string(p), Page) : std::vector<uint8_t>{};
            std::vector<uint8_t> gpu =
                p < c.gpuPages ? Text(name + "g" + std::to_string(p), Page) : std::vector<uint8_t>{};
            writer.AddAsset(sector, AssetDatabaseTypeXml, XmlVersion, name + "_" + std::to_string(p), cpu, gpu);
        }
    }
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Pages"));
    TestArena arena(1 << 20, 1 << 20);
    ASSERT_TRUE(Database().LoadSector("Pages", &arena, true));
    // Starts at 1 because LoadSector has already loaded sector 0.
    for (int32_t s = 1; s < 5; ++s)
        ASSERT_TRUE(Database().LoadSectorPage("Pages", s, &arena, true)) << s;

    std::vector<std::string> expected;
    std::vector<std::string> expectedGpu;
    for (size_t s = 0; s < std::size(cases); ++s)
        for (uint32_t p = 0; p < std::max(cases[s].cpuPages, cases[s].gpuPages); ++p) {
            const std::string name = "s" + std::to_string(s);
            // The tags give each page away: a page read in the wrong order or into the wrong kind
            // would show another number or letter.
            expected.push_back(p < cases[s].cpuPages ? name + "c" + std::to_string(p) : "");
            expectedGpu.push_back(p < cases[s].gpuPages ? name + "g" + std::to_string(p) : "");
        }
    EXPECT_EQ(g_seen.loads, expected);
    EXPECT_EQ(g_seen.gpu, expectedGpu);
}

TEST_F(AssetDatabaseTest, RegistersIncrementallyAsBytesBecomeReady)
{
    // A sector placed by hand: three records whose CPU ranges end at 100, 300 and 500 and
    // whose last also has GPU bytes up to 64.
    SectorRecord record{};
    record.m_assetCount = 3;
    AssetRecord assets[3] = {};
    // Each pair is an offset and a size, so the ranges end at 0 + 100, 100 + 200 and 300 + 200.
    const uint32_t cpuEnds[3][2] = {{0, 100}, {100, 200}, {300, 200}};
    std::vector<uint8_t> cpu(Page, 0);
    for (int i = 0; i < 3; ++i) {
        assets[i].m_type = AssetDatabaseTypeXml;
        assets[i].m_version = XmlVersion;
        assets[i].m_cpuOffset = cpuEnds[i][0];
        assets[i].m_cpuSize = cpuEnds[i][1];
        // A letter at the start of each range, with zeros behind it, makes the recorded text a
        // single character.
        cpu[cpuEnds[i][0]] = static_cast<uint8_t>('a' + i);
    }
    assets[2].m_gpuSize = 64;
    std::vector<uint8_t> gpu(Page, 'g');
    SectorRuntime sector;
    sector.m_record = &record;
    sector.m_placement.m_assets = assets;
    sector.m_placement.m_cpuData = cpu.data();
    sector.m_placement.m_cpuSize = Page;
    sector.m_placement.m_gpuStaging = gpu.data();
    sector.m_placement.m_gpuSize = Page;

    struct Step
    {
        uint32_t cpuReady;
        uint32_t gpuReady;
        bool all;
        size_t loadsSoFar;
    };
    const Step steps[] = {
        {95, 0, false, 0}, // fewer than 32 x 3 bytes: nothing happens
        {150, 0, false, 1}, // the first record's range is in
        {299, 0, false, 1}, // the second ends at 300
        {500, 0, false, 2}, // the third waits for its GPU bytes
        {500, 64, true, 3},
    };
    // Carries the position from call to call, so a record registered in one step is not registered
    // again in the next.
    int32_t resume = 0;
    for (const Step& step : steps) {
        // True only once the last record is in. A record waits for the end of its range: at 299
        // bytes the second one still lacks a byte.
        EXPECT_EQ(Database().RegisterSectorAssets(&sector, step.cpuReady, &resume, step.gpuReady), step.all)
            << step.cpuReady;
        EXPECT_EQ(g_seen.loads.size(), step.loadsSoFar) << step.cpuReady;
    }
    EXPECT_EQ(g_seen.loads, (std::vector<std::string>{"a", "b", "c"}));

    g_seen.loads.clear();
    // Without a resume position the byte counts are not consulted, so the three records are
    // registered from the start even with both counts at 0.
    EXPECT_TRUE(Database().RegisterSectorAssets(&sector, 0, nullptr, 0)) << "the synchronous form takes all";
    EXPECT_EQ(g_seen.loads.size(), 3u);
}

TEST_F(AssetDatabaseTest, LookupsFollowTheLoadedListAndSkipOtherVersions)
{
    // Three sectors hold an asset of the same name and type, so the text found tells which sector
    // answered.
    DatabaseWriter writer;
    const int32_t a = writer.AddSector();
    const int32_t b = writer.AddSector();
    const int32_t c = writer.AddSector();
    writer.AddAsset(a, AssetDatabaseTypeXml, XmlVersion, "Shared", Text("shared in a"));
    writer.AddAsset(b, AssetDatabaseTypeXml, XmlVersion, "Shared", Text("shared in b"));
    // This record carries a version other than the one the type expects.
    writer.AddAsset(b, AssetDatabaseTypeXml, XmlVersion + 1, "Newer", Text("newer"));
    writer.AddAsset(c, AssetDatabaseTypeXml, XmlVersion, "Shared", Text("shared in c"));
    // A full index with no empty entry: absent keys must still end their probe.
    writer.SetIndexEntries(c, 1);
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Dup"));
    TestArena arena(1 << 20, 1 << 20);

    ASSERT_TRUE(Database().LoadSector("Dup", &arena, true));
    // Only sector 0 is loaded when the database has just been opened.
    EXPECT_STREQ(static_cast<const char*>(Database().FindAsset("shared", AssetDatabaseTypeXml)), "shared in a");

    // While sector b registers, its own asset comes first.
    g_seen.lookupDuringLoad = "Shared";
    ASSERT_TRUE(Database().LoadSectorPage("Dup", b, &arena, true));
    EXPECT_STREQ(static_cast<const char*>(g_seen.foundDuringLoad), "shared in b");
    EXPECT_EQ(Database().FindAsset("Newer", AssetDatabaseTypeXml), nullptr)
        << "a record of another version is invisible";
    ASSERT_TRUE(Database().LoadSectorPage("Dup", c, &arena, true));
    EXPECT_EQ(Database().FindAsset("Absent", AssetDatabaseTypeXml), nullptr);

    // Unloading a moves the last loaded sector (c) into its place, ahead of b.
    Database().UnloadSectorPage("Dup", a);
    // Unloading one sector runs the unload routine for its own asset and leaves the database open.
    EXPECT_EQ(g_seen.unloads, (std::vector<std::string>{"shared in a"}));
    EXPECT_TRUE(Saw("SectorUnloaded Dup 0"));
    ASSERT_EQ(Database().GetLoadedSectorCount(), 2);
    // The gap is filled from the end instead of shifting the list, so the order changes from a, b,
    // c to c, b. As lookups follow the list, the answer for "Shared" changes with it.
    EXPECT_EQ(Database().GetLoadedSector(0)->m_sectorIndex, c);
    EXPECT_STREQ(static_cast<const char*>(Database().FindAsset("Shared", AssetDatabaseTypeXml)), "shared in c");

    // Closing the database unloads the sectors still loaded and frees its slot.
    Database().UnloadSector("DUP");
    EXPECT_EQ(Database().GetDatabaseCount(), 0);
    EXPECT_EQ(Database().GetLoadedSectorCount(), 0);
    EXPECT_EQ(Database().FindAsset("Shared", AssetDatabaseTypeXml), nullptr);
    EXPECT_TRUE(Saw("SectorUnloaded Dup 1") && Saw("SectorUnloaded Dup 2"));
    // One from a, one from c and two from b: the record of another version is invisible to lookups
    // but still passes through the unload routine.
    EXPECT_EQ(g_seen.unloads.size(), 4u);

    // The file can be opened again afterwards.
    ASSERT_TRUE(Database().LoadSector("Dup", &arena, true));
    EXPECT_STREQ(static_cast<const char*>(Database().FindAsset("Shared", AssetDatabaseTypeXml)), "shared in a");
}

TEST_F(AssetDatabaseTest, EngineDatabaseLoadsSynchronouslyIntoAnEngineShapedArena)
{
    RegistryDocumentWriter registry;
    // A registry document with one key and one string, stored in the database as an asset of its
    // own.
    registry.AddString(registry.AddKey(registry.RootKey(), "AssetDatabaseTest"), "Loaded", "from Engine");
    DatabaseWriter writer;
    writer.AddRegistryAsset(writer.AddSector(), "Engine", registry);
    // Three CPU pages are 12 KB of the 128 KB buffer; the GPU page goes to the overflow range.
    writer.AddAsset(0, AssetDatabaseTypeXml, XmlVersion, "EngineAsset", Text("engine", 3 * Page), Text("gpu", Page));
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Engine"));
    // 128 KB committed plus 640 KB of reserved range, as the engine sets it up.
    TestArena arena(128 * 1024, 640 * 1024);

    ASSERT_TRUE(Database().LoadSector("Engine", &arena, true));
    EXPECT_EQ(g_seen.events, (std::vector<std::string>{"SectorLoaded Engine 0"}));
    EXPECT_STREQ(static_cast<const char*>(Database().FindAsset("engineasset", AssetDatabaseTypeXml)), "engine");
    // Loading a registry asset also enters its values into the global registry, where they are
    // found by key and name.
    RegistryValue* value = GetRegistry().FindValue("AssetDatabaseTest", "Loaded");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->GetString(), "from Engine");
    EXPECT_NE(Database().FindAsset("Engine", DatabaseWriter::TypeRegistry), nullptr);
}

TEST_F(AssetDatabaseTest, DatabaseSlotsAndNames)
{
    DatabaseWriter writer;
    // One empty sector is enough, since this test is about names and slots.
    writer.AddSector();
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(writer.WriteDatabase(m_folder, "Db" + std::to_string(i)));
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Sub/Inner name"));
    TestArena arena(1 << 20, 1 << 20);

    // Refused are an empty name, steps to a parent folder with either slash, a leading slash, a
    // wildcard, a colon, a control character and a name of 64 characters.
    const std::string refused[] = {"",      "../Db0", "..\\Db0", "Sub/../Db0", "/Db0",
                                   "\\Db0", "Db0*",   "Db:0",    "Db0\n",      std::string(64, 'D')};
    for (const std::string& name : refused) {
        EXPECT_FALSE(Database().LoadSector(name.c_str(), &arena, true)) << name;
        EXPECT_FALSE(Database().LoadSector(name.c_str(), &arena, false)) << name;
    }
    // A refused name must not occupy one of the eight slots, not even for a streamed load.
    EXPECT_EQ(Database().GetDatabaseCount(), 0);
    EXPECT_TRUE(Database().LoadSector("Sub\\Inner name", &arena, true)) << "separators and spaces are allowed";
    Database().UnloadSector("Sub\\Inner name");
    // Drops the events of the database just tried, so the count at the end covers the numbered
    // ones alone.
    g_seen.events.clear();

    // Even numbers load synchronously and odd ones are streamed, so both kinds share the slots.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Database().LoadSector(("Db" + std::to_string(i)).c_str(), &arena, i % 2 == 0)) << i;
    EXPECT_FALSE(Database().LoadSector("Db8", &arena, true)) << "a ninth database";
    // An open database needs no new slot, so this succeeds although all eight are taken.
    EXPECT_TRUE(Database().LoadSector("db7", &arena, true)) << "already open";
    ASSERT_TRUE(PumpUntil([] { return Database().GetLoadedSectorCount() == 8; }));

    // A failed open frees its slot: the retry is a new open, not "already open".
    Database().UnloadSector("Db3");
    // The streamed load is accepted and takes the slot that Db3 gave up. The count is 8 until the
    // failure is processed, then 7.
    EXPECT_TRUE(Database().LoadSector("Missing", &arena, false));
    EXPECT_EQ(Database().GetDatabaseCount(), 8);
    ASSERT_TRUE(PumpUntil([] { return Database().GetDatabaseCount() == 7; }));
    // A sector can be loaded only from an open database, and after the failure "Missing" is not
    // open.
    EXPECT_FALSE(Database().LoadSectorPage("Missing", 0, &arena, true));
    EXPECT_FALSE(Database().LoadSector("Missing", &arena, true));
    EXPECT_EQ(Database().GetDatabaseCount(), 7);
    EXPECT_EQ(g_seen.events.size(), 8u + 1u) << "eight loads and one unload, no event for the failure";
}

TEST_F(AssetDatabaseTest, RingRefusesTheSixteenthWaitingRequest)
{
    // The first request's open waits, and holds the thread, until the test lets it go.
    ASSERT_TRUE(DatabaseWriter::WriteBytes(m_folder, "Blocked", {}));
    // While the open is held, the stream thread cannot take further requests, so the ring fills at
    // a known rate.
    FakeFiles fake;
    fake.HoldOpens("Blocked.dx9.database");
    // Lets the held open go also when the test fails early, before the database is reset.
    struct Release
    {
        FakeFiles& fake;
        ~Release()
        {
            fake.ReleaseOpens();
            AssetDatabase::ResetForTests();
        }
    } release{fake};
    TestArena arena(1 << 20, 0);
    // Each request writes to a file and a header pointer of its own, so requests that wait
    // together do not share a target.
    DatabaseFile files[20];
    uint8_t* headers[20] = {};
    // Returns the id of the request, or 0 when the ring has no room.
    auto open = [&](int i, const char* name) {
        OpenRequest request;
        std::strcpy(request.m_name, name);
        request.m_headerPage = &headers[i];
        request.m_arena = &arena;
        request.m_file = &files[i].m_file;
        return Database().QueueOpenRequest(request);
    };

    // Ids start at 1, which leaves 0 free to mean "no request".
    EXPECT_EQ(Database().GetRequestStatus(0), StreamThread::StatusNone);
    std::vector<uint32_t> ids;
    ids.push_back(open(0, "Blocked"));
    for (int i = 1; i < 15; ++i)
        ids.push_back(open(i, "Absent"));
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], i + 1);
    EXPECT_EQ(open(15, "Absent"), 0u) << "15 requests wait";
    // The refused request must not have disturbed the last accepted one.
    EXPECT_EQ(Database().GetRequestStatus(ids[14]), StreamThread::StatusQueued);
    EXPECT_EQ(Database().GetRequestStatus(99), StreamThread::StatusNone) << "never issued";

    // Let the open through: an empty file is a read error.
    fake.ReleaseOpens();
    // A file of zero bytes cannot supply the header page. The same status is expected for
    // "Absent", which does not exist.
    EXPECT_EQ(WaitForStatus(ids[0]), StreamThread::StatusReadError);
    EXPECT_EQ(WaitForStatus(ids[14]), StreamThread::StatusReadError);

    // 16 further requests served: the first id's entry has been reused.
    for (int i = 0; i < 16; ++i) {
        // Reuses files 15 to 19 in turn. As each request is awaited before the next, the ring
        // cannot fill up here.
        const uint32_t id = open(15 + i % 5, "Absent");
        ASSERT_NE(id, 0u);
        WaitForStatus(id);
    }
    // Statuses are kept for a limited number of requests, so an old id is answered like one that
    // was never issued.
    EXPECT_EQ(Database().GetRequestStatus(ids[0]), StreamThread::StatusNone);
}

// Serves one open or sector request of a file's bytes directly and returns its status.
class AssetDatabaseStatusTest : public AssetDatabaseTest {
protected:
    // Overwrites the same file each time, and lets the open fill the fixture's m_file, which a
    // following sector request uses.
    int32_t OpenStatus(const std::vector<uint8_t>& bytes, MemoryArena* arena)
    {
        EXPECT_TRUE(DatabaseWriter::WriteBytes(m_folder, "Status", bytes));
        OpenRequest request;
        std::strcpy(request.m_name, "Status");
        request.m_headerPage = &m_file.m_headerPage;
        request.m_arena = arena;
        request.m_file = &m_file.m_file;
        return WaitForStatus(Database().QueueOpenRequest(request));
    }

    int32_t SectorStatus(const std::vector<uint8_t>& bytes, int32_t sector, MemoryArena* openArena,
                         MemoryArena* sectorArena)
    {
        // The sector request needs the opened file and its header page, so the open has to succeed
        // first.
        const int32_t open = OpenStatus(bytes, openArena);
        // The offset of 100 marks a failed open, so it is not mistaken for a status of the sector
        // request.
        if (open != StreamThread::StatusDone)
            return 100 + open;
        SectorRequest request;
        std::strcpy(request.m_name, "Status");
        request.m_file = &m_file.m_file;
        request.m_sectorIndex = sector;
        request.m_headerPage = m_file.m_headerPage;
        request.m_arena = sectorArena;
        request.m_placement = &m_placement;
        return WaitForStatus(Database().QueueSectorRequest(request));
    }

    DatabaseFile m_file;
    SectorPlacement m_placement;
};

TEST_F(AssetDatabaseStatusTest, OpenStatuses)
{
    DatabaseWriter writer;
    for (int i = 0; i < 73; ++i)
        writer.AddSector();
    // Write uses the words set last: 3 and 9 make a header that is refused, 3 and 10 one that is
    // accepted.
    writer.SetHeaderWords(3, 9);
    const std::vector<uint8_t> badHeader = writer.Write();
    writer.SetHeaderWords(3, 10);
    const std::vector<uint8_t> good = writer.Write();
    // Only page 0 is kept. The header itself is good, but the table page that 73 sectors need is
    // missing.
    std::vector<uint8_t> noTablePage(good.begin(), good.begin() + Page);

    TestArena roomy(1 << 20, 0);
    TestArena onePage(Page, 0);
    EXPECT_EQ(OpenStatus(good, &roomy), StreamThread::StatusDone);
    EXPECT_EQ(roomy.m_arena.GetUsed(), static_cast<int32_t>(2 * Page)) << "page 0 and one table page";
    EXPECT_EQ(OpenStatus(badHeader, &roomy), StreamThread::StatusBadHeader);
    EXPECT_EQ(OpenStatus(noTablePage, &roomy), StreamThread::StatusReadError);
    // One page takes page 0 and leaves nothing for the table page. The file is good, so the status
    // names the arena.
    EXPECT_EQ(OpenStatus(good, &onePage), StreamThread::StatusArenaFull);
    EXPECT_EQ(OpenStatus(std::vector<uint8_t>(good.begin(), good.begin() + 100), &roomy),
              StreamThread::StatusReadError);

    // 72 sectors read page 0 alone.
    DatabaseWriter fits;
    for (int i = 0; i < 72; ++i)
        fits.AddSector();
    // The arena has exactly one page, so success shows that 72 sectors need no table page.
    TestArena exact(Page, 0);
    EXPECT_EQ(OpenStatus(fits.Write(), &exact), StreamThread::StatusDone);

    // A header that fails reaches no event through the database either.
    ASSERT_TRUE(DatabaseWriter::WriteBytes(m_folder, "BadHeader", badHeader));
    EXPECT_FALSE(Database().LoadSector("BadHeader", &roomy, true));
    // The streamed load is accepted first and fails later; when the count is back at 0, the
    // failure has been processed.
    EXPECT_TRUE(Database().LoadSector("BadHeader", &roomy, false));
    ASSERT_TRUE(PumpUntil([] { return Database().GetDatabaseCount() == 0; }));
    EXPECT_TRUE(g_seen.events.empty());
}

TEST_F(AssetDatabaseStatusTest, DamagedSectorsFailWithTheirStatus)
{
    DatabaseWriter writer;
    const int32_t s = writer.AddSector();
    writer.AddAsset(s, AssetDatabaseTypeXml, XmlVersion, "A", Text("a", 2 * Page), Text("g", Page));
    writer.AddAsset(s, AssetDatabaseTypeXml, XmlVersion, "B", Text("b", Page));
    // Receives the offsets of each sector's parts in the file, so that a case can damage one field
    // precisely.
    std::vector<DatabaseFileWriter::SectorLayout> layout;
    const std::vector<uint8_t> good = writer.Write(&layout);
    const DatabaseFileWriter::SectorLayout& l = layout[0];
    // Changes four bytes in a fresh copy, so each case has a single fault and the good bytes stay
    // as they are.
    auto patched = [&](uint64_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[at], &value, sizeof(value));
        return bytes;
    };

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t bufferSize;
        size_t overflowSize;
        int32_t status;
    };
    // The first 8 bytes of the stream are left alone and the rest is altered, so the fault is met
    // while the data is being read.
    std::vector<uint8_t> corrupt = good;
    for (uint64_t i = l.m_dataOffset + 8; i < l.m_dataOffset + l.m_dataSize; ++i)
        corrupt[i] ^= 0x5A;
    // The arena cases are sized to fail clearly: 1000 pages are 4,096,000 bytes, against 1,048,576
    // in the buffer or the overflow. The index case patches the second word of the 8-byte entry at
    // key & mask for "A"; the records are 0 and 1, so 2 lies past them.
    const Case cases[] = {
        {"good", good, 1 << 20, 1 << 20, StreamThread::StatusDone},
        {"CPU range past the data", patched(l.m_directoryOffset + 20, 3 * Page), 1 << 20, 1 << 20,
         StreamThread::StatusReadError},
        {"GPU range past the data", patched(l.m_directoryOffset + 24, Page + 1), 1 << 20, 1 << 20,
         StreamThread::StatusReadError},
        {"index names a record past the count",
         patched(l.m_indexOffset + 4 + 8 * ((DatabaseFileWriter::AssetKey("A", AssetDatabaseTypeXml) & l.m_indexMask)),
                 2),
         1 << 20, 1 << 20, StreamThread::StatusReadError},
        {"directory past the end of the file", patched(l.m_recordOffset, 1u << 30), 1 << 20, 1 << 20,
         StreamThread::StatusReadError},
        {"stream cut short",
         std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(l.m_dataOffset + 20)), 1 << 20,
         1 << 20, StreamThread::StatusReadError},
        {"damaged stream", corrupt, 1 << 20, 1 << 20, StreamThread::StatusReadError},
        {"more CPU pages than the buffer", patched(l.m_recordOffset + 24, 1000), 1 << 20, 1 << 20,
         StreamThread::StatusArenaFull},
        {"a huge index", patched(l.m_recordOffset + 16, 0xFFFFFFFFu), 1 << 20, 1 << 20, StreamThread::StatusArenaFull},
        {"no overflow room", good, 1 << 20, 0, StreamThread::StatusOverflowFull},
        {"more GPU pages than the overflow", patched(l.m_recordOffset + 28, 1000), 1 << 20, 1 << 20,
         StreamThread::StatusOverflowFull},
    };
    for (const Case& c : cases) {
        // A new arena for each case, so that the room used by one does not decide the status of
        // the next.
        TestArena arena(c.bufferSize, c.overflowSize);
        EXPECT_EQ(SectorStatus(c.bytes, 0, &arena, &arena), c.status) << c.what;
        // The file object is shared by the cases and has to be closed before the next open.
        m_file.m_file.Close();
    }
    TestArena arena(1 << 20, 1 << 20);
    EXPECT_EQ(SectorStatus(good, 1, &arena, &arena), StreamThread::StatusReadError) << "index past the count";
}

TEST_F(AssetDatabaseTest, ADamagedSectorLosesNothingElse)
{
    DatabaseWriter writer;
    writer.AddAsset(writer.AddSector(), AssetDatabaseTypeXml, XmlVersion, "Kept", Text("kept"));
    writer.AddAsset(writer.AddSector(), AssetDatabaseTypeXml, XmlVersion, "Broken", Text("broken"));
    writer.AddAsset(writer.AddSector(), AssetDatabaseTypeXml, XmlVersion, "Later", Text("later"));
    std::vector<DatabaseFileWriter::SectorLayout> layout;
    std::vector<uint8_t> bytes = writer.Write(&layout);
    // Two pages, in a sector whose CPU data takes one.
    const uint32_t pastTheData = 2 * Page;
    std::memcpy(&bytes[layout[1].m_directoryOffset + 20], &pastTheData, 4);
    ASSERT_TRUE(DatabaseWriter::WriteBytes(m_folder, "Mixed", bytes));
    TestArena arena(1 << 20, 1 << 20);

    ASSERT_TRUE(Database().LoadSector("Mixed", &arena, true));
    EXPECT_FALSE(Database().LoadSectorPage("Mixed", 1, &arena, true));
    // The same broken sector again, streamed this time: the call succeeds because the request was
    // queued, and the failure comes later.
    ASSERT_TRUE(Database().LoadSectorPage("Mixed", 1, &arena, false));
    ASSERT_TRUE(Database().LoadSectorPage("Mixed", 2, &arena, false));
    // Sector 2 waits behind the broken one, so its arrival shows that the failure did not hold up
    // the queue.
    ASSERT_TRUE(PumpUntil([] { return Saw("SectorLoaded Mixed 2"); }));
    EXPECT_FALSE(Saw("SectorLoaded Mixed 1"));
    EXPECT_FALSE(Database().IsSectorLoaded("Mixed", 1));
    EXPECT_EQ(g_seen.loads, (std::vector<std::string>{"kept", "later"}));
    // The sector loaded before the failure keeps its assets and can still be looked up.
    EXPECT_STREQ(static_cast<const char*>(Database().FindAsset("Kept", AssetDatabaseTypeXml)), "kept");
    EXPECT_EQ(Database().FindAsset("Broken", AssetDatabaseTypeXml), nullptr);
}

TEST_F(AssetDatabaseTest, AssetReferencesInDocumentsResolveThroughTheDatabase)
{
    DatabaseWriter writer;
    // The asset's own name contains a dot. In a reference the last part is the type, so
    // "Pack.Target.XML" means the asset "Pack.Target" of type XML.
    writer.AddAsset(writer.AddSector(), AssetDatabaseTypeXml, XmlVersion, "Pack.Target", Text("target"));
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Refs"));
    TestArena arena(1 << 20, 1 << 20);

    EXPECT_EQ(FindAssetByReference("Pack.Target.XML"), nullptr) << "nothing loaded yet";
    ASSERT_TRUE(Database().LoadSector("Refs", &arena, true));
    EXPECT_STREQ(static_cast<const char*>(FindAssetByReference("pack.target.xml")), "target");
    // The name exists, but not as an asset of this type.
    EXPECT_EQ(FindAssetByReference("Pack.Target.Lua"), nullptr);
    Database().UnloadSector("Refs");
    // References are resolved at the time of the call, so after the unload the same text finds
    // nothing.
    EXPECT_EQ(FindAssetByReference("Pack.Target.XML"), nullptr);
    AssetDatabase::ResetForTests();
    EXPECT_EQ(FindAssetByReference("Pack.Target.XML"), nullptr) << "no database object: no asset";
}

TEST_F(AssetDatabaseTest, AssetsRegisteredBeforeASectorFailsAreUnloadedAgain)
{
    // Sector 1: a small asset in the first CPU page, then megabytes of GPU data whose stream
    // is cut short at the end, so the first asset registers while the rest still streams.
    std::vector<uint8_t> bulk(4u << 20);
    // A fixed start value makes the bytes the same in each run. They look random, so the stream
    // stays about as long as the data and takes a while to read.
    uint32_t state = 1;
    for (uint8_t& byte : bulk) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    DatabaseWriter writer;
    writer.AddSector();
    const int32_t s = writer.AddSector();
    writer.AddAsset(s, AssetDatabaseTypeXml, XmlVersion, "Early", Text("early"));
    writer.AddAsset(s, AssetDatabaseTypeXml, XmlVersion, "Bulk", Text("bulk"), bulk);
    std::vector<DatabaseFileWriter::SectorLayout> layout;
    std::vector<uint8_t> bytes = writer.Write(&layout);
    // Takes 1000 bytes from the end of the stream, so the failure comes after most of the data has
    // been read.
    bytes.resize(layout[1].m_dataOffset + layout[1].m_dataSize - 1000);
    ASSERT_TRUE(DatabaseWriter::WriteBytes(m_folder, "Cut", bytes));
    constexpr int Attempts = 40;
    // Overflow for forty attempts of 4 MB plus a page each, about 160 MB. It is only reserved, so
    // this costs address space, not memory.
    TestArena arena(1 << 20, Attempts * (bulk.size() + Page));
    ASSERT_TRUE(Database().LoadSector("Cut", &arena, true));

    // Whether the first asset registers before the failure depends on timing; each attempt
    // must end with nothing of the sector left registered either way.
    bool registeredEarly = false;
    for (int attempt = 0; attempt < Attempts && !registeredEarly; ++attempt) {
        g_seen.loads.clear();
        g_seen.unloads.clear();
        ASSERT_TRUE(Database().LoadSectorPage("Cut", s, &arena, false));
        // Pumps without a sleep, unlike PumpUntil, to look as often as possible between the first
        // registration and the failure.
        while (Database().GetPendingCount() > 0) {
            Database().ProcessCompletedRequests();
            // Loaded but not yet unloaded means that the first asset was registered while its
            // sector was still streaming.
            if (!g_seen.loads.empty() && g_seen.unloads.empty())
                registeredEarly = true;
        }
        // Both lists are empty if the failure came first; otherwise each asset that was loaded has
        // been unloaded again.
        EXPECT_EQ(g_seen.unloads, g_seen.loads) << attempt;
        EXPECT_FALSE(Database().IsSectorLoaded("Cut", s));
        EXPECT_EQ(Database().FindAsset("Early", AssetDatabaseTypeXml), nullptr);
    }
    // Guards the test itself: if the early case never occurred, the comparisons above would have
    // proved nothing.
    EXPECT_TRUE(registeredEarly) << "no attempt registered an asset before the failure";
    EXPECT_FALSE(Saw("SectorLoaded Cut 1"));
}

} // namespace

namespace {

// Pages of a range that are in memory.
size_t ResidentPages(void* base, size_t size)
{
    // mincore writes one byte for each page. The range has to start on a page boundary, which
    // holds for the reserved overflow.
    std::vector<unsigned char> pages(size / Page);
    // An error answers the largest value, so a failed query cannot pass for "no pages in memory".
    if (mincore(base, size, pages.data()) != 0)
        return SIZE_MAX;
    // The lowest bit says whether the page is in memory; the other bits are not considered.
    return static_cast<size_t>(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }));
}

TEST_F(AssetDatabaseTest, AFailedLoadReportsItselfFreesItsSlotAndGivesItsArenaBack)
{
    DatabaseWriter writer;
    writer.AddAsset(writer.AddSector(), AssetDatabaseTypeXml, XmlVersion, "A", Text("a", 2 * Page), Text("g", Page));
    std::vector<DatabaseFileWriter::SectorLayout> layout;
    const std::vector<uint8_t> good = writer.Write(&layout);
    writer.SetHeaderWords(3, 9);
    const std::vector<uint8_t> badHeader = writer.Write();
    std::vector<uint8_t> damaged = good;
    for (uint64_t i = layout[0].m_dataOffset + 8; i < layout[0].m_dataOffset + layout[0].m_dataSize; ++i)
        damaged[i] ^= 0x5A;
    const std::vector<uint8_t> cutHeader(good.begin(), good.begin() + 100);
    const std::vector<uint8_t> cutStream(good.begin(),
                                         good.begin() + static_cast<ptrdiff_t>(layout[0].m_dataOffset + 20));

    // Another user holds the first 48 bytes of each arena. With them the header page ends
    // at 4144: 8192 bytes leave no room for the directory, 12288 none for the CPU pages.
    constexpr int32_t Held = 48;
    struct Case
    {
        const char* what;
        const std::vector<uint8_t>* bytes; // null: no file
        size_t bufferSize;
        size_t overflowSize;
        const char* cause; // in the report
    };
    // In numbers: 8192 bytes leave 4048 behind the header page. 12288 leave 8144, already short of
    // the 8192 that the two CPU pages need. A 4096 byte buffer cannot even take the header page
    // after the 48 held bytes.
    const Case cases[] = {
        {"missing file", nullptr, 1 << 20, 1 << 20, "not found"},
        {"bad header", &badHeader, 1 << 20, 1 << 20, "not a database"},
        {"cut inside the header page", &cutHeader, 1 << 20, 1 << 20, "ends"},
        {"cut inside the sector's data", &cutStream, 1 << 20, 1 << 20, "ends"},
        {"damaged sector data", &damaged, 1 << 20, 1 << 20, "damaged"},
        {"no room for the header page", &good, 4096, 1 << 20, "no room"},
        {"no room for the directory", &good, 8192, 1 << 20, "no room"},
        {"no room for the CPU pages", &good, 12288, 1 << 20, "no room"},
        {"no room for the GPU staging", &good, 1 << 20, 0, "no room"},
    };
    const std::string path = "Database/Db.dx9.database";
    for (const Case& c : cases) {
        // Each cause is tried both ways, because the two kinds of load report from different
        // places.
        for (const bool synchronous : {true, false}) {
            const std::string what = std::string(c.what) + (synchronous ? " (synchronous)" : " (streamed)");
            const std::filesystem::path file = DatabaseWriter::DatabasePath(m_folder, "Db");
            // The round before left a good file here, which would hide the missing-file case.
            std::filesystem::remove(file);
            // The folder is there: only the file is missing.
            std::filesystem::create_directories(file.parent_path());
            if (c.bytes != nullptr) {
                ASSERT_TRUE(DatabaseWriter::WriteBytes(m_folder, "Db", *c.bytes));
            }
            TestArena arena(c.bufferSize, c.overflowSize);
            arena.m_arena.SetUsed(Held);

            const std::string report = FailedLoadReport("Db", arena, synchronous, what);
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the report begins with the program's name.
            EXPECT_EQ(report.rfind("voidrunners: ", 0), 0u) << what << ": " << report;
            // The first line break must be the last character, which allows exactly one line.
            EXPECT_EQ(report.find('\n'), report.size() - 1) << what << ": one line: " << report;
            EXPECT_NE(report.find(path), std::string::npos) << what << ": " << report;
            EXPECT_NE(report.find(c.cause), std::string::npos) << what << ": " << report;

            EXPECT_EQ(Database().GetDatabaseCount(), 0) << what << ": the slot is free";
            // Both parts of the arena are back at their state before the load, whichever step
            // failed.
            EXPECT_EQ(arena.m_arena.GetUsed(), Held) << what;
            EXPECT_EQ(arena.m_arena.GetOverflowUsed(), 0) << what;
            if (c.overflowSize > 0) {
                EXPECT_EQ(ResidentPages(arena.m_overflow, c.overflowSize), 0u) << what << ": staging decommitted";
            }

            // The same load with a good file and room enough now loads.
            ASSERT_TRUE(DatabaseWriter::WriteBytes(m_folder, "Db", good));
            // A second, larger arena, since the first may be the very cause of the failure.
            TestArena roomy(1 << 20, 1 << 20);
            g_seen.loads.clear();
            EXPECT_TRUE(Database().LoadSector("Db", &roomy, synchronous)) << what;
            // Returns at once after a synchronous load and runs frames for a streamed one, so both
            // share the checks.
            EXPECT_TRUE(PumpUntil([] { return Database().IsSectorLoaded("Db", 0); })) << what;
            EXPECT_EQ(g_seen.loads, std::vector<std::string>{"a"}) << what;
            // Frees the slot for the next round, which expects a count of 0, before the arena goes
            // out of scope.
            Database().UnloadSector("Db");
        }
    }
    // Nine causes tried two ways make 18 good loads, and as many events.
    EXPECT_EQ(std::count(g_seen.events.begin(), g_seen.events.end(), "SectorLoaded Db 0"),
              static_cast<ptrdiff_t>(2 * std::size(cases)))
        << "only the good loads are announced";
}

TEST_F(AssetDatabaseTest, AStartFolderWithoutADatabaseFolderSaysWhereToStartTheGameInOneLine)
{
    // No database has been written in this test, so the temporary folder is empty. The report
    // names the folder itself and not the file that was asked for.
    for (const bool synchronous : {true, false}) {
        const char* what = synchronous ? "synchronous" : "streamed";
        TestArena arena(1 << 20, 1 << 20);
        // Compares the complete text, so a second line or an additional message would fail.
        EXPECT_EQ(FailedLoadReport("Db", arena, synchronous, what),
                  "voidrunners: no data: " + m_folder +
                      " has no \"Database\" folder; start the game in its data folder\n")
            << what;
        EXPECT_EQ(Database().GetDatabaseCount(), 0) << what << ": the slot is free";
        EXPECT_EQ(arena.m_arena.GetUsed(), 0) << what;
    }
}

TEST_F(AssetDatabaseTest, AStreamedSectorFinishesAfterManyLaterRequests)
{
    DatabaseWriter writer;
    writer.AddAsset(writer.AddSector(), AssetDatabaseTypeXml, XmlVersion, "First", Text("first"));
    // Eight GPU pages give the sector staging memory whose release can be checked at the end.
    writer.AddAsset(writer.AddSector(), AssetDatabaseTypeXml, XmlVersion, "Second", Text("second", Page),
                    Text("gpu", 8 * Page));
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Db"));
    TestArena arena(1 << 20, 1 << 20);
    ASSERT_TRUE(Database().LoadSector("Db", &arena, true));

    // The sector streams and is done before the main thread looks again; meanwhile the ring
    // serves more than 16 other requests.
    ASSERT_TRUE(Database().LoadSectorPage("Db", 1, &arena, false));
    // Each failed load uses a request of its own, so the 20 of them push the sector's entry out of
    // the 16 kept statuses. Its completion must not depend on that entry.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(Database().LoadSector("Missing", &arena, true));
    // A single frame has to be enough, as the sector's data has long arrived.
    Database().ProcessCompletedRequests();

    EXPECT_TRUE(Saw("SectorLoaded Db 1"));
    EXPECT_TRUE(Database().IsSectorLoaded("Db", 1));
    EXPECT_STREQ(static_cast<const char*>(Database().FindAsset("Second", AssetDatabaseTypeXml)), "second");
    EXPECT_EQ(g_seen.gpu.back(), "gpu");
    EXPECT_EQ(Database().GetPendingCount(), 0u);
    EXPECT_EQ(ResidentPages(arena.m_overflow, 1 << 20), 0u) << "the staging pages are decommitted";
}

} // namespace

namespace {

// Two entries for each load, so asset i has its CPU bytes at 2i and its GPU bytes at 2i + 1.
std::vector<std::vector<uint8_t>> g_wholeLoads; // CPU bytes then GPU bytes of each load

void RecordWholeLoad(const AssetData& data)
{
    // Copies the full range, where TextOf would stop at the first zero byte. An asset without GPU
    // data adds an empty entry, which keeps the pairs in step.
    g_wholeLoads.emplace_back(data.m_cpu, data.m_cpu + data.m_cpuSize);
    g_wholeLoads.emplace_back(data.m_gpu, data.m_gpu + data.m_gpuSize);
}

// A linear congruential generator modulo 2^32: the same seed gives the same bytes. The top byte is
// taken because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> Noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

TEST_F(AssetDatabaseTest, ASectorOfManyReadChunksArrivesIntact)
{
    // Noise does not compress, so the stream spans many reads whose ends fall inside pages;
    // assets of odd sizes end inside pages too. CPU pages outnumber GPU pages, so the end of
    // the sector is CPU data alone.
    DatabaseWriter writer;
    const int32_t s = writer.AddSector();
    std::vector<std::vector<uint8_t>> expected;
    for (uint32_t i = 0; i < 12; ++i) {
        // CPU sizes grow from 307,200 to 352,289 bytes. The seeds are odd for CPU and even for GPU
        // data, so no two assets share one and swapped data would be noticed.
        expected.push_back(Noise(300 * 1024 + 4099 * i, 2 * i + 1));
        // The last four assets have no GPU data, which leaves CPU pages alone at the end of the
        // stream.
        expected.push_back(i < 8 ? Noise(150 * 1024 + 777 * i, 2 * i + 2) : std::vector<uint8_t>{});
        writer.AddAsset(s, AssetDatabaseTypeXml, XmlVersion, "Noise" + std::to_string(i), expected[2 * i],
                        expected[2 * i + 1]);
    }
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Noise"));
    // Replaces the text recorder set in SetUp, since the noise has to be compared byte by byte.
    // Unloads are not recorded here.
    AssetTypeTable::SetRoutinesForTests(AssetDatabaseTypeXml, &RecordWholeLoad, nullptr);

    struct Case
    {
        const char* what;
        size_t bufferOffset; // of the arena's buffer from a page start
        bool synchronous;
    };
    const Case cases[] = {
        {"page-aligned buffer", 0, true},
        {"buffer 8 bytes past a page start", 8, true},
        {"streamed", 0, false},
    };
    for (const Case& c : cases) {
        g_wholeLoads.clear();
        // Roomy enough: the assets add up to just under 4 MB of CPU data and about 1.25 MB of GPU
        // data.
        TestArena arena(8 << 20, 4 << 20);
        // Sets the arena up again from a shifted start. The size shrinks by the same offset, so
        // the end of the buffer stays where it was.
        arena.m_arena.Init(static_cast<uint8_t*>(arena.m_buffer) + c.bufferOffset,
                           static_cast<int32_t>(arena.m_bufferSize - c.bufferOffset), arena.m_overflow,
                           static_cast<int32_t>(arena.m_overflowSize));
        ASSERT_TRUE(Database().LoadSector("Noise", &arena, c.synchronous)) << c.what;
        // Needed for the streamed case; after a synchronous load the condition holds already.
        ASSERT_TRUE(PumpUntil([] { return Database().IsSectorLoaded("Noise", 0); })) << c.what;
        ASSERT_EQ(g_wholeLoads.size(), expected.size()) << c.what;
        // Compared through EXPECT_TRUE, so a failure prints the asset's number and kind rather
        // than hundreds of thousands of bytes.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(g_wholeLoads[i] == expected[i]) << c.what << ": asset " << i / 2 << (i % 2 ? " GPU" : " CPU");
        // Closes the database before this round's arena is released, and lets the next round load
        // the sector anew.
        Database().UnloadSector("Noise");
    }
}

} // namespace
