#pragma once

#include "core/Array.h"
#include "core/AssetReference.h"
#include "script/LuaObject.h"

class DataReader;
class EntityHandle;
class LuaEventArgs;
class StateMachine;

// The script assets of a scripted entity's data record.
struct ObjectScriptDesc
{
    AssetHandle m_stateMachineAsset = nullptr; // "SMachine"
    AssetHandle m_objectScriptAsset = nullptr; // "Lua"
    AssetHandle m_commandScriptAsset = nullptr; // "Lua"
    AssetHandle m_commandScriptAssetNetwork = nullptr; // "Lua"

    // "StateMachineAsset", "ObjectScriptAsset", "CommandScriptAsset" and
    // "CommandScriptAssetNetwork" of the reader's node; null for absent or unloaded assets.
    static void Read(DataReader& reader, ObjectScriptDesc& out);
};

// True unless a network game runs and this machine does not own its state.
bool IsNetworkAuthority();

// The script component of an entity: its object, command and network command scripts, its
// state machine, its owner, and the argument stacks that the script manager's context fills.
class ObjectScript {
public:
    ObjectScript();
    // Releases the three Lua objects; the owner calls Release before.
    virtual ~ObjectScript();
    ObjectScript(const ObjectScript&) = delete;
    ObjectScript& operator=(const ObjectScript&) = delete;

    // Creates the scripts the descriptor names ("Initialize" and "OnEvent"("Script",
    // "Register") on the object script), then resolves and starts the owned state machine.
    void Start(const ObjectScriptDesc& desc);
    // "Uninitialize" on the object script, then the machine's "PreUnInitialize" calls.
    void Stop();
    // Drops the object script's handlers and the three instances; exits, uninitialises and
    // destroys the owned state machine.
    void Release();
    // The current state's command function, the machine's tick, then the object's "Tick"(dt).
    void Tick(float dt, bool networked);

    // Characters' start calls: "Initialize" then "OnEvent"("Script", "Register") on each of
    // the objects that has an instance (the first is always called), inside this context.
    void InitializeScripts(LuaObject* first, LuaObject* second, LuaObject* third);

    // Pushes a fresh receive and send buffer / pops both back to the pool.
    void PushEventArgs();
    void PopEventArgs();
    // The top buffers, or null.
    LuaEventArgs* GetReceiveArgs() const;
    LuaEventArgs* GetSendArgs() const;

    EntityHandle* GetOwner() const { return m_owner; }
    void SetOwner(EntityHandle* owner) { m_owner = owner; }
    StateMachine* GetStateMachine() const { return m_stateMachine; }
    void SetStateMachine(StateMachine* machine) { m_stateMachine = machine; }
    StateMachine* GetOwnedStateMachine() const { return m_ownedStateMachine; }
    void SetOwnedStateMachine(StateMachine* machine) { m_ownedStateMachine = machine; }
    // A scripted entity's set-up: the owner, and an owned state machine loaded from the asset
    // (none without one).
    void Attach(EntityHandle* owner, AssetHandle stateMachineAsset);
    // The name a scripted entity gives its scripts: "" for the role "AIDecision" (any letter
    // case), else the object script's name.
    const char* GetLuaObjectName(const char* role) const;

    LuaObject& GetObjectScript() { return m_objectScript; }
    const LuaObject& GetObjectScript() const { return m_objectScript; }
    LuaObject& GetCommandScript() { return m_commandScript; }
    LuaObject& GetNetworkCommandScript() { return m_networkCommandScript; }

private:
    Array<LuaEventArgs*> m_receiveStack;
    Array<LuaEventArgs*> m_sendStack;
    EntityHandle* m_owner = nullptr;
    StateMachine* m_stateMachine = nullptr;
    StateMachine* m_ownedStateMachine = nullptr;
    LuaObject m_objectScript;
    LuaObject m_commandScript;
    LuaObject m_networkCommandScript;
};
