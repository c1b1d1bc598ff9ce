/*
 * Fires projectiles of the linear, hitscan, parabolic and simulated kinds through
 * ProjectileManagerEntity and checks how they fly, hit and end. A test describes a type, hands it
 * to a new manager, places hulls on the path and calls FireProjectile. Hitscan shots are settled
 * inside that call, while the flying kinds need Frame, or PreTickPhysics and a world step, to move
 * on. Results are read from recorded event blocks, the fake sound service and the pool slots. A
 * few tests skip the flight and call the homing, impact frame and aim calculations directly.
 */
#include "tests/gameplay/ProjectileTestSupport.h"

#include "core/Registry.h"
#include "core/RegistryValue.h"
#include "physics/CollisionLayers.h"
#include "physics/PhysicsSystemObject.h"
#include "platform/physics/Body.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"
#include "render/RenderCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Points carry w = 1, while directions, velocities and gravity carry w = 0, here and in the tests
// below.
const Vector Origin(0.0f, 0.0f, 0.0f, 1.0f);

// Event blocks are raw bytes, so the word is copied out instead of read through a cast pointer,
// which could break alignment and aliasing rules. Nothing checks the range: offset + 4 must not
// exceed the block's size.
uint32_t WordAt(const std::vector<uint8_t>& block, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, block.data() + offset, sizeof(word));
    return word;
}

// Same copy and same precondition as WordAt, with the four bytes taken as a float.
float FloatAt(const std::vector<uint8_t>& block, size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, block.data() + offset, sizeof(value));
    return value;
}

// Records each hit and the shot its token names while the hit is delivered.
class HitRecorder : public BlockRecorder {
public:
    void Invoke(const EventPayload& payload) override
    {
        // The base call must come first: it appends the block that m_blocks.back() reads on the
        // next line.
        BlockRecorder::Invoke(payload);
        // The token has to be resolved here, during delivery, because it stops being live once the
        // shot ends. A test that resolved it after the frame could no longer learn which shot made
        // the hit.
        m_shots.push_back(
            ObjectTokenTable::Instance().ResolveAs<Projectile>(WordAt(m_blocks.back(), 4), ObjectType::Projectile));
    }
    // Runs parallel to m_blocks: entry i is the shot named by block i. The pointers lead to pool
    // slots, so they are good for comparing identity, not for asking whether a shot still flies.
    std::vector<const Projectile*> m_shots;
};

class ProjectileFlightTest : public ProjectileTest {
protected:
    // Attaches a new recorder to this entity's own collision event, so hits on other models do not
    // reach it. Tests use that to tell the model that was hit from the one that was passed.
    HitRecorder* RecordHits(Entity* entity)
    {
        auto* recorder = new HitRecorder();
        entity->GetChannel()->FindEvent(ModelEntityChannel::ProjectileCollisionEvent)->AddHandler(recorder);
        return recorder;
    }

    // A simulated ball of 60 m/s with the default hit sound, in a world without gravity.
    ProjectileTypeDesc SimulatedBall()
    {
        // Changes the gravity of the shared world as well as the returned description, so calling
        // this helper affects whatever else the test simulates.
        GetPhysicsWorldManager()->SetWorldGravity(Vector(0.0f, 0.0f, 0.0f, 0.0f));
        ProjectileTypeDesc ball = LinearType("Ball");
        ball.m_simulationType = ProjectileSimulationType_Simulated;
        ball.m_muzzleVelocity = 60.0f;
        ball.m_numHitSounds = 1;
        ball.m_hitSounds[0].m_sound.m_soundAsset = &m_sounds.hitDefault;
        return ball;
    }

    // Frames until the pool has no shot flying, at most the count; the frames run.
    int32_t FlyOut(ProjectileManagerEntity* manager, FlightCharacterEntity* craft, int32_t frames)
    {
        // The pool is checked before each frame and not after the last one. A shot that ends in
        // the final frame therefore still yields the full count, and callers must test for a
        // result strictly below it. Only pool 0, the manager's first type, is watched.
        for (int32_t i = 0; i < frames; ++i) {
            if (Flying(manager, 0).empty())
                return i;
            Frame(craft != nullptr ? std::vector<FlightCharacterEntity*>{craft}
                                   : std::vector<FlightCharacterEntity*>{});
        }
        return frames;
    }
};

