/*
 * Implements four kinds of entity placed in a level: groups switched together, controllers that
 * play an anim tree on another entity, gravity values and spawn points. Each has a data record
 * that Reset clears and Read fills from the part under its type name; the entity then copies what
 * it needs in Initialize or PostInitialize. Containers keep ids and look their nodes up at each
 * use, while a controller looks its node up once and keeps the handle. Spawn points share the
 * SpawnGroups lists and must leave them before they are destroyed.
 */
#include "gameplay/PlacementEntities.h"

#include "core/FieldReader.h"
#include "core/HeapScope.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SpawnGroups.h"

#include <algorithm>
#include <cstring>

namespace {

// Null covers both an id the scene doesn't know and a handle whose entity is gone, so callers need
// one test.
Entity* PlacementEntitiesEntityOf(const EntityID& id)
{
    EntityHandle* handle = SceneManager::Instance().GetEntity(id);
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

// The index is the group number, so the order matters. A larger GroupCount needs a name here too:
// a missing entry would be null, and SpawnGroupFromText hands each entry to strcmp.
constexpr const char* SpawnGroupNames[SpawnGroups::GroupCount] = {
    "SpawnGroup_None", "SpawnGroup_A", "SpawnGroup_B", "SpawnGroup_C", "SpawnGroup_D", "SpawnGroup_E", "SpawnGroup_F",
};

} // namespace

// Containers.

EntityContainerEntityData::EntityContainerEntityData()
{
    m_nodes.Init(NodeCapacity);
}

void EntityContainerEntityData::Reset()
{
    EntityData::Reset();
    m_nodes.Clear();
}

void EntityContainerEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (part.Found())
        FieldReader(reader).ReadEntityIDList("Nodes", m_nodes);
}

VR_ENTITY_CLASS(EntityContainerEntity, EntityContainerEntityData, EntityContainerEntityData::TypeName, Engine, nullptr)

void EntityContainerEntity::Initialize(const EntityData& data)
{
    HeapScope scope("Engine");
    Entity::Initialize(data);
    const auto* record = dynamic_cast<const EntityContainerEntityData*>(&data);
    // A record of another type counts as an empty list, which also keeps the loop below from
    // touching a null record.
    const int32_t count = record != nullptr ? record->m_nodes.GetSize() : 0;
    // Room for at least 25 ids: a record with 3 nodes still gets 25, one with 40 gets 40. The
    // spare room is for AddNode.
    m_nodes.Init(std::max(count, EntityContainerEntityData::NodeCapacity));
    for (int32_t i = 0; i < count; ++i)
        m_nodes.Add(record->m_nodes[i]);
}

void EntityContainerEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    // Only the set flag acts; a clear one leaves the nodes in whatever state they already have,
    // rather than disabling them.
    if (data != nullptr && data->m_enabledAtStart != 0)
        Enable(true);
}

int32_t EntityContainerEntity::Uninitialize()
{
    return Entity::Uninitialize();
}

void EntityContainerEntity::Enable(bool on)
{
    // Only the container's own state depends on a change. Enabling an already enabled container
    // therefore still brings back nodes that were disabled one by one.
    if (IsEnabled() != on) {
        SetFlag(FlagEnabled, on);
        EnablePhysics(on);
        Show(on);
    }
    // Enable is virtual, so a node that is itself a container passes the call on to its own nodes;
    // the lists must not lead back to this container.
    for (int32_t i = 0; i < m_nodes.GetSize(); ++i)
        if (Entity* node = PlacementEntitiesEntityOf(m_nodes[i]))
            node->Enable(on);
}

void EntityContainerEntity::SetNode(const EntityID& id, bool on)
{
    for (int32_t i = 0; i < m_nodes.GetSize(); ++i) {
        if (m_nodes[i] != id)
            continue;
        if (Entity* node = PlacementEntitiesEntityOf(id))
            node->Enable(on);
        // Stops at the first match, even if its entity isn't in the scene; a second copy of the id
        // would name the same entity.
        return;
    }
}

void EntityContainerEntity::SetNodeByName(const char* name, bool on)
{
    // The name is turned into an entity and then its id, so SetNode's rule still holds: an entity
    // outside the list is left alone.
    EntityHandle* handle = name != nullptr ? SceneManager::Instance().GetEntityFromLookup(name) : nullptr;
    if (handle != nullptr && handle->GetEntity() != nullptr)
        SetNode(handle->GetEntity()->GetEntityID(), on);
}

