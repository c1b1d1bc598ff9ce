#pragma once

#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "gameplay/InventoryItem.h"

class InventoryEntity;

// An item record read from the kind's part of an entity record (its common fields from the
// part's "BaseClass" object).
template <typename Item> struct InventoryItemEntityRecord : public EntityData
{
    Item m_item;

protected:
    void ReadItem(DataReader& reader, const char* typeName)
    {
        EntityData::Read(reader);
        EntityDataPart part(reader, typeName);
        if (part.Found())
            m_item.Read(reader);
    }
};

struct FlightEngineInventoryItemEntityData : public InventoryItemEntityRecord<FlightEngineInventoryItem>
{
    static constexpr const char* TypeName = "JX.Data.Level.FlightEngineInventoryItemEntityData";
    void Read(DataReader& reader) override { ReadItem(reader, TypeName); }
};

struct ShieldInventoryItemEntityData : public InventoryItemEntityRecord<ShieldInventoryItem>
{
    static constexpr const char* TypeName = "JX.Data.Level.ShieldInventoryItemEntityData";
    void Read(DataReader& reader) override { ReadItem(reader, TypeName); }
};

struct WeaponInventoryItemEntityData : public InventoryItemEntityRecord<WeaponInventoryItem>
{
    static constexpr const char* TypeName = "JX.Data.Level.WeaponInventoryItemEntityData";
    void Read(DataReader& reader) override { ReadItem(reader, TypeName); }
};

struct DroidInventoryItemEntityData : public InventoryItemEntityRecord<DroidInventoryItem>
{
    static constexpr const char* TypeName = "JX.Data.Level.DroidInventoryItemEntityData";
    void Read(DataReader& reader) override { ReadItem(reader, TypeName); }
};

// Something the player can own, placed in a scene. The base class carries no item; the four
// kinds embed theirs, copied from the record at PostInitialize and cleared at Uninitialize.
class InventoryItemEntity : public Entity {
public:
    static constexpr const char* TypeName = InventoryItem::BaseTypeName;

    // IsA: true for its own descriptor only.
    VR_ENTITY_TYPE_MEMBERS();

    virtual InventoryItemType GetItemType() const { return InventoryItemType_None; }
    virtual InventoryItem* GetItem() { return nullptr; }
    const InventoryItem* GetItem() const { return const_cast<InventoryItemEntity*>(this)->GetItem(); }
    // The embedded item as its kind on the entity of that kind; null on every other.
    virtual FlightEngineInventoryItem* GetFlightEngineItem() { return nullptr; }
    virtual ShieldInventoryItem* GetShieldItem() { return nullptr; }
    virtual WeaponInventoryItem* GetWeaponItem() { return nullptr; }
    virtual DroidInventoryItem* GetDroidItem() { return nullptr; }

    // Whether the inventory may buy the item: its cost within the credits, then every
    // condition in order. The rank value path is the full Registry path of the player's rank;
    // the mission key path the key path under which each completed mission has a value. Either
    // path may be null. False without an inventory.
    bool CanPurchase(const InventoryEntity* inventory, const char* rankValuePath, const char* missionKeyPath) const;
    // Whether the entity is in the scene and among the inventory's items.
    bool IsPurchased(const InventoryEntity* inventory) const;
};

// The item kinds: the embedded item of the record's kind.
template <typename Item> class InventoryItemEntityOf : public InventoryItemEntity {
public:
    // The entity's part, then the item copied from the record.
    void PostInitialize(const EntityData* data) override
    {
        Entity::PostInitialize(data);
        if (const auto* record = dynamic_cast<const InventoryItemEntityRecord<Item>*>(data))
            m_item.CopyFrom(record->m_item);
    }
    int32_t Uninitialize() override
    {
        m_item.Reset();
        return Entity::Uninitialize();
    }
    InventoryItemType GetItemType() const override { return m_item.GetItemType(); }
    InventoryItem* GetItem() override { return &m_item; }

protected:
    Item m_item;
};

class FlightEngineInventoryItemEntity : public InventoryItemEntityOf<FlightEngineInventoryItem> {
public:
    // IsA: true for its own and the item entity's descriptors.
    VR_ENTITY_TYPE_MEMBERS();
    FlightEngineInventoryItem* GetFlightEngineItem() override { return &m_item; }
};

class ShieldInventoryItemEntity : public InventoryItemEntityOf<ShieldInventoryItem> {
public:
    VR_ENTITY_TYPE_MEMBERS();
    ShieldInventoryItem* GetShieldItem() override { return &m_item; }
};

class WeaponInventoryItemEntity : public InventoryItemEntityOf<WeaponInventoryItem> {
public:
    VR_ENTITY_TYPE_MEMBERS();
    WeaponInventoryItem* GetWeaponItem() override { return &m_item; }
};

class DroidInventoryItemEntity : public InventoryItemEntityOf<DroidInventoryItem> {
public:
    VR_ENTITY_TYPE_MEMBERS();
    DroidInventoryItem* GetDroidItem() override { return &m_item; }
};

// The item entity of a handle, or null when the handle, its entity or the kind is missing.
InventoryItemEntity* InventoryItemEntityOfHandle(EntityHandle* handle);