// Projectile rays pass character proxies: the shooters here are models with a fixed body.
TEST_F(ProjectileFlightTest, ALinearShotFromInsideOrBehindItsShooterHitsTheHullNotTheShooter)
{
    // At z = 0 the shot starts inside the ship, at z = -5 behind it, so it has to cross the whole
    // body. Each pass builds and removes its own entities, since leftovers from the first would
    // stand in the way of the second.
    for (const float z : {0.0f, -5.0f}) {
        SCOPED_TRACE(z);
        ProjectileManagerEntity* manager = AddManager("Weapons", {LinearType("Gun")});
        ModelEntity* ship = AddHull("Ship", Origin);
        ModelEntity* hull = AddHull("Hull", Vector(0.0f, 0.0f, 40.0f, 1.0f));
        HitRecorder* hullHits = RecordHits(hull);
        BlockRecorder* shipHits = RecordHits(ship);
        const Matrix muzzle = MuzzleAt(Vector(0.0f, 0.0f, z, 1.0f));
        ASSERT_TRUE(manager->FireProjectile("Gun", &muzzle, 0, HandleOf(ship), nullptr, nullptr, 0.0f));
        // The slot is fetched while the shot is still flying. It stays readable after the shot
        // retires, which the checks on its body below depend on, but only until the manager is
        // removed.
        const Projectile* shot = Newest(manager, 0);
        EXPECT_LT(FlyOut(manager, nullptr, 10), 10);
        EXPECT_TRUE(shipHits->m_blocks.empty());
        // An assertion rather than an expectation, because the following lines index the first
        // block and the first shot.
        ASSERT_EQ(hullHits->m_blocks.size(), 1u);
        EXPECT_EQ(EntityHandle::FromToken(WordAt(hullHits->m_blocks[0], 0)), HandleOf(hull));
        EXPECT_EQ(hullHits->m_shots[0], shot);
        EXPECT_FALSE(ObjectTokenTable::Instance().IsLive(WordAt(hullHits->m_blocks[0], 4)))
            << "the shot's token ends with it";
        // The hull's near face lies 2 in front of its centre, so a centre at z = 40 gives a hit at
        // 38. The other tests rely on the same 2.
        EXPECT_NEAR(FloatAt(hullHits->m_blocks[0], 16), 38.0f, 0.05f) << "the hit point's z";
        EXPECT_EQ(shot->m_body->GetWorld(), nullptr) << "retired";
        RemoveEntity(hull);
        RemoveEntity(ship);
        RemoveEntity(manager);
    }
}

// A shot ends at its first counted hit: one event per shot, however many models lie on its way
// and however it flies through the frames.
TEST_F(ProjectileFlightTest, AShotSendsItsHitOnceToTheFirstModelOnItsWay)
{
    ProjectileManagerEntity* manager = AddManager("Weapons", {LinearType("Gun")});
    // The near faces lie at z = 38 and 41, only 3 apart. The same type covers 38 within nine
    // frames in the test above, more than 4 a frame, so one step can reach both hulls and must
    // still pick the first.
    ModelEntity* near = AddHull("Near", Vector(0.0f, 0.0f, 40.0f, 1.0f));
    ModelEntity* far = AddHull("Far", Vector(0.0f, 0.0f, 43.0f, 1.0f));
    BlockRecorder* nearHits = RecordHits(near);
    BlockRecorder* farHits = RecordHits(far);
    const Matrix muzzle = MuzzleAt(Origin);
    ASSERT_TRUE(manager->FireProjectile("Gun", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f));
    // The frames run on past the hit, so a shot that lived on and reported again, or went through
    // to the far hull, would be noticed.
    for (int32_t frame = 0; frame < 20; ++frame) {
        Frame({});
        EXPECT_LE(nearHits->m_blocks.size(), 1u) << "frame " << frame;
    }
    EXPECT_EQ(nearHits->m_blocks.size(), 1u);
    EXPECT_TRUE(farHits->m_blocks.empty());
}

