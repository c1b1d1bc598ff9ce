#include "GraphicsAssetFixture.h"

#include "engine/app/Engine.h"
#include "engine/app/EngineAssetTypes.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/scene/SceneLights.h"
#include "platform/gpu/gl/Gpu.h"
#include "render/BeamEffect.h"
#include "render/EffectList.h"
#include "render/FogEffect.h"
#include "render/GraphicsDevice.h"
#include "render/MaterialAsset.h"
#include "render/MeshAsset.h"
#include "render/ModelRenderInstance.h"
#include "render/PostProcessingPipeline.h"
#include "render/RenderAssetTypes.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/TextureAsset.h"
#include "render/TrailEffect.h"
#include "support/DatabaseWriter.h"
#include "support/GlTestSupport.h"
#include "support/GlslShaderWriter.h"
#include "support/GraphicsAssetWriter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The default data's shaders drawing through the renderer's own paths (mesh instances,
// materials, the effect list's declarations, post-processing) on the OpenGL device, read
// back from the target drawn into.
namespace {

using namespace platform;
using GlShaderDrawWriter = GraphicsAssetWriter;

// As large as the half-resolution targets (never below 640 x 480), so that the scene depth
// may stay bound while post-processing draws into them, as it does after the scene.
constexpr uint32_t GlShaderDrawSize = 640;
// The camera sits at the origin looking along +z with a quarter-turn field of view: at the
// depth of the tests' quads the target spans -2 to 2 across and down.
constexpr float Depth = 2.0f;
constexpr float Reach = 2.0f;

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

uint32_t Word(float f)
{
    uint32_t word;
    std::memcpy(&word, &f, sizeof(word));
    return word;
}

// Colour channels within two steps of each other (alpha is not compared).
::testing::AssertionResult Near(uint32_t actual, uint32_t expected)
{
    return NearArgb(actual, expected, 2, false);
}

// The lit, skinned and particle materials of the tests, each over a texture.
const char* const LitMaterial = "LitQuad";
const char* const SkinnedMaterial = "SkinnedQuad";
const char* const ParticleMaterial = "Sprite";
const char* const CellsMaterial = "Cells";
// (1, 0.5, 0.25): each channel tells the factors it went through apart.
const GlShaderDrawWriter::Register QuadColor = {1.0f, 0.5f, 0.25f, 1.0f};

// The renderer's device layer on the GL device of a hidden window, with a sector of the
// default data's shaders and the tests' textures, materials and models loaded through the
// asset database.
class GlShaderDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VR_START_GL_DISPLAY();
        m_window = SDL_CreateWindow("GlShaderDrawTest", 0, 0, GlShaderDrawSize, GlShaderDrawSize,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        EngineAssetTypes::Register();
        RenderAssetTypes::Register();
        m_system = new WindowGlSystem(m_window, GlShaderDrawSize, GlShaderDrawSize);
        GraphicsDevice::ResetForTests(m_system);
        GraphicsDevice::Init();
        ASSERT_TRUE(GraphicsDevice::CreateOrReset(DisplayModeRequest{GlShaderDrawSize, GlShaderDrawSize, 60, 1}));
        Renderer::ResetForTests();
        Renderer::Instance().GetMainView().SetCameraMatrix(Matrix::Identity);
        Renderer::Instance().SetCurrentView(&Renderer::Instance().GetMainView());
        Engine::ResetForTests();
        PostProcessingPipeline::ResetForTests();
        ASSERT_TRUE(LoadSector());
        m_loaded = true;
        EffectList::ResetForTests();
        EffectList::Instance().Init();
    }

    void TearDown() override
    {
        if (m_loaded) {
            EffectList::ResetForTests();
            PostProcessingPipeline::ResetForTests();
        }
        m_databases.Clear();
        if (m_system) {
            Engine::ResetForTests();
            Renderer::ResetForTests();
            GraphicsDevice::ResetForTests();
            m_system->Release();
        }
        if (m_window)
            SDL_DestroyWindow(m_window);
    }

    static AssetHandle Find(const char* name, uint32_t type) { return AssetDatabase::Instance().FindAsset(name, type); }