void EntityContainerEntity::EnableNode(Entity* entity)
{
    if (entity != nullptr)
        SetNode(entity->GetEntityID(), true);
}

void EntityContainerEntity::DisableNode(Entity* entity)
{
    if (entity != nullptr)
        SetNode(entity->GetEntityID(), false);
}

void EntityContainerEntity::AddNode(Entity* entity)
{
    // The new node isn't brought into the container's current state; it follows from the next
    // Enable on. An id added twice gets two Enable calls each time.
    if (entity != nullptr)
        m_nodes.Add(entity->GetEntityID());
}

// Controllers.

void ControllerEntityData::Reset()
{
    EntityData::Reset();
    m_animTreeAsset = nullptr;
    m_controlledNode = EntityID();
    m_startedByDefault = 0;
}

void ControllerEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    // Without the part the fields keep their earlier values, so Reset has to run before a record
    // is reused.
    if (!part.Found())
        return;
    FieldReader fields(reader);
    m_animTreeAsset = fields.ReadAssetReference("AnimTreeAsset");
    fields.ReadGuid("ControlledNode", m_controlledNode);
    fields.ReadBool("StartedByDefault", m_startedByDefault, 0);
}

VR_ENTITY_CLASS(ControllerEntity, ControllerEntityData, ControllerEntityData::TypeName, Engine, nullptr)

void ControllerEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    SetFlag(FlagTicks, true);
    const auto* record = dynamic_cast<const ControllerEntityData*>(data);
    m_node = record != nullptr ? SceneManager::Instance().GetEntity(record->m_controlledNode) : nullptr;
    // A handle without an entity counts as no node, so the tests below need only look at m_node.
    if (m_node != nullptr && m_node->GetEntity() == nullptr)
        m_node = nullptr;
    m_animTreeAsset = record != nullptr ? record->m_animTreeAsset : nullptr;
    if (m_node != nullptr) {
        // Taken once, before the tree moves anything; this is the placement Restart returns the
        // node to.
        m_node->GetEntity()->GetWorldMatrix(m_savedMatrix);
        if (m_animTreeAsset != nullptr) {
            AnimTreeParameters parameters;
            // Points at the member, not a local, so the matrix outlives this call along with the
            // instance.
            parameters.m_ownerMatrix = &m_savedMatrix;
            parameters.m_asset = m_animTreeAsset;
            parameters.m_ownerHandle = m_node;
            m_instance.Instantiate(parameters);
            m_hasTree = true;
        }
    }
    // A node can only have come from a record, so record isn't null once m_node is set. Restart
    // gets the controller's own handle and thereby enables the controller.
    if (m_node != nullptr && m_hasTree && record->m_startedByDefault != 0)
        Restart(GetOwnHandle());
    else
        Enable(false);
}

int32_t ControllerEntity::Uninitialize()
{
    m_instance.Release();
    // With the flag down, a later Tick or Restart leaves the released instance alone.
    m_hasTree = false;
    m_node = nullptr;
    return Entity::Uninitialize();
}

void ControllerEntity::Restart(EntityHandle* handle)
{
    // The entity is fetched from the handle again at each use, since it can go away while the
    // controller still holds the handle.
    if (Entity* node = m_node != nullptr ? m_node->GetEntity() : nullptr)
        node->SetProposedWorldMatrix(m_savedMatrix);
    if (m_hasTree)
        m_instance.Reset();
    // Enables the entity of the handle passed in, not necessarily this controller; given another
    // handle, a disabled controller stays disabled.
    if (Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr)
        entity->Enable(true);
}

void ControllerEntity::Tick(float dt)
{
    // The tick flag stays set for good, so this test is what pauses the tree. A disabled
    // controller keeps its place in the animation.
    if (!IsEnabled() || !m_hasTree)
        return;
    int32_t looped = 0;
    // Advanced before the outputs are read, so the node gets this tick's values. The looped result
    // is required by the call but not used.
    m_instance.Advance(looped, dt);
    const int32_t count = m_instance.GetOutputCount();
    for (int32_t i = 0; i < count; ++i) {
        const AnimTreeOutput output = m_instance.GetOutput(i);
        ApplyOutput(output.m_kind, output.m_name, static_cast<const float*>(output.m_value));
    }
}

