#include "script/ScriptWorldServices.h"

namespace {

ScriptWorldServices g_noWorld;
ScriptWorldServices* g_world = &g_noWorld;
ScriptGameServices g_noGame;
ScriptGameServices* g_game = &g_noGame;

} // namespace

ScriptWorldServices& GetScriptWorldServices()
{
    return *g_world;
}

void SetScriptWorldServices(ScriptWorldServices* services)
{
    g_world = services != nullptr ? services : &g_noWorld;
}

ScriptGameServices& GetScriptGameServices()
{
    return *g_game;
}

void SetScriptGameServices(ScriptGameServices* services)
{
    g_game = services != nullptr ? services : &g_noGame;
}
