#pragma once

#include "core/EntityID.h"

// The data record an entity is initialised from; the engine hands the game object an
// empty one that carries only its id.
struct EntityData {
    EntityID m_id;
};
