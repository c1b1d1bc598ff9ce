/*
 * Answers two questions about an item entity: may a given inventory buy it, and does that
 * inventory already hold it. The purchase check compares the cost with the credits, fetches the
 * rank value and the completed missions from the Registry once, then walks the item's conditions
 * and stops at the first that fails. The helpers compare a condition's text with a Registry value
 * according to the type that value has. The inventory is taken as const, so paying and adding the
 * item are left to the caller. The class registrations name InventoryItemEntity as parent of the
 * four kinds, so a handle to one of them passes the base class test.
 */
#include "gameplay/InventoryItemEntity.h"

#include "core/Array.h"
#include "core/HeapScope.h"
#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneTemplate.h"
#include "gameplay/InventoryEntity.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

// A scene builds every record in a slot of its own.
static_assert(sizeof(FlightEngineInventoryItemEntityData) <= SceneDataSlotSize);
static_assert(sizeof(ShieldInventoryItemEntityData) <= SceneDataSlotSize);
static_assert(sizeof(WeaponInventoryItemEntityData) <= SceneDataSlotSize);
static_assert(sizeof(DroidInventoryItemEntityData) <= SceneDataSlotSize);

namespace {

constexpr int32_t MissionListCapacity = 32;

// The item kind a condition asks the inventory to own; None for the other conditions.
InventoryItemType OwnedKind(InventoryItemPreRequisiteType type)
{
    switch (type) {
    case InventoryItemPreRequisiteType_FlightEngine:
        return InventoryItemType_FlightEngine;
    case InventoryItemPreRequisiteType_Shield:
        return InventoryItemType_Shield;
    case InventoryItemPreRequisiteType_Droid:
        return InventoryItemType_Droid;
    case InventoryItemPreRequisiteType_Weapon:
        return InventoryItemType_Weapon;
    // CanPurchase calls this for the four owning conditions alone, so it does not reach this
    // branch from there.
    default:
        return InventoryItemType_None;
    }
}

// The decimal number of a condition's text, as the C library reads it (0 for none).
int32_t SignedNumber(const char* text)
{
    // Reading stops at the first character that cannot belong to the number: "12b" gives 12. The
    // text must not be null.
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

uint32_t UnsignedNumber(const char* text)
{
    // strtoul accepts a minus sign and wraps, so "-1" becomes 4294967295 here.
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

// The minimum is inclusive: a stored rank of 3 passes "3" and fails "4". A rank that is absent, or
// stored as neither integer type, does not restrict the purchase.
bool RankPasses(const RegistryValue* rank, const char* minimum)
{
    if (rank == nullptr)
        return true;
    if (rank->GetType() == RegistryValue::TypeInt)
        return rank->GetInt() >= SignedNumber(minimum);
    if (rank->GetType() == RegistryValue::TypeUInt)
        return rank->GetUInt() >= UnsignedNumber(minimum);
    return true;
}

// One match is enough, and strings match whatever their case. An empty list gives false, the
// opposite of a missing rank, which passes.
bool MissionMatches(const PointerArray& missions, const char* mission)
{
    for (int32_t i = 0; i < missions.GetSize(); ++i) {
        const auto* value = static_cast<const RegistryValue*>(missions[i]);
        switch (value->GetType()) {
        case RegistryValue::TypeInt:
            if (value->GetInt() == SignedNumber(mission))
                return true;
            break;
        case RegistryValue::TypeUInt:
            if (value->GetUInt() == UnsignedNumber(mission))
                return true;
            break;
        case RegistryValue::TypeString:
            if (value->GetString() != nullptr && strcasecmp(value->GetString(), mission) == 0)
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

VR_ENTITY_CLASS(InventoryItemEntity, EntityData, InventoryItemEntity::TypeName, Engine, nullptr)
VR_ENTITY_CLASS(FlightEngineInventoryItemEntity, FlightEngineInventoryItemEntityData,
                FlightEngineInventoryItemEntityData::TypeName, Engine, nullptr, InventoryItemEntity)
VR_ENTITY_CLASS(ShieldInventoryItemEntity, ShieldInventoryItemEntityData, ShieldInventoryItemEntityData::TypeName,
                Engine, nullptr, InventoryItemEntity)
VR_ENTITY_CLASS(WeaponInventoryItemEntity, WeaponInventoryItemEntityData, WeaponInventoryItemEntityData::TypeName,
                Engine, nullptr, InventoryItemEntity)
VR_ENTITY_CLASS(DroidInventoryItemEntity, DroidInventoryItemEntityData, DroidInventoryItemEntityData::TypeName, Engine,
                nullptr, InventoryItemEntity)

InventoryItemEntity* InventoryItemEntityOfHandle(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    // IsA has to come before the cast, since a handle may refer to an entity of an unrelated
    // class.
    if (entity == nullptr || !entity->IsA(InventoryItemEntity::TypeDescriptor()))
        return nullptr;
    return static_cast<InventoryItemEntity*>(entity);
}

bool InventoryItemEntity::CanPurchase(const InventoryEntity* inventory, const char* rankValuePath,
                                      const char* missionKeyPath) const
{
    if (inventory == nullptr)
        return false;
    const InventoryItem* item = GetItem();
    // The base class carries no item, so there is no cost or condition to fail.
    if (item == nullptr)
        return true;
    // Spending everything is allowed: a cost of 500 passes with exactly 500 credits.
    if (item->m_cost > inventory->GetCredits())
        return false;
    Registry& registry = GetRegistry();
    const RegistryValue* rank = rankValuePath != nullptr ? registry.GetHandle(rankValuePath) : nullptr;
    // Without a mission path the list stays empty, so an item with a Mission condition is then
    // refused.
    PointerArray missions;
    if (missionKeyPath != nullptr) {
        HeapScope scope("Engine");
        missions.Init(MissionListCapacity);
        registry.ListValuesUnderKey(missionKeyPath, missions);
    }
    for (int32_t i = 0; i < item->GetNumPreRequisites(); ++i) {
        const InventoryItemPreRequisite& condition = *item->GetPreRequisiteAtIndex(i);
        switch (condition.m_preRequisiteType) {
        case InventoryItemPreRequisiteType_FlightEngine:
        case InventoryItemPreRequisiteType_Shield:
        case InventoryItemPreRequisiteType_Droid:
        case InventoryItemPreRequisiteType_Weapon:
            if (inventory->FindOwnedItem(condition.m_description, OwnedKind(condition.m_preRequisiteType)) == nullptr)
                return false;
            break;
        case InventoryItemPreRequisiteType_Rank:
            if (!RankPasses(rank, condition.m_description))
                return false;
            break;
        case InventoryItemPreRequisiteType_Mission:
            if (!MissionMatches(missions, condition.m_description))
                return false;
            break;
        // A condition of another type counts as met.
        default:
            break;
        }
    }
    return true;
}

bool InventoryItemEntity::IsPurchased(const InventoryEntity* inventory) const
{
    if (inventory == nullptr)
        return false;
    // The inventory holds handles, so the entity's ID is first resolved to its handle in the scene
    // and then compared by address.
    EntityHandle* handle = SceneManager::Instance().GetEntity(GetEntityID());
    if (handle == nullptr)
        return false;
    for (int32_t i = 0; i < inventory->GetNumItems(); ++i)
        if (inventory->GetItemHandle(i) == handle)
            return true;
    return false;
}
