#pragma once

#include "core/AssetReference.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>
#include <cstring>

class RenderInstance;

// Appends vertex fields to locked memory.
struct VertexOut
{
    unsigned char* m_at;

    void Float(float value)
    {
        std::memcpy(m_at, &value, 4);
        m_at += 4;
    }
    void Word(uint32_t value)
    {
        std::memcpy(m_at, &value, 4);
        m_at += 4;
    }
    void Position(const Vector& v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
};

// The corners of a quad in drawing order: two triangles (top-left, top-right, bottom-right)
// and (top-left, bottom-right, bottom-left); corner indices 0 top-left, 1 top-right,
// 2 bottom-right, 3 bottom-left.
inline constexpr int32_t QuadOrder[6] = {0, 1, 2, 0, 2, 3};

// What the effects' vertices are built for and how they are drawn, shared by the emitters
// and the effects that are their own render instance.
namespace effect_drawing {

// The camera of the view being gathered, else the main view's.
const Matrix& CameraMatrix();
// Locks bytes of this frame's dynamic vertex buffer: the offset (negative when the frame's
// buffer cannot hold them) and the memory to write.
int32_t LockVertices(uint32_t bytes, void** memory);
// Unlocks what LockVertices locked.
void UnlockVertices();
// The square of the distance from the camera to the point along the camera's look axis.
float LookDistanceSquared(const Vector& point, const Matrix& camera);
// Vertex registers 0 to 3 the identity, 4 to 7 the view-projection; the declaration, this
// frame's dynamic buffer at the offset with the stride, and the draw.
void DrawDynamic(int32_t declaration, int32_t offset, uint32_t stride, uint32_t primitiveType, uint32_t primitives);
// Binds the "Texture" asset to stage 0, with wrapping addresses when asked; false (nothing
// bound) for a texture that is none or not loaded.
bool BindTexture(AssetHandle texture, bool wrap);

} // namespace effect_drawing