// Hitscan needs no Frame call: the hit event, the end point written to aim and the release of the
// slot have all happened when FireProjectile returns. The ray starts at z = -5, behind the ship,
// and its first valid stop is the hull's near face at 30 - 2 = 28.
TEST_F(ProjectileFlightTest, AHitscanRayPassesThroughItsShooter)
{
    ProjectileTypeDesc ray = LinearType("Ray");
    ray.m_simulationType = ProjectileSimulationType_Hitscan;
    ray.m_MaxTravelDistance = 60.0f;
    ProjectileManagerEntity* manager = AddManager("Weapons", {ray});
    ModelEntity* ship = AddHull("Ship", Origin);
    ModelEntity* hull = AddHull("Hull", Vector(0.0f, 0.0f, 30.0f, 1.0f));
    HitRecorder* hullHits = RecordHits(hull);
    BlockRecorder* shipHits = RecordHits(ship);
    const Matrix muzzle = MuzzleAt(Vector(0.0f, 0.0f, -5.0f, 1.0f));
    Vector aim = Vector::ZeroVector;
    EXPECT_TRUE(manager->FireProjectile("Ray", &muzzle, 0, HandleOf(ship), &aim, nullptr, 0.0f));
    EXPECT_NEAR(aim.z, 28.0f, 0.05f);
    EXPECT_TRUE(shipHits->m_blocks.empty());
    ASSERT_EQ(hullHits->m_blocks.size(), 1u);
    const Projectile* slot = Newest(manager, 0);
    EXPECT_EQ(hullHits->m_shots[0], slot);
    EXPECT_FALSE(ObjectTokenTable::Instance().IsLive(WordAt(hullHits->m_blocks[0], 4)))
        << "the shot's token ends with it";
    EXPECT_FALSE(slot->IsActive()) << "active only during the hit";

    // Without the hull the shot ends at its full range, the 0.5 past each crossing of the
    // shooter taken from it.
    RemoveEntity(hull);
    // With nothing left to hit, the end point is the start plus the range: -5 + 60 = 55. Adding
    // the 0.5 skips on top of the range would overshoot that.
    EXPECT_TRUE(manager->FireProjectile("Ray", &muzzle, 0, HandleOf(ship), &aim, nullptr, 0.0f));
    EXPECT_NEAR(aim.z, 55.0f, 0.05f);
    // Cleared so that the value left by the previous shot cannot be mistaken for a new result.
    aim = Vector::ZeroVector;
    EXPECT_TRUE(manager->FireProjectile("Ray", &muzzle, 0, nullptr, &aim, nullptr, 0.0f));
    EXPECT_NEAR(aim.z, -2.0f, 0.05f) << "someone else's shot stops at the ship";

    // A body no entity owns stops a shot without a shooter too.
    RemoveEntity(ship);
    platform::kit::BoxShape* box = platform::kit::BoxShape::Create({1.0f, 1.0f, 1.0f, 0.0f}, 0.05f);
    platform::kit::RigidBodyCinfo info;
    info.m_shape = box;
    info.m_motionType = platform::kit::MotionType::Fixed;
    info.m_position = {0.0f, 0.0f, 10.0f, 0.0f};
    info.m_collisionFilterInfo = CollisionLayers::EnvironmentFixed;
    platform::kit::RigidBody* wall = platform::kit::RigidBody::Create(info);
    // The test gives up its own reference to the shape once the body has been created with it. The
    // wall's reference is kept until the end, because the body is still needed to take it out of
    // the world.
    box->RemoveReference();
    {
        // The lock covers only the change to the world and is released at the end of this scope,
        // before the ray is fired.
        ScopedPhysicsLock lock;
        lock.GetWorld()->AddEntity(wall);
    }
    EXPECT_TRUE(manager->FireProjectile("Ray", &muzzle, 0, nullptr, &aim, nullptr, 0.0f));
    // The box reaches 1 to each side of z = 10, so its near face is at 9.
    EXPECT_NEAR(aim.z, 9.0f, 0.1f);
    {
        ScopedPhysicsLock lock;
        lock.GetWorld()->RemoveEntity(wall);
    }
    wall->RemoveReference();
}

