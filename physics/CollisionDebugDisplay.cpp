/*
 * Outlines the scene's collision shapes through a replaceable set of draw commands, gated by
 * configuration switches per layer. Update walks the entities and calls DebugDraw on their physics
 * components; DebugDrawComponent checks world membership and camera distance, then hands the
 * system or phantom on to DebugDrawShape, which recurses through nested shapes down to boxes,
 * spheres and lines. Contact points come in separately, through event handlers that the
 * constructor adds and the destructor removes, and they age in Update. Bodies and phantoms are
 * read for drawing under the physics lock.
 */
#include "physics/CollisionDebugDisplay.h"

#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/StaticConfig.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventHandler.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "engine/services/ServiceTable.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/System.h"

#include <cmath>
#include <iterator>

namespace {

constexpr const char* CollisionKey = "Debug\\Collision";
constexpr int32_t LayerSlots = 32;

struct LayerLook
{
    const char* m_key;
    const char* m_switch;
    uint32_t m_color;
};

constexpr uint32_t OtherColor = 0xFFB4B4B4;

// By layer number: the switch (none for null) and the colour.
const LayerLook g_layers[] = {
    {nullptr, nullptr, OtherColor},
    {CollisionKey, "RenderEnvironmentFixed", 0xFF00FF00},
    {CollisionKey, "RenderEnvironmentMovable", 0xFF00BE00},
    {CollisionKey, "RenderEnvironmentCritical", 0xFF64D200},
    {CollisionKey, "RenderEnvironmentDebris", 0xFF78BE00},
    {CollisionKey, "RenderTrigger", 0xFF0064C8},
    {CollisionKey, "RenderCharacterRagdoll", 0xFF00FF00},
    {CollisionKey, "RenderCharacterProxy", 0xFF0000FF},
    {CollisionKey, "RenderEnvironmentRaycast", 0xFFFF0000},
    {nullptr, nullptr, OtherColor},
    {CollisionKey, "RenderFoliage", 0xFF969600},
    {CollisionKey, "RenderUserRaycast", 0xFFFFFFFF},
    {CollisionKey, "RenderSearchPhantoms", 0xFFC832C8},
    {CollisionKey, "RenderProjectiles", 0xFFFF00FF},
    {"Debug\\CameraProxy", "RenderCameraProxy", OtherColor},
    {CollisionKey, "RenderCameraOnly", 0xFF00C800},
    {CollisionKey, "RenderAnimatedHierarchy", 0xFF0000C8},
    {nullptr, nullptr, OtherColor},
    {CollisionKey, "RenderAux1", OtherColor},
    {CollisionKey, "RenderAux2", OtherColor},
    {CollisionKey, "RenderCollisionVolumeLayer", 0xFFA52A2A},
    {CollisionKey, "RenderEnvironmentMovable", 0xFF00BE00},
    {CollisionKey, "RenderCharacterProxy", 0xFF0000FF},
    {nullptr, nullptr, 0xFFFFFFFF},
    {nullptr, nullptr, OtherColor},
    {nullptr, nullptr, OtherColor},
    {nullptr, nullptr, OtherColor},
    {nullptr, nullptr, OtherColor},
    {nullptr, nullptr, OtherColor},
    {nullptr, nullptr, OtherColor},
    {nullptr, nullptr, OtherColor},
    {nullptr, nullptr, OtherColor},
};
// The row position is the layer number, so a row added or removed in the middle would shift every
// later layer. Rows may share a switch: layers 2 and 21 both follow "RenderEnvironmentMovable".
static_assert(std::size(g_layers) == LayerSlots);

bool SwitchOn(const RegistryHandle* handle)
{
    // A switch that was not found counts as off.
    return handle != nullptr && handle->GetBool();
}

// The layers' switches, looked up once.
const RegistryHandle* LayerSwitch(int32_t layer)
{
    // The lambda runs on the first call only, and its static table outlives it. The handles are
    // cached but not their values, which SwitchOn reads on each call. The layer is not
    // range-checked here; IsCollisionLayerRendered does that first.
    static const auto* const* handles = [] {
        static const RegistryHandle* table[LayerSlots] = {};
        for (int32_t i = 0; i < LayerSlots; ++i) {
            // Layers without a switch keep a null handle and therefore stay off.
            if (g_layers[i].m_switch != nullptr)
                table[i] = StaticConfig::Find(g_layers[i].m_key, g_layers[i].m_switch);
        }
        return table;
    }();
    return handles[layer];
}

bool ContactPointsOn()
{
    static const RegistryHandle* handle = StaticConfig::Find(CollisionKey, "RenderContactPoints");
    return SwitchOn(handle);
}

bool CollisionOn()
{
    static const RegistryHandle* handle = StaticConfig::Find(CollisionKey, "RenderCollision");
    return SwitchOn(handle);
}

float MaxDistance()
{
    static const RegistryHandle* handle = StaticConfig::Find(CollisionKey, "RenderCollisionMaxDistance");
    // A missing setting gives a reach of 0, and since no distance is less than 0,
    // DebugDrawComponent then draws nothing.
    return handle != nullptr ? handle->GetFloat() : 0.0f;
}

bool LayerOfInfoRendered(uint32_t filterInfo)
{
    // The layer is the low five bits of the filter info, so it always fits the 32 slots. For
    // example 0x45 is 69, and 69 & 31 gives layer 5, "RenderTrigger".
    return IsCollisionLayerRendered(static_cast<int32_t>(filterInfo & 31u));
}

// The contact events the display listens to, by channel, event and colour.
struct ContactSource
{
    const char* m_channel;
    const char* m_event;
    uint32_t m_color;
};

const ContactSource g_sources[] = {
    {"ModelEntityChannel", "OnCollisionDetected", CollisionDebugDisplay::ModelContactColor},
    {"CharacterEntityChannel", "OnCharacterCollisionDetected", CollisionDebugDisplay::CharacterContactColor},
    {"CharacterEntityChannel", "OnModelCollisionDetected", CollisionDebugDisplay::CharacterModelContactColor},
};

// Takes the contact position and normal that follow the payload's two handle words.
class ContactPointHandler final : public EventHandler {
public:
    // Two handle words of 4 bytes and two vectors of 16 bytes: 8 + 32 = 40.
    static constexpr uint32_t PointEnd = 40;

