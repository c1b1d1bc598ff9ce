/*
 * Runs the scripts and the state machine of one entity. Attach makes the machine, Start creates
 * the Lua objects and enters the first state, Tick drives both, Stop lets them wind down, and
 * Release destroys them. Calls into Lua are wrapped in PushContext and PopContext with this
 * object, so that script code runs with it as the current context. The receive and send stacks
 * grow and shrink together, one buffer each per push, and their top entries belong to the
 * innermost context.
 */
#include "script/ObjectScript.h"

#include "core/FieldReader.h"
#include "core/HeapScope.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/LuaEventArgs.h"
#include "script/LuaAsset.h"
#include "script/ScriptManager.h"
#include "script/State.h"
#include "script/StateMachine.h"

#include <strings.h>

namespace {

constexpr int32_t ArgsStackCapacity = 10;
constexpr int32_t ArgsStackGrowth = 5;

// Creates the object from a loaded "Lua" asset; an absent asset creates nothing.
bool CreateFromAsset(LuaObject& object, AssetHandle asset)
{
    const char* className = asset != nullptr ? LuaAsset::GetName(asset) : nullptr;
    if (className == nullptr)
        return false;
    object.Create(className);
    return true;
}

// The order matters to scripts: a class can set up its fields in "Initialize" before it gets the
// "Register" event.
void StartObject(ScriptManager& scripts, LuaObject& object)
{
    scripts.CallObjectFunction(&object, "Initialize", "");
    scripts.CallObjectFunction(&object, "OnEvent", "ss", "Script", "Register");
}

void ReturnTop(Array<LuaEventArgs*>& stack)
{
    if (stack.GetSize() > 0)
        LuaEventArgs::ReturnToPool(stack.RemoveAt(stack.GetSize() - 1));
}

} // namespace

void ObjectScriptDesc::Read(DataReader& reader, ObjectScriptDesc& out)
{
    FieldReader fields(reader);
    out.m_stateMachineAsset = fields.ReadAssetReference("StateMachineAsset");
    out.m_objectScriptAsset = fields.ReadAssetReference("ObjectScriptAsset");
    out.m_commandScriptAsset = fields.ReadAssetReference("CommandScriptAsset");
    out.m_commandScriptAssetNetwork = fields.ReadAssetReference("CommandScriptAssetNetwork");
}

bool IsNetworkAuthority()
{
    // Outside a network game there is no other machine to own the state, so the current network
    // state is not looked at.
    const GameNetworkIdentity& identity = GameNetworkIdentity::Instance();
    if (!identity.m_networkGame)
        return true;
    return GameNetworkChannel::Instance().GetCurrent() == identity.m_state;
}

ObjectScript::ObjectScript()
{
    m_receiveStack.Init(ArgsStackCapacity, ArgsStackGrowth);
    m_sendStack.Init(ArgsStackCapacity, ArgsStackGrowth);
}

ObjectScript::~ObjectScript()
{
    // ReturnTop skips an empty stack, so the loop ends only when both are empty, and each buffer
    // left goes back to the pool.
    while (m_receiveStack.GetSize() > 0 || m_sendStack.GetSize() > 0)
        PopEventArgs();
}

void ObjectScript::Start(const ObjectScriptDesc& desc)
{
    ScriptManager& scripts = ScriptManager::Instance();
    // The context must be current before the scripts start, because event handlers they register
    // remember it.
    scripts.PushContext(this);
    if (CreateFromAsset(m_objectScript, desc.m_objectScriptAsset))
        StartObject(scripts, m_objectScript);
    CreateFromAsset(m_commandScript, desc.m_commandScriptAsset);
    CreateFromAsset(m_networkCommandScript, desc.m_commandScriptAssetNetwork);
    scripts.PopContext();

    // The machine starts only after the scripts exist. A machine that is already running keeps its
    // state, so the entry state is not entered a second time.
    if (StateMachine* machine = m_ownedStateMachine) {
        machine->ResolveLinks();
        if (!machine->IsRunning()) {
            machine->ChangeState(machine->GetEntryState());
            machine->SetRunning(true);
        }
    }
}

