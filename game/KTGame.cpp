#include "game/KTGame.h"

#include "anim/AnimEntityTypes.h"
#include "characters/CharacterEntityTypes.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityTypeFactory.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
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

const EntityTypeFactory* KTGame::GetType() const
{
    return TypeDescriptor();
}

bool KTGame::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || type == GameApplication::TypeDescriptor();
}

void KTGame::Setup()
{
    AnimEntityTypes::Catalogue();
    CharacterEntityTypes::Catalogue();
    StateMachine::TypeDescriptor();
    VScriptEntity::TypeDescriptor();
    ScriptEntityTypes::Catalogue();
    TypeDescriptor();
    ProgressionManager::TypeDescriptor();
    StatsManager::TypeDescriptor();
    GameApplication::Setup();
    EntityTypeFactory::RegisterStage(EntityTypeFactory::Stage::Game);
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

const EntityTypeFactory* KTGame::TypeDescriptor()
{
    static EntityTypeFactoryOf<KTGame, EntityData> type("None", "KTGame", EntityTypeFactory::Stage::IdentityOnly);
    return &type;
}
