/*
 * Simulates the particles of one emitter from spawn to removal. Initialize copies the definition's
 * values and reserves an array of particle pointers. Each Update uses up the start delay, spawns
 * what is due and has UpdateParticles read the tracks, move the particles and rebuild the bounds.
 * Sweep then removes particles that reached their death time, which makes room for new ones. Live
 * particles fill the first m_particleCount slots without gaps, and the loops rely on this. The
 * definition is read again during updates, so it must stay loaded while the emitter runs.
 */
#include "render/ParticleEmitter.h"

#include "core/HeapScope.h"
#include "core/PackColor.h"
#include "core/Random.h"
#include "engine/scene/SceneManager.h"
#include "render/EffectList.h"
#include "render/ParticleAssets.h"
#include "render/ParticleTrack.h"

#include <algorithm>
#include <cfloat>
#include <new>

namespace {

constexpr float RandomScale = 1.0f / static_cast<float>(Random::MaxValue);

// v x the 3 x 3 part of m; w kept.
Vector Rotate(const Matrix& m, const Vector& v)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], v.w};
}

// a + b x s over four components (inline: the particle loops run it for every particle).
Vector AddScaled(const Vector& a, const Vector& b, float s)
{
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s};
}

Vector Multiply(const Vector& a, const Vector& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

const ParticleTrack* TrackOf(const ParticleSystemAsset& definition, ParticleTrackKind kind)
{
    return definition.m_tracks[kind];
}

// A UV-grid track's counts; a count of 0 (no "GridDimensions") counts as 1.
uint32_t AtLeastOne(uint32_t count)
{
    return count == 0 ? 1u : count;
}

} // namespace

// Expects a fresh or released emitter, because m_particles is set to null without freeing what it
// held. A null definition leaves no capacity and no emission time.
void ParticleEmitter::Initialize(const ParticleSystemAsset* definition)
{
    m_definition = definition;
    m_particleCount = 0;
    m_emitterTime = 0.0f;
    m_kill = 0;
    m_localMatrix = Matrix::Identity;
    m_worldMatrix = Matrix::Identity;
    m_bounds = Aabb{{0.0f, 0.0f, 0.0f, 1.0f}, Vector::ZeroVector};
    m_capacity = 0;
    m_particles = nullptr;
    if (definition != nullptr) {
        const auto count = static_cast<uint32_t>(definition->m_maxParticleCount);
        m_capacity = std::min(count, MaxParticles);
        m_startDelay = definition->m_startTime;
        m_effectType = definition->m_effectType;
        m_emissionTimeLeft = definition->m_enabled != 0 ? definition->m_effectLifetime : 0.0f;
        m_initialVelocity = definition->m_initialVelocity;
        m_randomVelocity = definition->m_randomVelocity;
        m_randomPosition = definition->m_randomPosition;
        m_randomRotationMin = definition->m_randomRotationMin;
        m_randomRotation = definition->m_randomRotation;
        m_startPositions = definition->m_startPositions;
        m_startPositionCount = m_startPositions != nullptr && definition->m_startPositionCount > 0
            ? static_cast<uint32_t>(definition->m_startPositionCount)
            : 0;
        m_randomStartFrame[0] = definition->m_randomStartFrame[0];
        m_randomStartFrame[1] = definition->m_randomStartFrame[1];
        // Used as the time between two particles, not as a number per second; a negative value
        // asks for a single burst.
        m_birthInterval = definition->m_birthRate;
        m_particleLifetime = definition->m_particleLifetime;
        m_weight = definition->m_weight;
        m_velocityScaleWidth = definition->m_velocityScaleWidth;
        m_velocityScaleLength = definition->m_velocityScaleLength;
        m_acceleration = Vector::Scale(definition->m_gravity, definition->m_weight);
        m_writer = ChooseWriter(*definition);
    } else {
        m_emissionTimeLeft = 0.0f;
    }
    m_nextSpawnTime = 0.0f;
    m_vertexStride = VertexBytes(m_writer);
    // Indexed by the value of m_writer, so the order must follow that enumeration, and m_writer
    // must be chosen before this point.
    static constexpr EffectList::Declaration Declarations[] = {
        EffectList::PositionTexcoordColor, EffectList::PositionTexcoordColor, EffectList::PositionTexcoord3Color,
        EffectList::PositionNormalTexcoordColor};
    m_declaration = EffectList::Instance().GetDeclaration(Declarations[static_cast<int32_t>(m_writer)]);
    if (m_capacity > 0) {
        HeapScope scope("Effects");
        // The trailing parentheses set the pointers to null, which tells Spawn that a slot has no
        // record yet. On failure the capacity drops to 0, so no loop indexes a missing array.
        m_particles = new (std::nothrow) Particle*[m_capacity]();
        if (m_particles == nullptr)
            m_capacity = 0;
    }
    SceneOctree& octree = SceneManager::Instance().GetOctree();
    if (!octree.Contains(this))
        octree.AddRenderable(this);
}

