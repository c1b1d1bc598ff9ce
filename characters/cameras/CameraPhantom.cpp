/*
 * Keeps a sphere phantom in the physics world that follows a camera. Create builds the shape and
 * phantom, MoveTo and SetOwner act only while a phantom exists, and Destroy, also run by the
 * destructor, releases both. Each of them works on the phantom under a physics lock.
 */
#include "characters/cameras/CameraPhantom.h"

#include "core/HeapScope.h"
#include "physics/PhysicsWorldManager.h"
#include "physics/VolumePhantoms.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

void CameraPhantom::Create()
{
    // Releases an earlier pair first, so a repeated Create does not leak it. The owner property
    // goes with the old phantom and must be set again.
    Destroy();
    ScopedPhysicsLock lock;
    {
        HeapScope heap("Havok");
        m_sphere = platform::kit::SphereShape::Create(Radius);
        m_phantom = platform::kit::ShapePhantom::Create(platform::kit::PhantomType::SimpleShape, m_sphere,
                                                        platform::kit::Transform(), FilterInfo);
    }
    // Without a world the phantom is still kept, but it is not added later by this class.
    if (m_phantom != nullptr && lock.GetWorld() != nullptr)
        lock.GetWorld()->AddPhantom(m_phantom);
}

void CameraPhantom::Destroy()
{
    if (m_phantom == nullptr && m_sphere == nullptr)
        return;
    ScopedPhysicsLock lock;
    // The phantom goes before the sphere it was built on.
    ReleaseShapePhantom(m_phantom);
    if (m_sphere != nullptr) {
        m_sphere->RemoveReference();
        m_sphere = nullptr;
    }
}

void CameraPhantom::MoveTo(const Vector& position)
{
    ScopedPhysicsLock lock;
    if (m_phantom != nullptr)
        m_phantom->SetPosition({position.x, position.y, position.z, 0.0f});
}

void CameraPhantom::SetOwner(EntityHandle* owner)
{
    ScopedPhysicsLock lock;
    if (m_phantom == nullptr)
        return;
    platform::kit::PropertyValue value;
    value.SetPointer(owner);
    m_phantom->SetProperty(OwnerEntityProperty, value);
}
