/*
 * Runs a plain particle emitter in two steps that share the PlainEmitter. PlainSimulate spawns
 * what has fallen due, moves the live particles, rebuilds the bounds and frees the dead;
 * PlainWriteVertices then sorts the survivors by distance from the camera and writes their quads
 * without changing the emitter. Live particles fill the front of m_particles, slots 0 to m_count -
 * 1, in no lasting order, because a removal moves the last one into the gap.
 */
#include "bench/render/ParticleBaseline.h"

#include "core/HeapScope.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>

namespace {

// Steps a linear congruential generator that wraps at 32 bits and returns bits 16 to 30, so 0 to
// 32767: seed 1 becomes 2745024 and gives 41.
int32_t Draw(uint32_t& seed)
{
    seed = seed * 214013u + 2531011u;
    return static_cast<int32_t>((seed >> 16) & 0x7FFFu);
}

uint32_t Pack(float r, float g, float b, float a)
{
    const auto channel = [](float value) { return static_cast<uint32_t>(value * 255.0f) & 0xFFu; };
    return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// Sorting scratch shared by all calls, so two threads must not write vertices at once.
uint16_t g_order[PlainEmitter::Capacity];
float g_distance[PlainEmitter::Capacity];

} // namespace

void PlainSimulate(PlainEmitter& e, float dt)
{
    e.m_time += dt;
    // Catches up on the spawns that are due; when the array is full m_nextSpawn stays put, so
    // overdue spawns happen once there is room.
    while (e.m_time > e.m_nextSpawn && e.m_count < PlainEmitter::Capacity) {
        PlainParticle* record = nullptr;
        {
            HeapScope scope("Effects");
            record = new (std::nothrow) PlainParticle();
        }
        if (record == nullptr)
            break;
        e.m_particles[e.m_count++] = record;
        PlainParticle& p = *record;
        const float a = static_cast<float>(Draw(e.m_seed)) / 32767.0f * 2.0f - 1.0f;
        const float b = static_cast<float>(Draw(e.m_seed)) / 32767.0f * 2.0f - 1.0f;
        const float c = static_cast<float>(Draw(e.m_seed)) / 32767.0f * 2.0f - 1.0f;
        // The result is dropped, but the draw still advances the seed, four steps per particle.
        Draw(e.m_seed);
        p.m_position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
        p.m_velocity = Vector(e.m_randomVelocity.x * c, e.m_randomVelocity.y * b, e.m_randomVelocity.z * a, 0.0f);
        p.m_age = e.m_time - e.m_nextSpawn;
        p.m_deathTime = e.m_lifetime;
        p.m_size = 1.0f;
        p.m_color = 0xFFFFFFFFu;
        e.m_nextSpawn += e.m_interval;
    }
    // With no particles the box stays inverted, low above high.
    Vector low(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX);
    Vector high(-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t i = 0; i < e.m_count; ++i) {
        PlainParticle& p = *e.m_particles[i];
        p.m_age += dt;
        const float t = std::min(p.m_age / e.m_lifetime, 1.0f);
        p.m_size = 1.0f + 2.0f * t;
        p.m_color = Pack(1.0f, 1.0f - t, 0.5f, 1.0f - t);
        p.m_velocity.x += e.m_acceleration.x * dt;
        p.m_velocity.y += e.m_acceleration.y * dt;
        p.m_velocity.z += e.m_acceleration.z * dt;
        p.m_position.x += p.m_velocity.x * dt;
        p.m_position.y += p.m_velocity.y * dt;
        p.m_position.z += p.m_velocity.z * dt;
        low.x = std::min(low.x, p.m_position.x - p.m_size);
        low.y = std::min(low.y, p.m_position.y - p.m_size);
        low.z = std::min(low.z, p.m_position.z - p.m_size);
        high.x = std::max(high.x, p.m_position.x + p.m_size);
        high.y = std::max(high.y, p.m_position.y + p.m_size);
        high.z = std::max(high.z, p.m_position.z + p.m_size);
    }
    e.m_low = low;
    e.m_high = high;
    for (uint32_t i = 0; i < e.m_count;) {
        if (e.m_particles[i]->m_age >= e.m_particles[i]->m_deathTime) {
            delete e.m_particles[i];
            // The last particle fills the gap and i stays, so the moved one is tested too.
            e.m_particles[i] = e.m_particles[--e.m_count];
            e.m_particles[e.m_count] = nullptr;
        } else
            ++i;
    }
}

void PlainWriteVertices(const PlainEmitter& e, const Matrix& camera, uint8_t* out)
{
    const Vector eye = camera.GetTranslation();
    const Vector up = camera.GetUp();
    const Vector right = camera.GetRight();
    for (uint32_t i = 0; i < e.m_count; ++i) {
        const Vector& p = e.m_particles[i]->m_position;
        const float dx = p.x - eye.x;
        const float dy = p.y - eye.y;
        const float dz = p.z - eye.z;
        g_order[i] = static_cast<uint16_t>(i);
        g_distance[i] = dx * dx + dy * dy + dz * dz;
    }
    std::sort(g_order, g_order + e.m_count, [](uint16_t a, uint16_t b) { return g_distance[a] > g_distance[b]; });
    static constexpr int Corners[6] = {0, 1, 2, 0, 2, 3};
    static constexpr float U[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static constexpr float V[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    static constexpr float Up[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    static constexpr float Right[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
    for (uint32_t n = 0; n < e.m_count; ++n) {
        const PlainParticle& p = *e.m_particles[g_order[n]];
        for (int c : Corners) {
            const float su = Up[c] * p.m_size;
            const float sr = Right[c] * p.m_size;
            const float vertex[5] = {p.m_position.x + up.x * su + right.x * sr,
                                     p.m_position.y + up.y * su + right.y * sr,
                                     p.m_position.z + up.z * su + right.z * sr, U[c], V[c]};
            // Each particle takes 6 x 24 = 144 bytes, so out needs m_count times that.
            std::memcpy(out, vertex, 20);
            std::memcpy(out + 20, &p.m_color, 4);
            out += 24;
        }
    }
}
