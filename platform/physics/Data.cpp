/*
 * Turns the chunks of a physics packfile into live shapes, systems, bodies and constraints.
 * Reading runs in that order because later records name earlier objects by their index in the
 * reader's arrays. The first fault makes Read return null, and the half-built objects go with the
 * reader. On success the reader drops its references just the same, so the returned data has to
 * hold its systems, and they their contents, by references of their own.
 */
#include "platform/physics/Data.h"

#include "platform/physics/Body.h"
#include "platform/physics/Constraint.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/System.h"

#include <cmath>
#include <cstring>

namespace platform::kit {

namespace {

// Refuses NaN as well as both infinities.
bool Finite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// The search stops at the field's 64 bytes, so a name has at most 63 characters before its zero.
// This must pass before the name is handed on as a C string.
bool Terminated(const char* name)
{
    return std::memchr(name, '\0', PhysicsDataNameSize) != nullptr;
}

Vector4 Vec(const float* v)
{
    return {v[0], v[1], v[2], 0.0f};
}

// Copies a record out of the bytes instead of casting the pointer, so the data needs no alignment.
// Bytes after the record are accepted here; callers that want an exact size compare it themselves.
template <typename T> bool ReadPayload(const uint8_t* data, uint32_t size, T& out, uint32_t offset = 0)
{
    // The first test keeps the subtraction from wrapping: size 2 with offset 4 would otherwise
    // leave 4294967294 bytes.
    if (size < offset || size - offset < sizeof(T))
        return false;
    std::memcpy(&out, data + offset, sizeof(T));
    return true;
}

// Everything made while reading; what is left at the end goes with the reader.
class Reader {
public:
    explicit Reader(const PackfileResource& resource) : m_resource(resource) { }
    // Gives back the reader's one reference on each object, in the reverse of the reading order,
    // so users go before what they use. It runs after success and failure alike.
    ~Reader()
    {
        for (ConstraintInstance* constraint : m_constraints)
            constraint->RemoveReference();
        for (RigidBody* body : m_bodies)
            body->RemoveReference();
        for (PhysicsSystem* system : m_systems)
            system->RemoveReference();
        for (Shape* shape : m_shapes)
            shape->RemoveReference();
    }

    PhysicsData* Read();

private:
    const uint8_t* Chunk(uint32_t tag, uint32_t index, uint32_t& size) const
    {
        return m_resource.FindChunk(tag, &size, index);
    }
    // True when exactly count chunks of the tag exist.
    bool HasExactly(uint32_t tag, uint32_t count) const
    {
        // Probing index count only rules out a surplus chunk. A missing one shows up later, when
        // the loops in Read fetch it and get null.
        uint32_t size = 0;
        return Chunk(tag, count, size) == nullptr;
    }
    Shape* ReadShape(const uint8_t* data, uint32_t size);
    bool ReadBody(const BodyRecord& record);
    bool ReadConstraint(const ConstraintRecord& record);

