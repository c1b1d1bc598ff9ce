/*
 * Looks up the running UI manager and the safe area of the back buffer. Both are fetched afresh on
 * each call, and a missing service gives null or an empty rectangle.
 */
#include "game/UIFlow.h"

#include "engine/services/ManagerService.h"
#include "engine/services/RenderServices.h"
#include "ui/UIManager.h"

UIManager* GetRunningUIManager()
{
    ManagerService* service = ManagerService::OfUIManager();
    return service != nullptr ? dynamic_cast<UIManager*>(service->GetEntity()) : nullptr;
}

SafeRect GetRunningSafeRect()
{
    const RendererService* renderer = RendererService::Instance();
    return renderer != nullptr ? SafeRectOf(renderer->GetBackBufferWidth(), renderer->GetBackBufferHeight())
                               : SafeRect{0, 0, 0, 0};
}
