#pragma once

#include <cstdint>

// Puts the descriptors of the script entity, Lua script entity and time line entity classes
// into the entity type catalogue; the game calls it before its set-up enters the catalogue
// into the type map.
class ScriptEntityTypes {
public:
    // Returns how many descriptors it catalogued.
    static int32_t Catalogue();
};