    ContactPointHandler(CollisionDebugDisplay* display, uint32_t color) : m_display(display), m_color(color) { }

    void Invoke(const EventPayload& payload) override
    {
        // A shorter payload is ignored, so the reads below stay within the block.
        if (payload.m_size < PointEnd)
            return;
        EventArgsReader reader(payload.m_block, payload.m_size);
        // The reader moves forward with each read, so both handle words must be consumed, though
        // unused, before the position and then the normal.
        EventArgs::ReadWord(reader);
        EventArgs::ReadWord(reader);
        const Vector position = EventArgs::ReadVector(reader);
        const Vector normal = EventArgs::ReadVector(reader);
        m_display->AddContactPoint(position, normal, m_color);
    }

    bool Matches(const EventHandler* candidate) const override
    {
        // Equality goes by display and colour rather than by address, which lets the destructor
        // describe a subscribed handler with a temporary one.
        const auto* other = dynamic_cast<const ContactPointHandler*>(candidate);
        return other != nullptr && other->m_display == m_display && other->m_color == m_color;
    }

private:
    CollisionDebugDisplay* m_display;
    uint32_t m_color;
};

Event* FindSourceEvent(const ContactSource& source)
{
    // Null when either the channel or the event is missing; the constructor and destructor then
    // skip that source. A source absent at construction is not tried again later.
    EventChannel* channel = EventSystem::Instance().FindChannel(source.m_channel);
    return channel != nullptr ? channel->FindEvent(source.m_event) : nullptr;
}

CollisionDebugDisplay* g_display = nullptr;

} // namespace

bool IsCollisionLayerRendered(int32_t layer)
{
    // The range checks come first because LayerSwitch indexes its table directly.
    return layer >= 0 && layer < LayerSlots && SwitchOn(LayerSwitch(layer));
}

uint32_t LayerDebugColour(int32_t layer)
{
    if (layer < 0 || layer >= LayerSlots)
        return OtherColor;
    return g_layers[layer].m_color;
}

CollisionDebugDisplay::CollisionDebugDisplay()
{
    m_points.Init(PointCapacity, PointGrowBy);
    for (const ContactSource& source : g_sources) {
        // The display keeps no pointer to the handler it adds, so removal has to go by an equal
        // one.
        if (Event* event = FindSourceEvent(source))
            event->AddHandler(new ContactPointHandler(this, source.m_color));
    }
}

CollisionDebugDisplay::~CollisionDebugDisplay()
{
    for (const ContactSource& source : g_sources) {
        // The handlers hold a plain pointer to this display, so they must be gone before it is.
        // The same table drives both loops, which keeps the colours, and so the matches, in step.
        if (Event* event = FindSourceEvent(source))
            event->RemoveHandler(ContactPointHandler(this, source.m_color));
    }
}

