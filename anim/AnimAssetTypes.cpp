#include "anim/AnimAssetTypes.h"

#include "anim/AnimAsset.h"
#include "engine/database/AssetTypeTable.h"

void AnimAssetTypes::Register()
{
    AssetTypeTable::Register(AssetTypeTable::TypeAnim, &AnimAsset::Load, &AnimAsset::Unload, 2);
}
