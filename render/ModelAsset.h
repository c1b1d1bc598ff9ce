#pragma once

#include "core/Aabb.h"
#include "core/AssetReference.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/scene/SceneLights.h"
#include "render/MeshAsset.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The 64-byte header of a "Model" asset's CPU data; its arrays follow (see ModelAsset).
struct ModelAssetHeader
{
    float m_boundsCentre[4]; // the model's bounds
    float m_boundsHalfExtents[4];
    uint32_t m_bones; // reserved for run time; left as read
    uint32_t m_meshes; // reserved for run time; left as read
    uint32_t m_records76; // reserved for run time; left as read
    uint32_t m_records48; // reserved for run time; left as read
    uint16_t m_meshCount;
    uint16_t m_record76Count;
    uint16_t m_record48Count;
    uint16_t m_boneCount;
    uint8_t m_unused2[8];
};
static_assert(sizeof(ModelAssetHeader) == 64);
static_assert(offsetof(ModelAssetHeader, m_bones) == 32 && offsetof(ModelAssetHeader, m_meshCount) == 48 &&
              offsetof(ModelAssetHeader, m_boneCount) == 54);

struct ModelBoneRecord
{
    static constexpr size_t NameSize = 62;

    float m_inverseBind[16]; // the bone's inverse bind matrix, row by row
    int16_t m_parent; // -1 for a root
    char m_name[NameSize]; // not terminated when it fills the field
};
static_assert(sizeof(ModelBoneRecord) == 128 && offsetof(ModelBoneRecord, m_parent) == 64 &&
              offsetof(ModelBoneRecord, m_name) == 66);

// A 76-byte record: an oriented box of the model, in the frame of its local matrix (three
// axis rows and a translation).
struct ModelBoxRecord
{
    float m_centre[3];
    float m_halfExtents[3];
    float m_axes[3][3];
    float m_translation[3];
    uint32_t m_unused;
};
static_assert(sizeof(ModelBoxRecord) == 76 && offsetof(ModelBoxRecord, m_axes) == 24 &&
              offsetof(ModelBoxRecord, m_translation) == 60);

// A 48-byte record, a volume of the model: its box, then the plane tree of its convex hull,
// whose nodes (the 6-byte elements, three 16-bit indices each) and planes (the 16-byte
// elements) follow it.
struct ModelRecord48
{
    float m_centre[4];
    float m_halfExtents[4];
    uint32_t m_triangleCount;
    uint32_t m_vectorCount;
    uint32_t m_triangles; // reserved for run time; left as read
    uint32_t m_vectors; // reserved for run time; left as read
};
static_assert(sizeof(ModelRecord48) == 48 && offsetof(ModelRecord48, m_triangleCount) == 32 &&
              offsetof(ModelRecord48, m_vectors) == 44);

// The run-time side of a loaded "Model" asset. Its CPU data holds, from byte 64: the bone
// records (from a 16-byte boundary), the 76-byte records right after them, the 48-byte
// records (from a 16-byte boundary), each followed by its triangles and, from the next
// 16-byte boundary, its 16-byte elements; the mesh records (from a 16-byte boundary); then
// per mesh, each from a 16-byte boundary: its leading block, vertex declaration and stream
// records, and its index and vertex data each in the CPU or the GPU data as flagged.
class ModelAsset {
public:
    static constexpr uint32_t Record76Size = 76;

    struct ElementBlock
    {
        const uint8_t* m_record = nullptr;
        const uint8_t* m_triangles = nullptr;
        const uint8_t* m_vectors = nullptr;
    };

    // Places the arrays and makes each mesh's declaration, index buffer and vertex buffers
    // from its data. An asset whose arrays or mesh data run past its CPU or GPU data, or
    // whose declaration has no end marker inside its size, loads empty.
    static void Load(const AssetData& data);
    // Releases every mesh's vertex buffers, index buffer and declaration.
    static void Unload(const AssetData& data);
    // The record of a loaded model; null when the handle is none.
    static ModelAsset* Find(AssetHandle model);
    // Index of the first bone whose name equals the text without regard to case; -1 when
    // there is none or the model is not loaded.
    static int32_t FindBoneIndex(AssetHandle model, const char* name);

    const uint8_t* GetBones() const { return m_bones; }
    uint32_t GetBoneCount() const { return m_boneCount; }
    const uint8_t* GetRecords76() const { return m_records76; }
    uint32_t GetRecord76Count() const { return m_record76Count; }
    const std::vector<ElementBlock>& GetElementBlocks() const { return m_elementBlocks; }
    const uint8_t* GetMeshRecords() const { return m_meshRecords; }
    // Centre (w 1) and half extents (w 0) from the header.
    const Aabb& GetBounds() const { return m_bounds; }
    // One shape per 48-byte record, in order.
    const std::vector<ModelVolumeShape>& GetVolumeShapes() const { return m_volumeShapes; }
    uint32_t GetMeshCount() const { return static_cast<uint32_t>(m_meshes.size()); }
    const MeshAsset* GetMesh(uint32_t i) const { return i < m_meshes.size() ? &m_meshes[i] : nullptr; }

private:
    const uint8_t* m_bones = nullptr;
    uint32_t m_boneCount = 0;
    const uint8_t* m_records76 = nullptr;
    uint32_t m_record76Count = 0;
    std::vector<ElementBlock> m_elementBlocks;
    const uint8_t* m_meshRecords = nullptr;
    std::vector<MeshAsset> m_meshes;
    Aabb m_bounds{{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    std::vector<ModelVolumeShape> m_volumeShapes;
};
