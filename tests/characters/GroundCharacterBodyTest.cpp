/*
 * Checks ground characters against a running physics world: the body and phantom they build, how a
 * step turns a proposed move into a velocity, and the probe that finds the floor. The fixture
 * writes model and capsule assets in memory, lays fixed slabs and adds walkers from a record.
 * Gameplay's moves go into the proposed matrix; Frame then sends the pre-tick event, steps the
 * world and commits the result to the entities, and that order matters because each stage reads
 * what the one before it wrote. Some tests call PreTickPhysics directly to look at the request
 * before the world moves anything.
 */
#include "CharacterTestSupport.h"
#include "anim/ModelTestSupport.h"

#include "anim/AnimTreeOwner.h"
#include "characters/GroundCharacterEntity.h"
#include "core/NamedHeapManager.h"
#include "engine/events/EventArgs.h"
#include "physics/PhysicsAsset.h"
#include "physics/PhysicsAssetTypes.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsSystemObject.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/Character.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/System.h"
#include "platform/physics/World.h"
#include "render/ModelAsset.h"
#include "support/GraphicsAssetWriter.h"
#include "support/PhysicsAssetWriter.h"

#include <cmath>
#include <list>
#include <string>
#include <vector>

namespace {

namespace kit = platform::kit;

// A proposed move of d per frame is a speed of 30 * d, which is how the expected velocities below
// come about.
constexpr float Step = 1.0f / 30.0f;
constexpr float Radius = 0.4f;
// Half the straight part only; with the round caps the capsule is 2 * (0.5 + 0.4) = 1.8 high.
constexpr float HalfHeight = 0.5f;
// The capsule's centre above the character's origin (its feet).
constexpr float ProxyHeight = Radius + HalfHeight;
constexpr float Pi = 3.14159265f;

const char* const GroundCharacterBodyWalkerId = "00000022-0000-0000-0000-000000000c01";
const char* const GroundCharacterBodyOtherId = "00000022-0000-0000-0000-000000000c02";

// Reads the entity's own matrix, which follows the body once a frame has been committed.
Vector Position(const Entity& entity)
{
    Matrix world;
    return entity.GetWorldMatrix(world).GetTranslation();
}

// Reads the matrix that gameplay writes and the step takes up; between the two it can differ from
// Position.
Vector Proposed(const Entity& entity)
{
    Matrix proposed;
    return entity.GetProposedWorldMatrix(proposed).GetTranslation();
}

// A physics world of the real manager, a walker model (bounds 0.8 x 1.8 x 0.8 standing on
// its origin) and capsule bodies of two masses, with fixed slabs the test lays down.
class GroundCharacterBodyTest : public CharacterTest {
protected:
    // The record's values for one character; a test changes only what it is about.
    struct Walker
    {
        Vector position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        // Empty leaves the physics asset out of the record, and the character then has no body.
        std::string physics = "Walker";
        std::string player = "Human";
        // The mass in the record, separate from the one in the physics asset; 0 leaves the field
        // out.
        float mass = 80.0f;
        Vector gravity = Vector(0.0f, -9.8f, 0.0f, 0.0f);
        // Lifts the capsule, which is centred on its own origin, so that its lower end touches the
        // character's feet.
        Vector proxyOffset = Vector(0.0f, ProxyHeight, 0.0f, 0.0f);
        float activationDistance = 0.0f;
        std::string id = GroundCharacterBodyWalkerId;
        std::string type = "JX.Data.Level.GroundCharacterEntityData";
    };

    void SetUp() override
    {
        // The base fixture comes first, since the slots, the asset lookup and the class loading
        // used below belong to it.
        CharacterTest::SetUp();
        // The kit allocates on heap "Havok" from whichever thread takes the step.
        NamedHeapManager::Instance().CreateGameHeaps();
        // The types have to be known before AddCapsuleAsset loads an asset that uses them.
        PhysicsAssetTypes::Register();
        m_slots.Install(&ServiceTable::m_physicsService, GetPhysicsWorldManager());
        GetPhysicsWorldManager()->Initialize();
        // The world has to exist before a slab or a walker is added, as both are placed in it.
        GetPhysicsWorldManager()->CreateWorld();
        Load("Walker", Class("Walker"));

        GraphicsAssetWriter::Model model;
        // Centre (0, 0.9, 0) and half extents (0.4, 0.9, 0.4). The phantom's box is later checked
        // against these half extents.
        model.m_bounds = {0.0f, ProxyHeight, 0.0f, 1.0f, Radius, ProxyHeight, Radius, 0.0f};
        m_lookup.m_assets[MakeAssetKey(AssetTypeFromName("Model"), "Walker")] = m_models.Load(model);
        AddCapsuleAsset("Walker", 80.0f);
        // Apart from its name this asset differs only in its mass, 1 instead of 80.
        AddCapsuleAsset("Light", 1.0f);
    }

