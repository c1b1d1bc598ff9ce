/*
 * Drives model render instances through the renderer over a headless GPU device and checks the
 * results: the list and sort key of a submitted mesh, the camera fade, the constants a draw
 * uploads, and what a change of model builds or clears. In the first fixture a test builds a model
 * from bytes, fills the material slots, begins a frame and submits, then searches the renderer's
 * lists or the device's recorded calls. Beginning a frame empties the lists and moves the counter
 * that limits the matrix refresh to once per frame. The second fixture loads through the asset
 * database, so that material names are resolved.
 */
#include "render/ModelRenderInstance.h"

#include "GraphicsAssetFixture.h"
#include "RendererFixture.h"

#include "engine/database/AssetTypeTable.h"
#include "engine/entity/StaticConfig.h"
#include "render/MaterialAsset.h"
#include "render/ModelAsset.h"
#include "render/RenderAssetTypes.h"
#include "render/RenderCommands.h"
#include "support/GraphicsAssetWriter.h"

#include <algorithm>
#include <cstring>
#include <list>

namespace {

using ModelRenderInstanceWriter = GraphicsAssetWriter;

// Marks a table row whose key is the distance. The comparison swaps it for the computed value, so
// no row can expect this number itself as its key.
constexpr uint32_t NoKey = 0x12345678u;

// Gives the bit pattern of a float as an integer, the form in which the lists hold distance keys.
// For floats that are not negative the patterns sort in the same order as the values, so a squared
// distance can serve as an integer key.
uint32_t Bits(float f)
{
    uint32_t bits;
    // Copying the bytes avoids the undefined behaviour of reading a float through a uint32_t
    // pointer.
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// A sub-mesh of a 4-index strip whose leading block (its bone-index table) is given.
ModelRenderInstanceWriter::Mesh Mesh(std::vector<uint8_t> bones = {})
{
    ModelRenderInstanceWriter::Mesh mesh;
    mesh.m_leadingBlock = std::move(bones);
    mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}};
    mesh.m_vertexCount = 4;
    mesh.m_indexCount = 4;
    // Eight bytes for four indices, so two bytes each. The array has to be resized along with
    // m_indexCount.
    mesh.m_indices = {0, 0, 1, 0, 2, 0, 3, 0};
    // 48 bytes are 4 vertices of 12 bytes, the stride of the single FLOAT3 position declared
    // above. Vertex count, stride and stream size must be changed together.
    mesh.m_streams = {{std::vector<uint8_t>(48, 1), 12, false}};
    return mesh;
}

Matrix Translation(float x, float y, float z)
{
    Matrix m = Matrix::Identity;
    // The translation lands in the fourth row, which is why the tests read x, y and z back from
    // m[3][0], m[3][1] and m[3][2].
    m.SetTranslationFromVector(Vector(x, y, z, 1.0f));
    return m;
}