void ParticleEmitter::Update(float dt)
{
    if (m_definition == nullptr)
        return;
    if (m_startDelay > 0.0f) {
        const float used = std::min(m_startDelay, dt);
        m_startDelay -= used;
        dt -= used;
        if (dt <= 0.0f)
            return;
    }
    m_emitterTime += dt;
    if (m_emissionTimeLeft > 0.0f) {
        // A burst asks for the full particle count at once, and Spawn ignores requests beyond the
        // capacity. Zeroing the emission time afterwards keeps it from repeating.
        if (m_birthInterval < 0.0f) {
            const int32_t burst = m_definition->m_maxParticleCount;
            for (int32_t i = 0; i < burst; ++i)
                Spawn(0.0f);
            m_emissionTimeLeft = 0.0f;
        } else if (m_emitterTime > m_nextSpawnTime) {
            // While the emitter is full the spawn time stays behind, so the missed particles
            // follow as soon as there is room, each with the offset it built up.
            do {
                if (m_particleCount >= m_capacity)
                    break;
                // The offset is how long ago the particle was due, and it is added to the starting
                // age. With an interval of 0.25 and a first step of 0.625, three particles spawn
                // with offsets 0.625, 0.375 and 0.125, and the next is due at 0.75.
                Spawn(m_emitterTime - m_nextSpawnTime);
                m_nextSpawnTime += m_birthInterval;
            } while (m_emitterTime > m_nextSpawnTime);
        }
        m_emissionTimeLeft -= dt;
    }
    UpdateParticles(dt);
}

void ParticleEmitter::SetBounds(const float* minimum, const float* maximum)
{
    // With no particles the limits still hold their starting FLT_MAX values, so the box becomes a
    // point at the emitter's position instead.
    if (m_particleCount == 0) {
        m_bounds.m_centre = m_worldMatrix.GetTranslation();
        m_bounds.m_centre.w = 1.0f;
        m_bounds.m_halfExtents = Vector::ZeroVector;
        return;
    }
    const Vector low{minimum[0], minimum[1], minimum[2], minimum[3]};
    const Vector high{maximum[0], maximum[1], maximum[2], maximum[3]};
    m_bounds.m_halfExtents = Vector::Scale(Vector::Subtract(high, low), 0.5f);
    m_bounds.m_centre = Vector::Sum(low, m_bounds.m_halfExtents);
    m_bounds.m_centre.w = 1.0f;
    m_bounds.m_halfExtents.w = 0.0f;
}

void ParticleEmitter::SetTransform(const Matrix& transform)
{
    Matrix::Multiply(m_worldMatrix, m_localMatrix, transform);
}