void ObjectScript::Stop()
{
    ScriptManager& scripts = ScriptManager::Instance();
    scripts.PushContext(this);
    if (m_objectScript.HasInstance())
        scripts.CallObjectFunction(&m_objectScript, "Uninitialize", "");
    // The instances and the machine stay alive here; only Release destroys them. That is why Stop
    // has to come first if the scripts are to see their last calls.
    if (m_ownedStateMachine != nullptr)
        m_ownedStateMachine->PreUnInitialize();
    scripts.PopContext();
}

void ObjectScript::Release()
{
    if (m_objectScript.HasInstance()) {
        ScriptManager::Instance().UnregisterObjectEventHandlers(&m_objectScript);
        m_objectScript.Release();
    }
    m_commandScript.Release();
    m_networkCommandScript.Release();

    StateMachine* machine = m_ownedStateMachine;
    if (machine == nullptr)
        return;
    // The current state gets its Exit only if the machine was running, and before the running flag
    // is cleared.
    if (machine->IsRunning() && machine->GetCurrentState() != nullptr)
        machine->GetCurrentState()->Exit();
    machine->SetRunning(false);
    machine->Uninitialize();
    delete machine;
    m_ownedStateMachine = nullptr;
    // The linked pointer may name the machine that was just destroyed and would then dangle; a
    // link to any other machine is kept.
    if (m_stateMachine == machine)
        m_stateMachine = nullptr;
}

void ObjectScript::Attach(EntityHandle* owner, AssetHandle stateMachineAsset)
{
    m_owner = owner;
    m_ownedStateMachine = nullptr;
    if (stateMachineAsset == nullptr)
        return;
    // Owned by this object from here until Release deletes it. Load only prepares the machine, and
    // Start sets it going.
    m_ownedStateMachine = new StateMachine(this);
    m_ownedStateMachine->Load(stateMachineAsset);
}

const char* ObjectScript::GetLuaObjectName(const char* role) const
{
    if (role != nullptr && strcasecmp(role, "AIDecision") == 0)
        return "";
    return m_objectScript.GetName();
}

void ObjectScript::Tick(float dt, bool networked)
{
    ScriptManager& scripts = ScriptManager::Instance();
    scripts.PushContext(this);
    LuaObject& command = networked ? m_networkCommandScript : m_commandScript;
    StateMachine* machine = m_ownedStateMachine;
    const bool running = machine != nullptr && machine->IsRunning();
    // The function called bears the name of the current state: in a state named "Patrol" the
    // command script's "Patrol" runs. It comes before the machine's tick, so it matches the state
    // the frame began in even if that tick changes state.
    if (command.HasInstance() && running && machine->GetCurrentState() != nullptr)
        scripts.CallObjectFunction(&command, machine->GetCurrentState()->GetName(), "");
    if (running)
        machine->Tick(dt);
    // The object script ticks last and sees the state the machine has just reached. The format "d"
    // expects a double, hence the cast.
    if (m_objectScript.HasInstance())
        scripts.CallObjectFunction(&m_objectScript, "Tick", "d", static_cast<double>(dt));
    scripts.PopContext();
}

void ObjectScript::InitializeScripts(LuaObject* first, LuaObject* second, LuaObject* third)
{
    ScriptManager& scripts = ScriptManager::Instance();
    scripts.PushContext(this);
    if (first != nullptr)
        StartObject(scripts, *first);
    if (second != nullptr && second->HasInstance())
        StartObject(scripts, *second);
    if (third != nullptr && third->HasInstance())
        StartObject(scripts, *third);
    scripts.PopContext();
}

void ObjectScript::PushEventArgs()
{
    // Covers both the pool's buffers and any growth of the two arrays.
    HeapScope scope("Lua");
    m_receiveStack.Add(LuaEventArgs::Acquire());
    m_sendStack.Add(LuaEventArgs::Acquire());
}

// Must match one PushEventArgs; a surplus call finds both stacks empty and does nothing.
void ObjectScript::PopEventArgs()
{
    ReturnTop(m_receiveStack);
    ReturnTop(m_sendStack);
}

LuaEventArgs* ObjectScript::GetReceiveArgs() const
{
    const int32_t size = m_receiveStack.GetSize();
    return size > 0 ? m_receiveStack[size - 1] : nullptr;
}

LuaEventArgs* ObjectScript::GetSendArgs() const
{
    const int32_t size = m_sendStack.GetSize();
    return size > 0 ? m_sendStack[size - 1] : nullptr;
}
