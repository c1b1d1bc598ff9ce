/*
 * Writes physics assets as packfiles, reads them back and checks that a sound one returns whole
 * and a damaged one is refused whole. Ship builds the reference asset, WritePackfile turns it into
 * bytes, and Read takes those through the packfile loader and LoadPhysicsData. The damage cases
 * start from a new Ship and rely on its numbering of shapes, bodies and systems, so a change there
 * has to be carried into them.
 */
#include "KitRef.h"

#include "platform/os/Packfile.h"
#include "platform/physics/Body.h"
#include "platform/physics/Constraint.h"
#include "platform/physics/Data.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/System.h"
#include "support/PackfileWriter.h"
#include "support/PhysicsAssetWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform::kit;
using Writer = PhysicsAssetWriter;

// Loads the packfile bytes and reads its physics data (null when refused).
KitRef<PhysicsData> Read(const std::vector<uint8_t>& bytes)
{
    platform::PackfileLoader* loader = platform::PackfileLoader::Create();
    platform::PackfileStreamReader stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    platform::PackfileResource* resource = loader->Load(stream);
    // A packfile that did not load and physics data that was refused both end as an empty
    // reference, so a caller cannot tell the two apart.
    KitRef<PhysicsData> data(resource != nullptr ? LoadPhysicsData(*resource) : nullptr);
    // The loader goes before the data is returned, so everything the tests read afterwards has to
    // outlast it.
    loader->RemoveReference();
    return data;
}

