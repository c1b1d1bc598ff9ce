/*
 * Shows particles as models by giving them scene instances of their own. SpawnModel creates the
 * instance and enters it into the octree, PlaceModel moves it with the particle, and DestroyModel
 * takes it out again; the particle's m_model pointer links the three.
 */
#include "core/HeapScope.h"
#include "engine/scene/RetireQueue.h"
#include "engine/scene/SceneManager.h"
#include "render/ModelRenderInstance.h"
#include "render/ParticleAssets.h"
#include "render/ParticleEmitter.h"

#include <new>

void ParticleEmitter::SpawnModel(Particle& particle)
{
    HeapScope scope("Effects");
    auto* model = new (std::nothrow) ModelRenderInstance();
    particle.m_model = model;
    // Out of memory the particle lives on with a null model.
    if (model == nullptr)
        return;
    model->m_renderType = RenderInstance::RenderTypeDynamic;
    model->SetModel(m_definition->m_model);
    for (int32_t i = 0; i < model->m_meshCount; ++i)
        model->m_materials[i] = m_definition->m_shaderParameters;
    Matrix world = m_worldMatrix;
    world.SetTranslationFromVector(particle.m_worldPosition);
    model->SetWorldMatrix(world);
    SceneOctree& octree = SceneManager::Instance().GetOctree();
    if (!octree.Contains(model))
        octree.AddRenderable(model);
}

// The particle must have a model; the pointer is not tested here.
void ParticleEmitter::PlaceModel(Particle& particle)
{
    ModelRenderInstance& model = *particle.m_model;
    Matrix world = m_worldMatrix;
    // Scales the three axis rows; the translation row is set afterwards from the particle's
    // position.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            world.m[row][column] *= particle.m_size;
    model.m_color0 = Vector::FromColor(DrawnColor(particle.m_color), 1.0f);
    if (particle.m_rotationSpeed != 0.0f || particle.m_rotationAngle != 0.0f) {
        const Vector axis{particle.m_spinAxis[0], particle.m_spinAxis[1], particle.m_spinAxis[2], 0.0f};
        Matrix spin;
        Matrix::Multiply(spin, Matrix(Vector::UnitY, axis), Matrix::MakeRotationAxis(axis, particle.m_rotationAngle));
        Matrix::Multiply(world, world, spin);
    }
    world.SetTranslationFromVector(particle.m_worldPosition);
    model.SetWorldMatrix(world);
}

void ParticleEmitter::DestroyModel(Particle& particle)
{
    // Together with the clearing below this makes a second call harmless.
    if (particle.m_model == nullptr)
        return;
    SceneManager::Instance().GetOctree().RemoveRenderable(particle.m_model);
    // This frame's render lists may hold its meshes.
    RetireQueue::Instance().Delete(particle.m_model);
    particle.m_model = nullptr;
}
