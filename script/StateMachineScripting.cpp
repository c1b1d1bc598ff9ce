/*
 * Looks up the installed state machine scripting in the service table.
 */
#include "script/StateMachineScripting.h"

#include "engine/services/ServiceTable.h"

StateMachineScripting* StateMachineScripting::Instance()
{
    return ServicesOf<ServiceTable>().m_stateMachineScripting;
}
