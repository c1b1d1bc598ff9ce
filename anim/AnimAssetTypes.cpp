/*
 * Hands the asset type table the load and unload routines of "Anim" and animation tree assets,
 * each with its format version.
 */
#include "anim/AnimAssetTypes.h"

#include "anim/AnimAsset.h"
#include "anim/AnimTreeData.h"
#include "engine/database/AssetTypeTable.h"

void AnimAssetTypes::Register()
{
    AssetTypeTable::Register(AssetTypeTable::TypeAnim, &AnimAsset::Load, &AnimAsset::Unload, 2);
    AssetTypeTable::Register(AssetTypeTable::TypeAnimTree, &AnimTreeData::Load, &AnimTreeData::Unload,
                             AnimTreeData::FormatVersion);
}
