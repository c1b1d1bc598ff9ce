/*
 * Serialises in-memory descriptions of textures, shaders, materials and models into a CPU and a
 * GPU byte vector, tagged with the asset's type and version. A Write overload starts from a zeroed
 * header of fixed size, patches fields at byte offsets and appends the variable parts, with the
 * vector's current size as the cursor. The order of the appends is therefore the file layout.
 * References to other assets are stored as keys made from their names, and Add hands the finished
 * bytes to the database.
 */
#include "support/GraphicsAssetWriter.h"

#include "datawriter/DatabaseFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Overwrites in place where the range already exists and otherwise grows the buffer with zeros
// first, so an offset equal to the current size appends.
void PutBytes(std::vector<uint8_t>& out, size_t offset, const void* data, size_t size)
{
    if (out.size() < offset + size)
        out.resize(offset + size, 0);
    // An empty vector's data() may be null, which memcpy does not allow even for a size of 0.
    if (size != 0)
        std::memcpy(out.data() + offset, data, size);
}

// Callers name T explicitly because it sets the width of the stored field, whatever type the
// argument has. Bytes go out in the host's order.
template <typename T> void GraphicsAssetWriterPut(std::vector<uint8_t>& out, size_t offset, T value)
{
    PutBytes(out, offset, &value, sizeof(value));
}

// Rounds the size up to a multiple of 16: 17 becomes 32, while 0 and 16 stay as they are.
void PadTo16(std::vector<uint8_t>& out)
{
    out.resize((out.size() + 15) & ~size_t{15}, 0);
}

// The source must not be the destination itself: its data pointer is taken before the resize,
// which may reallocate.
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    PutBytes(out, out.size(), bytes.data(), bytes.size());
}

// An empty name gives key 0 rather than a key computed from the empty string. The type is that of
// the asset referred to, not of the one that holds the reference.
uint32_t Key(const std::string& name, uint32_t type)
{
    return name.empty() ? 0 : DatabaseFileWriter::AssetKey(name, type);
}

} // namespace