    // Takes things down in the order of their use: entities, slabs, the physics manager, then the
    // assets whose bytes they were built from.
    void TearDown() override
    {
        // The loop ends only because RemoveEntity also takes the entry out of m_entities.
        while (!m_entities.empty())
            RemoveEntity(m_entities.back().get());
        for (kit::RigidBody* slab : m_slabs) {
            // A slab that has already left the world has none to be removed from, but its
            // reference is still owed.
            if (kit::World* world = slab->GetWorld())
                world->RemoveEntity(slab);
            // Gives up the reference held since AddSlope created the body.
            slab->RemoveReference();
        }
        m_slabs.clear();
        PhysicsWorldManager::ResetForTests();
        // Unloading is given the same bytes as loading was, so the buffers have to stay alive
        // until here.
        for (std::vector<uint8_t>& asset : m_physicsAssets)
            PhysicsAsset::Unload(AssetData{asset.data(), static_cast<uint32_t>(asset.size())});
        CharacterTest::TearDown();
    }

    // Builds an asset with one system and one capsule body, loads it and registers it under the
    // name that a Walker's physics field refers to.
    void AddCapsuleAsset(const char* name, float mass)
    {
        PhysicsAssetWriter writer;
        const uint32_t system = writer.AddSystem("walker");
        PhysicsAssetWriter::Body body;
        body.m_name = "Proxy";
        // The two points are the centres of the round caps, placed evenly about the body's origin.
        body.m_shape = writer.AddCapsule({0.0f, -HalfHeight, 0.0f}, {0.0f, HalfHeight, 0.0f}, Radius);
        body.m_mass = mass;
        body.m_friction = 0.0f;
        writer.AddBody(system, body);
        // The list's size plus one gives each asset a number of its own.
        m_physicsAssets.push_back(writer.WriteAsset(static_cast<uint32_t>(m_physicsAssets.size() + 1)));
        // The lookup keeps a raw pointer into this buffer. A std::list leaves its elements in
        // place as more are added, so the pointer stays good until TearDown.
        std::vector<uint8_t>& bytes = m_physicsAssets.back();
        PhysicsAsset::Load(AssetData{bytes.data(), static_cast<uint32_t>(bytes.size())});
        m_lookup.m_assets[MakeAssetKey(AssetTypeFromName("Physics"), name)] = bytes.data();
    }

