/*
 * Sorts the scene's inventory items into fixed-size lists by kind and narrows a copy of the weapon
 * list on request. Initialize takes a snapshot, so it must run again after the scene's items
 * change. For filtering, StartWeaponFilter comes first and each AddWeaponFilter then removes more
 * from what is left.
 */
#include "gameplay/InventoryDatabase.h"

#include "core/Array.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServiceTable.h"
#include "gameplay/InventoryItemEntity.h"

#include <strings.h>

InventoryDatabase& InventoryDatabase::Instance()
{
    return ServiceOf(&ServiceTable::m_inventory, []() -> InventoryDatabase& {
        static InventoryDatabase s_database;
        return s_database;
    });
}

void InventoryDatabase::Initialize()
{
    // Emptying the lists first lets a repeated call rebuild them without doubling entries.
    UnInitialize();
    PointerArray found(Capacity);
    SceneManager::Instance().GetEntitiesOfType(InventoryItemEntity::TypeDescriptor(), found);
    for (int32_t i = 0; i < found.GetSize() && i < Capacity; ++i) {
        auto* handle = static_cast<EntityHandle*>(found[i]);
        m_lists[AllItems].Add(handle);
        const InventoryItemEntity* item = InventoryItemEntityOfHandle(handle);
        if (item == nullptr)
            continue;
        const int32_t type = item->GetItemType();
        // The item type doubles as the list index, so the item type values and ListIndex must stay
        // in step.
        if (type >= InventoryItemType_FlightEngine && type <= InventoryItemType_Droid)
            m_lists[type].Add(handle);
    }
}

void InventoryDatabase::UnInitialize()
{
    // Only the counts are reset. Old handles stay in the arrays but cannot be reached, since Get
    // tests the index against the count.
    for (List& list : m_lists)
        list.m_count = 0;
}

int32_t InventoryDatabase::GetNumEntitiesByType(int32_t type) const
{
    const bool kind = type >= InventoryItemType_FlightEngine && type <= InventoryItemType_Droid;
    return m_lists[kind ? type : AllItems].m_count;
}

EntityHandle* InventoryDatabase::GetEntityByType(int32_t type, int32_t index) const
{
    const bool kind = type >= InventoryItemType_FlightEngine && type <= InventoryItemType_Droid;
    return m_lists[kind ? type : AllItems].Get(index);
}

void InventoryDatabase::StartWeaponFilter()
{
    m_lists[FilteredWeapons] = m_lists[Weapons];
}

void InventoryDatabase::AddWeaponFilter(const char* name, bool keep)
{
    // Stays -1 when the name is no shot type, which sends the loop to the restriction test.
    int32_t mode = -1;
    if (name != nullptr && strcasecmp(name, "LightShot") == 0)
        mode = ProjectileShotType_LightShot;
    else if (name != nullptr && strcasecmp(name, "HeavyShot") == 0)
        mode = ProjectileShotType_HeavyShot;
    List& list = m_lists[FilteredWeapons];
    int32_t i = 0;
    while (i < list.m_count) {
        InventoryItemEntity* entity = InventoryItemEntityOfHandle(list.m_handles[i]);
        const WeaponInventoryItem* weapon = entity != nullptr ? entity->GetWeaponItem() : nullptr;
        bool stays = true;
        if (weapon != nullptr) {
            if (mode >= 0) {
                // Comparing with keep inverts the test when keep is false: for "HeavyShot" and
                // false, a light weapon gives false == false and stays.
                stays = (weapon->m_shotType == mode) == keep;
            } else {
                const WeaponSlotRestriction* restriction = weapon->FindRestriction(name);
                const bool status = restriction != nullptr && restriction->m_status != 0;
                stays = status == keep;
            }
        }
        if (stays) {
            ++i;
            continue;
        }
        // Closing the gap keeps the order. The index is not advanced, because the next entry has
        // moved into it: dropping B from A, B, C leaves A, C, and C is tested next at index 1.
        for (int32_t j = i; j + 1 < list.m_count; ++j)
            list.m_handles[j] = list.m_handles[j + 1];
        list.m_handles[--list.m_count] = nullptr;
    }
}