    // Draws into the back buffer from here on: no depth test, blending as a scene pass sets
    // it (the opaque colour pass with pixel bool 4 set, a blended one without), the target
    // cleared to opaque black.
    void BeginPass(bool blended)
    {
        GraphicsDevice::SetRenderTarget(0, &GraphicsDevice::GetBackBufferTarget());
        GraphicsDevice::SetDepthStencil(nullptr);
        GraphicsDevice::SetRenderState(GPU_RS_ZENABLE, 0);
        GraphicsDevice::SetRenderState(GPU_RS_ALPHABLENDENABLE, blended ? 1 : 0);
        GraphicsDevice::SetRenderState(GPU_RS_SRCBLEND, GPU_BLEND_ONE);
        GraphicsDevice::SetRenderState(GPU_RS_DESTBLEND, GPU_BLEND_INVSRCALPHA);
        const int32_t opaque = blended ? 0 : 1;
        GraphicsDevice::SetPixelShaderConstantB(4, &opaque, 1);
        Renderer::Instance().SetColorPass(true);
        GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 0, 0, 0), 1.0f, 0);
    }

    // The back buffer's pixel (x, y), y from the top.
    // The back buffer's pixel in the linear light the shaders compute in: the back buffer is
    // written as sRGB.
    uint32_t Pixel(uint32_t x, uint32_t y)
    {
        auto* device = static_cast<GlGpuDevice*>(GraphicsDevice::GetDevice());
        const std::vector<uint32_t> pixels = device->ReadPixels(GraphicsDevice::GetBackBufferTarget().m_surface);
        return pixels.size() == GlShaderDrawSize * GlShaderDrawSize
            ? GlShaderDrawWriter::Linear(pixels[static_cast<size_t>(y) * GlShaderDrawSize + x])
            : 0;
    }

    static constexpr const char* SectorName = "GlShaders";

