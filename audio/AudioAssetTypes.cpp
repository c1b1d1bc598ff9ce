/*
 * Ties the two sound asset types to their static load and unload routines in the asset type table.
 */
#include "audio/AudioAssetTypes.h"

#include "audio/FmodEventAsset.h"
#include "audio/WavAsset.h"
#include "engine/database/AssetTypeTable.h"

void AudioAssetTypes::Register()
{
    AssetTypeTable::Register(AssetTypeTable::TypeDesigner, &FmodEventAsset::Load, &FmodEventAsset::Unload, 2);
    AssetTypeTable::Register(AssetTypeTable::TypeWav, &SoundAsset::Load, &SoundAsset::Unload, 5);
}
