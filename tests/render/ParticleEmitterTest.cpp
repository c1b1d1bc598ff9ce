/*
 * Checks how an emitter simulates its particles: when they spawn, which random numbers they use,
 * how tracks drive them and when they go. Update first uses up the start delay, then advances the
 * emitter time, spawns what is due, and ages and moves the particles; Sweep is a separate step
 * that frees the slots of dead ones, so tests about lifetimes call both. Many expectations rest on
 * the shared random generator starting from its cleared state and on the exact number and order of
 * draws.
 */
#include "ParticleFixture.h"

#include "core/PackColor.h"
#include "render/ModelRenderInstance.h"
#include "render/ParticleTrack.h"

#include <cmath>
#include <vector>

namespace {

using namespace particle_documents;

class ParticleEmitterTest : public ParticleFixture {
protected:
    // Counts after each of n updates of dt.
    static std::vector<uint32_t> Counts(ParticleEmitter& emitter, int n, float dt)
    {
        std::vector<uint32_t> counts;
        for (int i = 0; i < n; ++i) {
            emitter.Update(dt);
            counts.push_back(emitter.GetParticleCount());
        }
        return counts;
    }

    // The grid is {columns, rows}. Step tracks yield one cell as four values, while Linear ones
    // select the blended writer with its block of nine.
    static Track GridTrack(std::vector<std::pair<float, int32_t>> keys, std::vector<uint32_t> grid, bool linear,
                           float loop = 0.0f)
    {
        Track track("UVGridKeyframeData", {}, loop, linear ? "Linear" : "Step");
        for (auto [time, frame] : keys)
            track.keys.push_back({time, Int("Frame", frame)});
        track.grid = std::move(grid);
        return track;
    }