// A model render instance of a loaded model over the renderer of a scene with a main
// viewport: assets are loaded straight from their bytes, so materials are given to the
// instance's slots by hand.
class ModelRenderInstanceTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // Load finds its routine through AssetTypeTable, so the types have to be registered before
        // a test body makes its first asset.
        RenderAssetTypes::Register();
        // A fatal failure here keeps the test body from running, though TearDown still runs, so
        // TearDown has to cope with an instance that never got a model.
        ASSERT_TRUE(Renderer::Instance().InitDevice());
        m_viewport->GetView().SetCameraMatrix(Matrix::Identity);
    }

    // Takes things down in the reverse order of their use: the instance leaves the octree, then
    // lets go of its model, then the assets are unloaded, and the renderer goes last. Unloading
    // earlier would leave the instance holding handles to assets that are gone.
    void TearDown() override
    {
        if (m_registeredModel)
            SceneManager::Instance().GetOctree().RemoveRenderable(&m_instance);
        m_instance.SetModel(nullptr);
        // A type may have no unload routine; its bytes are then just dropped with the list.
        for (ModelRenderInstanceWriter::Bytes& bytes : m_bytes)
            if (AssetUnloadRoutine unload = AssetTypeTable::Get(bytes.m_type)->m_unload)
                unload(DataOf(bytes));
        RendererFixture::TearDown();
    }

    // Describes the bytes without copying them: the pointers lead into the vectors of the
    // argument, so that object must outlive the use of the result and its vectors must not be
    // resized. Without GPU bytes the pointer is null and the size 0.
    static AssetData DataOf(ModelRenderInstanceWriter::Bytes& bytes)
    {
        AssetData data;
        data.m_cpu = bytes.m_cpu.data();
        data.m_cpuSize = static_cast<uint32_t>(bytes.m_cpu.size());
        data.m_gpu = bytes.m_gpu.empty() ? nullptr : bytes.m_gpu.data();
        data.m_gpuSize = static_cast<uint32_t>(bytes.m_gpu.size());
        return data;
    }

    // Keeps its own copy of the bytes and loads that copy in place. The handle is the address of
    // the copy's CPU bytes, so it stays usable until TearDown even when the argument was a
    // temporary.
    AssetHandle Load(const ModelRenderInstanceWriter::Bytes& bytes)
    {
        m_bytes.push_back(bytes);
        AssetData data = DataOf(m_bytes.back());
        AssetTypeTable::Get(bytes.m_type)->m_load(data);
        return data.m_cpu;
    }

    // The blend mode goes into the field m_alphaTest, from which the loaded material's
    // GetBlendMode takes it. Each call loads another asset, and all of them stay until TearDown,
    // so a table row can replace the material of the row before it.
    AssetHandle Material(uint32_t blendMode, bool castShadow)
    {
        ModelRenderInstanceWriter::Material material;
        material.m_alphaTest = blendMode;
        material.m_castShadow = castShadow ? 1 : 0;
        return Load(ModelRenderInstanceWriter::Write(material));
    }

    // A unit box around its origin with the given sub-meshes, placed at (0, 0, 20).
    void MakeModel(std::vector<ModelRenderInstanceWriter::Mesh> meshes, std::vector<std::string> bones = {})
    {
        // Half extents of 1 around z 20 make the box span z 19 to 21. The distances in the tests
        // are measured to these faces: a camera at the origin is 19 from the near one, a view at z
        // 30 is 9 from the far one.
        ModelRenderInstanceWriter::Model model;
        model.m_bounds = {0, 0, 0, 1, 1, 1, 1, 0};
        model.m_meshes = std::move(meshes);
        model.m_bones = std::move(bones);
        m_instance.SetModel(Load(ModelRenderInstanceWriter::Write(model)));
        m_instance.SetWorldMatrix(Translation(0, 0, 20));
    }

    // Starts a frame (lists emptied, frame counter moved on) with the camera at the point.
    void BeginFrameAt(const Vector& eye)
    {
        // Only x, y and z of the point are used; the camera keeps the identity orientation, so
        // moving along z changes nothing but the distance to the box.
        m_viewport->GetView().SetCameraMatrix(Translation(eye.x, eye.y, eye.z));
        Renderer::Instance().BeginFrame(m_viewport);
    }

    // Which lists hold the mesh instance i, with its key.
    std::vector<std::pair<int32_t, uint32_t>> ListsOf(int32_t mesh) const
    {
        // Searches every list for the address of the mesh instance, so the result is in list order
        // and a mesh submitted twice shows up twice. That is why the tests check for a size of 1
        // before they read the first entry.
        std::vector<std::pair<int32_t, uint32_t>> found;
        for (int32_t list = 0; list < Renderer::ListCount; ++list) {
            const RenderList& items = Renderer::Instance().GetList(list);
            for (int32_t i = 0; i < items.GetCount(); ++i)
                if (items.GetItem(i).m_object == &m_instance.m_meshInstances[mesh])
                    found.push_back({list, items.GetItem(i).m_key});
        }
        return found;
    }

    // A std::list, because adding an element leaves the earlier ones where they are, and the
    // loaded assets live in the bytes held here.
    std::list<ModelRenderInstanceWriter::Bytes> m_bytes;
    ModelRenderInstance m_instance;
    // Set by a test that adds m_instance to the octree, so that TearDown removes it just in that
    // case.
    bool m_registeredModel = false;
};

