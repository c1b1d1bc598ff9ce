#include "render/OverlayCollisionDebugCommands.h"

#include "render/RenderCommands.h"

void OverlayCollisionDebugCommands::SetColor(uint32_t argb)
{
    RenderCommands::SetColor((argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu, argb >> 24);
}

void OverlayCollisionDebugCommands::DrawWireBox(const Vector& centre, const Vector& halfExtents, const Matrix& matrix)
{
    RenderCommands::DrawWireBox(centre, halfExtents, matrix);
}

OverlayCollisionDebugCommands& OverlayCollisionDebugCommands::Instance()
{
    static OverlayCollisionDebugCommands s_commands;
    return s_commands;
}
