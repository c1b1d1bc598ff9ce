/*
 * Opens database files, has their sectors read into a caller's arena and passes the assets to the
 * load routines of their types. The stream thread fills memory and progress counters; a
 * synchronous caller waits for the result, otherwise ProcessCompletedRequests collects it from the
 * pending entries in queue order. The open comes first, because the header page tells how many
 * sectors exist, and sector 0 follows it. A completely registered sector joins m_loaded, which
 * FindAssetByKey searches. Removal from the slots or from m_loaded moves the last element into the
 * hole, so indexes into them do not survive it.
 */
#include "engine/database/AssetDatabase.h"

#include "core/AssetReference.h"
#include "core/HeapScope.h"
#include "core/Log.h"
#include "core/NamedHeapManager.h"
#include "core/StringHashNoCase.h"
#include "core/StringUtil.h"
#include "core/TestReset.h"
#include "core/Thread.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/services/ServiceTable.h"
#include "platform/os/VirtualMemory.h"

#include <cstring>
#include <new>

namespace {

// Folds only A to Z, whatever the C locale is. It returns at the first difference, so it does not
// read past the end of the shorter name; neither pointer may be null.
bool SameNameNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

// GPU bytes have an address only while the staging memory exists. After FinishSector has cleared
// that pointer, an unload routine gets the CPU part alone. Unlike the CPU part, a GPU size of 0
// still comes with an address.
AssetData DataOf(const SectorPlacement& placement, const AssetRecord& record)
{
    AssetData data;
    // An asset without CPU bytes gets no address: it would be that of the asset after it.
    if (placement.m_cpuData != nullptr && record.m_cpuSize != 0) {
        data.m_cpu = placement.m_cpuData + record.m_cpuOffset;
        data.m_cpuSize = record.m_cpuSize;
    }
    if (placement.m_gpuStaging != nullptr) {
        data.m_gpu = placement.m_gpuStaging + record.m_gpuOffset;
        data.m_gpuSize = record.m_gpuSize;
    }
    return data;
}

// OriginOf copies the database name into the origin and ReportFailure later finds the slot by that
// copy, so a name cut short would no longer match.
static_assert(AssetOrigin::NameCapacity == DatabaseFile::NameCapacity, "an origin holds every database name");

} // namespace

struct AssetDatabaseHolder
{
    std::unique_ptr<AssetDatabase> m_database;

    static AssetDatabaseHolder& Get()
    {
        // Built after the services the database uses, so it goes before them at exit.
        NamedHeapManager::Instance();
        EventSystem::Instance();
        static AssetDatabaseHolder holder;
        return holder;
    }
};

namespace {

// How asset references in documents reach the database. It outlives every database object,
// so the core library never holds a pointer to one that is gone.
class DatabaseKeyLookup final : public AssetKeyLookup {
public:
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        // Asks the holder and not Instance(), so resolving a reference does not create a database;
        // before the first use and after a test reset the answer is null.
        const std::unique_ptr<AssetDatabase>& database = AssetDatabaseHolder::Get().m_database;
        return database ? database->FindAssetByKey(key) : nullptr;
    }
};

DatabaseKeyLookup g_keyLookup;

} // namespace

AssetDatabase& AssetDatabase::Instance()
{
    return ServiceOf(&ServiceTable::m_assetDatabase, []() -> AssetDatabase& {
        AssetDatabaseHolder& holder = AssetDatabaseHolder::Get();
        if (!holder.m_database)
            holder.m_database.reset(new AssetDatabase());
        return *holder.m_database;
    });
}

namespace {
[[maybe_unused]] const bool g_testResetRegistered =
    RegisterTestReset(TestResetRank::AssetDatabase, &AssetDatabase::ResetForTests);
} // namespace

void AssetDatabase::ResetForTests()
{
    // The service entry is dropped while the object still exists; after the reset below the
    // pointer would be stale.
    DropService(&ServiceTable::m_assetDatabase, AssetDatabaseHolder::Get().m_database.get());
    AssetDatabaseHolder::Get().m_database.reset();
}

