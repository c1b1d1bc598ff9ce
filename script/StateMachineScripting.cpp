#include "script/StateMachineScripting.h"

namespace {

StateMachineScripting* g_scripting = nullptr;

} // namespace

StateMachineScripting* StateMachineScripting::Instance()
{
    return g_scripting;
}

StateMachineScripting* StateMachineScripting::Install(StateMachineScripting* scripting)
{
    StateMachineScripting* previous = g_scripting;
    g_scripting = scripting;
    return previous;
}
