#pragma once

#include "core/AssetReference.h"
#include "core/Vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct LightingBlock;
struct Matrix;

namespace platform {
class GpuBuffer;
class GpuVertexDeclaration;
} // namespace platform

// A mesh record of a "Model" asset's CPU data.
struct MeshAssetRecord
{
    uint8_t m_unused[32];
    uint32_t m_indexDataSize; // bytes; IndexDataInGpu set when they lie in the GPU data
    uint32_t m_leadingBlock; // reserved for run time; left as read
    uint32_t m_materialKey; // key of the "SParams" asset
    uint16_t m_leadingBlockSize;
    uint16_t m_vertexCount;
    uint16_t m_indexCount;
    uint16_t m_streamCount;
    uint32_t m_streams; // reserved for run time; left as read
    uint32_t m_declarationSize; // bytes of the vertex declaration
    uint32_t m_unused2;
};
static_assert(sizeof(MeshAssetRecord) == 64);
static_assert(offsetof(MeshAssetRecord, m_indexDataSize) == 32 && offsetof(MeshAssetRecord, m_materialKey) == 40 &&
              offsetof(MeshAssetRecord, m_streamCount) == 50 && offsetof(MeshAssetRecord, m_declarationSize) == 56);

// A vertex stream record of a mesh.
struct MeshStreamRecord
{
    uint32_t m_vertexBuffer; // reserved for run time; left as read
    uint32_t m_dataSize;
    uint16_t m_stride;
    uint8_t m_inGpuData; // 1 = the vertex data lies in the GPU data
    uint8_t m_unused;
};
static_assert(sizeof(MeshStreamRecord) == 12);
static_assert(offsetof(MeshStreamRecord, m_stride) == 8 && offsetof(MeshStreamRecord, m_inGpuData) == 10);

// The pixel-shader light constants of one draw, copied out of a lighting block when the
// draw is submitted, so that the draw reads no light: slot 0 is the time-of-day light, 1-3
// the ring's lights; a slot without a light sets no registers.
struct LightConstants
{
    static constexpr uint32_t SlotCount = 4;
    static constexpr uint32_t RegistersPerSlot = 4;

    // The block's lights, colours and alpha; without a block: no lights, (0, 0, 0, 1) and
    // (1, 1, 1, 1).
    static LightConstants Of(const LightingBlock* block);

    int32_t m_flags[SlotCount] = {};
    Vector m_lights[SlotCount][RegistersPerSlot];
    // The ambient colour with the block's alpha as w, then the colour.
    Vector m_colors[2] = {Vector(0.0f, 0.0f, 0.0f, 1.0f), Vector(1.0f, 1.0f, 1.0f, 1.0f)};
};

// The run-time side of one mesh of a loaded model: its material, vertex declaration,
// index buffer and vertex streams.
class MeshAsset {
public:
    static constexpr uint32_t IndexDataInGpu = 0x80000000u;
    static constexpr uint32_t IndexFormat16 = 101;
    static constexpr uint32_t DrawPrimitiveType = 5; // triangle strip

    struct Stream
    {
        platform::GpuBuffer* m_buffer = nullptr;
        uint32_t m_stride = 0;
    };

    MeshAsset() = default;
    MeshAsset(const MeshAsset&) = delete;
    MeshAsset& operator=(const MeshAsset&) = delete;
    MeshAsset(MeshAsset&&) = default;

    // Sets the declaration, every stream (offset 0, its stride) and the index buffer, then
    // draws the mesh's indices as a triangle strip.
    void Draw() const;
    // The per-draw light constants: pixel-shader Boolean registers 0-3 say which of the
    // time-of-day light and up to three ring lights are set, float registers 4i to 4i + 3
    // hold light i's shader vectors (the time-of-day light is 0), register 16 the ambient
    // colour with the block's alpha as w and 17 the colour. Without a block: no lights,
    // (0, 0, 0, 1) and (1, 1, 1, 1).
    static void SetShaderConstants(const LightingBlock* block);
    static void SetShaderConstants(const LightConstants& constants);
    // Vertex-shader float registers 0-3 = the transposed world matrix and 4-7 = the
    // transposed world x view-projection of the renderer's current view (identity without
    // one).
    static void SetWorldViewProjectionConstants(const Matrix& world);

    // Releases the buffers and the declaration.
    void ReleaseDeviceObjects();

    AssetHandle GetMaterial() const { return m_material; }
    const uint8_t* GetRecord() const { return m_record; }
    const uint8_t* GetLeadingBlock() const { return m_leadingBlock; }
    uint32_t GetLeadingBlockSize() const { return m_leadingBlockSize; }
    // The leading block is the mesh's bone-index table: one byte per bone the mesh uses,
    // each a bone of the model's palette.
    uint32_t GetBoneCount() const { return m_leadingBlockSize; }
    const uint8_t* GetBoneIndices() const { return m_leadingBlock; }
    platform::GpuVertexDeclaration* GetDeclaration() const { return m_declaration; }
    platform::GpuBuffer* GetIndexBuffer() const { return m_indexBuffer; }
    const std::vector<Stream>& GetStreams() const { return m_streams; }
    uint32_t GetVertexCount() const { return m_vertexCount; }
    uint32_t GetIndexCount() const { return m_indexCount; }

private:
    // Fills the mesh from its model's data during the model's load.
    friend struct MeshAssetBuilder;

    AssetHandle m_material = nullptr;
    const uint8_t* m_record = nullptr;
    const uint8_t* m_leadingBlock = nullptr;
    uint32_t m_leadingBlockSize = 0;
    platform::GpuVertexDeclaration* m_declaration = nullptr;
    platform::GpuBuffer* m_indexBuffer = nullptr;
    std::vector<Stream> m_streams;
    uint32_t m_vertexCount = 0;
    uint32_t m_indexCount = 0;
};