    const PackfileResource& m_resource;
    Array<Shape*> m_shapes;
    Array<PhysicsSystem*> m_systems;
    Array<RigidBody*> m_bodies;
    // Runs parallel to m_bodies: the system index of each body, which ReadConstraint compares with
    // its own.
    Array<uint32_t> m_bodySystems;
    Array<ConstraintInstance*> m_constraints;
};

// The cast is valid only after IsConvex, so any other shape gives null and the parent record is
// refused.
ConvexShape* AsConvex(Shape* shape)
{
    return shape != nullptr && shape->IsConvex() ? static_cast<ConvexShape*>(shape) : nullptr;
}

// Makes one shape from its kind and payload. Child indices are tested against the shapes read so
// far, so a shape can name neither itself nor a later one, and cycles cannot arise: while shape 3
// is read the array holds 3 entries, and child 3 fails.
Shape* Reader::ReadShape(const uint8_t* data, uint32_t size)
{
    ShapeRecord head;
    if (!ReadPayload(data, size, head))
        return nullptr;
    const uint8_t* payload = data + sizeof(ShapeRecord);
    // Cannot wrap, since reading the head proved that size is at least 4.
    const uint32_t payloadSize = size - static_cast<uint32_t>(sizeof(ShapeRecord));
    // Demands a payload of exactly the record's size, so a sphere chunk has to be 4 + 4 = 8 bytes.
    const auto exact = [&](auto& record) {
        return payloadSize == sizeof(record) && ReadPayload(payload, payloadSize, record);
    };
    switch (static_cast<ShapeRecordKind>(head.m_kind)) {
    case ShapeRecordKind::Sphere: {
        SphereRecord r;
        return exact(r) ? SphereShape::Create(r.m_radius) : nullptr;
    }
    case ShapeRecordKind::Box: {
        BoxRecord r;
        if (!exact(r) || !Finite(&r.m_radius, 1))
            return nullptr;
        return BoxShape::Create(Vec(r.m_halfExtents), r.m_radius);
    }
    case ShapeRecordKind::Capsule: {
        CapsuleRecord r;
        return exact(r) ? CapsuleShape::Create(Vec(r.m_vertexA), Vec(r.m_vertexB), r.m_radius) : nullptr;
    }
    case ShapeRecordKind::Cylinder: {
        CylinderRecord r;
        if (!exact(r) || !Finite(&r.m_radius, 1))
            return nullptr;
        return CylinderShape::Create(Vec(r.m_vertexA), Vec(r.m_vertexB), r.m_cylinderRadius, r.m_radius);
    }
    case ShapeRecordKind::ConvexTranslate: {
        ConvexTranslateRecord r;
        if (!exact(r) || r.m_child >= m_shapes.size())
            return nullptr;
        ConvexShape* child = AsConvex(m_shapes[r.m_child]);
        return child != nullptr ? ConvexTranslateShape::Create(child, Vec(r.m_translation)) : nullptr;
    }
    case ShapeRecordKind::ConvexTransform: {
        ConvexTransformRecord r;
        if (!exact(r) || r.m_child >= m_shapes.size() || !Finite(r.m_rotation, 4))
            return nullptr;
        ConvexShape* child = AsConvex(m_shapes[r.m_child]);
        // The stored quaternion may have any nonzero length and is scaled to unit length: (0, 0,
        // 0, 2) becomes (0, 0, 0, 1). A zero one is refused before the division.
        const float length = std::sqrt(r.m_rotation[0] * r.m_rotation[0] + r.m_rotation[1] * r.m_rotation[1] +
                                       r.m_rotation[2] * r.m_rotation[2] + r.m_rotation[3] * r.m_rotation[3]);
        if (child == nullptr || !(length > 0.0f))
            return nullptr;
        Transform transform;
        transform.SetRotation(
            {r.m_rotation[0] / length, r.m_rotation[1] / length, r.m_rotation[2] / length, r.m_rotation[3] / length});
        transform.m_translation = Vec(r.m_translation);
        return ConvexTransformShape::Create(child, transform);
    }
    case ShapeRecordKind::List: {
        ListRecord r;
        // The size is worked out in 64 bits because a 32-bit product could wrap: 0x40000001
        // children times 4 would come to 4, and an 8-byte payload would pass. Three children need
        // 4 + 12 = 16 bytes.
        if (!ReadPayload(payload, payloadSize, r) || r.m_childCount == 0 ||
            uint64_t{payloadSize} != sizeof(ListRecord) + uint64_t{r.m_childCount} * sizeof(uint32_t))
            return nullptr;
        // Allocated only after the size test, so the count is backed by bytes that are really
        // there.
        Array<Shape*> children(r.m_childCount);
        for (uint32_t i = 0; i < r.m_childCount; ++i) {
            uint32_t index = 0;
            std::memcpy(&index, payload + sizeof(ListRecord) + i * sizeof(uint32_t), sizeof(index));
            if (index >= m_shapes.size())
                return nullptr;
            children[i] = m_shapes[index];
        }
        return ListShape::Create(children.data(), static_cast<int32_t>(children.size()));
    }
    case ShapeRecordKind::TriangleMesh: {
        MeshRecord r;
        // Vertices and triangles take 12 bytes each. The limit of 178956970 keeps either block
        // below 2^31 bytes and lets both counts fit the int32_t casts below.
        if (!ReadPayload(payload, payloadSize, r) || r.m_vertexCount == 0 || r.m_triangleCount == 0 ||
            r.m_vertexCount > 0x7FFFFFFFu / 12u || r.m_triangleCount > 0x7FFFFFFFu / 12u)
            return nullptr;
        const uint64_t vertexBytes = uint64_t{r.m_vertexCount} * 3 * sizeof(float);
        const uint64_t indexBytes = uint64_t{r.m_triangleCount} * 3 * sizeof(uint32_t);
        // One triangle with three vertices needs exactly 12 + 36 + 12 = 60 bytes.
        if (uint64_t{payloadSize} != sizeof(MeshRecord) + vertexBytes + indexBytes)
            return nullptr;
        Array<float> vertices(static_cast<size_t>(r.m_vertexCount) * 3);
        Array<uint32_t> indices(static_cast<size_t>(r.m_triangleCount) * 3);
        std::memcpy(vertices.data(), payload + sizeof(MeshRecord), vertexBytes);
        std::memcpy(indices.data(), payload + sizeof(MeshRecord) + vertexBytes, indexBytes);
        return TriangleMeshShape::Create(vertices.data(), static_cast<int32_t>(r.m_vertexCount), indices.data(),
                                         static_cast<int32_t>(r.m_triangleCount), r.m_radius);
    }
    }
    // Reached by a kind that matches no case.
    return nullptr;
}

// Checks the whole record before creating anything, then files the body with the reader and with
// its system.
bool Reader::ReadBody(const BodyRecord& r)
{
    if (r.m_system >= m_systems.size() || r.m_shape >= m_shapes.size() || r.m_motionType > 2 || !Terminated(r.m_name) ||
        !Finite(r.m_position, 3) || !Finite(r.m_rotation, 4) || !Finite(r.m_linearVelocity, 3) ||
        !Finite(r.m_angularVelocity, 3))
        return false;
    const float scalars[] = {r.m_mass,        r.m_linearDamping,     r.m_angularDamping, r.m_friction,
                             r.m_restitution, r.m_maxLinearVelocity, r.m_gravityFactor};
    if (!Finite(scalars, 7))
        return false;
    // Only these values may reach the enum cast below; 3, for one, is refused.
    switch (r.m_qualityType) {
    case -1:
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
        break;
    default:
        return false;
    }
    if (r.m_responseType != 1 && r.m_responseType != 2)
        return false;
    RigidBodyCinfo info;
    info.m_shape = m_shapes[r.m_shape];
    // Values above 2 were refused earlier, so the last branch stands for 2 alone.
    info.m_motionType = r.m_motionType == 0 ? MotionType::Dynamic
        : r.m_motionType == 1               ? MotionType::Keyframed
                                            : MotionType::Fixed;
    info.m_position = Vec(r.m_position);
    info.m_rotation = {r.m_rotation[0], r.m_rotation[1], r.m_rotation[2], r.m_rotation[3]};
    info.m_linearVelocity = Vec(r.m_linearVelocity);
    info.m_angularVelocity = Vec(r.m_angularVelocity);
    info.m_mass = r.m_mass;
    info.m_linearDamping = r.m_linearDamping;
    info.m_angularDamping = r.m_angularDamping;
    info.m_friction = r.m_friction;
    info.m_restitution = r.m_restitution;
    info.m_maxLinearVelocity = r.m_maxLinearVelocity;
    info.m_gravityFactor = r.m_gravityFactor;
    info.m_collisionFilterInfo = r.m_collisionFilterInfo;
    info.m_qualityType = static_cast<CollidableQualityType>(r.m_qualityType);
    info.m_responseType = static_cast<ResponseType>(r.m_responseType);
    RigidBody* body = RigidBody::Create(info);
    if (body == nullptr)
        return false;
    body->SetName(r.m_name);
    // Both arrays grow together and only on success, which keeps a body's position equal to its
    // record's index.
    m_bodies.push_back(body);
    m_bodySystems.push_back(r.m_system);
    m_systems[r.m_system]->AddRigidBody(body);
    return true;
}

bool Reader::ReadConstraint(const ConstraintRecord& r)
{
    // The sign is tested before the cast, as a negative index would turn into a huge size_t. A
    // body of another system fails even when its index exists.
    const auto inSystem = [&](int32_t body) {
        return body >= 0 && static_cast<size_t>(body) < m_bodies.size() &&
            m_bodySystems[static_cast<size_t>(body)] == r.m_system;
    };
    // The system index is tested first. Body B may be -1, but any other negative value fails in
    // inSystem. Axes have to be finite even for a ball and socket, which does not use them.
    if (r.m_system >= m_systems.size() || !inSystem(r.m_bodyA) || (r.m_bodyB != -1 && !inSystem(r.m_bodyB)) ||
        r.m_bodyA == r.m_bodyB || !Finite(r.m_pivotA, 3) || !Finite(r.m_pivotB, 3) || !Finite(r.m_axisA, 3) ||
        !Finite(r.m_axisB, 3))
        return false;
    // Matching the two accepted values one by one keeps Invalid and unknown numbers out of the
    // enum.
    ConstraintPriority priority;
    if (r.m_priority == static_cast<uint32_t>(ConstraintPriority::Psi))
        priority = ConstraintPriority::Psi;
    else if (r.m_priority == static_cast<uint32_t>(ConstraintPriority::Toi))
        priority = ConstraintPriority::Toi;
    else
        return false;
    ConstraintData* data = nullptr;
    if (r.m_kind == 1)
        data = ConstraintData::CreateBallAndSocket(Vec(r.m_pivotA), Vec(r.m_pivotB));
    else if (r.m_kind == 2)
        data = ConstraintData::CreateHinge(Vec(r.m_pivotA), Vec(r.m_pivotB), Vec(r.m_axisA), Vec(r.m_axisB));
    // Still null when the kind is neither 1 nor 2.
    if (data == nullptr)
        return false;
    RigidBody* b = r.m_bodyB >= 0 ? m_bodies[static_cast<size_t>(r.m_bodyB)] : nullptr;
    ConstraintInstance* constraint =
        ConstraintInstance::Create(m_bodies[static_cast<size_t>(r.m_bodyA)], b, data, priority);
    // The instance took its own reference in Create, so the one from making the data is dropped
    // here. If Create failed, this frees the data.
    data->RemoveReference();
    if (constraint == nullptr)
        return false;
    m_constraints.push_back(constraint);
    m_systems[r.m_system]->AddConstraint(constraint);
    return true;
}

// Checks the header and all counts before building anything, then reads each kind in order of
// dependence. A null return needs no cleanup here, because the destructor releases what the arrays
// hold.
PhysicsData* Reader::Read()
{
    if (m_resource.GetContentKind() != PackfileKindPhysics)
        return nullptr;
    uint32_t size = 0;
    const uint8_t* head = Chunk(PhysicsDataTag, 0, size);
    PhysicsDataRecord counts;
    if (head == nullptr || size != sizeof(counts) || !HasExactly(PhysicsDataTag, 1))
        return nullptr;
    std::memcpy(&counts, head, sizeof(counts));
    // A count of 65536 still passes and 65537 does not.
    if (counts.m_version != PhysicsDataVersion || counts.m_shapeCount > PhysicsDataMaxObjects ||
        counts.m_systemCount > PhysicsDataMaxObjects || counts.m_bodyCount > PhysicsDataMaxObjects ||
        counts.m_constraintCount > PhysicsDataMaxObjects || !HasExactly(PhysicsShapeTag, counts.m_shapeCount) ||
        !HasExactly(PhysicsSystemTag, counts.m_systemCount) || !HasExactly(PhysicsBodyTag, counts.m_bodyCount) ||
        !HasExactly(PhysicsConstraintTag, counts.m_constraintCount))
        return nullptr;

    for (uint32_t i = 0; i < counts.m_shapeCount; ++i) {
        const uint8_t* data = Chunk(PhysicsShapeTag, i, size);
        Shape* shape = data != nullptr ? ReadShape(data, size) : nullptr;
        if (shape == nullptr)
            return nullptr;
        // Chunk i becomes entry i, which is what makes the indices in later records valid.
        m_shapes.push_back(shape);
    }
    for (uint32_t i = 0; i < counts.m_systemCount; ++i) {
        SystemRecord record;
        const uint8_t* data = Chunk(PhysicsSystemTag, i, size);
        if (data == nullptr || size != sizeof(record))
            return nullptr;
        std::memcpy(&record, data, sizeof(record));
        // The flag has to be 0 or 1; other values are refused rather than read as true.
        if (!Terminated(record.m_name) || record.m_active > 1)
            return nullptr;
        PhysicsSystem* system = PhysicsSystem::Create();
        system->SetName(record.m_name);
        system->SetActive(record.m_active != 0);
        m_systems.push_back(system);
    }
    for (uint32_t i = 0; i < counts.m_bodyCount; ++i) {
        BodyRecord record;
        const uint8_t* data = Chunk(PhysicsBodyTag, i, size);
        if (data == nullptr || size != sizeof(record))
            return nullptr;
        std::memcpy(&record, data, sizeof(record));
        if (!ReadBody(record))
            return nullptr;
    }
    for (uint32_t i = 0; i < counts.m_constraintCount; ++i) {
        ConstraintRecord record;
        const uint8_t* data = Chunk(PhysicsConstraintTag, i, size);
        if (data == nullptr || size != sizeof(record))
            return nullptr;
        std::memcpy(&record, data, sizeof(record));
        if (!ReadConstraint(record))
            return nullptr;
    }

    // Made only once every record has been accepted, so no failure path has to release it. Bodies
    // and constraints are reached through their systems.
    PhysicsData* physics = PhysicsData::Create();
    for (PhysicsSystem* system : m_systems)
        physics->AddPhysicsSystem(system);
    return physics;
}

} // namespace

bool HasPhysicsData(const PackfileResource& resource)
{
    // The size is fetched but not looked at: a malformed chunk still counts as present.
    uint32_t size = 0;
    return resource.FindChunk(PhysicsDataTag, &size) != nullptr;
}

PhysicsData* LoadPhysicsData(const PackfileResource& resource)
{
    // The reader lives until the result is made, and its destructor then drops the reading
    // references.
    Reader reader(resource);
    return reader.Read();
}

} // namespace platform::kit