    // A fixed slab on EnvironmentFixed whose top face rises at the angle along +x through
    // the point; its upward normal is returned.
    Vector AddSlope(float degrees, const Vector& through = Vector(0.0f, 0.0f, 0.0f, 1.0f))
    {
        // For 30 degrees the normal is (-0.5, 0.866, 0): the surface rises toward +x, so the
        // normal leans back toward -x.
        const float angle = degrees * Pi / 180.0f;
        const Vector normal(-std::sin(angle), std::cos(angle), 0.0f, 0.0f);
        // The half extents make a slab 60 long, 1 thick and 8 wide, narrow enough for lanes 20
        // apart not to touch.
        kit::BoxShape* box = kit::BoxShape::Create({30.0f, 0.5f, 4.0f, 0.0f}, 0.01f);
        kit::RigidBodyCinfo info;
        info.m_shape = box;
        info.m_motionType = kit::MotionType::Fixed;
        // The centre lies half the thickness below the point along the normal, so it is the top
        // face that passes through the point, not the middle of the slab.
        info.m_position = {through.x - normal.x * 0.5f, through.y - normal.y * 0.5f, through.z, 0.0f};
        // A quaternion for a turn about z, which takes the sine and cosine of half the angle.
        info.m_rotation = {0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
        info.m_friction = 1.0f;
        info.m_collisionFilterInfo = static_cast<uint32_t>(CollisionLayers::EnvironmentFixed);
        kit::RigidBody* slab = kit::RigidBody::Create(info);
        // The body holds its own reference to the shape by now, so the one from Create can go.
        box->RemoveReference();
        GetPhysicsWorldManager()->GetWorld()->AddEntity(slab);
        // The list keeps the creation reference, which TearDown gives back.
        m_slabs.push_back(slab);
        return normal;
    }

    // The parts follow the order of the type names: parts[1] is the character's data and parts[2]
    // the model's. Each field has to go to the part that declares it.
    GroundCharacterEntity* AddWalker(const Walker& w)
    {
        return Add<GroundCharacterEntity>(
            "Walker", {w.type, CharacterEntityData::TypeName, "JX.Data.Level.ModelEntityData"}, w.id, w.position,
            [&](DocumentWriter& doc, const Parts& parts) {
                doc.AddEnum(parts[1], "PlayerType", w.player);
                // Leaving the field out, rather than writing 0, tests a record that has no mass at
                // all.
                if (w.mass != 0.0f)
                    doc.AddSingle(parts[1], "Mass", w.mass);
                // Comes back as the stand height, so a probed walker rests 0.25 above the floor.
                doc.AddSingle(parts[1], "YPivotOffset", 0.25f);
                doc.AddSingle(parts[1], "ActivationDistance", w.activationDistance);
                doc.AddVector4(parts[1], "ProxyOffset", w.proxyOffset.x, w.proxyOffset.y, w.proxyOffset.z, 0.0f);
                doc.AddAssetReference(parts[1], "ObjectScriptAsset", "Walker.Lua");
                doc.AddAssetReference(parts[2], "ModelAsset", "Walker.Model");
                if (!w.physics.empty())
                    doc.AddAssetReference(parts[2], "PhysicsAsset", w.physics + ".Physics");
                doc.AddEnum(parts[2], "CollisionLayer", "CharacterProxy");
                doc.AddVector3(parts[2], "Gravity", w.gravity.x, w.gravity.y, w.gravity.z);
            });
    }

    // One frame: the scene's "PreTickPhysics" with a 1/30 s step, the world's step, then the
    // characters' commit.
    void Frame()
    {
        // The event's arguments are packed into a plain block, here a single float with the time
        // step.
        alignas(16) uint8_t block[SceneManager::PhysicsEventBlockSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackFloat(writer, Step);
        // Only walkers subscribed to the event take up their proposed move, which is what the
        // enabling test relies on.
        SceneManager::Instance().GetChannel()->SendEvent("PreTickPhysics", block, sizeof(block));
        GetPhysicsWorldManager()->Step();
        // The step has to be finished before the commit below reads the bodies.
        GetPhysicsWorldManager()->FinishStep();
        // Called on each entity directly, so the commit runs for a disabled walker too.
        for (auto& entity : m_entities)
            entity->PostTickPhysics();
    }

    // Frames in which gameplay moves each walker's proposed translation by the displacement.
    void Walk(const std::vector<GroundCharacterEntity*>& walkers, const Vector& displacement, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            // The displacement is added to the proposed matrix as it stands, so what the last
            // frame's commit left there is the base of the next move.
            for (GroundCharacterEntity* walker : walkers) {
                Matrix proposed;
                walker->GetProposedWorldMatrix(proposed);
                proposed.SetTranslationFromVector(Vector::Sum(proposed.GetTranslation(), displacement));
                walker->SetProposedWorldMatrix(proposed);
            }
            Frame();
        }
    }

    // Null for a character without a body, so a test can check for that before using the result.
    static kit::RigidBody* BodyOf(GroundCharacterEntity* walker)
    {
        return walker->GetCharacterBody() != nullptr ? walker->GetCharacterBody()->GetRigidBody() : nullptr;
    }

    // Holds the loaded model, whose address the lookup has, so it has to live as long as the
    // fixture.
    anim_tree_test::ChainModels m_models;
    std::list<std::vector<uint8_t>> m_physicsAssets;
    std::vector<kit::RigidBody*> m_slabs;
};

TEST_F(GroundCharacterBodyTest, WalksUpAWalkableSlopeAtTheSpeedItAsksForAndNotUpASteepOne)
{
    struct Case
    {
        float degrees;
        // Whether the slope is below the body's maximum; 70 degrees is meant to be beyond it.
        bool climbs;
        const char* id;
    };
    // Side by side, each on its own slab.
    const Case cases[] = {{0.0f, true, GroundCharacterBodyWalkerId},
                          {30.0f, true, "00000022-0000-0000-0000-000000000c03"},
                          {70.0f, false, "00000022-0000-0000-0000-000000000c04"}};
    std::vector<GroundCharacterEntity*> walkers;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // 20 apart along z, so the walkers share the world without touching each other's slab.
        const float lane = 20.0f * static_cast<float>(i);
        const Vector normal = AddSlope(cases[i].degrees, Vector(0.0f, 0.0f, lane, 1.0f));
        // The lower cap's centre belongs one radius from the surface along the normal, and the
        // feet one radius below that. At 30 degrees this gives x = -0.2 and y = 0.346 - 0.4 =
        // -0.054.
        Walker w;
        w.id = cases[i].id;
        // Feet on the surface at the lane's origin.
        w.position = Vector(normal.x * Radius, normal.y * Radius - Radius, lane, 1.0f);
        walkers.push_back(AddWalker(w));
        ASSERT_NE(walkers.back(), nullptr) << cases[i].degrees;
        ASSERT_NE(walkers.back()->GetCharacterBody(), nullptr) << cases[i].degrees;
        walkers.back()->Enable(true);
    }
    // Ten frames without a move let the walkers settle first, so that the drop is not counted as
    // part of the climb.
    Walk(walkers, Vector::ZeroVector, 10);
    std::vector<Vector> starts;
    for (GroundCharacterEntity* walker : walkers)
        starts.push_back(Position(*walker));
    // Two seconds at 2 along the level.
    Walk(walkers, Vector(2.0f * Step, 0.0f, 0.0f, 0.0f), 60);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        GroundCharacterEntity* walker = walkers[i];
        const Vector end = Position(*walker);
        const float rise = end.y - starts[i].y;
        if (c.climbs) {
            // 60 frames of 2 / 30 make 4. The distance is measured along the level, so a walkable
            // slope does not slow the horizontal progress.
            EXPECT_NEAR(end.x - starts[i].x, 4.0f, 0.5f) << c.degrees;
            // At 30 degrees 4 * tan(30) is about 2.31; on the level it is 0.
            EXPECT_NEAR(rise, 4.0f * std::tan(c.degrees * Pi / 180.0f), 0.6f) << c.degrees;
        } else {
            // On the steep slab it must neither gain height nor creep forward against the face.
            EXPECT_LT(rise, 0.05f) << c.degrees;
            EXPECT_LT(end.x - starts[i].x, 0.2f) << c.degrees;
        }
        EXPECT_NEAR(end.z, starts[i].z, 0.05f) << c.degrees;
        // The character stands where its body is.
        const kit::Vector4 body = walker->GetCharacterBody()->GetPosition();
        EXPECT_NEAR(body.x, end.x, 1e-4f) << c.degrees;
        EXPECT_NEAR(body.y - ProxyHeight, end.y, 1e-4f) << c.degrees;
        // The phantom stays where it was made.
        const kit::Transform t = walker->GetProxyPhantom()->GetTransform();
        EXPECT_FLOAT_EQ(t.m_translation.x, walker->GetPhantomOffset().x) << c.degrees;
        EXPECT_FLOAT_EQ(t.m_translation.y, ProxyHeight) << c.degrees;
        EXPECT_FLOAT_EQ(t.m_translation.z, 0.0f) << c.degrees;
    }
}

