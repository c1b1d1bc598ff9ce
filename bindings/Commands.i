// Global functions of the module, in command-table order. Their names are the Lua names; the
// namespace keeps them apart from the engine functions they call.

%{
#include "core/Registry.h"
#include "engine/entity/EntityHandle.h"
#include "input/InputManager.h"
#include "script/ScriptGlobals.h"

namespace EngineCommands {

InputManager* GetInputManager()
{
    return &::GetInputManager();
}

Registry* GetRegistry()
{
    return &::GetRegistry();
}

StateMachine* GetCurrentStateMachine()
{
    return ScriptGlobals::GetCurrentStateMachine();
}

EntityHandle* GetCurrentEntity()
{
    return ScriptGlobals::GetCurrentCharacterHandle();
}

LuaEventArgs* GetReceiveEventArgs()
{
    return ScriptGlobals::GetReceiveEventArgs();
}

LuaEventArgs* GetSendEventArgs()
{
    return ScriptGlobals::GetSendEventArgs();
}

Entity* CastToEntity(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

bool GetRegistryHandleBool(RegistryHandle* value)
{
    return value != nullptr && value->GetBool();
}

int GetRegistryHandleInt(RegistryHandle* value)
{
    return value != nullptr ? value->GetInt() : 0;
}

float GetRegistryHandleFloat(RegistryHandle* value)
{
    return value != nullptr ? value->GetFloat() : 0.0f;
}

char const* GetRegistryHandleString(RegistryHandle* value)
{
    return value != nullptr ? value->GetString() : nullptr;
}

} // namespace EngineCommands
%}

namespace EngineCommands {
InputManager* GetInputManager();
Registry* GetRegistry();
StateMachine* GetCurrentStateMachine();
EntityHandle* GetCurrentEntity();
LuaEventArgs* GetReceiveEventArgs();
LuaEventArgs* GetSendEventArgs();
Entity* CastToEntity(EntityHandle* handle);
bool GetRegistryHandleBool(RegistryHandle* value);
int GetRegistryHandleInt(RegistryHandle* value);
float GetRegistryHandleFloat(RegistryHandle* value);
char const* GetRegistryHandleString(RegistryHandle* value);
}
