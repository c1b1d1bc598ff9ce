#pragma once

#include "core/ActionDataRegistry.h"
#include "core/MemoryArena.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/services/ServiceTable.h"

#include <cstdint>

class CharacterEntity;

// Base of the one game object: an entity that the engine drives directly at fixed points of
// start-up, of every frame and of shutdown. After the 46 operations of Entity it declares
// what the engine and the scripts ask of the game; this base answers neutrally.
class GameApplication : public Entity {
public:
    // The one in the service table, or null.
    static GameApplication* Instance() { return ServicesOf<ServiceTable>().m_game; }

    static constexpr const char* ChannelName = "GameEntityChannel";
    // Language index and region code while the user's language is not one the game knows.
    static constexpr int32_t UnknownLanguage = -1;
    static constexpr int32_t UnknownRegion = 61;
    static constexpr int32_t ActionDataTypeCount = 3;

    // A fresh dynamic id, its handle bound to this object.
    GameApplication();
    // Unbinds the own handle, so that it never names a destroyed object.
    ~GameApplication() override;

    // Entity::Initialize, the input action registry made when absent, the default pad inputs
    // of the interface, camera, pad-test and debug actions for every user, the language.
    void Initialize(const EntityData& data) override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // The descriptor "None" of plain game applications.
    VR_ENTITY_IDENTITY_MEMBERS();

    // Slot 46: enters the engine's entity types with their class channels, subscribes the
    // entity channel handlers, creates the managers and enters the action data types.
    virtual void Setup();
    // Slot 47.
    virtual EntityHandle* GetHandle() const { return m_ownHandle; }
    // Slots 48 to 53: names of the current and of the last mission; never null.
    virtual const char* GetDatabaseName() const { return ""; }
    virtual const char* GetCheckpointName() const { return ""; }
    virtual const char* GetMissionName() const { return ""; }
    virtual const char* GetLastDatabaseName() const { return ""; }
    virtual const char* GetLastCheckpointName() const { return ""; }
    virtual const char* GetLastMissionName() const { return ""; }
    // Slot 54.
    virtual bool IsLoading() const { return false; }
    // Slot 55: a game query without engine or script callers.
    virtual int32_t GameQuery55() const { return 0; }
    // Slots 56 and 57.
    virtual CharacterEntity* GetLocalPlayerCharacter() const { return nullptr; }
    virtual void CreateLocalAvatar() { }
    // Slots 58 to 63: save data and profile hooks.
    virtual void ResetSaveData() { }
    virtual void PrepareSaveData() { }
    virtual void RestoreSaveData(uint32_t argument) { (void)argument; }
    virtual void RestoreSaveHeaderData() { }
    virtual void PrepareProfileSettings() { }
    virtual void RestoreProfileSettings() { }
    // Slots 64 and 65.
    virtual void SetInputPrimaryUserIndex(int32_t user) { (void)user; }
    virtual int32_t GetInputPrimaryUserIndex() const { return 0; }
    // Slots 66 to 68: the save header of a slot.
    virtual const char* GetSaveHeaderMissionName(int32_t slot) const
    {
        (void)slot;
        return "Error";
    }
    virtual int32_t GetSaveHeaderTotalPlayTime(int32_t slot) const
    {
        (void)slot;
        return -1;
    }
    virtual void ClearSaveHeader(int32_t slot) { (void)slot; }

    int32_t GetLanguageIndex() const { return m_languageIndex; }
    int32_t GetRegionCode() const { return m_regionCode; }

    // The memory of the game database and of the level, read by the crash comment.
    static MemoryArena& GetGameArena();
    static MemoryArena& GetLevelArena();

    static const ChannelDefinition* ChannelInstance();

    // The action data types Setup enters, in order: "JX.Data.LuaActionData",
    // "JX.Data.PerlinCameraShakeActionData", "JX.Data.ScreenCameraShakeActionData".
    static const char* GetActionDataTypeName(int32_t index);
    // Supplies the creator of one of those types (their classes live above the engine);
    // false for any other name.
    static bool SetActionDataCreator(const char* typeName, ActionDataRegistry::Creator creator);

protected:
    // Part of Setup, after the types: creates the progression and statistics managers.
    virtual void CreateManagers() { }

private:
    int32_t m_languageIndex = 0;
    int32_t m_regionCode = 0;
    EntityHandle* m_ownHandle = nullptr;
};