float GraphicsAssetWriter::Linear(float value)
{
    // The sRGB decoding curve, straight near black and a power above it; 0.5 gives about 0.214.
    // Input is not clamped.
    return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

uint32_t GraphicsAssetWriter::Linear(uint32_t argb)
{
    uint32_t out = argb & 0xFF000000u;
    for (const int shift : {16, 8, 0}) {
        // The float argument selects the other overload. Rounding back to 8 bits turns 0xFF808080
        // into 0xFF373737, and channel values 1 to 6 all become 0.
        const float value = Linear(static_cast<float>((argb >> shift) & 0xFFu) / 255.0f);
        out |= static_cast<uint32_t>(std::lround(value * 255.0f)) << shift;
    }
    return out;
}

GraphicsAssetWriter::Bytes GraphicsAssetWriter::Write(const Texture& texture)
{
    // The first 16 header bytes stay 0. The pixels are taken as given, with no check of their size
    // against the width, height or format.
    Bytes bytes{TypeTexture, TextureVersion, std::vector<uint8_t>(28, 0), texture.m_pixels};
    GraphicsAssetWriterPut<uint16_t>(bytes.m_cpu, 16, texture.m_width);
    GraphicsAssetWriterPut<uint16_t>(bytes.m_cpu, 18, texture.m_height);
    GraphicsAssetWriterPut<uint16_t>(bytes.m_cpu, 20, texture.m_kind);
    GraphicsAssetWriterPut<uint16_t>(bytes.m_cpu, 22, texture.m_levels);
    GraphicsAssetWriterPut<uint32_t>(bytes.m_cpu, 24, texture.m_format);
    return bytes;
}

GraphicsAssetWriter::Bytes GraphicsAssetWriter::Write(const Shader& shader)
{
    // The eight header words first, then a size word per code block.
    Bytes bytes{TypeShader, ShaderVersion, std::vector<uint8_t>(32, 0), {}};
    std::vector<uint8_t>& cpu = bytes.m_cpu;
    GraphicsAssetWriterPut<uint32_t>(cpu, 0, static_cast<uint32_t>(shader.m_vertex.size()));
    GraphicsAssetWriterPut<uint32_t>(cpu, 4, static_cast<uint32_t>(shader.m_pixel.size()));
    GraphicsAssetWriterPut<uint32_t>(cpu, 8, shader.m_dimensionA);
    GraphicsAssetWriterPut<uint32_t>(cpu, 12, shader.m_dimensionB);
    GraphicsAssetWriterPut<uint32_t>(cpu, 16, 0);
    GraphicsAssetWriterPut<uint32_t>(cpu, 20, shader.m_alignment);
    GraphicsAssetWriterPut<uint32_t>(cpu, 24, 0);
    GraphicsAssetWriterPut<uint32_t>(cpu, 28, 0);
    // The header keeps an alignment of 0 as given; here it counts as 1 so that the rounding below
    // does not divide by zero.
    const uint32_t alignment = shader.m_alignment == 0 ? 1 : shader.m_alignment;
    // Size words and code follow the same order, all vertex blocks before the pixel blocks. Only
    // the start of a block is aligned: with alignment 16, blocks of 20 and 8 bytes begin at 0 and
    // 32, and the data ends at 40.
    for (const auto* list : {&shader.m_vertex, &shader.m_pixel}) {
        for (const std::vector<uint8_t>& code : *list) {
            GraphicsAssetWriterPut<uint32_t>(cpu, cpu.size(), static_cast<uint32_t>(code.size()));
            bytes.m_gpu.resize((bytes.m_gpu.size() + alignment - 1) / alignment * alignment, 0);
            Append(bytes.m_gpu, code);
        }
    }
    // Both tables take exactly A x B words, so the pixel table's position follows from the
    // dimensions alone; surplus entries are dropped.
    const size_t cells = size_t{shader.m_dimensionA} * shader.m_dimensionB;
    for (const auto* table : {&shader.m_vertexTable, &shader.m_pixelTable})
        for (size_t i = 0; i < cells; ++i)
            GraphicsAssetWriterPut<uint32_t>(cpu, cpu.size(), i < table->size() ? (*table)[i] : 0);
    return bytes;
}

GraphicsAssetWriter::Bytes GraphicsAssetWriter::Write(const Material& material)
{
    Bytes bytes{TypeSParams, SParamsVersion, std::vector<uint8_t>(24, 0), {}};
    std::vector<uint8_t>& cpu = bytes.m_cpu;
    GraphicsAssetWriterPut<uint32_t>(cpu, 0, Key(material.m_shader, TypeShader));
    // The three counts are stored in one byte each, so a list can hold at most 255 entries.
    GraphicsAssetWriterPut<uint8_t>(cpu, 4, static_cast<uint8_t>(material.m_vertexConstants.size()));
    GraphicsAssetWriterPut<uint8_t>(cpu, 5, static_cast<uint8_t>(material.m_pixelConstants.size()));
    GraphicsAssetWriterPut<uint8_t>(cpu, 6, static_cast<uint8_t>(material.m_samplers.size()));
    GraphicsAssetWriterPut<uint8_t>(cpu, 7, material.m_castShadow);
    GraphicsAssetWriterPut<uint32_t>(cpu, 8, material.m_alphaTest);
    for (const Sampler& sampler : material.m_samplers) {
        // Fixed before the first put, since each put grows the vector. A sampler takes 16 bytes.
        const size_t at = cpu.size();
        GraphicsAssetWriterPut<uint32_t>(cpu, at, sampler.m_stage);
        GraphicsAssetWriterPut<uint32_t>(cpu, at + 4, sampler.m_addressU);
        GraphicsAssetWriterPut<uint32_t>(cpu, at + 8, sampler.m_addressV);
        GraphicsAssetWriterPut<uint32_t>(cpu, at + 12, Key(sampler.m_texture, TypeTexture));
    }
    // The 24-byte header leaves the samplers off a 16-byte boundary; two of them end at 56, and
    // the registers then start at 64.
    PadTo16(cpu);
    for (const auto* list : {&material.m_vertexConstants, &material.m_pixelConstants})
        for (const Register& reg : *list)
            PutBytes(cpu, cpu.size(), reg.data(), sizeof(Register));
    return bytes;
}

GraphicsAssetWriter::Bytes GraphicsAssetWriter::Write(const Model& model, ModelLayout* layout)
{
    Bytes bytes{TypeModel, ModelVersion, std::vector<uint8_t>(64, 0), {}};
    std::vector<uint8_t>& cpu = bytes.m_cpu;
    std::vector<uint8_t>& gpu = bytes.m_gpu;
    ModelLayout placed;
    // Raised to the number of boxes so that each box has a record to be written into.
    const uint16_t records76 = std::max<uint16_t>(model.m_records76, static_cast<uint16_t>(model.m_boxes.size()));
    PutBytes(cpu, 0, model.m_bounds.data(), sizeof(model.m_bounds));
    GraphicsAssetWriterPut<uint16_t>(cpu, 48, static_cast<uint16_t>(model.m_meshes.size()));
    GraphicsAssetWriterPut<uint16_t>(cpu, 50, records76);
    GraphicsAssetWriterPut<uint16_t>(cpu, 52, static_cast<uint16_t>(model.m_blocks.size()));
    GraphicsAssetWriterPut<uint16_t>(cpu, 54, static_cast<uint16_t>(model.m_bones.size()));

    if (!model.m_bones.empty())
        PadTo16(cpu);
    placed.m_bones = static_cast<uint32_t>(cpu.size());
    for (size_t b = 0; b < model.m_bones.size(); ++b) {
        const std::string& name = model.m_bones[b];
        const size_t at = cpu.size();
        // A bone takes 128 bytes: 64 of matrix, 2 of parent index and 62 of name.
        cpu.resize(at + 128, 0);
        if (b < model.m_boneInverseBinds.size())
            for (size_t i = 0; i < 16 && i < model.m_boneInverseBinds[b].size(); ++i)
                GraphicsAssetWriterPut<float>(cpu, at + 4 * i, model.m_boneInverseBinds[b][i]);
        if (b < model.m_boneParents.size())
            GraphicsAssetWriterPut<int16_t>(cpu, at + 64, model.m_boneParents[b]);
        // A shorter name is ended by the zeros already there; one of 62 characters or more fills
        // the field and has no terminator.
        PutBytes(cpu, at + 66, name.data(), name.size() < 62 ? name.size() : 62);
    }
    placed.m_records76 = static_cast<uint32_t>(cpu.size());
    cpu.resize(cpu.size() + size_t{records76} * 76, 0);
    // A box fills 72 of its record's 76 bytes.
    for (size_t i = 0; i < model.m_boxes.size(); ++i)
        PutBytes(cpu, placed.m_records76 + i * 76, model.m_boxes[i].data(), sizeof(model.m_boxes[i]));
    if (!model.m_blocks.empty())
        PadTo16(cpu);
    for (const ElementBlock& block : model.m_blocks) {
        BlockLayout where;
        where.m_record = static_cast<uint32_t>(cpu.size());
        cpu.resize(cpu.size() + 48, 0);
        PutBytes(cpu, where.m_record, block.m_box.data(), sizeof(block.m_box));
        GraphicsAssetWriterPut<uint32_t>(cpu, where.m_record + 32, block.m_triangles);
        GraphicsAssetWriterPut<uint32_t>(cpu, where.m_record + 36, block.m_vectors);
        where.m_triangles = static_cast<uint32_t>(cpu.size());
        // The model gives only element counts, so both arrays hold filler, with a different byte
        // for each. Three triangles take 18 bytes, padded to 32 before the vectors; those are 16
        // bytes each, so the next block's record is aligned without further padding.
        cpu.resize(cpu.size() + size_t{block.m_triangles} * 6, 0xAB);
        PadTo16(cpu);
        where.m_vectors = static_cast<uint32_t>(cpu.size());
        cpu.resize(cpu.size() + size_t{block.m_vectors} * 16, 0xCD);
        placed.m_blocks.push_back(where);
    }
    if (!model.m_meshes.empty())
        PadTo16(cpu);
    placed.m_meshRecords = static_cast<uint32_t>(cpu.size());
    // All mesh records are reserved together before any mesh data, so record m lies at the base
    // plus 64 m, and the loop fills it in while appending that mesh's data behind.
    cpu.resize(cpu.size() + model.m_meshes.size() * 64, 0);

    for (size_t m = 0; m < model.m_meshes.size(); ++m) {
        const Mesh& mesh = model.m_meshes[m];
        MeshLayout where;
        where.m_record = placed.m_meshRecords + static_cast<uint32_t>(m * 64);
        // A copy, because the model is const and the end marker may have to be added. The byte
        // size stored in the record includes the marker.
        std::vector<platform::VertexElement> elements = mesh.m_declaration;
        if (mesh.m_endMarker)
            elements.push_back(platform::GPU_DECL_END);
        // The top bit tells that the indices are in the GPU data, which leaves 31 bits for their
        // size in bytes.
        const uint32_t indexWord =
            static_cast<uint32_t>(mesh.m_indices.size()) | (mesh.m_indicesInGpu ? 0x80000000u : 0u);
        GraphicsAssetWriterPut<uint32_t>(cpu, where.m_record + 32, indexWord);
        GraphicsAssetWriterPut<uint32_t>(cpu, where.m_record + 40, Key(mesh.m_material, TypeSParams));
        GraphicsAssetWriterPut<uint16_t>(cpu, where.m_record + 44, static_cast<uint16_t>(mesh.m_leadingBlock.size()));
        GraphicsAssetWriterPut<uint16_t>(cpu, where.m_record + 46, mesh.m_vertexCount);
        GraphicsAssetWriterPut<uint16_t>(cpu, where.m_record + 48, mesh.m_indexCount);
        GraphicsAssetWriterPut<uint16_t>(cpu, where.m_record + 50, static_cast<uint16_t>(mesh.m_streams.size()));
        GraphicsAssetWriterPut<uint32_t>(cpu, where.m_record + 56,
                                         static_cast<uint32_t>(elements.size() * sizeof(platform::VertexElement)));

        PadTo16(cpu);
        PadTo16(gpu);
        where.m_leadingBlock = static_cast<uint32_t>(cpu.size());
        Append(cpu, mesh.m_leadingBlock);
        PadTo16(cpu);
        where.m_declaration = static_cast<uint32_t>(cpu.size());
        PutBytes(cpu, cpu.size(), elements.data(), elements.size() * sizeof(platform::VertexElement));
        PadTo16(cpu);
        where.m_streams = static_cast<uint32_t>(cpu.size());
        // The 12-byte stream descriptors stay contiguous; the data they describe follows later,
        // after the indices. The first word of each remains 0.
        for (const Stream& stream : mesh.m_streams) {
            const size_t at = cpu.size();
            cpu.resize(at + 12, 0);
            GraphicsAssetWriterPut<uint32_t>(cpu, at + 4, static_cast<uint32_t>(stream.m_data.size()));
            GraphicsAssetWriterPut<uint16_t>(cpu, at + 8, stream.m_stride);
            GraphicsAssetWriterPut<uint8_t>(cpu, at + 10, stream.m_inGpu ? 1 : 0);
        }
        PadTo16(cpu);
        // The offset recorded next counts from the start of whichever buffer is chosen here.
        std::vector<uint8_t>& indexArea = mesh.m_indicesInGpu ? gpu : cpu;
        where.m_indices = static_cast<uint32_t>(indexArea.size());
        Append(indexArea, mesh.m_indices);
        // Both buffers are padded before every stream, including the one that receives nothing;
        // padding an already aligned buffer changes nothing.
        for (const Stream& stream : mesh.m_streams) {
            PadTo16(cpu);
            PadTo16(gpu);
            std::vector<uint8_t>& area = stream.m_inGpu ? gpu : cpu;
            where.m_streamData.push_back(static_cast<uint32_t>(area.size()));
            Append(area, stream.m_data);
        }
        placed.m_meshes.push_back(where);
    }
    if (layout)
        *layout = placed;
    return bytes;
}

void GraphicsAssetWriter::Add(DatabaseFileWriter& database, int32_t sector, const std::string& name, const Bytes& bytes)
{
    database.AddAsset(sector, bytes.m_type, bytes.m_version, name, bytes.m_cpu, bytes.m_gpu);
}
