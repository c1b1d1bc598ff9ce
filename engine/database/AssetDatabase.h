#pragma once

#include "core/Array.h"
#include "engine/database/AssetOrigin.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/database/SectorRuntime.h"
#include "engine/database/StreamThread.h"
#include "engine/services/AssetDatabaseService.h"

#include <atomic>
#include <cstdint>
#include <memory>

class EventChannel;
class MemoryArena;

// The address of an asset's CPU data.
using AssetHandle = void*;

// The process-wide owner of up to 8 open sector databases ("Database\<name>.dx9.database").
// Files are read and inflated on the "Stream" thread into the callers' arenas; assets are
// registered on the main thread as their bytes complete, found by type and name, and each
// finished sector is announced on the channel "Database" ("SectorLoaded", "SectorUnloaded").
// Once built, it also answers the asset references of documents (FindAssetByReference).
class AssetDatabase final : public AssetDatabaseService {
public:
    static constexpr int32_t MaxDatabases = 8;
    static constexpr uint32_t PendingCapacity = 16;
    static constexpr int32_t LoadedInitialCapacity = 5;
    static constexpr int32_t LoadedGrowBy = 3;
    static constexpr uint32_t PollIntervalMs = 10;
    static constexpr uint32_t StreamStackSize = 64 * 1024;
    static constexpr int StreamIdealProcessor = 2;

    // The database, built on first use (starts the "Stream" thread).
    static AssetDatabase& Instance();
    // Tests only: joins the thread, releases the channel and closes every file (no unload
    // routines run); the next Instance builds a fresh database.
    static void ResetForTests();

    ~AssetDatabase() override;
    AssetDatabase(const AssetDatabase&) = delete;
    AssetDatabase& operator=(const AssetDatabase&) = delete;

    // Opens the database and loads its sector 0. True when it is already open, when the
    // synchronous load succeeded or the asynchronous one was queued; false when 8 are open,
    // the name is not a safe file name, the ring or pending list refuses, or the synchronous
    // load fails. A load whose open or sector 0 fails frees its slot and gives back what it
    // took from the arena; for an open database whose sector 0 is not loaded, sector 0 is
    // requested again.
    bool LoadSector(const char* name, MemoryArena* arena, bool synchronous) override;
    // False when no database of that name (any case) is open or the index is past its
    // sectors; true when the sector is loaded or loading; else RequestSectorPage.
    bool LoadSectorPage(const char* databaseName, int32_t sectorIndex, MemoryArena* arena, bool synchronous);
    // True on success (synchronous) or when queued; false on refusal or failure.
    bool RequestSectorPage(int32_t slot, int32_t sectorIndex, MemoryArena* arena, bool synchronous);
    // Unloads a loaded sector: its assets' unload routines, then "SectorUnloaded".
    void UnloadSectorPage(const char* databaseName, int32_t sectorIndex);
    // Waits for the database's requests in flight, unloads its loaded sectors, closes the
    // file and frees the slot.
    void UnloadSector(const char* name) override;
    // Once per frame: registers streamed assets whose bytes are complete, finishes done
    // requests ("SectorLoaded"), opens sector 0 of opened databases, drops failed requests.
    void ProcessCompletedRequests() override;
    void FinishQueuedRequests() override;

    // Runs the load routines of the sector's records in order. Without a resume position
    // every record is registered (true). With one, nothing happens (false) while fewer than
    // 32 x asset count CPU bytes are ready; else registration continues from the position
    // while records' bytes are complete, and the result says whether all are registered.
    bool RegisterSectorAssets(SectorRuntime* sector, uint32_t cpuBytesReady, int32_t* resume, uint32_t gpuBytesReady);

    // The asset's CPU data, searched in the sector being registered, then the loaded sectors
    // in list order; an asset whose version is not its type's, or that has no CPU bytes, is
    // invisible. Null when absent.
    AssetHandle FindAssetByKey(uint32_t key) const;
    AssetHandle FindAsset(const char* name, uint32_t type) const;
    static uint32_t MakeAssetKey(const char* name, uint32_t type);

    EventChannel* GetChannel() const { return m_channel; }

    uint32_t QueueOpenRequest(const OpenRequest& request) { return m_stream->QueueOpenRequest(request); }
    uint32_t QueueSectorRequest(const SectorRequest& request) { return m_stream->QueueSectorRequest(request); }
    int32_t GetRequestStatus(uint32_t id) { return m_stream->GetRequestStatus(id); }