// Runs one submission per row and expects the mesh in exactly one list, or in none for a list of
// -1. The fade is decided before the blend mode: with a fade of 0.5 both an opaque and a blended
// material end in the fading list.
TEST_F(ModelRenderInstanceTest, EachMeshGoesToTheListAndKeyOfItsAlphaMaterialAndRenderType)
{
    using RI = RenderInstance;
    struct Case
    {
        const char* name;
        int32_t renderType;
        float fade;
        uint32_t blend;
        int32_t list; // -1: not submitted
        uint32_t key; // NoKey: the squared distance
    };
    // Always visible meshes get the largest key, except blended ones, which keep the distance so
    // that they can still be sorted among the others. The last two rows straddle 1/255, about
    // 0.00392: 0.0040 is still submitted as fading, 0.0039 is not submitted at all.
    const Case cases[] = {
        {"opaque", RI::RenderTypeStatic, 1.0f, 0, Renderer::ListOpaque, NoKey},
        {"alpha-tested", RI::RenderTypeDynamic, 1.0f, 1, Renderer::ListOpaque, NoKey},
        {"blended", RI::RenderTypeStatic, 1.0f, 2, Renderer::ListBlended, NoKey},
        {"distortion", RI::RenderTypeStatic, 1.0f, 3, Renderer::ListDistortion, NoKey},
        {"fade 0.5, opaque", RI::RenderTypeStatic, 0.5f, 0, Renderer::ListFading, NoKey},
        {"fade 0.5, blended", RI::RenderTypeStatic, 0.5f, 2, Renderer::ListFading, NoKey},
        {"interface, opaque", RI::RenderTypeUI, 1.0f, 0, Renderer::ListInterface, 7},
        {"interface, blended", RI::RenderTypeUI, 1.0f, 2, Renderer::ListInterface, 7},
        {"always visible, opaque", RI::RenderTypeAlwaysVisible, 1.0f, 0, Renderer::ListOpaque, 0xFFFFFFFFu},
        {"always visible, distortion", RI::RenderTypeAlwaysVisible, 1.0f, 3, Renderer::ListDistortion, 0xFFFFFFFFu},
        {"always visible, blended", RI::RenderTypeAlwaysVisible, 1.0f, 2, Renderer::ListBlended, NoKey},
        {"always visible, fading", RI::RenderTypeAlwaysVisible, 0.5f, 0, Renderer::ListFading, 0xFFFFFFFFu},
        {"fade just above 1/255", RI::RenderTypeStatic, 0.0040f, 0, Renderer::ListFading, NoKey},
        {"fade below 1/255", RI::RenderTypeStatic, 0.0039f, 0, -1, 0},
    };
    MakeModel({Mesh()});
    // The interface rows expect this as their key; the other rows show that the render order has
    // no effect on theirs. The distance key is built from 19 * 19 = 361.
    m_instance.m_renderOrder = 7;
    // The camera 19 units from the box's near face.
    const uint32_t distanceKey = Bits(19.0f * 19.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_instance.m_renderType = c.renderType;
        m_instance.m_fadeValue = c.fade;
        m_instance.m_materials[0] = Material(c.blend, true);
        // Empties the lists. Without a new frame per row the entries of earlier rows would still
        // be found and the size check would fail from the second submitted row on.
        BeginFrameAt(Vector(0, 0, 0, 1));
        m_instance.Submit();
        const auto lists = ListsOf(0);
        if (c.list < 0) {
            EXPECT_TRUE(lists.empty());
            continue;
        }
        // Fatal, since the next lines index the first entry, which does not exist in an empty
        // result.
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].first, c.list);
        EXPECT_EQ(lists[0].second, c.key == NoKey ? distanceKey : c.key);
        // Submit hands the fade on to the lighting block, whose alpha a later draw uploads. The
        // row that is not submitted has already been skipped here.
        EXPECT_EQ(m_instance.m_lightingBlock.m_alpha, c.fade);
    }
}