AssetDatabase::AssetDatabase()
{
    HeapScope scope("Engine");
    m_loaded.Init(LoadedInitialCapacity, LoadedGrowBy);
    m_stream = std::make_unique<StreamThread>();
    EventSystem& events = EventSystem::Instance();
    EventSystem::AddResetHookForTests(&AssetDatabase::ResetForTests);
    // A channel of this name may already exist, so it is reused and only the events it lacks are
    // added.
    m_channel = events.FindChannel("Database");
    if (m_channel == nullptr)
        m_channel = events.CreateChannel("Database", nullptr);
    if (m_channel != nullptr) {
        if (m_channel->FindEvent("SectorLoaded") == nullptr)
            m_channel->AddEvent("SectorLoaded");
        if (m_channel->FindEvent("SectorUnloaded") == nullptr)
            m_channel->AddEvent("SectorUnloaded");
    }
    m_stream->Start(StreamIdealProcessor, Thread::PriorityNormal, StreamStackSize, "Stream");
    SetAssetKeyLookup(&g_keyLookup);
}

AssetDatabase::~AssetDatabase()
{
    // The thread must have ended before the slots are deleted: its requests point at the header
    // page, file and placement fields inside them.
    if (m_stream->IsRunning())
        m_stream->Join();
    EventSystem& events = EventSystem::Instance();
    // The event system may have been rebuilt since (tests); only our own channel is released.
    if (m_channel != nullptr && events.FindChannel("Database") == m_channel)
        events.ReleaseChannel(m_channel);
    // Only the bookkeeping goes here. No unload routine runs and no SectorUnloaded event is sent
    // for sectors that are still loaded.
    for (int32_t i = 0; i < m_databaseCount; ++i) {
        delete[] m_slots[i]->m_sectors;
        delete m_slots[i];
    }
    m_loaded.Free();
}

// The type goes into the hash after the name, as its low 8 bits only: types 1 and 257 would give
// the same key for one name.
uint32_t AssetDatabase::MakeAssetKey(const char* name, uint32_t type)
{
    return StringHashAddByte(static_cast<uint8_t>(type), StringHashNoCase(name));
}

int32_t AssetDatabase::FindSlot(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < m_databaseCount; ++i)
        if (SameNameNoCase(m_slots[i]->m_name, name))
            return i;
    return -1;
}

// Polls until the status is neither queued nor serving. The wait may end because of another
// request or its time limit, so the status is loaded again each time; the acquire load keeps the
// caller's reads of the results behind it.
int32_t AssetDatabase::WaitForRequest(const std::atomic<int32_t>& request)
{
    for (;;) {
        const int32_t status = request.load(std::memory_order_acquire);
        if (status != StreamThread::StatusQueued && status != StreamThread::StatusServing)
            return status;
        m_stream->WaitForServed(PollIntervalMs);
    }
}

// Needs the header page in memory. The sector records follow the header directly and each
// SectorRuntime keeps a pointer into that page, so the page must stay as long as the sectors. A
// count of 0 succeeds here with no array; QueueSector then reports the missing sector 0.
bool AssetDatabase::FinishOpen(DatabaseFile* database)
{
    DatabaseHeader header;
    std::memcpy(&header, database->m_headerPage, sizeof(header));
    const auto* records = reinterpret_cast<const SectorRecord*>(database->m_headerPage + sizeof(DatabaseHeader));
    HeapScope scope("Engine");
    if (header.m_sectorCount > 0) {
        // The count comes from the file and the indexes are int32_t. A larger count skips the
        // allocation and ends in the same failure as a lack of memory.
        if (header.m_sectorCount <= static_cast<uint32_t>(INT32_MAX))
            database->m_sectors = new (std::nothrow) SectorRuntime[header.m_sectorCount];
        if (database->m_sectors == nullptr) {
            SectorReader::ReportFailure(database->m_name, StreamThread::StatusReadError, "no memory for its %u sectors",
                                        header.m_sectorCount);
            return false;
        }
    }
    // Set only once the array exists, because QueueSector takes a count of 0 to mean that no
    // sector can be requested yet.
    database->m_sectorCount = static_cast<int32_t>(header.m_sectorCount);
    for (int32_t i = 0; i < database->m_sectorCount; ++i) {
        database->m_sectors[i].m_database = database;
        database->m_sectors[i].m_sectorIndex = i;
        database->m_sectors[i].m_record = records + i;
    }
    return true;
}

// Deletes the database and fills its slot with the last one: with three databases, freeing slot 0
// moves slot 2 to 0 and clears slot 2. A slot index held across this call must be looked up again.
void AssetDatabase::FreeSlot(int32_t slot)
{
    DatabaseFile* database = m_slots[slot];
    // The entries stay in the list without a database, because the stream thread may still write
    // their status. ProcessCompletedRequests passes over them once they have settled.
    for (uint32_t i = m_pendingRead; i != m_pendingWrite; ++i)
        if (PendingAt(i).m_database == database)
            PendingAt(i).m_database = nullptr;
    delete[] database->m_sectors;
    delete database;
    m_slots[slot] = m_slots[--m_databaseCount];
    m_slots[m_databaseCount] = nullptr;
}

