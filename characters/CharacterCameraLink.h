#pragma once

#include "characters/cameras/CameraPlayerInput.h"

#include <cstdint>

// What the cameras read of the characters: the input user of a character's player, and the
// flight camera in the manager's Flight and Flight_AI slots.
class CharacterCameraLink final : public CameraPlayerInput {
public:
    // The player's input user when the entity is a character with a player; else -1.
    int32_t GetInputUser(const Entity& character) const override;

    // Installs the link and registers the flight camera for both flight slots (again is
    // harmless); managers made afterwards build them.
    static void Register();
};
