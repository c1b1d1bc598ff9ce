/*
 * Tests PhysicsSystemObject, the component that builds an entity's bodies and constraints from a
 * physics asset and puts them in the world. A typical test writes an asset in memory, attaches it
 * to a model stub on some collision layer, then reads the resulting bodies back through the
 * component. The layer decides much of the outcome, so several tests run a table of layers and
 * detach the stub after each row, which leaves the world empty for the next. Others cover
 * velocities and forces, a component with no data, asset reloads and a primary body supplied from
 * outside.
 */
#include "PhysicsTestFixture.h"

#include "engine/events/EventArgs.h"
#include "engine/events/EventSystem.h"
#include "platform/physics/Constraint.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace physicstest;
namespace kit = platform::kit;

using PhysicsSystemObjectTest = PhysicsTest;

// Yaw is in radians. The rotation is made first and the translation written into it afterwards, so
// the translation itself is not rotated.
Matrix Placed(const Vector& translation, float yaw)
{
    Matrix m = Matrix::MakeRotationY(yaw);
    m.SetTranslationFromVector(translation);
    return m;
}

// The asset holds two systems and authored positions that differ from the owner's, which shows
// what is taken from the asset and what from the owner.
TEST_F(PhysicsSystemObjectTest, AWrittenAssetBuildsItsSystemAtTheOwnersMatrix)
{
    PhysicsAssetWriter writer;
    const uint32_t ship = writer.AddSystem("ship");
    const uint32_t other = writer.AddSystem("unused");
    PhysicsAssetWriter::Body body;
    body.m_name = "Hull";
    body.m_shape = writer.AddBox(2.0f, 1.0f, 3.0f, 0.05f);
    body.m_mass = 40.0f;
    // The same Body value is reused below, so this position also goes to the wing. Both bodies
    // must still end up at the owner's matrix, at x = 10 and not at 100 or 110.
    body.m_position = {100.0f, 0.0f, 0.0f};
    writer.AddBody(ship, body);
    body.m_name = "Wing";
    body.m_shape = writer.AddSphere(0.5f);
    body.m_mass = 4.0f;
    writer.AddBody(ship, body);
    body.m_name = "Elsewhere";
    // This body belongs to the second system, which is not built; that is why looking up its name
    // later gives -1.
    writer.AddBody(other, body);
    void* asset = LoadAsset(writer, 21);
    ASSERT_NE(PhysicsAsset::GetPhysicsData(asset), nullptr);

    ModelStub* stub = AddStub("Ship", Vector(0.0f, 0.0f, 0.0f, 1.0f));
    // The matrix has to be in place before Attach, since the component places its bodies from it
    // when it is built.
    stub->m_world = Placed(Vector(10.0f, 20.0f, 30.0f, 1.0f), 0.5f);
    stub->Attach(asset, CollisionLayers::EnvironmentCritical);
    PhysicsSystemObject& physics = stub->m_physics;
    ASSERT_NE(physics.GetSystem(), nullptr);
    const auto& bodies = physics.GetSystem()->GetRigidBodies();
    ASSERT_EQ(bodies.size(), 2u) << "the first system only";
    EXPECT_EQ(physics.GetPrimaryBody(), bodies[0]);
    for (const kit::RigidBody* b : bodies) {
        EXPECT_EQ(b->GetWorld(), World());
        EXPECT_FLOAT_EQ(b->GetPosition().x, 10.0f);
        EXPECT_FLOAT_EQ(b->GetPosition().z, 30.0f);
        EXPECT_EQ(b->GetMaxLinearVelocity(), 1500.0f);
        EXPECT_EQ(b->GetProperty(OwnerEntityProperty).GetPointer(), HandleOf(stub));
    }
    Matrix world;
    physics.GetWorldMatrix(world);
    const Matrix& expected = stub->m_world;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(world.m[r][c], expected.m[r][c], 1e-5f) << r << "," << c;
    // The mass is that of the primary body, the hull, and not the sum of 44 with the wing.
    EXPECT_FLOAT_EQ(physics.GetMass(), 40.0f);
    // The name was written as "Wing", so the lookup ignores case.
    EXPECT_EQ(physics.FindBodyIndexByName("wing"), 1);
    EXPECT_EQ(physics.FindBodyIndexByName("Elsewhere"), -1);
    EXPECT_EQ(physics.GetBodyIndex(bodies[1]), 1);

    // The asset's own objects stay as they were.
    const kit::RigidBody* original = PhysicsAsset::GetPhysicsData(asset)->GetPhysicsSystems()[0]->GetRigidBodies()[0];
    // The component works on copies. If it moved the asset's own bodies, a second entity using the
    // same asset would start from changed data.
    EXPECT_FLOAT_EQ(original->GetPosition().x, 100.0f);
    EXPECT_EQ(original->GetWorld(), nullptr);
}

