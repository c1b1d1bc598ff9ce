#pragma once

#include <cstdint>

class FlightCharacterEntity;

// The local player's craft flown by the attack-mode control actions of its input user, on
// every device their bindings name (keyboard, mouse, pad): pitch, turn and roll become the
// input angles, thrust the forward movement, brake the brake.
class FlightControls {
public:
    // The action names, in the order Apply reads them.
    static constexpr const char* PitchUp = "Attack_PitchUp";
    static constexpr const char* PitchDown = "Attack_PitchDown";
    static constexpr const char* TurnLeft = "Attack_TurnLeft";
    static constexpr const char* TurnRight = "Attack_TurnRight";
    static constexpr const char* RollLeft = "Attack_RollLeft";
    static constexpr const char* RollRight = "Attack_RollRight";
    static constexpr const char* Thrust = "Attack_Thrust";
    static constexpr const char* Brake = "Attack_Brake";

    // Sets the craft's inputs for the next step from the actions of that user.
    static void Apply(FlightCharacterEntity& craft, int32_t user);
};
