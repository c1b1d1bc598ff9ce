// The controller of a character: its kind, command queue, look and rates.

%{
#include "characters/Player.h"
%}

class Player {
public:
    ~Player();
    %extend {
        int GetPlayerType() { return $self->GetKind(); }
        int GetTruePlayerType() const { return $self->GetBaseKind(); }
        // The global name of the player's script object; nil without one.
        char const* GetLuaObjectName(char const* which) const
        {
            (void)which;
            Player* player = const_cast<Player*>($self);
            return player->GetSecondScript().HasInstance() ? player->GetSecondScript().GetName() : nullptr;
        }
        char const* GetLuaObjectName() const
        {
            Player* player = const_cast<Player*>($self);
            return player->GetSecondScript().HasInstance() ? player->GetSecondScript().GetName() : nullptr;
        }
    }
    void ClearCommandQueue();
    %extend {
        void EnqueueCommand(char const* command) { $self->EnqueueCommand(command); }
        char const* GetNextCommand() { return $self->TakeNextCommand(); }
        char const* PeekNextCommand() { return $self->PeekNextCommand(); }
        float GetMovementRate() { return $self->GetMoving(); }
        void SetMovementRate(float rate) { $self->SetMoving(rate); }
        void GetCurrentLook(Vector* out)
        {
            if (out != nullptr)
                *out = $self->GetCurrentLook();
        }
        void ResetCurrentLook(Vector look) { $self->ResetCurrentLook(look); }
        // A nil look leaves the desired look as it is.
        void SetDesiredLook(Vector* look, Vector* up)
        {
            if (look != nullptr)
                $self->SetDesiredLook(*look, up);
        }
        void SetDesiredLook(Vector* look)
        {
            if (look != nullptr)
                $self->SetDesiredLook(*look, nullptr);
        }
        int GetJoystickIndex() { return $self->GetJoystickIndex(); }
        char const* GetPlayerTypeString()
        {
            static const char* const names[] = {"None", "Human", "AI", "Ghost", "Network", "Scripted"};
            const int32_t kind = $self->GetKind();
            return kind >= 0 && kind < 6 ? names[kind] : "None";
        }
        float GetLookFilterConstant()
        {
            const float x = $self->GetLookTimeConstant(0);
            return x == $self->GetLookTimeConstant(1) && x == $self->GetLookTimeConstant(2) ? x : -1.0f;
        }
        void SetLookFilterConstant(float constant)
        {
            for (int32_t axis = 0; axis < 3; ++axis)
                $self->SetLookTimeConstant(axis, constant);
        }
    }
    float GetTurnRate();
    void SetTurnRate(float rate);
};