void ControllerEntity::ApplyOutput(int32_t kind, const char* name, const float* values)
{
    Entity* node = m_node != nullptr ? m_node->GetEntity() : nullptr;
    if (node == nullptr || values == nullptr)
        return;
    // The kind decides how many floats are read: one, three or a whole matrix. The values must
    // hold that many, as nothing here checks the length; an unknown kind is ignored.
    switch (kind) {
    case OutputFloat:
        node->SetControlledFloat(name, values[0]);
        break;
    case OutputVectorA:
        node->SetControlledVectorA(name, values[0], values[1], values[2]);
        break;
    case OutputVectorB:
        node->SetControlledVectorB(name, values[0], values[1], values[2]);
        break;
    case OutputMatrix: {
        Matrix matrix;
        std::memcpy(matrix.m, values, sizeof(matrix.m));
        node->SetControlledMatrix(name, matrix);
        break;
    }
    default:
        break;
    }
}

// Gravity.

void GravityEntityData::Reset()
{
    EntityData::Reset();
    // The same 1.0 defaults appear in Read and in GravityEntity::Initialize; change them together.
    m_gravity = 1.0f;
    m_orbitalRadius = 1.0f;
}

void GravityEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadFloat("Gravity", m_gravity, 1.0f);
    fields.ReadFloat("OrbitalRadius", m_orbitalRadius, 1.0f);
}

VR_ENTITY_CLASS(GravityEntity, GravityEntityData, GravityEntityData::TypeName, Engine, nullptr)

void GravityEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    const auto* record = dynamic_cast<const GravityEntityData*>(&data);
    m_gravity = record != nullptr ? record->m_gravity : 1.0f;
    m_orbitalRadius = record != nullptr ? record->m_orbitalRadius : 1.0f;
    // The matrix comes from the base record, so it is set even when the cast above fails.
    m_worldMatrix = data.m_worldMatrix;
}

// Spawn points.

int32_t SpawnPointEntity::SpawnGroupFromText(const char* text)
{
    if (text == nullptr)
        return SpawnGroup_None;
    // The match is exact and case-sensitive: "SpawnGroup_C" stops at index 3, while "spawngroup_c"
    // falls through to SpawnGroup_None.
    for (int32_t i = 0; i < SpawnGroups::GroupCount; ++i)
        if (std::strcmp(text, SpawnGroupNames[i]) == 0)
            return i;
    return SpawnGroup_None;
}

void SpawnPointEntityData::Reset()
{
    ModelEntityData::Reset();
    m_spawnGroup = 0;
}

void SpawnPointEntityData::Read(DataReader& reader)
{
    ModelEntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    // The null fallback ends up as SpawnGroup_None through SpawnGroupFromText.
    if (part.Found())
        m_spawnGroup = SpawnPointEntity::SpawnGroupFromText(FieldReader(reader).ReadEnum("SpawnGroupId", nullptr));
}

VR_ENTITY_DESCRIPTOR(SpawnPointEntity, SpawnPointEntityData, SpawnPointEntityData::TypeName, Engine, nullptr)
VR_ENTITY_DATA_RECORD(SpawnPointEntity, SpawnPointEntityData)

const EntityTypeFactory* SpawnPointEntity::GetType() const
{
    return TypeDescriptor();
}

bool SpawnPointEntity::IsA(const EntityTypeFactory* type) const
{
    // Passing other types on to ModelEntity lets a spawn point also answer as a model.
    return type == TypeDescriptor() || ModelEntity::IsA(type);
}

SpawnPointEntity::~SpawnPointEntity()
{
    // Covers a point destroyed without Uninitialize, which would leave a dangling pointer in its
    // group's list.
    if (m_listed)
        SpawnGroups::Instance().RemovePoint(this);
}

void SpawnPointEntity::Initialize(const EntityData& data)
{
    ModelEntity::Initialize(data);
    const auto* record = dynamic_cast<const SpawnPointEntityData*>(&data);
    m_spawnGroup = record != nullptr ? record->m_spawnGroup : 0;
    // Keeps a repeated Initialize from listing the point twice.
    if (!m_listed) {
        SpawnGroups::Instance().AddPoint(this, m_spawnGroup);
        m_listed = true;
    }
}

int32_t SpawnPointEntity::Uninitialize()
{
    if (m_listed) {
        SpawnGroups::Instance().RemovePoint(this);
        // Cleared so that the destructor doesn't remove the point a second time, and a later
        // Initialize can list it again.
        m_listed = false;
    }
    return ModelEntity::Uninitialize();
}