private:
    static GlShaderDrawWriter::Bytes Texture(std::vector<uint32_t> texels)
    {
        GlShaderDrawWriter::Texture texture;
        texture.m_width = static_cast<uint16_t>(texels.size());
        texture.m_height = 1;
        texture.m_pixels.resize(texels.size() * 4);
        std::memcpy(texture.m_pixels.data(), texels.data(), texture.m_pixels.size());
        return GlShaderDrawWriter::Write(texture);
    }

    static GlShaderDrawWriter::Bytes Material(const char* shader, const char* texture)
    {
        GlShaderDrawWriter::Material material;
        material.m_shader = shader;
        material.m_samplers = {{0, GPU_TADDRESS_CLAMP, GPU_TADDRESS_CLAMP, texture}};
        material.m_pixelConstants = {QuadColor};
        return GlShaderDrawWriter::Write(material);
    }

    // A quad over the whole target facing the camera (normal -z), clockwise on screen, its
    // vertices' extra words after position, normal and texture coordinates.
    static GlShaderDrawWriter::Model Quad(const char* material, std::vector<VertexElement> extra,
                                          std::vector<uint32_t> words, float left, float right)
    {
        GlShaderDrawWriter::Mesh mesh;
        mesh.m_material = material;
        mesh.m_declaration = {{0, 0, GPU_DECLTYPE_FLOAT3, 0, GPU_DECLUSAGE_POSITION, 0},
                              {0, 12, GPU_DECLTYPE_FLOAT3, 0, GPU_DECLUSAGE_NORMAL, 0},
                              {0, 24, GPU_DECLTYPE_FLOAT2, 0, GPU_DECLUSAGE_TEXCOORD, 0}};
        mesh.m_declaration.insert(mesh.m_declaration.end(), extra.begin(), extra.end());
        const float corners[4][2] = {{left, Reach}, {right, Reach}, {left, -Reach}, {right, -Reach}};
        std::vector<uint32_t> vertices;
        for (const auto& corner : corners) {
            for (float f : {corner[0], corner[1], Depth, 0.0f, 0.0f, -1.0f, 0.5f, 0.5f})
                vertices.push_back(Word(f));
            vertices.insert(vertices.end(), words.begin(), words.end());
        }
        const uint16_t stride = static_cast<uint16_t>((8 + words.size()) * 4);
        mesh.m_vertexCount = 4;
        mesh.m_indexCount = 4;
        mesh.m_indices = {0, 0, 1, 0, 2, 0, 3, 0};
        std::vector<uint8_t> bytes(vertices.size() * 4);
        std::memcpy(bytes.data(), vertices.data(), bytes.size());
        mesh.m_streams = {{bytes, stride, false}};
        GlShaderDrawWriter::Model model;
        model.m_bounds = {0, 0, Depth, 1, Reach, Reach, 0, 0};
        model.m_meshes = {mesh};
        return model;
    }

    bool LoadSector()
    {
        // Shaders first: materials find their shader and textures as they load, models
        // their materials.
        DatabaseWriter database;
        const int32_t sector = database.AddSector();
        for (const GlslShaderWriter::Named& named : GlslShaderWriter::All())
            GlShaderDrawWriter::Add(database, sector, named.m_name, GlShaderDrawWriter::Write(named.m_shader));
        GlShaderDrawWriter::Add(database, sector, "White", Texture({0xFFFFFFFFu}));
        GlShaderDrawWriter::Add(database, sector, "RedBlue", Texture({Argb(255, 255, 0, 0), Argb(255, 0, 0, 255)}));
        GlShaderDrawWriter::Add(database, sector, LitMaterial, Material(GlslShaderWriter::MeshLitName, "White"));
        GlShaderDrawWriter::Add(database, sector, SkinnedMaterial,
                                Material(GlslShaderWriter::MeshSkinnedName, "White"));
        GlShaderDrawWriter::Add(database, sector, ParticleMaterial, Material(GlslShaderWriter::ParticleName, "White"));
        GlShaderDrawWriter::Add(database, sector, CellsMaterial,
                                Material(GlslShaderWriter::ParticleBlendedCellsName, "RedBlue"));
        GlShaderDrawWriter::Add(database, sector, "LitQuad",
                                GlShaderDrawWriter::Write(Quad(LitMaterial, {}, {}, -Reach, Reach)));
        // Left half of the target, every vertex on bone 0 with the weight 1.
        GlShaderDrawWriter::Model skinned = Quad(SkinnedMaterial,
                                                 {{0, 32, GPU_DECLTYPE_FLOAT1, 0, GPU_DECLUSAGE_BLENDWEIGHT, 0},
                                                  {0, 36, GPU_DECLTYPE_UBYTE4, 0, GPU_DECLUSAGE_BLENDINDICES, 0}},
                                                 {Word(1.0f), 0}, -Reach, 0.0f);
        skinned.m_bones = {"Root"};
        skinned.m_meshes[0].m_leadingBlock = {0};
        GlShaderDrawWriter::Add(database, sector, "SkinnedQuad", GlShaderDrawWriter::Write(skinned));
        return m_databases.Load(database, SectorName);
    }

    SDL_Window* m_window = nullptr;
    GpuSystem* m_system = nullptr;
    bool m_loaded = false;
    TestDatabases m_databases;
};

// A light of the tests: its four shader vectors as given.
struct GlShaderDrawTestLight : public Light
{
    GlShaderDrawTestLight(const Vector& a, const Vector& b, const Vector& c, const Vector& d)
    {
        m_shaderVectors[0] = a;
        m_shaderVectors[1] = b;
        m_shaderVectors[2] = c;
        m_shaderVectors[3] = d;
    }
};

