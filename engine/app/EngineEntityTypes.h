#pragma once

#include <cstdint>

// The engine's entity descriptors: those of Entity and GameApplication, and those it holds
// for entity classes that have none of their own yet, which carry the type names scene
// records use and create nothing. A class that arrives brings its own descriptor and its
// row leaves this table.
class EngineEntityTypes {
public:
    // Builds the descriptors (once) so that they are in the catalogue; returns how many.
    static int32_t Catalogue();
};