void ParticleEmitter::Spawn(float timeOffset)
{
    if (m_particleCount >= m_capacity)
        return;
    Particle*& slot = m_particles[m_particleCount];
    if (slot == nullptr) {
        HeapScope scope("Effects");
        slot = new (std::nothrow) Particle();
        if (slot == nullptr)
            return;
    }
    Particle& p = *slot;
    const ParticleSystemAsset& definition = *m_definition;
    Random& random = Random::GetShared();

    float startTime = 0.0f;
    if (const ParticleTrack* grid = TrackOf(definition, ParticleTrackUVGrid)) {
        // A range whose maximum is below its minimum holds the minimum alone.
        const uint32_t low = m_randomStartFrame[0];
        const uint32_t high = std::max(m_randomStartFrame[1], low);
        // Counted in 64 bits, because a range from 0 to the largest uint32_t has 2^32 values,
        // which would wrap to 0 and make the remainder invalid.
        const uint64_t range = static_cast<uint64_t>(high) - low + 1;
        const auto drawn = static_cast<uint32_t>(random.Next());
        // Limits of 2 and 5 give a range of 4, so a draw of 11 yields 2 + 3 = frame 5. The frame
        // is then held to the last keyframe, whose time becomes the start time.
        const int64_t frame = static_cast<int64_t>(low + drawn % range);
        if (grid->GetKeyframeCount() > 0) {
            const int64_t last = grid->GetKeyframeCount() - 1;
            startTime = grid->GetKeyframe(static_cast<int32_t>(std::clamp<int64_t>(frame, 0, last)))->m_time;
        }
    }

    const float a = static_cast<float>(random.Next());
    const float b = static_cast<float>(random.Next());
    const float c = static_cast<float>(random.Next());
    const Vector u{c * RandomScale, b * RandomScale, a * RandomScale, 1.0f};
    // Maps 0..1 to -1..1, so 0.75 becomes 0.5. The same s scales both the random velocity and the
    // random position below, so the two spreads are linked rather than independent.
    const Vector s{2.0f * u.x - 1.0f, 2.0f * u.y - 1.0f, 2.0f * u.z - 1.0f, 1.0f};

    p.m_age = startTime + timeOffset;
    // Moves by the same start time as the age, so a random start frame does not shorten the life:
    // a start time of 0.5 and a lifetime of 2 give a death time of 2.5.
    p.m_deathTime = m_particleLifetime + startTime;
    p.m_rotationAngle = 0.0f;
    p.m_velocity = Vector::Sum(m_initialVelocity, Multiply(m_randomVelocity, s));
    const Vector one{1.0f, 1.0f, 1.0f, 1.0f};
    // Blends from m_randomRotationMin at 0 to m_randomRotation at 1 and keeps z alone: limits of 1
    // and 3 with u.z = 0.25 give 1.5.
    p.m_rotationSpeed =
        Vector::Sum(Multiply(m_randomRotation, u), Multiply(m_randomRotationMin, Vector::Subtract(one, u))).z;
    p.m_randomSeed = static_cast<uint32_t>(random.Next());
    p.m_model = nullptr;
    p.m_size = 1.0f;
    p.m_color = 0xFFFFFFFFu;
    // The whole texture until a track says otherwise.
    static constexpr float WholeTexture[9] = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::copy(std::begin(WholeTexture), std::end(WholeTexture), p.m_textureCoordinates);

    // In local simulation the world matrix is applied to the position at each update, so turning
    // the velocity here as well would rotate it twice.
    if (definition.m_localVelocity != 0 && definition.m_localSimulation == 0)
        p.m_velocity = Rotate(m_worldMatrix, p.m_velocity);

    // Fixed positions are handed out by slot index: with three of them, slots 0 to 4 take 0, 1, 2,
    // 0, 1.
    Vector position = m_startPositionCount > 0 ? m_startPositions[m_particleCount % m_startPositionCount]
                                               : Multiply(m_randomPosition, s);
    // Adds the distance to the length the position already has: (3, 0, 4) is 5 long, so a distance
    // of 10 gives (9, 0, 12), which is 15 long.
    if (definition.m_minimumDistance != 0.0f)
        position = Vector::Sum(position, Vector::Scale(Vector::Normalize(position), definition.m_minimumDistance));
    if (definition.m_localOffset != 0)
        position = Vector::Sum(position, definition.m_offset);
    p.m_worldPosition = Matrix::TransformPoint(m_worldMatrix, position);
    if (definition.m_localOffset == 0)
        p.m_worldPosition = Vector::Sum(p.m_worldPosition, definition.m_offset);
    p.m_position = definition.m_localSimulation != 0 ? position : p.m_worldPosition;

    p.m_spinAxis[0] = 0.0f;
    p.m_spinAxis[1] = 0.0f;
    p.m_spinAxis[2] = 1.0f;
    if (definition.m_model != nullptr) {
        const Vector& v = p.m_velocity;
        const bool zero = v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
        const bool alongY = v.x == 0.0f && v.y == 1.0f && v.z == 0.0f;
        if (!zero && !alongY) {
            const Vector axis = Vector::Normalize(Vector::Cross(v, Vector::UnitY));
            p.m_spinAxis[0] = axis.x;
            p.m_spinAxis[1] = axis.y;
            p.m_spinAxis[2] = axis.z;
        }
        SpawnModel(p);
    }
    // Raised last, because the slot and the start position above use the old count, and a failed
    // allocation must leave it unchanged.
    ++m_particleCount;
}

