#pragma once

#include <cstdint>

// The entity classes of physics.
class PhysicsEntityTypes {
public:
    // Makes their descriptors (registered with the engine stage); returns their number.
    static int32_t Catalogue();
};
