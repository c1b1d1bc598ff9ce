/*
 * Forwards the collision display's drawing calls to the overlay's render commands, unpacking the
 * colour on the way, and supplies the shared instance.
 */
#include "render/OverlayCollisionDebugCommands.h"

#include "engine/services/ServiceTable.h"
#include "render/RenderCommands.h"

void OverlayCollisionDebugCommands::SetColor(uint32_t argb)
{
    // Alpha sits in the top byte but is passed last: 0xFF804020 becomes 128, 64, 32, 255.
    RenderCommands::SetColor((argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu, argb >> 24);
}

void OverlayCollisionDebugCommands::DrawWireBox(const Vector& centre, const Vector& halfExtents, const Matrix& matrix)
{
    RenderCommands::DrawWireBox(centre, halfExtents, matrix);
}

void OverlayCollisionDebugCommands::DrawWireSphere(const Vector& centre, float radius)
{
    RenderCommands::DrawWireSphere(centre, radius);
}

void OverlayCollisionDebugCommands::DrawLine(const Vector& start, const Vector& end)
{
    RenderCommands::DrawLine3D(start, end);
}

OverlayCollisionDebugCommands& OverlayCollisionDebugCommands::Instance()
{
    return ServiceOf(&ServiceTable::m_overlayCollisionCommands, []() -> OverlayCollisionDebugCommands& {
        // Constructed when the lambda first runs, then kept for the whole program.
        static OverlayCollisionDebugCommands s_commands;
        return s_commands;
    });
}
