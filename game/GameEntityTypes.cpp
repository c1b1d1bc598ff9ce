/*
 * Joins the folders below the game to it in two steps: one function enters their entity types in a
 * fixed order, the other puts game-side objects into the service table. Code below the game then
 * reaches those objects through the table's interface pointers, without needing the game's own
 * classes. The player kind source defined here is one such object, asked by the camera triggers.
 */
#include "game/GameEntityTypes.h"

#include "anim/AnimEntityTypes.h"
#include "audio/AudioEntityTypes.h"
#include "audio/SoundManager.h"
#include "characters/CharacterEntity.h"
#include "characters/CharacterEntityTypes.h"
#include "characters/Player.h"
#include "characters/cameras/CameraTriggerEntity.h"
#include "engine/services/ServiceTable.h"
#include "game/GameScriptServices.h"
#include "game/ScenarioManager.h"
#include "game/VRScenarioManager.h"
#include "gameplay/CheckpointEntity.h"
#include "gameplay/GameplayEntityTypes.h"
#include "gameplay/ModelEffectBoneSource.h"
#include "physics/PhysicsEntityTypes.h"
#include "render/EffectList.h"
#include "render/RenderEntityTypes.h"
#include "script/ScriptEntityTypes.h"
#include "script/StateMachine.h"
#include "script/VScriptEntity.h"

namespace {

// The player kind the camera triggers compare: the character's player's base kind.
class GamePlayerKinds : public PlayerKindSource {
public:
    // Takes any entity: one that is not a character, or a character without a player, answers
    // KindNone, so the caller needs no check of its own.
    int32_t GetPlayerKind(const Entity& character) const override
    {
        const auto* entity = dynamic_cast<const CharacterEntity*>(&character);
        const Player* player = entity != nullptr ? entity->GetPlayer() : nullptr;
        return player != nullptr ? player->GetBaseKind() : Player::KindNone;
    }
};

} // namespace

void CatalogueGameEntityTypes()
{
    PhysicsEntityTypes::Catalogue();
    AnimEntityTypes::Catalogue();
    CharacterEntityTypes::Catalogue();
    GameplayEntityTypes::Catalogue();
    RenderEntityTypes::Catalogue();
    AudioEntityTypes::Catalogue();
    // The values returned from here on are dropped; the calls are made for the entry alone and
    // must stay although they look idle.
    SoundManagerChannel::Instance();
    StateMachine::TypeDescriptor();
    VScriptEntity::TypeDescriptor();
    ScriptEntityTypes::Catalogue();
    CheckpointEntity::TypeDescriptor();
    ScenarioManager::TypeDescriptor();
    VRScenarioManager::TypeDescriptor();
}

void InstallGameWorldServices()
{
    // Static locals are built on the first call and last until the program ends, so the pointers
    // left in the table stay valid; a repeated call installs the same objects.
    static GamePlayerKinds s_kinds;
    InstallService(&ServiceTable::m_playerKinds, &s_kinds);
    static GameWorldServices s_world;
    InstallService(&ServiceTable::m_scriptWorld, &s_world);
    static GameScriptServices s_scripts;
    InstallService(&ServiceTable::m_scriptGame, &s_scripts);
    // Fire effects and beams follow muzzle bones.
    EffectList::Instance().SetBoneSource(&ModelEffectBoneSource::Instance());
}
