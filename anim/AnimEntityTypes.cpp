#include "anim/AnimEntityTypes.h"

#include "anim/AnimatedModelEntity.h"
#include "anim/ModelEntity.h"

int32_t AnimEntityTypes::Catalogue()
{
    ModelEntity::TypeDescriptor();
    AnimatedModelEntity::TypeDescriptor();
    return 2;
}