// A mesh enters the cascade when the instance and its material both cast, the fade is 1, the blend
// mode is not the blended one and the render type is not the interface. Each rejected row breaks
// one of these conditions and keeps the others, so a failure names the condition at fault.
TEST_F(ModelRenderInstanceTest, OnlyShadowCastingMaterialsOfAFullyShownModelEnterTheCascade)
{
    struct Case
    {
        const char* name;
        int32_t renderType;
        int32_t castShadow;
        float fade;
        uint32_t blend;
        bool materialCasts;
        bool entered;
    };
    const Case cases[] = {
        {"opaque caster", RenderInstance::RenderTypeStatic, 1, 1.0f, 0, true, true},
        {"alpha-tested caster", RenderInstance::RenderTypeStatic, 1, 1.0f, 1, true, true},
        {"distortion caster", RenderInstance::RenderTypeStatic, 1, 1.0f, 3, true, true},
        {"blended", RenderInstance::RenderTypeStatic, 1, 1.0f, 2, true, false},
        {"material casts none", RenderInstance::RenderTypeStatic, 1, 1.0f, 0, false, false},
        {"instance casts none", RenderInstance::RenderTypeStatic, 0, 1.0f, 0, true, false},
        {"fade 0.5", RenderInstance::RenderTypeStatic, 1, 0.5f, 0, true, false},
        {"interface", RenderInstance::RenderTypeUI, 1, 1.0f, 0, true, false},
        {"always visible", RenderInstance::RenderTypeAlwaysVisible, 1, 1.0f, 0, true, true},
    };
    MakeModel({Mesh()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_instance.m_renderType = c.renderType;
        m_instance.m_castShadow = c.castShadow;
        m_instance.m_fadeValue = c.fade;
        m_instance.m_materials[0] = Material(c.blend, c.materialCasts);
        BeginFrameAt(Vector(0, 0, 0, 1));
        // Shadow keys are measured from the cascade's own view. At z 30 it is 9 from the far face
        // at z 21, which gives 81; measured from the camera at the origin the key would be 361, so
        // the two cannot be confused.
        Renderer::Instance().GetCascadeView(2).SetCameraMatrix(Translation(0, 0, 30));
        m_instance.SubmitShadow(2);
        const auto lists = ListsOf(0);
        if (!c.entered) {
            EXPECT_TRUE(lists.empty());
            continue;
        }
        ASSERT_EQ(lists.size(), 1u);
        // The argument of SubmitShadow is an offset from the first shadow list, so the shadow
        // lists have to stay consecutive.
        EXPECT_EQ(lists[0].first, Renderer::ListShadow0 + 2);
        // Cascade 2's view is 9 units beyond the box's far face.
        EXPECT_EQ(lists[0].second, Bits(81.0f));
    }
}

// Steps the fade through a full cycle. A change between near and far first changes the state and
// leaves the alpha alone; from the next frame on the alpha moves by elapsed time / fade time, here
// 0.125 / 0.5 = 0.25. The list follows the alpha and not the state, so a model that is fading out
// at alpha 1 is still drawn as opaque.
TEST_F(ModelRenderInstanceTest, AModelWithoutCameraCollisionFadesOutInsideTheFadeDistanceAndBackOutside)
{
    MakeModel({Mesh()});
    m_instance.m_materials[0] = Material(0, true);
    // Zero is what lets the model fade; the camera can then come close to it instead of being kept
    // away.
    m_instance.m_collideWithCamera = 0;
    using F = ModelRenderInstance;
    struct Step
    {
        float seconds; // the clock moves this far before the frame
        float eyeZ;
        int32_t state;
        float fadeAlpha;
        int32_t list; // -1: not submitted
    };
    // The camera 1 unit in front of the box (inside 1.5) or 10 units away; the fade time is
    // 0.5 s, the frames 0.125 s apart.
    const Step steps[] = {
        {0.125f, 18.0f, F::FadeFadingOut, 1.0f, Renderer::ListOpaque}, // the state changes only
        {0.125f, 18.0f, F::FadeFadingOut, 0.75f, Renderer::ListFading},
        {0.125f, 18.0f, F::FadeFadingOut, 0.5f, Renderer::ListFading},
        {0.125f, 18.0f, F::FadeFadingOut, 0.25f, Renderer::ListFading},
        {0.125f, 18.0f, F::FadeFadedOut, 0.0f, -1},
        {0.125f, 18.0f, F::FadeFadedOut, 0.0f, -1},
        {0.125f, 10.0f, F::FadeFadingIn, 0.0f, -1},
        {0.25f, 10.0f, F::FadeFadingIn, 0.5f, Renderer::ListFading},
        {0.25f, 10.0f, F::FadeFadingIn, 1.0f, Renderer::ListOpaque},
        {0.125f, 10.0f, F::FadeVisible, 1.0f, Renderer::ListOpaque},
        {0.125f, 18.0f, F::FadeFadingOut, 1.0f, Renderer::ListOpaque},
    };
    int frame = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(++frame);
        // The clock moves before the submission, so the fade in this step covers the step's whole
        // time.
        m_clock.AdvanceSeconds(s.seconds);
        BeginFrameAt(Vector(0, 0, s.eyeZ, 1));
        m_instance.Submit();
        EXPECT_EQ(m_instance.m_fadeState.m_state, s.state);
        EXPECT_FLOAT_EQ(m_instance.m_fadeState.m_fadeAlpha, s.fadeAlpha);
        const auto lists = ListsOf(0);
        if (s.list < 0) {
            EXPECT_TRUE(lists.empty());
        } else {
            ASSERT_EQ(lists.size(), 1u);
            EXPECT_EQ(lists[0].first, s.list);
        }
    }
}

// At z 17 the camera is 2 from the near face at z 19: too far to fade with the default distance of
// 1.5, near enough with 3. The clock is not advanced, so the fade has to complete through the zero
// time alone, without depending on elapsed time.
TEST_F(ModelRenderInstanceTest, TheFadeFollowsTheCameraRegistryValuesAndAZeroTimeCompletesAtOnce)
{
    MakeModel({Mesh()});
    m_instance.m_collideWithCamera = 0;
    // Outside the default 1.5, inside a distance of 3.
    StaticConfig::Find("Camera", "CollideFadeDistance")->GetValue()->SetFloat(3.0f);
    StaticConfig::Find("Camera", "CollideFadeTime")->GetValue()->SetFloat(0.0f);
    BeginFrameAt(Vector(0, 0, 17, 1));
    m_instance.Submit();
    // Even with a zero fade time the first frame changes just the state; the alpha drops to 0 in
    // the second.
    EXPECT_EQ(m_instance.m_fadeState.m_state, ModelRenderInstance::FadeFadingOut);
    BeginFrameAt(Vector(0, 0, 17, 1));
    m_instance.Submit();
    EXPECT_EQ(m_instance.m_fadeState.m_state, ModelRenderInstance::FadeFadedOut);
    EXPECT_EQ(m_instance.m_fadeState.m_fadeAlpha, 0.0f);
    EXPECT_TRUE(ListsOf(0).empty());
}

