#pragma once

#include "core/EntityID.h"

#include <cstdint>

class DataReader;
class State;
class StateMachine;

// A named connection of a state machine to its next state.
class Link {
public:
    static constexpr uint32_t NameSize = 64;

    Link() = default;
    virtual ~Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Copies "Name" and "Guid" of the reader's current link object and sets the owner.
    virtual void Read(DataReader& reader, StateMachine* owner);
    // Points the link at the state its "NextState" names (null when none has that id).
    virtual void Resolve(DataReader& reader);
    virtual State* GetNextState() const { return m_nextState; }

    const char* GetName() const { return m_name; }
    const EntityID& GetID() const { return m_id; }
    StateMachine* GetOwner() const { return m_owner; }

private:
    EntityID m_id;
    char m_name[NameSize] = {};
    State* m_nextState = nullptr;
    StateMachine* m_owner = nullptr;
};
