/*
 * Stores a min/max box as centre and half extents, and handles deletion.
 */
#include "render/RenderEffect.h"

#include "engine/scene/SceneManager.h"

void RenderEffect::SetBounds(const Vector& minimum, const Vector& maximum)
{
    m_bounds.m_halfExtents = Vector::Scale(Vector::Subtract(maximum, minimum), 0.5f);
    m_bounds.m_centre = Vector::Sum(minimum, m_bounds.m_halfExtents);
}

void RenderEffect::Release()
{
    // Must precede the delete: afterwards the pointer dangles.
    SceneManager::Instance().GetOctree().RemoveRenderable(this);
    delete this;
}
