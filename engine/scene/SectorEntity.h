#pragma once

#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "engine/events/ChannelDefinition.h"

#include <cstdint>

class EventChannel;

// The data of a sector entity: the base record, then the database and sector it stands for.
struct SectorEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.SectorEntityData";
    static constexpr uint32_t DatabaseNameSize = 64;

    char m_databaseName[DatabaseNameSize] = {};
    int32_t m_sectorIndex = 0;

    void Reset() override;
    // The base record, then "DatabaseName" and "SectorIndex" of the element.
    void Read(DataReader& reader) override;
};

// The class channel of sector entities ("SectorEntityChannel", under "EntityChannel").
class SectorEntityChannel : public ChannelDefinition {
public:
    static constexpr const char* Name = "SectorEntityChannel";

    // The definition, made on first use.
    static const ChannelDefinition* Instance();
    // Makes the definition and subscribes the "Load", "CancelLoad" and "Unload" handlers on
    // it, so they hear every sector entity.
    static void SetUp();

private:
    friend class SectorEntityChannelMaker;
    SectorEntityChannel();
};

// Stands in a level for one streamable sector of a database. It asks the game object to load
// or unload the sector ("LoadSector", "UnloadSector" on the game object's channel), follows
// the game object's "SectorLoaded" and "SectorUnloaded" for its own database (any letter
// case) and sector index, is shown while its sector is loaded, and reports its progress on
// its own channel.
class SectorEntity : public Entity {
public:
    enum State : int32_t { StateUnloaded = 0, StateLoading = 1, StateLoaded = 2, StateUnloading = 3 };

    static constexpr uint32_t RequestBlockSize = 256;
    static constexpr int32_t NoSector = -1;

    // The class descriptor ("JX.Data.Level.SectorEntityData").
    VR_ENTITY_TYPE_MEMBERS();

    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // Visibility follows the load state.
    void Show(bool on) override { (void)on; }

    // Only while unloaded: loading, "SectorLoading", then the "LoadSector" request, sent at
    // once or queued.
    void Load(bool sendNow);
    // Only while loaded: unloading, hidden, "SectorUnloading", then the "UnloadSector" request.
    void Unload(bool sendNow);

    // Class channel handlers.
    static void OnLoad(EntityHandle* handle);
    static void OnCancelLoad(EntityHandle* handle);
    static void OnUnload(EntityHandle* handle);

    // Game object announcements.
    void OnSectorLoaded(const char* databaseName, int32_t sectorIndex);
    void OnSectorUnloaded(const char* databaseName, int32_t sectorIndex);

    int32_t GetState() const { return m_state; }
    int32_t GetSectorIndex() const { return m_sectorIndex; }
    const char* GetDatabaseName() const { return m_databaseName; }

private:
    bool Matches(const char* databaseName, int32_t sectorIndex) const;
    // The request on the game object's channel with (game object handle, database, index).
    void SendRequest(const char* name, bool sendNow) const;
    void SetShown(bool shown);

    int32_t m_sectorIndex = NoSector;
    char m_databaseName[SectorEntityData::DatabaseNameSize] = {};
    int32_t m_state = StateUnloaded;
};
