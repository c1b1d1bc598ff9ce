#include "render/RenderEntityTypes.h"

#include "render/PostProcessingEntity.h"

int32_t RenderEntityTypes::Catalogue()
{
    const EntityTypeFactory* types[] = {
        PostProcessingEntity::TypeDescriptor(),
    };
    return static_cast<int32_t>(sizeof(types) / sizeof(types[0]));
}
