// What the player can buy and fit: the item entities of the scene and the records they own,
// the catalogue the shop browses and the inventory that owns, fits and pays.

%{
#include "gameplay/InventoryDatabase.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItem.h"
#include "gameplay/InventoryItemEntity.h"
%}

enum InventoryItemType { };
enum InventoryItemPreRequisiteType { };
enum ProjectileShotType { };

// The icon members and the slot status read as new script-owned copies of their values and
// are written from such objects: a userdata is required, nil refused.
%typemap(out) AssetHandle* m_disabled2DIconAsset, AssetHandle* m_enabled2DIconAsset
%{{
    AssetHandle* copy = NewScriptValue<AssetHandle>();
    if (copy != nullptr)
        *copy = *$1;
    SWIG_NewPointerObj(L, copy, $descriptor(AssetHandle *), copy != nullptr ? 1 : 0);
    SWIG_arg++;
}%}
%typemap(out) BOOL* m_status
%{{
    BOOL* copy = NewScriptValue<BOOL>();
    if (copy != nullptr)
        *copy = *$1;
    SWIG_NewPointerObj(L, copy, $descriptor(BOOL *), copy != nullptr ? 1 : 0);
    SWIG_arg++;
}%}
// The record members read by address are written as whole copies of the value given; nil is
// refused as for the copies above.
%typemap(in, checkfn="lua_isuserdata") AssetHandle* m_disabled2DIconAsset, AssetHandle* m_enabled2DIconAsset,
    BOOL* m_status, Vector* m_TurnRate, ProjectileTypeDesc* m_projectileTypeDesc
%{
  if (!SWIG_IsOK(SWIG_ConvertPtr(L, $input, (void**)&$1, $descriptor, SWIG_POINTER_NO_NULL))) {
    SWIG_fail_ptr("$symname", $argnum, $descriptor);
  }
%}

// The plain records are never owned by scripts; were one owned, the plain free releases it.
struct InventoryItemPreRequisite {
    %extend {
        ~InventoryItemPreRequisite() { ScriptValueAllocator::Instance().Free($self); }
    }
    InventoryItemPreRequisiteType m_preRequisiteType;
    char m_description[Entity::MAX_NAME_LENGTH];
};

class InventoryItem {
public:
    virtual ~InventoryItem();
    int GetNumPreRequisites();
    // Nil outside 0..count-1.
    InventoryItemPreRequisite* GetPreRequisiteAtIndex(int index) const;
    char m_description[256];
    char m_displayName[Entity::MAX_NAME_LENGTH];
    AssetHandle m_disabled2DIconAsset;
    AssetHandle m_enabled2DIconAsset;
    int m_cost;
};

// The kinds' entities hide the base's const GetItem behind their own, so every form asks the
// base class.
class InventoryItemEntity : public Entity {
public:
    ~InventoryItemEntity();
    %extend {
        InventoryItem* GetItem() const
        {
            return const_cast<InventoryItem*>(static_cast<const InventoryItemEntity*>($self)->GetItem());
        }
    }
    // False for a nil inventory.
    bool CanPurchase(InventoryEntity* inventory, char const* rankPath, char const* missionKey) const;
    bool IsPurchased(InventoryEntity* inventory) const;
};

struct FlightCharacteristics {
    %extend {
        ~FlightCharacteristics() { ScriptValueAllocator::Instance().Free($self); }
    }
    char m_characteristicsName[Entity::MAX_NAME_LENGTH];
    Vector m_TurnRate;
    float m_IdleSpeed;
    float m_TopSpeed;
    float m_AccelRate;
    float m_BrakeRate;
    float m_DecelRate;
};

class FlightEngineInventoryItem : public InventoryItem {
public:
    virtual ~FlightEngineInventoryItem();
    // Nil for a nil name.
    FlightCharacteristics* FindFlightCharacteristics(char const* name);
};

class FlightEngineInventoryItemEntity : public InventoryItemEntity {
public:
    ~FlightEngineInventoryItemEntity();
    %extend {
        InventoryItem* GetItem() const
        {
            return const_cast<InventoryItem*>(static_cast<const InventoryItemEntity*>($self)->GetItem());
        }
        FlightEngineInventoryItem* GetFlightEngineItem() const
        {
            return const_cast<FlightEngineInventoryItemEntity*>($self)->GetFlightEngineItem();
        }
    }
};

class ShieldInventoryItem : public InventoryItem {
public:
    virtual ~ShieldInventoryItem();
    float m_shieldBonus;
};

class ShieldInventoryItemEntity : public InventoryItemEntity {
public:
    ~ShieldInventoryItemEntity();
    %extend {
        InventoryItem* GetItem() const
        {
            return const_cast<InventoryItem*>(static_cast<const InventoryItemEntity*>($self)->GetItem());
        }
        ShieldInventoryItem* GetShieldItem() const
        {
            return const_cast<ShieldInventoryItemEntity*>($self)->GetShieldItem();
        }
    }
};

