/*
 * Turns a volume description into a convex shape, wraps it in a phantom, and takes that phantom
 * down again. The caller owns the phantom it gets and gives it back through ReleaseShapePhantom;
 * adding it to a world is also left to the caller.
 */
#include "physics/VolumePhantoms.h"

#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

platform::kit::ConvexShape* CreatePhantomShape(const Volume& volume)
{
    using namespace platform::kit;
    const Vector& d = volume.m_dimensions;
    const Vector4 top{0.0f, d.y * 0.5f, 0.0f, 0.0f};
    const Vector4 bottom{0.0f, -d.y * 0.5f, 0.0f, 0.0f};
    switch (volume.m_shape) {
    case ShapeCube:
    case ShapeBox:
        return BoxShape::Create({d.x * 0.5f, d.y * 0.5f, d.z * 0.5f, 0.0f}, DefaultConvexRadius);
    case ShapeSphere:
        return SphereShape::Create(d.x * 0.5f);
    case ShapeCapsule:
        // Round shapes read only x and y. A capsule with x 1 and y 2 has end points at y = 1 and y
        // = -1 and a radius of 0.5.
        return CapsuleShape::Create(top, bottom, d.x * 0.5f);
    case ShapeCylinder:
    case ShapePie:
        return CylinderShape::Create(top, bottom, d.x * 0.5f, DefaultConvexRadius);
    default:
        return nullptr;
    }
}

platform::kit::ShapePhantom* CreateShapePhantom(const Volume& volume, const Matrix* worldMatrix, EntityHandle* owner,
                                                uint32_t filterInfo)
{
    using namespace platform::kit;
    ConvexShape* shape = CreatePhantomShape(volume);
    if (shape == nullptr)
        return nullptr;
    const Transform transform = worldMatrix != nullptr ? PhysicsObject::ToKitTransform(*worldMatrix) : Transform{};
    const bool simple = volume.m_shape == ShapeSphere || volume.m_shape == ShapeCapsule;
    ShapePhantom* phantom = ShapePhantom::Create(simple ? PhantomType::SimpleShape : PhantomType::CachingShape, shape,
                                                 transform, filterInfo);
    // Drops the creation reference, leaving the shape to the phantom; it is also released when no
    // phantom could be made.
    shape->RemoveReference();
    if (phantom != nullptr && owner != nullptr) {
        PropertyValue value;
        value.SetPointer(owner);
        phantom->SetProperty(OwnerEntityProperty, value);
    }
    return phantom;
}

// Takes the pointer by reference and nulls it, so a repeated call does nothing. Leaving the world
// comes before the reference is dropped, while the phantom is still valid.
void ReleaseShapePhantom(platform::kit::ShapePhantom*& phantom)
{
    if (phantom == nullptr)
        return;
    ScopedPhysicsLock lock;
    if (phantom->GetWorld() != nullptr)
        phantom->GetWorld()->RemovePhantom(phantom);
    phantom->RemoveReference();
    phantom = nullptr;
}