TEST_F(GroundCharacterBodyTest, TakesOverTheModelsComponentAndBuildsItsBodyAndPhantom)
{
    kit::World* world = GetPhysicsWorldManager()->GetWorld();
    // Counted up front, so the checks hold whatever phantoms the world already has.
    const int32_t phantomsBefore = world->GetNumPhantoms();
    Walker w;
    w.position = Vector(3.0f, 5.0f, -2.0f, 1.0f);
    GroundCharacterEntity* walker = AddWalker(w);
    ASSERT_NE(walker, nullptr);

    // The component has moved from the model's slot to the character's own, so code that asks the
    // model for it gets null.
    EXPECT_EQ(walker->GetPhysicsComponent(), nullptr);
    PhysicsObject* component = walker->GetOwnPhysicsComponent();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(static_cast<PhysicsObject*>(walker->GetPhysicsSystemObject()), component);
    EXPECT_EQ(component->GetCollisionLayer(), CollisionLayers::CharacterProxy);
    EXPECT_FLOAT_EQ(walker->GetStandHeight(), 0.25f);

    kit::RigidBody* body = BodyOf(walker);
    ASSERT_NE(body, nullptr);
    // The body replaces the asset's own in the system and the world.
    EXPECT_EQ(component->GetPrimaryRigidBody(), body);
    // Exactly one body: the asset's own must be gone, or two capsules would overlap in the world.
    ASSERT_EQ(component->GetSystem()->GetRigidBodies().size(), 1u);
    EXPECT_EQ(component->GetSystem()->GetRigidBodies()[0], body);
    EXPECT_EQ(body->GetWorld(), world);
    EXPECT_EQ(body->GetMotionType(), kit::MotionType::Dynamic);
    EXPECT_EQ(body->GetQualityType(), kit::CollidableQualityType::Character);
    EXPECT_EQ(body->GetCollisionFilterInfo(), static_cast<uint32_t>(CollisionLayers::CharacterProxy));
    EXPECT_FLOAT_EQ(body->GetMass(), 80.0f);
    EXPECT_FLOAT_EQ(walker->GetCharacterBody()->GetMaxSlope(), GroundCharacterEntity::MaxSlope);
    EXPECT_FLOAT_EQ(walker->GetCharacterBody()->GetMaxForce(), GroundCharacterEntity::MaxForce);
    // The property leads from a body found in the world back to its entity, through the handle and
    // not a direct pointer.
    EXPECT_EQ(body->GetProperty(OwnerEntityProperty).GetPointer(), HandleOf(walker));
    // Placed at the record's matrix with the proxy offset.
    const kit::Vector4 at = body->GetPosition();
    // The record's (3, 5, -2) plus the proxy offset puts the centre at a height of 5.9.
    EXPECT_FLOAT_EQ(at.x, 3.0f);
    EXPECT_FLOAT_EQ(at.y, 5.0f + ProxyHeight);
    EXPECT_FLOAT_EQ(at.z, -2.0f);

    kit::ShapePhantom* phantom = walker->GetProxyPhantom();
    ASSERT_NE(phantom, nullptr);
    EXPECT_EQ(phantom->GetWorld(), world);
    EXPECT_EQ(phantom->GetCollisionFilterInfo(), static_cast<uint32_t>(CollisionLayers::NontraversableCheck));
    EXPECT_EQ(phantom->GetProperty(OwnerEntityProperty).GetPointer(), HandleOf(walker));
    ASSERT_EQ(phantom->GetShape()->GetType(), kit::ShapeType::Box);
    // The box comes from the model's bounds, while the body uses the capsule from the physics
    // asset.
    const kit::Vector4 half = static_cast<const kit::BoxShape*>(phantom->GetShape())->GetHalfExtents();
    EXPECT_FLOAT_EQ(half.x, Radius);
    EXPECT_FLOAT_EQ(half.y, ProxyHeight);
    // At the proxy offset itself, not at the character.
    EXPECT_FLOAT_EQ(phantom->GetTransform().m_translation.y, ProxyHeight);
    EXPECT_FLOAT_EQ(phantom->GetTransform().m_translation.x, 0.0f);
    EXPECT_EQ(world->GetNumPhantoms(), phantomsBefore + 1);

    // The walker, its body and its phantom must not be used after this; only the world's count is
    // read.
    RemoveEntity(walker);
    EXPECT_EQ(world->GetNumPhantoms(), phantomsBefore);
}