// An index is found by body identity within the component's own system. Both stubs have a body at
// index 0, so a lookup that ignored ownership would answer 0 for the foreign body.
TEST_F(PhysicsSystemObjectTest, BodyIndicesOfAnotherEntitysBodiesAreMinusOne)
{
    ModelStub* a = AddStub("A", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(1, 1.0f));
    ModelStub* b = AddStub("B", Vector(5.0f, 0.0f, 0.0f, 1.0f), BoxAsset(2, 1.0f));
    EXPECT_EQ(a->m_physics.GetBodyIndex(b->m_physics.GetPrimaryRigidBody()), -1);
    EXPECT_EQ(a->m_physics.GetBodyIndex(nullptr), -1);
    EXPECT_EQ(a->m_physics.GetBodyIndex(a->m_physics.GetPrimaryRigidBody()), 0);
}

// Runs one row per layer and compares the motion type, quality, response and damping the component
// gives its body. The gravity factor is 0 and the filter info equals the layer number in every
// row.
TEST_F(PhysicsSystemObjectTest, EachLayerSetsItsBodiesUp)
{
    struct Case
    {
        CollisionLayer layer;
        kit::MotionType motion;
        kit::CollidableQualityType quality;
        kit::ResponseType response;
        float damping;
    };
    using Q = kit::CollidableQualityType;
    using M = kit::MotionType;
    // Short names keep the table readable. In these rows only the movable and debris layers get
    // the reporting response.
    const auto simple = kit::ResponseType::SimpleContact;
    const auto reporting = kit::ResponseType::Reporting;
    const Case cases[] = {
        {CollisionLayers::EnvironmentFixed, M::Fixed, Q::Fixed, simple, 0.05f},
        {CollisionLayers::EnvironmentMovable, M::Dynamic, Q::Moving, reporting, 0.05f},
        {CollisionLayers::EnvironmentCritical, M::Dynamic, Q::Critical, simple, 0.05f},
        {CollisionLayers::EnvironmentDebris, M::Dynamic, Q::Moving, reporting, 0.05f},
        {CollisionLayers::CharacterProxy, M::Dynamic, Q::Invalid, simple, 0.0f},
        {CollisionLayers::EnvironmentRaycast, M::Dynamic, Q::Fixed, simple, 0.05f},
        {CollisionLayers::EnvironmentNavMesh, M::Dynamic, Q::Fixed, simple, 0.05f},
        {CollisionLayers::Projectiles, M::Dynamic, Q::Invalid, simple, 0.05f},
        {CollisionLayers::CollisionVolumeLayer, M::Dynamic, Q::Moving, simple, 0.05f},
        {CollisionLayers::EnvironmentAnimated, M::Keyframed, Q::Keyframed, simple, 0.05f},
    };
    kit::ContactListener projectiles;
    // The listener is shared by all components and has to be set before the stubs are built,
    // because bodies receive it during their setup.
    PhysicsSystemObject::SetProjectileContactListener(&projectiles);
    // The mass of 2 keeps the rows clear of the rule for weightless bodies, which would move some
    // of them to the fixed layer. All rows share this one asset.
    void* asset = BoxAsset(5, 2.0f);
    for (const Case& c : cases) {
        ModelStub* stub = AddStub("Body", Vector(0.0f, 0.0f, 0.0f, 1.0f), asset, c.layer);
        const kit::RigidBody* body = stub->m_physics.GetPrimaryRigidBody();
        ASSERT_NE(body, nullptr) << c.layer;
        EXPECT_EQ(stub->m_physics.GetCollisionLayer(), c.layer);
        EXPECT_EQ(body->GetMotionType(), c.motion) << c.layer;
        EXPECT_EQ(body->GetQualityType(), c.quality) << c.layer;
        EXPECT_EQ(body->GetResponseType(), c.response) << c.layer;
        EXPECT_FLOAT_EQ(body->GetAngularDamping(), c.damping) << c.layer;
        EXPECT_EQ(body->GetGravityFactor(), 0.0f) << c.layer;
        EXPECT_EQ(body->GetCollisionFilterInfo(), static_cast<uint32_t>(c.layer)) << c.layer;
        // The empty check comes first because most layers may leave the body without a listener,
        // and indexing an empty list would be invalid.
        const bool listens = !body->GetContactListeners().empty() && body->GetContactListeners()[0] == &projectiles;
        EXPECT_EQ(listens, c.layer == CollisionLayers::CollisionVolumeLayer) << c.layer;
        // Each stub sits at the origin, so it leaves the world before the next row adds a body at
        // the same place.
        stub->Detach();
    }
    // The listener is a local variable of this test, so the shared pointer is cleared before it
    // goes out of scope.
    PhysicsSystemObject::SetProjectileContactListener(nullptr);
}

