/*
 * Touches six entity type descriptors and reports their number.
 */
#include "render/RenderEntityTypes.h"

#include "render/LevelInfoEntity.h"
#include "render/LightEntities.h"
#include "render/PostProcessingEntity.h"

int32_t RenderEntityTypes::Catalogue()
{
    // The array itself is discarded; only its length is returned, so a new class needs an entry
    // here.
    const EntityTypeFactory* types[] = {
        PostProcessingEntity::TypeDescriptor(), PointLightEntity::TypeDescriptor(),
        SpotLightEntity::TypeDescriptor(),      DirectionalLightEntity::TypeDescriptor(),
        KeyFillLightEntity::TypeDescriptor(),   LevelInfoEntity::TypeDescriptor(),
    };
    return static_cast<int32_t>(sizeof(types) / sizeof(types[0]));
}