    // The length of the expected list decides how many values are compared, so it must not exceed
    // the particle's coordinate array.
    static void ExpectBlock(const Particle& p, std::vector<float> expected, const char* what)
    {
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(p.m_textureCoordinates[i], expected[i], 1e-6f) << what << " [" << i << "]";
    }
};

// Two updates of 0.25 use up the delay exactly and spawn nothing; the third brings all five. The
// burst also ends the emission at once, although only 0.5 of the effect's 1 second has passed.
TEST_F(ParticleEmitterTest, ABurstSpawnsOnceAfterTheStartDelay)
{
    ParticleEmitter& e = MakeEmitter(Definition("Burst", Def().Rates(-5.0f, 1.0f, 100.0f).Single("StartTime", 0.5f)));
    EXPECT_EQ(e.GetCapacity(), 5u);
    EXPECT_EQ(Counts(e, 4, 0.25f), (std::vector<uint32_t>{0, 0, 5, 5}));
    EXPECT_LE(e.GetEmissionTimeLeft(), 0.0f);
    EXPECT_FLOAT_EQ(e.GetEmitterTime(), 0.5f);
}

TEST_F(ParticleEmitterTest, AnIntervalSpawnsWhenTheEmitterTimePassesEachSpawnTime)
{
    ParticleEmitter& e = MakeEmitter(Definition("Interval", Def().Rates(1.0f, 3.0f, 10.0f)));
    EXPECT_EQ(e.GetCapacity(), 3u);
    EXPECT_EQ(Counts(e, 10, 0.5f), (std::vector<uint32_t>{1, 1, 2, 2, 3, 3, 3, 3, 3, 3}))
        << "spawned at 0.5, 1.5 and 2.5; none after the effect lifetime";
}

// The first update leaves 0.5 of the delay. The second spends that 0.5 and passes the remaining
// 2.0 on to the emitter time, so no time is lost at the change.
TEST_F(ParticleEmitterTest, TheStartDelayTakesItsShareOfAnUpdate)
{
    ParticleEmitter& e = MakeEmitter(Definition("Late", Def().Rates(-1.0f, 10.0f, 100.0f).Single("StartTime", 2.0f)));
    e.Update(1.5f);
    EXPECT_EQ(e.GetParticleCount(), 0u);
    EXPECT_FLOAT_EQ(e.GetEmitterTime(), 0.0f);
    e.Update(2.5f);
    EXPECT_FLOAT_EQ(e.GetStartDelay(), 0.0f);
    EXPECT_FLOAT_EQ(e.GetEmitterTime(), 2.0f);
    EXPECT_EQ(e.GetParticleCount(), 1u);
}

TEST_F(ParticleEmitterTest, SpawnsMissedWhileFullFollowWithTheirAccumulatedOffsets)
{
    ParticleEmitter& e = MakeEmitter(Definition("Full", Def().Rates(1.0f, 100.0f, 1.5f)));
    ASSERT_EQ(e.GetCapacity(), 1u);
    e.Update(0.5f);
    EXPECT_FLOAT_EQ(e.GetParticle(0)->m_age, 1.0f) << "offset 0.5, then the update's 0.5";
    e.Update(2.0f);
    e.Sweep();
    EXPECT_EQ(e.GetParticleCount(), 0u);
    e.Update(0.5f);
    ASSERT_EQ(e.GetParticleCount(), 1u);
    EXPECT_FLOAT_EQ(e.GetParticle(0)->m_age, 2.5f) << "born 2.0 s late: the spawn time stayed at 1";
    e.Sweep();
    e.Update(0.1f);
    EXPECT_NEAR(e.GetParticle(0)->m_age, 1.2f, 1e-5f) << "the next one is 1.1 s behind";
}

// A rate of 0 is neither a burst nor an interval: the emitter gets no capacity and an update
// leaves it empty.
TEST_F(ParticleEmitterTest, CapacityIsAtMost2048)
{
    ParticleEmitter& e = MakeEmitter(Definition("Many", Def().Rates(-3000.0f, 1.0f, 10.0f)));
    EXPECT_EQ(e.GetCapacity(), ParticleEmitter::MaxParticles);
    e.Update(0.1f);
    EXPECT_EQ(e.GetParticleCount(), ParticleEmitter::MaxParticles);

    ParticleEmitter& none = MakeEmitter(Definition("None", Def().Rates(0.0f, 1.0f, 10.0f)));
    EXPECT_EQ(none.GetCapacity(), 0u);
    none.Update(0.5f);
    EXPECT_EQ(none.GetParticleCount(), 0u);
}

// The replica repeats the emitter's draws, so adding, dropping or swapping one in Spawn breaks
// this test. The first three fill z, y and x in that order, and the fourth is the particle's own
// seed. Velocity and position share the same signed vector s, with parts from -1 to 1, while the
// rotation speed blends minimum and maximum by the unsigned z part: 0.5 would give 3 * 0.5 + 1 *
// 0.5 = 2.
TEST_F(ParticleEmitterTest, SpawnDrawsTheGlobalRandomInItsOrder)
{
    ParticleEmitter& e = MakeEmitter(Definition("Seeded",
                                                Def()
                                                    .Rates(-1.0f, 1.0f, 10.0f)
                                                    .Vec("InitialVelocity", 10.0f, 20.0f, 30.0f)
                                                    .Vec("RandomVelocity", 1.0f, 2.0f, 3.0f)
                                                    .Vec("RandomPosition", 4.0f, 5.0f, 6.0f)
                                                    .Vec("RandomRotationMin", 0.0f, 0.0f, 1.0f)
                                                    .Vec("RandomRotation", 0.0f, 0.0f, 3.0f)));
    Random replica;
    replica.Clear();
    const float a = static_cast<float>(replica.Next());
    const float b = static_cast<float>(replica.Next());
    const float c = static_cast<float>(replica.Next());
    const uint32_t seed = static_cast<uint32_t>(replica.Next());
    const Vector u{c / 32767.0f, b / 32767.0f, a / 32767.0f, 1.0f};
    const Vector s{2 * u.x - 1, 2 * u.y - 1, 2 * u.z - 1, 1.0f};

    e.Update(0.0f);
    ASSERT_EQ(e.GetParticleCount(), 1u);
    const Particle& p = *e.GetParticle(0);
    EXPECT_NEAR(p.m_velocity.x, 10.0f + s.x, 1e-5f);
    EXPECT_NEAR(p.m_velocity.y, 20.0f + 2.0f * s.y, 1e-5f);
    EXPECT_NEAR(p.m_velocity.z, 30.0f + 3.0f * s.z, 1e-5f);
    EXPECT_NEAR(p.m_position.x, 4.0f * s.x, 1e-5f);
    EXPECT_NEAR(p.m_position.y, 5.0f * s.y, 1e-5f);
    EXPECT_NEAR(p.m_position.z, 6.0f * s.z, 1e-5f);
    EXPECT_FLOAT_EQ(p.m_position.w, 1.0f);
    EXPECT_NEAR(p.m_rotationSpeed, 3.0f * u.z + (1.0f - u.z), 1e-5f);
    EXPECT_EQ(p.m_randomSeed, seed);
    EXPECT_EQ(p.m_color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(p.m_size, 1.0f);
    EXPECT_FLOAT_EQ(p.m_deathTime, 10.0f);
    EXPECT_EQ(Random::GetShared().GetSeed(), replica.GetSeed()) << "four draws, no more";
}

// With this frame a local (1, 0, 0) becomes (0, 1, 0), and the translation adds 5 to z. The start
// position (3, 0, 0) is first pushed out by 2 to (5, 0, 0) and then turned, which gives (0, 5, 5).
// Under local simulation the velocity stays in the emitter's frame, because the transform is
// applied to the particle's position later.
TEST_F(ParticleEmitterTest, OffsetsDistancesAndLocalVelocityFollowTheirFlags)
{
    // The emitter's frame: a quarter turn about z (x goes to y) and 5 up the z axis.
    const Matrix world(Vector(0, 1, 0, 0), Vector(-1, 0, 0, 0), Vector(0, 0, 1, 0), Vector(0, 0, 5, 1));
    struct Case
    {
        const char* what;
        Def def;
        Vector worldPosition;
        Vector velocity;
    };
    const Case cases[] = {
        {"a local offset turns with the emitter",
         Def().Vec("Offset", 1, 0, 0).Bool("LocalOffset", true),
         {0, 1, 5, 0},
         {0, 0, 0, 0}},
        {"a world offset does not", Def().Vec("Offset", 1, 0, 0), {1, 0, 5, 0}, {0, 0, 0, 0}},
        {"a minimum distance pushes the start position out",
         Def().Positions({3, 0, 0}).Single("MinimumDistance", 2.0f),
         {0, 5, 5, 0},
         {0, 0, 0, 0}},
        {"a local velocity turns with the emitter",
         Def().Vec("InitialVelocity", 1, 0, 0).Bool("LocalVelocity", true),
         {0, 0, 5, 0},
         {0, 1, 0, 0}},
        {"but not with local simulation",
         Def().Vec("InitialVelocity", 1, 0, 0).Bool("LocalVelocity", true).Bool("LocalSimulation", true),
         {0, 0, 5, 0},
         {1, 0, 0, 0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        Def def = c.def;
        ParticleEmitter& e = MakeEmitter(Definition("Case" + std::to_string(n++), def.Rates(-1.0f, 1.0f, 10.0f)));
        e.SetTransform(world);
        // Spawning directly, with no offset and no update, shows the start values before any
        // movement. The transform has to be set first, since Spawn already uses it.
        e.Spawn(0.0f);
        const Particle& p = *e.GetParticle(0);
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(p.m_worldPosition, c.worldPosition, 1e-5f))
            << c.what << ": " << p.m_worldPosition.x << " " << p.m_worldPosition.y << " " << p.m_worldPosition.z;
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(p.m_velocity, c.velocity, 1e-5f)) << c.what;
    }
}

// The particle has no velocity, so a change of its world position can only come from the emitter's
// move.
TEST_F(ParticleEmitterTest, LocalSimulationCarriesLiveParticlesWithTheEffect)
{
    for (bool local : {true, false}) {
        ParticleEmitter& e = MakeEmitter(
            Definition(local ? "Local" : "World", Def().Rates(-1.0f, 1.0f, 10.0f).Bool("LocalSimulation", local)));
        e.Update(0.1f);
        Matrix moved = Matrix::Identity;
        moved.SetTranslationFromVector(MakeVector(7.0f, 0.0f, 0.0f));
        e.SetTransform(moved);
        e.Update(0.1f);
        EXPECT_FLOAT_EQ(e.GetParticle(0)->m_worldPosition.x, local ? 7.0f : 0.0f) << (local ? "local" : "world");
    }
}

TEST_F(ParticleEmitterTest, TracksDriveSizeColourSpinAndVelocity)
{
    ParticleEmitter& e = MakeEmitter(
        Definition("Tracked", Def().Rates(-1.0f, 1.0f, 10.0f).Vec("Gravity", 0, -10, 0).Single("Weight", 0.5f),
                   {Track("SizeKeyframeData", {{0.0f, Float("Size", 1.0f)}, {1.0f, Float("Size", 3.0f)}}),
                    Track("ColorKeyframeData", {{0.0f, Int("Color", static_cast<int32_t>(0xFF00FF00u))}}),
                    Track("RotationSpeedKeyframeData", {{0.0f, Float("Speed", 2.0f)}}),
                    Track("VelocityKeyframeData", {{0.0f, Vector4("Velocity", 1, 0, 0, 0)}})}));
    e.Update(0.0f);
    e.Update(0.5f);
    const Particle& p = *e.GetParticle(0);
    EXPECT_FLOAT_EQ(p.m_size, 2.0f);
    EXPECT_EQ(p.m_color, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(p.m_rotationSpeed, 2.0f);
    EXPECT_FLOAT_EQ(p.m_rotationAngle, 1.0f);
    EXPECT_FLOAT_EQ(p.m_velocity.x, 1.0f) << "the track's velocity, then the acceleration";
    EXPECT_FLOAT_EQ(p.m_velocity.y, -2.5f);
    EXPECT_FLOAT_EQ(p.m_position.x, 0.5f);
    EXPECT_FLOAT_EQ(p.m_position.y, -1.25f);
    EXPECT_FLOAT_EQ(e.GetAcceleration().y, -5.0f);
}

// The key lies inside the second update, yet the effect appears at x = 4 * 0.25 = 1, the place
// before that update's move, and not at 2. Sparks live for 100 seconds, so the constant count of 1
// shows that the key did not fire again.
TEST_F(ParticleEmitterTest, ASpawnEmitterKeyFiresOncePerParticle)
{
    Definition("Spark", Def().Rates(-1.0f, 1.0f, 100.0f));
    System("Sparks", {"Spark"});
    ParticleEmitter& e = MakeEmitter(
        Definition("Parent", Def().Rates(-1.0f, 1.0f, 10.0f).Vec("InitialVelocity", 4, 0, 0),
                   {Track("SpawnEmitterKeyframeData", {{0.3f, Asset("ParticleEmitter", "Sparks.PrtEmit")}})}));
    std::vector<int32_t> spawned;
    for (int i = 0; i < 5; ++i) {
        e.Update(0.25f);
        spawned.push_back(EffectList::Instance().GetNodesInUse());
    }
    EXPECT_EQ(spawned, (std::vector<int32_t>{0, 1, 1, 1, 1})) << "as the age passes 0.3 (0.25 to 0.5)";
    const auto* effect = static_cast<const ParticleEffect*>(EffectList::Instance().GetLiveHead()->m_effect);
    EXPECT_FLOAT_EQ(effect->GetTransform().m[3][0], 1.0f) << "where the particle was when its age passed the key";
    EXPECT_FLOAT_EQ(effect->GetTransform().m[0][0], 1.0f);
}

TEST_F(ParticleEmitterTest, GridCellsOfStepTracks)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> grid;
        int32_t frame;
        std::vector<float> block;
    };
    // The seed of the first particle picks the random cell.
    Random replica;
    // A grid track costs one draw for the start frame before the three of the random vector, so
    // the seed is the fifth number here, not the fourth.
    replica.Clear();
    for (int i = 0; i < 4; ++i)
        replica.Next();
    const uint32_t seed = static_cast<uint32_t>(replica.Next());
    // The cell comes from the particle's seed alone, without another draw from the shared
    // generator. The unsigned product is meant to wrap, and the remainder by 8 picks one of the 4
    // * 2 cells.
    const uint32_t cell = ((seed * 1103515245u + 12345u) >> 16 & 0x7FFFu) % 8u;
    const float u = static_cast<float>(cell % 4) / 4.0f;
    const float v = static_cast<float>(cell / 4 % 2) / 2.0f;
    // Blocks hold left, right, top and bottom. Frame 5 is column 5 % 4 = 1, row 5 / 4 = 1; frame 9
    // is column 1, row 2, which wraps to row 0.
    const Case cases[] = {
        {"frame 5 of 4 x 2", {4, 2}, 5, {0.25f, 0.5f, 0.5f, 1.0f}},
        {"a frame past the grid wraps its row", {4, 2}, 9, {0.25f, 0.5f, 0.0f, 0.5f}},
        {"a negative frame is a random cell", {4, 2}, -1, {u, u + 0.25f, v, v + 0.5f}},
        {"no GridDimensions is one cell", {}, 3, {0.0f, 1.0f, 0.0f, 1.0f}},
        {"a zero row count is one row", {2, 0}, 3, {0.5f, 1.0f, 0.0f, 1.0f}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case must start from the cleared generator, or the seed worked out above would fit
        // only the first emitter.
        Random::GetShared().Clear();
        ParticleEmitter& e = MakeEmitter(Definition("Grid" + std::to_string(n++), Def().Rates(-1.0f, 1.0f, 10.0f),
                                                    {GridTrack({{0.0f, c.frame}}, c.grid, false)}));
        e.Update(0.0f);
        ExpectBlock(*e.GetParticle(0), c.block, c.what);
    }
}

TEST_F(ParticleEmitterTest, BlendedGridCellsCarryTheNextCellAndTheFactor)
{
    struct Case
    {
        const char* what;
        Track track;
        float age;
        std::vector<float> block; // factor, current cell at half scale, next cell
    };
    // In the second case frame 7 is column 3, row 1, and the next cell comes out at column 0, row
    // 2, so its v runs from 1 to 1.5, beyond the grid. In the third, age 1.5 lies between the last
    // key at 1 and the loop's end at 2, which gives the factor 0.5 and blends frame 7 back towards
    // frame 6.
    const Case cases[] = {
        {"half-way from frame 1 to 2",
         GridTrack({{0.0f, 1}, {1.0f, 2}}, {4, 2}, true),
         0.5f,
         {0.5f, 0.125f, 0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.5f}},
        {"the next row is not reduced",
         GridTrack({{0.0f, 7}, {1.0f, 0}}, {4, 2}, true),
         0.5f,
         {0.5f, 0.375f, 0.5f, 0.25f, 0.5f, 0.0f, 0.25f, 1.0f, 1.5f}},
        {"wrapping runs towards the first key's cell",
         GridTrack({{0.0f, 6}, {1.0f, 7}}, {4, 2}, true, 2.0f),
         1.5f,
         {0.5f, 0.375f, 0.5f, 0.25f, 0.5f, 0.5f, 0.75f, 0.5f, 1.0f}},
    };
    int n = 0;
    for (const Case& c : cases) {
        ParticleEmitter& e =
            MakeEmitter(Definition("Blend" + std::to_string(n++), Def().Rates(-1.0f, 1.0f, 10.0f), {c.track}));
        EXPECT_EQ(e.GetWriter(), ParticleEmitter::Writer::BlendedCells);
        EXPECT_EQ(e.GetVertexStride(), 28u);
        // The empty update spawns the particle at age 0, so the next one brings it to exactly the
        // age of the case.
        e.Update(0.0f);
        e.Update(c.age);
        ExpectBlock(*e.GetParticle(0), c.block, c.what);
    }
}

TEST_F(ParticleEmitterTest, TheRandomStartFrameStartsTheAgeAtItsKeyWithinTheTrack)
{
    struct Case
    {
        uint32_t minimum;
        uint32_t maximum;
        float expected; // the start key's time; -1 for the drawn one
    };
    // Both ends are included, so 1 to 2 is a choice of two keys. A maximum below the minimum gives
    // the minimum, and 5 to 9 is held to the last key, 3, at 0.3. The death time moves by the same
    // amount, so a late start does not shorten the particle's life.
    const Case cases[] = {{1, 2, -1.0f}, {3, 1, 0.3f}, {5, 9, 0.3f}, {2, 2, 0.2f}};
    int n = 0;
    for (const Case& c : cases) {
        Random::GetShared().Clear();
        Random replica;
        replica.Clear();
        const float drawn = 0.1f * static_cast<float>(1 + static_cast<uint32_t>(replica.Next()) % 2);
        ParticleEmitter& e = MakeEmitter(
            Definition("Start" + std::to_string(n++), Def().Rates(-1.0f, 1.0f, 10.0f).Frames(c.minimum, c.maximum),
                       {GridTrack({{0.0f, 0}, {0.1f, 1}, {0.2f, 2}, {0.3f, 3}}, {4, 1}, false)}));
        e.Spawn(0.0f);
        const float expected = c.expected < 0.0f ? drawn : c.expected;
        EXPECT_FLOAT_EQ(e.GetParticle(0)->m_age, expected) << c.minimum << " to " << c.maximum;
        EXPECT_FLOAT_EQ(e.GetParticle(0)->m_deathTime, 10.0f + expected);
    }
}

// Each update spawns one particle at age 2, its 1 second of offset plus the update. After the
// third the ages are 4, 3 and 2, so only the first exceeds 3.5. Slots are therefore not stable
// across Sweep: an index or pointer kept from before may name another particle.
TEST_F(ParticleEmitterTest, SweepRemovesTheDeadByMovingTheLastIntoTheirSlot)
{
    ParticleEmitter& e =
        MakeEmitter(Definition("Aging", Def().Rates(1.0f, 100.0f, 3.5f).Positions({0, 0, 0, 1, 0, 0, 2, 0, 0})));
    for (int i = 0; i < 3; ++i) {
        e.Update(1.0f);
        e.Sweep();
    }
    ASSERT_EQ(e.GetParticleCount(), 2u);
    EXPECT_FLOAT_EQ(e.GetParticle(0)->m_position.x, 2.0f) << "the last particle took the dead one's slot";
    EXPECT_FLOAT_EQ(e.GetParticle(1)->m_position.x, 1.0f);
    EXPECT_EQ(e.GetParticle(2), nullptr);

    // Update computes the bounds, so an empty one is needed after the sweep. The particles at x =
    // 1 and 2 are widened by their size of 1, giving 0 to 3: centre 1.5, half extent 1.5.
    e.Update(0.0f);
    Vector centre = e.GetBounds().m_centre;
    Vector half = e.GetBounds().m_halfExtents;
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(centre, {1.5f, 0.0f, 0.0f, 1.0f}, 1e-6f));
    EXPECT_FLOAT_EQ(centre.w, 1.0f);
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(half, {1.5f, 1.0f, 1.0f, 0.0f}, 1e-6f));
    EXPECT_FLOAT_EQ(half.w, 0.0f);