// A body with next to no mass sends its component to the fixed layer, except on the layers listed
// here that keep their own. The change shows in GetCollisionLayer, so callers may read back a
// layer other than the one they passed to Init.
TEST_F(PhysicsSystemObjectTest, AWeightlessBodyMovesItsComponentToTheFixedLayerUnlessItsLayerKeepsIt)
{
    struct Case
    {
        float mass;
        CollisionLayer layer;
        CollisionLayer expected;
    };
    // The second and third rows bracket the limit: a mass of 0.000005 counts as weightless and
    // 0.00002 does not. The later rows all have mass 0 and differ only in layer.
    const Case cases[] = {
        {0.0f, CollisionLayers::EnvironmentMovable, CollisionLayers::EnvironmentFixed},
        {0.000005f, CollisionLayers::CharacterProxy, CollisionLayers::EnvironmentFixed},
        {0.00002f, CollisionLayers::EnvironmentMovable, CollisionLayers::EnvironmentMovable},
        {0.0f, CollisionLayers::EnvironmentNavMesh, CollisionLayers::EnvironmentNavMesh},
        {0.0f, CollisionLayers::EnvironmentFoliage, CollisionLayers::EnvironmentFoliage},
        {0.0f, CollisionLayers::CameraOnly, CollisionLayers::CameraOnly},
        {0.0f, CollisionLayers::CollisionVolumeLayer, CollisionLayers::CollisionVolumeLayer},
        {0.0f, CollisionLayers::EnvironmentAnimated, CollisionLayers::EnvironmentAnimated},
        {0.0f, CollisionLayers::AIObstacle, CollisionLayers::AIObstacle},
    };
    uint32_t key = 100;
    for (const Case& c : cases) {
        ModelStub* stub = AddStub("Body", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(key++, c.mass), c.layer);
        EXPECT_EQ(stub->m_physics.GetCollisionLayer(), c.expected) << c.mass << " on " << c.layer;
        // Moving to the fixed layer must also change the body itself, so its motion type and
        // quality are checked as well as the component's layer.
        if (c.expected == CollisionLayers::EnvironmentFixed) {
            const kit::RigidBody* body = stub->m_physics.GetPrimaryRigidBody();
            EXPECT_EQ(body->GetMotionType(), kit::MotionType::Fixed);
            EXPECT_EQ(body->GetQualityType(), kit::CollidableQualityType::Fixed);
        }
        stub->Detach();
    }
}