// Opens a database and requests its sector 0. For a name that is already open or opening, true
// means that the sector was requested, not that it is loaded. False leaves no new slot behind.
bool AssetDatabase::LoadSector(const char* name, MemoryArena* arena, bool synchronous)
{
    if (name == nullptr || arena == nullptr)
        return false;
    if (const int32_t open = FindSlot(name); open >= 0) {
        const DatabaseFile* database = m_slots[open];
        // Open without its sector 0 (it failed while another sector kept the slot, or it was
        // unloaded): request it again.
        if (database->m_sectorCount > 0 && database->m_sectors[0].m_state == SectorRuntime::NotLoaded)
            return QueueSector(open, 0, arena, synchronous, true);
        return true;
    }
    if (m_databaseCount == MaxDatabases || !SectorReader::IsValidDatabaseName(name))
        return false;
    // Tested before a slot is taken. A synchronous load keeps its status on the stack and needs no
    // pending entry.
    if (!synchronous && IsPendingFull())
        return false;

    DatabaseFile* database;
    {
        HeapScope scope("Engine");
        database = new DatabaseFile();
    }
    StringCopy(database->m_name, name, sizeof(database->m_name));
    const int32_t slot = m_databaseCount;
    m_slots[m_databaseCount++] = database;

    OpenRequest request;
    StringCopy(request.m_name, name, sizeof(request.m_name));
    request.m_headerPage = &database->m_headerPage;
    request.m_arena = arena;
    request.m_file = &database->m_file;
    request.m_taken = &database->m_headerTaken;

    if (synchronous) {
        std::atomic<int32_t> status{StreamThread::StatusQueued};
        request.m_status = &status;
        const bool queued = QueueOpenRequest(request) != 0;
        // The request points at the local status, so this function must not return before
        // WaitForRequest has seen it settle.
        if (!queued || WaitForRequest(status) != StreamThread::StatusDone) {
            FreeSlot(slot);
            return false;
        }
        // From here on the header occupies arena memory, so a failure goes through DropFailedLoad,
        // which gives that back, and not straight to FreeSlot.
        if (!FinishOpen(database) || !QueueSector(slot, 0, arena, true, true)) {
            DropFailedLoad(database);
            return false;
        }
        return true;
    }

    // The entry is filled at the write position but joins the list only when m_pendingWrite is
    // raised, after the request was accepted. A refused request therefore leaves no trace in the
    // list.
    PendingEntry& entry = PendingAt(m_pendingWrite);
    entry.m_database = database;
    entry.m_arena = arena;
    // An index of -1 marks the entry as an open; ProcessCompletedRequests tells opens and sector
    // reads apart by it.
    entry.m_sectorIndex = -1;
    entry.m_progress.Reset();
    entry.m_nextRecord = 0;
    entry.m_firstSector = false;
    // Must come before queueing: the stream thread may change the status as soon as it has the
    // request, and a later store here would erase that result.
    entry.m_status.store(StreamThread::StatusQueued, std::memory_order_relaxed);
    request.m_status = &entry.m_status;
    entry.m_requestId = QueueOpenRequest(request);
    if (entry.m_requestId == 0) {
        FreeSlot(slot);
        return false;
    }
    ++m_pendingWrite;
    return true;
}

// Does not open anything: the database must have been opened through LoadSector, and until that
// open has been collected every sector index is refused.
bool AssetDatabase::LoadSectorPage(const char* databaseName, int32_t sectorIndex, MemoryArena* arena, bool synchronous)
{
    const int32_t slot = FindSlot(databaseName);
    if (slot < 0)
        return false;
    return RequestSectorPage(slot, sectorIndex, arena, synchronous);
}

bool AssetDatabase::RequestSectorPage(int32_t slot, int32_t sectorIndex, MemoryArena* arena, bool synchronous)
{
    return QueueSector(slot, sectorIndex, arena, synchronous, false);
}