// The lit quad (colour (1, 0.5, 0.25) over white) at the centre of the target: ambient 0.2
// and the lights of its block. The quad faces the camera (its normal towards -z).
TEST_F(GlShaderDrawTest, ALitQuadTakesTheAmbientAndTheLightsOfItsBlock)
{
    const Vector none = Vector::ZeroVector;
    const Vector gray6(0.6f, 0.6f, 0.6f, 1.0f);
    const Vector gray8(0.8f, 0.8f, 0.8f, 1.0f);
    // A point light a unit in front of the quad, fading from 0.5 to 2.5 units: 0.75 there.
    const Vector front(0.0f, 0.0f, Depth - 1.0f, 1.0f);
    const Vector pointFade(0.5f, 0.0f, 0.5f, 0.0f);
    // Spots from there: near 0, far 4 (0.75 at the quad), cones cos 0.9 to cos 0.8.
    const Vector spotFade(0.0f, 0.9f, 0.25f, -10.0f);
    struct Case
    {
        const char* name;
        std::vector<std::array<Vector, 4>> lights;
        float alpha;
        bool blended;
        uint32_t expected;
    };
    const Case cases[] = {
        {"ambient only", {}, 1.0f, false, Argb(255, 51, 26, 13)},
        {"a directional light facing it",
         {{Vector(0, 0, -1, 0), gray6, none, none}},
         1.0f,
         false,
         Argb(255, 204, 102, 51)},
        {"a directional light from behind lights it only by its fill colour",
         {{Vector(0, 0, 1, 0), gray6, none, Vector(0.4f, 0.4f, 0.4f, 0.0f)}},
         1.0f,
         false,
         Argb(255, 153, 77, 38)},
        {"a point light fading with distance", {{front, gray8, pointFade, none}}, 1.0f, false, Argb(255, 204, 102, 51)},
        {"a spot light aimed at it",
         {{front, gray8, spotFade, Vector(0, 0, 1, 0)}},
         1.0f,
         false,
         Argb(255, 204, 102, 51)},
        {"a spot light aimed away",
         {{front, gray8, spotFade, Vector(0, 0, -1, 0)}},
         1.0f,
         false,
         Argb(255, 51, 26, 13)},
        {"two lights add up",
         {{Vector(0, 0, -1, 0), gray6, none, none}, {front, gray8, pointFade, none}},
         1.0f,
         false,
         Argb(255, 255, 179, 89)},
        {"half faded in a blended pass: premultiplied",
         {{Vector(0, 0, -1, 0), gray6, none, none}},
         0.5f,
         true,
         Argb(255, 102, 51, 26)},
    };
    ModelRenderInstance instance;
    instance.SetModel(Find("LitQuad", AssetTypeTable::TypeModel));
    ASSERT_EQ(instance.m_meshCount, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<GlShaderDrawTestLight>> lights;
        LightingBlock& block = instance.m_lightingBlock;
        block = LightingBlock();
        block.m_ambientColor = Vector(0.2f, 0.2f, 0.2f, 1.0f);
        block.m_alpha = c.alpha;
        for (const std::array<Vector, 4>& v : c.lights) {
            lights.push_back(std::make_unique<GlShaderDrawTestLight>(v[0], v[1], v[2], v[3]));
            block.m_ringLights[block.m_ringCount++] = lights.back().get();
        }
        BeginPass(c.blended);
        instance.m_meshInstances[0].Draw();
        EXPECT_TRUE(Near(Pixel(GlShaderDrawSize / 2, GlShaderDrawSize / 2), c.expected));
    }
}

// The skinned quad covers the left half; its bone moves it by the palette's translation.
TEST_F(GlShaderDrawTest, ASkinnedQuadFollowsItsBone)
{
    struct Case
    {
        const char* name;
        float offsetX;
        uint32_t left;
        uint32_t right;
    };
    const uint32_t color = Argb(255, 255, 128, 64);
    const uint32_t black = Argb(255, 0, 0, 0);
    const Case cases[] = {
        {"bone at rest", 0.0f, color, black},
        {"bone moved a half target right", Reach, black, color},
        {"bone moved off the target", 4.0f * Reach, black, black},
    };
    ModelRenderInstance instance;
    instance.SetModel(Find("SkinnedQuad", AssetTypeTable::TypeModel));
    ASSERT_NE(instance.m_renderPalette, nullptr);
    ASSERT_EQ(instance.m_renderPalette->m_count, 1);
    // Unlit but for an ambient of 1.
    instance.m_lightingBlock.m_ambientColor = Vector(1.0f, 1.0f, 1.0f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix bone = Matrix::Identity;
        bone.SetTranslationFromVector(Vector(c.offsetX, 0.0f, 0.0f, 1.0f));
        instance.m_renderPalette->m_matrices[0] = bone;
        BeginPass(false);
        instance.m_meshInstances[0].Draw();
        EXPECT_TRUE(Near(Pixel(GlShaderDrawSize / 4, GlShaderDrawSize / 2), c.left));
        EXPECT_TRUE(Near(Pixel(GlShaderDrawSize * 3 / 4, GlShaderDrawSize / 2), c.right));
    }
}

