#pragma once

#include <cstdint>

// Puts the descriptors of the gameplay entity classes (the inventory and its item entities, the
// projectile manager, the trigger volumes, collectibles and collections, armaments, pickups
// and the placed entities) into the entity type catalogue, and hands the action data kinds'
// creators to the game application; the game calls it before its set-up enters both.
class GameplayEntityTypes {
public:
    // Returns how many descriptors the folder has.
    static int32_t Catalogue();
};
