/*
 * Enters the load and unload routines for physics assets in the table.
 */
#include "physics/PhysicsAssetTypes.h"

#include "engine/database/AssetTypeTable.h"
#include "physics/PhysicsAsset.h"

void PhysicsAssetTypes::Register()
{
    AssetTypeTable::Register(AssetTypeTable::TypePhysics, &PhysicsAsset::Load, &PhysicsAsset::Unload, 2);
}
