#pragma once

#include "platform/physics/Math.h"
#include "platform/physics/Memory.h"

#include <cstdint>

class btCollisionShape;

namespace platform::kit {

// The convex radius shapes get unless their maker asks for another.
constexpr float DefaultConvexRadius = 0.05f;

enum class ShapeType : int32_t {
    Sphere,
    Box,
    Capsule,
    Cylinder,
    ConvexTranslate,
    ConvexTransform,
    List,
    TriangleMesh,
};

// A collision shape, shared (reference counted) by the bodies that use it.
class Shape : public ReferencedObject {
public:
    ShapeType GetType() const { return m_type; }
    // True for the convex kinds (spheres, boxes, capsules, cylinders and the convex
    // translate and transform wrappers).
    bool IsConvex() const;
    // The shape's bounds under a transform.
    void GetAabb(const Transform& transform, Vector4& outMin, Vector4& outMax) const;

    // The rigid-body library's shape (for the kit's own use).
    btCollisionShape* GetNativeShape() const { return m_native; }

protected:
    Shape(ShapeType type, btCollisionShape* native) : m_type(type), m_native(native) { }
    ~Shape() override;

    ShapeType m_type;
    btCollisionShape* m_native;
};

// A convex shape with a convex radius: the shell around its core that contacts form on. The
// radius stays inside the shape's extents: a radius larger than the shape allows is capped.
class ConvexShape : public Shape {
public:
    float GetRadius() const;
    // Sets the convex radius, capped so the shape never grows past its extents; spheres and
    // capsules are all radius and keep their size.
    virtual void SetRadius(float radius);

protected:
    using Shape::Shape;
};

class SphereShape final : public ConvexShape {
public:
    // Null for a radius that is not positive.
    static SphereShape* Create(float radius);
    float GetSphereRadius() const { return m_radius; }
    void SetRadius(float radius) override { (void)radius; }

private:
    SphereShape(float radius, btCollisionShape* native) : ConvexShape(ShapeType::Sphere, native), m_radius(radius) { }
    float m_radius;
};

class BoxShape final : public ConvexShape {
public:
    // Half extents (all positive) and the convex radius; null otherwise.
    static BoxShape* Create(const Vector4& halfExtents, float radius);
    const Vector4& GetHalfExtents() const { return m_halfExtents; }
    void SetRadius(float radius) override;

private:
    BoxShape(const Vector4& halfExtents, btCollisionShape* native)
        : ConvexShape(ShapeType::Box, native), m_halfExtents(halfExtents)
    { }
    Vector4 m_halfExtents;
};

// The points within radius of the segment between two vertices.
class CapsuleShape final : public ConvexShape {
public:
    // Null for a radius that is not positive.
    static CapsuleShape* Create(const Vector4& vertexA, const Vector4& vertexB, float radius);
    const Vector4& GetVertex(int32_t i) const { return m_vertices[i & 1]; }
    float GetCapsuleRadius() const { return m_radius; }
    void SetRadius(float radius) override { (void)radius; }

private:
    CapsuleShape(const Vector4& a, const Vector4& b, float radius, btCollisionShape* native);
    Vector4 m_vertices[2];
    float m_radius;
};

// A cylinder between two vertices (the centres of its end caps) with the given radius.
class CylinderShape final : public ConvexShape {
public:
    // Null for a radius that is not positive or vertices that coincide.
    static CylinderShape* Create(const Vector4& vertexA, const Vector4& vertexB, float cylinderRadius, float radius);
    const Vector4& GetVertex(int32_t i) const { return m_vertices[i & 1]; }
    float GetCylinderRadius() const { return m_cylinderRadius; }
    void SetRadius(float radius) override;

private:
    CylinderShape(const Vector4& a, const Vector4& b, float cylinderRadius, btCollisionShape* native);
    btCollisionShape* GetCore() const;
    Vector4 m_vertices[2];
    float m_cylinderRadius;
};

// A convex child moved by a translation, or by a whole transform.
class ConvexTranslateShape final : public ConvexShape {
public:
    // Null without a convex child.
    static ConvexTranslateShape* Create(ConvexShape* child, const Vector4& translation);
    ConvexShape* GetChildShape() const { return m_child; }
    const Vector4& GetTranslation() const { return m_translation; }
    void SetRadius(float radius) override;

private:
    ConvexTranslateShape(ConvexShape* child, const Vector4& translation, btCollisionShape* native);
    ~ConvexTranslateShape() override;
    ConvexShape* m_child;
    Vector4 m_translation;
};

class ConvexTransformShape final : public ConvexShape {
public:
    static ConvexTransformShape* Create(ConvexShape* child, const Transform& transform);
    ConvexShape* GetChildShape() const { return m_child; }
    const Transform& GetTransform() const { return m_transform; }
    void SetRadius(float radius) override;

private:
    ConvexTransformShape(ConvexShape* child, const Transform& transform, btCollisionShape* native);
    ~ConvexTransformShape() override;
    ConvexShape* m_child;
    Transform m_transform;
};

// A collection of child shapes in the parent's frame.
class ListShape final : public Shape {
public:
    // Null without children or with a null child.
    static ListShape* Create(Shape* const* children, int32_t count);
    int32_t GetNumChildShapes() const { return static_cast<int32_t>(m_children.size()); }
    Shape* GetChildShape(int32_t i) const { return m_children[static_cast<size_t>(i)]; }

private:
    ListShape(btCollisionShape* native) : Shape(ShapeType::List, native) { }
    ~ListShape() override;
    Array<Shape*> m_children;
};

// Triangles over a vertex list, for fixed geometry.
class TriangleMeshShape final : public Shape {
public:
    // vertexCount vertices (x, y, z each) and triangleCount index triples; null when an index
    // is out of range or a count is 0.
    static TriangleMeshShape* Create(const float* vertices, int32_t vertexCount, const uint32_t* indices,
                                     int32_t triangleCount, float radius);
    int32_t GetNumTriangles() const { return static_cast<int32_t>(m_indices.size() / 3); }
    int32_t GetNumVertices() const { return static_cast<int32_t>(m_vertices.size() / 3); }
    const float* GetVertices() const { return m_vertices.data(); }
    const int32_t* GetIndices() const { return m_indices.data(); }

private:
    TriangleMeshShape() : Shape(ShapeType::TriangleMesh, nullptr) { }
    ~TriangleMeshShape() override;
    Array<float> m_vertices;
    Array<int32_t> m_indices;
    void* m_meshInterface = nullptr;
};

} // namespace platform::kit