CollisionDebugDisplay& CollisionDebugDisplay::Instance()
{
    return ServiceOf(&ServiceTable::m_collisionDebugDisplay, []() -> CollisionDebugDisplay& {
        if (g_display == nullptr)
            g_display = new CollisionDebugDisplay();
        return *g_display;
    });
}

void CollisionDebugDisplay::ResetForTests()
{
    // The service entry is dropped while the display still exists, and the pointer is nulled last
    // so that Instance can make a new one.
    DropService(&ServiceTable::m_collisionDebugDisplay, g_display);
    delete g_display;
    g_display = nullptr;
}

void InstallCollisionDebugCommands(CollisionDebugCommands* commands)
{
    InstallService(&ServiceTable::m_collisionDebugCommands, commands);
}

CollisionDebugCommands& CollisionDebugDisplay::GetCommands()
{
    // Looked up on every call, so newly installed commands are picked up by the next drawing that
    // asks.
    CollisionDebugCommands* installed = ServicesOf<ServiceTable>().m_collisionDebugCommands;
    return installed != nullptr ? *installed : m_recording;
}

void CollisionDebugDisplay::AddContactPoint(const Vector& position, const Vector& normal, uint32_t color)
{
    if (ContactPointsOn())
        m_points.Add(DebugContactPoint{position, normal, PointLifeSeconds, color});
}

void CollisionDebugDisplay::Update(float dt)
{
    // Emptied before anything is drawn, so the recording holds the commands of one update rather
    // than piling up to its capacity.
    m_recording.Clear();
    // Comes before the "RenderCollision" test so that contact points age even while the outlines
    // are off.
    DrawContactPoints(dt);
    if (!CollisionOn())
        return;
    SceneManager& scene = SceneManager::Instance();
    for (int32_t i = 0; i < scene.GetEntityCount(); ++i) {
        EntityHandle* handle = scene.GetEntityHandleByIndex(i);
        Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
        auto* component = entity != nullptr ? dynamic_cast<PhysicsObject*>(entity->GetPhysicsComponent()) : nullptr;
        // This tests the component's own layer; the drawing functions test the layer of each body
        // or phantom again, so both switches must be on for an outline.
        if (component != nullptr && IsCollisionLayerRendered(component->GetCollisionLayer()))
            component->DebugDraw();
    }
}

void CollisionDebugDisplay::DrawContactPoints(float dt)
{
    // While the switch is off the points do not age; they keep their remaining life until it is on
    // again.
    if (!ContactPointsOn())
        return;
    for (int32_t i = 0; i < m_points.GetSize();) {
        DebugContactPoint& point = m_points[i];
        // With steps of 0.25 a new point goes from 1.0 to 0.75, 0.5 and 0.25, and is removed on
        // the fourth update at 0.
        point.m_life -= dt;
        if (point.m_life <= 0.0f) {
            // The last point takes this place and is looked at next.
            const int32_t last = m_points.GetSize() - 1;
            // The moved point comes from an index above i, so it has not been aged in this pass
            // and staying at i ages it exactly once. If i is already the last index, the point is
            // copied onto itself and removed, which ends the loop.
            m_points[i] = m_points[last];
            m_points.RemoveAt(last);
            continue;
        }
        GetCommands().SetColor(point.m_color);
        ++i;
    }
}

void DebugDrawComponent(PhysicsObject& component)
{
    platform::kit::WorldObject* primary = component.GetPrimaryBody();
    Viewport* viewport = SceneManager::Instance().GetFirstViewport();
    if (primary == nullptr || primary->GetWorld() == nullptr || viewport == nullptr)
        return;
    Matrix world;
    component.GetWorldMatrix(world);
    const Vector offset = Vector::Subtract(world.GetTranslation(), viewport->GetView().GetPosition());
    const float reach = MaxDistance();
    // Compares squares to avoid a root. The limit itself is excluded: with a reach of 20, a
    // squared distance of 400 is not drawn. The negated form also rejects a NaN distance.
    if (!(offset.LengthSquared() < reach * reach))
        return;
    const uint32_t color = LayerDebugColour(component.GetCollisionLayer());
    // A system takes precedence over the primary body. Without one, the collidable's type must be
    // checked before the cast to Phantom, and a primary body of another type draws nothing.
    if (component.GetSystem() != nullptr)
        DebugDrawPhysicsSystem(color, component.GetSystem());
    else if (primary->GetCollidable()->GetType() == platform::kit::Collidable::TypePhantom)
        DebugDrawCollidable(color, static_cast<const platform::kit::Phantom*>(primary));
}

