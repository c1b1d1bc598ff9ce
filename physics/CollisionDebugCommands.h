#pragma once

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

// The overlay commands the collision debug display draws with.
class CollisionDebugCommands {
public:
    virtual ~CollisionDebugCommands() = default;
    // The ARGB colour of the commands that follow.
    virtual void SetColor(uint32_t argb) = 0;
    // The outline of the box {centre, half extents} placed by the matrix.
    virtual void DrawWireBox(const Vector& centre, const Vector& halfExtents, const Matrix& matrix) = 0;
    // The outline of the sphere, in world space.
    virtual void DrawWireSphere(const Vector& centre, float radius) = 0;
    // One line between two world points.
    virtual void DrawLine(const Vector& start, const Vector& end) = 0;
};

// Keeps the commands it is given, up to Capacity; the rest are dropped.
class RecordingCollisionDebugCommands final : public CollisionDebugCommands {
public:
    static constexpr int32_t Capacity = 4096;

    enum Kind : int32_t { KindSetColor = 0, KindWireBox = 1, KindWireSphere = 2, KindLine = 3 };

    struct Command
    {
        Kind m_kind;
        uint32_t m_color;
        Vector m_centre; // a line's start
        Vector m_halfExtents;
        Matrix m_matrix;
        float m_radius = 0.0f;
        Vector m_end = Vector::ZeroVector; // a line's end
    };

    RecordingCollisionDebugCommands();

    void SetColor(uint32_t argb) override;
    void DrawWireBox(const Vector& centre, const Vector& halfExtents, const Matrix& matrix) override;
    void DrawWireSphere(const Vector& centre, float radius) override;
    void DrawLine(const Vector& start, const Vector& end) override;

    void Clear() { m_commands.Clear(); }
    int32_t GetCount() const { return m_commands.GetSize(); }
    const Command& Get(int32_t i) const { return m_commands[i]; }

private:
    void Add(const Command& command);

    Array<Command> m_commands;
};
