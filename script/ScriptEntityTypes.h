#pragma once

#include <cstdint>

// Puts the descriptors of the script entity, Lua script entity, time line entity and scripted
// animated model entity classes into the entity type catalogue; the game calls it before its
// set-up enters the catalogue into the type map.
class ScriptEntityTypes {
public:
    // Returns how many descriptors it catalogued.
    static int32_t Catalogue();
};
