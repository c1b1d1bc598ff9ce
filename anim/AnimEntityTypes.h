#pragma once

#include <cstdint>

// Puts the descriptors of the model classes into the entity type catalogue, and the models'
// hooks in place (ModelEntityHooks); the game calls it before the engine's set-up step
// enters the catalogue into the type map.
class AnimEntityTypes {
public:
    // Returns how many descriptors the folder has.
    static int32_t Catalogue();
};
