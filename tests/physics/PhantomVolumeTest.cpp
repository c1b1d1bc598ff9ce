/*
 * Tests PhantomVolume, a box-shaped sensor that reports which entities overlap it, inside the
 * physics world the base fixture creates. One test follows a volume's life: create it from a
 * matrix and a size, move it, add it to the world, release its bodies. The other surrounds a
 * volume with stub entities that differ in layer, distance and body count, then compares the list
 * of overlaps with the entity handles expected. A volume finds nothing until AddToWorld has been
 * called, so each test makes that call itself after Create.
 */
#include "PhysicsTestFixture.h"

#include "physics/PhantomVolume.h"
#include "platform/physics/Phantoms.h"

#include <algorithm>

namespace {

using namespace physicstest;
namespace kit = platform::kit;

class PhantomVolumeTest : public PhysicsTest {
protected:
    void TearDown() override
    {
        // The volume goes first, because the base TearDown resets the manager that owns the world
        // its phantom may still be in.
        m_volume.Release();
        PhysicsTest::TearDown();
    }

    static Matrix At(float x, float y, float z)
    {
        Matrix m = Matrix::Identity;
        m.SetTranslationFromVector(Vector(x, y, z, 1.0f));
        return m;
    }

    // A stub with a system of the given number of unit boxes at the position.
    ModelStub* AddBodies(const char* name, const Vector& at, int bodies, CollisionLayer layer)
    {
        PhysicsAssetWriter writer;
        const uint32_t system = writer.AddSystem(name);
        for (int i = 0; i < bodies; ++i) {
            PhysicsAssetWriter::Body body;
            body.m_name = "Part";
            body.m_shape = writer.AddBox(0.5f, 0.5f, 0.5f, 0.05f);
            writer.AddBody(system, body);
        }
        // Each call takes a new cache key, so no two assets of one test share a key.
        return AddStub(name, at, LoadAsset(writer, m_nextKey++), layer);
    }

    // The array holds untyped pointers; the cast relies on each entry being an EntityHandle.
    // Repeats are copied as they are, so a handle listed twice shows up in the comparison.
    static std::vector<EntityHandle*> Handles(const PointerArray& list)
    {
        std::vector<EntityHandle*> out;
        for (int32_t i = 0; i < list.GetSize(); ++i)
            out.push_back(static_cast<EntityHandle*>(list[i]));
        return out;
    }

