// Global functions: the Lua objects of engine objects, script dependencies and the entity
// whose object script is running.

%{
#include "characters/Player.h"
#include "engine/entity/EntityHandle.h"
#include "script/ScriptGlobals.h"
#include "script/State.h"

namespace EngineCommands {

char const* GetLuaObjectName(EntityHandle* handle, char const* which)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr ? entity->GetLuaObjectName(which) : nullptr;
}

char const* GetLuaObjectName(Entity* entity, char const* which)
{
    return entity != nullptr ? entity->GetLuaObjectName(which) : nullptr;
}

// A player's Lua object is its command script's instance.
char const* GetLuaObjectName(Player* player, char const* which)
{
    (void)which;
    return player != nullptr && player->GetSecondScript().HasInstance() ? player->GetSecondScript().GetName()
                                                                       : nullptr;
}

char const* GetLuaObjectName(State* state, char const* which)
{
    return state != nullptr ? state->GetLuaObjectName(which) : nullptr;
}

void AddLuaObjectDependency(char const* script)
{
    if (script != nullptr)
        ScriptGlobals::AddLuaObjectDependency(script);
}

EntityHandle* GetCurrentScriptEntityHandle()
{
    return ScriptGlobals::GetCurrentScriptEntityHandle();
}

EntityHandle* GetCurrentEntityHandle()
{
    return ScriptGlobals::GetCurrentScriptEntityHandle();
}

} // namespace EngineCommands
%}

namespace EngineCommands {
char const* GetLuaObjectName(EntityHandle* handle, char const* which);
char const* GetLuaObjectName(Entity* entity, char const* which);
char const* GetLuaObjectName(Player* player, char const* which);
char const* GetLuaObjectName(State* state, char const* which);
void AddLuaObjectDependency(char const* script);
EntityHandle* GetCurrentScriptEntityHandle();
EntityHandle* GetCurrentEntityHandle();
}
