#pragma once

#include "platform/gpu/Types.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class DatabaseFileWriter;

// The CPU and GPU bytes of graphics assets ("Texture", "Shader", "SParams", "Model"), laid
// out as their load routines read them. Run-time words are written as 0; keys are made
// from asset names.
//
//     GraphicsAssetWriter::Texture texture;
//     texture.m_width = 4; texture.m_height = 4; texture.m_pixels.resize(64);
//     GraphicsAssetWriter::Add(db, sector, "Rock", GraphicsAssetWriter::Write(texture));
class GraphicsAssetWriter {
public:
    static constexpr uint32_t TypeModel = 9;
    static constexpr uint32_t ModelVersion = 5;
    static constexpr uint32_t TypeShader = 13;
    static constexpr uint32_t ShaderVersion = 1;
    static constexpr uint32_t TypeSParams = 14;
    static constexpr uint32_t SParamsVersion = 2;
    static constexpr uint32_t TypeTexture = 16;
    static constexpr uint32_t TextureVersion = 4;
    // The format word's bit that asks for sRGB reads of a texture that holds colour.
    static constexpr uint32_t SrgbFormatBit = 0x80000000u;
    static constexpr uint32_t SrgbArgb = SrgbFormatBit | platform::GPU_FORMAT_A8R8G8B8;

    // A display (sRGB) colour value 0..1 in linear light, which the scene's shaders compute
    // in; and a packed A8R8G8B8 colour so (its alpha kept).
    static float Linear(float value);
    static uint32_t Linear(uint32_t argb);

    struct Bytes
    {
        uint32_t m_type = 0;
        uint32_t m_version = 0;
        std::vector<uint8_t> m_cpu;
        std::vector<uint8_t> m_gpu;
    };

    struct Texture
    {
        uint16_t m_width = 0;
        uint16_t m_height = 0;
        uint16_t m_kind = 0;
        uint16_t m_levels = 1;
        uint32_t m_format = platform::GPU_FORMAT_A8R8G8B8;
        std::vector<uint8_t> m_pixels; // the GPU data
    };

    struct Shader
    {
        uint32_t m_alignment = 16;
        std::vector<std::vector<uint8_t>> m_vertex; // bytecodes
        std::vector<std::vector<uint8_t>> m_pixel;
        uint32_t m_dimensionA = 1;
        uint32_t m_dimensionB = 1;
        std::vector<uint32_t> m_vertexTable; // A x B cells; missing cells are 0
        std::vector<uint32_t> m_pixelTable;
    };

    struct Sampler
    {
        uint32_t m_stage = 0;
        uint32_t m_addressU = 0;
        uint32_t m_addressV = 0;
        std::string m_texture; // name of a "Texture" asset
    };

    using Register = std::array<float, 4>;

    struct Material
    {
        std::string m_shader; // name of a "Shader" asset
        uint32_t m_alphaTest = 0; // the blend mode (1 = alpha-tested)
        uint8_t m_castShadow = 0;
        std::vector<Sampler> m_samplers;
        std::vector<Register> m_vertexConstants;
        std::vector<Register> m_pixelConstants;
    };

    struct Stream
    {
        std::vector<uint8_t> m_data;
        uint16_t m_stride = 0;
        bool m_inGpu = false;
    };

    struct Mesh
    {
        std::string m_material; // name of an "SParams" asset
        std::vector<uint8_t> m_leadingBlock;
        std::vector<platform::VertexElement> m_declaration;
        bool m_endMarker = true; // the end marker is appended to the declaration
        uint16_t m_vertexCount = 0;
        uint16_t m_indexCount = 0;
        std::vector<uint8_t> m_indices;
        bool m_indicesInGpu = false;
        std::vector<Stream> m_streams;
    };

    // A 48-byte record (its box: centre x, y, z, w and half extents x, y, z, w) and the
    // counts of its 6-byte and 16-byte elements.
    struct ElementBlock
    {
        std::array<float, 8> m_box = {};
        uint32_t m_triangles = 0;
        uint32_t m_vectors = 0;
    };

    struct Model
    {
        std::vector<std::string> m_bones; // names longer than 62 characters are cut
        // Per bone, when given: its parent and its inverse bind matrix (16 floats, row by
        // row); bones past them keep zero bytes.
        std::vector<int16_t> m_boneParents;
        std::vector<std::vector<float>> m_boneInverseBinds;
        std::array<float, 8> m_bounds = {}; // centre x, y, z, w, half extents x, y, z, w
        uint16_t m_records76 = 0; // at least as many as m_boxes
        // The first 76-byte records as 18 floats: centre, half extents, three axis rows and
        // a translation (3 each); their last word stays 0.
        std::vector<std::array<float, 18>> m_boxes;
        std::vector<ElementBlock> m_blocks;
        std::vector<Mesh> m_meshes;
    };

    // Where Write put a model's parts: byte offsets into its CPU data (the GPU data for
    // data flagged so).
    struct MeshLayout
    {
        uint32_t m_record = 0;
        uint32_t m_leadingBlock = 0;
        uint32_t m_declaration = 0;
        uint32_t m_streams = 0;
        uint32_t m_indices = 0;
        std::vector<uint32_t> m_streamData;
    };
    struct BlockLayout
    {
        uint32_t m_record = 0;
        uint32_t m_triangles = 0;
        uint32_t m_vectors = 0;
    };
    struct ModelLayout
    {
        uint32_t m_bones = 0;
        uint32_t m_records76 = 0;
        uint32_t m_meshRecords = 0;
        std::vector<BlockLayout> m_blocks;
        std::vector<MeshLayout> m_meshes;
    };

    static Bytes Write(const Texture& texture);
    static Bytes Write(const Shader& shader);
    static Bytes Write(const Material& material);
    static Bytes Write(const Model& model, ModelLayout* layout = nullptr);

    // Adds the asset to a sector under the name.
    static void Add(DatabaseFileWriter& database, int32_t sector, const std::string& name, const Bytes& bytes);
};
