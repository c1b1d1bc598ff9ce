/*
 * Creates both model type descriptors, registers the model hooks and returns the descriptor count.
 */
#include "anim/AnimEntityTypes.h"

#include "anim/AnimatedModelEntity.h"
#include "anim/ModelEntity.h"
#include "anim/ModelEntityHooks.h"

int32_t AnimEntityTypes::Catalogue()
{
    ModelEntity::TypeDescriptor();
    AnimatedModelEntity::TypeDescriptor();
    ModelEntityHooks::Register();
    return 2;
}