    int32_t GetDatabaseCount() const { return m_databaseCount; }
    int32_t GetLoadedSectorCount() const { return m_loaded.GetSize(); }
    // The sector at a place of the loaded list, or null.
    const SectorRuntime* GetLoadedSector(int32_t i) const;
    uint32_t GetPendingCount() const { return m_pendingWrite - m_pendingRead; }
    bool IsSectorLoaded(const char* databaseName, int32_t sectorIndex) const;
    // True while the sector can still come: its database is being opened, or the sector is
    // loading or loaded. False once its load failed, or when none was asked for.
    bool IsSectorExpected(const char* databaseName, int32_t sectorIndex) const;

    // Called by a load routine that refuses its asset: one line naming the database, the
    // sector, the asset (its number in the sector, type and key) and what, once per load of
    // the asset. Nothing outside a load routine of the database.
    static void ReportLoadFailure(const char* what);

    // The asset whose load routine runs; record -1 outside a load routine.
    static AssetOrigin GetLoadingAsset();
    // The line of ReportLoadFailure for an asset kept from its load routine, whenever its
    // reader finds it unusable (the reader says it once); nothing for record -1.
    static void ReportLoadFailure(const AssetOrigin& origin, const char* what);
    // How many assets of the type were said not to load since the database was built.
    int32_t GetFailedLoadCount(uint32_t type) const
    {
        return type < AssetTypeTable::TypeCount ? m_failedLoads[type] : 0;
    }

private:
    // The record of the sector being registered as a line names it (record -1 for none).
    AssetOrigin OriginOf(int32_t record) const;
    void ReportFailure(const AssetOrigin& origin, const char* what);

    struct PendingEntry
    {
        DatabaseFile* m_database = nullptr; // null once its database was unloaded
        MemoryArena* m_arena = nullptr;
        uint32_t m_requestId = 0;
        int32_t m_sectorIndex = -1; // -1 for an open request
        SectorProgress m_progress;
        int32_t m_nextRecord = 0;
        // The request's status, written by the "Stream" thread; it stays until the entry is
        // collected, however many requests the ring serves meanwhile.
        std::atomic<int32_t> m_status{StreamThread::StatusNone};
        // Sector 0 requested by LoadSector: its failure fails the load.
        bool m_firstSector = false;
    };

    friend struct AssetDatabaseHolder;
    AssetDatabase();

    int32_t FindSlot(const char* name) const;
    // Waits while a request is queued or being served, looking at its status whenever the
    // stream thread ends a request and at least every PollIntervalMs.
    int32_t WaitForRequest(const std::atomic<int32_t>& status);
    bool QueueSector(int32_t slot, int32_t sectorIndex, MemoryArena* arena, bool synchronous, bool firstSector);
    // The load of a database failed at its sector 0: unless another of its sectors is loaded
    // or loading, the header goes back to the arena and the slot is freed.
    void DropFailedLoad(DatabaseFile* database);
    // After a done open: the sector runtime records.
    bool FinishOpen(DatabaseFile* database);
    // Registration is complete: staging decommitted, sector listed, "SectorLoaded" sent.
    void FinishSector(SectorRuntime* sector);
    void FreeSlot(int32_t slot);
    void RunUnloadRoutines(const SectorRuntime* sector, int32_t count);
    // A sector that will not finish loading: the records already registered are unloaded
    // again, the staging pointer is dropped (its pages given back unless the reader did),
    // what it took from the arena goes back when the reader left that to us, and the sector
    // can be requested anew.
    void AbandonSector(SectorRuntime* sector, int32_t registered, bool decommitStaging, bool giveBack);
    bool IsPendingFull() const { return GetPendingCount() >= PendingCapacity - 1; }
    PendingEntry& PendingAt(uint32_t counter) { return m_pending[counter % PendingCapacity]; }

    int32_t m_databaseCount = 0;
    DatabaseFile* m_slots[MaxDatabases] = {};
    Array<SectorRuntime*> m_loaded;
    PendingEntry m_pending[PendingCapacity];
    uint32_t m_pendingWrite = 0;
    uint32_t m_pendingRead = 0;
    SectorRuntime* m_registering = nullptr;
    // The record whose load routine runs (-1 for none), and whether it was reported.
    int32_t m_registeringRecord = -1;
    bool m_registeringReported = false;
    int32_t m_failedLoads[AssetTypeTable::TypeCount] = {};
    std::unique_ptr<StreamThread> m_stream;
    EventChannel* m_channel = nullptr;
};