TEST_F(GroundCharacterBodyTest, ReleaseSkipsWhatIsOutOfTheWorldAlready)
{
    kit::World* world = GetPhysicsWorldManager()->GetWorld();
    const int32_t phantomsBefore = world->GetNumPhantoms();
    Walker w;
    GroundCharacterEntity* walker = AddWalker(w);
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(walker->GetProxyPhantom(), nullptr);
    // Takes the phantom out behind the character's back, so the release at the end finds it
    // without a world.
    world->RemovePhantom(walker->GetProxyPhantom());
    walker->Enable(true);
    walker->Enable(false);
    // Disabling takes the body out of the world but does not destroy it, so it can still be asked.
    EXPECT_EQ(BodyOf(walker)->GetWorld(), nullptr);
    // A second removal of a body that is already out has to do nothing.
    walker->RemoveCharacterBodyFromWorld();
    RemoveEntity(walker);
    // The phantom was taken out once by hand; the release must not take it out again, or the count
    // would fall below the start.
    EXPECT_EQ(world->GetNumPhantoms(), phantomsBefore);
}

TEST_F(GroundCharacterBodyTest, EnablingMovesTheBodyAndTheStepSubscription)
{
    Walker w;
    // High above anything else, so no contact changes the body's position or speed.
    w.position = Vector(0.0f, 10.0f, 0.0f, 1.0f);
    GroundCharacterEntity* walker = AddWalker(w);
    ASSERT_NE(walker, nullptr);
    walker->Enable(true);
    kit::RigidBody* body = BodyOf(walker);
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->GetWorld(), nullptr);
    EXPECT_TRUE(walker->IsPreTickPhysicsSubscribed());

    walker->Enable(false);
    EXPECT_EQ(body->GetWorld(), nullptr);
    EXPECT_FALSE(walker->IsPreTickPhysicsSubscribed());
    // Unsubscribed: gameplay's move is not taken up by a step.
    Walk({walker}, Vector(1.0f, 0.0f, 0.0f, 0.0f), 1);
    // The frame did send its event, but the walker was not subscribed, so the body is still at x =
    // 0.
    EXPECT_FLOAT_EQ(body->GetPosition().x, 0.0f);

    walker->Enable(true);
    EXPECT_NE(body->GetWorld(), nullptr);
    EXPECT_TRUE(walker->IsPreTickPhysicsSubscribed());
    // Coming back into the world must not turn the untaken move of 1 into a speed.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 0.0f);
    // Out of the world during a step, the body goes to the proposed matrix, still.
    walker->RemoveCharacterBodyFromWorld();
    Matrix moved = Matrix::Identity;
    moved.SetTranslationFromVector(Vector(4.0f, 10.0f, 0.0f, 1.0f));
    walker->SetProposedWorldMatrix(moved);
    // A speed is set first so that the zero read after the step shows it was cleared.
    body->SetLinearVelocity({1.0f, 2.0f, 3.0f, 0.0f});
    // Called directly, so no world step comes between the placement and the checks.
    walker->PreTickPhysics(Step);
    EXPECT_FLOAT_EQ(body->GetPosition().x, 4.0f);
    // The proposed height is that of the feet; the body sits the proxy offset above it.
    EXPECT_FLOAT_EQ(body->GetPosition().y, 10.0f + ProxyHeight);
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 0.0f);

    // A teleport places the body as well.
    Matrix target = Matrix::Identity;
    target.SetTranslationFromVector(Vector(-6.0f, 1.0f, 2.0f, 1.0f));
    // No step is needed after this: the body is at the new place as soon as the call returns.
    walker->Reset(target, false);
    EXPECT_FLOAT_EQ(body->GetPosition().x, -6.0f);
    EXPECT_FLOAT_EQ(body->GetPosition().y, 1.0f + ProxyHeight);
    EXPECT_FLOAT_EQ(body->GetPosition().z, 2.0f);
}

