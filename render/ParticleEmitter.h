#pragma once

#include "core/Aabb.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "engine/scene/RenderInstance.h"
#include "render/MeshAsset.h"

#include <cstddef>
#include <cstdint>

class ModelRenderInstance;
struct ParticleSystemAsset;

namespace platform {
class GpuVertexDeclaration;
}

// One live particle of an emitter.
struct Particle
{
    // In the emitter's local space with local simulation, else in world space.
    Vector m_position;
    Vector m_velocity;
    Vector m_worldPosition;
    float m_spinAxis[3];
    uint32_t m_color;
    float m_rotationSpeed;
    float m_rotationAngle;
    float m_age;
    float m_deathTime;
    uint32_t m_randomSeed;
    // Half the width of the quad.
    float m_size;
    // The model instance of a model particle; null for sprites.
    ModelRenderInstance* m_model;
    // The texture coordinates, laid out by the emitter's writer: the rectangle (uL, uR, vT,
    // vB); for blended grid cells the factor, the current cell at half scale and the next
    // cell; for a UV track the upper then the lower corner pair.
    float m_textureCoordinates[9];
};

// How many records ahead the particle loops ask for a record's memory: each record is
// allocated on its own at its particle's birth, so an emitter's records lie apart in the
// heap, and the loops (the farthest-first one above all) would wait on each.
inline constexpr uint32_t ParticlePrefetchDistance = 8;

// Asks for the cache lines of a record's bytes [from, to) (for a null record, lines no one
// holds: a prefetch never faults, and the address is reckoned as a number so nothing is
// offset from a null pointer).
inline void PrefetchParticle(const Particle* particle, size_t from = 0, size_t to = sizeof(Particle))
{
    const auto address = reinterpret_cast<uintptr_t>(particle);
    for (size_t at = from; at < to; at += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(address + at));
    __builtin_prefetch(reinterpret_cast<const void*>(address + to - 1));
}

// One running emitter definition ("PrtEff") of a particle effect: spawns particles at a birth
// interval or in one burst, moves them with a constant acceleration, drives them from the
// definition's tracks, spawns sub-effects from SpawnEmitter keys and removes the dead. Its
// particles are drawn as quads written into the renderer's dynamic vertex buffer each frame.
// Made in a slot of the emitter pool (Initialize after the constructor); main thread only,
// except Draw.
class ParticleEmitter : public RenderInstance {
public:
    static constexpr uint32_t MaxParticles = 2048;
    // The render type of emitters (dynamic).
    static constexpr int32_t RenderType = 1;

    // How the particles become vertices; the vertex layout follows it.
    enum class Writer : int32_t {
        // 24-byte vertices with the rectangle's coordinates.
        Rectangle,
        // 24-byte vertices with the UV track's corners.
        UVTrack,
        // 28-byte vertices with packed coordinates of two grid cells and their blend factor.
        BlendedCells,
        // 36-byte vertices, three crossed quads per particle.
        Triboard,
    };

    ParticleEmitter() : RenderInstance(RenderType) { }
    ~ParticleEmitter() override = default;
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    // RenderInstance.
    LightingBlock* GetLightingBlock() override { return &m_lighting; }
    // The world-space box of the particles (the world matrix is the base's identity:
    // particle positions are in world space already).
    Aabb GetBounds() const override { return m_bounds; }
    // Builds this frame's vertices and enters the emitter into a render list.
    void Submit() override;
    // Render thread: draws what Submit prepared.
    void Draw() override;

    // Prepares a freshly made emitter for the definition (null: an emitter that never spawns)
    // and registers it with the scene.
    void Initialize(const ParticleSystemAsset* definition);
    void Update(float dt);
    // World matrix = local matrix x transform.
    void SetTransform(const Matrix& transform);
    // Creates one particle, its age started at the time offset; nothing at capacity.
    void Spawn(float timeOffset);
    void UpdateParticles(float dt);
    // Removes dead particles, or all of them once the kill flag is set.
    void Sweep();
    // Takes the emitter out of the scene and frees every particle record and the array.
    void Release();
    // Ends emission; the next sweep removes every particle.
    void Stop();
    // Chooses the writer and fills this frame's part of the dynamic vertex buffer for the
    // camera matrix (rows: right, up, look, position); the offset, negative when the buffer
    // could not be locked.
    int32_t BuildVertices(const Matrix& camera);
    // Writes the live particles' vertices, farthest first, into memory (particle count x
    // VerticesPerParticle x the vertex size bytes).
    void WriteVertices(void* memory, const Matrix& camera) const;

