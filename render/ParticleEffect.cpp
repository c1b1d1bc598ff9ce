/*
 * Creates, updates and frees running particle effects whose memory comes from two fixed pools, one
 * for effects and one for emitters. Allocate gives an empty effect and CreateEmitters fills its
 * linked list; Update, Stop and the setters walk that list and pass the call on. Sweep unlinks the
 * emitters that are no longer alive, while Release frees the rest and then the effect itself.
 * Objects are built in their slots with placement new, so their destructors are called by hand
 * before the slots go back.
 */
#include "render/ParticleEffect.h"

#include "render/ParticleAssets.h"
#include "render/ParticleEmitter.h"

#include <new>

namespace {

FixedPool<ParticleEffect, ParticleEffect::EffectCapacity>& EffectPool()
{
    static FixedPool<ParticleEffect, ParticleEffect::EffectCapacity> pool;
    return pool;
}

FixedPool<ParticleEmitter, ParticleEffect::EmitterCapacity>& EmitterPool()
{
    static FixedPool<ParticleEmitter, ParticleEffect::EmitterCapacity> pool;
    return pool;
}

} // namespace

ParticleEffect* ParticleEffect::Allocate()
{
    void* storage = EffectPool().Allocate();
    return storage != nullptr ? new (storage) ParticleEffect() : nullptr;
}

int32_t ParticleEffect::GetFreeEffects()
{
    return EffectPool().GetFreeCount();
}

int32_t ParticleEffect::GetFreeEmitters()
{
    return EmitterPool().GetFreeCount();
}

void ParticleEffect::ResetPoolsForTests()
{
    EffectPool().ResetForTests();
    EmitterPool().ResetForTests();
}

bool ParticleEffect::CreateEmitters(const ParticleEmitterAsset* system)
{
    m_system = system;
    m_emitters = nullptr;
    const int32_t count = system != nullptr && system->m_effects != nullptr ? system->m_effectCount : 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        const ParticleSystemAsset* definition = ParticleSystemAsset::Get(system->m_effects[i]);
        if (definition == nullptr)
            continue;
        void* storage = EmitterPool().Allocate();
        if (storage == nullptr) {
            // Release also destroys this object, so after a false result the caller must not touch
            // the effect again.
            Release();
            return false;
        }
        auto* emitter = new (storage) ParticleEmitter();
        emitter->Initialize(definition);
        emitter->m_next = m_emitters;
        m_emitters = emitter;
    }
    return true;
}

void ParticleEffect::SetGravity(const Vector& g)
{
    for (ParticleEmitter* e = m_emitters; e != nullptr; e = e->m_next)
        e->SetAcceleration(Vector::Scale(g, e->GetWeight()));
}

void ParticleEffect::SetObjectAlpha(float alpha)
{
    for (ParticleEmitter* e = m_emitters; e != nullptr; e = e->m_next)
        e->SetObjectAlpha(alpha);
}

void ParticleEffect::Update(float dt)
{
    for (ParticleEmitter* e = m_emitters; e != nullptr; e = e->m_next)
        e->Update(dt);
}

void ParticleEffect::Stop()
{
    for (ParticleEmitter* e = m_emitters; e != nullptr; e = e->m_next)
        e->Stop();
}

void ParticleEffect::SetTransform(const Matrix& transform)
{
    m_transform = transform;
    for (ParticleEmitter* e = m_emitters; e != nullptr; e = e->m_next)
        e->SetTransform(transform);
}

void ParticleEffect::Sweep()
{
    // Points at the pointer that leads to the current emitter, the head or an m_next, so unlinking
    // the first one needs no special case. After a removal it stays put and already leads to the
    // following emitter.
    ParticleEmitter** link = &m_emitters;
    while (ParticleEmitter* e = *link) {
        e->Sweep();
        if (e->IsAlive()) {
            link = &e->m_next;
            continue;
        }
        *link = e->m_next;
        FreeEmitter(e);
    }
}

void ParticleEffect::Release()
{
    while (ParticleEmitter* e = m_emitters) {
        // The head moves on first, because m_next lies inside the emitter about to be destroyed.
        m_emitters = e->m_next;
        FreeEmitter(e);
    }
    this->~ParticleEffect();
    EffectPool().Free(this);
}

void ParticleEffect::FreeEmitter(ParticleEmitter* emitter)
{
    emitter->Release();
    emitter->~ParticleEmitter();
    EmitterPool().Free(emitter);
}
