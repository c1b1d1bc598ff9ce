#include "gameplay/GameplayEntityTypes.h"

#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "gameplay/ProjectileManagerEntity.h"

int32_t GameplayEntityTypes::Catalogue()
{
    const EntityTypeFactory* types[] = {
        InventoryItemEntity::TypeDescriptor(),       FlightEngineInventoryItemEntity::TypeDescriptor(),
        ShieldInventoryItemEntity::TypeDescriptor(), WeaponInventoryItemEntity::TypeDescriptor(),
        DroidInventoryItemEntity::TypeDescriptor(),  InventoryEntity::TypeDescriptor(),
        ProjectileManagerEntity::TypeDescriptor(),
    };
    return static_cast<int32_t>(sizeof(types) / sizeof(types[0]));
}