// A particle quad in the effect list's layouts: with a particle material as emitters draw
// it, or with the effects' shader as beams, trails and fog do; blended over black.
TEST_F(GlShaderDrawTest, ParticleAndEffectQuadsInTheEffectListsLayouts)
{
    struct Constant
    {
        uint32_t reg;
        Vector value;
    };
    struct Case
    {
        const char* name;
        EffectList::Declaration declaration;
        const char* material; // null: the effects' shader, by the declaration
        bool textured;
        std::vector<uint32_t> words; // after the position
        std::vector<Constant> constants;
        uint32_t expected;
    };
    const uint32_t halfOrange = Argb(128, 255, 128, 0);
    const Case cases[] = {
        {"sprite particle: colour x material",
         EffectList::PositionTexcoordColor,
         ParticleMaterial,
         true,
         {Word(0.5f), Word(0.5f), halfOrange},
         {},
         Argb(255, 128, 32, 0)},
        // Current cell (0.25, 0.5) at half scale, next cell (0.75, 0.5) x 1000, a quarter
        // of the way to the next: red 0.75, blue 0.25, then the material's colour.
        {"blended cells particle",
         EffectList::PositionTexcoord3Color,
         CellsMaterial,
         true,
         {Word(750.125f), Word(500.25f), Word(0.25f), Argb(255, 255, 255, 255)},
         {},
         Argb(255, 191, 0, 16)},
        {"beam, textured",
         EffectList::PositionTexcoord,
         nullptr,
         true,
         {Word(0.5f), Word(0.5f)},
         {{BeamEffect::PixelColorRegister, Vector(0.0f, 1.0f, 0.0f, 1.0f)}},
         Argb(255, 0, 255, 0)},
        {"beam, untextured",
         EffectList::PositionTexcoord,
         nullptr,
         false,
         {Word(0.5f), Word(0.5f)},
         {{BeamEffect::PixelColorRegister, Vector(1.0f, 0.0f, 1.0f, 0.5f)}},
         Argb(255, 128, 0, 128)},
        {"trail: vertex colour x intensity",
         EffectList::PositionTexcoordColor,
         nullptr,
         true,
         {Word(0.5f), Word(0.5f), Argb(255, 255, 255, 128)},
         {{TrailEffect::PixelIntensityRegister, Vector(0.5f, 0.0f, 0.0f, 0.0f)}},
         Argb(255, 128, 128, 64)},
        {"fog",
         EffectList::PositionNormalTexcoord,
         nullptr,
         true,
         {Word(0.0f), Word(0.0f), Word(-1.0f), Word(0.5f), Word(0.5f)},
         {{FogEffect::ColorRegister, Vector(0.5f, 0.5f, 1.0f, 1.0f)}},
         Argb(255, 128, 128, 255)},
        {"triboard: vertex colour",
         EffectList::PositionNormalTexcoordColor,
         nullptr,
         true,
         {Word(0.0f), Word(0.0f), Word(-1.0f), Word(0.5f), Word(0.5f), Argb(255, 0, 64, 255)},
         {},
         Argb(255, 0, 64, 255)},
    };
    ASSERT_NE(Shader::Find(EffectList::Instance().GetShader()), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginPass(true);
        GraphicsDevice::SetSamplerState(0, GPU_SAMP_MINFILTER, GPU_TEXF_POINT);
        GraphicsDevice::SetSamplerState(0, GPU_SAMP_MAGFILTER, GPU_TEXF_POINT);
        MeshAsset::SetWorldViewProjectionConstants(Matrix::Identity);
        if (c.material) {
            MaterialAsset::Apply(Find(c.material, AssetTypeTable::TypeSParams));
        } else {
            EffectList::Instance().BindShaders(c.declaration, c.textured);
            const TextureAsset* white = TextureAsset::Find(Find("White", AssetTypeTable::TypeTexture));
            ASSERT_NE(white, nullptr);
            GraphicsDevice::SetTexture(0, white->GetTexture());
        }
        for (const Constant& constant : c.constants)
            GraphicsDevice::SetPixelShaderConstantF(constant.reg, &constant.value.x, 1);
        GraphicsDevice::SetVertexDeclaration(EffectList::Instance().GetDeclaration(c.declaration));
        std::vector<uint32_t> vertices;
        const float corners[4][2] = {{-Reach, Reach}, {Reach, Reach}, {-Reach, -Reach}, {Reach, -Reach}};
        for (const auto& corner : corners) {
            for (float f : {corner[0], corner[1], Depth})
                vertices.push_back(Word(f));
            vertices.insert(vertices.end(), c.words.begin(), c.words.end());
        }
        GraphicsDevice::DrawPrimitiveUP(GPU_PT_TRIANGLESTRIP, 2, vertices.data(),
                                        static_cast<uint32_t>((3 + c.words.size()) * 4));
        EXPECT_TRUE(Near(Pixel(GlShaderDrawSize / 2, GlShaderDrawSize / 2), c.expected));
    }
}

