#pragma once

#include "characters/FlightInventory.h"
#include "core/Array.h"
#include "core/EntityID.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "gameplay/InventoryItem.h"

#include <cstdint>

class ChannelDefinition;
class DroidInventoryItemEntity;
class EntityHandle;
class FlightEngineInventoryItemEntity;
class InventoryItemEntity;
class ShieldInventoryItemEntity;
class WeaponInventoryItemEntity;

// "InventoryEntityChannel" under "EntityChannel", with the event "AddCredits"; made on first use.
class InventoryEntityChannel {
public:
    static constexpr const char* AddCreditsEvent = "AddCredits";
    static const ChannelDefinition* Instance();
};

// The inventory's record: up to four weapon sets, the owned items' ids, the fitted engine,
// shield and droid, and the credits.
struct InventoryEntityData : public EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.InventoryEntityData";
    static constexpr int32_t MaxWeaponSets = 4;
    static constexpr uint32_t SetNameSize = 64;
    static constexpr int32_t ItemCapacityHint = 25;

    struct WeaponSet
    {
        char m_name[SetNameSize] = {};
        EntityID m_lightShot;
        EntityID m_heavyShot;
        EntityID m_explosiveShot;
    };

    int32_t m_numWeaponSets = 0;
    WeaponSet m_weaponSets[MaxWeaponSets];
    EntityIDArray m_items{ItemCapacityHint};
    EntityID m_currentFlightEngine;
    EntityID m_currentShield;
    EntityID m_currentDroid;
    int32_t m_credits = 0;

    // "CurrentWeaponSet" objects in order (the first four), "InventoryItemEntities",
    // "CurrentFlightEngineEntity", "CurrentShieldEntity", "CurrentDroidEntity" and "Credits".
    void Read(DataReader& reader) override;
};

// The player's inventory: owned items, named weapon sets with a slot per shot kind, the
// fitted engine, shield and droid, the credits and the highest balance reached. Slots hold
// shared entity handles, so one whose entity has left the scene reads as empty. It is also
// what a craft asks for its equipment's flight bonuses.
class InventoryEntity : public Entity, public FlightInventory {
public:
    static constexpr int32_t MaxWeaponSets = InventoryEntityData::MaxWeaponSets;
    static constexpr int32_t MaxItems = 42;
    static constexpr uint32_t SetNameSize = InventoryEntityData::SetNameSize;
    // The save blob: little-endian, ids as four 32-bit words.
    static constexpr uint32_t SaveSize = 1184;
    static constexpr uint32_t SaveSetRecordSize = 112;
    static constexpr uint32_t SaveSetsOffset = 4;
    static constexpr uint32_t SaveItemCountOffset = 452;
    static constexpr uint32_t SaveItemsOffset = 456;
    static constexpr uint32_t SaveEngineOffset = 1128;
    static constexpr uint32_t SaveShieldOffset = 1144;
    static constexpr uint32_t SaveDroidOffset = 1160;
    static constexpr uint32_t SaveMaxCreditsOffset = 1176;
    static constexpr uint32_t SaveCreditsOffset = 1180;

    struct WeaponSet
    {
        char m_name[SetNameSize] = {};
        EntityHandle* m_lightShot = nullptr;
        EntityHandle* m_heavyShot = nullptr;
        EntityHandle* m_explosiveShot = nullptr;
    };

    // The sets, the items (first four and first 42 of the record), the three fitted slots and
    // both balances from the record; ids without an entity in the scene give null or are left
    // out of the items.
    void PostInitialize(const EntityData* data) override;
    // Clears the sets and items; no sets remain.
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    // "JX.Data.Level.InventoryEntityData"; IsA: true for its own descriptor only.
    VR_ENTITY_TYPE_MEMBERS();

    // Owned items. Add: the handle's index, appended when new; -1 (nothing stored) for null or
    // when all 42 places are taken. Remove: the last item moves into its place.
    int32_t Add(EntityHandle* item);
    void Remove(EntityHandle* item);
    int32_t GetNumItems() const { return m_numItems; }
    // Null outside 0..count-1.
    EntityHandle* GetItemHandle(int32_t index) const;