    PhantomVolume m_volume;
    uint32_t m_nextKey = 1;
};

TEST_F(PhantomVolumeTest, TheSensorIsAnUnturnedBoxOnTheSensorLayerAroundItsOwner)
{
    ModelStub* craft = AddBodies("Craft", Vector(10.0f, 0.0f, 0.0f, 1.0f), 1, CollisionLayers::CharacterProxy);
    Matrix placed = Matrix::MakeRotationY(0.8f);
    placed.SetTranslationFromVector(Vector(10.0f, 0.0f, 0.0f, 1.0f));
    // The size is the full edge length, centred on the translation: x runs 10 - 10 = 0 to 20, y
    // reaches 40 / 2 = 20, z starts at -60 / 2 = -30. The stray w of 5 must come back as 0, and
    // the rotation of 0.8 must not widen the box.
    kit::AabbPhantom* phantom = m_volume.Create(placed, Vector(20.0f, 40.0f, 60.0f, 5.0f), craft);
    ASSERT_NE(phantom, nullptr);
    EXPECT_EQ(m_volume.GetPrimaryBody(), phantom);
    EXPECT_EQ(m_volume.GetCollisionLayer(), CollisionLayers::Sensor);
    EXPECT_EQ(phantom->GetCollisionFilterInfo(), static_cast<uint32_t>(CollisionLayers::Sensor));
    EXPECT_EQ(phantom->GetProperty(OwnerEntityProperty).GetPointer(), HandleOf(craft));
    EXPECT_EQ(m_volume.GetSize().w, 0.0f);
    EXPECT_EQ(phantom->GetWorld(), nullptr) << "the caller adds it";
    EXPECT_EQ(phantom->GetMin().x, 0.0f);
    EXPECT_EQ(phantom->GetMax().y, 20.0f);
    EXPECT_EQ(phantom->GetMin().z, -30.0f);

    // Turning the owner moves the box but never turns it.
    Matrix turned = Matrix::MakeRotationAxis(Vector::Normalize(MakeVector(1.0f, 1.0f, 0.0f)), 1.1f);
    turned.SetTranslationFromVector(Vector(0.0f, 5.0f, 0.0f, 1.0f));
    m_volume.MoveTo(turned);
    // Around the new centre (0, 5, 0) the same size gives x from -10 to 10 and a lowest y of 5 -
    // 20 = -15. A box that turned with the owner would give other limits.
    EXPECT_EQ(phantom->GetMin().x, -10.0f);
    EXPECT_EQ(phantom->GetMax().x, 10.0f);
    EXPECT_EQ(phantom->GetMin().y, -15.0f);
    Matrix world;
    m_volume.GetWorldMatrix(world);
    EXPECT_EQ(world.m[0][0], 1.0f);
    EXPECT_EQ(world.m[1][1], 1.0f);
    EXPECT_EQ(world.GetTranslation().y, 5.0f);

    m_volume.AddToWorld();
    EXPECT_EQ(phantom->GetWorld(), World());
    m_volume.ReleaseBodies();
    EXPECT_EQ(m_volume.GetPhantom(), nullptr);
    EXPECT_EQ(m_volume.GetPrimaryBody(), nullptr);
    EXPECT_EQ(World()->GetNumPhantoms(), 0);
}

TEST_F(PhantomVolumeTest, OverlapsNameEachOtherEntityOnce)
{
    ModelStub* craft = AddBodies("Craft", Vector(0.0f, 0.0f, 0.0f, 1.0f), 1, CollisionLayers::CharacterProxy);
    ModelStub* pair = AddBodies("Pair", Vector(20.0f, 0.0f, 0.0f, 1.0f), 2, CollisionLayers::EnvironmentCritical);
    ModelStub* single = AddBodies("Single", Vector(-30.0f, 0.0f, 0.0f, 1.0f), 1, CollisionLayers::EnvironmentFixed);
    AddBodies("Trigger", Vector(0.0f, 20.0f, 0.0f, 1.0f), 1, CollisionLayers::Trigger);
    AddBodies("Far", Vector(900.0f, 0.0f, 0.0f, 1.0f), 1, CollisionLayers::EnvironmentCritical);
    // A kit body of no entity inside the box.
    kit::SphereShape* shape = kit::SphereShape::Create(1.0f);
    kit::RigidBodyCinfo info;
    info.m_shape = shape;
    info.m_motionType = kit::MotionType::Fixed;
    info.m_position = {0.0f, -20.0f, 0.0f, 0.0f};
    info.m_collisionFilterInfo = CollisionLayers::EnvironmentCritical;
    kit::RigidBody* loose = kit::RigidBody::Create(info);
    World()->AddEntity(loose);
    loose->RemoveReference();
    shape->RemoveReference();

    // An edge of 100 reaches 50 each way, so the bodies at 20, -30 and -20 lie inside and the one
    // at 900 does not.
    m_volume.Create(At(0.0f, 0.0f, 0.0f), Vector(100.0f, 100.0f, 100.0f, 0.0f), craft);
    EXPECT_EQ(m_volume.CollectOverlaps().GetSize(), 0) << "in no world";
    m_volume.AddToWorld();
    std::vector<EntityHandle*> seen = Handles(m_volume.CollectOverlaps());
    // Overlaps come in no promised order, so both lists are sorted by pointer. Pair has two bodies
    // in the box, and a second entry for it would make the lists differ.
    std::sort(seen.begin(), seen.end());
    std::vector<EntityHandle*> expected = {HandleOf(pair), HandleOf(single)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << "the owner, the trigger layer, the far box and the loose body are left out";

    // A volume without an owner leaves nothing out.
    PhantomVolume ownerless;
    // This box reaches only 5 units each way, which leaves the craft at the origin as the one body
    // inside.
    ownerless.Create(At(0.0f, 0.0f, 0.0f), Vector(10.0f, 10.0f, 10.0f, 0.0f), nullptr);
    ownerless.AddToWorld();
    EXPECT_EQ(Handles(ownerless.CollectOverlaps()), (std::vector<EntityHandle*>{HandleOf(craft)}));
    ownerless.RemoveFromWorld();
    // Leaving the world must also empty the stored list, not just stop new overlaps.
    EXPECT_EQ(ownerless.GetOverlaps().GetSize(), 0);
    ownerless.Release();
}

} // namespace