// Shots of one manager fly across the ray of another's hitscan type in the same world: the
// ray stops at the first shot it meets, as at any body no model owns, and neither manager's
// shots are touched.
TEST_F(ProjectileFlightTest, AHitscanRayStopsAtAnotherManagersShots)
{
    ProjectileTypeDesc ray = LinearType("Ray");
    ray.m_simulationType = ProjectileSimulationType_Hitscan;
    ray.m_MaxTravelDistance = 60.0f;
    ray.m_alwaysPlayHitEffect = 1;
    ray.m_hitEffectsAsset = EmptySystem();
    ProjectileManagerEntity* scanner = AddManager("Scanners", {ray});
    ProjectileTypeDesc slow = LinearType("Slow", 4);
    // Slow enough to stand still for this test: over two frames the shots drift far less than the
    // tolerance, and they drift along x, across the ray.
    slow.m_muzzleVelocity = 0.001f;
    ProjectileManagerEntity* gunner = AddManager("Gunners", {slow});
    // The four shots sit at z = 10, 20, 30 and 40, all on the ray's line, so the end point shows
    // which of them stopped it.
    for (int32_t i = 0; i < 4; ++i) {
        const Matrix muzzle =
            MuzzleAt(Vector(0.0f, 0.0f, 10.0f + 10.0f * static_cast<float>(i), 1.0f), Vector(1.0f, 0.0f, 0.0f, 0.0f));
        ASSERT_TRUE(gunner->FireProjectile("Slow", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f));
    }
    Frame({});
    ASSERT_EQ(Flying(gunner, 0).size(), 4u);
    const Matrix muzzle = MuzzleAt(Origin);
    Vector aim = Vector::ZeroVector;
    EXPECT_TRUE(scanner->FireProjectile("Ray", &muzzle, 0, nullptr, &aim, nullptr, 0.0f));
    // The first shot's centre is at z = 10 and its body reaches 0.25 towards the ray, which gives
    // 9.75.
    EXPECT_NEAR(aim.z, 9.75f, 0.05f) << "the ray ends at the first shot";
    Frame({});
    EXPECT_EQ(Flying(gunner, 0).size(), 4u);
    EXPECT_FALSE(Newest(scanner, 0)->IsActive());
}

// "RenderDebugRays" and "RenderDebugSphere" each draw a hitscan shot's ray; neither set, a
// shot writes no draw command.
TEST_F(ProjectileFlightTest, EitherDebugSwitchDrawsAHitscanRay)
{
    ProjectileTypeDesc ray = LinearType("Ray");
    ray.m_simulationType = ProjectileSimulationType_Hitscan;
    ray.m_MaxTravelDistance = 60.0f;
    ProjectileManagerEntity* manager = AddManager("Weapons", {ray});
    const Matrix muzzle = MuzzleAt(Origin);
    const char* const switches[] = {"RenderDebugRays", "RenderDebugSphere"};
    for (const char* name : switches) {
        RegistryValue* value = GetRegistry().FindValue(ProjectileManagerEntity::DebugKey, name);
        ASSERT_NE(value, nullptr) << name;
        // One cursor value serves both checks: the shot with the switch off must leave it unmoved,
        // so any advance seen afterwards comes from the shot with the switch on.
        const uint32_t before = RenderCommands::GetCursor();
        EXPECT_TRUE(manager->FireProjectile("Ray", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f));
        EXPECT_EQ(RenderCommands::GetCursor(), before) << name;
        value->SetBool(true);
        EXPECT_TRUE(manager->FireProjectile("Ray", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f));
        // Switched off again before the next pass, whose first shot expects both switches to be
        // clear.
        value->SetBool(false);
        EXPECT_GT(RenderCommands::GetCursor(), before) << name;
    }
}

// An entry whose surface equals that of the hit body wins, and the first such entry is taken.
// Without one, the last default entry is used. The default surface is listed twice to tell these
// apart: a default hull plays hitDefault by direct match, while dirt, which has no entry, falls
// back to hitDefault2.
TEST_F(ProjectileFlightTest, TheSurfaceSoundIsTheMaterialsElseTheLastDefault)
{
    ProjectileTypeDesc ray = LinearType("Ray");
    ray.m_simulationType = ProjectileSimulationType_Hitscan;
    ray.m_numHitSounds = 4;
    const std::pair<int32_t, const char*> sounds[] = {{CollisionLayers::SurfaceMetal, &m_sounds.hitMetal},
                                                      {CollisionLayers::SurfaceDefault, &m_sounds.hitDefault},
                                                      {CollisionLayers::SurfaceWater, &m_sounds.hitWater},
                                                      {CollisionLayers::SurfaceDefault, &m_sounds.hitDefault2}};
    for (int32_t i = 0; i < 4; ++i) {
        ray.m_hitSounds[i].m_surface = sounds[i].first;
        // The sounds are told apart by address alone, which is what the check on the played asset
        // compares. The cast is needed because the field takes a pointer to non-const.
        ray.m_hitSounds[i].m_sound.m_soundAsset = const_cast<char*>(sounds[i].second);
    }
    ProjectileManagerEntity* manager = AddManager("Weapons", {ray});
    struct Case
    {
        int32_t surface;
        const char* played;
    };
    const Case cases[] = {
        {CollisionLayers::SurfaceDirt, &m_sounds.hitDefault2},
        {CollisionLayers::SurfaceMetal, &m_sounds.hitMetal},
        {CollisionLayers::SurfaceWater, &m_sounds.hitWater},
        {CollisionLayers::SurfaceDefault, &m_sounds.hitDefault},
    };
    const Matrix muzzle = MuzzleAt(Origin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        ModelEntity* hull = AddHull("Hull", Vector(0.0f, 0.0f, 20.0f, 1.0f), c.surface);
        // Each case counts its own plays, so the list must start empty.
        m_sound.m_played.clear();
        manager->FireProjectile("Ray", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f);
        ASSERT_EQ(m_sound.m_played.size(), 1u);
        EXPECT_EQ(m_sound.m_played[0].asset, c.played);
        EXPECT_NEAR(m_sound.m_played[0].position.z, 18.0f, 0.05f);
        RemoveEntity(hull);
    }
}

