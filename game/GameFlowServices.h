#pragma once

#include "core/Array.h"
#include "core/EntityID.h"
#include "core/Matrix.h"

#include <cstdint>

class EntityHandle;

// What the level flow asks of services that live beside the game object (sounds, the UI, the
// campaign and its settings). Each answer is a no-op until a service is installed.
class GameFlowServices {
public:
    virtual ~GameFlowServices() = default;
    // Initialize: the save slots take the five header buffers (GameSaveBuffers::HeaderSize
    // bytes each) and the body buffer (BodySize), the profile job the options buffer
    // (OptionsSize). Uninitialize calls it with nulls before the buffers go.
    virtual void RegisterSaveBuffers(uint8_t* const* headers, int32_t headerCount, uint8_t* body, uint8_t* options);
    // Initialize sets up the leaderboards, Uninitialize shuts them down.
    virtual void SetUpLeaderboards();
    virtual void ShutDownLeaderboards();
    // The match mode's spawn: a clear spawn point drawn at random for the local player team
    // of the current scenario manager (false when there is none), and the local player's
    // character entered in the manager's registry for that team as a flight target.
    virtual bool DrawScenarioSpawnPoint(Matrix& world);
    virtual void AddScenarioLocalPlayer(EntityHandle* character);
    // Level start: the campaign table (built once), the difficulty (0..2) applied to the
    // level's difficulty sectors, the option volumes given to the mix groups.
    virtual void BuildCampaignTable();
    virtual void ApplyDifficulty(int32_t difficulty);
    virtual void ApplyMixGroupVolumes();
    // Level unload.
    virtual void CancelSaveOperation();
    virtual void StopAllSounds() { }
    // The UI manager's script stopped, leaving it without one.
    virtual void StopUIScript();
    // Activation: every collection of the scene adds the nodes it counts as collected (they
    // stay hidden) and the nodes to reactivate.
    virtual void GatherCollectedNodes(EntityIDArray& hidden, EntityIDArray& reactivated);
    // The loading indicator's pulse: the alpha (0..1) of the UI text item 17012000.
    virtual void SetLoadingIndicatorAlpha(float alpha) { (void)alpha; }
    // The saving indicator: a free text item of the UI pool given the id, shown on the root
    // frame with the localised text, right-aligned at the bottom right of the safe rectangle
    // (false when the pool has none free); its alpha (false when it is gone); its release.
    // These reach the UI manager the engine runs; without one they do nothing (false).
    virtual bool ShowSavingIndicator(int32_t id, const char* text);
    virtual bool SetSavingIndicatorAlpha(int32_t id, float alpha);
    virtual void ReleaseSavingIndicator(int32_t id);
    // Settings. The three input ones answer from the options through the input layer until a
    // settings service replaces them: the pointer sensitivity of the mouse, the pad bindings of
    // "ControllerConfig", and the keyboard, mouse and pad bindings of the control options
    // (reset: the option defaults written back first).
    // The video settings: the display mode of the options is asked of the renderer, which changes
    // the device and the window to it at the frame's end (or keeps the mode it had).
    virtual void ApplyVideoSettings();
    virtual void ApplyInputSensitivity();
    virtual void ApplyControllerConfiguration();
    virtual void ApplyMouseAndKeyboardBindings(bool reset);
    // The campaign entry of that name: its level, checkpoint (fields of KTGame::NameSize)
    // and random-mission difficulty; false when there is none.
    virtual bool FindLevelSelection(const char* name, char* level, char* checkpoint, int32_t& difficulty);

    // The services in the game's service table, else the no-op ones.
    static GameFlowServices& Instance();
};
