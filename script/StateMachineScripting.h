#pragma once

#include <cstdarg>

class ObjectScript;
class StateMachine;

// The script object of one state: an instance of the state's script class.
class StateScriptObject {
public:
    virtual ~StateScriptObject() = default;
    // The object's global name.
    virtual const char* GetName() const = 0;
    // Calls the object's method with arguments by format; false when the call fails.
    virtual bool CallMethod(const char* function, const char* format, va_list args) = 0;
};

// What state machines need of the script manager and of object scripts. The script
// manager installs its implementation; without one, states have no script objects and
// no call reaches Lua.
class StateMachineScripting {
public:
    virtual ~StateMachineScripting() = default;

    // Points the owner's state machine link at the machine.
    virtual void LinkStateMachine(ObjectScript* owner, StateMachine* machine) = 0;
    // A new instance of the class that the named "Lua" script defines, or null.
    virtual StateScriptObject* CreateScriptObject(const char* scriptName) = 0;
    // Releases an object made by CreateScriptObject.
    virtual void ReleaseScriptObject(StateScriptObject* object) = 0;
    // Brackets calls made on behalf of an object script.
    virtual void PushContext(ObjectScript* owner) = 0;
    virtual void PopContext() = 0;
    // Removes every event handler that the object registered.
    virtual void UnregisterObjectEventHandlers(StateScriptObject* object) = 0;

    // The implementation in the service table, or null.
    static StateMachineScripting* Instance();
};
