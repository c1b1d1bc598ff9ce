#pragma once

#include "core/Vector.h"

#include <cstdint>

class EntityHandle;

namespace platform::kit {
class ShapePhantom;
class SphereShape;
} // namespace platform::kit

// The sphere a camera keeps at its position on the camera-proxy layer, so that volumes can
// tell when the camera enters them.
class CameraPhantom {
public:
    static constexpr float Radius = 2.0f;
    static constexpr uint32_t FilterInfo = 14;

    CameraPhantom() = default;
    ~CameraPhantom() { Destroy(); }
    CameraPhantom(const CameraPhantom&) = delete;
    CameraPhantom& operator=(const CameraPhantom&) = delete;

    // The sphere and the phantom at the origin, added to the physics world when there is one.
    void Create();
    // Out of the world, both released.
    void Destroy();
    // The phantom's centre, unturned.
    void MoveTo(const Vector& position);
    // Gives the phantom the owner handle that queries report (null clears it).
    void SetOwner(EntityHandle* owner);

    platform::kit::ShapePhantom* GetPhantom() const { return m_phantom; }
    platform::kit::SphereShape* GetSphere() const { return m_sphere; }

private:
    platform::kit::ShapePhantom* m_phantom = nullptr;
    platform::kit::SphereShape* m_sphere = nullptr;
};
