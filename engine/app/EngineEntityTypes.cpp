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
        {"JX.Data.Level.ScenarioManagerData", "ScenarioManager", Stage::Game},
        {"JX.Data.Level.VRScenarioManagerData", "VRScenarioManager", Stage::Game},
        {"UIManagerEntity", "UIManager", Stage::IdentityOnly},
        {"JX.Data.Level.MarkerEntityData", "MarkerEntity", Stage::Engine},
        {"JX.Data.Level.EntityContainerEntityData", "EntityContainerEntity", Stage::Engine},
        {"JX.Data.Level.ControllerEntityData", "ControllerEntity", Stage::Engine},
        {"JX.Data.Level.GravityEntityData", "GravityEntity", Stage::Engine},
        {"JX.Data.Level.SpawnPointEntityData", "SpawnPointEntity", Stage::Engine},
        {"JX.Data.Level.PickupEntityData", "PickupEntity", Stage::Engine},
        {"JX.Data.Level.HealthPickupEntityData", "HealthPickupEntity", Stage::Engine},
        {"JX.Data.Level.AIPathEntityData", "AIPathEntity", Stage::Engine},
        {"JX.Data.Level.AttachEntityData", "AttachEntity", Stage::Engine},
        {"JX.Data.Level.ParticleEmitterEntityData", "ParticleEmitterEntity", Stage::Engine},
        {"JX.Data.Level.ArmamentEntityData", "ArmamentEntity", Stage::Engine},
        {"JX.Data.Level.ArmorEntityData", "ArmorEntity", Stage::Engine},
    };
    Entity::TypeDescriptor();
    GameApplication::TypeDescriptor();
    SectorEntity::TypeDescriptor();
    return static_cast<int32_t>(sizeof(types) / sizeof(types[0])) + 3;
}