// Requests one sector, unless it is already loading or loaded, which counts as success.
// firstSector marks the sector 0 that belongs to a LoadSector call: if its read fails later, the
// whole database may be dropped, while other sectors fail alone.
bool AssetDatabase::QueueSector(int32_t slot, int32_t sectorIndex, MemoryArena* arena, bool synchronous,
                                bool firstSector)
{
    if (slot < 0 || slot >= m_databaseCount || arena == nullptr)
        return false;
    DatabaseFile* database = m_slots[slot];
    // The sector count is 0 until the open is done.
    if (sectorIndex < 0 || sectorIndex >= database->m_sectorCount) {
        if (firstSector)
            SectorReader::ReportFailure(database->m_name, StreamThread::StatusReadError, "it has no sectors");
        return false;
    }
    SectorRuntime* sector = &database->m_sectors[sectorIndex];
    if (sector->m_state != SectorRuntime::NotLoaded)
        return true;

    SectorRequest request;
    StringCopy(request.m_name, database->m_name, sizeof(request.m_name));
    request.m_file = &database->m_file;
    request.m_sectorIndex = sectorIndex;
    request.m_headerPage = database->m_headerPage;
    request.m_arena = arena;
    request.m_placement = &sector->m_placement;

    if (synchronous) {
        // Set before the read and the load routines, so a routine that asks for this same sector
        // gets true from the test above instead of starting a second read.
        sector->m_state = SectorRuntime::Loading;
        std::atomic<int32_t> status{StreamThread::StatusQueued};
        request.m_status = &status;
        const bool queued = QueueSectorRequest(request) != 0;
        // A failed synchronous read gives back what it took itself.
        if (!queued || WaitForRequest(status) != StreamThread::StatusDone) {
            AbandonSector(sector, 0, false, false);
            return false;
        }
        // Without a resume position the byte counts are ignored and the whole directory registers
        // in one pass, since the read is complete.
        RegisterSectorAssets(sector, 0, nullptr, 0);
        FinishSector(sector);
        return true;
    }

    if (IsPendingFull())
        return false;
    PendingEntry& entry = PendingAt(m_pendingWrite);
    entry.m_database = database;
    entry.m_arena = arena;
    entry.m_sectorIndex = sectorIndex;
    entry.m_progress.Reset();
    entry.m_nextRecord = 0;
    entry.m_firstSector = firstSector;
    entry.m_status.store(StreamThread::StatusQueued, std::memory_order_relaxed);
    request.m_progress = &entry.m_progress;
    request.m_status = &entry.m_status;
    entry.m_requestId = QueueSectorRequest(request);
    if (entry.m_requestId == 0)
        return false;
    ++m_pendingWrite;
    // Only an accepted request changes the state, so after a refusal the sector is still NotLoaded
    // and can be requested again.
    sector->m_state = SectorRuntime::Loading;
    return true;
}

// Closes the database unless one of its sectors is loading or loaded; then it stays open and
// sector 0 can be requested again through LoadSector.
void AssetDatabase::DropFailedLoad(DatabaseFile* database)
{
    for (int32_t i = 0; i < database->m_sectorCount; ++i)
        if (database->m_sectors[i].m_state != SectorRuntime::NotLoaded)
            return;
    int32_t slot = 0;
    // The database must still be in the table, as this search has no other end.
    while (m_slots[slot] != database)
        ++slot;
    // Has to precede FreeSlot, which deletes the object that holds the span.
    m_stream->GiveBack(database->m_headerTaken);
    FreeSlot(slot);
}

