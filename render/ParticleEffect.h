#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"
#include "render/Effect.h"

#include <cstdint>

class ParticleEmitter;
struct ParticleEmitterAsset;

// The running instance of a particle system ("PrtEmit"): one emitter per emitter definition
// the system names, in the system's order. Effects and emitters come from two fixed pools,
// so spawning effects during play allocates nothing from the heaps. Main thread only.
class ParticleEffect : public Effect {
public:
    static constexpr int32_t EffectCapacity = 1024;
    static constexpr int32_t EmitterCapacity = 4096;

    // A new effect in a slot of the effect pool; null when the pool is used up.
    static ParticleEffect* Allocate();
    // Slots still free in the two pools.
    static int32_t GetFreeEffects();
    static int32_t GetFreeEmitters();
    // Tests only: both pools back to their state at start.
    static void ResetPoolsForTests();

    // Makes the emitters of the system, last definition first so the list ends in the
    // system's order; a reference that names no loaded definition gets no emitter. When the
    // emitter pool runs out the effect releases itself (every emitter made and the effect go
    // back to their pools) and the result is false.
    bool CreateEmitters(const ParticleEmitterAsset* system);
    // Every emitter's acceleration = g x its weight.
    void SetGravity(const Vector& g);
    // Every emitter's object alpha.
    void SetObjectAlpha(float alpha);

    // Effect.
    void Update(float dt) override;
    // True once no emitter is left.
    bool IsFinished() const override { return m_emitters == nullptr; }
    // Ends emission; the next sweep removes every particle and so every emitter.
    void Stop() override;
    void SetTransform(const Matrix& transform) override;
    // Sweeps every emitter and gives back those with no particles and no emission left.
    void Sweep() override;
    // Gives every emitter and the effect back to their pools.
    void Release() override;

    const Matrix& GetTransform() const { return m_transform; }
    const ParticleEmitterAsset* GetSystem() const { return m_system; }
    ParticleEmitter* GetEmitters() const { return m_emitters; }

private:
    ParticleEffect() = default;
    ~ParticleEffect() override = default;

    // Releases, destroys and gives back one emitter.
    static void FreeEmitter(ParticleEmitter* emitter);

    Matrix m_transform = Matrix::Identity;
    const ParticleEmitterAsset* m_system = nullptr;
    ParticleEmitter* m_emitters = nullptr;
};