// Drives ComputeHomingVelocity directly with a hand-set shot instead of flying it, so age, angle
// and step are exact. The new direction is a blend of the flight direction d and the target
// direction t by a share f, normalized and scaled back to the old speed.
TEST_F(ProjectileFlightTest, HomingTurnsWithinTheConeAndRampsToFullRate)
{
    ProjectileTypeDesc missile = LinearType("Missile");
    missile.m_tracking = true;
    ProjectileManagerEntity* manager = AddManager("Weapons", {missile});
    ModelEntity* hull = AddHull("Hull", Vector(0.0f, 0.0f, 100.0f, 1.0f), 1, false);
    const Matrix muzzle = MuzzleAt(Origin);
    manager->FireProjectile("Missile", &muzzle, 0, nullptr, nullptr, HandleOf(hull), 1.0f);
    Projectile& shot = *manager->GetPool(0)->m_order[0];
    const float delay = missile.m_trackingActivationDelay;
    const float dt = 0.1f;
    const Vector d(0.0f, 0.0f, 1.0f, 0.0f);
    // The target 60 degrees off the flight direction.
    const Vector t(std::sin(1.0471976f), 0.0f, std::cos(1.0471976f), 0.0f);
    struct Case
    {
        float age;
        float f;
    };
    // The share f grows linearly from 0 at the activation delay to 0.25 a third of a second later
    // and then stays there; halfway, after 1/6 s, it is 0.125. At 0.25 the blend is (0.217, 0,
    // 0.875), which at speed 50 becomes about (12.0, 0, 48.5), a turn of roughly 14 degrees.
    for (const Case& c : {Case{delay, 0.0f}, Case{delay + 1.0f / 6.0f, 0.125f}, Case{delay + 1.0f / 3.0f, 0.25f},
                          Case{delay + 2.0f, 0.25f}}) {
        SCOPED_TRACE(c.age);
        shot.m_age = c.age;
        shot.m_velocity = Vector::Scale(d, 50.0f);
        // Placing the shot 80 back from the target along t makes t exactly the direction to the
        // target.
        shot.m_position = Vector::Subtract(Vector(0.0f, 0.0f, 100.0f, 1.0f), Vector::Scale(t, 80.0f));
        shot.m_target = HandleOf(hull);
        const Vector v = manager->ComputeHomingVelocity(shot, dt);
        const Vector expected = Vector::Scale(Vector::Normalize(Vector::Lerp(d, t, c.f)), 50.0f);
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(v, expected, 1e-3f)) << v.x << " " << v.z;
        EXPECT_EQ(shot.m_target, HandleOf(hull));
    }
    // Leaving the 75 degree cone drops the target for good.
    shot.m_age = delay + 1.0f;
    // From here the target lies along +x while the velocity left by the loop still points along
    // +z. That is 90 degrees off, outside the cone, so the velocity must come back unchanged.
    shot.m_position = Vector(-100.0f, 0.0f, 100.0f, 1.0f);
    const Vector v = manager->ComputeHomingVelocity(shot, dt);
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(v, shot.m_velocity, 1e-6f));
    EXPECT_EQ(shot.m_target, nullptr);
}

