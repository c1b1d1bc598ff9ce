#include "gameplay/InViewAnimation.h"

#include "anim/AnimatedModelEntity.h"
#include "core/Aabb.h"
#include "core/Geometry.h"
#include "engine/scene/View.h"
#include "render/ModelRenderInstance.h"
#include "render/Renderer.h"

bool IsInCurrentView(const ModelEntity& model)
{
    // The main view the frame was gathered with: the current view belongs to the render
    // thread, which moves it to the shadow cascades while it draws.
    const View* view = &Renderer::Instance().GetMainView();
    const ModelRenderInstance* instance = model.GetRenderInstance();
    const Aabb bounds =
        instance != nullptr ? instance->m_localBounds : Aabb{Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector::ZeroVector};
    Matrix world;
    model.GetWorldMatrix(world);
    return Geometry::OrientedBoxInFrustum(view->GetFrustumPlanes(), bounds.m_centre, bounds.m_halfExtents, world);
}

void TickAnimationInView(AnimatedModelEntity& entity, float dt)
{
    if (IsInCurrentView(entity))
        entity.AnimatedModelEntity::Tick(dt);
}
