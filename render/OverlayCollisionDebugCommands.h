#pragma once

#include "physics/CollisionDebugCommands.h"

// The collision debug display's commands written into the overlay command buffer.
class OverlayCollisionDebugCommands final : public CollisionDebugCommands {
public:
    void SetColor(uint32_t argb) override;
    void DrawWireBox(const Vector& centre, const Vector& halfExtents, const Matrix& matrix) override;
    void DrawWireSphere(const Vector& centre, float radius) override;
    void DrawLine(const Vector& start, const Vector& end) override;

    // The instance the renderer installs.
    static OverlayCollisionDebugCommands& Instance();
};