// Whichever submission comes first in a frame copies the pose palette and the world matrix and
// notes the frame counter; later ones in that frame leave the copies alone. This keeps the shadow
// pass and the main pass on the same pose, even if the game moves the model between them.
TEST_F(ModelRenderInstanceTest, TheWorldMatrixAndPaletteAreRefreshedOncePerFrame)
{
    MakeModel({Mesh({0, 1})}, {"Root", "Arm"});
    m_instance.m_materials[0] = Material(0, true);
    // These checks are fatal because the palettes are written and read through the pointers below.
    ASSERT_NE(m_instance.m_posePalette, nullptr);
    ASSERT_NE(m_instance.m_renderPalette, nullptr);
    ASSERT_EQ(m_instance.m_renderPalette->m_count, 2);

    BeginFrameAt(Vector(0, 0, 0, 1));
    m_instance.m_posePalette->m_matrices[1] = Translation(1, 2, 3);
    m_instance.SubmitShadow(0);
    // Element [3][1] is the y translation: 2 from the first pose (1, 2, 3), and 5 once the second
    // pose (4, 5, 6) is taken over.
    EXPECT_EQ(m_instance.m_renderPalette->m_matrices[1].m[3][1], 2.0f);
    EXPECT_EQ(m_instance.m_cachedWorldMatrix.m[3][2], 20.0f);
    EXPECT_EQ(m_instance.m_lastRefreshFrame, Renderer::Instance().GetFrameCounter());

    // Later in the same frame: the draws keep what they were given.
    m_instance.m_posePalette->m_matrices[1] = Translation(4, 5, 6);
    m_instance.SetWorldMatrix(Translation(0, 0, 40));
    m_instance.Submit();
    EXPECT_EQ(m_instance.m_renderPalette->m_matrices[1].m[3][1], 2.0f);
    EXPECT_EQ(m_instance.m_cachedWorldMatrix.m[3][2], 20.0f);

    // The counter moves on, so the changes held back during the last frame, the second pose and
    // the z of 40, are now taken over.
    BeginFrameAt(Vector(0, 0, 0, 1));
    m_instance.Submit();
    EXPECT_EQ(m_instance.m_renderPalette->m_matrices[1].m[3][1], 5.0f);
    EXPECT_EQ(m_instance.m_cachedWorldMatrix.m[3][2], 40.0f);
}