// Each case looks at the velocity asked of the body right after PreTickPhysics, before the world
// is stepped.
TEST_F(GroundCharacterBodyTest, OneStepsVelocityRequestAndGravityAlignment)
{
    struct Case
    {
        const char* name;
        Vector gravity;
        float mass; // 0: the record has no "Mass"
        // With the lock on, the step neither turns the character nor adds gravity; the proposed
        // move still counts.
        bool locked;
        // After one step of a proposed move of (0.1, 0, 0) from a still body in the air (not
        // checked when NaN):
        float velocityX;
        float velocityY; // only upward requests show in the air
        Vector up; // the proposed matrix's up row
        float dt = Step;
    };
    // Gravity along -x asks for an up of +x. One step mixes 0.0433 of that with 0.9567 of the old
    // up, and bringing the sum back to unit length gives about (0.045, 0.999).
    const float turned = 0.043333333f / std::sqrt(0.043333333f * 0.043333333f + 0.956666667f * 0.956666667f);
    const float kept = 0.956666667f / std::sqrt(0.043333333f * 0.043333333f + 0.956666667f * 0.956666667f);
    // The move of 0.1 in 1/30 s is the 3.0 expected in x. With gravity upward the wanted up is
    // straight down, and the mix of 0.9567 and -0.0433 still points up once normalised, so the up
    // row reads (0, 1, 0) although the character is turning.
    const Case cases[] = {
        {"aligned, not falling: the displacement only", Vector(0.0f, -9.8f, 0.0f, 0.0f), 80.0f, false, 3.0f, 0.0f,
         Vector(0.0f, 1.0f, 0.0f, 0.0f)},
        {"zero gravity: up kept, no impulse", Vector::ZeroVector, 80.0f, false, 3.0f, 0.0f,
         Vector(0.0f, 1.0f, 0.0f, 0.0f)},
        {"gravity upward: turns toward it and pushes", Vector(0.0f, 9.8f, 0.0f, 0.0f), 80.0f, false, 3.0f, 9.8f,
         Vector(0.0f, 1.0f, 0.0f, 0.0f)},
        {"gravity along x: a step of the turn", Vector(-9.8f, 0.0f, 0.0f, 0.0f), 80.0f, false, NAN, 0.0f,
         Vector(turned, kept, 0.0f, 0.0f)},
        {"rigid-body lock: no turn, no impulse", Vector(0.0f, 9.8f, 0.0f, 0.0f), 80.0f, true, 3.0f, 0.0f,
         Vector(0.0f, 1.0f, 0.0f, 0.0f)},
        {"no mass: no impulse", Vector(0.0f, 9.8f, 0.0f, 0.0f), 0.0f, false, 3.0f, 0.0f,
         Vector(0.0f, 1.0f, 0.0f, 0.0f)},
        {"no time step: no request", Vector(0.0f, 9.8f, 0.0f, 0.0f), 80.0f, false, 0.0f, 0.0f,
         Vector(0.0f, 1.0f, 0.0f, 0.0f), 0.0f},
    };
    for (const Case& c : cases) {
        Walker w;
        w.position = Vector(0.0f, 50.0f, 0.0f, 1.0f);
        // The body weighs 1 while the record says 80 or nothing, which keeps the two masses apart.
        w.physics = "Light";
        w.gravity = c.gravity;
        w.mass = c.mass;
        GroundCharacterEntity* walker = AddWalker(w);
        ASSERT_NE(walker, nullptr) << c.name;
        // Has to be set before PreTickPhysics, which reads it.
        walker->SetRigidBodyLock(c.locked);
        Matrix proposed;
        walker->GetProposedWorldMatrix(proposed);
        proposed.SetTranslationFromVector(Vector::Sum(proposed.GetTranslation(), Vector(0.1f, 0.0f, 0.0f, 0.0f)));
        walker->SetProposedWorldMatrix(proposed);
        walker->PreTickPhysics(c.dt);
        const kit::Vector4 v = walker->GetCharacterBody()->GetLinearVelocity();
        // For gravity along x only the turn is compared; its velocity is merely checked to be
        // finite.
        if (!std::isnan(c.velocityX)) {
            EXPECT_NEAR(v.x, c.velocityX, 1e-3f) << c.name;
            EXPECT_NEAR(v.y, c.velocityY, 1e-3f) << c.name;
        }
        // Covers zero gravity, which has no direction to normalise, and a zero time step, by which
        // the move cannot be divided.
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.name;
        // Read again because the step rewrites the matrix: the up row may have turned, and the
        // move has gone into the velocity, leaving the translation at the body.
        walker->GetProposedWorldMatrix(proposed);
        EXPECT_NEAR(proposed.GetUp().x, c.up.x, 1e-4f) << c.name;
        EXPECT_NEAR(proposed.GetUp().y, c.up.y, 1e-4f) << c.name;
        // Before the step the proposed translation is where the body is.
        if (!std::isnan(c.velocityX)) {
            EXPECT_NEAR(proposed.GetTranslation().x, 0.0f, 1e-5f) << c.name;
        }
        // The step uses up the impulse, so nothing is carried over and counted twice.
        EXPECT_EQ(walker->GetAccumulatedImpulse().LengthSquared(), 0.0f) << c.name;
        // The next case starts with a fresh walker under the same id.
        RemoveEntity(walker);
    }
}

