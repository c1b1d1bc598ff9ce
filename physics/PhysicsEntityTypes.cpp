/*
 * Requests the descriptor of CollisionEntity and reports one class.
 */
#include "physics/PhysicsEntityTypes.h"

#include "physics/CollisionEntity.h"

int32_t PhysicsEntityTypes::Catalogue()
{
    CollisionEntity::TypeDescriptor();
    return 1;
}
