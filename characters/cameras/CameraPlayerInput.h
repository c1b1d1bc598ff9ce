#pragma once

#include <cstdint>

class Entity;

// What the cameras read of a character's player: its input user. The characters install the
// source; until then no character has a user, so nothing reads the local player's buttons.
class CameraPlayerInput {
public:
    virtual ~CameraPlayerInput() = default;
    // The input user (0-3) of the character's player; -1 when it has none.
    virtual int32_t GetInputUser(const Entity& character) const = 0;

    // The answer of the source in the service table; -1 without one.
    static int32_t InputUserOf(const Entity& character);
};