// One system "ship" of a hull (a list of a box and a translated sphere) and a turret on a
// hinge, plus a system "dock" with a mesh anchored to the world.
Writer Ship()
{
    // Numbers follow the order of the calls. Shapes are box 0, sphere 1, moved sphere 2, hull 3,
    // turret 4 and mesh 5; bodies are Hull 0, Turret 1 and Dock 2; systems are ship 0 and dock 1.
    Writer w;
    const uint32_t ship = w.AddSystem("ship");
    const uint32_t dock = w.AddSystem("dock", false);
    const uint32_t box = w.AddBox(2.0f, 1.0f, 4.0f, 0.1f);
    const uint32_t sphere = w.AddSphere(0.5f);
    const uint32_t moved = w.AddConvexTranslate(sphere, {0.0f, 1.5f, 0.0f});
    // A compound names its children by number, and they must have been added before it.
    const uint32_t hull = w.AddList({box, moved});
    const uint32_t turret = w.AddCylinder({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.3f, 0.05f);
    const uint32_t mesh = w.AddMesh({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, {0, 1, 2}, 0.0f);

    // One record serves all three bodies, so whatever is not set again carries over: Turret and
    // Dock keep Hull's filter, position and velocity.
    Writer::Body body;
    body.m_name = "Hull";
    body.m_shape = hull;
    body.m_mass = 50.0f;
    body.m_filterInfo = 2;
    body.m_position = {1.0f, 2.0f, 3.0f};
    body.m_linearVelocity = {0.0f, 0.0f, 4.0f};
    w.AddBody(ship, body);
    body.m_name = "Turret";
    body.m_shape = turret;
    body.m_mass = 5.0f;
    // Reads back as the Critical quality, and the response type 2 below as Reporting.
    body.m_qualityType = 5;
    body.m_responseType = 2;
    w.AddBody(ship, body);
    body.m_name = "Dock";
    body.m_shape = mesh;
    // Reads back as Fixed.
    body.m_motionType = 2;
    w.AddBody(dock, body);

    Writer::Constraint hinge;
    hinge.m_kind = 2;
    hinge.m_bodyA = 0;
    hinge.m_bodyB = 1;
    hinge.m_pivotA = {0.0f, 1.0f, 0.0f};
    hinge.m_axisA = {0.0f, 1.0f, 0.0f};
    hinge.m_axisB = {0.0f, 1.0f, 0.0f};
    w.AddConstraint(ship, hinge);
    Writer::Constraint anchor;
    // Body numbers run through the whole asset, so Dock is 2 although it is the first body of its
    // system. The second body is left at its default, which reads back as no entity: the
    // constraint is anchored to the world.
    anchor.m_bodyA = 2;
    anchor.m_pivotB = {5.0f, 0.0f, 5.0f};
    w.AddConstraint(dock, anchor);
    return w;
}

TEST(KitPhysicsDataTest, AWrittenPackfileReadsBackWhole)
{
    // The written bytes are a temporary that is gone after this statement, so the data must not
    // point into them.
    KitRef<PhysicsData> data = Read(Ship().WritePackfile());
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetPhysicsSystems().size(), 2u);
    const PhysicsSystem* ship = data->GetPhysicsSystems()[0];
    const PhysicsSystem* dock = data->GetPhysicsSystems()[1];
    EXPECT_STREQ(ship->GetName(), "ship");
    EXPECT_TRUE(ship->IsActive());
    EXPECT_FALSE(dock->IsActive());
    ASSERT_EQ(ship->GetRigidBodies().size(), 2u);
    ASSERT_EQ(dock->GetRigidBodies().size(), 1u);

    const RigidBody* hull = ship->GetRigidBodies()[0];
    EXPECT_STREQ(hull->GetName(), "Hull");
    EXPECT_FLOAT_EQ(hull->GetMass(), 50.0f);
    EXPECT_EQ(hull->GetCollisionFilterInfo(), 2u);
    EXPECT_FLOAT_EQ(hull->GetPosition().z, 3.0f);
    EXPECT_FLOAT_EQ(hull->GetLinearVelocity().z, 4.0f);
    // The type is asserted before the cast below, because static_cast does not check it.
    ASSERT_EQ(hull->GetShape()->GetType(), ShapeType::List);
    const auto* list = static_cast<const ListShape*>(hull->GetShape());
    ASSERT_EQ(list->GetNumChildShapes(), 2);
    EXPECT_EQ(list->GetChildShape(0)->GetType(), ShapeType::Box);
    ASSERT_EQ(list->GetChildShape(1)->GetType(), ShapeType::ConvexTranslate);
    EXPECT_FLOAT_EQ(static_cast<const ConvexTranslateShape*>(list->GetChildShape(1))->GetTranslation().y, 1.5f);

    const RigidBody* turret = ship->GetRigidBodies()[1];
    EXPECT_EQ(turret->GetShape()->GetType(), ShapeType::Cylinder);
    EXPECT_EQ(turret->GetQualityType(), CollidableQualityType::Critical);
    EXPECT_EQ(turret->GetResponseType(), ResponseType::Reporting);
    const RigidBody* dockBody = dock->GetRigidBodies()[0];
    EXPECT_EQ(dockBody->GetMotionType(), MotionType::Fixed);
    EXPECT_EQ(dockBody->GetShape()->GetType(), ShapeType::TriangleMesh);

    ASSERT_EQ(ship->GetConstraints().size(), 1u);
    const ConstraintInstance* hinge = ship->GetConstraints()[0];
    EXPECT_EQ(hinge->GetData()->GetType(), ConstraintType::Hinge);
    // The constraint must refer to the very bodies its system holds, not to copies.
    EXPECT_EQ(hinge->GetEntityA(), hull);
    EXPECT_EQ(hinge->GetEntityB(), turret);
    ASSERT_EQ(dock->GetConstraints().size(), 1u);
    EXPECT_EQ(dock->GetConstraints()[0]->GetEntityB(), nullptr);
    EXPECT_FLOAT_EQ(dock->GetConstraints()[0]->GetData()->GetPivotB().x, 5.0f);
}

// Builds a shape record by hand, with the kind in the first four bytes and the payload after it,
// for contents that the writer's typed calls do not produce.
std::vector<uint8_t> Raw(uint32_t kind, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes(4 + payload.size());
    std::memcpy(bytes.data(), &kind, 4);
    std::copy(payload.begin(), payload.end(), bytes.begin() + 4);
    return bytes;
}

TEST(KitPhysicsDataTest, DamagedDataIsRefusedWhole)
{
    struct Case
    {
        const char* name;
        // Changes a sound asset before it is written, so that the case's own damage is what sets
        // it apart.
        std::function<void(Writer&)> damage;
    };
    // The true counts are {1, 6, 2, 3, 2}: the version comes first, the shapes second and the
    // bodies fourth. The cases that override them change one number and keep the rest.
    const Case cases[] = {
        {"no data chunk", [](Writer& w) { w.OmitDataChunk(); }},
        {"a later version",
         [](Writer& w) {
             w.OverrideCounts();
             w.Counts() = {2, 6, 2, 3, 2};
         }},
        {"more bodies counted than written",
         [](Writer& w) {
             w.OverrideCounts();
             w.Counts() = {1, 6, 2, 4, 2};
         }},
        {"fewer shapes counted than written",
         [](Writer& w) {
             w.OverrideCounts();
             w.Counts() = {1, 5, 2, 3, 2};
         }},
        {"a count past the limit",
         [](Writer& w) {
             w.OverrideCounts();
             w.Counts() = {1, 6, 2, 3, 0x7FFFFFFF};
         }},
        {"a second data chunk", [](Writer& w) { w.AddRawChunk(PhysicsDataTag, std::vector<uint8_t>(20, 0)); }},
        {"a short body chunk",
         [](Writer& w) {
             w.OverrideCounts();
             // Counts a fourth body to match the extra chunk, so that the chunk's length of 12
             // bytes is what is wrong and not the number of bodies.
             w.Counts() = {1, 6, 2, 4, 2};
             w.AddRawChunk(PhysicsBodyTag, std::vector<uint8_t>(12, 0));
         }},
        {"a body of a shape that does not exist",
         [](Writer& w) {
             Writer::Body body;
             // The asset has shapes 0 to 5.
             body.m_shape = 40;
             w.AddBody(0, body);
         }},
        {"a body of a system that does not exist", [](Writer& w) { w.AddBody(9, Writer::Body{}); }},
        {"a body with a motion type past the last",
         [](Writer& w) {
             Writer::Body body;
             // One past 2, the value that the dock uses for Fixed.
             body.m_motionType = 3;
             w.AddBody(0, body);
         }},
        {"a body placed at no number",
         [](Writer& w) {
             Writer::Body body;
             // A position that is not a number would spread through whatever is computed from it,
             // so it has to be caught on reading.
             body.m_position.x = NAN;
             w.AddBody(0, body);
         }},
        {"a body of an unknown quality",
         [](Writer& w) {
             Writer::Body body;
             // Quality values have gaps: 5 is accepted for the turret, but 3 is not, so a check
             // against the largest value would not be enough.
             body.m_qualityType = 3;
             w.AddBody(0, body);
         }},
        {"a shape naming a later shape", [](Writer& w) { w.AddConvexTranslate(99, {}); }},
        {"a convex wrapper around a list", [](Writer& w) { w.AddConvexTranslate(3, {}); }},
        {"a list naming a shape that does not exist",
         [](Writer& w) {
             // The first child exists and the second does not, so every child has to be checked.
             w.AddList({0, 77});
         }},
        {"an empty list", [](Writer& w) { w.AddList({}); }},
        {"a shape of an unknown kind", [](Writer& w) { w.AddRawShape(Raw(42, std::vector<uint8_t>(16, 0))); }},
        {"a box one byte short", [](Writer& w) { w.AddRawShape(Raw(2, std::vector<uint8_t>(15, 0))); }},
        {"a box of no size", [](Writer& w) { w.AddBox(0.0f, 1.0f, 1.0f, 0.05f); }},
        {"a mesh index past its vertices",
         [](Writer& w) {
             // Three vertices allow the indices 0 to 2.
             w.AddMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3}, 0.0f);
         }},
        {"a mesh whose counts overrun its chunk",
         [](Writer& w) {
             // Claims 0x10000000 elements with 48 bytes behind the record, too few even at one
             // byte each. The claim has to be compared with the chunk's size before anything is
             // read or reserved by it.
             MeshRecord r{0x10000000u, 1, 0.0f};
             std::vector<uint8_t> payload(sizeof(r) + 48, 0);
             std::memcpy(payload.data(), &r, sizeof(r));
             w.AddRawShape(Raw(8, payload));
         }},
        {"a constraint across systems",
         [](Writer& w) {
             Writer::Constraint c;
             // Body 0 belongs to ship and body 2 to dock. Both exist, but a constraint has to stay
             // within its own system.
             c.m_bodyA = 0;
             c.m_bodyB = 2;
             w.AddConstraint(0, c);
         }},
        {"a constraint of a body with itself",
         [](Writer& w) {
             Writer::Constraint c;
             c.m_bodyA = 1;
             c.m_bodyB = 1;
             w.AddConstraint(0, c);
         }},
        {"a constraint of an unknown kind",
         [](Writer& w) {
             Writer::Constraint c;
             c.m_kind = 7;
             w.AddConstraint(0, c);
         }},
        {"a constraint of an unknown priority",
         [](Writer& w) {
             Writer::Constraint c;
             c.m_priority = 9;
             w.AddConstraint(0, c);
         }},
    };
    for (const Case& c : cases) {
        // A new asset per case keeps one case's damage out of the next.
        Writer w = Ship();
        c.damage(w);
        EXPECT_FALSE(Read(w.WritePackfile())) << c.name;
    }
}

TEST(KitPhysicsDataTest, NamesWithoutAnEndAreRefused)
{
    Writer w = Ship();
    std::vector<uint8_t> bytes = w.WritePackfile();
    // The first system record's name: fill its 64 bytes.
    const std::string ship = "ship";
    auto at = std::search(bytes.begin(), bytes.end(), ship.begin(), ship.end());
    ASSERT_NE(at, bytes.end());
    // Overwrites the whole name field, so there is no terminating zero left for a reader to stop
    // at.
    std::fill(at, at + PhysicsDataNameSize, 'x');
    EXPECT_FALSE(Read(bytes));
}

TEST(KitPhysicsDataTest, APackfileOfAnotherKindHoldsNoPhysicsData)
{
    // The chunk carries the physics tag, but the pack is declared as animation, and no physics
    // data may come out of it.
    PackfileWriter pack(platform::PackfileKindAnimation);
    pack.AddChunk(PhysicsDataTag, std::vector<uint8_t>(20, 0));
    EXPECT_FALSE(Read(pack.Write()));
}

} // namespace
