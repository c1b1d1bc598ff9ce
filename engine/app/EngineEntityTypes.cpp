/*
 * Builds the engine's entity descriptors, one from a static table and three through the classes'
 * own descriptor functions.
 */
#include "engine/app/EngineEntityTypes.h"

#include "engine/app/GameApplication.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/scene/SectorEntity.h"

int32_t EngineEntityTypes::Catalogue()
{
    using Stage = EntityTypeFactory::Stage;
    static EntityTypeFactory types[] = {
        {"SoundManager", "SoundManager", Stage::IdentityOnly},
    };
    Entity::TypeDescriptor();
    GameApplication::TypeDescriptor();
    SectorEntity::TypeDescriptor();
    // The 3 stands for the descriptor calls above and must change with them; one table row makes
    // 4.
    return static_cast<int32_t>(sizeof(types) / sizeof(types[0])) + 3;
}