TEST_F(GroundCharacterBodyTest, ASleepingAIDoesNothingInTheStep)
{
    Walker w;
    w.position = Vector(0.0f, 50.0f, 0.0f, 1.0f);
    w.player = "AI";
    // An AI with an activation distance starts out inactive here; the ASSERT below makes sure of
    // it, or the rest would prove nothing.
    w.activationDistance = 10.0f;
    GroundCharacterEntity* walker = AddWalker(w);
    ASSERT_NE(walker, nullptr);
    ASSERT_FALSE(walker->IsAIActive());
    walker->AddImpulse(Vector(5.0f, 0.0f, 0.0f, 0.0f));
    Matrix proposed;
    walker->GetProposedWorldMatrix(proposed);
    proposed.SetTranslationFromVector(Vector(1.0f, 50.0f, 0.0f, 1.0f));
    walker->SetProposedWorldMatrix(proposed);
    walker->PreTickPhysics(Step);
    EXPECT_FLOAT_EQ(walker->GetCharacterBody()->GetLinearVelocity().x, 0.0f);
    // The impulse is kept, not spent or dropped.
    EXPECT_FLOAT_EQ(walker->GetAccumulatedImpulse().x, 5.0f);
    // The proposed move also stays as gameplay wrote it, instead of being set back to the body's
    // place as for an active character.
    EXPECT_FLOAT_EQ(Proposed(*walker).x, 1.0f);
}

TEST_F(GroundCharacterBodyTest, ACharacterWithoutAPhysicsAssetHasNoBody)
{
    Walker w;
    w.physics = "";
    GroundCharacterEntity* walker = AddWalker(w);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->GetCharacterBody(), nullptr);
    EXPECT_EQ(walker->GetProxyPhantom(), nullptr);
    // Enabling and disabling have to cope with having no body to move in or out of the world.
    walker->Enable(false);
    walker->Enable(true);
    Walk({walker}, Vector(0.1f, 0.0f, 0.0f, 0.0f), 2);
    // Without a body there is nothing to ask for a velocity, and the answer is zero.
    const Vector v = walker->GetLinearVelocity();
    EXPECT_EQ(v.x, 0.0f);
    // Gameplay's moves stand as they are.
    EXPECT_NEAR(Position(*walker).x, 0.2f, 1e-5f);
}

