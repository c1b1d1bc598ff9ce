#pragma once

#include "platform/os/Packfile.h"

#include <cstddef>
#include <cstdint>

// The physics kit's packfile contents (content kind PackfileKindPhysics): little-endian,
// pointer-free records, one chunk each; objects refer to each other by index.
//
//     "PHYD" PhysicsDataRecord           once: the format version and the counts below
//     "SHAP" ShapeRecord + payload       shapeCount times; children before their parents
//     "SYST" SystemRecord                systemCount times
//     "BODY" BodyRecord                  bodyCount times; a system's bodies in their order
//     "CNST" ConstraintRecord            constraintCount times
//
// A ragdoll over one of the systems is a "RAGD" chunk of its own (PhysicsKitRagdoll.h).
// A packfile without "PHYD" holds no physics data. Every index, count and size is checked
// on reading; any fault refuses the whole data.

namespace platform::kit {

class PhysicsData;

constexpr uint32_t PhysicsDataTag = MakePackfileTag('P', 'H', 'Y', 'D');
constexpr uint32_t PhysicsShapeTag = MakePackfileTag('S', 'H', 'A', 'P');
constexpr uint32_t PhysicsSystemTag = MakePackfileTag('S', 'Y', 'S', 'T');
constexpr uint32_t PhysicsBodyTag = MakePackfileTag('B', 'O', 'D', 'Y');
constexpr uint32_t PhysicsConstraintTag = MakePackfileTag('C', 'N', 'S', 'T');

constexpr uint32_t PhysicsDataVersion = 1;
// Counts far beyond what an asset holds are taken as damage.
constexpr uint32_t PhysicsDataMaxObjects = 65536;
constexpr uint32_t PhysicsDataNameSize = 64;

struct PhysicsDataRecord
{
    uint32_t m_version;
    uint32_t m_shapeCount;
    uint32_t m_systemCount;
    uint32_t m_bodyCount;
    uint32_t m_constraintCount;
};
static_assert(sizeof(PhysicsDataRecord) == 20);
static_assert(offsetof(PhysicsDataRecord, m_constraintCount) == 16);

// Shape kinds, and the payload after the ShapeRecord of each.
enum class ShapeRecordKind : uint32_t {
    Sphere = 1, // SphereRecord
    Box = 2, // BoxRecord
    Capsule = 3, // CapsuleRecord
    Cylinder = 4, // CylinderRecord
    ConvexTranslate = 5, // ConvexTranslateRecord (the child convex)
    ConvexTransform = 6, // ConvexTransformRecord (the child convex)
    List = 7, // ListRecord, then childCount uint32 shape indices
    TriangleMesh = 8, // MeshRecord, then vertexCount x 3 floats, then triangleCount x 3 uint32
};

struct ShapeRecord
{
    uint32_t m_kind;
};
static_assert(sizeof(ShapeRecord) == 4);

struct SphereRecord
{
    float m_radius;
};
static_assert(sizeof(SphereRecord) == 4);

struct BoxRecord
{
    float m_halfExtents[3];
    float m_radius;
};
static_assert(sizeof(BoxRecord) == 16);

struct CapsuleRecord
{
    float m_vertexA[3];
    float m_vertexB[3];
    float m_radius;
};
static_assert(sizeof(CapsuleRecord) == 28);

struct CylinderRecord
{
    float m_vertexA[3];
    float m_vertexB[3];
    float m_cylinderRadius;
    float m_radius;
};
static_assert(sizeof(CylinderRecord) == 32);

struct ConvexTranslateRecord
{
    uint32_t m_child;
    float m_translation[3];
};
static_assert(sizeof(ConvexTranslateRecord) == 16);

struct ConvexTransformRecord
{
    uint32_t m_child;
    float m_rotation[4];
    float m_translation[3];
};
static_assert(sizeof(ConvexTransformRecord) == 32);
static_assert(offsetof(ConvexTransformRecord, m_translation) == 20);

struct ListRecord
{
    uint32_t m_childCount;
};
static_assert(sizeof(ListRecord) == 4);

struct MeshRecord
{
    uint32_t m_vertexCount;
    uint32_t m_triangleCount;
    float m_radius;
};
static_assert(sizeof(MeshRecord) == 12);

struct SystemRecord
{
    char m_name[PhysicsDataNameSize];
    uint32_t m_active;
};
static_assert(sizeof(SystemRecord) == 68);

// Motion types: 0 dynamic, 1 keyframed, 2 fixed. Quality: -1 by motion type, else the kit's
// quality value. Response: 1 simple contact, 2 reporting.
struct BodyRecord
{
    char m_name[PhysicsDataNameSize];
    uint32_t m_system;
    uint32_t m_shape;
    uint32_t m_motionType;
    uint32_t m_collisionFilterInfo;
    float m_position[3];
    float m_rotation[4];
    float m_linearVelocity[3];
    float m_angularVelocity[3];
    float m_mass;
    float m_linearDamping;
    float m_angularDamping;
    float m_friction;
    float m_restitution;
    float m_maxLinearVelocity;
    float m_gravityFactor;
    int32_t m_qualityType;
    uint32_t m_responseType;
};
static_assert(sizeof(BodyRecord) == 168);
static_assert(offsetof(BodyRecord, m_system) == 64);
static_assert(offsetof(BodyRecord, m_position) == 80);
static_assert(offsetof(BodyRecord, m_mass) == 132);
static_assert(offsetof(BodyRecord, m_responseType) == 164);

// Kinds: 1 ball and socket, 2 hinge (axes used). Body B -1 anchors the constraint to the
// world, its pivot then in world space. Both bodies belong to the constraint's system.
struct ConstraintRecord
{
    uint32_t m_system;
    uint32_t m_kind;
    int32_t m_bodyA;
    int32_t m_bodyB;
    float m_pivotA[3];
    float m_pivotB[3];
    float m_axisA[3];
    float m_axisB[3];
    uint32_t m_priority;
};
static_assert(sizeof(ConstraintRecord) == 68);
static_assert(offsetof(ConstraintRecord, m_pivotA) == 16);
static_assert(offsetof(ConstraintRecord, m_priority) == 64);

// True when the packfile holds physics data (its "PHYD" chunk), well formed or not.
bool HasPhysicsData(const PackfileResource& resource);
// The physics data of a packfile, or null when it has none or any of it is malformed.
PhysicsData* LoadPhysicsData(const PackfileResource& resource);

} // namespace platform::kit
