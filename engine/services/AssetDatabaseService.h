#pragma once

#include "engine/services/ServiceTable.h"
class MemoryArena;

// What the engine's frame and start-up call on the asset database (AssetDatabase is the
// real one; tests put a recording one in the service table).
class AssetDatabaseService {
public:
    // The one in the service table, or null.
    static AssetDatabaseService* Instance() { return ServicesOf<ServiceTable>().m_assetsService; }

    virtual ~AssetDatabaseService() = default;
    // Opens a database and loads its sector 0 into the arena; false on refusal or failure.
    virtual bool LoadSector(const char* name, MemoryArena* arena, bool synchronous) = 0;
    // Unloads every loaded sector of the database, closes it and frees its slot.
    virtual void UnloadSector(const char* name) = 0;
    // Registers the assets of streamed requests and finishes completed ones; once per frame.
    virtual void ProcessCompletedRequests() = 0;
    // ProcessCompletedRequests once every queued read has ended, again for the reads that
    // finishing queues, until none is left: loads end on the frame that queued them.
    virtual void FinishQueuedRequests() { ProcessCompletedRequests(); }
};
