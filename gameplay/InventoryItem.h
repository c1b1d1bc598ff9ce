#pragma once

#include "characters/FlightCharacteristics.h"
#include "core/AssetReference.h"
#include "engine/entity/Entity.h"
#include "gameplay/ProjectileTypeDesc.h"

#include <cstdint>

class DataReader;
class FieldReader;

enum InventoryItemType : int32_t {
    InventoryItemType_None = 0,
    InventoryItemType_FlightEngine = 1,
    InventoryItemType_Shield = 2,
    InventoryItemType_Weapon = 3,
    InventoryItemType_Droid = 4,
};

// Droid and Weapon in the opposite order to InventoryItemType.
enum InventoryItemPreRequisiteType : int32_t {
    InventoryItemPreRequisiteType_None = 0,
    InventoryItemPreRequisiteType_FlightEngine = 1,
    InventoryItemPreRequisiteType_Shield = 2,
    InventoryItemPreRequisiteType_Droid = 3,
    InventoryItemPreRequisiteType_Weapon = 4,
    InventoryItemPreRequisiteType_Rank = 5,
    InventoryItemPreRequisiteType_Mission = 6,
};

// The data text of a condition kind, compared without regard to case; any other text is None.
InventoryItemPreRequisiteType InventoryItemPreRequisiteTypeFromName(const char* text);

// One condition of an item. For the item kinds the description names the item that must be
// owned; for Rank it is the minimum rank, for Mission the mission id or name.
struct InventoryItemPreRequisite
{
    static constexpr uint32_t DescriptionSize = 64;

    InventoryItemPreRequisiteType m_preRequisiteType = InventoryItemPreRequisiteType_None;
    char m_description[DescriptionSize] = {};
};

// A weapon's standing for one named slot restriction.
struct WeaponSlotRestriction
{
    char m_restrictionName[Entity::MAX_NAME_LENGTH] = {};
    // 0 or 1.
    int32_t m_status = 0;
};

// What the player can buy and fit: the shop's common fields, and the fields of each kind in
// the subclasses.
class InventoryItem {
public:
    static constexpr uint32_t DescriptionSize = 256;
    static constexpr uint32_t DisplayNameSize = 64;
    static constexpr int32_t MaxPreRequisites = 4;
    static constexpr const char* BaseTypeName = "JX.Data.Level.InventoryItemEntityData";

    virtual ~InventoryItem() = default;
    virtual InventoryItemType GetItemType() const = 0;
    // The common fields from the reader's current node (the item's kind node): its "BaseClass"
    // object of the common item type; the kinds then read their own fields.
    virtual void Read(DataReader& reader);
    // The common fields; the kind's fields only when the source is of the same kind.
    virtual void CopyFrom(const InventoryItem& other);
    virtual void Reset();

    int32_t GetNumPreRequisites() const { return m_numPreRequisites; }
    // Null outside 0..count-1.
    const InventoryItemPreRequisite* GetPreRequisiteAtIndex(int32_t index) const;

    char m_description[DescriptionSize] = {};
    int32_t m_numPreRequisites = 0;
    InventoryItemPreRequisite m_preRequisites[MaxPreRequisites];
    char m_displayName[DisplayNameSize] = {};
    AssetHandle m_disabled2DIconAsset = nullptr;
    AssetHandle m_enabled2DIconAsset = nullptr;
    int32_t m_cost = 0;

protected:
    // The fields of the "BaseClass" node the reader stands on.
    void ReadCommon(FieldReader& fields);
};

// Engines and droids carry up to four bonus entries, one per flight mode.
constexpr int32_t MaxItemFlightCharacteristics = 4;

class FlightEngineInventoryItem : public InventoryItem {
public:
    InventoryItemType GetItemType() const override { return InventoryItemType_FlightEngine; }
    void Read(DataReader& reader) override;
    void CopyFrom(const InventoryItem& other) override;
    void Reset() override;

    // The first entry of the name (any case), or null.
    const FlightCharacteristics* FindFlightCharacteristics(const char* name) const;

    int32_t m_numFlightCharacteristics = 0;
    FlightCharacteristics m_flightCharacteristics[MaxItemFlightCharacteristics];
};

class ShieldInventoryItem : public InventoryItem {
public:
    InventoryItemType GetItemType() const override { return InventoryItemType_Shield; }
    void Read(DataReader& reader) override;
    void CopyFrom(const InventoryItem& other) override;
    void Reset() override;

    float m_shieldBonus = 0.0f;
};

class WeaponInventoryItem : public InventoryItem {
public:
    static constexpr int32_t MaxRestrictions = 4;

    InventoryItemType GetItemType() const override { return InventoryItemType_Weapon; }
    void Read(DataReader& reader) override;
    void CopyFrom(const InventoryItem& other) override;
    void Reset() override;

    int32_t GetNumRestrictions() const { return m_numRestrictions; }
    // Null outside 0..count-1.
    const WeaponSlotRestriction* GetRestriction(int32_t index) const;
    // The first restriction of the name (any case), or null.
    const WeaponSlotRestriction* FindRestriction(const char* name) const;

    ProjectileTypeDesc m_projectileTypeDesc;
    int32_t m_numRestrictions = 0;
    WeaponSlotRestriction m_restrictions[MaxRestrictions];
    ProjectileShotType m_shotType = ProjectileShotType_LightShot;
};

class DroidInventoryItem : public InventoryItem {
public:
    static constexpr uint32_t SpecialAbilitySize = 64;
    static constexpr uint32_t SpecialAbilityDescriptionSize = 256;

    InventoryItemType GetItemType() const override { return InventoryItemType_Droid; }
    void Read(DataReader& reader) override;
    void CopyFrom(const InventoryItem& other) override;
    void Reset() override;

    // The first entry of the name (any case), or null.
    const FlightCharacteristics* FindFlightCharacteristics(const char* name) const;

    int32_t m_numFlightCharacteristics = 0;
    FlightCharacteristics m_flightCharacteristics[MaxItemFlightCharacteristics];
    char m_specialAbility[SpecialAbilitySize] = {};
    char m_specialAbilityDescription[SpecialAbilityDescriptionSize] = {};
    float m_energyBonus = 0.0f;
    float m_shieldBonus = 0.0f;
    float m_damageBonus = 0.0f;
    float m_lockOnTimeBonus = 0.0f;
    float m_lockOnTimePenalty = 0.0f;
    float m_specialAbilityCost = 0.0f;
    float m_specialAbilityRateOfFire = 0.0f;
};
