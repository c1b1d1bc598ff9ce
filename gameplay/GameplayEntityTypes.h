#pragma once

#include <cstdint>

// Puts the descriptors of the gameplay entity classes (the inventory and its item entities, the
// projectile manager, the trigger volumes, collectibles and collections)
// into the entity type catalogue; the game calls it before its set-up enters the catalogue
// into the type map.
class GameplayEntityTypes {
public:
    // Returns how many descriptors the folder has.
    static int32_t Catalogue();
};
