/*
 * Connects model entities to the scene, the script world services and scripted animated models.
 * Register hands over the objects and functions through which those systems call in here. A
 * scripted model's part owns an animated model entity and forwards calls to it, but only between
 * Create and Destroy; outside that span the calls do nothing. Create and InitPhysics each build
 * the entity's record afresh from the scripted one.
 */
#include "anim/ModelEntityHooks.h"

#include "anim/AnimatedModelEntity.h"
#include "anim/AnimatedModelEntityData.h"
#include "anim/ModelEntity.h"
#include "engine/services/ServiceTable.h"
#include "render/ModelRenderInstance.h"

#include <new>

namespace {

const ModelRenderInstance* InstanceOf(Entity* model)
{
    // The cast gives null for a null entity or one of another type, so both queries treat these
    // like a model without a render instance.
    const auto* entity = dynamic_cast<const ModelEntity*>(model);
    return entity != nullptr ? entity->GetRenderInstance() : nullptr;
}

} // namespace

void ModelSceneRecordSource::GetOccluders(Entity* model, const void*& first, uint32_t& count)
{
    const ModelRenderInstance* instance = InstanceOf(model);
    // Pointer and count are tested together, so the caller gets either boxes with a positive count
    // or null with 0.
    const bool any = instance != nullptr && instance->m_orientedBoxes != nullptr && instance->m_orientedBoxCount > 0;
    first = any ? instance->m_orientedBoxes : nullptr;
    count = any ? static_cast<uint32_t>(instance->m_orientedBoxCount) : 0;
}

void ModelSceneRecordSource::GetVolumes(Entity* model, PointerArray& out)
{
    const ModelRenderInstance* instance = InstanceOf(model);
    if (instance == nullptr || instance->m_attachmentPoints == nullptr)
        return;
    // Appends pointers into the instance's own array, not copies, so they are valid only as long
    // as that array.
    for (int32_t i = 0; i < instance->m_attachmentPointCount; ++i)
        out.Add(&instance->m_attachmentPoints[i]);
}

void ModelWorldServices::SetModelGravity(Entity* model, const Vector& gravity)
{
    if (auto* entity = dynamic_cast<ModelEntity*>(model))
        entity->SetGravity(gravity);
}

ScriptedAnimatedModelPart::ScriptedAnimatedModelPart() : m_model(std::make_unique<AnimatedModelEntity>())
{ }

ScriptedAnimatedModelPart::~ScriptedAnimatedModelPart()
{
    // Uninitializes the entity before m_model deletes it; after an earlier Destroy this does
    // nothing.
    Destroy();
}

namespace {

// The caller takes ownership of the record, which is null when the allocation fails.
EntityData* ReadScriptedModelRecord(DataReader& reader)
{
    auto* record = new (std::nothrow) AnimatedModelEntityData();
    if (record != nullptr)
        record->Read(reader);
    return record;
}

// The animated model's record within the scripted one (the defaults without one), with the
// scripted record's entity part and anim tree. The tree is the scripted entity's to start.
AnimatedModelEntityData ModelRecordOf(const EntityData& data)
{
    AnimatedModelEntityData record;
    const auto* scripted = dynamic_cast<const ScriptedAnimatedModelEntityData*>(&data);
    if (scripted != nullptr)
        if (const auto* own = dynamic_cast<const AnimatedModelEntityData*>(scripted->m_modelRecord.get()))
            record = *own;
    // Assigning through the base reference replaces only the entity part and keeps the model
    // settings. It must follow the copy above, which would otherwise overwrite it.
    static_cast<EntityData&>(record) = data;
    if (scripted != nullptr) {
        record.m_animTreeAsset = scripted->m_animTreeAsset;
        record.m_beginAnimated = scripted->m_beginAnimated;
    }
    return record;
}

} // namespace

void ScriptedAnimatedModelPart::Create(const EntityData& data)
{
    m_model->Initialize(ModelRecordOf(data));
    m_created = true;
}

void ScriptedAnimatedModelPart::InitPhysics(const EntityData& data)
{
    if (!m_created)
        return;
    AnimatedModelEntityData record = ModelRecordOf(data);
    // Cleared for PostInitialize only; Create passes the scripted record's flag unchanged.
    record.m_beginAnimated = 0;
    m_model->PostInitialize(&record);
}

PhysicsComponent* ScriptedAnimatedModelPart::GetPhysicsComponent()
{
    return m_created ? m_model->GetPhysicsComponent() : nullptr;
}

void ScriptedAnimatedModelPart::PlayAnimTree(AssetHandle tree, int32_t slot, bool restart)
{
    if (m_created)
        m_model->PlayAnimTree(tree, slot, restart);
}

void ScriptedAnimatedModelPart::UpdateAnimation(float dt)
{
    if (m_created)
        m_model->Tick(dt);
}

void ScriptedAnimatedModelPart::SetRenderTransform(const Matrix& world)
{
    if (!m_created)
        return;
    // Both matrices are set because a later commit copies the proposed one to the render instance
    // and would bring back the old placement.
    m_model->SetProposedWorldMatrix(world);
    if (ModelRenderInstance* instance = m_model->GetRenderInstance())
        instance->SetWorldMatrix(world);
}

void ScriptedAnimatedModelPart::Destroy()
{
    if (!m_created)
        return;
    m_model->Uninitialize();
    m_created = false;
}

AnimatedModelPart* ScriptedAnimatedModelPart::Make(ScriptedAnimatedModelEntity& owner)
{
    (void)owner;
    return new ScriptedAnimatedModelPart();
}

void ModelEntityHooks::Register()
{
    // Static storage keeps both objects alive after Register returns, since the scene and the
    // service table are given their addresses.
    static ModelSceneRecordSource s_records;
    static ModelWorldServices s_world;
    SceneManager::Instance().SetModelRecordSource(&s_records);
    InstallService(&ServiceTable::m_scriptWorld, &s_world);
    ScriptedAnimatedModelEntity::SetAnimatedModelFactory(&ScriptedAnimatedModelPart::Make);
    ScriptedAnimatedModelEntityData::SetModelRecordReader(&ReadScriptedModelRecord);
}
