/*
 * Passes changes to tracked entities on to the HUD radar, which is fetched anew from the UI
 * manager on each call; without a radar the calls do nothing.
 */
#include "game/ScenarioRadar.h"

#include "ui/UIManager.h"
#include "ui/UIRadar.h"

void ShowTrackedEntityOnRadar(EntityHandle* handle, int32_t radarKind)
{
    UIRadar* radar = UIManager::Instance().GetRadar();
    // Leaving here means no tracking id is requested for a blip that cannot exist.
    if (radar == nullptr)
        return;
    // No free blip: the entity is not shown.
    if (UIEntityRadarComponent* blip = radar->TrackEntity(UIManager::Instance().GetNextTrackingId()))
        blip->SetEntity(handle, radarKind);
}

void SetTrackedEntityKindOnRadar(EntityHandle* handle, int32_t radarKind)
{
    if (UIRadar* radar = UIManager::Instance().GetRadar())
        radar->SetEntityKind(handle, radarKind);
}

void RemoveTrackedEntityFromRadar(EntityHandle* handle)
{
    if (UIRadar* radar = UIManager::Instance().GetRadar())
        radar->StopTrackingEntity(handle);
}
