/*
 * Keeps an axis-aligned sensor box at an entity's position and lists the entities inside it.
 * Create builds the phantom, AddToWorld enters it, SetWorldMatrix moves it and CollectOverlaps
 * refills the shared list m_overlaps. The phantom doubles as the base class's primary body, while
 * the base's system stays null, so entering and leaving the world are overridden here.
 */
#include "physics/PhantomVolume.h"

#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "physics/CollisionDebugDisplay.h"
#include "physics/ContactListener.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/World.h"

PhantomVolume::PhantomVolume()
{
    m_overlaps.Init(OverlapCapacity, -1);
}

PhantomVolume::~PhantomVolume()
{
    m_overlaps.Free();
}

platform::kit::AabbPhantom* PhantomVolume::Create(const Matrix& worldMatrix, const Vector& size, Entity* owner)
{
    // The old phantom goes before Init, which clears the base pointers without releasing anything.
    if (m_phantom != nullptr)
        ReleaseBodies();
    // Init calls the empty Create() override, and the null asset makes OnAssetReloaded return at
    // once.
    Init(nullptr, CollisionLayers::Sensor, owner);
    m_size = Vector(size.x, size.y, size.z, 0.0f);
    const Vector centre = CentreFor(worldMatrix);
    const Vector half = Vector::Scale(m_size, 0.5f);
    // The corners lie half the size either side of the centre: centre x 10 with size x 4 spans 8
    // to 12.
    m_phantom = platform::kit::AabbPhantom::Create({centre.x - half.x, centre.y - half.y, centre.z - half.z, 0.0f},
                                                   {centre.x + half.x, centre.y + half.y, centre.z + half.z, 0.0f},
                                                   static_cast<uint32_t>(CollisionLayers::Sensor));
    m_ownHandle = nullptr;
    if (owner != nullptr) {
        m_ownHandle = EntityHandle::Get(owner->GetEntityID());
        SetOwnerProperty(m_phantom);
    }
    m_primaryBody = m_phantom;
    m_overlaps.Clear();
    return m_phantom;
}

Vector PhantomVolume::CentreFor(const Matrix& worldMatrix) const
{
    // Only the translation is kept, so turning the entity does not turn the box.
    const platform::kit::Vector4 t =
        platform::kit::Transform::Compose(m_localTransform, ToKitTransform(worldMatrix)).m_translation;
    return Vector(t.x, t.y, t.z, 1.0f);
}

void PhantomVolume::PlaceBox(const Vector& centre)
{
    const Vector half = Vector::Scale(m_size, 0.5f);
    m_phantom->SetAabb({centre.x - half.x, centre.y - half.y, centre.z - half.z, 0.0f},
                       {centre.x + half.x, centre.y + half.y, centre.z + half.z, 0.0f});
}

void PhantomVolume::MoveTo(const Matrix& worldMatrix)
{
    SetWorldMatrix(worldMatrix);
}

void PhantomVolume::SetWorldMatrix(const Matrix& matrix)
{
    ScopedPhysicsLock lock;
    if (m_phantom != nullptr)
        PlaceBox(CentreFor(matrix));
}

const PointerArray& PhantomVolume::CollectOverlaps()
{
    ScopedPhysicsLock lock;
    // Callers get a reference to this member list, so its contents last only until the next call
    // that clears it.
    m_overlaps.Clear();
    if (m_phantom == nullptr)
        return m_overlaps;
    for (const platform::kit::Collidable* collidable : m_phantom->GetOverlappingCollidables()) {
        EntityHandle* handle = GetCollidableOwnerHandle(collidable);
        if (handle != nullptr && handle != m_ownHandle)
            m_overlaps.AddUnique(handle);
    }
    return m_overlaps;
}

void PhantomVolume::GetWorldMatrix(Matrix& out)
{
    if (m_phantom == nullptr) {
        out = Matrix::Identity;
        return;
    }
    // The position is read back as the midpoint of the box: x from 8 to 12 gives 10.
    const platform::kit::Vector4& lo = m_phantom->GetMin();
    const platform::kit::Vector4& hi = m_phantom->GetMax();
    platform::kit::Transform centre;
    centre.m_translation = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 0.0f};
    out = ToMatrix(platform::kit::Transform::Compose(m_localTransform, centre));
}

void PhantomVolume::AddToWorld()
{
    m_overlaps.Clear();
    ScopedPhysicsLock lock;
    // A phantom already in a world is not added twice.
    if (m_phantom != nullptr && lock.GetWorld() != nullptr && m_phantom->GetWorld() == nullptr)
        lock.GetWorld()->AddPhantom(m_phantom);
}

void PhantomVolume::RemoveFromWorld()
{
    m_overlaps.Clear();
    ScopedPhysicsLock lock;
    if (m_phantom != nullptr && m_phantom->GetWorld() != nullptr)
        m_phantom->GetWorld()->RemovePhantom(m_phantom);
}

void PhantomVolume::SetCollisionLayer(CollisionLayer layer)
{
    ScopedPhysicsLock lock;
    m_layer = layer;
    if (m_phantom != nullptr)
        m_phantom->SetCollisionFilterInfo(static_cast<uint32_t>(layer));
}

void PhantomVolume::ReleaseBodies()
{
    m_overlaps.Clear();
    // The base calls RemoveFromWorld virtually, which lands in the override above and needs
    // m_phantom still set. Only after that may the reference be dropped.
    PhysicsObject::ReleaseBodies();
    if (m_phantom != nullptr) {
        ScopedPhysicsLock lock;
        m_phantom->RemoveReference();
        m_phantom = nullptr;
    }
}

void PhantomVolume::DebugDraw()
{
    DebugDrawComponent(*this);
}