// The pipeline's passes from a scene colour cleared to (200, 100, 50) to the back buffer.
TEST_F(GlShaderDrawTest, PostProcessingBringsTheSceneToTheBackBuffer)
{
    using Pipeline = PostProcessingPipeline;
    struct Case
    {
        const char* name;
        bool enabled;
        uint32_t translucent; // premultiplied; 0 for no translucent pass
        float brightness;
        uint32_t flags; // bloom, tone mapping, depth of field, distortion
        float threshold; // of the bright pass
        bool occlusion; // over a scene depth cleared to depth
        float depth;
        uint32_t expected;
    };
    // The scene's colour, cleared as sRGB bytes: read by the pipeline in linear light, where its
    // passes compute, (0.578, 0.127, 0.032).
    const uint32_t scene = GlShaderDrawWriter::Linear(Argb(255, 200, 100, 50));
    const Case cases[] = {
        {"off: the scene copied straight", false, 0, 0.0f, 0, 0.9f, false, 1.0f, scene},
        {"on: composite, luminance, final pass", true, 0, 0.0f, 0, 0.9f, false, 1.0f, scene},
        {"the translucent image over the scene", true, Argb(128, 0, 0, 128), 0.0f, 0, 0.9f, false, 1.0f,
         Argb(255, 73, 16, 132)},
        {"off, with the translucent image", false, Argb(128, 0, 0, 128), 0.0f, 0, 0.9f, false, 1.0f,
         Argb(255, 73, 16, 132)},
        {"brightness raised by 0.2", true, 0, 0.2f, 0, 0.9f, false, 1.0f, Argb(255, 198, 83, 59)},
        {"bloom below its threshold adds nothing", true, 0, 0.0f, Pipeline::FlagBloom, 0.9f, false, 1.0f, scene},
        // Red is 0.578: 0.078 above the threshold, blurred over a flat image, added back.
        {"bloom adds what is above its threshold", true, 0, 0.0f, Pipeline::FlagBloom, 0.5f, false, 1.0f,
         Argb(255, 167, 32, 8)},
        // The mean luminance is 0.216: exposure 1 over it, white point 1.
        {"tone mapping brings the mean luminance to the exposure", true, 0, 0.0f, Pipeline::FlagToneMapping, 0.9f,
         false, 1.0f, Argb(255, 255, 150, 38)},
        {"occlusion of a flat depth darkens nothing", true, 0, 0.0f, 0, 0.9f, true, 0.5f, scene},
        // Without a far plane the depth 1 lies at infinity.
        {"occlusion of an empty depth darkens nothing", true, 0, 0.0f, 0, 0.9f, true, 1.0f, scene},
        {"depth of field over a flat image", true, 0, 0.0f, Pipeline::FlagDepthOfField, 0.9f, false, 0.5f, scene},
        {"depth of field at infinity", true, 0, 0.0f, Pipeline::FlagDepthOfField, 0.9f, false, 1.0f, scene},
        {"distortion of a neutral distortion image", true, 0, 0.0f, Pipeline::FlagDistortionPass, 0.9f, false, 1.0f,
         scene},
    };
    Pipeline& pipeline = Pipeline::Instance();
    pipeline.Init();
    ASSERT_TRUE(pipeline.CreateTargets());
    for (int32_t i = 0; i < Pipeline::ShaderCount; ++i)
        EXPECT_NE(Shader::Find(pipeline.GetShaderAsset(i)), nullptr) << Pipeline::ShaderNames[i];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsDevice::SetRenderTarget(0, &pipeline.GetTarget(Pipeline::SceneColor));
        GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_TARGET, Argb(255, 200, 100, 50), 1.0f, 0);
        GraphicsDevice::SetRenderTarget(0, &pipeline.GetTarget(Pipeline::Translucent));
        GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_TARGET, c.translucent, 1.0f, 0);
        GraphicsDevice::SetDepthStencil(&pipeline.GetTarget(Pipeline::SceneDepth));
        GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_ZBUFFER, 0, c.depth, 0);
        if (c.occlusion) {
            ASSERT_TRUE(GraphicsDevice::HasDepthTexture());
        }
        pipeline.ClearPassFlags();
        pipeline.SetFlag(Pipeline::FlagTranslucentPass, c.translucent != 0);
        // Neutral offsets, as the distortion pass clears its target.
        GraphicsDevice::SetRenderTarget(0, &pipeline.GetTarget(Pipeline::Distortion));
        GraphicsDevice::Clear(0, nullptr, GPU_CLEAR_TARGET, 0xFF7F7F00u, 1.0f, 0);
        pipeline.SetFlag(Pipeline::FlagBloom | Pipeline::FlagToneMapping | Pipeline::FlagDepthOfField, false);
        pipeline.SetFlag(c.flags, c.flags != 0);
        PostProcessingSettings& settings = pipeline.GetSettings();
        settings.m_enabled = c.enabled ? 1 : 0;
        settings.m_brightness = c.brightness;
        settings.m_brightPassThreshold = c.threshold;
        settings.m_ambientOcclusion = c.occlusion ? 1 : 0;
        pipeline.Apply(1.0f / 30.0f);
        EXPECT_TRUE(Near(Pixel(GlShaderDrawSize / 2, GlShaderDrawSize / 2), c.expected));
    }
    pipeline.ReleaseTargets();
}

