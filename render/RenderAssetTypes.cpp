/*
 * Fills the asset type table with the load and unload routines of the six rendering asset types,
 * so assets of these types can be handled through the table.
 */
#include "render/RenderAssetTypes.h"

#include "engine/database/AssetTypeTable.h"
#include "render/MaterialAsset.h"
#include "render/ModelAsset.h"
#include "render/ParticleAssets.h"
#include "render/Shader.h"
#include "render/TextureAsset.h"

void RenderAssetTypes::Register()
{
    AssetTypeTable::Register(AssetTypeTable::TypeModel, &ModelAsset::Load, &ModelAsset::Unload, 5);
    // PostProcessingPipeline::Init looks up its shader assets under this same type.
    AssetTypeTable::Register(AssetTypeTable::TypeShader, &Shader::Load, &Shader::Unload, 1);
    AssetTypeTable::Register(AssetTypeTable::TypeSParams, &MaterialAsset::Load, &MaterialAsset::Unload, 2);
    AssetTypeTable::Register(AssetTypeTable::TypeTexture, &TextureAsset::Load, &TextureAsset::Unload, 4);
    AssetTypeTable::Register(AssetTypeTable::TypePrtEmit, &ParticleEmitterAsset::Load, &ParticleEmitterAsset::Unload,
                             1);
    AssetTypeTable::Register(AssetTypeTable::TypePrtEff, &ParticleSystemAsset::Load, &ParticleSystemAsset::Unload, 1);
}
