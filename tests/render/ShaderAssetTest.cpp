/*
 * Loads shader assets from bytes built in memory and checks what reaches the graphics device. The
 * writer turns a description into CPU bytes (header, entries, permutation tables) and GPU bytes
 * (aligned bytecode). The fixture loads the pair and records the device calls, and the tests look
 * the shader up by handle and compare its bytecode and tables with the description. Damaged input
 * has to end with no shader found, no device call and no live object.
 */
#include "render/Shader.h"

#include "GraphicsAssetFixture.h"

namespace {

using ShaderAssetWriter = GraphicsAssetWriter;

// Counts up from the seed, wrapping at 256. The seeds below give the ranges 1 to 100, 101 to 160
// and 201 to 240, which share no value, so bytecode read from a wrong offset cannot compare equal.
std::vector<uint8_t> Code(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i);
    return bytes;
}

const std::vector<uint8_t>& BytecodeOf(const platform::GpuShader* shader)
{
    // The downcast holds because these shaders come from the headless device.
    return static_cast<const platform::HeadlessShader*>(shader)->GetBytecode();
}

class ShaderAssetTest : public GraphicsAssetFixture {
protected:
    // Two vertex shaders of 100 and 60 bytes and one pixel shader of 40, aligned to 16, with
    // 2 x 2 permutation tables.
    static ShaderAssetWriter::Shader TwoByOne()
    {
        ShaderAssetWriter::Shader shader;
        shader.m_alignment = 16;
        shader.m_vertex = {Code(100, 1), Code(60, 101)};
        shader.m_pixel = {Code(40, 201)};
        shader.m_dimensionA = 2;
        shader.m_dimensionB = 2;
        // Cells count shaders from 1, and 0 means none, so with two vertex shaders 2 is the
        // highest valid cell.
        shader.m_vertexTable = {2, 0, 1, 2};
        shader.m_pixelTable = {0, 1, 1, 0};
        return shader;
    }
};

TEST_F(ShaderAssetTest, BytecodesFollowTheAlignmentAndTablesResolveToShaders)
{
    ShaderAssetWriter::Bytes bytes = ShaderAssetWriter::Write(TwoByOne());
    // 100 rounds up to 112, and 112 + 60 = 172 rounds up to 176. The last shader gets no padding,
    // so the data ends at 216.
    ASSERT_EQ(bytes.m_gpu.size(), 176u + 40u) << "second vertex shader at 112, pixel shader at 176";
    // Only the low 16 bits of an entry are its size.
    bytes.m_cpu[32 + 2] = 0xCD;
    bytes.m_cpu[32 + 3] = 0xAB;
    const AssetHandle handle = Load(bytes);

    const Shader* shader = Shader::Find(handle);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"CreateVertexShader 100", "CreateVertexShader 60", "CreatePixelShader 40"}));
    ASSERT_EQ(shader->GetVertexShaderCount(), 2u);
    ASSERT_EQ(shader->GetPixelShaderCount(), 1u);
    EXPECT_EQ(BytecodeOf(shader->GetVertexShader(0)), Code(100, 1));
    EXPECT_EQ(BytecodeOf(shader->GetVertexShader(1)),
              std::vector<uint8_t>(bytes.m_gpu.begin() + 112, bytes.m_gpu.begin() + 172));
    EXPECT_EQ(BytecodeOf(shader->GetPixelShader(0)), Code(40, 201));

    ASSERT_EQ(shader->GetPermutationCount(), 4u);
    EXPECT_EQ(shader->GetVertexPermutation(0), shader->GetVertexShader(1)) << "entry 2 is the second shader";
    EXPECT_EQ(shader->GetVertexPermutation(1), nullptr) << "entry 0 is none";
    EXPECT_EQ(shader->GetVertexPermutation(2), shader->GetVertexShader(0));
    EXPECT_EQ(shader->GetPixelPermutation(0), nullptr);
    EXPECT_EQ(shader->GetPixelPermutation(1), shader->GetPixelShader(0));
    EXPECT_EQ(CpuBytesOf(handle), bytes.m_cpu) << "entries, tables and run-time words stay as read";

    UnloadAsset(handle);
    EXPECT_EQ(Shader::Find(handle), nullptr);
    EXPECT_EQ(m_system->GetLiveShaderCount(), 0);
}

TEST_F(ShaderAssetTest, DamagedAssetsLoadEmptyAndMakeNoShader)
{
    ShaderAssetWriter::Shader zeroAlignment = TwoByOne();
    zeroAlignment.m_alignment = 0;
    ShaderAssetWriter::Shader oddAlignment = TwoByOne();
    // 24 is not zero but is no power of two either.
    oddAlignment.m_alignment = 24;
    ShaderAssetWriter::Shader unknownShader = TwoByOne();
    unknownShader.m_vertexTable[3] = 3;
    ShaderAssetWriter::Bytes shortGpu = ShaderAssetWriter::Write(TwoByOne());
    shortGpu.m_gpu.resize(shortGpu.m_gpu.size() - 1);
    ShaderAssetWriter::Bytes shortTables = ShaderAssetWriter::Write(TwoByOne());
    shortTables.m_cpu.resize(shortTables.m_cpu.size() - 4);
    ShaderAssetWriter::Bytes hugeTables = ShaderAssetWriter::Write(TwoByOne());
    // Times dimension B of 2 this is 0x1FE0001FE cells, more than 32 bits hold.
    hugeTables.m_cpu[8] = 0xFF; // dimension A 0xFF0000FF: cells far past the data
    hugeTables.m_cpu[11] = 0xFF;

    for (const ShaderAssetWriter::Bytes& bytes :
         {ShaderAssetWriter::Write(zeroAlignment), ShaderAssetWriter::Write(oddAlignment),
          ShaderAssetWriter::Write(unknownShader), shortGpu, shortTables, hugeTables}) {
        const AssetHandle handle = Load(bytes);
        EXPECT_EQ(Shader::Find(handle), nullptr);
    }
    // The bad cell is the last of its table and the shaders before it are sound, so the checks
    // have to finish before the first shader is created.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(m_system->GetLiveShaderCount(), 0);
}

TEST_F(ShaderAssetTest, ConstantsAreForwardedToTheFloatRegisters)
{
    const float vertex[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float pixel[4] = {9, 10, 11, 12};
    // The count is in registers of four floats: two from register 10 put the eighth float in
    // component 3 of register 11.
    Shader::SetVertexConstants(10, vertex, 2);
    Shader::SetPixelConstants(3, pixel, 1);
    EXPECT_EQ(Gpu().GetVertexConstant(11)[3], 8.0f);
    EXPECT_EQ(Gpu().GetPixelConstant(3)[0], 9.0f);
}

} // namespace
