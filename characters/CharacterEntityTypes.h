#pragma once

#include <cstdint>

// Puts the descriptors of the character, flight, prototype, tuning and camera-manager classes
// into the entity type catalogue; the game calls it before its set-up enters the catalogue
// into the type map. It also links the cameras to the characters (CharacterCameraLink).
class CharacterEntityTypes {
public:
    // Returns how many descriptors the folder has.
    static int32_t Catalogue();
};
