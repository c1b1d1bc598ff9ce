/*
 * Supplies the fallback answers for script camera queries and the access points to both service
 * sets. A registered entity and manager pair, a default camera type and the scene's viewports feed
 * the base methods, which an installed service may override.
 */
#include "script/ScriptWorldServices.h"

#include "engine/scene/SceneManager.h"
#include "engine/scene/Viewport.h"
#include "engine/services/ServiceTable.h"

namespace {

ScriptWorldServices g_noWorld;
ScriptGameServices g_noGame;
Entity* g_mainCameraEntity = nullptr;
ScriptCameraManager* g_mainCameraManager = nullptr;
// Shared by every services object, since the setter is static; an override of the getter may
// ignore it.
int32_t g_defaultCameraType = ScriptWorldServices::DefaultCameraType;

} // namespace

ScriptCameraManager* ScriptWorldServices::GetCameraManager(Entity* manager)
{
    // Entities are matched by address only, so the pointer is not dereferenced here.
    return manager != nullptr && manager == g_mainCameraEntity ? g_mainCameraManager : nullptr;
}

int32_t ScriptWorldServices::GetDefaultCameraType() const
{
    return g_defaultCameraType;
}

void ScriptWorldServices::SetDefaultCameraType(int32_t type)
{
    g_defaultCameraType = type;
}

bool ScriptWorldServices::GetViewportCameraMatrix(int32_t viewportIndex, Matrix& out) const
{
    Viewport* viewport = SceneManager::Instance().GetViewport(viewportIndex);
    // On failure out keeps the caller's old contents.
    if (viewport == nullptr)
        return false;
    out = viewport->GetView().GetCameraMatrix();
    return true;
}

void SetMainCameraManager(Entity* entity, ScriptCameraManager* manager)
{
    // A null in either argument clears both pointers, so the pair is set or empty as a whole.
    g_mainCameraEntity = manager != nullptr ? entity : nullptr;
    g_mainCameraManager = entity != nullptr ? manager : nullptr;
}

ScriptWorldServices& ScriptWorldServices::Instance()
{
    return ServiceOf(&ServiceTable::m_scriptWorld, []() -> ScriptWorldServices& { return g_noWorld; });
}

ScriptGameServices& ScriptGameServices::Instance()
{
    return ServiceOf(&ServiceTable::m_scriptGame, []() -> ScriptGameServices& { return g_noGame; });
}
