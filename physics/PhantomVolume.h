#pragma once

#include "core/Array.h"
#include "core/Vector.h"
#include "physics/PhysicsObject.h"

class EntityHandle;

namespace platform::kit {
class AabbPhantom;
}

// A sensor box around an entity: an AABB phantom on the Sensor layer that follows the
// entity's position without turning, and the entities whose bodies it overlaps.
class PhantomVolume final : public PhysicsObject {
public:
    static constexpr int32_t OverlapCapacity = 64;

    PhantomVolume();
    ~PhantomVolume() override;

    // Sets the component up on the Sensor layer for the owner (may be null) with a box of the
    // size (w cleared) centred on the matrix's translation; the owner's handle goes on the
    // phantom and is left out of the overlaps. Returns the phantom, which is in no world
    // until AddToWorld.
    platform::kit::AabbPhantom* Create(const Matrix& worldMatrix, const Vector& size, Entity* owner);
    // Builds nothing: Create(matrix, size, owner) does.
    void Create() override { }
    // The box moved to the matrix's translation (the same as SetWorldMatrix).
    void MoveTo(const Matrix& worldMatrix);
    // The entities whose kit objects the box overlaps now, each once in overlap order, none
    // for kit objects of no entity, the owner's own left out.
    const PointerArray& CollectOverlaps();
    const PointerArray& GetOverlaps() const { return m_overlaps; }

    // The identity rotation at the box's centre.
    void GetWorldMatrix(Matrix& out) override;
    // The overlaps emptied, then the phantom into the world when it is in none.
    void AddToWorld() override;
    // The overlaps emptied, then the phantom out of its world.
    void RemoveFromWorld() override;
    void SetWorldMatrix(const Matrix& matrix) override;
    void SetCollisionLayer(CollisionLayer layer) override;
    void ReleaseBodies() override;
    void DebugDraw() override;

    platform::kit::AabbPhantom* GetPhantom() const { return m_phantom; }
    const Vector& GetSize() const { return m_size; }

private:
    // The box's centre for the matrix.
    Vector CentreFor(const Matrix& worldMatrix) const;
    void PlaceBox(const Vector& centre);

    Vector m_size = Vector::ZeroVector;
    platform::kit::AabbPhantom* m_phantom = nullptr;
    EntityHandle* m_ownHandle = nullptr;
    PointerArray m_overlaps;
};
