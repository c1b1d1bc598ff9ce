#pragma once

#include "core/Vector.h"

#include <cstdint>

class VScriptActionNode;

// The game actions of visual-script action nodes: a sorted table of action prefixes, each
// with the handler that tells its actions apart by their full text and reads the node's
// ports as arguments.
class GameAction {
public:
    using Handler = void (*)(VScriptActionNode& node);
    static constexpr int32_t TableSize = 25;
    // Payload size of the game's queued and sent records.
    static constexpr uint32_t RecordSize = 256;

    // Starts a screen shake of the camera manager "MainCamera" with the view angle of its
    // current camera; installed by the camera subsystem.
    using CameraShakeHook = void (*)(const Vector& amplitude, const Vector& frequency, float duration);

    // Sets the prefix lengths and sorts the table by prefix, once per process.
    static void SortTable();
    // Sorts the table and installs Execute as the visual-script runtime's action handler.
    static void Register();
    // Runs the action the node names; an unknown text does nothing.
    static void Execute(VScriptActionNode& node, bool flag);

    // The prefix of the sorted table's entry i, or null.
    static const char* GetPrefix(int32_t i);

    static void SetCameraShakeHook(CameraShakeHook hook);
    static CameraShakeHook GetCameraShakeHook();

    static void HandleEffectsAndRumble(VScriptActionNode& node);
    static void HandlePlayer(VScriptActionNode& node);
    static void HandleGameFlow(VScriptActionNode& node);
    static void HandleWorld(VScriptActionNode& node);
    static void HandleEffects(VScriptActionNode& node);
    static void HandleAudioAndInput(VScriptActionNode& node);
    static void HandleCrossFade(VScriptActionNode& node);
    static void HandleInterpolate(VScriptActionNode& node);
};

// One row of the prefix table.
struct GameActionEntry
{
    const char* m_prefix;
    int32_t m_prefixLength;
    GameAction::Handler m_handler;
};
