/*
 * Drives a capsule-shaped character over a fixed slab and checks walking, sliding, landing and the
 * limits on how fast it may change its velocity. The fixture builds the world. A test then calls
 * AddSlope, which sets the surface normal, and AddCharacter, which places the capsule by that
 * normal, so the order matters. Walk then repeats a velocity request and a world step. Tests that
 * loop over cases rebuild the world for each one.
 */
#include "KitRef.h"

#include "platform/physics/Body.h"
#include "platform/physics/Character.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace platform::kit;

constexpr float Step = 1.0f / 30.0f;
constexpr float Radius = 0.4f;
constexpr float HalfHeight = 0.5f;

class KitCharacterTest : public ::testing::Test {
protected:
    // Also called directly by the tests that loop over cases, to replace the world with an empty
    // one.
    void SetUp() override
    {
        m_world = KitRef<World>(World::Create(WorldCinfo{}));
        m_capsule = KitRef<CapsuleShape>(
            CapsuleShape::Create({0.0f, -HalfHeight, 0.0f, 0.0f}, {0.0f, HalfHeight, 0.0f, 0.0f}, Radius));
    }

    // A fixed slab whose top face rises at the angle along +x and passes through the origin.
    void AddSlope(float degrees)
    {
        const float angle = degrees * 3.14159265f / 180.0f;
        // The upward normal of a surface rising along +x: at 30 degrees it is (-0.5, 0.866).
        m_normal = {-std::sin(angle), std::cos(angle), 0.0f, 0.0f};
        m_slab = KitRef<BoxShape>(BoxShape::Create({30.0f, 0.5f, 4.0f, 0.0f}, 0.01f));
        RigidBodyCinfo info;
        info.m_shape = m_slab.Get();
        info.m_motionType = MotionType::Fixed;
        // The centre lies half the slab's thickness below the surface, measured along the normal.
        // At 30 degrees that is (0.25, -0.433), which puts the top face through the origin.
        info.m_position = {-m_normal.x * 0.5f, -m_normal.y * 0.5f, 0.0f, 0.0f};
        // A quaternion turning about z takes half the angle: 30 degrees gives z = sin 15 = 0.259
        // and w = cos 15 = 0.966.
        info.m_rotation = {0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)};
        info.m_friction = 1.0f;
        RigidBody* body = RigidBody::Create(info);
        m_world->AddEntity(body);
        // The world keeps the body alive from here on, so the reference from Create can go.
        body->RemoveReference();
    }

    // A character whose lower end touches the slope's surface at the origin, or at height.
    CharacterRigidBody* AddCharacter(float mass = 80.0f, float height = 0.0f)
    {
        CharacterRigidBodyCinfo info;
        info.m_shape = m_capsule.Get();
        info.m_mass = mass;
        // The centre of the capsule's lower cap sits one radius from the surface along the normal,
        // and the body's centre HalfHeight above that. On level ground y is 0.4 + 0.5 = 0.9; at 30
        // degrees the position is (-0.2, 0.846).
        info.m_position = {m_normal.x * Radius, m_normal.y * Radius + HalfHeight + height, 0.0f, 0.0f};
        m_character = KitRef<CharacterRigidBody>(CharacterRigidBody::Create(info));
        m_world->AddEntity(m_character->GetRigidBody());
        // The fixture keeps the reference; the pointer is good until m_character is reset or
        // replaced.
        return m_character.Get();
    }

    // The request is made anew before every step, as a controller would do each frame. A zero
    // velocity asks the character to stand still, which is not the same as leaving it alone.
    void Walk(const Vector4& velocity, int steps)
    {
        for (int i = 0; i < steps; ++i) {
            m_character->SetLinearVelocity(velocity, Step);
            m_world->StepDeltaTime(Step);
        }
    }

    // Members are destroyed in reverse order, so the character goes before the world, as in the
    // explicit resets below.
    KitRef<World> m_world;
    KitRef<CapsuleShape> m_capsule;
    KitRef<BoxShape> m_slab;
    KitRef<CharacterRigidBody> m_character;
    Vector4 m_normal{0.0f, 1.0f, 0.0f, 0.0f};
};

TEST_F(KitCharacterTest, WalksUpSlopesUpToItsMaximumSlopeOnly)
{
    struct Case
    {
        float degrees;
        bool climbs;
    };
    // Level ground counts as not climbing because there is nothing to rise on. 50 and 70 degrees
    // lie on either side of the steepest slope the character can walk.
    const Case cases[] = {{0.0f, false}, {30.0f, true}, {50.0f, true}, {70.0f, false}};
    for (const Case& c : cases) {
        SetUp();
        AddSlope(c.degrees);
        CharacterRigidBody* character = AddCharacter();
        // Lets the contact settle, so that the start position is not measured during the first
        // adjustment.
        Walk({}, 10);
        const Vector4 start = character->GetPosition();
        // 60 steps of 1/30 s are two seconds.
        Walk({2.0f, 0.0f, 0.0f, 0.0f}, 60);
        const Vector4 end = character->GetPosition();
        const float rise = end.y - start.y;
        if (c.climbs) {
            // Two seconds at 2 along the level, lifted onto the slope.
            EXPECT_NEAR(end.x - start.x, 4.0f, 0.5f) << c.degrees;
            // Rise is the level distance times the tangent: about 2.31 at 30 degrees and 4.77 at
            // 50.
            EXPECT_NEAR(rise, 4.0f * std::tan(c.degrees * 3.14159265f / 180.0f), 0.6f) << c.degrees;
            EXPECT_EQ(character->GetSupportState(), CharacterSupportState::Supported) << c.degrees;
        } else {
            EXPECT_LT(rise, 0.05f) << c.degrees;
        }
        // Released before the world, and before the next SetUp replaces it.
        m_character.Reset();
        m_world.Reset();
    }
}

