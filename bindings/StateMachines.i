// The state machine of a script's object and the argument blocks of events. Scripts get
// these objects from the engine and never make or free one.

%{
#include "engine/events/LuaEventArgs.h"
#include "gameplay/Projectile.h"
#include "script/Link.h"
#include "script/LuaObject.h"
#include "script/State.h"
#include "script/StateMachine.h"

#include <strings.h>
%}

class State {
public:
    ~State();
    char const* GetName();
    %extend {
        // The global name of the state's script object; empty without one.
        char const* GetLuaObjectName(char const* name) const
        {
            (void)name;
            const char* text = $self->GetLuaObjectName(nullptr);
            return text != nullptr ? text : "";
        }
        char const* GetLuaObjectName() const
        {
            const char* text = $self->GetLuaObjectName(nullptr);
            return text != nullptr ? text : "";
        }
    }
};

class Link {
public:
    ~Link();
    char const* GetName();
};

class StateMachine {
public:
    ~StateMachine();
    State* GetCurrentState();
    %extend {
        // Enters the link's next state; false for nil or a link without one.
        bool FollowLink(Link* link) { return $self->FollowLink(link); }
        State* GetLinkState(Link* link) { return link != nullptr ? link->GetNextState() : nullptr; }
        State* GetState(EntityID id) { return $self->GetState(id); }
        State* GetState(char const* name) { return name != nullptr ? $self->GetState(name) : nullptr; }
        Link* GetLink(EntityID id) { return $self->GetLink(id); }
        // The state's first outgoing link of that name, ignoring case.
        Link* GetLink(State* state, char const* name)
        {
            if (state == nullptr || name == nullptr)
                return nullptr;
            for (int32_t i = 0; i < state->GetOutgoingLinkCount(); ++i) {
                Link* link = state->GetOutgoingLink(i);
                if (link != nullptr && strcasecmp(link->GetName(), name) == 0)
                    return link;
            }
            return nullptr;
        }
    }
    float GetStateDuration();
};

class Projectile;

class LuaEventArgs {
public:
    ~LuaEventArgs();
    %extend {
        int GetArgsSize() { return static_cast<int>($self->GetArgsSize()); }
    }
    void Reset();
    %extend {
        void ClearArgs() { $self->Reset(); }
    }
    void BeginRead();
    int GetInt();
    unsigned int GetUnsignedInt();
    float GetFloat();
    bool GetBOOL();
    char const* GetString();
    EntityHandle* GetEntityHandle();
    %extend {
        // The vector in the block itself (not owned), or nil past the written data.
        Vector* GetVector() { return $self->GetVectorInBuffer(); }
        void GetVector(Vector* out)
        {
            const Vector value = $self->GetVector();
            if (out != nullptr)
                *out = value;
        }
    }
    StateMachine* GetStateMachine();
    Projectile* GetProjectile();
    void AddInt(int value);
    void AddUnsignedInt(unsigned int value);
    void AddFloat(float value);
    void AddBOOL(bool value);
    %extend {
        // No text appends nothing.
        void AddString(char* text)
        {
            if (text != nullptr)
                $self->AddString(text);
        }
    }
    void AddEntityHandle(EntityHandle* handle);
    %extend {
        void AddStateMachine(StateMachine* machine) { $self->AddStateMachine(machine != nullptr ? machine->GetToken() : 0); }
        void AddProjectile(Projectile* projectile) { $self->AddProjectile(projectile != nullptr ? projectile->GetToken() : 0); }
    }
    void AddVector(Vector value);
};
