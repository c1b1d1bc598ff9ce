/*
 * Enters the load and unload routines of fonts and localised texts in the asset type table, under
 * their types.
 */
#include "ui/UIAssetTypes.h"

#include "engine/database/AssetTypeTable.h"
#include "ui/FontAsset.h"
#include "ui/LocalizeAsset.h"

void UIAssetTypes::Register()
{
    AssetTypeTable::Register(AssetTypeTable::TypeFont, &FontAsset::Load, &FontAsset::Unload, 1);
    AssetTypeTable::Register(AssetTypeTable::TypeLocalize, &LocalizeAsset::Load, &LocalizeAsset::Unload, 2);
}