// Expects a convex radius of 5, reduced to the smallest half extent when the shape is thinner than
// that. The radius written in the asset is replaced.
TEST_F(PhysicsSystemObjectTest, ConvexShapesTakeTheLargeRadiusWithinTheirExtentsOthersStayAsTheyAre)
{
    PhysicsAssetWriter writer;
    const uint32_t system = writer.AddSystem("mixed");
    PhysicsAssetWriter::Body body;
    // The smallest half extent is 6, which leaves room for the full radius of 5 in place of the
    // written 0.05.
    body.m_shape = writer.AddBox(8.0f, 6.0f, 7.0f, 0.05f);
    writer.AddBody(system, body);
    // Here the smallest half extent is 1, so the radius stops at 1.
    body.m_shape = writer.AddBox(1.0f, 2.0f, 3.0f, 0.05f);
    body.m_position = {50.0f, 0.0f, 0.0f};
    writer.AddBody(system, body);
    // A mesh is not convex and has no such radius to enlarge; it must come through as a mesh.
    body.m_shape = writer.AddMesh({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, {0, 1, 2}, 0.25f);
    body.m_motionType = 2;
    writer.AddBody(system, body);
    ModelStub* stub =
        AddStub("Mixed", Vector(0.0f, 0.0f, 0.0f, 1.0f), LoadAsset(writer, 30), CollisionLayers::EnvironmentCritical);
    const auto& bodies = stub->m_physics.GetSystem()->GetRigidBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_FLOAT_EQ(static_cast<const kit::ConvexShape*>(bodies[0]->GetShape())->GetRadius(), 5.0f);
    EXPECT_FLOAT_EQ(static_cast<const kit::ConvexShape*>(bodies[1]->GetShape())->GetRadius(), 1.0f);
    EXPECT_FALSE(bodies[2]->GetShape()->IsConvex());
}

// A constraint that names no second body is given a fixed body without a shape to hold on to. The
// counts show that anchors are not shared: two bodies and two anchors make four, while one common
// anchor would make three.
TEST_F(PhysicsSystemObjectTest, EveryWorldAnchoredConstraintGetsAnAnchorOfItsOwn)
{
    // Two bodies, each hung from the world, and a hinge between them in the middle.
    PhysicsAssetWriter writer;
    const uint32_t system = writer.AddSystem("chain");
    PhysicsAssetWriter::Body body;
    body.m_shape = writer.AddBox(0.5f, 0.5f, 0.5f, 0.05f);
    body.m_mass = 2.0f;
    writer.AddBody(system, body);
    writer.AddBody(system, body);
    PhysicsAssetWriter::Constraint anchor;
    anchor.m_bodyA = 0;
    anchor.m_pivotA = {0.0f, 1.0f, 0.0f};
    anchor.m_pivotB = {0.0f, 1.0f, 0.0f};
    writer.AddConstraint(system, anchor);
    // Only the first body changes. The pivots stay the same, and the second body is left unset as
    // before, so this constraint is anchored to the world too.
    anchor.m_bodyA = 1;
    writer.AddConstraint(system, anchor);
    PhysicsAssetWriter::Constraint joint;
    joint.m_kind = 2;
    joint.m_bodyA = 0;
    joint.m_bodyB = 1;
    writer.AddConstraint(system, joint);
    ModelStub* stub =
        AddStub("Chain", Vector(4.0f, 5.0f, 6.0f, 1.0f), LoadAsset(writer, 40), CollisionLayers::EnvironmentCritical);

    const kit::PhysicsSystem* built = stub->m_physics.GetSystem();
    const auto& bodies = built->GetRigidBodies();
    const auto& constraints = built->GetConstraints();
    ASSERT_EQ(bodies.size(), 4u);
    ASSERT_EQ(constraints.size(), 3u);
    int anchored = 0;
    for (const kit::ConstraintInstance* constraint : constraints) {
        ASSERT_NE(constraint->GetEntityB(), nullptr) << "no constraint is left to the world";
        // The hinge is the one constraint whose second body is a real body of the chain, so it is
        // skipped and the rest are taken as anchored.
        if (constraint->GetEntityB() == bodies[1])
            continue;
        ++anchored;
        const kit::RigidBody* fixed = constraint->GetEntityB();
        EXPECT_EQ(fixed->GetMotionType(), kit::MotionType::Fixed);
        EXPECT_EQ(fixed->GetShape(), nullptr);
        // The anchor is placed where its body is, so the constraint starts without being stretched
        // along x.
        EXPECT_EQ(fixed->GetPosition().x, constraint->GetEntityA()->GetPosition().x);
        EXPECT_EQ(fixed->GetProperty(OwnerEntityProperty).GetPointer(), HandleOf(stub));
        EXPECT_EQ(constraint->GetPriority(), kit::ConstraintPriority::Psi);
        EXPECT_EQ(constraint->GetWorld(), World());
    }
    EXPECT_EQ(anchored, 2);
    // The anchors themselves weigh nothing; the component keeps its layer.
    EXPECT_EQ(stub->m_physics.GetCollisionLayer(), CollisionLayers::EnvironmentCritical);
    EXPECT_EQ(bodies[0]->GetMotionType(), kit::MotionType::Dynamic);
}

// One call has three outcomes by layer. An animated body is not moved at once but reaches the
// target during the next step, a fixed body ignores the call, and other bodies jump there
// immediately.
TEST_F(PhysicsSystemObjectTest, KeyframedMovesFollowTheLayer)
{
    const Matrix target = Placed(Vector(3.0f, 1.0f, -2.0f, 1.0f), 0.7f);
    struct Case
    {
        CollisionLayer layer;
        bool movesAtOnce;
        bool movesAfterAStep;
    };
    const Case cases[] = {
        {CollisionLayers::EnvironmentAnimated, false, true},
        {CollisionLayers::EnvironmentFixed, false, false},
        {CollisionLayers::EnvironmentCritical, true, true},
    };
    uint32_t key = 50;
    for (const Case& c : cases) {
        ModelStub* stub = AddStub("Mover", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(key++, 1.0f), c.layer);
        // The target has both a translation and a yaw, so a move that carried only the position
        // would fail the rotation checks below.
        stub->m_physics.SetKeyframedTransform(target);
        EXPECT_EQ(std::fabs(Position(stub).x - 3.0f) < 1e-4f, c.movesAtOnce) << c.layer;
        Frame();
        Matrix now;
        stub->m_physics.GetWorldMatrix(now);
        // The x and z of the translation sit in row 3 and are compared with 3 and -2; two entries
        // of the rotation are compared as well. The tolerance is wider than for the immediate
        // move, because an animated body arrives by being stepped.
        const bool arrived = std::fabs(now.m[3][0] - 3.0f) < 1e-3f && std::fabs(now.m[3][2] + 2.0f) < 1e-3f &&
            std::fabs(now.m[0][0] - target.m[0][0]) < 1e-3f && std::fabs(now.m[2][0] - target.m[2][0]) < 1e-3f;
        EXPECT_EQ(arrived, c.movesAfterAStep) << c.layer;
        stub->Detach();
    }
}

// No frame is run here: forces, copied velocities and a new matrix must all be readable right
// after the call.
TEST_F(PhysicsSystemObjectTest, VelocitiesForcesAndCopies)
{
    ModelStub* a = AddStub("A", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(60, 2.0f));
    ModelStub* b = AddStub("B", Vector(10.0f, 0.0f, 0.0f, 1.0f), BoxAsset(61, 2.0f));
    a->m_physics.ApplyForce(Vector(4.0f, 0.0f, 0.0f, 0.0f), 0.5f);
    Vector v;
    a->m_physics.GetLinearVelocity(v);
    EXPECT_FLOAT_EQ(v.x, 1.0f) << "force 4 over 0.5 s on mass 2";
    a->m_physics.SetAngularVelocity(Vector(0.0f, 2.0f, 0.0f, 0.0f));
    // Linear and angular velocity are both copied. Body b had neither before, so the values read
    // next can only come from a.
    b->m_physics.CopyVelocities(&a->m_physics);
    b->m_physics.GetLinearVelocity(v);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(b->m_physics.GetPrimaryRigidBody()->GetAngularVelocity().y, 2.0f);
    b->m_physics.SetWorldMatrix(Placed(Vector(20.0f, 0.0f, 0.0f, 1.0f), 0.0f));
    EXPECT_FLOAT_EQ(Position(b).x, 20.0f);
}

// With a mass of 0, dividing the force by the mass would give an infinite or undefined velocity.
// The finite checks catch that, once directly after the push and once after a frame has moved the
// body.
TEST_F(PhysicsSystemObjectTest, ForcesOnABodyOfNoMassLeaveItStill)
{
    // A weightless body on a layer that keeps it dynamic: nothing can push it.
    ModelStub* stub =
        AddStub("Ghost", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(70, 0.0f), CollisionLayers::CollisionVolumeLayer);
    // Guards the premise: on a layer that made the body fixed, it would stay still for another
    // reason and the test would prove nothing.
    ASSERT_EQ(stub->m_physics.GetPrimaryRigidBody()->GetMotionType(), kit::MotionType::Dynamic);
    EXPECT_EQ(stub->m_physics.GetMass(), 0.0f);
    stub->m_physics.ApplyForce(Vector(5.0f, 0.0f, 0.0f, 0.0f), 1.0f);
    Vector v;
    stub->m_physics.GetLinearVelocity(v);
    EXPECT_TRUE(std::isfinite(v.x));
    EXPECT_EQ(v.x, 0.0f);
    Frame();
    EXPECT_TRUE(std::isfinite(Position(stub).x));
    EXPECT_EQ(Position(stub).x, 0.0f);
}

// The asset loads but carries no physics data, so the component never gets a system. Getters must
// return defaults, and the calls that change something must pass without effect.
TEST_F(PhysicsSystemObjectTest, AComponentWithoutPhysicsDataAnswersItsDefaults)
{
    PhysicsAssetWriter writer;
    writer.OmitDataChunk();
    void* asset = LoadAsset(writer, 80);
    ASSERT_NE(PhysicsAsset::GetResource(asset), nullptr);
    EXPECT_EQ(PhysicsAsset::GetPhysicsData(asset), nullptr);
    ModelStub* stub = AddStub("Empty", Vector(7.0f, 0.0f, 0.0f, 1.0f), asset);
    PhysicsSystemObject& physics = stub->m_physics;
    EXPECT_EQ(physics.GetSystem(), nullptr);
    EXPECT_EQ(physics.GetPrimaryBody(), nullptr);
    EXPECT_EQ(physics.GetMass(), 0.0f);
    EXPECT_EQ(physics.FindBodyIndexByName("Box"), -1);
    // Starts at ones so that the zero read afterwards shows the getter writes its output even
    // without a body.
    Vector v(1.0f, 1.0f, 1.0f, 1.0f);
    physics.GetLinearVelocity(v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(Position(stub).x, 7.0f) << "the owner stays where it is";
    // None of these calls has a body to work on. The frame and the entity count at the end confirm
    // that nothing reached the world.
    physics.SetLinearVelocity(Vector(1.0f, 0.0f, 0.0f, 0.0f));
    physics.ApplyForce(Vector(1.0f, 0.0f, 0.0f, 0.0f), 1.0f);
    physics.SetKeyframedTransform(Matrix::Identity);
    physics.SetCollisionLayer(CollisionLayers::Sensor);
    physics.RemoveFromWorld();
    Frame();
    EXPECT_EQ(World()->GetNumEntities(), 0);
}

// Disabling takes the system out of the world but keeps it, so enabling can put the same system
// back. Only Detach, which releases the component, drops it.
TEST_F(PhysicsSystemObjectTest, EnablingPhysicsAddsAndRemovesTheSystem)
{
    ModelStub* stub = AddStub("Toggled", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(90, 1.0f));
    EXPECT_EQ(World()->GetNumEntities(), 1);
    stub->EnablePhysics(false);
    EXPECT_EQ(World()->GetNumEntities(), 0);
    EXPECT_EQ(stub->m_physics.GetPrimaryBody()->GetWorld(), nullptr);
    stub->EnablePhysics(true);
    EXPECT_EQ(World()->GetNumEntities(), 1);
    stub->Detach();
    EXPECT_EQ(World()->GetNumEntities(), 0);
    EXPECT_EQ(stub->m_physics.GetSystem(), nullptr);
}

// A component rebuilds itself when the reload event carries the token of its own asset. The
// position tells the two outcomes apart: 9 means untouched, 0 means rebuilt at the owner's matrix.
TEST_F(PhysicsSystemObjectTest, AReloadOfItsAssetRebuildsTheComponent)
{
    EventChannel* database = EventSystem::Instance().CreateChannel("Database", nullptr);
    ASSERT_NE(database, nullptr);
    database->AddEvent("PostAssetReloaded");
    void* asset = BoxAsset(95, 1.0f);
    void* otherAsset = BoxAsset(96, 1.0f);
    ModelStub* stub = AddStub("Reloaded", Vector(0.0f, 0.0f, 0.0f, 1.0f), asset);
    // Moved away: a rebuilt component starts again at the owner's matrix.
    stub->m_physics.SetWorldMatrix(Placed(Vector(9.0f, 0.0f, 0.0f, 1.0f), 0.0f));
    const uint32_t otherToken = ObjectTokenTable::Instance().Acquire(ObjectType::Asset, otherAsset);
    const uint32_t token = ObjectTokenTable::Instance().Acquire(ObjectType::Asset, asset);
    // The event payload is just the packed token. The block is larger than needed, and the size
    // taken from the writer tells the channel how much of it counts.
    uint8_t block[16] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackToken(writer, otherToken);
    database->SendEvent("PostAssetReloaded", block, writer.GetSize());
    EXPECT_EQ(Position(stub).x, 9.0f) << "another asset's reload changes nothing";

    // A new writer starts again at the front of the block, so this token overwrites the first one.
    EventArgsWriter again(block, sizeof(block));
    EventArgs::PackToken(again, token);
    database->SendEvent("PostAssetReloaded", block, again.GetSize());
    ASSERT_NE(stub->m_physics.GetSystem(), nullptr);
    EXPECT_EQ(Position(stub).x, 0.0f);
    // Still a single entity, so the old body left the world when the new one was added.
    EXPECT_EQ(World()->GetNumEntities(), 1);

    // Released, it no longer listens.
    stub->Detach();
    // The block still holds the token of the stub's own asset, so a component that was still
    // listening would build its system again.
    database->SendEvent("PostAssetReloaded", block, again.GetSize());
    EXPECT_EQ(stub->m_physics.GetSystem(), nullptr);
    // Both tokens were acquired by this test, so it also gives them back.
    ObjectTokenTable::Instance().Release(token);
    ObjectTokenTable::Instance().Release(otherToken);
}

// SetPrimaryBody takes a body the asset knows nothing about. The component lists it after its own
// bodies, adds it to the world and gives it the layer and owner it would give a body of its own.
TEST_F(PhysicsSystemObjectTest, APrimaryBodyMadeElsewhereJoinsTheSystemAndTheWorld)
{
    ModelStub* stub =
        AddStub("Walker", Vector(0.0f, 0.0f, 0.0f, 1.0f), BoxAsset(97, 1.0f), CollisionLayers::CharacterProxy);
    kit::SphereShape* shape = kit::SphereShape::Create(0.5f);
    kit::RigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position = {0.0f, 8.0f, 0.0f, 0.0f};
    kit::RigidBody* character = kit::RigidBody::Create(info);
    stub->m_physics.SetPrimaryBody(character);
    EXPECT_EQ(stub->m_physics.GetPrimaryBody(), character);
    // The asset's box keeps index 0, so the primary body need not be the first in the list.
    EXPECT_EQ(stub->m_physics.GetBodyIndex(character), 1);
    EXPECT_EQ(character->GetWorld(), World());
    EXPECT_EQ(character->GetCollisionFilterInfo(), static_cast<uint32_t>(CollisionLayers::CharacterProxy));
    EXPECT_EQ(character->GetProperty(OwnerEntityProperty).GetPointer(), HandleOf(stub));
    // Set again, it stays listed once.
    stub->m_physics.SetPrimaryBody(character);
    EXPECT_EQ(stub->m_physics.GetSystem()->GetRigidBodies().size(), 2u);
    // The test gives up only its own references; the body remains in the system and the world.
    character->RemoveReference();
    shape->RemoveReference();
    // Null is accepted and leaves the component with no primary body.
    stub->m_physics.SetPrimaryBody(nullptr);
    EXPECT_EQ(stub->m_physics.GetPrimaryBody(), nullptr);
}

} // namespace
