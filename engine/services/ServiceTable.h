#pragma once

#include <type_traits>

class AnimAssetServices;
class AnimTreeOwnerServices;
class CameraPlayerInput;
class PlayerKindSource;
class ScriptGameServices;
class ScriptWorldServices;
class SoundManager;
class StateMachineScripting;

// The process-wide services one room offers another through an interface, one slot each.
//
// The rule: a service is reached only through its accessor (StateMachineScripting::Instance(),
// GetScriptWorldServices(), SoundManager::Instance(), ...), and the accessor reads its slot
// here: the service installed there, else the default its own room keeps (built on first use,
// or none). Whoever provides a service (the game's set-up, a room above, a test) puts it in
// with InstallService, which returns the one it replaces so that it can be put back (a test
// puts null back, or calls ResetServiceTableForTests), and the accessor answers its default
// again. The engine's own calls at start-up, per frame and at shutdown go through the
// engine's EngineServices; the game's services through the game's GameServiceTable. A service
// that nothing replaces keeps its accessor and its first-use default, with no slot (Renderer::Get,
// ScriptManager::GetInstance, GetSceneManager() and the other X::Instance()); whatever state a
// service keeps goes back to its first for tests through RegisterTestReset (core/TestReset.h).
struct ServiceTable
{
    // What state machines need of the script manager and object scripts.
    StateMachineScripting* m_stateMachineScripting = nullptr;
    // What the script camera, targeting and input functions need of the world.
    ScriptWorldServices* m_scriptWorld = nullptr;
    // What the script sound and effect functions need of audio, models, the UI and game flow.
    ScriptGameServices* m_scriptGame = nullptr;
    // What "Anim" assets ask of the animation code.
    AnimAssetServices* m_animAssets = nullptr;
    // What anim trees ask of the entities that own them.
    AnimTreeOwnerServices* m_animTreeOwners = nullptr;
    // What the cameras read of a character's player: its input user, its kind.
    const CameraPlayerInput* m_cameraPlayerInput = nullptr;
    const PlayerKindSource* m_playerKinds = nullptr;
    // The sound manager a test puts in place of the process's own.
    SoundManager* m_soundManager = nullptr;
};

// The process's one table of a kind: ServiceTable, or a room's own (the game keeps its
// services in its GameServiceTable by the same rule).
template <class Table> Table& ServicesOf()
{
    static Table table;
    return table;
}

// The service in a slot, else the accessor's default.
template <class Table, class Service>
Service& InstalledOr(Service* Table::*slot, std::type_identity_t<Service>& fallback)
{
    Service* installed = ServicesOf<Table>().*slot;
    return installed != nullptr ? *installed : fallback;
}

// Puts a service in its slot (null: the accessor's default again); returns the one it replaces.
template <class Table, class Service>
Service* InstallService(Service* Table::*slot, std::type_identity_t<Service>* service)
{
    Service* previous = ServicesOf<Table>().*slot;
    ServicesOf<Table>().*slot = service;
    return previous;
}

// Tests only: empties every slot of a table.
template <class Table> void ResetServiceTableForTests()
{
    ServicesOf<Table>() = Table();
}
