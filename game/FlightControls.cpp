#include "game/FlightControls.h"

#include "characters/FlightCharacterEntity.h"
#include "input/InputAction.h"
#include "input/InputActionRegistry.h"

#include <algorithm>

namespace {

float Analog(const char* action, int32_t user)
{
    InputAction* found = GetInputActionRegistry().FindAction(action);
    return found != nullptr ? std::min(found->GetAnalogValue(InputAction::AllDevices, user), 1.0f) : 0.0f;
}

} // namespace

void FlightControls::Apply(FlightCharacterEntity& craft, int32_t user)
{
    // The craft's frame: a positive x turn lowers the nose, y turns it right, z rolls left.
    const float pitch = Analog(PitchDown, user) - Analog(PitchUp, user);
    const float yaw = Analog(TurnRight, user) - Analog(TurnLeft, user);
    const float roll = Analog(RollLeft, user) - Analog(RollRight, user);
    craft.SetInputAngles(pitch, yaw, roll);
    craft.SetInputMovement(0.0f, 0.0f, Analog(Thrust, user));
    craft.SetBrake(Analog(Brake, user));
}