// No frame runs, so the shot is still at the origin, 100 from the hull named in the event. A
// radius of 99 falls short and 100 just reaches, which shows that the limit itself counts as in
// range.
TEST_F(ProjectileFlightTest, ACountermeasureInRangeDropsTheTarget)
{
    ProjectileTypeDesc missile = LinearType("Missile");
    missile.m_tracking = true;
    ProjectileManagerEntity* manager = AddManager("Weapons", {missile});
    ModelEntity* hull = AddHull("Hull", Vector(0.0f, 0.0f, 100.0f, 1.0f), 1, false);
    const Matrix muzzle = MuzzleAt(Origin);
    manager->FireProjectile("Missile", &muzzle, 0, nullptr, nullptr, HandleOf(hull), 1.0f);
    const Projectile* shot = Newest(manager, 0);
    // The order matters: the smaller radius must come first, because the larger one clears the
    // target and nothing sets it again.
    for (const float radius : {99.0f, 100.0f}) {
        alignas(16) uint8_t block[64] = {};
        EventArgsWriter writer(block, sizeof(block));
        // The handler reads the arguments by position, so the packing order is fixed: the entity
        // handle, a float, then the radius.
        EventArgs::PackPointer(writer, HandleOf(hull));
        EventArgs::PackFloat(writer, 0.0f);
        EventArgs::PackFloat(writer, radius);
        ProjectileManagerEntityChannel::Instance()->GetChannel()->SendEvent("FireCMEffect", block, sizeof(block));
        EXPECT_EQ(shot->m_target, radius >= 100.0f ? nullptr : HandleOf(hull)) << radius;
    }
}

// The lifetime of 0.01 s is shorter than one frame of 1/30 s, and the hull's near face at z = 6 is
// reached within that same frame. The hit has to win over the expiry, with its effect, sound and
// area event all delivered.
TEST_F(ProjectileFlightTest, ALifetimeEndingInTheHittingStepStillImpacts)
{
    ProjectileTypeDesc gun = LinearType("Gun");
    gun.m_maxLifetime = 0.01f;
    gun.m_hitEffectsAsset = EmptySystem();
    gun.m_alwaysPlayHitEffect = true;
    gun.m_numHitSounds = 1;
    gun.m_hitSounds[0].m_sound.m_soundAsset = &m_sounds.hitDefault;
    gun.m_aoeType = ProjectileAOEType_Damage;
    gun.m_aoeRadius = 7.0f;
    gun.m_fAOEDamage = 9.0f;
    ProjectileManagerEntity* manager = AddManager("Weapons", {gun});
    FlightCharacterEntity* craft = AddShooter();
    ModelEntity* hull = AddHull("Hull", Vector(0.0f, 0.0f, 8.0f, 1.0f));
    BlockRecorder* explosions = Record(ModelEntityChannel::Instance()->GetChannel(), "ExplosionEffect");
    const Matrix muzzle = MuzzleAt(Origin);
    manager->FireProjectile("Gun", &muzzle, 0, HandleOf(craft), nullptr, nullptr, 0.0f);
    // Counted after firing, so that only nodes added during the frame make the difference.
    const int32_t effects = EffectList::Instance().GetNodesInUse();
    Frame({craft});
    EXPECT_TRUE(Flying(manager, 0).empty());
    EXPECT_EQ(EffectList::Instance().GetNodesInUse(), effects + 1) << "the hit effect";
    EXPECT_EQ(m_sound.CountPlays(&m_sounds.hitDefault), 1);
    ASSERT_EQ(explosions->m_blocks.size(), 1u);
    const std::vector<uint8_t>& block = explosions->m_blocks[0];
    EXPECT_EQ(block.size(), ProjectileManagerEntity::AreaEventSize);
    // In the area event the shooter's token is at 0, the hit point's x at 4 and its z at 12, the
    // radius at 20 and the damage at 24. The z is 8 - 2 = 6.
    EXPECT_EQ(EntityHandle::FromToken(WordAt(block, 0)), HandleOf(craft));
    EXPECT_NEAR(FloatAt(block, 4), 0.0f, 1e-4f);
    EXPECT_NEAR(FloatAt(block, 12), 6.0f, 0.05f);
    EXPECT_EQ(FloatAt(block, 20), 7.0f);
    EXPECT_EQ(FloatAt(block, 24), 9.0f);
    (void)hull;
}

// Each case spoils one limit and leaves the other generous, with no hull in the way, so only the
// spoiled limit can end the shot. The NaN cases matter because every ordered comparison with NaN
// is false: a check of the form age > lifetime would let such a shot fly on.
TEST_F(ProjectileFlightTest, AShotWithoutALifeOrRangeEndsAtItsFirstStep)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float lifetime;
        float range;
    };
    for (const Case& c :
         {Case{0.0f, 1000.0f}, Case{-1.0f, 1000.0f}, Case{nan, 1000.0f}, Case{5.0f, 0.0f}, Case{5.0f, nan}}) {
        SCOPED_TRACE(c.lifetime);
        SCOPED_TRACE(c.range);
        ProjectileTypeDesc gun = LinearType("Gun");
        gun.m_maxLifetime = c.lifetime;
        gun.m_MaxTravelDistance = c.range;
        ProjectileManagerEntity* manager = AddManager("Weapons", {gun});
        const Matrix muzzle = MuzzleAt(Origin);
        ASSERT_TRUE(manager->FireProjectile("Gun", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f));
        Frame({});
        EXPECT_TRUE(Flying(manager, 0).empty());
        RemoveEntity(manager);
    }
}

