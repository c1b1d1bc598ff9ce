#include "game/KTGame.h"

#include "anim/AnimEntityTypes.h"
#include "characters/CharacterEntity.h"
#include "characters/CharacterEntityTypes.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "physics/PhysicsEntityTypes.h"
#include "physics/PhysicsWorldManager.h"
#include "render/RenderEntityTypes.h"
#include "script/ScriptEntityTypes.h"
#include "script/StateMachine.h"
#include "script/VScriptEntity.h"

namespace {

KTGame* g_game = nullptr;

} // namespace

KTGame::KTGame()
{
    g_game = this;
}

KTGame::~KTGame()
{
    if (g_game == this)
        g_game = nullptr;
}

VR_ENTITY_DESCRIPTOR(KTGame, EntityData, "None", IdentityOnly, nullptr)
VR_ENTITY_IS_A(KTGame, GameApplication)

void KTGame::Setup()
{
    PhysicsEntityTypes::Catalogue();
    AnimEntityTypes::Catalogue();
    CharacterEntityTypes::Catalogue();
    RenderEntityTypes::Catalogue();
    StateMachine::TypeDescriptor();
    VScriptEntity::TypeDescriptor();
    ScriptEntityTypes::Catalogue();
    TypeDescriptor();
    ProgressionManager::TypeDescriptor();
    StatsManager::TypeDescriptor();
    GameApplication::Setup();
    EntityTypeFactory::RegisterStage(EntityTypeFactory::Stage::Game);
    CharacterEntity::RegisterMessages();
}

void KTGame::PostInitialize(const EntityData* data)
{
    GetPhysicsWorldManager()->CreateWorld();
    GameApplication::PostInitialize(data);
}

int32_t KTGame::Uninitialize()
{
    const int32_t result = GameApplication::Uninitialize();
    GetPhysicsWorldManager()->DestroyWorld();
    return result;
}

void KTGame::CreateManagers()
{
    GetProgressionManager();
    GetStatsManager();
}

KTGame* KTGame::Instance()
{
    return g_game;
}