// Runs the load routines in directory order and returns true once no record is left. With resume
// it can be called repeatedly while bytes arrive: it starts at *resume and stores the first record
// not yet handled, so no routine runs twice. Without resume it takes all records at once.
bool AssetDatabase::RegisterSectorAssets(SectorRuntime* sector, uint32_t cpuBytesReady, int32_t* resume,
                                         uint32_t gpuBytesReady)
{
    const SectorPlacement& placement = sector->m_placement;
    const int32_t count = static_cast<int32_t>(sector->m_record->m_assetCount);
    // While more CPU bytes can come, wait for at least a directory's worth.
    if (resume != nullptr && uint64_t{sector->m_record->m_assetCount} * sizeof(AssetRecord) > cpuBytesReady &&
        cpuBytesReady < placement.m_cpuSize)
        return false;

    // A load routine may itself load another sector synchronously. The outer sector, record and
    // reported flag are saved and put back, so that failures and lookups after the inner load
    // refer to the right asset again.
    SectorRuntime* const outer = m_registering;
    m_registering = sector;
    int32_t i = resume != nullptr ? *resume : 0;
    for (; i < count; ++i) {
        const AssetRecord& record = placement.m_assets[i];
        // A record waits until its last byte is in: CPU offset 4096 with size 1024 needs 5120
        // ready bytes. The sum is 64-bit, as 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and
        // pass too early. The first record that must wait ends the pass, even if later ones are
        // complete.
        if (resume != nullptr &&
            (uint64_t{record.m_cpuOffset} + record.m_cpuSize > cpuBytesReady ||
             uint64_t{record.m_gpuOffset} + record.m_gpuSize > gpuBytesReady))
            break;
        // A record whose type is unknown or has no load routine still counts as handled, otherwise
        // the sector could not finish.
        const AssetTypeInfo* type = AssetTypeTable::Get(record.m_type);
        if (type == nullptr || type->m_load == nullptr)
            continue;
        const int32_t outerRecord = m_registeringRecord;
        const bool outerReported = m_registeringReported;
        m_registeringRecord = i;
        m_registeringReported = false;
        // The routine still runs, with a null CPU address. As this report sets
        // m_registeringReported, a complaint from the routine about the same asset adds no second
        // line.
        if (record.m_cpuSize == 0)
            ReportFailure(OriginOf(i), "it has no data");
        type->m_load(DataOf(placement, record));
        m_registeringRecord = outerRecord;
        m_registeringReported = outerReported;
    }
    if (resume != nullptr)
        *resume = i;
    m_registering = outer;
    return i >= count;
}

// Called after the last load routine. The GPU staging pages are released because only those
// routines read them; the CPU data stays, since lookups return addresses in it.
void AssetDatabase::FinishSector(SectorRuntime* sector)
{
    SectorPlacement& placement = sector->m_placement;
    if (placement.m_gpuStaging != nullptr) {
        platform::DecommitVirtualMemory(placement.m_gpuStaging, placement.m_gpuSize);
        placement.m_gpuStaging = nullptr;
    }
    m_loaded.Add(sector);
    // List and state are updated before the event, so a listener already finds the sector loaded
    // and its assets by key.
    sector->m_state = SectorRuntime::Loaded;
    if (m_channel != nullptr)
        m_channel->SendEventStringInt("SectorLoaded", sector->m_database->m_name, sector->m_sectorIndex);
}

// Takes the first count records, which is how a partly registered sector is undone: only records
// that registration has passed get their unload routine.
void AssetDatabase::RunUnloadRoutines(const SectorRuntime* sector, int32_t count)
{
    const SectorPlacement& placement = sector->m_placement;
    for (int32_t i = 0; i < count; ++i) {
        const AssetRecord& record = placement.m_assets[i];
        const AssetTypeInfo* type = AssetTypeTable::Get(record.m_type);
        if (type != nullptr && type->m_unload != nullptr)
            type->m_unload(DataOf(placement, record));
    }
}

// Takes a sector back to NotLoaded after a failed or cancelled load. registered is the number of
// records already handled. The two flags say whether staging pages and arena bytes are still ours
// to return; they are false where the reader has already returned them. The unload routines come
// first because they receive addresses in that memory.
void AssetDatabase::AbandonSector(SectorRuntime* sector, int32_t registered, bool decommitStaging, bool giveBack)
{
    RunUnloadRoutines(sector, registered);
    SectorPlacement& placement = sector->m_placement;
    if (decommitStaging && placement.m_gpuStaging != nullptr)
        platform::DecommitVirtualMemory(placement.m_gpuStaging, placement.m_gpuSize);
    placement.m_gpuStaging = nullptr;
    if (giveBack)
        m_stream->GiveBack(placement.m_taken);
    // Emptied so that the same span cannot be given back a second time.
    placement.m_taken = ArenaSpan{};
    sector->m_state = SectorRuntime::NotLoaded;
}