TEST_F(GroundCharacterBodyTest, TheGroundProbeSettlesOnTheFloorBelowWithinReach)
{
    Walker w;
    w.position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    GroundCharacterEntity* walker = AddWalker(w);
    ASSERT_NE(walker, nullptr);
    // The probe goes by the character's traversable layers, and the slabs are on this one.
    walker->SetTraversableLayerString("EnvironmentFixed");
    // Out of the way of the rays.
    walker->RemoveCharacterBodyFromWorld();
    // The top face is at -2, so a walker settled on it stands at -2 + 0.25 = -1.75.
    const Vector level = AddSlope(0.0f, Vector(0.0f, -2.0f, 0.0f, 1.0f));
    (void)level;
    // 100 away along x, well clear of the level slab, which reaches only 30 to each side.
    const Vector tilted = AddSlope(30.0f, Vector(100.0f, -1.0f, 0.0f, 1.0f));
    const float standHeight = walker->GetStandHeight();

    struct Case
    {
        const char* name;
        Vector from;
        Vector position;
        Vector up;
    };
    // The level floor is 3 below the start in the first case and is found, but 4 below in the
    // third and is not. In the second the start is 1.5 under the top face, so a ray going down
    // from there cannot meet it. On the slope the character is raised straight up by the stand
    // height, not along the normal, so x stays at 100.
    const Case cases[] = {
        {"floor within the first ray", Vector(2.0f, 1.0f, 0.0f, 1.0f), Vector(2.0f, -2.0f + standHeight, 0.0f, 1.0f),
         Vector(0.0f, 1.0f, 0.0f, 0.0f)},
        {"floor above: the second ray from higher up", Vector(2.0f, -3.5f, 0.0f, 1.0f),
         Vector(2.0f, -2.0f + standHeight, 0.0f, 1.0f), Vector(0.0f, 1.0f, 0.0f, 0.0f)},
        {"floor out of reach: position and up kept", Vector(2.0f, 2.0f, 0.0f, 1.0f), Vector(2.0f, 2.0f, 0.0f, 1.0f),
         Vector(0.0f, 1.0f, 0.0f, 0.0f)},
        {"a slope turns the up to its normal", Vector(100.0f, 0.0f, 0.0f, 1.0f),
         Vector(100.0f, -1.0f + standHeight, 0.0f, 1.0f), tilted},
    };
    for (const Case& c : cases) {
        Matrix m = Matrix::Identity;
        m.SetTranslationFromVector(c.from);
        // Takes the matrix by itself and returns the settled one; the walker's own matrices are
        // not what is probed here.
        const Matrix ground = CharacterEntity::ProbeGround(walker, m);
        const Vector at = ground.GetTranslation();
        EXPECT_NEAR(at.x, c.position.x, 1e-3f) << c.name;
        EXPECT_NEAR(at.y, c.position.y, 1e-3f) << c.name;
        EXPECT_NEAR(at.z, c.position.z, 1e-3f) << c.name;
        // On the slope the up row has to equal the slab's normal, about (-0.5, 0.866).
        EXPECT_NEAR(ground.GetUp().x, c.up.x, 1e-3f) << c.name;
        EXPECT_NEAR(ground.GetUp().y, c.up.y, 1e-3f) << c.name;
        // The heading stays: right row unchanged for a level floor, look orthogonal to up.
        EXPECT_NEAR(Vector::Dot(ground.GetLook(), ground.GetUp()), 0.0f, 1e-4f) << c.name;
        // The characters start unturned, and the slab tilts only about z, so the right row must
        // gain no z part.
        EXPECT_NEAR(ground.GetRight().z, 0.0f, 1e-4f) << c.name;
    }

    // The anim trees settle the walker from its proposed matrix through the probe.
    Matrix above = Matrix::Identity;
    above.SetTranslationFromVector(Vector(2.0f, 1.0f, 0.0f, 1.0f));
    // Only the proposed matrix is moved above the floor; no frame is run, so a settled height of
    // -1.75 shows that the service started from it.
    walker->SetProposedWorldMatrix(above);
    Matrix settled;
    ASSERT_TRUE(AnimTreeOwnerServices::Instance().ProbeGround(*walker, settled));
    EXPECT_NEAR(settled.GetTranslation().y, -2.0f + standHeight, 1e-3f);

    // Another kind of character has no ground to stand on.
    CharacterEntity* other = AddCharacter("Other", GroundCharacterBodyOtherId, Vector(2.0f, 1.0f, 0.0f, 1.0f), nullptr);
    ASSERT_NE(other, nullptr);
    // The floor is within reach from here, as the first case showed, so an unchanged height of 1
    // comes from the kind of character.
    Matrix m = Matrix::Identity;
    m.SetTranslationFromVector(Vector(2.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(CharacterEntity::ProbeGround(other, m).GetTranslation().y, 1.0f);
    // Without a character the matrix comes back as given.
    EXPECT_FLOAT_EQ(CharacterEntity::ProbeGround(nullptr, m).GetTranslation().y, 1.0f);
    // The service tells its caller that there is no ground, where the plain probe just returns its
    // input.
    EXPECT_FALSE(AnimTreeOwnerServices::Instance().ProbeGround(*other, settled));
}

} // namespace