TEST_F(KitCharacterTest, SlidesOffASteepSlopeWithoutGainingGround)
{
    AddSlope(70.0f);
    CharacterRigidBody* character = AddCharacter();
    const Vector4 start = character->GetPosition();
    // The request points uphill for a second, yet the character must end lower and further back
    // than it began.
    Walk({2.0f, 0.0f, 0.0f, 0.0f}, 30);
    EXPECT_LT(character->GetPosition().x, start.x);
    EXPECT_LT(character->GetPosition().y, start.y);
    EXPECT_NE(character->GetSupportState(), CharacterSupportState::Supported);
}

TEST_F(KitCharacterTest, LandsAndStandsStill)
{
    AddSlope(0.0f);
    CharacterRigidBody* character = AddCharacter(80.0f, 3.0f);
    EXPECT_EQ(character->GetSupportState(), CharacterSupportState::Unsupported);
    // Two seconds, enough to fall the height of 3 and come to rest.
    Walk({}, 60);
    const float resting = Radius + HalfHeight;
    EXPECT_NEAR(character->GetPosition().y, resting, 0.05f);
    EXPECT_EQ(character->GetSupportState(), CharacterSupportState::Supported);
    const Vector4 landed = character->GetPosition();
    Walk({}, 90);
    // Far tighter than the 0.05 allowed for landing: where it comes to rest may vary a little, but
    // over the next three seconds it must not drift.
    EXPECT_NEAR(character->GetPosition().x, landed.x, 1e-3f);
    EXPECT_NEAR(character->GetPosition().y, landed.y, 1e-3f);
    EXPECT_NEAR(character->GetLinearVelocity().y, 0.0f, 1e-3f);
}

TEST_F(KitCharacterTest, StandsOnAWalkableSlopeWithoutCreepingDown)
{
    AddSlope(30.0f);
    CharacterRigidBody* character = AddCharacter();
    Walk({}, 10);
    const Vector4 settled = character->GetPosition();
    // Three more seconds of asking for no movement on the incline; sliding would add up to more
    // than 0.01 by then.
    Walk({}, 90);
    EXPECT_NEAR(character->GetPosition().x, settled.x, 0.01f);
    EXPECT_NEAR(character->GetPosition().y, settled.y, 0.01f);
}

TEST_F(KitCharacterTest, VelocityRequestsAreBoundByTheMaximumForceAndGravityInTheAir)
{
    struct Case
    {
        const char* name;
        float mass;
        // At 3 the capsule is clear of the ground, at 0 it touches it.
        float height;
        Vector4 request;
        Vector4 expected;
        float step = Step;
    };
    // One request on a body at rest: the change is at most 1000 x (1/30) / mass.
    const Case cases[] = {
        {"light body on the ground", 10.0f, 0.0f, {3.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f, 0.0f}},
        {"heavy body on the ground", 1000.0f, 0.0f, {3.0f, 0.0f, 0.0f, 0.0f}, {1.0f / 30.0f, 0.0f, 0.0f, 0.0f}},
        {"pushing down into the ground", 80.0f, 0.0f, {0.0f, -5.0f, 0.0f, 0.0f}, {}},
        {"jumping off the ground", 10.0f, 0.0f, {0.0f, 3.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f, 0.0f}},
        {"no push down in the air", 10.0f, 3.0f, {1.0f, -5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"no time step", 80.0f, 0.0f, {3.0f, 0.0f, 0.0f, 0.0f}, {}, 0.0f},
    };
    // With the bound above, 10 of mass may change by 3.33 and reaches the full 3, while 1000 gets
    // no further than 0.033. A downward request has no effect on the ground or in the air, and a
    // step of zero leaves no room for change.
    for (const Case& c : cases) {
        SetUp();
        AddSlope(0.0f);
        CharacterRigidBody* character = AddCharacter(c.mass, c.height);
        // One step lets the world find the contact with the ground. The speed gained in it is then
        // cleared, so that what is measured comes from the request alone.
        m_world->StepDeltaTime(Step);
        character->GetRigidBody()->SetLinearVelocity({});
        character->SetLinearVelocity(c.request, c.step);
        const Vector4 v = character->GetLinearVelocity();
        EXPECT_NEAR(v.x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(v.y, c.expected.y, 1e-4f) << c.name;
        EXPECT_NEAR(v.z, c.expected.z, 1e-4f) << c.name;
        m_character.Reset();
        m_world.Reset();
    }
}

TEST_F(KitCharacterTest, CreateWithoutAShapeFails)
{
    // The default description has no shape, and Create answers with null.
    EXPECT_EQ(CharacterRigidBody::Create(CharacterRigidBodyCinfo{}), nullptr);
}

} // namespace
