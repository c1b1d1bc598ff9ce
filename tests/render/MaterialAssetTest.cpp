/*
 * Writes small shader, texture and material records with the fixture's writer, loads them, and
 * compares the device calls made by MaterialAsset::Apply with an expected list. Two tests load a
 * whole sector so that the names inside a material can resolve; the other two load a single
 * record. What Apply issues depends on the renderer's colour pass flag as well as on the material,
 * so tests that check its bindings set the flag first. Where loading itself creates device
 * objects, the call log is cleared before Apply.
 */
#include "render/MaterialAsset.h"
#include "render/Shader.h"
#include "render/TextureAsset.h"

#include "GraphicsAssetFixture.h"

#include <algorithm>

namespace {

using MaterialAssetWriter = GraphicsAssetWriter;
using MaterialAssetCallList = std::vector<std::string>;

class MaterialAssetTest : public GraphicsAssetFixture {
protected:
    // A sector with the shader "Lit", the texture "Rock" and the given materials.
    void LoadSector(const std::vector<std::pair<std::string, MaterialAssetWriter::Material>>& materials)
    {
        DatabaseWriter db;
        const int32_t sector = db.AddSector();
        MaterialAssetWriter::Shader shader;
        // The two tables hold numbers counted from one. The vertex entry 2 selects the second
        // vertex shader, GetVertexShader(1), and the pixel entry 1 selects GetPixelShader(0),
        // which is what the first test expects to be bound.
        shader.m_vertex = {std::vector<uint8_t>(20, 1), std::vector<uint8_t>(20, 2)};
        shader.m_pixel = {std::vector<uint8_t>(20, 3)};
        shader.m_vertexTable = {2};
        shader.m_pixelTable = {1};
        MaterialAssetWriter::Add(db, sector, "Lit", MaterialAssetWriter::Write(shader));
        MaterialAssetWriter::Texture texture;
        texture.m_width = 2;
        texture.m_height = 2;
        // 2 x 2 pixels at four bytes each make 16 bytes.
        texture.m_pixels.assign(16, 0x5A);
        MaterialAssetWriter::Add(db, sector, "Rock", MaterialAssetWriter::Write(texture));
        for (const auto& [name, material] : materials)
            MaterialAssetWriter::Add(db, sector, name, MaterialAssetWriter::Write(material));
        // ASSERT_TRUE requires a void function and on failure returns from this helper alone, so
        // the calling test still goes on to its own checks.
        ASSERT_TRUE(LoadDatabase(db, "Materials"));
    }

    static AssetHandle Find(const char* name, uint32_t type) { return AssetDatabase::Instance().FindAsset(name, type); }

    static std::string Id(const void* object)
    {
        return platform::DescribeGpuObject(static_cast<const platform::GpuResource*>(object));
    }

    // Two vertex and one pixel constant, the texture on stage 0 and a missing one on stage 2.
    static MaterialAssetWriter::Material Full(uint32_t alphaTest)
    {
        MaterialAssetWriter::Material material;
        material.m_shader = "Lit";
        material.m_alphaTest = alphaTest;
        // Each entry is a stage, the values for sampler states 1 and 2, and a texture name. {0, 1,
        // 3, "Rock"} therefore becomes "SetSamplerState 0 1 1" and "SetSamplerState 0 2 3".
        // LoadSector never writes a texture called "Missing", so that name stays unresolved.
        material.m_samplers = {{0, 1, 3, "Rock"}, {2, 4, 4, "Missing"}};
        // These go to consecutive registers from 200 on, four floats each, so {5, 6, 7, 8} lands
        // in vertex register 201.
        material.m_vertexConstants = {{1, 2, 3, 4}, {5, 6, 7, 8}};
        material.m_pixelConstants = {{9, 10, 11, 12}};
        return material;
    }
};

TEST_F(MaterialAssetTest, ApplyBindsShadersConstantsAndSamplersInOrder)
{
    LoadSector({{"Stone", Full(1)}});
    const AssetHandle stone = Find("Stone", MaterialAssetWriter::TypeSParams);
    const MaterialAsset* material = MaterialAsset::Find(stone);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), Find("Lit", MaterialAssetWriter::TypeShader));
    ASSERT_EQ(material->GetSamplers().size(), 2u);
    EXPECT_EQ(material->GetSamplers()[0].m_texture, Find("Rock", MaterialAssetWriter::TypeTexture));
    EXPECT_EQ(material->GetSamplers()[1].m_texture, nullptr) << "an unresolved key gives null";

    const Shader* shader = Shader::Find(material->GetShader());
    ASSERT_NE(shader, nullptr);
    const platform::GpuTexture* rock = TextureAsset::Find(material->GetSamplers()[0].m_texture)->GetTexture();
    // With the colour pass off, the alpha test value 1 is what lets the pixel constants and
    // samplers through here.
    Renderer::Instance().SetColorPass(false);
    // Loading has already logged the creation of the shaders and the texture; without this the
    // exact comparison below would fail.
    m_system->ClearCalls();
    MaterialAsset::Apply(stone);

    // Comparing the whole list fixes the order as well as the content. Stage 2 has no texture but
    // is still set to null, so nothing from an earlier material stays bound there. It also gets
    // its states 1 and 2, but not state 11, which is set for the stage with a texture.
    EXPECT_EQ(Calls(),
              (MaterialAssetCallList{"SetVertexShader " + platform::DescribeGpuObject(shader->GetVertexShader(1)),
                                     "SetPixelShader " + platform::DescribeGpuObject(shader->GetPixelShader(0)),
                                     "SetRenderState 15 1", "SetVertexShaderConstantF 200 2",
                                     "SetPixelShaderConstantF 200 1", "SetTexture 0 " + Id(rock),
                                     "SetSamplerState 0 11 0", "SetSamplerState 0 1 1", "SetSamplerState 0 2 3",
                                     "SetTexture 2 null", "SetSamplerState 2 1 4", "SetSamplerState 2 2 4"}));
    EXPECT_EQ(Gpu().GetVertexConstant(201)[3], 8.0f);
    EXPECT_EQ(Gpu().GetPixelConstant(200)[2], 11.0f);
    EXPECT_EQ(Gpu().GetTexture(0), rock);
}