    // The writer BuildVertices uses for a definition, and its vertex size.
    static Writer ChooseWriter(const ParticleSystemAsset& definition);
    static uint32_t VertexBytes(Writer writer);
    // Vertices per particle: 18 for the triboard, else 6.
    static uint32_t VerticesPerParticle(Writer writer);

    void SetAcceleration(const Vector& acceleration) { m_acceleration = acceleration; }
    float GetWeight() const { return m_weight; }
    // The alpha the owner of the effect gives the whole emitter (1 after creation).
    void SetObjectAlpha(float alpha) { m_objectAlpha = alpha; }
    float GetObjectAlpha() const { return m_objectAlpha; }

    ParticleEmitter* m_next = nullptr;

    const ParticleSystemAsset* GetDefinition() const { return m_definition; }
    uint32_t GetParticleCount() const { return m_particleCount; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetDrawCount() const { return m_drawCount; }
    const Particle* GetParticle(uint32_t i) const { return m_particles[i]; }
    float GetEmissionTimeLeft() const { return m_emissionTimeLeft; }
    float GetEmitterTime() const { return m_emitterTime; }
    float GetStartDelay() const { return m_startDelay; }
    const Vector& GetAcceleration() const { return m_acceleration; }
    const Matrix& GetEmitterWorldMatrix() const { return m_worldMatrix; }
    Writer GetWriter() const { return m_writer; }
    uint32_t GetVertexStride() const { return m_vertexStride; }
    int32_t GetVertexOffset() const { return m_vertexOffset; }
    bool IsKilled() const { return m_kill != 0; }
    // True while it has particles or emission time left.
    bool IsAlive() const { return m_particleCount > 0 || m_emissionTimeLeft > 0.0f; }

private:
    // The bounds of the live particles from their extremes (the emitter's place when none).
    void SetBounds(const float* minimum, const float* maximum);
    // A particle's packed colour as drawn: its alpha byte scaled by the object alpha, taken in
    // [0, 1].
    uint32_t DrawnColor(uint32_t argb) const;
    void UpdateTextureCoordinates(Particle& particle) const;
    // Model particles: the instance made at spawn, placed every update, destroyed with the
    // particle (the particle's pointer cleared).
    void SpawnModel(Particle& particle);
    void PlaceModel(Particle& particle);
    void DestroyModel(Particle& particle);
    template <Writer W> void WriteParticles(unsigned char* out, const Matrix& camera) const;

    uint8_t m_kill = 0;
    const ParticleSystemAsset* m_definition = nullptr;
    float m_startDelay = 0.0f;
    float m_emitterTime = 0.0f;
    uint32_t m_particleCount = 0;
    uint32_t m_drawCount = 0;
    Matrix m_localMatrix = Matrix::Identity;
    Aabb m_bounds{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    Vector m_acceleration = Vector::ZeroVector;
    Matrix m_worldMatrix = Matrix::Identity;
    Matrix m_renderMatrix = Matrix::Identity;
    Vector m_initialVelocity = Vector::ZeroVector;
    Vector m_randomVelocity = Vector::ZeroVector;
    Vector m_randomPosition = Vector::ZeroVector;
    Vector m_randomRotationMin = Vector::ZeroVector;
    Vector m_randomRotation = Vector::ZeroVector;
    uint32_t m_startPositionCount = 0;
    const Vector* m_startPositions = nullptr;
    uint32_t m_randomStartFrame[2] = {};
    float m_birthInterval = 0.0f;
    float m_particleLifetime = 0.0f;
    float m_nextSpawnTime = 0.0f;
    float m_weight = 0.0f;
    float m_objectAlpha = 1.0f;
    float m_velocityScaleWidth = 0.0f;
    float m_velocityScaleLength = 0.0f;
    float m_emissionTimeLeft = 0.0f;
    LightingBlock m_lighting;
    // The light constants of the submitted draw.
    LightConstants m_drawLights;
    Writer m_writer = Writer::Rectangle;
    uint32_t m_vertexStride = 24;
    platform::GpuVertexDeclaration* m_declaration = nullptr;
    int32_t m_vertexOffset = -1;
    int32_t m_effectType = 0;
    uint32_t m_capacity = 0;
    Particle** m_particles = nullptr;
};
