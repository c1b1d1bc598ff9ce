#pragma once

#include <cstdint>

// Puts the descriptors of the rendering entity classes into the entity type catalogue; the
// game calls it before its set-up enters the catalogue into the type map.
class RenderEntityTypes {
public:
    // Returns how many descriptors the folder has.
    static int32_t Catalogue();
};