// Pixel constants and samplers are applied when the colour pass is on or the alpha test word is
// exactly 1. The word 2 does not count, as "OtherWord" shows. Vertex constants do not depend on
// either condition.
TEST_F(MaterialAssetTest, PixelStateFollowsTheColorPassOrTheAlphaTest)
{
    struct Case
    {
        const char* name;
        uint32_t alphaTest;
        bool colorPass;
        bool vertexConstants;
        bool pixelState;
    };
    const Case cases[] = {
        {"Plain", 0, true, true, true},
        {"NoPixel", 0, false, true, false},
        {"Tested", 1, false, false, true},
        {"OtherWord", 2, false, true, false},
    };
    std::vector<std::pair<std::string, MaterialAssetWriter::Material>> materials;
    for (const Case& c : cases) {
        MaterialAssetWriter::Material material = Full(c.alphaTest);
        // An empty set must produce no vertex constant call, while the pixel constants of the same
        // material still go out.
        if (!c.vertexConstants)
            material.m_vertexConstants.clear();
        materials.emplace_back(c.name, material);
    }
    LoadSector(materials);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer::Instance().SetColorPass(c.colorPass);
        m_system->ClearCalls();
        MaterialAsset::Apply(Find(c.name, MaterialAssetWriter::TypeSParams));
        // Searches for the exact text anywhere in the log; the order is covered by the test above.
        const auto has = [&](const std::string& call) {
            return std::find(Calls().begin(), Calls().end(), call) != Calls().end();
        };
        // Render state 15 follows the alpha test alone: "Plain" has its pixel state applied in the
        // colour pass without this call.
        EXPECT_EQ(has("SetRenderState 15 1"), c.alphaTest == 1);
        EXPECT_EQ(has("SetVertexShaderConstantF 200 2"), c.vertexConstants);
        EXPECT_EQ(has("SetPixelShaderConstantF 200 1"), c.pixelState);
        EXPECT_EQ(has("SetSamplerState 0 1 1"), c.pixelState);
    }
}

TEST_F(MaterialAssetTest, ConstantsPastTheDataLoadEmpty)
{
    MaterialAssetWriter::Bytes bytes = MaterialAssetWriter::Write(Full(0));
    // A single byte off the end is enough for the whole material to be refused.
    bytes.m_cpu.resize(bytes.m_cpu.size() - 1);
    const AssetHandle handle = Load(bytes);
    EXPECT_EQ(MaterialAsset::Find(handle), nullptr);
    // Applying a handle that has no material must do nothing. The log is not cleared first, so
    // loading the short record may not leave calls in it either.
    MaterialAsset::Apply(handle);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MaterialAssetTest, AMaterialWithoutItsShaderBindsNoShaders)
{
    MaterialAssetWriter::Material material;
    material.m_shader = "Absent";
    const AssetHandle handle = Load(MaterialAssetWriter::Write(material));
    ASSERT_NE(MaterialAsset::Find(handle), nullptr);
    Renderer::Instance().SetColorPass(false);
    MaterialAsset::Apply(handle);
    // The shaders are set to null instead of being skipped, so those of the previous material do
    // not stay bound.
    EXPECT_EQ(Calls(), (MaterialAssetCallList{"SetVertexShader null", "SetPixelShader null"}));
}

} // namespace
