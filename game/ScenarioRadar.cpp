#include "game/ScenarioRadar.h"

// The HUD radar is not connected yet: nothing is shown.

void ShowTrackedEntityOnRadar(EntityHandle* handle, int32_t radarKind)
{
    (void)handle;
    (void)radarKind;
}

void RemoveTrackedEntityFromRadar(EntityHandle* handle)
{
    (void)handle;
}
