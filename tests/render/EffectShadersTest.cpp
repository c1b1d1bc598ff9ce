/*
 * Checks that beams, trails and fog each draw with the shader cell that belongs to their vertex
 * declaration and to whether they have a texture. A made-up shader gives every cell its own vertex
 * and pixel shader, so a wrong choice shows up as a different pointer in the recorded draw. The
 * effects are submitted once and then drawn repeatedly with changing textures, which means the
 * cell has to be chosen in Draw.
 */
#include "EffectFixture.h"

#include "render/BeamEffect.h"
#include "render/FogEffect.h"
#include "render/Shader.h"
#include "render/TrailEffect.h"

#include <functional>
#include <vector>

namespace {

// "CodeEffects" with a technique per vertex declaration, two cells each (untextured,
// textured), every cell its own vertex and pixel shader.
GraphicsAssetWriter::Shader CodeEffects()
{
    GraphicsAssetWriter::Shader shader;
    shader.m_dimensionA = EffectList::DeclarationCount;
    shader.m_dimensionB = 2;
    for (uint32_t cell = 0; cell < EffectList::DeclarationCount * 2; ++cell) {
        // The fill byte differs per cell, and pixel code starts at 100, so no two of the shaders
        // have the same bytes.
        shader.m_vertex.push_back(std::vector<uint8_t>(16, static_cast<uint8_t>(cell)));
        shader.m_pixel.push_back(std::vector<uint8_t>(16, static_cast<uint8_t>(100 + cell)));
        // Table entries count from one: cell 3 holds 4, the fourth shader.
        shader.m_vertexTable.push_back(cell + 1);
        shader.m_pixelTable.push_back(cell + 1);
    }
    return shader;
}

class EffectShadersTest : public EffectFixture { };

TEST_F(EffectShadersTest, EachEffectDrawsWithItsDeclarationsTechniqueAndTheCellOfItsTexture)
{
    EffectList& list = EffectList::Instance();
    list.SetShaderForTests(ShaderAsset("CodeEffects", CodeEffects()));
    const Shader* shader = Shader::Find(list.GetShader());
    ASSERT_NE(shader, nullptr);
    Look(Camera(MakeVector(0, 0, -20), Vector::UnitZ, Vector::UnitY));
    const AssetHandle texture = Texture("Picture");

    auto* beam = static_cast<BeamEffect*>(list.Find(list.SpawnBeam(MakeVector(0, 0, 0), MakeVector(10, 0, 0), 1.0f)));
    auto* fog = static_cast<FogEffect*>(list.Find(list.SpawnFog()));
    auto* trail = static_cast<TrailEffect*>(list.Find(list.SpawnTrail(nullptr, "", 1.0f)));
    // Unlike the beam, the trail is spawned without end points; two transforms 10 apart give it a
    // length to draw.
    trail->SetTransform(Matrix::Identity);
    Matrix ahead = Matrix::Identity;
    ahead.SetTranslationFromVector(MakeVector(10, 0, 0));
    trail->SetTransform(ahead);
    trail->Update(0.0f);
    for (RenderInstance* instance : std::initializer_list<RenderInstance*>{beam, fog, trail})
        instance->Submit();

    struct Case
    {
        const char* what;
        std::function<void(AssetHandle)> texture;
        RenderInstance* instance;
        uint32_t cell;
    };
    // A cell is the declaration's index times 2, plus 1 with a texture: the textured beam is 1 x 2
    // + 1 = 3, the plain trail 2 x 2 = 4 and the fog 4 x 2 + 1 = 9.
    const Case cases[] = {
        {"beam", [&](AssetHandle t) { beam->m_texture = t; }, beam, 2},
        {"textured beam", [&](AssetHandle t) { beam->m_texture = t; }, beam, 3},
        {"trail", [&](AssetHandle t) { trail->m_texture = t; }, trail, 4},
        {"textured trail", [&](AssetHandle t) { trail->m_texture = t; }, trail, 5},
        {"fog", [&](AssetHandle t) { fog->m_texture = t; }, fog, 9},
    };
    for (const Case& c : cases) {
        // Odd cells are the textured ones, so the texture follows from the expected cell.
        c.texture(c.cell % 2 == 1 ? texture : nullptr);
        const size_t draws = Gpu().GetDraws().size();
        c.instance->Draw();
        ASSERT_EQ(Gpu().GetDraws().size(), draws + 1) << c.what;
        EXPECT_EQ(Gpu().GetDraws().back().vertexShader, shader->GetVertexShader(c.cell)) << c.what;
        EXPECT_EQ(Gpu().GetDraws().back().pixelShader, shader->GetPixelShader(c.cell)) << c.what;
    }
}

} // namespace