// Collects finished requests from the oldest on and stops at the first one still running. A sector
// in the middle of its read already registers the records whose bytes have arrived, so the load
// routines spread over several calls.
void AssetDatabase::ProcessCompletedRequests()
{
    while (m_pendingRead != m_pendingWrite) {
        PendingEntry& entry = PendingAt(m_pendingRead);
        const int32_t status = entry.m_status.load(std::memory_order_acquire);
        const bool running = status == StreamThread::StatusQueued || status == StreamThread::StatusServing;
        DatabaseFile* database = entry.m_database;
        if (database != nullptr && entry.m_sectorIndex >= 0) {
            SectorRuntime* sector = &database->m_sectors[entry.m_sectorIndex];
            const bool placed = entry.m_progress.m_placed.load(std::memory_order_acquire);
            if (status == StreamThread::StatusDone) {
                // Every byte is in: the rest of the records register now.
                const SectorPlacement& placement = sector->m_placement;
                if (RegisterSectorAssets(sector, placement.m_cpuSize, &entry.m_nextRecord, placement.m_gpuSize))
                    FinishSector(sector);
                else
                    AbandonSector(sector, entry.m_nextRecord, true, true);
            } else if (status == StreamThread::StatusServing && placed) {
                const uint32_t cpu = entry.m_progress.m_cpuBytesReady.load(std::memory_order_acquire);
                const uint32_t gpu = entry.m_progress.m_gpuBytesReady.load(std::memory_order_acquire);
                // The result is ignored: even if every record is registered, the sector finishes
                // only when its status is done.
                RegisterSectorAssets(sector, cpu, &entry.m_nextRecord, gpu);
            } else if (!running) {
                // The reader has already given the staging pages back, and what it took
                // from the arena unless it had placed the sector.
                AbandonSector(sector, entry.m_nextRecord, false, placed);
                // The entry leaves the list before DropFailedLoad, which may delete the database.
                // A sector requested through LoadSectorPage skips this, so its failure leaves the
                // database open.
                if (entry.m_firstSector) {
                    ++m_pendingRead;
                    DropFailedLoad(database);
                    continue;
                }
            }
        } else if (database != nullptr) {
            // Found again by pointer, since FreeSlot may have moved the database to another slot
            // after the request was queued.
            int32_t slot = 0;
            while (m_slots[slot] != database)
                ++slot;
            if (status == StreamThread::StatusDone) {
                // Copied out now: once the entry is collected, QueueSector may reuse this very
                // entry for the sector request when the list was full.
                MemoryArena* arena = entry.m_arena;
                // Collected first, so the sector request finds room in the list.
                ++m_pendingRead;
                if (!FinishOpen(database) || !QueueSector(slot, 0, arena, false, true))
                    DropFailedLoad(database);
                continue;
            }
            if (!running)
                FreeSlot(slot);
        }
        // Also holds for an entry without a database: its status may still be written, so it must
        // not be reused yet.
        if (running)
            return;
        ++m_pendingRead;
    }
}

// Blocks until the list is empty. The waiting itself only watches the status; load routines and
// events run in ProcessCompletedRequests on the calling thread. Opening one database takes two
// rounds, one for the header and one for sector 0.
void AssetDatabase::FinishQueuedRequests()
{
    // A pass finishes every request it waited for; an open that finishes queues its first sector.
    while (m_pendingRead != m_pendingWrite) {
        for (uint32_t counter = m_pendingRead; counter != m_pendingWrite; ++counter)
            WaitForRequest(PendingAt(counter).m_status);
        ProcessCompletedRequests();
    }
}

// Works on loaded sectors only; one that is still loading is left alone. The database stays open
// and nothing is given back to the arena here, unlike in AbandonSector.
void AssetDatabase::UnloadSectorPage(const char* databaseName, int32_t sectorIndex)
{
    const int32_t slot = FindSlot(databaseName);
    if (slot < 0)
        return;
    DatabaseFile* database = m_slots[slot];
    if (sectorIndex < 0 || sectorIndex >= database->m_sectorCount)
        return;
    SectorRuntime* sector = &database->m_sectors[sectorIndex];
    const int32_t position = m_loaded.FindFrom(0, sector);
    if (position < 0)
        return;
    // The last sector takes the free position: A, B, C without A becomes C, B. This happens before
    // the unload routines run, so a lookup in m_loaded made by one of them no longer finds assets
    // of this sector.
    const int32_t last = m_loaded.GetSize() - 1;
    m_loaded[position] = m_loaded[last];
    m_loaded.RemoveAt(last);

    RunUnloadRoutines(sector, static_cast<int32_t>(sector->m_record->m_assetCount));
    sector->m_state = SectorRuntime::NotLoaded;
    if (m_channel != nullptr)
        m_channel->SendEventStringInt("SectorUnloaded", database->m_name, sectorIndex);
}

