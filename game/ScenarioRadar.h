#pragma once

#include <cstdint>

class EntityHandle;

// Where the scenario's tracked entities reach the HUD radar: a blip of the kind for the
// entity, a new kind for its blips, and the entity's blip taken away again.
void ShowTrackedEntityOnRadar(EntityHandle* handle, int32_t radarKind);
// The entity's blips take the kind.
void SetTrackedEntityKindOnRadar(EntityHandle* handle, int32_t radarKind);
void RemoveTrackedEntityFromRadar(EntityHandle* handle);