// Calls Draw directly and reads the device's constants. Each bone takes three registers from 8 on,
// in the order of the sub-mesh's table and not of the palette: bone 2 in 8 to 10, bone 0 in 11 to
// 13 and the identity in 14 to 16.
TEST_F(ModelRenderInstanceTest, AMeshDrawsItsBonesLightsColoursAndMaterialThenTurnsAlphaTestOff)
{
    // Bone indices 2, 0 and one past the palette (drawn with the identity).
    MakeModel({Mesh({2, 0, 9})}, {"A", "B", "C"});
    m_instance.m_materials[0] = Material(MaterialAsset::BlendAlphaTested, true);
    // Written straight into the render palette: no submission comes before the draw, so nothing
    // copies the pose palette over these values.
    m_instance.m_renderPalette->m_matrices[0] = Translation(1, 2, 3);
    m_instance.m_renderPalette->m_matrices[2] = Translation(7, 8, 9);
    m_instance.m_color0 = Vector(0.1f, 0.2f, 0.3f, 0.4f);
    m_instance.m_color1 = Vector(0.5f, 0.6f, 0.7f, 0.8f);
    m_instance.m_lightingBlock.m_alpha = 0.25f;
    m_system->ClearCalls();
    m_instance.m_meshInstances[0].Draw();

    platform::HeadlessGpuDevice& gpu = Gpu();
    // Copies one register of four floats, so that a whole row can be compared at once.
    const auto row = [&](uint32_t reg) {
        const float* f = gpu.GetVertexConstant(reg);
        return std::vector<float>{f[0], f[1], f[2], f[3]};
    };
    // Transposed rows: x, y and z columns, each with its translation as w.
    EXPECT_EQ(row(8), (std::vector<float>{1, 0, 0, 7}));
    EXPECT_EQ(row(9), (std::vector<float>{0, 1, 0, 8}));
    EXPECT_EQ(row(10), (std::vector<float>{0, 0, 1, 9}));
    EXPECT_EQ(row(11), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(row(13), (std::vector<float>{0, 0, 1, 3}));
    EXPECT_EQ(row(14), (std::vector<float>{1, 0, 0, 0}));
    // Registers 20 and 21 carry the instance's two colours, and the w of register 16 carries the
    // lighting block's alpha.
    EXPECT_EQ(gpu.GetPixelConstant(20)[2], 0.3f);
    EXPECT_EQ(gpu.GetPixelConstant(21)[3], 0.8f);
    EXPECT_EQ(gpu.GetPixelConstant(16)[3], 0.25f);
    // The material is alpha-tested, so the draw had the state on; it is off again afterwards so
    // that the next draw does not inherit it.
    EXPECT_EQ(gpu.GetRenderState(platform::GPU_RS_ALPHATESTENABLE), 0u);
    const std::vector<std::string>& calls = m_system->GetCalls();
    // One upload from register 8 for all bones: 3 bones of 3 registers are 9.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetVertexShaderConstantF 8 9"), calls.end());

    m_system->ClearCalls();
    m_instance.m_meshInstances[0].DrawShadow();
    // The colours of the previous draw are still in the device, so reading registers 20 and 21
    // could not show whether this pass wrote them. The recorded calls can.
    for (const std::string& call : m_system->GetCalls()) {
        EXPECT_NE(call, "SetPixelShaderConstantF 20 1");
        EXPECT_NE(call, "SetPixelShaderConstantF 21 1");
    }
    // No lights in the shadow pass: the defaults.
    EXPECT_EQ(gpu.GetPixelConstant(16)[3], 1.0f);
}

// A table of 70 bones would take 210 registers; the upload is cut to 64 * 3 = 192. All the indices
// are 0, so the single bone of the palette serves them.
TEST_F(ModelRenderInstanceTest, ASubMeshOfMoreThan64BonesUploadsTheFirst64)
{
    MakeModel({Mesh(std::vector<uint8_t>(70, 0))}, {"Root"});
    m_instance.m_materials[0] = Material(0, true);
    m_system->ClearCalls();
    m_instance.m_meshInstances[0].Draw();
    const std::vector<std::string>& calls = m_system->GetCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetVertexShaderConstantF 8 192"), calls.end());
}

// The sub-mesh still has a bone table, but the model has no bones. Both palettes stay null, and
// the draw must skip the upload instead of reading through them.
TEST_F(ModelRenderInstanceTest, AModelWithoutBonesHasNoPalettesAndUploadsNone)
{
    MakeModel({Mesh({0, 1, 2})});
    m_instance.m_materials[0] = Material(0, true);
    EXPECT_EQ(m_instance.m_posePalette, nullptr);
    EXPECT_EQ(m_instance.m_renderPalette, nullptr);
    m_system->ClearCalls();
    m_instance.m_meshInstances[0].Draw();
    for (const std::string& call : m_system->GetCalls())
        EXPECT_NE(call.rfind("SetVertexShaderConstantF 8 ", 0), 0u) << call;
}

// Compares the bytes of the render command window. The expected ones come from calling
// DrawEntityBounds directly, so the test does not depend on how those commands are laid out.
TEST_F(ModelRenderInstanceTest, TheBoundsOfEveryVisibleInstanceAreDrawnWhenAskedFor)
{
    MakeModel({Mesh()});
    m_instance.m_materials[0] = Material(0, true);
    SceneManager::Instance().GetOctree().AddRenderable(&m_instance);
    m_registeredModel = true;
    // Returns a copy of the window, because the next reset lets later commands overwrite it.
    const auto gather = [&] {
        RenderCommands::ResetForTests();
        BeginFrameAt(Vector(0, 0, 0, 1));
        Renderer::Instance().GatherVisible();
        return std::vector<uint8_t>(RenderCommands::GetWindow(),
                                    RenderCommands::GetWindow() + RenderCommands::GetCursor());
    };
    EXPECT_TRUE(gather().empty());

    StaticConfig::DrawBoundingBox().GetValue()->SetBool(true);
    const std::vector<uint8_t> drawn = gather();
    RenderCommands::ResetForTests();
    DrawEntityBounds(m_instance.GetBounds(), Translation(0, 0, 20));
    const std::vector<uint8_t> expected(RenderCommands::GetWindow(),
                                        RenderCommands::GetWindow() + RenderCommands::GetCursor());
    // Without this check two empty results would compare equal and the test would pass with
    // nothing drawn.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(drawn, expected);

    // An entity's own debug drawing of its instances goes the same way.
    RenderCommands::ResetForTests();
    PointerArray list(2);
    list.Add(&m_instance);
    SceneManager::Instance().DrawRenderInstanceBounds(list);
    EXPECT_EQ(
        std::vector<uint8_t>(RenderCommands::GetWindow(), RenderCommands::GetWindow() + RenderCommands::GetCursor()),
        expected);
    RenderCommands::ResetForTests();
}

// Runs whole frames with the model in the octree, so the meshes get to the lists through the
// visibility search and not through a direct Submit. One mesh is opaque and one blended, which
// gives one entry in each list and two draws in all.
TEST_F(ModelRenderInstanceTest, AFrameDrawsAVisibleModelsMeshesInTheirPasses)
{
    PostProcessingPipeline::Instance().Init();
    MakeModel({Mesh(), Mesh()});
    m_instance.m_materials[0] = Material(MaterialAsset::BlendOpaque, true);
    m_instance.m_materials[1] = Material(MaterialAsset::BlendBlended, true);
    SceneManager::Instance().GetOctree().AddRenderable(&m_instance);
    m_registeredModel = true;
    m_system->ClearCalls();
    Frame();
    EXPECT_EQ(Renderer::Instance().GetList(Renderer::ListOpaque).GetCount(), 1);
    EXPECT_EQ(Renderer::Instance().GetList(Renderer::ListBlended).GetCount(), 1);
    // Held by reference: the count after the second frame reads the calls recorded by then, not
    // those of the first.
    const std::vector<std::string>& calls = m_system->GetCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrawIndexedPrimitive 5 0 0 4 0 2"), 2);

    // Moved behind the camera: culled, nothing drawn.
    m_instance.SetWorldMatrix(Translation(0, 0, -20));
    // Drops the first frame's draws, which would otherwise be counted again below.
    m_system->ClearCalls();
    Frame();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrawIndexedPrimitive 5 0 0 4 0 2"), 0);
}

// SetModel over models whose materials come from the same sector.
class ModelRenderInstanceModelTest : public GraphicsAssetFixture {
protected:
    // Puts both materials and the model that names them into one sector. A failed assertion leaves
    // just this helper, not the test that called it, so the test has to check for the model
    // itself.
    void LoadSector(const ModelRenderInstanceWriter::Model& ship)
    {
        DatabaseWriter db;
        const int32_t sector = db.AddSector();
        ModelRenderInstanceWriter::Material hull;
        // Hull differs from the default material in blend mode and shadow casting, so the test can
        // tell which material ended up in which slot.
        hull.m_alphaTest = MaterialAsset::BlendDistortion;
        hull.m_castShadow = 1;
        ModelRenderInstanceWriter::Add(db, sector, "Hull", ModelRenderInstanceWriter::Write(hull));
        ModelRenderInstanceWriter::Add(db, sector, "Glass",
                                       ModelRenderInstanceWriter::Write(ModelRenderInstanceWriter::Material{}));
        ModelRenderInstanceWriter::Add(db, sector, "Ship", ModelRenderInstanceWriter::Write(ship));
        ASSERT_TRUE(LoadDatabase(db, "Ships"));
    }

    static AssetHandle Find(const char* name, uint32_t type) { return AssetDatabase::Instance().FindAsset(name, type); }
};

TEST_F(ModelRenderInstanceModelTest, SetModelBuildsMeshesMaterialsBoxesAttachmentPointsAndPalettes)
{
    ModelRenderInstanceWriter::Model ship;
    // The 9s are there to be replaced: the instance's bounds must come out with a w of 1 for the
    // centre and 0 for the half extents, whatever the asset holds.
    ship.m_bounds = {1, 2, 3, 9, 4, 5, 6, 9};
    ship.m_bones = {"Root", "Gun"};
    // A box of half size (1, 2, 3) around (0, 1, 0), its frame turned a quarter about y and
    // moved 10 along x.
    ship.m_boxes = {{0, 1, 0, 1, 2, 3, 0, 0, -1, 0, 1, 0, 1, 0, 0, 10, 0, 0}};
    ModelRenderInstanceWriter::ElementBlock volume;
    volume.m_box = {0, 0, 0, 1, 5, 5, 5, 0};
    // Each element block becomes an attachment point, so two blocks are expected to give two.
    ship.m_blocks = {volume, ModelRenderInstanceWriter::ElementBlock{}};
    ship.m_meshes = {Mesh(), Mesh()};
    ship.m_meshes[0].m_material = "Hull";
    ship.m_meshes[1].m_material = "Glass";
    LoadSector(ship);
    const AssetHandle model = Find("Ship", ModelRenderInstanceWriter::TypeModel);
    ASSERT_NE(ModelAsset::Find(model), nullptr);

    ModelRenderInstance instance;
    instance.SetModel(model);
    EXPECT_EQ(instance.m_model, model);
    ASSERT_EQ(instance.m_meshCount, 2);
    // The slots follow the order of the sub-meshes, each filled by looking up that sub-mesh's
    // material name.
    EXPECT_EQ(instance.m_materials[0], Find("Hull", ModelRenderInstanceWriter::TypeSParams));
    EXPECT_EQ(instance.m_materials[1], Find("Glass", ModelRenderInstanceWriter::TypeSParams));
    EXPECT_EQ(MaterialAsset::Find(instance.m_materials[0])->GetBlendMode(), MaterialAsset::BlendDistortion);
    EXPECT_TRUE(MaterialAsset::Find(instance.m_materials[0])->GetCastShadow());
    EXPECT_FALSE(MaterialAsset::Find(instance.m_materials[1])->GetCastShadow());
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(instance.m_meshInstances[i].m_owner, &instance);
        EXPECT_EQ(instance.m_meshInstances[i].m_subMeshIndex, i);
    }
    EXPECT_EQ((std::vector<float>{instance.m_localBounds.m_centre.x, instance.m_localBounds.m_centre.w,
                                  instance.m_localBounds.m_halfExtents.z, instance.m_localBounds.m_halfExtents.w}),
              (std::vector<float>{1, 1, 6, 0}));
    ASSERT_EQ(instance.m_posePalette->m_count, 2);
    EXPECT_EQ(instance.m_renderPalette->m_count, 2);
    // The render palette starts as the identity, so it has usable matrices before the first
    // refresh.
    EXPECT_EQ(std::memcmp(&instance.m_renderPalette->m_matrices[1], &Matrix::Identity, sizeof(Matrix)), 0);

    ASSERT_EQ(instance.m_orientedBoxCount, 1);
    // Refers into the instance's own boxes, so it must not be read after the model is changed
    // below.
    const ModelOrientedBox& box = instance.m_orientedBoxes[0];
    EXPECT_EQ(box.m_box.m_halfExtents.y, 2.0f);
    EXPECT_EQ(box.m_box.m_centre.w, 1.0f);
    EXPECT_EQ(box.m_localMatrix.m[0][2], -1.0f);
    EXPECT_EQ(box.m_localMatrix.m[3][0], 10.0f);
    ASSERT_EQ(instance.m_attachmentPointCount, 2);
    // The shape is not copied: the pointer leads into the loaded model asset, which must therefore
    // stay loaded while the instance uses it.
    EXPECT_EQ(instance.m_attachmentPoints[0].m_shape, &ModelAsset::Find(model)->GetVolumeShapes()[0]);
    EXPECT_EQ(instance.m_attachmentPoints[0].m_shape->m_halfExtents.x, 5.0f);

    // Placed 100 along z: the box's frame follows the instance's, so does every attachment
    // point, and a mesh's bounds are the local bounds carried into the world.
    instance.SetWorldMatrix(Translation(0, 0, 100));
    // The box's own matrix is combined with the instance's: x 10 comes from the box, z 100 from
    // the instance, and the quarter turn stays in the first row.
    EXPECT_EQ(instance.m_orientedBoxes[0].m_world.m[3][0], 10.0f);
    EXPECT_EQ(instance.m_orientedBoxes[0].m_world.m[3][2], 100.0f);
    EXPECT_EQ(instance.m_orientedBoxes[0].m_world.m[0][2], -1.0f);
    EXPECT_EQ(instance.m_attachmentPoints[1].m_world.m[3][2], 100.0f);
    // The centre (1, 2, 3) moved by 100 along z gives a z of 103; a pure translation leaves the
    // half extents as they were.
    const Aabb world = instance.m_meshInstances[1].GetBounds();
    EXPECT_EQ((std::vector<float>{world.m_centre.x, world.m_centre.z, world.m_halfExtents.y}),
              (std::vector<float>{1, 103, 5}));
    EXPECT_EQ(instance.m_meshInstances[1].GetWorldMatrix().m[3][2], 100.0f);
    // A point inside the attachment's volume is found there by the scene's test.
    EXPECT_TRUE(SceneManager::IsPointInVolume(Vector(0, 0, 104, 1), instance.m_attachmentPoints[0]));

    // Another model replaces everything; one that is not loaded leaves nothing.
    instance.SetModel(nullptr);
    EXPECT_EQ(instance.m_meshCount, 0);
    EXPECT_EQ(instance.m_orientedBoxCount, 0);
    EXPECT_EQ(instance.m_attachmentPointCount, 0);
    EXPECT_EQ(instance.m_posePalette, nullptr);
    EXPECT_EQ(instance.m_renderPalette, nullptr);
    // With no meshes and no palettes both calls have nothing to submit and just have to return.
    instance.Submit();
    instance.SubmitShadow(0);
}

} // namespace