void ParticleEmitter::UpdateParticles(float dt)
{
    const ParticleSystemAsset& definition = *m_definition;
    ParticleTrack* const* tracks = definition.m_tracks;
    const bool local = definition.m_localSimulation != 0;
    // w is not bounded: the box's centre takes w 1 and its half extents w 0.
    float minimum[4] = {FLT_MAX, FLT_MAX, FLT_MAX, 0.0f};
    float maximum[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f};
    // The slots past the live ones hold kept records or null, so the look-ahead needs to stay
    // inside the array only.
    const uint32_t ahead = m_capacity > ParticlePrefetchDistance ? m_capacity - ParticlePrefetchDistance : 0;
    for (uint32_t i = 0; i < m_particleCount; ++i) {
        if (i < ahead)
            PrefetchParticle(m_particles[i + ParticlePrefetchDistance]);
        Particle& p = *m_particles[i];
        const float previousAge = p.m_age;
        p.m_age += dt;
        // The tracks belong to the definition, not to a particle, and GetCurrent reads what the
        // latest Evaluate left. Each particle must therefore read its results before the next one
        // evaluates; split into separate loops, all particles would see the last one's values.
        for (int32_t kind :
             {ParticleTrackSize, ParticleTrackColor, ParticleTrackUV, ParticleTrackUVGrid, ParticleTrackTexture,
              ParticleTrackSpawnEmitter, ParticleTrackVelocity, ParticleTrackRotationSpeed})
            if (tracks[kind] != nullptr)
                tracks[kind]->Evaluate(p.m_age);

        // A velocity key replaces the velocity on each step, so the acceleration below adds one
        // step's worth to it and does not build up.
        if (const ParticleTrack* track = tracks[ParticleTrackVelocity])
            if (const auto* key = track->GetCurrent<VelocityKeyframeData>())
                p.m_velocity = key->m_value;
        if (const ParticleTrack* track = tracks[ParticleTrackSpawnEmitter]) {
            const auto* key = track->GetCurrent<SpawnEmitterKeyframeData>();
            // Fires when the key's time lies from the previous age up to, but not including, the
            // new age. The next step starts where this one ended, so a time of 0.5 fires on the
            // step from 0.45 to 0.55 and not on the one after.
            if (key != nullptr && key->m_asset != nullptr && key->m_previousTime >= previousAge &&
                key->m_previousTime < p.m_age) {
                Matrix at = Matrix::Identity;
                at.SetTranslationFromVector(p.m_worldPosition);
                EffectList::Instance().Spawn(key->m_asset, at);
            }
        }
        if (const ParticleTrack* track = tracks[ParticleTrackSize])
            if (const auto* key = track->GetCurrent<SizeKeyframeData>())
                p.m_size = key->m_value;
        if (const ParticleTrack* track = tracks[ParticleTrackColor])
            if (const auto* key = track->GetCurrent<ColorKeyframeData>())
                p.m_color = PackColorARGB(key->m_value);
        if (const ParticleTrack* track = tracks[ParticleTrackRotationSpeed])
            if (const auto* key = track->GetCurrent<RotationSpeedKeyframeData>())
                p.m_rotationSpeed = key->m_value;
        UpdateTextureCoordinates(p);

        // The move below uses the new velocity: from rest, an acceleration of -10 over 0.1 gives a
        // velocity of -1 and a move of -0.1.
        p.m_velocity = AddScaled(p.m_velocity, m_acceleration, dt);
        p.m_rotationAngle += p.m_rotationSpeed * dt;
        p.m_position = AddScaled(p.m_position, p.m_velocity, dt);
        p.m_worldPosition = local ? Matrix::TransformPoint(m_worldMatrix, p.m_position) : p.m_position;
        if (p.m_model != nullptr)
            PlaceModel(p);
        // The bounds grow in the same pass, while the particle is at hand.
        const float* at = &p.m_worldPosition.x;
        for (int k = 0; k < 3; ++k) {
            minimum[k] = std::min(minimum[k], at[k] - p.m_size);
            maximum[k] = std::max(maximum[k], at[k] + p.m_size);
        }
    }
    SetBounds(minimum, maximum);
}

