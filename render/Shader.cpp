/*
 * Turns the data of a shader asset into device shaders and keeps them in one table keyed by the
 * asset's CPU data address. Load first checks the header, the table extents, the bytecode extents
 * and the cell numbers, and creates device objects only when all of these pass; a failed check
 * reports its reason and adds no record. The permutation tables are then resolved from shader
 * numbers to pointers, which lookups and pair preparation read directly. Unload takes the record
 * out of the table and releases its shaders.
 */
#include "render/Shader.h"

#include "engine/database/AssetDatabase.h"
#include "platform/gpu/System.h"
#include "render/GraphicsAssets.h"
#include "render/GraphicsDevice.h"

namespace {

GraphicsAssetTable<Shader>& ShaderTable()
{
    // A local static is built on the first call, so the table is ready whichever static
    // initialiser or load reaches it first.
    static GraphicsAssetTable<Shader> table;
    return table;
}

constexpr uint64_t HeaderSize = sizeof(ShaderAssetHeader);
constexpr uint64_t WordSize = 4;

// Copies the bytes instead of casting the pointer, so the offset need not be aligned for a
// uint32_t. There is no bounds check here: Load proves that the entries and tables fit before
// anything reads them.
uint32_t WordAt(const uint8_t* data, uint64_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, data + offset, sizeof(word));
    return word;
}

bool IsPowerOfTwo(uint32_t value)
{
    // Zero needs its own test, because 0 & (0 - 1) is also 0 and would pass as a power of two.
    return value != 0 && (value & (value - 1)) == 0;
}

// Where each bytecode lies in the GPU data; false when one runs past it.
bool PlaceBytecodes(const uint8_t* cpu, uint64_t entries, uint64_t count, uint32_t alignment, uint64_t gpuSize,
                    uint64_t& cursor, std::vector<uint64_t>& offsets)
{
    // The cursor belongs to the caller and carries on from the vertex to the pixel bytecodes. With
    // an alignment of 128 and vertex sizes of 100 and 300, the offsets are 0 and 128 and the
    // cursor ends at 428, so the first pixel bytecode starts at 512.
    for (uint64_t i = 0; i < count; ++i) {
        cursor = GraphicsAssets::AlignUp(cursor, alignment);
        const uint32_t size = WordAt(cpu, entries + i * WordSize) & Shader::EntrySizeMask;
        if (!GraphicsAssets::Fits(cursor, size, gpuSize))
            return false;
        offsets.push_back(cursor);
        cursor += size;
    }
    return true;
}

// Every cell names a shader the asset has, or none.
bool TableValid(const uint8_t* cpu, uint64_t table, uint64_t cells, uint64_t shaders)
{
    // Numbers are 1-based, so the count itself is valid: with 3 shaders, 0 to 3 pass and 4 fails.
    for (uint64_t i = 0; i < cells; ++i)
        if (WordAt(cpu, table + i * WordSize) > shaders)
            return false;
    return true;
}

// Indexes the shader list without a check, so TableValid must have accepted the same table first.
// Call it after the shaders are created, since it copies the pointers as they are at that moment;
// a cell naming a shader that was not created becomes null like an empty one.
void ResolveTable(const uint8_t* cpu, uint64_t table, uint64_t cells, const std::vector<platform::GpuShader*>& shaders,
                  std::vector<platform::GpuShader*>& out)
{
    out.reserve(cells);
    for (uint64_t i = 0; i < cells; ++i) {
        const uint32_t number = WordAt(cpu, table + i * WordSize);
        out.push_back(number == 0 ? nullptr : shaders[number - 1]);
    }
}

} // namespace

