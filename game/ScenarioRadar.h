#pragma once

#include <cstdint>

class EntityHandle;

// Where the scenario's tracked entities reach the HUD radar: a blip of the kind for the
// entity, and the entity's blip taken away again.
void ShowTrackedEntityOnRadar(EntityHandle* handle, int32_t radarKind);
void RemoveTrackedEntityFromRadar(EntityHandle* handle);
