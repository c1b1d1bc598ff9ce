#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

// The simplest loop doing an emitter's work: the same spawn draws, two linear keys for size
// and colour, constant acceleration, the bounds of the particles (as culling needs them),
// swap removal of the dead, a farthest-first sort and six camera-facing 24-byte vertices per
// particle. Its particles are laid out as the emitter's must be: a record of its own for each,
// allocated from the "Effects" heap at the particle's birth and freed at its death, reached
// through an array of pointers. Kept out of line, so the benchmark that calls it measures the
// loop itself.
struct PlainParticle
{
    Vector m_position;
    Vector m_velocity;
    float m_age;
    float m_deathTime;
    float m_size;
    uint32_t m_color;
};

struct PlainEmitter
{
    static constexpr uint32_t Capacity = 2048;

    PlainParticle* m_particles[Capacity] = {};
    uint32_t m_count = 0;
    uint32_t m_seed = 1;
    float m_time = 0.0f;
    float m_nextSpawn = 0.0f;
    float m_interval = 0.0f;
    float m_lifetime = 0.0f;
    Vector m_acceleration = Vector::ZeroVector;
    Vector m_randomVelocity = Vector::ZeroVector;
    // The corners of the box around the particles, each grown by its size.
    Vector m_low = Vector::ZeroVector;
    Vector m_high = Vector::ZeroVector;
};

// One update of dt: spawns, moves and ages every particle, takes their bounds, then removes
// (and frees) the dead.
void PlainSimulate(PlainEmitter& emitter, float dt);
// Writes count x 6 vertices of 24 bytes, farthest particle first.
void PlainWriteVertices(const PlainEmitter& emitter, const Matrix& camera, uint8_t* out);
