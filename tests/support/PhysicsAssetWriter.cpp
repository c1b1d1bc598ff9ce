/*
 * Builds physics packfiles in memory from shapes, systems, bodies and constraints that the caller
 * adds one at a time. The Add methods turn their arguments into kit records and append them to a
 * vector per kind; those that return a number return the record's position there, which later
 * calls take as a shape, system or body reference. References are not checked, so a wrong one is
 * written as given. WritePackfile emits the vectors as chunks without changing the writer, and
 * WriteAsset puts the asset header in front of that result.
 */
#include "support/PhysicsAssetWriter.h"

#include "platform/physics/Ragdoll.h"

#include "support/PackfileWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// Takes the value's memory as it stands, with padding and the host's byte order, so T has to be
// trivially copyable and laid out exactly like the stored data.
template <typename T> std::vector<uint8_t> Bytes(const T& value)
{
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

void Copy3(float* out, PhysicsAssetWriter::Vec3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Clears the whole field, then copies at most PhysicsDataNameSize - 1 bytes. The last byte thus
// stays zero and a longer name is cut instead of running past the field.
void CopyName(char* out, const std::string& name)
{
    std::memset(out, 0, platform::kit::PhysicsDataNameSize);
    std::memcpy(out, name.data(), std::min<size_t>(name.size(), platform::kit::PhysicsDataNameSize - 1));
}

} // namespace

PhysicsAssetWriter PhysicsAssetWriter::OneBox(float mass)
{
    PhysicsAssetWriter writer;
    const uint32_t system = writer.AddSystem("box");
    Body body;
    body.m_name = "Box";
    // The shape comes before the body because AddBody copies the description: the index, 0 in this
    // new writer, has to be in it by then.
    body.m_shape = writer.AddBox(0.5f, 0.5f, 0.5f, 0.05f);
    body.m_mass = mass;
    writer.AddBody(system, body);
    return writer;
}

uint32_t PhysicsAssetWriter::AddSystem(const std::string& name, bool active)
{
    platform::kit::SystemRecord record{};
    CopyName(record.m_name, name);
    record.m_active = active ? 1u : 0u;
    m_systems.push_back(record);
    return static_cast<uint32_t>(m_systems.size() - 1);
}

// Common end of the typed shape methods. A chunk is the shape head with the kind, then the fixed
// record, then a tail for shapes of variable length. The index returned is the position in
// m_shapes, which AddRawShape also advances, so raw and typed shapes share one numbering.
uint32_t PhysicsAssetWriter::AddShape(uint32_t kind, const void* payload, size_t size, const std::vector<uint8_t>& tail)
{
    const platform::kit::ShapeRecord head{kind};
    std::vector<uint8_t> bytes = Bytes(head);
    const auto* first = static_cast<const uint8_t*>(payload);
    bytes.insert(bytes.end(), first, first + size);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    m_shapes.push_back(std::move(bytes));
    return static_cast<uint32_t>(m_shapes.size() - 1);
}

uint32_t PhysicsAssetWriter::AddSphere(float radius)
{
    platform::kit::SphereRecord r{radius};
    return AddShape(static_cast<uint32_t>(platform::kit::ShapeRecordKind::Sphere), &r, sizeof(r));
}

uint32_t PhysicsAssetWriter::AddBox(float halfX, float halfY, float halfZ, float radius)
{
    platform::kit::BoxRecord r{{halfX, halfY, halfZ}, radius};
    return AddShape(static_cast<uint32_t>(platform::kit::ShapeRecordKind::Box), &r, sizeof(r));
}

uint32_t PhysicsAssetWriter::AddCapsule(Vec3 a, Vec3 b, float radius)
{
    platform::kit::CapsuleRecord r{};
    Copy3(r.m_vertexA, a);
    Copy3(r.m_vertexB, b);
    r.m_radius = radius;
    return AddShape(static_cast<uint32_t>(platform::kit::ShapeRecordKind::Capsule), &r, sizeof(r));
}

uint32_t PhysicsAssetWriter::AddCylinder(Vec3 a, Vec3 b, float cylinderRadius, float radius)
{
    platform::kit::CylinderRecord r{};
    Copy3(r.m_vertexA, a);
    Copy3(r.m_vertexB, b);
    r.m_cylinderRadius = cylinderRadius;
    r.m_radius = radius;
    return AddShape(static_cast<uint32_t>(platform::kit::ShapeRecordKind::Cylinder), &r, sizeof(r));
}

uint32_t PhysicsAssetWriter::AddConvexTranslate(uint32_t child, Vec3 translation)
{
    platform::kit::ConvexTranslateRecord r{};
    r.m_child = child;
    Copy3(r.m_translation, translation);
    return AddShape(static_cast<uint32_t>(platform::kit::ShapeRecordKind::ConvexTranslate), &r, sizeof(r));
}

uint32_t PhysicsAssetWriter::AddConvexTransform(uint32_t child, const float rotation[4], Vec3 translation)
{
    platform::kit::ConvexTransformRecord r{};
    r.m_child = child;
    // The array parameter is really a pointer, so the size has to come from the record's field;
    // the caller must supply that many floats.
    std::memcpy(r.m_rotation, rotation, sizeof(r.m_rotation));
    Copy3(r.m_translation, translation);
    return AddShape(static_cast<uint32_t>(platform::kit::ShapeRecordKind::ConvexTransform), &r, sizeof(r));
}

uint32_t PhysicsAssetWriter::AddList(const std::vector<uint32_t>& children)
{
    platform::kit::ListRecord r{static_cast<uint32_t>(children.size())};
    // The record holds only the count. The child indices follow it as 32-bit words, so three
    // children add 12 bytes.
    std::vector<uint8_t> tail(children.size() * sizeof(uint32_t));
    // An empty vector may return a null pointer, which memcpy must not get even for zero bytes. An
    // empty list is written with a count of 0 and no tail.
    if (!children.empty())
        std::memcpy(tail.data(), children.data(), tail.size());
    return AddShape(static_cast<uint32_t>(platform::kit::ShapeRecordKind::List), &r, sizeof(r), tail);
}

uint32_t PhysicsAssetWriter::AddMesh(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                                     float radius)
{
    // The second count is in triangles, so 6 indices give 2. It matches the tail when the number
    // of indices is a multiple of three.
    platform::kit::MeshRecord r{static_cast<uint32_t>(vertices.size()), static_cast<uint32_t>(indices.size() / 3),
                                radius};
    std::vector<uint8_t> tail;
    // All vertices come first, three floats each, then all indices. With 4 vertices and 6 indices
    // the tail is 48 + 24 = 72 bytes, and the indices start at byte 48.
    for (const Vec3& v : vertices)
        for (float f : {v.x, v.y, v.z}) {
            const std::vector<uint8_t> b = Bytes(f);
            tail.insert(tail.end(), b.begin(), b.end());
        }
    for (uint32_t index : indices) {
        const std::vector<uint8_t> b = Bytes(index);
        tail.insert(tail.end(), b.begin(), b.end());
    }
    return AddShape(static_cast<uint32_t>(platform::kit::ShapeRecordKind::TriangleMesh), &r, sizeof(r), tail);
}

// No kind is put in front, so the bytes must bring their own shape head. The chunk still takes an
// index and is included in the shape count.
uint32_t PhysicsAssetWriter::AddRawShape(const std::vector<uint8_t>& bytes)
{
    m_shapes.push_back(bytes);
    return static_cast<uint32_t>(m_shapes.size() - 1);
}

uint32_t PhysicsAssetWriter::AddBody(uint32_t system, const Body& body)
{
    platform::kit::BodyRecord r{};
    CopyName(r.m_name, body.m_name);
    r.m_system = system;
    r.m_shape = body.m_shape;
    r.m_motionType = body.m_motionType;
    r.m_collisionFilterInfo = body.m_filterInfo;
    Copy3(r.m_position, body.m_position);
    std::memcpy(r.m_rotation, body.m_rotation, sizeof(r.m_rotation));
    Copy3(r.m_linearVelocity, body.m_linearVelocity);
    Copy3(r.m_angularVelocity, body.m_angularVelocity);
    r.m_mass = body.m_mass;
    r.m_linearDamping = body.m_linearDamping;
    r.m_angularDamping = body.m_angularDamping;
    r.m_friction = body.m_friction;
    r.m_restitution = body.m_restitution;
    r.m_maxLinearVelocity = body.m_maxLinearVelocity;
    r.m_gravityFactor = body.m_gravityFactor;
    r.m_qualityType = body.m_qualityType;
    r.m_responseType = body.m_responseType;
    m_bodies.push_back(r);
    return static_cast<uint32_t>(m_bodies.size() - 1);
}

void PhysicsAssetWriter::AddConstraint(uint32_t system, const Constraint& constraint)
{
    platform::kit::ConstraintRecord r{};
    r.m_system = system;
    r.m_kind = constraint.m_kind;
    r.m_bodyA = constraint.m_bodyA;
    r.m_bodyB = constraint.m_bodyB;
    Copy3(r.m_pivotA, constraint.m_pivotA);
    Copy3(r.m_pivotB, constraint.m_pivotB);
    Copy3(r.m_axisA, constraint.m_axisA);
    Copy3(r.m_axisB, constraint.m_axisB);
    r.m_priority = constraint.m_priority;
    m_constraints.push_back(r);
}

// Stored as a raw chunk, so it is written after the physics chunks, in sequence with other
// AddRawChunk calls, and the counts record does not include it.
void PhysicsAssetWriter::AddRagdoll(uint32_t system, uint32_t skeleton)
{
    const platform::kit::RagdollRecord record{platform::kit::RagdollVersion, system, skeleton};
    std::vector<uint8_t> bytes(sizeof(record));
    std::memcpy(bytes.data(), &record, sizeof(record));
    AddRawChunk(platform::kit::RagdollTag, bytes);
}

void PhysicsAssetWriter::AddRawChunk(uint32_t tag, const std::vector<uint8_t>& bytes)
{
    m_raw.push_back({tag, bytes});
}

std::vector<uint8_t> PhysicsAssetWriter::WritePackfile() const
{
    PackfileWriter pack(platform::PackfileKindPhysics);
    // Unless OverrideCounts was called, the fields assigned below replace whatever the caller set
    // through Counts(). Changing those fields therefore takes both calls.
    platform::kit::PhysicsDataRecord counts = m_counts;
    if (!m_countsOverridden) {
        counts.m_version = platform::kit::PhysicsDataVersion;
        counts.m_shapeCount = static_cast<uint32_t>(m_shapes.size());
        counts.m_systemCount = static_cast<uint32_t>(m_systems.size());
        counts.m_bodyCount = static_cast<uint32_t>(m_bodies.size());
        counts.m_constraintCount = static_cast<uint32_t>(m_constraints.size());
    }
    if (!m_omitData)
        pack.AddChunk(platform::kit::PhysicsDataTag, Bytes(counts));
    // Chunks of a kind keep the order of adding, so the position of a shape, system or body among
    // its own chunks equals the index its Add method returned.
    for (const std::vector<uint8_t>& shape : m_shapes)
        pack.AddChunk(platform::kit::PhysicsShapeTag, shape);
    for (const platform::kit::SystemRecord& system : m_systems)
        pack.AddChunk(platform::kit::PhysicsSystemTag, Bytes(system));
    for (const platform::kit::BodyRecord& body : m_bodies)
        pack.AddChunk(platform::kit::PhysicsBodyTag, Bytes(body));
    for (const platform::kit::ConstraintRecord& constraint : m_constraints)
        pack.AddChunk(platform::kit::PhysicsConstraintTag, Bytes(constraint));
    for (const RawChunk& raw : m_raw)
        pack.AddChunk(raw.m_tag, raw.m_bytes);
    return pack.Write();
}

std::vector<uint8_t> PhysicsAssetWriter::WriteAsset(uint32_t cacheKey) const
{
    const std::vector<uint8_t> pack = WritePackfile();
    // The asset header: the packfile's size, then the cache key.
    const uint32_t header[2] = {static_cast<uint32_t>(pack.size()), cacheKey};
    // The header is two 32-bit words, so a packfile of 100 bytes gives an asset of 108. The size
    // in the header leaves out the header itself.
    std::vector<uint8_t> out(sizeof(header) + pack.size());
    std::memcpy(out.data(), header, sizeof(header));
    std::copy(pack.begin(), pack.end(), out.begin() + sizeof(header));
    return out;
}
