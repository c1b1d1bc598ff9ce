#include "game/KTGame.h"

#include "anim/AnimEntityTypes.h"
#include "characters/CharacterEntity.h"
#include "characters/CharacterEntityTypes.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "engine/scene/SceneManager.h"
#include "game/ProgressionManager.h"
#include "game/StatsManager.h"
#include "gameplay/GameplayEntityTypes.h"
#include "physics/PhysicsEntityTypes.h"
#include "physics/PhysicsWorldManager.h"
#include "render/RenderCommands.h"
#include "render/RenderEntityTypes.h"
#include "render/Renderer.h"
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
    GameplayEntityTypes::Catalogue();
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

void KTGame::Initialize(const EntityData& data)
{
    GameApplication::Initialize(data);
    SceneManager& scene = GetSceneManager();
    if (scene.FindViewport(MainViewportName) == nullptr)
        scene.CreateViewport(MainViewportName);
}

void KTGame::PostInitialize(const EntityData* data)
{
    GetPhysicsWorldManager()->CreateWorld();
    GameApplication::PostInitialize(data);
    GetSceneManager().ProcessPendingScenes();
}

void KTGame::EndFrame()
{
    const SafeRect safe = GetBackBufferSafeRect();
    // A negative size stands for the whole back buffer.
    RenderCommands::SetScissorRect(0, 0, -1, -1);
    RenderCommands::SetFont(2);
    RenderCommands::SetColor(255, 255, 255, 255);
    RenderCommands::DrawText(safe.m_left, safe.m_top, HudLine);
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
