#pragma once

#include "anim/AnimTreeInstance.h"
#include "anim/ModelEntity.h"
#include "anim/ModelEntityData.h"
#include "core/AssetReference.h"
#include "core/EntityID.h"
#include "core/Matrix.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"

#include <cstdint>

class EntityHandle;

struct EntityContainerEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.EntityContainerEntityData";
    static constexpr int32_t NodeCapacity = 25;

    EntityIDArray m_nodes;

    EntityContainerEntityData();
    void Reset() override;
    void Read(DataReader& reader) override;
};

// A group of entities enabled and disabled together (all enabled right after the scene's
// set-up when the record's enable-at-start flag is set).
class EntityContainerEntity final : public Entity {
public:
    VR_ENTITY_TYPE_MEMBERS();

    void Initialize(const EntityData& data) override;
    void PostInitialize(const EntityData* data) override;
    int32_t Uninitialize() override;
    // Its own flag, physics and show state on a change; then, in every case, every node in
    // the scene, in order.
    void Enable(bool on) override;

    void EnableAll() { Enable(true); }
    // By lookup name (case-insensitive), by id or by entity: only a node of the list.
    void EnableNodeByName(const char* name) { SetNodeByName(name, true); }
    void EnableNode(const EntityID& id) { SetNode(id, true); }
    void EnableNode(Entity* entity);
    void DisableAll() { Enable(false); }
    void DisableNodeByName(const char* name) { SetNodeByName(name, false); }
    void DisableNode(const EntityID& id) { SetNode(id, false); }
    void DisableNode(Entity* entity);
    // Appends the entity's id (a second copy too).
    void AddNode(Entity* entity);

    const EntityIDArray& GetNodes() const { return m_nodes; }

private:
    void SetNode(const EntityID& id, bool on);
    void SetNodeByName(const char* name, bool on);

    EntityIDArray m_nodes;
};

struct ControllerEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ControllerEntityData";

    AssetHandle m_animTreeAsset = nullptr;
    EntityID m_controlledNode;
    uint32_t m_startedByDefault = 0;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// Plays an anim tree on another entity (the controlled node), handing the tree's outputs to
// the node's named-value operations every tick. It ticks only while enabled: without a node,
// a tree or "StartedByDefault" it disables itself until Restart.
class ControllerEntity final : public Entity {
public:
    // Output kinds: a float, two kinds of three floats, a matrix.
    enum OutputKind : int32_t { OutputFloat = 0, OutputVectorA = 1, OutputVectorB = 2, OutputMatrix = 3 };

    VR_ENTITY_TYPE_MEMBERS();

    void Tick(float dt) override;
    void PostInitialize(const EntityData* data) override;
    int32_t Uninitialize() override;

    // The node back at its saved matrix, the tree reset, and the handle's entity enabled.
    void Restart(EntityHandle* handle);
    // One output to the node's operation of its kind (the floats of a matrix in row order).
    void ApplyOutput(int32_t kind, const char* name, const float* values);

    EntityHandle* GetControlledNode() const { return m_node; }
    bool HasTreeInstance() const { return m_hasTree; }
    const Matrix& GetSavedNodeMatrix() const { return m_savedMatrix; }

private:
    Matrix m_savedMatrix = Matrix::Identity;
    AnimTreeInstance m_instance;
    AssetHandle m_animTreeAsset = nullptr;
    EntityHandle* m_node = nullptr;
    bool m_hasTree = false;
};

struct GravityEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.GravityEntityData";

    float m_gravity = 1.0f;
    float m_orbitalRadius = 1.0f;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// A gravity value and orbital radius placed in a level, read and written by scripts.
class GravityEntity final : public Entity {
public:
    VR_ENTITY_TYPE_MEMBERS();

    void Initialize(const EntityData& data) override;
    Matrix& GetProposedWorldMatrix(Matrix& out) const override
    {
        out = m_worldMatrix;
        return out;
    }
    Matrix& GetWorldMatrix(Matrix& out) const override
    {
        out = m_worldMatrix;
        return out;
    }
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_worldMatrix = matrix; }

    float GetGravity() const { return m_gravity; }
    void SetGravity(float gravity) { m_gravity = gravity; }
    float GetOrbitalRadius() const { return m_orbitalRadius; }
    void SetOrbitalRadius(float radius) { m_orbitalRadius = radius; }

private:
    float m_gravity = 1.0f;
    float m_orbitalRadius = 1.0f;
    Matrix m_worldMatrix = Matrix::Identity;
};

struct SpawnPointEntityData : ModelEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.SpawnPointEntityData";

    int32_t m_spawnGroup = 0;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// A model placed as a spawn point of one of the seven spawn groups: in its group's list from
// Initialize to Uninitialize.
class SpawnPointEntity final : public ModelEntity {
public:
    VR_ENTITY_TYPE_MEMBERS();
    ~SpawnPointEntity() override;

    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;

    int32_t GetSpawnGroup() const { return m_spawnGroup; }
    // "SpawnGroup_None" 0, "SpawnGroup_A" 1 ... "SpawnGroup_F" 6; any other text or none, 0.
    static int32_t SpawnGroupFromText(const char* text);

private:
    int32_t m_spawnGroup = 0;
    bool m_listed = false;
};
