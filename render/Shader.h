#pragma once

#include "core/AssetReference.h"
#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
class GpuShader;
}

// The header of a "Shader" asset's CPU data. After it: the vertex-shader entries, the
// pixel-shader entries (low 16 bits: bytecode size), then the vertex and the pixel
// permutation tables of A x B cells each (1-based shader numbers, 0 for none). The GPU
// data holds the bytecodes, vertex shaders first, each at the next multiple of the
// alignment.
struct ShaderAssetHeader
{
    uint32_t m_vertexCount;
    uint32_t m_pixelCount;
    uint32_t m_dimensionA;
    uint32_t m_dimensionB;
    uint32_t m_vertexEntries; // reserved for run time; left as read
    uint32_t m_alignment; // bytecode alignment in bytes, a power of two
    uint32_t m_vertexTable; // reserved for run time; left as read
    uint32_t m_pixelTable; // reserved for run time; left as read
};
static_assert(sizeof(ShaderAssetHeader) == 32);
static_assert(offsetof(ShaderAssetHeader, m_alignment) == 20 && offsetof(ShaderAssetHeader, m_pixelTable) == 28);

// The run-time side of a loaded "Shader" asset: its vertex and pixel shaders and the two
// permutation tables resolved to them.
class Shader {
public:
    static constexpr uint32_t EntrySizeMask = 0xFFFF;

    // Creates every shader from its bytecode and resolves the permutation tables. An asset
    // whose tables or bytecodes run past its data, whose alignment is not a power of two,
    // or whose tables name a shader it does not have loads empty.
    static void Load(const AssetData& data);
    // Releases every vertex and pixel shader.
    static void Unload(const AssetData& data);
    // The record of a loaded shader asset; null when the handle is none.
    static const Shader* Find(AssetHandle shader);
    // Readies on the device the pair of every cell of every loaded shader asset, so that no
    // draw after it links a program; a level calls it while it loads. A pair the device
    // refuses is refused again at its draws, which then draw nothing.
    static void PrepareAllPairs();

    // Shader-constant forwarding: count four-float registers from the start register.
    static void SetVertexConstants(uint32_t start, const float* data, uint32_t count);
    static void SetPixelConstants(uint32_t start, const float* data, uint32_t count);

    uint32_t GetVertexShaderCount() const { return static_cast<uint32_t>(m_vertexShaders.size()); }
    uint32_t GetPixelShaderCount() const { return static_cast<uint32_t>(m_pixelShaders.size()); }
    // Null past the count, or where the device refused the bytecode.
    platform::GpuShader* GetVertexShader(uint32_t i) const { return At(m_vertexShaders, i); }
    platform::GpuShader* GetPixelShader(uint32_t i) const { return At(m_pixelShaders, i); }
    // A x B cells each; null for an empty cell or one past the table.
    uint32_t GetPermutationCount() const { return static_cast<uint32_t>(m_vertexPermutations.size()); }
    platform::GpuShader* GetVertexPermutation(uint64_t cell) const { return At(m_vertexPermutations, cell); }
    platform::GpuShader* GetPixelPermutation(uint64_t cell) const { return At(m_pixelPermutations, cell); }
    // Cells per technique (dimension B).
    uint32_t GetTechniqueLength() const { return m_techniqueLength; }
    // The tables hold techniques of B cells each (dimension A techniques): technique t's
    // first pair is cell t x B. Null past the table or for an empty cell.
    platform::GpuShader* GetTechniqueVertexShader(uint32_t technique) const
    {
        return At(m_vertexPermutations, static_cast<uint64_t>(technique) * m_techniqueLength);
    }
    platform::GpuShader* GetTechniquePixelShader(uint32_t technique) const
    {
        return At(m_pixelPermutations, static_cast<uint64_t>(technique) * m_techniqueLength);
    }

private:
    static platform::GpuShader* At(const std::vector<platform::GpuShader*>& list, uint64_t i)
    {
        return i < list.size() ? list[i] : nullptr;
    }

    std::vector<platform::GpuShader*> m_vertexShaders;
    std::vector<platform::GpuShader*> m_pixelShaders;
    std::vector<platform::GpuShader*> m_vertexPermutations;
    std::vector<platform::GpuShader*> m_pixelPermutations;
    uint32_t m_techniqueLength = 0;
};
