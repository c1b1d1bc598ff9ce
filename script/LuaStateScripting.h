#pragma once

#include "script/StateMachineScripting.h"

// The script manager's side of state machines: state script objects are Lua objects, and
// contexts and handler removal go through the script manager.
class LuaStateScripting final : public StateMachineScripting {
public:
    // The one bridge, installed by the script manager while its state is open.
    static LuaStateScripting& Instance();

    void LinkStateMachine(ObjectScript* owner, StateMachine* machine) override;
    StateScriptObject* CreateScriptObject(const char* scriptName) override;
    void ReleaseScriptObject(StateScriptObject* object) override;
    void PushContext(ObjectScript* owner) override;
    void PopContext() override;
    void UnregisterObjectEventHandlers(StateScriptObject* object) override;
};