struct WeaponSlotRestriction {
    %extend {
        ~WeaponSlotRestriction() { ScriptValueAllocator::Instance().Free($self); }
    }
    char m_restrictionName[Entity::MAX_NAME_LENGTH];
    BOOL m_status;
};

class WeaponInventoryItem : public InventoryItem {
public:
    virtual ~WeaponInventoryItem();
    int GetNumRestrictions() const;
    // Nil outside 0..count-1.
    WeaponSlotRestriction* GetRestriction(int index) const;
    ProjectileTypeDesc m_projectileTypeDesc;
    ProjectileShotType m_shotType;
};

class WeaponInventoryItemEntity : public InventoryItemEntity {
public:
    ~WeaponInventoryItemEntity();
    %extend {
        InventoryItem* GetItem() const
        {
            return const_cast<InventoryItem*>(static_cast<const InventoryItemEntity*>($self)->GetItem());
        }
        WeaponInventoryItem* GetWeaponItem() const
        {
            return const_cast<WeaponInventoryItemEntity*>($self)->GetWeaponItem();
        }
    }
};

class DroidInventoryItem : public InventoryItem {
public:
    virtual ~DroidInventoryItem();
    FlightCharacteristics* FindFlightCharacteristics(char const* name);
    char m_specialAbility[Entity::MAX_NAME_LENGTH];
    char m_specialAbilityDescription[256];
    float m_shieldBonus;
    float m_damageBonus;
    float m_lockOnTimeBonus;
    float m_lockOnTimePenalty;
    float m_specialAbilityCost;
    float m_specialAbilityRateOfFire;
};

class DroidInventoryItemEntity : public InventoryItemEntity {
public:
    ~DroidInventoryItemEntity();
    %extend {
        InventoryItem* GetItem() const
        {
            return const_cast<InventoryItem*>(static_cast<const InventoryItemEntity*>($self)->GetItem());
        }
        DroidInventoryItem* GetDroidItem() const
        {
            return const_cast<DroidInventoryItemEntity*>($self)->GetDroidItem();
        }
    }
};

// The entry getters give nil outside 0..count-1.
class InventoryDatabase {
public:
    ~InventoryDatabase();
    void Initialize();
    void UnInitialize();
    void StartWeaponFilter();
    // A nil filter names no restriction.
    void AddWeaponFilter(char const* filter, bool keep);
    int GetNumEntitiesByType(InventoryItemType type) const;
    EntityHandle* GetEntityByType(InventoryItemType type, int index) const;
    int GetNumFlightEngineEntities() const;
    EntityHandle* GetFlightEngineEntity(int index) const;
    int GetNumShieldEntities() const;
    EntityHandle* GetShieldEntity(int index) const;
    int GetNumWeaponEntities() const;
    EntityHandle* GetWeaponEntity(int index) const;
    int GetNumDroidEntities() const;
    EntityHandle* GetDroidEntity(int index) const;
    int GetNumFilteredWeaponEntities() const;
    EntityHandle* GetFilteredWeaponEntity(int index);
};

class InventoryEntity : public Entity {
public:
    ~InventoryEntity();
    %extend {
        // Nil, and a 43rd item, store nothing.
        void Add(EntityHandle* item) { $self->Add(item); }
    }
    void Remove(EntityHandle* item);
    // A nil set name finds no set.
    WeaponInventoryItemEntity* GetCurrentWeapon(char const* setName, ProjectileShotType shotType) const;
    void SetCurrentWeapon(char const* setName, ProjectileShotType shotType, WeaponInventoryItemEntity const* item);
    FlightEngineInventoryItemEntity* GetCurrentEngine() const;
    void SetCurrentEngine(FlightEngineInventoryItemEntity const* item);
    ShieldInventoryItemEntity* GetCurrentShield() const;
    void SetCurrentShield(ShieldInventoryItemEntity const* item);
    DroidInventoryItemEntity* GetCurrentDroid() const;
    void SetCurrentDroid(DroidInventoryItemEntity const* item);
    int GetMaxCredits() const;
    int GetCredits() const;
    void SetCredits(int amount);
    void AddCredits(int amount);
    void SubtractCredits(int amount);
    // The record may be one of the fitted items' own: the sum is copied into it last.
    bool GetCurrentFlightCharacteristicsBonus(char const* name, FlightCharacteristics& bonus);
    float GetCurrentEnergyBonus() const;
    float GetCurrentShieldBonus() const;
    float GetCurrentDamageBonus() const;
    float GetCurrentLockOnTimeBonus() const;
    float GetCurrentLockOnTimePenalty() const;
    char const* GetCurrentSpecialAbility() const;
    char const* GetCurrentSpecialAbilityDescription() const;
    float GetCurrentSpecialAbilityCost() const;
    float GetCurrentSpecialAbilityRateOfFire() const;
};
