#pragma once

#include "anim/ModelEntityHooks.h"
#include "ui/UIScriptServices.h"

// The world as the game answers it, over the models' gravity: the local player's character,
// a player's input user, and the teams, enemy lists and network-variable test of the current
// scenario manager.
class GameWorldServices : public ModelWorldServices {
public:
    EntityHandle* GetLocalPlayerCharacter() const override;
    int32_t GetPlayerInputUser(const Player* player) const override;

    bool HasScenario() const override;
    int32_t FindTeam(const EntityHandle* handle) const override;
    int32_t GetRegisteredCount() const override;
    EntityHandle* GetRegistered(int32_t index, int32_t& team) const override;
    int32_t GetRegisteredTargetType(int32_t index) const override;
    int32_t GetTrackedCount() const override;
    EntityHandle* GetTracked(int32_t index, int32_t& kind) const override;
    int32_t GetTeamListCount(int32_t team, int32_t kind) const override;
    EntityHandle* GetTeamListEntry(int32_t team, int32_t kind, int32_t index, Vector& position) const override;
    // The entity's first net variable is of the integer kind and not zero.
    bool HasLiveNetworkVariable(const Entity* entity) const override;
};

// What the scripts ask of the game: sounds through the sound manager, the reticle's soft lock,
// times formatted by the user's conventions, the item catalogue, the level's particle emitters,
// the scenario's spawn points and the characters' teleport.
class GameScriptServices : public UIScriptServices {
public:
    void FormatTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds, int32_t format, char* out,
                    size_t size) override;
    void* GetInventoryDatabase() override;
    int32_t GetParticleEmitterCount() const override;
    EntityHandle* GetParticleEmitter(int32_t index) const override;
    // A clear spawn point of the team from the current scenario manager.
    bool GetScenarioSpawnPoint(int32_t team, Entity* character, Matrix& out) override;
    // A character's reset to the matrix; flag restarts its state machine.
    void Teleport(Entity* character, const Matrix& matrix, bool flag) override;
    // The particle effect of a "PrtEmit" asset into the effect list; its id, or 0.
    uint32_t SpawnParticleEffect(void* asset, const Matrix& matrix) override;
    // The anim tree on an animated model entity; false for any other entity.
    bool PlayAnimTree(Entity* entity, void* animTree, int32_t slot, bool restart) override;
    bool IsCharacter(const Entity* entity) const override;
    // The character's player plays over the network (true player type 4).
    bool HasNetworkPlayer(const Entity* character) const override;
};