// Three frames of 1/30 s make 0.1 s, so the fall speed is 10 * 0.1 = 1 and the distance along z is
// 30 * 0.1 = 3. The height is only required to drop, which leaves the method of integration open.
TEST_F(ProjectileFlightTest, AParabolicShotFallsWithTheWorldsGravityAndItsBodyFollows)
{
    GetPhysicsWorldManager()->SetWorldGravity(Vector(0.0f, -10.0f, 0.0f, 0.0f));
    ProjectileTypeDesc shell = LinearType("Shell");
    shell.m_simulationType = ProjectileSimulationType_Parabolic;
    shell.m_muzzleVelocity = 30.0f;
    ProjectileManagerEntity* manager = AddManager("Weapons", {shell});
    const Matrix muzzle = MuzzleAt(Vector(0.0f, 100.0f, 0.0f, 1.0f));
    manager->FireProjectile("Shell", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f);
    const Projectile* shot = Newest(manager, 0);
    for (int i = 0; i < 3; ++i)
        Frame({});
    EXPECT_NEAR(shot->m_velocity.y, -1.0f, 1e-4f);
    EXPECT_NEAR(shot->m_position.z, 3.0f, 1e-3f);
    EXPECT_LT(shot->m_position.y, 100.0f);
    const platform::kit::Vector4 body = shot->m_body->GetPosition();
    EXPECT_NEAR(body.y, shot->m_position.y, 0.05f);
    // The shot advances 1 along z in each frame, so a body lagging one step behind would miss this
    // tolerance by far.
    EXPECT_NEAR(body.z, shot->m_position.z, 0.05f);
}

// At 60 m/s the ball moves 2 a frame and needs about five frames to the hull's near face at z =
// 10. The shooter stands at the start, so a hit on it would sound near z = 0.
TEST_F(ProjectileFlightTest, ASimulatedShotImpactsOnceThroughContactsAndNeverOnItsOwner)
{
    ProjectileTypeDesc ball = SimulatedBall();
    ball.m_trailSound.m_soundAsset = &m_sounds.trail;
    ProjectileManagerEntity* manager = AddManager("Weapons", {ball});
    FlightCharacterEntity* craft = AddShooter();
    AddHull("Hull", Vector(0.0f, 0.0f, 12.0f, 1.0f));
    const Matrix muzzle = MuzzleAt(Origin);
    manager->FireProjectile("Ball", &muzzle, 0, HandleOf(craft), nullptr, nullptr, 0.0f);
    const Projectile* shot = Newest(manager, 0);
    EXPECT_LT(FlyOut(manager, craft, 30), 30);
    // Further frames give a late or repeated contact the chance to play a second sound, which the
    // count below would catch.
    for (int i = 0; i < 5; ++i)
        Frame({craft});
    ASSERT_EQ(m_sound.CountPlays(&m_sounds.hitDefault), 1);
    for (const FakeSoundService::Played& played : m_sound.m_played) {
        if (played.asset == &m_sounds.hitDefault) {
            EXPECT_GT(played.position.z, 8.0f) << "at the hull, not the shooter";
        }
    }
    ASSERT_FALSE(m_sound.m_moved.empty());
    EXPECT_GT(m_sound.m_moved.back().position.z, 1.0f) << "the trail sound follows the body";
    EXPECT_EQ(shot->m_body->GetWorld(), nullptr);
}

// The projectile system's one listener sits on every body of the collision-volume layer as well
// as on the shots' bodies.
TEST_F(ProjectileFlightTest, CollisionVolumeBodiesCarryTheProjectileListener)
{
    ProjectileManagerEntity* manager = AddManager("Weapons", {SimulatedBall()});
    ModelEntity* volume =
        AddHull("Volume", Vector(0.0f, 0.0f, 12.0f, 1.0f), 1, true, CollisionLayers::CollisionVolumeLayer);
    ASSERT_NE(volume->GetPhysicsSystemObject(), nullptr);
    const platform::kit::RigidBody* body = volume->GetPhysicsSystemObject()->GetPrimaryRigidBody();
    const Matrix muzzle = MuzzleAt(Origin);
    manager->FireProjectile("Ball", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f);
    const Projectile* shot = Newest(manager, 0);
    // Both sizes are asserted before the lists are indexed. Comparing the pointers then shows one
    // shared listener, not two of the same kind.
    ASSERT_EQ(body->GetContactListeners().size(), 1u);
    ASSERT_EQ(shot->m_body->GetContactListeners().size(), 1u);
    EXPECT_EQ(body->GetContactListeners()[0], shot->m_body->GetContactListeners()[0]);
}

