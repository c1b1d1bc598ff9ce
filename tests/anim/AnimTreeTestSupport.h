#pragma once

#include "anim/AnimAsset.h"
#include "anim/AnimTreeData.h"
#include "anim/AnimTreeInstance.h"
#include "anim/AnimTreeNode.h"
#include "anim/AnimTreeOwner.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "core/ActionDataRegistry.h"
#include "core/AssetReference.h"
#include "core/FieldReader.h"
#include "core/Matrix.h"
#include "core/Random.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/services/ServiceTable.h"
#include "physics/PhysicsAsset.h"
#include "platform/anim/Pose.h"
#include "support/AnimChannelWriter.h"
#include "support/AnimPackfileWriter.h"
#include "support/AnimTreeWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace anim_tree_test {

// A clip on a chain of bones: every bound track at x = m_x[frame] (keys spread over the
// duration), the extracted motion (when given) at x = m_motionX[frame].
struct ClipSpec
{
    float m_duration = 1.0f;
    std::vector<float> m_x = {0.0f, 10.0f};
    std::vector<int16_t> m_bones = {0, 1, 2};
    std::vector<float> m_motionX;
    // Per frame, a turn of bone 0's track about y (radians); empty for none.
    std::vector<float> m_rootYaw;
    // The chain "bone0", "bone1", "bone2" unless names are given (each a child of the one
    // before).
    std::vector<std::string> m_boneNames;
    // Parents of the bones when names are given; empty for a chain.
    std::vector<int16_t> m_parents;
};

// The default clip, lasting the given seconds.
inline ClipSpec Lasting(float seconds)
{
    ClipSpec spec;
    spec.m_duration = seconds;
    return spec;
}

inline std::vector<uint8_t> ClipPack(const ClipSpec& spec)
{
    AnimPackfileWriter pack;
    AnimPackfileWriter::Skeleton skeleton = AnimPackfileWriter::Chain("bone", 3, 1.0f);
    if (!spec.m_boneNames.empty()) {
        skeleton.m_bones.clear();
        for (size_t i = 0; i < spec.m_boneNames.size(); ++i) {
            AnimPackfileWriter::Bone bone;
            bone.m_name = spec.m_boneNames[i];
            bone.m_parent = spec.m_parents.empty() ? static_cast<int16_t>(i) - 1 : spec.m_parents[i];
            if (i > 0)
                bone.m_reference.m_translation.x = 1.0f;
            skeleton.m_bones.push_back(bone);
        }
    }
    pack.AddSkeleton(skeleton);
    const auto frames = static_cast<uint32_t>(spec.m_x.size());
    const auto tracks = static_cast<uint32_t>(spec.m_bones.size());
    AnimPackfileWriter::Animation animation = AnimPackfileWriter::Still(spec.m_duration, frames, tracks);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t t = 0; t < tracks; ++t) {
            animation.m_keys[f * tracks + t].m_translation.x = spec.m_x[f];
            if (spec.m_bones[t] == 0 && f < spec.m_rootYaw.size())
                animation.m_keys[f * tracks + t].m_rotation =
                    platform::anim::FromAxisAngle({0.0f, 1.0f, 0.0f, 0.0f}, spec.m_rootYaw[f]);
        }
    }
    for (float x : spec.m_motionX) {
        animation.m_motion.emplace_back();
        animation.m_motion.back().m_translation.x = x;
    }
    pack.AddAnimation(animation);
    pack.AddBinding({0, 0, 0, spec.m_bones, {}});
    return pack.Write();
}