// Readied while a level loads, every pair of the loaded shaders' tables is linked then: no
// draw of a cell and no pass of post-processing links one afterwards.
TEST_F(GlShaderDrawTest, ReadiedPairsLeaveNoLinkToTheDraws)
{
    Shader::PrepareAllPairs();
    const uint32_t linked = GraphicsDevice::GetLinkedProgramCount();
    EXPECT_GT(linked, 0u);
    Shader::PrepareAllPairs();
    EXPECT_EQ(GraphicsDevice::GetLinkedProgramCount(), linked);

    BeginPass(false);
    GpuDevice* device = GraphicsDevice::GetDevice();
    GpuVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(AnyVertexElements, &declaration), GpuResult::Ok);
    device->SetVertexDeclaration(declaration);
    uint32_t cells = 0;
    for (const GlslShaderWriter::Named& named : GlslShaderWriter::All()) {
        SCOPED_TRACE(named.m_name);
        const Shader* shader = Shader::Find(Find(named.m_name.c_str(), AssetTypeTable::TypeShader));
        ASSERT_NE(shader, nullptr);
        for (uint32_t cell = 0; cell < shader->GetPermutationCount(); ++cell) {
            if (shader->GetVertexPermutation(cell) == nullptr || shader->GetPixelPermutation(cell) == nullptr)
                continue;
            device->SetVertexShader(shader->GetVertexPermutation(cell));
            device->SetPixelShader(shader->GetPixelPermutation(cell));
            EXPECT_EQ(device->DrawPrimitiveUP(GPU_PT_TRIANGLELIST, 1, AnyVertexTriangle, sizeof(AnyVertex)),
                      GpuResult::Ok);
            ++cells;
        }
    }
    EXPECT_GT(cells, 0u);
    device->SetVertexDeclaration(nullptr);
    declaration->Release();
    EXPECT_EQ(GraphicsDevice::GetLinkedProgramCount(), linked);

    using Pipeline = PostProcessingPipeline;
    Pipeline& pipeline = Pipeline::Instance();
    pipeline.Init();
    ASSERT_TRUE(pipeline.CreateTargets());
    for (const bool everything : {false, true}) {
        pipeline.ClearPassFlags();
        pipeline.SetFlag(Pipeline::FlagTranslucentPass | Pipeline::FlagBloom | Pipeline::FlagToneMapping |
                             Pipeline::FlagDepthOfField | Pipeline::FlagDistortionPass,
                         everything);
        PostProcessingSettings& settings = pipeline.GetSettings();
        settings.m_enabled = 1;
        settings.m_ambientOcclusion = everything ? 1 : 0;
        GraphicsDevice::SetDepthStencil(&pipeline.GetTarget(Pipeline::SceneDepth));
        pipeline.Apply(1.0f / 30.0f);
    }
    pipeline.ReleaseTargets();
    EXPECT_EQ(GraphicsDevice::GetLinkedProgramCount(), linked);
}

} // namespace
