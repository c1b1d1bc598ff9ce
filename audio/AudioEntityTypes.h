#pragma once

#include <cstdint>

// The sound entities' descriptors, entered into the catalogue; the game's type registration
// calls this once before the engine's stage is registered.
struct AudioEntityTypes
{
    // How many descriptors it holds.
    static int32_t Catalogue();
};