// Ends the database's pending requests, unloads its loaded sectors and then closes it. The order
// matters, because pending requests and sectors both point into the object that FreeSlot deletes.
void AssetDatabase::UnloadSector(const char* name)
{
    int32_t slot = FindSlot(name);
    if (slot < 0)
        return;
    DatabaseFile* database = m_slots[slot];
    // The "Stream" thread may still be reading this file and writing progress into the
    // pending entries: let those requests end before anything goes.
    for (uint32_t i = m_pendingRead; i != m_pendingWrite; ++i) {
        PendingEntry& entry = PendingAt(i);
        if (entry.m_database != database)
            continue;
        const int32_t status = WaitForRequest(entry.m_status);
        const bool done = status == StreamThread::StatusDone;
        // A finished read that was not collected still has its staging pages and arena bytes, so
        // both are returned here. After a failed read the reader has dealt with the staging, and
        // the arena bytes are ours only if the sector had been placed.
        if (entry.m_sectorIndex >= 0)
            AbandonSector(&database->m_sectors[entry.m_sectorIndex], entry.m_nextRecord, done,
                          done || entry.m_progress.m_placed.load(std::memory_order_acquire));
        entry.m_database = nullptr;
    }
    for (int32_t i = 0; i < m_loaded.GetSize();) {
        // The index stays where it is after an unload, because UnloadSectorPage has moved the last
        // sector into this position.
        SectorRuntime* sector = m_loaded[i];
        if (sector->m_database == database)
            UnloadSectorPage(database->m_name, sector->m_sectorIndex);
        else
            ++i;
    }
    // Unload routines may have moved slots.
    slot = FindSlot(database->m_name);
    if (slot >= 0)
        FreeSlot(slot);
}

// For use inside a load routine, where the asset is known from the registration state. Elsewhere
// no sector is registering and the call does nothing.
void AssetDatabase::ReportLoadFailure(const char* what)
{
    const std::unique_ptr<AssetDatabase>& database = AssetDatabaseHolder::Get().m_database;
    if (database && database->m_registering != nullptr && database->m_registeringRecord >= 0)
        database->ReportFailure(database->OriginOf(database->m_registeringRecord), what);
}

// For failures found after the load routine has returned: the routine keeps the origin from
// GetLoadingAsset and passes it here. A default origin, as returned outside a load, is meant to be
// ignored through its record number.
void AssetDatabase::ReportLoadFailure(const AssetOrigin& origin, const char* what)
{
    const std::unique_ptr<AssetDatabase>& database = AssetDatabaseHolder::Get().m_database;
    if (database && origin.m_record >= 0)
        database->ReportFailure(origin, what);
}

AssetOrigin AssetDatabase::GetLoadingAsset()
{
    const std::unique_ptr<AssetDatabase>& database = AssetDatabaseHolder::Get().m_database;
    return database ? database->OriginOf(database->m_registeringRecord) : AssetOrigin{};
}

// Copies the name and numbers instead of pointing at the sector, so the origin can be kept after
// the database is closed. The record must lie within the registering sector's directory.
AssetOrigin AssetDatabase::OriginOf(int32_t record) const
{
    AssetOrigin origin;
    const SectorRuntime* sector = m_registering;
    if (sector == nullptr || record < 0)
        return origin;
    StringCopy(origin.m_database, sector->m_database->m_name, sizeof(origin.m_database));
    origin.m_sector = sector->m_sectorIndex;
    origin.m_record = record;
    origin.m_type = sector->m_placement.m_assets[record].m_type;
    return origin;
}

// Counts and logs one failed asset. The origin may name a sector other than the one registering
// now, for example when an earlier asset fails late, so the sector is looked up again by name; if
// it is gone, the line is still logged with key 00000000.
void AssetDatabase::ReportFailure(const AssetOrigin& origin, const char* what)
{
    // The sector of the asset: the one registering, else a loaded one of that name.
    const SectorRuntime* sector = m_registering;
    if (sector == nullptr || sector->m_sectorIndex != origin.m_sector ||
        !SameNameNoCase(sector->m_database->m_name, origin.m_database)) {
        const int32_t slot = FindSlot(origin.m_database);
        sector = slot >= 0 && origin.m_sector >= 0 && origin.m_sector < m_slots[slot]->m_sectorCount
            ? &m_slots[slot]->m_sectors[origin.m_sector]
            : nullptr;
    } else if (m_registeringRecord == origin.m_record) {
        // Inside the asset's own load routine the line is said once per load.
        if (m_registeringReported)
            return;
        m_registeringReported = true;
    }
    // The key is looked up only for the line, so keeping an origin costs no search.
    uint32_t key = 0;
    // The index is arranged by key, so finding the key of a record means walking all mask + 1
    // entries. The counter is 64-bit because a 32-bit one could never exceed a mask of 0xFFFFFFFF.
    if (sector != nullptr && sector->m_state != SectorRuntime::NotLoaded && sector->m_placement.m_index != nullptr)
        for (uint64_t i = 0; i <= sector->m_record->m_indexMask; ++i) {
            const AssetIndexEntry& entry = sector->m_placement.m_index[i];
            if (entry.m_key != 0 && entry.m_record == static_cast<uint32_t>(origin.m_record)) {
                key = entry.m_key;
                break;
            }
        }
    // The type number comes from the file, so it is checked before it selects a counter.
    if (origin.m_type < AssetTypeTable::TypeCount)
        ++m_failedLoads[origin.m_type];
    const AssetTypeInfo* type = AssetTypeTable::Get(origin.m_type);
    LogError("database %s sector %d: asset %d (%s, key %08x) not loaded: %s", origin.m_database, origin.m_sector,
             origin.m_record, type != nullptr && type->m_name != nullptr ? type->m_name : "?", key, what);
}

