/*
 * Records debug draw calls as Command values, each method filling the fields its kind uses and
 * passing the result to Add.
 */
#include "physics/CollisionDebugCommands.h"

RecordingCollisionDebugCommands::RecordingCollisionDebugCommands()
{
    m_commands.Init(64, 64, Capacity);
}

void RecordingCollisionDebugCommands::Add(const Command& command)
{
    // Once 4096 commands are held, later ones are dropped without notice until Clear makes room.
    if (m_commands.GetSize() < Capacity)
        m_commands.Add(command);
}

void RecordingCollisionDebugCommands::SetColor(uint32_t argb)
{
    Add(Command{KindSetColor, argb, Vector::ZeroVector, Vector::ZeroVector, Matrix::Identity});
}

void RecordingCollisionDebugCommands::DrawWireBox(const Vector& centre, const Vector& halfExtents, const Matrix& matrix)
{
    Add(Command{KindWireBox, 0, centre, halfExtents, matrix});
}

void RecordingCollisionDebugCommands::DrawWireSphere(const Vector& centre, float radius)
{
    Command command{KindWireSphere, 0, centre, Vector::ZeroVector, Matrix::Identity};
    // The braces stop at m_matrix, so the radius keeps its default of 0 until set here.
    command.m_radius = radius;
    Add(command);
}

void RecordingCollisionDebugCommands::DrawLine(const Vector& start, const Vector& end)
{
    Command command{KindLine, 0, start, Vector::ZeroVector, Matrix::Identity};
    command.m_end = end;
    Add(command);
}
