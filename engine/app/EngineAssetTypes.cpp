/*
 * Enters four asset types in the asset type table, each with the routines that load and unload it.
 * Registry and scene assets bring their own routines, while the two document types share one
 * template pair, instantiated with the type it serves.
 */
#include "engine/app/EngineAssetTypes.h"

#include "engine/database/AssetTypeTable.h"
#include "engine/database/DocumentAsset.h"
#include "engine/database/RegistryAsset.h"
#include "engine/scene/SceneAsset.h"

void EngineAssetTypes::Register()
{
    AssetTypeTable::Register(AssetTypeTable::TypeRegistry, &RegistryAsset::Load, &RegistryAsset::Unload, 1);
    AssetTypeTable::Register(AssetTypeTable::TypeScene, &SceneAsset::Load, &SceneAsset::Unload, 1);
    AssetTypeTable::Register(AssetTypeTable::TypeSMachine, &DocumentAsset::LoadPlain<AssetTypeTable::TypeSMachine>,
                             &DocumentAsset::UnloadPlain<AssetTypeTable::TypeSMachine>, 1);
    AssetTypeTable::Register(AssetTypeTable::TypeXML, &DocumentAsset::LoadPlain<AssetTypeTable::TypeXML>,
                             &DocumentAsset::UnloadPlain<AssetTypeTable::TypeXML>, 1);
}
