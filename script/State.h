#pragma once

#include "core/EntityID.h"

#include <cstdarg>

#include <cstdint>

class DataReader;
class Link;
class StateMachine;
class StateScriptObject;

// One state of a state machine: its identity, its outgoing links and its script object,
// whose "OnEnter", "OnExit" and "Tick" run as the state is entered, left and ticked.
class State {
public:
    static constexpr uint32_t NameSize = 64;

    State() = default;
    // Releases the script object and the link array.
    virtual ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Copies "Name", "Guid" and "IsEntryState" of the reader's current state object and
    // sets the owner.
    virtual void Read(DataReader& reader, StateMachine* owner);
    // Creates the script object from "ScriptAsset" and resolves "OutgoingLinks".
    virtual void Resolve(DataReader& reader);
    // The script object's name, or null without one.
    virtual const char* GetLuaObjectName(const char* role) const;
    // Calls the named method of the script object inside the owner's context; false
    // without a script object or when the call fails.
    virtual bool CallScriptFunction(const char* function, const char* format, ...);
    // "OnEvent"("Script", "Register") then "OnEnter".
    virtual void Enter();
    // "OnExit", then every event handler of the script object is removed.
    virtual void Exit();
    virtual void ForwardExit() { Exit(); }
    virtual void ForwardEnter() { Enter(); }
    // "Tick" with dt; returns true.
    virtual bool Tick(float dt);
    // An array of count link pointers, all null.
    virtual void AllocateLinks(int32_t count);
    virtual void FreeLinks();
    // True when an outgoing link has the link's name.
    virtual bool HasLink(const Link* link) const;
    virtual bool HasLinkNamed(const char* name) const;
    // The outgoing link with exactly that name (case-sensitive), or null.
    virtual Link* FindLink(const char* name) const;

    const char* GetName() const { return m_name; }
    const EntityID& GetID() const { return m_id; }
    bool IsEntryState() const { return m_entryFlag != 0; }
    // -1 until resolved.
    int32_t GetOutgoingLinkCount() const { return m_outgoingLinkCount; }
    Link* GetOutgoingLink(int32_t i) const;
    StateScriptObject* GetScriptObject() const { return m_scriptObject; }
    StateMachine* GetOwner() const { return m_owner; }

    // Calls a method with no arguments and no context ("PreUnInitialize").
    void CallWithoutContext(const char* function);

private:
    void ReleaseScriptObject();
    // Calls the script object's method without touching the context.
    bool CallMethod(const char* function, const char* format, ...);
    bool CallMethodV(const char* function, const char* format, va_list args);

    EntityID m_id;
    char m_name[NameSize] = {};
    uint32_t m_entryFlag = 0;
    int32_t m_outgoingLinkCount = -1;
    Link** m_outgoingLinks = nullptr;
    StateScriptObject* m_scriptObject = nullptr;
    StateMachine* m_owner = nullptr;
};
