#include "gameplay/GameplayEntityTypes.h"

#include "gameplay/CollectionEntity.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "gameplay/TriggerEntity.h"

int32_t GameplayEntityTypes::Catalogue()
{
    const EntityTypeFactory* types[] = {
        InventoryItemEntity::TypeDescriptor(),
        FlightEngineInventoryItemEntity::TypeDescriptor(),
        ShieldInventoryItemEntity::TypeDescriptor(),
        WeaponInventoryItemEntity::TypeDescriptor(),
        DroidInventoryItemEntity::TypeDescriptor(),
        InventoryEntity::TypeDescriptor(),
        TriggerEntity::TypeDescriptor(),
        MissionTriggerEntity::TypeDescriptor(),
        TriggerGateEntity::TypeDescriptor(),
        CollectibleEntity::TypeDescriptor(),
        CollectionEntity::TypeDescriptor(),
        ProjectileManagerEntity::TypeDescriptor(),
    };
    return static_cast<int32_t>(sizeof(types) / sizeof(types[0]));
}