// The CPU data of an "Anim" asset: the 20-byte header, then the packfile or the channels.
inline std::vector<uint8_t> AnimAssetBytes(uint32_t channelCount, uint32_t cacheKey, const std::vector<uint8_t>& data)
{
    AnimAssetHeader header{0, 0, channelCount, static_cast<uint32_t>(data.size()), cacheKey};
    std::vector<uint8_t> bytes(sizeof(header));
    std::memcpy(bytes.data(), &header, sizeof(header));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Answers asset references from the assets a test loaded.
class FakeAssetLookup final : public AssetKeyLookup {
public:
    AssetHandle FindAssetByKey(uint32_t key) override
    {
        auto it = m_assets.find(key);
        return it != m_assets.end() ? it->second : nullptr;
    }
    std::map<uint32_t, void*> m_assets;
};

// Records what the nodes ask of their owners; characters and human players by entity.
class FakeOwnerServices final : public AnimTreeOwnerServices {
public:
    bool IsCharacter(const Entity& entity) override { return m_characters.count(&entity) != 0; }
    bool IsHumanPlayer(const Entity& entity) override { return m_humans.count(&entity) != 0; }
    bool ProbeGround(Entity&, Matrix& out) override
    {
        out = m_ground;
        return m_hasGround;
    }
    void SyncFromPhysics(Entity& entity) override { m_synced.push_back(&entity); }
    void DrawAxes(const Matrix& matrix, float length) override
    {
        m_axes.push_back(matrix);
        m_axisLengths.push_back(length);
    }

    std::set<const Entity*> m_characters;
    std::set<const Entity*> m_humans;
    Matrix m_ground = Matrix::Identity;
    bool m_hasGround = false;
    std::vector<Entity*> m_synced;
    std::vector<Matrix> m_axes;
    std::vector<float> m_axisLengths;
};

// An entity that keeps the proposed world matrix it is given.
class OwnerEntity final : public Entity {
public:
    Matrix& GetProposedWorldMatrix(Matrix& out) const override
    {
        out = m_proposed;
        return out;
    }
    void SetProposedWorldMatrix(const Matrix& matrix) override { m_proposed = matrix; }

    Matrix m_proposed = Matrix::Identity;
};

// Collects the events trees report.
struct EventLog
{
    static void Record(const char* name, void* userData) { static_cast<EventLog*>(userData)->m_names.push_back(name); }
    std::vector<std::string> m_names;
};

// What is done to the test actions.
struct ActionLog
{
    std::vector<int32_t> m_executed;
    std::vector<int32_t> m_destroyed;
    std::vector<EntityHandle*> m_instigators;
};
inline ActionLog* g_actionLog = nullptr;

constexpr const char* TestActionType = "JX.Data.TestActionData";

// An action with a "Tag" that logs its execution and destruction.
class TestAction final : public ActionData {
public:
    ~TestAction() override
    {
        if (g_actionLog != nullptr)
            g_actionLog->m_destroyed.push_back(m_tag);
    }
    void Read(DataReader& reader) override
    {
        FieldReader fields(reader);
        fields.ReadInt("Tag", m_tag, 0);
    }
    void Execute() override
    {
        if (g_actionLog != nullptr) {
            g_actionLog->m_executed.push_back(m_tag);
            g_actionLog->m_instigators.push_back(CurrentActionInstigator::Get());
        }
    }
    int32_t GetTypeId() const override { return 0; }
    ActionData* Clone() const override { return new TestAction(*this); }
    int32_t m_tag = 0;
};

// An "Actions" list of test actions.
inline void AddActions(DocumentWriter& doc, DocumentWriter::NodeId node, const std::vector<int32_t>& tags)
{
    const DocumentWriter::NodeId list = doc.AddEnumerable(node, "Actions");
    for (int32_t tag : tags)
        doc.AddInt32(doc.AddObject(list, "Element", TestActionType), "Tag", tag);
}

inline Matrix Translation(float x, float y, float z)
{
    Matrix m = Matrix::Identity;
    m.SetTranslationFromVector(Vector(x, y, z, 1.0f));
    return m;
}

// Loads clips and trees through their asset routines, answers references to them, and
// unloads everything afterwards.
class AnimTreeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousLookup = SetAssetKeyLookup(&m_lookup);
        m_previousOwners = InstallService(&ServiceTable::m_animTreeOwners, &m_owners);
        Random::GetShared().Clear();
        ActionDataRegistry::Register(TestActionType, []() -> ActionData* { return new TestAction(); });
        g_actionLog = &m_actions;
    }

    void TearDown() override
    {
        m_instances.clear();
        for (std::vector<uint8_t>& tree : m_trees)
            AnimTreeData::Unload(DataOf(tree));
        for (std::vector<uint8_t>& anim : m_anims)
            AnimAsset::Unload(DataOf(anim));
        for (std::vector<uint8_t>& physics : m_physics)
            PhysicsAsset::Unload(DataOf(physics));
        for (auto& [id, entity] : m_entities) {
            EntityHandle::ClearHandle(id);
            (void)entity;
        }
        m_entities.clear();
        InstallService(&ServiceTable::m_animTreeOwners, m_previousOwners);
        SetAssetKeyLookup(m_previousLookup);
        g_actionLog = nullptr;
        ActionDataRegistry::Clear();
    }

    static AssetData DataOf(std::vector<uint8_t>& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.size());
        return data;
    }

    // A skeletal "Anim" asset named name (referred to as name + ".Anim").
    void* AddClip(const std::string& name, const ClipSpec& spec = {})
    {
        m_anims.push_back(AnimAssetBytes(0, ++m_cacheKey, ClipPack(spec)));
        return Register(name, AssetTypeTable::TypeAnim, m_anims.back(), &AnimAsset::Load);
    }

    // A camera-track "Anim" asset.
    void* AddTrackClip(const std::string& name, const AnimChannelWriter& channels)
    {
        m_anims.push_back(AnimAssetBytes(static_cast<uint32_t>(channels.GetCount()), 0, channels.Write()));
        return Register(name, AssetTypeTable::TypeAnim, m_anims.back(), &AnimAsset::Load);
    }

    // A "Physics" asset over a packfile.
    void* AddPhysics(const std::string& name, const std::vector<uint8_t>& pack)
    {
        PhysicsAssetHeader header{static_cast<uint32_t>(pack.size()), ++m_cacheKey};
        std::vector<uint8_t> bytes(sizeof(header));
        std::memcpy(bytes.data(), &header, sizeof(header));
        bytes.insert(bytes.end(), pack.begin(), pack.end());
        m_physics.push_back(bytes);
        return Register(name, AssetTypeTable::TypePhysics, m_physics.back(), &PhysicsAsset::Load);
    }

    // An "AnimTree" asset named name, loaded.
    void* AddTree(const std::string& name, const AnimTreeWriter& writer)
    {
        return AddTreeBytes(name, writer.WriteAsset(name));
    }
    void* AddTreeBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        m_trees.push_back(bytes);
        return Register(name, AssetTypeTable::TypeAnimTree, m_trees.back(), &AnimTreeData::Load);
    }

    static AnimTreeData& Tree(const void* asset)
    {
        AnimTreeData* tree = AnimTreeData::Find(asset);
        EXPECT_NE(tree, nullptr);
        return *tree;
    }

    // The template node of element i, as its kind.
    template <typename Kind> static Kind* NodeAs(const void* asset, int32_t i)
    {
        AnimTreeData& tree = Tree(asset);
        if (i < 0 || i >= tree.GetNodeCount())
            return nullptr;
        return dynamic_cast<Kind*>(tree.GetNode(i));
    }

    // A new instance of the tree, instantiated with the given owner (or none).
    AnimTreeInstance& Instance(const void* asset, EntityHandle* owner = nullptr, const Matrix* ownerMatrix = nullptr)
    {
        m_instances.push_back(std::make_unique<AnimTreeInstance>());
        AnimTreeParameters parameters;
        parameters.m_asset = asset;
        parameters.m_ownerHandle = owner;
        parameters.m_ownerMatrix = ownerMatrix;
        parameters.m_eventCallback = &EventLog::Record;
        parameters.m_eventUserData = &m_events;
        m_instances.back()->Instantiate(parameters);
        return *m_instances.back();
    }

    // The copy's node of element i in an instance, as its kind.
    template <typename Kind> static Kind* CopyAs(AnimTreeInstance& instance, const void* asset, int32_t i)
    {
        const uint8_t* copy = instance.GetCopy();
        if (copy == nullptr)
            return nullptr;
        // The copy's node table follows its block.
        auto* const* nodes = reinterpret_cast<AnimTreeNode* const*>(copy + Tree(asset).GetBlockSize());
        return dynamic_cast<Kind*>(nodes[i]);
    }

    // An entity with a handle, the owner of trees.
    EntityHandle* AddOwner(OwnerEntity** outEntity = nullptr, bool character = false)
    {
        auto entity = std::make_unique<OwnerEntity>();
        const EntityID id = EntityID::Dynamic(0x7000 + static_cast<uint32_t>(m_entities.size()));
        EntityHandle* handle = EntityHandle::Register(entity.get(), id);
        if (character)
            m_owners.m_characters.insert(entity.get());
        if (outEntity != nullptr)
            *outEntity = entity.get();
        m_entities.emplace_back(id, std::move(entity));
        return handle;
    }

    FakeAssetLookup m_lookup;
    FakeOwnerServices m_owners;
    ActionLog m_actions;
    EventLog m_events;
    std::list<std::vector<uint8_t>> m_anims;
    std::list<std::vector<uint8_t>> m_trees;
    std::list<std::vector<uint8_t>> m_physics;
    std::vector<std::unique_ptr<AnimTreeInstance>> m_instances;
    std::vector<std::pair<EntityID, std::unique_ptr<OwnerEntity>>> m_entities;

private:
    void* Register(const std::string& name, uint32_t type, std::vector<uint8_t>& bytes, AssetLoadRoutine load)
    {
        load(DataOf(bytes));
        const std::string base = name.substr(0, name.find('.'));
        m_lookup.m_assets[MakeAssetKey(type, base.c_str())] = bytes.data();
        return bytes.data();
    }

    AssetKeyLookup* m_previousLookup = nullptr;
    AnimTreeOwnerServices* m_previousOwners = nullptr;
    uint32_t m_cacheKey = 0x5000;
};

} // namespace anim_tree_test
