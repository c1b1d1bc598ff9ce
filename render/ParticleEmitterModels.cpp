#include "render/ParticleEmitter.h"

void ParticleEmitter::SpawnModel(Particle& particle)
{
    particle.m_model = nullptr;
}

void ParticleEmitter::PlaceModel(Particle& particle)
{
    (void)particle;
}

void ParticleEmitter::DestroyModel(Particle& particle)
{
    particle.m_model = nullptr;
}