// The block's layout depends on the track. A plain grid cell fills 0 to 3 with its column edges
// and then its row edges; a linear one puts the factor in 0, the current cell in 1 to 4 and the
// next in 5 to 8; a UV track copies two groups of four. A grid track takes precedence, and without
// a current key the earlier contents stay.
void ParticleEmitter::UpdateTextureCoordinates(Particle& p) const
{
    float* block = p.m_textureCoordinates;
    const ParticleTrack* const* tracks = m_definition->m_tracks;
    if (const ParticleTrack* track = tracks[ParticleTrackUVGrid]) {
        const auto* key = track->GetCurrent<UVGridKeyframeData>();
        if (key == nullptr)
            return;
        const auto& grid = static_cast<const UVGridParticleTrack&>(*track);
        const uint32_t columns = AtLeastOne(grid.GetColumns());
        const uint32_t rows = AtLeastOne(grid.GetRows());
        const float cw = 1.0f / static_cast<float>(columns);
        const float rh = 1.0f / static_cast<float>(rows);
        auto frame = static_cast<uint32_t>(key->m_frame);
        if (track->IsLinear()) {
            block[0] = key->m_factor;
            block[1] = static_cast<float>(frame % columns) * 0.5f * cw;
            block[2] = block[1] + 0.5f * cw;
            block[3] = static_cast<float>((frame / columns) % rows) * 0.5f * rh;
            block[4] = block[3] + 0.5f * rh;
            const uint32_t next =
                track->IsWrapped() ? static_cast<uint32_t>(track->GetFirst<UVGridKeyframeData>()->m_frame) : frame + 1;
            block[5] = static_cast<float>(next % columns) * cw;
            block[6] = block[5] + cw;
            block[7] = static_cast<float>(next / columns) * rh;
            block[8] = block[7] + rh;
            return;
        }
        if (key->m_frame < 0) {
            // A fixed random cell per particle.
            const uint32_t cells = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{columns} * rows, UINT32_MAX));
            // The seed is fixed at spawn, so the cell stays the same on each update. A seed of 1
            // gives 16838, and on a 4 by 4 grid 16838 % 16 picks cell 6.
            frame = (((p.m_randomSeed * 1103515245u + 12345u) >> 16) & 0x7FFFu) % cells;
        }
        block[0] = static_cast<float>(frame % columns) * cw;
        block[1] = block[0] + cw;
        block[2] = static_cast<float>((frame / columns) % rows) * rh;
        block[3] = block[2] + rh;
        return;
    }
    if (const ParticleTrack* track = tracks[ParticleTrackUV]) {
        if (const auto* key = track->GetCurrent<UVKeyframeData>()) {
            std::copy(&key->m_upper.x, &key->m_upper.x + 4, block);
            std::copy(&key->m_lower.x, &key->m_lower.x + 4, block + 4);
        }
    }
}

void ParticleEmitter::Sweep()
{
    // After Stop the models go but the records stay in their slots. Release later passes those
    // records to DestroyModel again, so it must accept a particle whose model is already gone.
    if (m_kill != 0) {
        for (uint32_t i = 0; i < m_particleCount; ++i)
            DestroyModel(*m_particles[i]);
        m_particleCount = 0;
        return;
    }
    const uint32_t ahead = m_capacity > ParticlePrefetchDistance ? m_capacity - ParticlePrefetchDistance : 0;
    uint32_t j = 0;
    while (j < m_particleCount) {
        if (j < ahead)
            PrefetchParticle(m_particles[j + ParticlePrefetchDistance], offsetof(Particle, m_age),
                             offsetof(Particle, m_deathTime) + sizeof(float));
        Particle* p = m_particles[j];
        if (p->m_age < p->m_deathTime) {
            ++j;
            continue;
        }
        DestroyModel(*p);
        delete p;
        const uint32_t last = m_particleCount - 1;
        // The last live particle fills the gap, so order is not kept, and j stays so that the
        // moved one is tested too. Without clearing the last slot, two slots would share a record
        // and Release would delete it twice.
        m_particles[j] = m_particles[last];
        m_particles[last] = nullptr;
        --m_particleCount;
    }
}

void ParticleEmitter::Release()
{
    SceneManager::Instance().GetOctree().RemoveRenderable(this);
    // Covers the whole capacity, because slots past the live ones may still hold records.
    for (uint32_t i = 0; i < m_capacity; ++i) {
        if (Particle* p = m_particles[i]) {
            DestroyModel(*p);
            delete p;
        }
    }
    delete[] m_particles;
    m_particles = nullptr;
    m_capacity = 0;
    m_particleCount = 0;
}

void ParticleEmitter::Stop()
{
    // Nothing is freed here: an Update before the next Sweep still moves the particles but spawns
    // no more.
    m_emissionTimeLeft = 0.0f;
    m_kill = 1;
}
