/*
 * Wraps one shape phantom held in m_primaryBody, moving it in and out of the physics world and
 * converting between its transform and the component's matrix. SetPhantom supplies the phantom,
 * AddToWorld and RemoveFromWorld switch its membership, and ReleaseBodies ends its use. World
 * changes and transform access run inside a ScopedPhysicsLock.
 */
#include "physics/CollisionBodyObject.h"

#include "engine/entity/Entity.h"
#include "physics/CollisionDebugDisplay.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/World.h"

void CollisionBodyObject::SetPhantom(platform::kit::ShapePhantom* phantom)
{
    // Leaves the reference count and a phantom already held untouched, so ReleaseBodies must
    // precede a replacement.
    m_primaryBody = phantom;
}

platform::kit::ShapePhantom* CollisionBodyObject::GetPhantom() const
{
    return static_cast<platform::kit::ShapePhantom*>(m_primaryBody);
}

void CollisionBodyObject::GetWorldMatrix(Matrix& out)
{
    platform::kit::ShapePhantom* phantom = GetPhantom();
    if (phantom == nullptr) {
        if (m_owner != nullptr)
            m_owner->GetWorldMatrix(out);
        else
            out = Matrix::Identity;
        return;
    }
    ScopedPhysicsLock lock;
    out = ToMatrix(platform::kit::Transform::Compose(m_localTransform, phantom->GetTransform()));
}

void CollisionBodyObject::AddToWorld()
{
    ScopedPhysicsLock lock;
    platform::kit::ShapePhantom* phantom = GetPhantom();
    // Checking the phantom's own world makes a repeated call do nothing.
    if (phantom != nullptr && lock.GetWorld() != nullptr && phantom->GetWorld() == nullptr)
        lock.GetWorld()->AddPhantom(phantom);
}

void CollisionBodyObject::RemoveFromWorld()
{
    ScopedPhysicsLock lock;
    platform::kit::ShapePhantom* phantom = GetPhantom();
    if (phantom != nullptr && phantom->GetWorld() != nullptr)
        phantom->GetWorld()->RemovePhantom(phantom);
}

void CollisionBodyObject::SetWorldMatrix(const Matrix& matrix)
{
    ScopedPhysicsLock lock;
    if (platform::kit::ShapePhantom* phantom = GetPhantom())
        phantom->SetTransform(platform::kit::Transform::Compose(m_localTransform, ToKitTransform(matrix)));
}

void CollisionBodyObject::ReleaseBodies()
{
    // Must come before the reference is given up, since RemovePhantom needs a live phantom.
    RemoveFromWorld();
    if (m_primaryBody != nullptr) {
        ScopedPhysicsLock lock;
        m_primaryBody->RemoveReference();
    }
    m_primaryBody = nullptr;
}

void CollisionBodyObject::DebugDraw()
{
    DebugDrawComponent(*this);
}
