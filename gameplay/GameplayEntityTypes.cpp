/*
 * Gathers the descriptors of the gameplay entity classes in one pass and registers the action data
 * creators along with them. Catalogue is the single entry point and keeps no state of its own; its
 * result is simply the length of its list.
 */
#include "gameplay/GameplayEntityTypes.h"

#include "gameplay/ArmamentEntity.h"
#include "gameplay/CollectionEntity.h"
#include "gameplay/GameActionData.h"
#include "gameplay/InventoryEntity.h"
#include "gameplay/InventoryItemEntity.h"
#include "gameplay/PathAttachEmitterEntities.h"
#include "gameplay/PickupEntity.h"
#include "gameplay/PlacementEntities.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "gameplay/TriggerEntity.h"

int32_t GameplayEntityTypes::Catalogue()
{
    // The array is read only for its size; the work is in the TypeDescriptor() calls that fill it.
    // A new gameplay entity class needs a line here to be included and counted.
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
        ArmamentEntity::TypeDescriptor(),
        ArmorEntity::TypeDescriptor(),
        PickupEntity::TypeDescriptor(),
        HealthPickupEntity::TypeDescriptor(),
        EntityContainerEntity::TypeDescriptor(),
        ControllerEntity::TypeDescriptor(),
        GravityEntity::TypeDescriptor(),
        SpawnPointEntity::TypeDescriptor(),
        AIPathEntity::TypeDescriptor(),
        AttachEntity::TypeDescriptor(),
        ParticleEmitterEntity::TypeDescriptor(),
    };
    RegisterGameActionData();
    // Derived from the array, so the count follows the list: the 23 entries above give 23.
    return static_cast<int32_t>(sizeof(types) / sizeof(types[0]));
}