    e.Stop();
    e.Sweep();
    EXPECT_EQ(e.GetParticleCount(), 0u);
    // A record can thus be non-null without a live particle behind it; GetParticleCount is what
    // tells.
    EXPECT_NE(e.GetParticle(0), nullptr) << "records stay for reuse";
    EXPECT_FALSE(e.IsAlive());
    Matrix at = Matrix::Identity;
    at.SetTranslationFromVector(MakeVector(3.0f, 4.0f, 5.0f));
    e.SetTransform(at);
    // An emitter without particles still follows its transform: the bounds shrink to a point at
    // its position.
    e.Update(0.5f);
    centre = e.GetBounds().m_centre;
    half = e.GetBounds().m_halfExtents;
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(centre, {3.0f, 4.0f, 5.0f, 1.0f}, 1e-6f));
    EXPECT_FLOAT_EQ(centre.w, 1.0f);
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(half, Vector::ZeroVector, 0.0f));
}

// Each particle owns an instance in the octree, which has to leave with it. The one SParams asset
// replaces the materials of both meshes. Velocity (1, 0, 0) crossed with the Y axis gives the spin
// axis +z.
TEST_F(ParticleEmitterTest, ModelParticlesAreModelInstancesInTheScene)
{
    const AssetHandle stone = Material("Stone", 0);
    Model("Rock");
    ParticleEmitter& e = MakeEmitter(
        Definition("Rocks",
                   Def()
                       .Rates(-2.0f, 1.0f, 0.75f)
                       .Enum("EffectType", "Model")
                       .Reference("ModelAsset", "Rock.Model")
                       .Reference("SParamsAsset", "Stone.SParams")
                       .Vec("InitialVelocity", 1, 0, 0)
                       .Vec("RandomRotationMin", 0, 0, 1)
                       .Vec("RandomRotation", 0, 0, 1),
                   {Track("SizeKeyframeData", {{0.0f, Float("Size", 2.0f)}}),
                    Track("ColorKeyframeData", {{0.0f, Int("Color", static_cast<int32_t>(0xFF00FF00u))}})}));
    Matrix at = Matrix::Identity;
    at.SetTranslationFromVector(MakeVector(0, 0, 10));
    e.SetTransform(at);
    SceneOctree& octree = SceneManager::Instance().GetOctree();
    // Taken after MakeEmitter, which already put the emitter itself into the octree, so the
    // difference counts models only.
    const int32_t before = octree.GetRenderableCount();
    e.Update(0.5f);
    ASSERT_EQ(e.GetParticleCount(), 2u);
    EXPECT_EQ(octree.GetRenderableCount(), before + 2);
    for (uint32_t i = 0; i < 2; ++i) {
        const Particle& p = *e.GetParticle(i);
        ASSERT_NE(p.m_model, nullptr);
        const ModelRenderInstance& model = *p.m_model;
        EXPECT_TRUE(octree.Contains(&model));
        EXPECT_EQ(model.m_renderType, RenderInstance::RenderTypeDynamic);
        ASSERT_EQ(model.m_meshCount, 2);
        EXPECT_EQ(model.m_materials[0], stone);
        EXPECT_EQ(model.m_materials[1], stone);
        EXPECT_FLOAT_EQ(p.m_spinAxis[2], 1.0f) << "velocity x Y axis, normalised";
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(model.m_worldMatrix.GetTranslation(), p.m_worldPosition, 1e-6f));
        EXPECT_FLOAT_EQ(model.m_worldMatrix.m[3][2], 10.0f);
        EXPECT_NEAR(model.m_worldMatrix.GetRight().Length(), 2.0f, 1e-5f) << "scaled by the size";
        EXPECT_NEAR(model.m_worldMatrix.GetLook().Length(), 2.0f, 1e-5f);
        EXPECT_TRUE(Vector::IsApproximatelyEqualTo(model.m_color0, {0, 1, 0, 1}, 1e-6f)) << "the colour as the tint";
        EXPECT_FLOAT_EQ(model.m_color0.w, 1.0f);
    }

    e.Submit();
    EXPECT_EQ(Renderer::Instance().GetDynamicBytesUsed(), 0u) << "model particles write no vertices";

    // This brings the age to 1.0, past the lifetime of 0.75.
    e.Update(0.5f);
    e.Sweep();
    EXPECT_EQ(e.GetParticleCount(), 0u);
    EXPECT_EQ(octree.GetRenderableCount(), before) << "the dead particles' models left the scene";
}

// The update gives Release two particles to clear. The emitter object itself remains readable
// afterwards, but with no capacity left.
TEST_F(ParticleEmitterTest, AnEmitterIsInTheSceneFromInitializeToRelease)
{
    ParticleEmitter& e = MakeEmitter(Definition("Scene", Def().Rates(-2.0f, 1.0f, 10.0f)));
    SceneOctree& octree = SceneManager::Instance().GetOctree();
    EXPECT_TRUE(octree.Contains(&e));
    e.Update(0.0f);
    e.Release();
    EXPECT_FALSE(octree.Contains(&e));
    EXPECT_EQ(e.GetParticleCount(), 0u);
    EXPECT_EQ(e.GetCapacity(), 0u);
}

} // namespace