// Each sector has a hash index with linear probing, where a key of 0 marks a free entry. With mask
// 7, key 30 starts at entry 6 and goes on to 7, 0, 1 until it meets the key or a free entry. For
// key 0 the result is therefore always null.
AssetHandle AssetDatabase::FindAssetByKey(uint32_t key) const
{
    auto probe = [key](const SectorRuntime* sector) -> AssetHandle {
        const uint32_t mask = sector->m_record->m_indexMask;
        const uint32_t count = sector->m_record->m_assetCount;
        const SectorPlacement& placement = sector->m_placement;
        uint32_t i = key & mask;
        // Bounded by the table size, so a full table without the key ends the search too. The step
        // wraps by the mask, which needs a power of two as table size.
        for (uint64_t probes = 0; probes <= mask; ++probes, i = (i + 1) & mask) {
            const AssetIndexEntry& entry = placement.m_index[i];
            if (entry.m_key == 0)
                return nullptr;
            if (entry.m_key != key || entry.m_record >= count)
                continue;
            const AssetRecord& record = placement.m_assets[entry.m_record];
            const AssetTypeInfo* type = AssetTypeTable::Get(record.m_type);
            // An asset of another version than its type expects, or without CPU bytes, counts as
            // not found, and probing goes on in case the key occurs again.
            if (type != nullptr && type->m_version == record.m_version && placement.m_cpuData != nullptr &&
                record.m_cpuSize != 0)
                return placement.m_cpuData + record.m_cpuOffset;
        }
        return nullptr;
    };
    // The registering sector is not in m_loaded yet, so it is asked first; this lets its assets
    // refer to each other. The asset found may be one whose load routine has not run yet.
    if (m_registering != nullptr)
        if (AssetHandle found = probe(m_registering))
            return found;
    // If several sectors hold the key, the first in list order wins, and an unload can change that
    // order.
    for (int32_t i = 0; i < m_loaded.GetSize(); ++i)
        if (AssetHandle found = probe(m_loaded[i]))
            return found;
    return nullptr;
}

AssetHandle AssetDatabase::FindAsset(const char* name, uint32_t type) const
{
    return FindAssetByKey(MakeAssetKey(name, type));
}

// The index is a position in m_loaded, not a sector number, and an unload may put another sector
// there.
const SectorRuntime* AssetDatabase::GetLoadedSector(int32_t i) const
{
    return i >= 0 && i < m_loaded.GetSize() ? m_loaded[i] : nullptr;
}

// True for a sector that is loading or loaded. While the open is pending there is no sector array,
// so any index from 0 up counts as expected: whether it exists is not known yet.
bool AssetDatabase::IsSectorExpected(const char* databaseName, int32_t sectorIndex) const
{
    const int32_t slot = FindSlot(databaseName);
    if (slot < 0 || sectorIndex < 0)
        return false;
    const DatabaseFile* database = m_slots[slot];
    if (database->m_sectors == nullptr)
        return true;
    return sectorIndex < database->m_sectorCount &&
        database->m_sectors[sectorIndex].m_state != SectorRuntime::NotLoaded;
}

// Stays false while the sector's load routines run, because FinishSector sets the state after the
// last record. While the open is pending the sector count is 0, so the range test gives false.
bool AssetDatabase::IsSectorLoaded(const char* databaseName, int32_t sectorIndex) const
{
    const int32_t slot = FindSlot(databaseName);
    if (slot < 0 || sectorIndex < 0 || sectorIndex >= m_slots[slot]->m_sectorCount)
        return false;
    return m_slots[slot]->m_sectors[sectorIndex].m_state == SectorRuntime::Loaded;
}
