#pragma once

#include <cstdint>

// The camera classes' descriptors.
class CameraEntityTypes {
public:
    // Builds the descriptors (once) so that they are in the catalogue; returns how many.
    static int32_t Catalogue();
};
