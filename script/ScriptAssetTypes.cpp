/*
 * Enters LuaAsset's load and unload routines in the asset type table.
 */
#include "script/ScriptAssetTypes.h"

#include "engine/database/AssetTypeTable.h"
#include "script/LuaAsset.h"

void ScriptAssetTypes::Register()
{
    AssetTypeTable::Register(AssetTypeTable::TypeLua, &LuaAsset::Load, &LuaAsset::Unload, 1);
}
