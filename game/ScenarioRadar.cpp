#include "game/ScenarioRadar.h"

#include "ui/UIManager.h"
#include "ui/UIRadar.h"

void ShowTrackedEntityOnRadar(EntityHandle* handle, int32_t radarKind)
{
    UIRadar* radar = GetUIManager().GetRadar();
    if (radar == nullptr)
        return;
    // No free blip: the entity is not shown.
    if (UIEntityRadarComponent* blip = radar->TrackEntity(GetUIManager().GetNextTrackingId()))
        blip->SetEntity(handle, radarKind);
}

void SetTrackedEntityKindOnRadar(EntityHandle* handle, int32_t radarKind)
{
    if (UIRadar* radar = GetUIManager().GetRadar())
        radar->SetEntityKind(handle, radarKind);
}

void RemoveTrackedEntityFromRadar(EntityHandle* handle)
{
    if (UIRadar* radar = GetUIManager().GetRadar())
        radar->StopTrackingEntity(handle);
}