void Shader::Load(const AssetData& data)
{
    // A record left at this address by a sector that went without its unload.
    Unload(data);
    ShaderAssetHeader header;
    if (!GraphicsAssets::ReadRecord(data.m_cpu, data.m_cpuSize, 0, header)) {
        AssetDatabase::ReportLoadFailure("it is shorter than a shader header");
        return;
    }
    if (!IsPowerOfTwo(header.m_alignment)) {
        AssetDatabase::ReportLoadFailure("its alignment is not a power of two");
        return;
    }
    const uint64_t vertexCount = header.m_vertexCount;
    const uint64_t pixelCount = header.m_pixelCount;
    const uint64_t cells = static_cast<uint64_t>(header.m_dimensionA) * header.m_dimensionB;
    // Bounds the cell count before it is multiplied by the word size. Two large 32-bit dimensions
    // could otherwise give a product whose byte size wraps in 64 bits and slips through the extent
    // check below.
    if (cells > data.m_cpuSize / WordSize) {
        AssetDatabase::ReportLoadFailure("its tables run past its data");
        return;
    }
    // With 2 vertex shaders, 3 pixel shaders and 2 x 4 cells, the entries start at 32 and 40, the
    // tables at 52 and 84, and the data must reach 116.
    const uint64_t vertexEntries = HeaderSize;
    const uint64_t pixelEntries = vertexEntries + vertexCount * WordSize;
    const uint64_t vertexTable = pixelEntries + pixelCount * WordSize;
    const uint64_t pixelTable = vertexTable + cells * WordSize;
    if (!GraphicsAssets::Fits(0, pixelTable + cells * WordSize, data.m_cpuSize)) {
        AssetDatabase::ReportLoadFailure("its tables run past its data");
        return;
    }

    const uint8_t* cpu = data.m_cpu;
    uint64_t cursor = 0;
    std::vector<uint64_t> vertexOffsets;
    std::vector<uint64_t> pixelOffsets;
    if (!PlaceBytecodes(cpu, vertexEntries, vertexCount, header.m_alignment, data.m_gpuSize, cursor, vertexOffsets) ||
        !PlaceBytecodes(cpu, pixelEntries, pixelCount, header.m_alignment, data.m_gpuSize, cursor, pixelOffsets)) {
        AssetDatabase::ReportLoadFailure("its programs run past its data");
        return;
    }
    if (!TableValid(cpu, vertexTable, cells, vertexCount) || !TableValid(cpu, pixelTable, cells, pixelCount)) {
        AssetDatabase::ReportLoadFailure("its tables name programs it does not have");
        return;
    }
    auto record = std::make_unique<Shader>();
    record->m_techniqueLength = header.m_dimensionB;
    // Both lists get their full size before creation because the device writes through pointers to
    // their elements; growing them during the loops could move those elements. The null fill marks
    // a shader that was never created.
    record->m_vertexShaders.assign(vertexCount, nullptr);
    record->m_pixelShaders.assign(pixelCount, nullptr);
    for (uint64_t i = 0; i < vertexCount; ++i)
        GraphicsDevice::CreateVertexShader(data.m_gpu + vertexOffsets[i],
                                           WordAt(cpu, vertexEntries + i * WordSize) & EntrySizeMask,
                                           &record->m_vertexShaders[i]);
    for (uint64_t i = 0; i < pixelCount; ++i)
        GraphicsDevice::CreatePixelShader(data.m_gpu + pixelOffsets[i],
                                          WordAt(cpu, pixelEntries + i * WordSize) & EntrySizeMask,
                                          &record->m_pixelShaders[i]);
    ResolveTable(cpu, vertexTable, cells, record->m_vertexShaders, record->m_vertexPermutations);
    ResolveTable(cpu, pixelTable, cells, record->m_pixelShaders, record->m_pixelPermutations);
    ShaderTable().Add(data.m_cpu, std::move(record));
}

void Shader::Unload(const AssetData& data)
{
    std::unique_ptr<Shader> record = ShaderTable().Remove(data.m_cpu);
    if (!record)
        return;
    // The permutation tables repeat these same pointers and hold no reference of their own, so
    // only the two shader lists are released. Releasing per cell would release a shared shader
    // several times.
    for (platform::GpuShader* shader : record->m_vertexShaders)
        if (shader)
            shader->Release();
    for (platform::GpuShader* shader : record->m_pixelShaders)
        if (shader)
            shader->Release();
}

void Shader::PrepareAllPairs()
{
    ShaderTable().ForEach([](const Shader& shader) {
        // Load resolves both tables from the same cell count, so one index is valid in both. Cells
        // lacking either half have no pair to prepare.
        for (size_t cell = 0; cell < shader.m_vertexPermutations.size(); ++cell) {
            platform::GpuShader* vertex = shader.m_vertexPermutations[cell];
            platform::GpuShader* pixel = shader.m_pixelPermutations[cell];
            if (vertex != nullptr && pixel != nullptr)
                GraphicsDevice::PrepareShaderPair(vertex, pixel);
        }
    });
}

const Shader* Shader::Find(AssetHandle shader)
{
    return shader ? ShaderTable().Find(shader) : nullptr;
}

void Shader::SetVertexConstants(uint32_t start, const float* data, uint32_t count)
{
    GraphicsDevice::SetVertexShaderConstantF(start, data, count);
}

void Shader::SetPixelConstants(uint32_t start, const float* data, uint32_t count)
{
    GraphicsDevice::SetPixelShaderConstantF(start, data, count);
}
