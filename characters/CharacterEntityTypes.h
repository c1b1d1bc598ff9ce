#pragma once

#include <cstdint>

// Puts the descriptors of the character, flight, prototype, tuning and camera-manager classes
// into the entity type catalogue; the game calls it before its set-up enters the catalogue
// into the type map.
class CharacterEntityTypes {
public:
    // Returns how many descriptors the folder has.
    static int32_t Catalogue();
};