// Retiring has two stages here: the slot turns inactive during the step, while the body stays in
// the world until PreTickPhysics takes it out.
TEST_F(ProjectileFlightTest, AShotRetiredInsideTheWorldsStepLeavesTheWorldAfterIt)
{
    GetPhysicsWorldManager()->SetWorldGravity(Vector(0.0f, 0.0f, 0.0f, 0.0f));
    ProjectileTypeDesc ball = LinearType("Ball");
    ball.m_simulationType = ProjectileSimulationType_Simulated;
    ball.m_muzzleVelocity = 60.0f;
    ProjectileManagerEntity* manager = AddManager("Weapons", {ball});
    AddHull("Hull", Vector(0.0f, 0.0f, 12.0f, 1.0f));
    const Matrix muzzle = MuzzleAt(Origin);
    manager->FireProjectile("Ball", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f);
    const Projectile* shot = Newest(manager, 0);
    // Stepped on this thread outside the step job, the contact reaches the manager inside the
    // step: the shot is retired at once and its body leaves the world at the next flight step.
    bool retiredInStep = false;
    for (int i = 0; i < 30 && shot->IsActive(); ++i) {
        manager->PreTickPhysics(Step);
        GetPhysicsWorldManager()->GetWorld()->StepDeltaTime(Step);
        // The loop ends as soon as the shot is inactive, so the value kept is that of the step
        // which retired it. It is true only if the body was still in the world at that moment.
        retiredInStep = !shot->IsActive() && shot->m_body->GetWorld() != nullptr;
    }
    EXPECT_FALSE(shot->IsActive());
    EXPECT_TRUE(retiredInStep);
    manager->PreTickPhysics(Step);
    EXPECT_EQ(shot->m_body->GetWorld(), nullptr);
}

// In the last two cases the right axis equals world up crossed with the normal. In the first the
// normal is parallel to up, so that product would be zero and another axis has to take over;
// without it the frame would collapse.
TEST_F(ProjectileFlightTest, TheImpactFrameLooksIntoTheSurface)
{
    struct Case
    {
        Vector normal;
        Vector right;
    };
    const Case cases[] = {
        {Vector(0.0f, 1.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, -1.0f, 0.0f)},
        {Vector(1.0f, 0.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, -1.0f, 0.0f)},
        {Vector(0.0f, 0.0f, 1.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        const Matrix m = ProjectileManagerEntity::ComputeImpactFrame(c.normal, Vector(1.0f, 2.0f, 3.0f, 1.0f));
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(m.GetLook(), Vector::Negate(c.normal), 1e-6f));
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(m.GetRight(), c.right, 1e-6f)) << m.GetRight().x;
        // The up axis is only checked to be perpendicular to the look axis and of unit length; its
        // sign is not pinned here.
        EXPECT_NEAR(Vector::Dot(m.GetUp(), m.GetLook()), 0.0f, 1e-6f);
        EXPECT_NEAR(m.GetUp().Length(), 1.0f, 1e-6f);
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(m.GetTranslation(), Vector(1.0f, 2.0f, 3.0f, 1.0f), 1e-6f));
    }
}

// The first call has a target straight ahead and the second has none; both must return false. The
// caller's aim has to stay as it was, so a failed search leaves its direction usable.
TEST_F(ProjectileFlightTest, AimAssistWithoutAMainCameraFindsNothing)
{
    ModelEntity* hull = AddHull("Hull", Vector(0.0f, 0.0f, 100.0f, 1.0f), 1, false);
    Vector aim(0.0f, 0.0f, 1.0f, 0.0f);
    const ProjectileTypeDesc type = LinearType("Gun");
    EXPECT_FALSE(ProjectileManagerEntity::ComputeAimDirection(HandleOf(hull), MuzzleAt(Origin), 1.0f, type, &aim));
    EXPECT_FALSE(ProjectileManagerEntity::ComputeAimDirection(nullptr, MuzzleAt(Origin), 1.0f, type, &aim));
    EXPECT_EQ(aim.z, 1.0f);
}

} // namespace