    // Weapon sets, found by name without regard to case (the first match).
    int32_t GetNumWeaponSets() const { return m_numWeaponSets; }
    // Null outside 0..count-1.
    const WeaponSet* GetWeaponSet(int32_t index) const;
    WeaponInventoryItemEntity* GetCurrentWeapon(const char* setName, int32_t shotType) const;
    // A weapon fills the LightShot (0) or HeavyShot (1) slot and is added to the items; null
    // clears the slot. A set name no set has changes nothing.
    void SetCurrentWeapon(const char* setName, int32_t shotType, const WeaponInventoryItemEntity* weapon);
    // Slot 0 LightShot, 1 HeavyShot; a handle given is added to the items.
    void SetWeaponSetSlot(const char* setName, int32_t slot, EntityHandle* item);
    // Empties every set's slots, the items, the fitted slots and both balances; the set names
    // and count stay.
    void ClearWeaponSets();

    // Fitted equipment: null when none or gone. Setting one also adds it to the items; null
    // clears the slot and the item stays owned.
    FlightEngineInventoryItemEntity* GetCurrentEngine() const;
    ShieldInventoryItemEntity* GetCurrentShield() const;
    DroidInventoryItemEntity* GetCurrentDroid() const;
    void SetCurrentEngine(const FlightEngineInventoryItemEntity* engine);
    void SetCurrentShield(const ShieldInventoryItemEntity* shield);
    void SetCurrentDroid(const DroidInventoryItemEntity* droid);

    int32_t GetCredits() const { return m_credits; }
    int32_t GetMaxCredits() const { return m_maxCredits; }
    // Credits = n; the maximum follows when n is larger.
    void SetCredits(int32_t n);
    // Credits += n; the maximum follows when the credits pass it.
    void AddCredits(int32_t n);
    // Credits -= n, without a lower bound; the maximum stays.
    void SubtractCredits(int32_t n);

    // Out becomes the sum of the fitted engine's and droid's bonus entries of that
    // characteristics name (any case; zero when neither has one), its name left alone; out may
    // be one of those entries. False when neither has one.
    bool GetCurrentFlightCharacteristicsBonus(const char* name, FlightCharacteristics& out) const override;
    float GetCurrentDroidLockOnPenalty() const override { return GetCurrentLockOnTimePenalty(); }
    // The fitted droid's values (the shield bonus adds the fitted shield's); 0 or null without.
    float GetCurrentEnergyBonus() const;
    float GetCurrentShieldBonus() const;
    float GetCurrentDamageBonus() const;
    float GetCurrentLockOnTimeBonus() const;
    float GetCurrentLockOnTimePenalty() const;
    const char* GetCurrentSpecialAbility() const;
    const char* GetCurrentSpecialAbilityDescription() const;
    float GetCurrentSpecialAbilityCost() const;
    float GetCurrentSpecialAbilityRateOfFire() const;

    // The first owned item entity of the type whose entity name or item display name equals
    // the name, without regard to case; null when none.
    InventoryItemEntity* FindOwnedItem(const char* name, InventoryItemType type) const;

    // The blob of SaveSize bytes at cursor, which moves past it; 0 (nothing written) when fewer
    // bytes are available.
    uint32_t Save(uint8_t*& cursor, uint32_t available) const;
    // The inventory from the blob at cursor, which moves past it; ids without an entity in the
    // scene give null or are dropped from the items. 0, with the inventory and cursor as they
    // were, when fewer bytes are available or a count is outside 0..4 or 0..42.
    uint32_t Load(const uint8_t*& cursor, uint32_t available);

private:
    WeaponSet* FindSet(const char* name);
    const WeaponSet* FindSet(const char* name) const;
    int32_t IndexOf(const EntityHandle* item) const;
    void AppendItem(EntityHandle* item);

    int32_t m_numWeaponSets = 0;
    WeaponSet m_weaponSets[MaxWeaponSets];
    int32_t m_numItems = 0;
    EntityHandle* m_items[MaxItems] = {};
    EntityHandle* m_currentFlightEngine = nullptr;
    EntityHandle* m_currentShield = nullptr;
    EntityHandle* m_currentDroid = nullptr;
    int32_t m_maxCredits = 0;
    int32_t m_credits = 0;
};