void DebugDrawPhysicsSystem(uint32_t color, const platform::kit::PhysicsSystem* system)
{
    if (system == nullptr)
        return;
    ScopedPhysicsLock lock;
    // Set once for the whole system: bodies are filtered by their own layers but share the colour
    // passed in.
    CollisionDebugDisplay::Instance().GetCommands().SetColor(color);
    for (const platform::kit::RigidBody* body : system->GetRigidBodies())
        if (LayerOfInfoRendered(body->GetCollisionFilterInfo()))
            DebugDrawShape(body->GetShape(), body->GetTransform());
}

void DebugDrawCollidable(uint32_t color, const platform::kit::Phantom* phantom)
{
    if (phantom == nullptr)
        return;
    ScopedPhysicsLock lock;
    // Tested before the colour is set, so a hidden phantom issues no command at all.
    if (!LayerOfInfoRendered(phantom->GetCollisionFilterInfo()))
        return;
    CollisionDebugDisplay::Instance().GetCommands().SetColor(color);
    // An Aabb phantom must not reach the cast to ShapePhantom, so it stops here with only its
    // colour set.
    if (phantom->GetPhantomType() != platform::kit::PhantomType::Aabb)
        DebugDrawShape(phantom->GetShape(), static_cast<const platform::kit::ShapePhantom*>(phantom)->GetTransform());
}

namespace {

// Must stay a multiple of 4, because DrawAboutSegment steps by a quarter of it to place the
// joining lines.
constexpr int32_t RingSegments = 16;

Vector ToWorld(const platform::kit::Transform& transform, const platform::kit::Vector4& point)
{
    // The w of 1 makes this a point, so the translation applies as well as the rotation.
    const platform::kit::Vector4 p = transform.TransformPoint({point.x, point.y, point.z, 1.0f});
    return Vector(p.x, p.y, p.z, 1.0f);
}

// The segment between a capsule's or cylinder's vertices in the world: its two ends and two
// unit axes across it, so its outline is drawn in the placement that turns y onto the segment.
struct Segment
{
    Vector m_ends[2];
    Vector m_across[2];
};

Segment SegmentOf(const platform::kit::Transform& transform, const platform::kit::Vector4& a,
                  const platform::kit::Vector4& b)
{
    Segment segment{{ToWorld(transform, a), ToWorld(transform, b)}, {}};
    Vector along = Vector::Subtract(segment.m_ends[1], segment.m_ends[0]);
    along.w = 0.0f;
    // Coinciding ends give no direction and a zero vector cannot be normalized, so y stands in and
    // the outline still has valid axes.
    along = along.LengthSquared() > 0.0f ? Vector::Normalize(along) : Vector::UnitY;
    // The helper must not be nearly parallel to the segment, or the cross product would shrink
    // towards zero. With |x| below 0.9 its length against UnitX stays above about 0.43; otherwise
    // UnitZ gives at least 0.9.
    const Vector helper = std::fabs(along.x) < 0.9f ? Vector::UnitX : Vector::UnitZ;
    segment.m_across[0] = Vector::Normalize(Vector::Cross(along, helper));
    // Needs no normalizing, as the two factors are perpendicular unit vectors.
    segment.m_across[1] = Vector::Cross(along, segment.m_across[0]);
    return segment;
}

// The point of the ring of the radius about the end at the segment's angle step k.
Vector RingPoint(const Segment& segment, int32_t end, float radius, int32_t k)
{
    // Step 4 of 16 is a quarter turn, which puts the point along m_across[1]; step 16 is a full
    // turn and comes back to step 0.
    const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(RingSegments);
    const Vector offset = Vector::Sum(Vector::Scale(segment.m_across[0], std::cos(angle) * radius),
                                      Vector::Scale(segment.m_across[1], std::sin(angle) * radius));
    Vector point = Vector::Sum(segment.m_ends[end], offset);
    point.w = 1.0f;
    return point;
}

// A capsule's outline (a wire sphere at each end) or a cylinder's (a ring at each end), the
// ends joined by four lines a quarter turn apart.
void DrawAboutSegment(CollisionDebugCommands& commands, const Segment& segment, float radius, bool capsule)
{
    for (int32_t end = 0; end < 2; ++end) {
        if (capsule) {
            commands.DrawWireSphere(segment.m_ends[end], radius);
            continue;
        }
        // The last pass, k = 15, joins step 15 to step 16 and so closes the ring. A cylinder takes
        // 2 * 16 + 4 = 36 lines in all.
        for (int32_t k = 0; k < RingSegments; ++k)
            commands.DrawLine(RingPoint(segment, end, radius, k), RingPoint(segment, end, radius, k + 1));
    }
    // Visits k = 0, 4, 8 and 12, using the same step at both ends so that the lines run parallel
    // to the segment.
    for (int32_t k = 0; k < RingSegments; k += RingSegments / 4)
        commands.DrawLine(RingPoint(segment, 0, radius, k), RingPoint(segment, 1, radius, k));
}

void DrawMesh(CollisionDebugCommands& commands, const platform::kit::TriangleMeshShape& mesh,
              const platform::kit::Transform& transform)
{
    const float* vertices = mesh.GetVertices();
    const int32_t* indices = mesh.GetIndices();
    auto corner = [&](int32_t index) {
        // Vertices are packed as three floats, so index 5 starts at float 15. The index is widened
        // before the multiplication to keep a large mesh from overflowing 32 bits.
        const float* v = vertices + static_cast<ptrdiff_t>(index) * 3;
        return ToWorld(transform, {v[0], v[1], v[2], 1.0f});
    };
    for (int32_t t = 0; t < mesh.GetNumTriangles(); ++t) {
        const Vector corners[3] = {corner(indices[t * 3]), corner(indices[t * 3 + 1]), corner(indices[t * 3 + 2])};
        // The modulo closes the triangle with edges 0-1, 1-2 and 2-0. An edge shared by two
        // triangles is drawn twice, and at three lines each, 1366 triangles exceed the recording's
        // 4096 commands.
        for (int32_t e = 0; e < 3; ++e)
            commands.DrawLine(corners[e], corners[(e + 1) % 3]);
    }
}

} // namespace

