#pragma once

struct lua_State;

// The opener of the module "Engine" the script manager uses until the game installs the real
// one (ScriptManager::SetModuleOpener): an empty module table as the global "Engine", the
// stack as it was.
int OpenEmptyEngineModule(lua_State* state);