// Sets no colour and takes no lock itself: DebugDrawPhysicsSystem and DebugDrawCollidable do both
// before calling it. The transform is the shape's placement in the world, and wrapper shapes
// extend it on the way down to their child.
void DebugDrawShape(const platform::kit::Shape* shape, const platform::kit::Transform& transform)
{
    using namespace platform::kit;
    if (shape == nullptr)
        return;
    switch (shape->GetType()) {
    case ShapeType::Box: {
        const Vector4& h = static_cast<const BoxShape*>(shape)->GetHalfExtents();
        // The box stays centred on its own origin and the matrix places it, unlike spheres and
        // lines, whose points are already in world space.
        CollisionDebugDisplay::Instance().GetCommands().DrawWireBox(
            Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(h.x, h.y, h.z, 0.0f), PhysicsObject::ToMatrix(transform));
        break;
    }
    case ShapeType::List: {
        const auto* list = static_cast<const ListShape*>(shape);
        for (int32_t i = 0; i < list->GetNumChildShapes(); ++i)
            DebugDrawShape(list->GetChildShape(i), transform);
        break;
    }
    case ShapeType::ConvexTranslate: {
        const auto* translated = static_cast<const ConvexTranslateShape*>(shape);
        Transform offset;
        offset.m_translation = translated->GetTranslation();
        // The child's offset applies first and the parent's placement second. Under an unrotated
        // parent at (10, 0, 0), a translation of (0, 2, 0) puts the child at (10, 2, 0).
        DebugDrawShape(translated->GetChildShape(), Transform::Compose(offset, transform));
        break;
    }
    case ShapeType::ConvexTransform: {
        const auto* transformed = static_cast<const ConvexTransformShape*>(shape);
        DebugDrawShape(transformed->GetChildShape(), Transform::Compose(transformed->GetTransform(), transform));
        break;
    }
    case ShapeType::Sphere: {
        const auto* sphere = static_cast<const SphereShape*>(shape);
        CollisionDebugDisplay::Instance().GetCommands().DrawWireSphere(ToWorld(transform, {0.0f, 0.0f, 0.0f, 1.0f}),
                                                                       sphere->GetSphereRadius());
        break;
    }
    case ShapeType::Capsule: {
        const auto* capsule = static_cast<const CapsuleShape*>(shape);
        DrawAboutSegment(CollisionDebugDisplay::Instance().GetCommands(),
                         SegmentOf(transform, capsule->GetVertex(0), capsule->GetVertex(1)),
                         capsule->GetCapsuleRadius(), true);
        break;
    }
    case ShapeType::Cylinder: {
        const auto* cylinder = static_cast<const CylinderShape*>(shape);
        DrawAboutSegment(CollisionDebugDisplay::Instance().GetCommands(),
                         SegmentOf(transform, cylinder->GetVertex(0), cylinder->GetVertex(1)),
                         cylinder->GetCylinderRadius(), false);
        break;
    }
    case ShapeType::TriangleMesh:
        DrawMesh(CollisionDebugDisplay::Instance().GetCommands(), *static_cast<const TriangleMeshShape*>(shape),
                 transform);
        break;
    // Other shape types draw nothing, even as children of a list whose other shapes are drawn.
    default:
        break;
    }
}
