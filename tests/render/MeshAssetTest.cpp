/*
 * Calls the static constant setters of MeshAsset and reads the device's registers back to see
 * where lights, colours and matrices end up. Lighting goes to pixel registers and pixel booleans,
 * and the transforms go to vertex registers. The test lights carry distinct numbers, so a value in
 * a wrong register can be traced to its light and row.
 */
#include "render/MeshAsset.h"
#include "engine/scene/RenderInstance.h"
#include "engine/scene/SceneLights.h"

#include "GraphicsAssetFixture.h"

#include <initializer_list>

namespace {

// A light whose four shader vectors count up from base.
struct ShaderLight : Light
{
    // Base 100 gives row 2 the values 102, 102.25, 102.5 and 102.75. Quarters are exact in a
    // float, so the tests can compare with plain equality.
    explicit ShaderLight(float base = 0.0f)
    {
        for (int r = 0; r < 4; ++r)
            m_shaderVectors[r] = Vector(base + r, base + r + 0.25f, base + r + 0.5f, base + r + 0.75f);
    }
};

// Fills the ring from the front and counts as it goes, relying on a new LightingBlock to start
// with a count of zero. The block keeps pointers, so the lights must outlive it.
LightingBlock Block(const Vector& ambient, const Vector& color, float alpha, Light* timeOfDay,
                    std::initializer_list<Light*> ring)
{
    LightingBlock block;
    block.m_ambientColor = ambient;
    block.m_color = color;
    block.m_alpha = alpha;
    block.m_timeOfDayLight = timeOfDay;
    for (Light* light : ring)
        block.m_ringLights[block.m_ringCount++] = light;
    return block;
}

class MeshAssetTest : public GraphicsAssetFixture {
protected:
    void ExpectRegister(uint32_t reg, const Vector& v)
    {
        const float* f = Gpu().GetPixelConstant(reg);
        // Comparing whole vectors makes a failure print the four components together.
        EXPECT_EQ((std::vector<float>{f[0], f[1], f[2], f[3]}), (std::vector<float>{v.x, v.y, v.z, v.w}))
            << "pixel register " << reg;
    }
    // Boolean 0 belongs to the time of day light and 1 to 3 to the ring lights.
    void ExpectBools(bool b0, bool b1, bool b2, bool b3)
    {
        EXPECT_EQ(Gpu().GetPixelBool(0), b0);
        EXPECT_EQ(Gpu().GetPixelBool(1), b1);
        EXPECT_EQ(Gpu().GetPixelBool(2), b2);
        EXPECT_EQ(Gpu().GetPixelBool(3), b3);
    }
};

TEST_F(MeshAssetTest, ATimeOfDayAndTwoRingLightsFillBooleansZeroToTwoAndRegistersZeroToEleven)
{
    ShaderLight main(100), first(200), second(300);
    const LightingBlock block = Block(Vector(1, 2, 3, 4), Vector(5, 6, 7, 8), 0.5f, &main, {&first, &second});
    MeshAsset::SetShaderConstants(&block);

    ExpectBools(true, true, true, false);
    // Each light takes four registers: the time of day light starts at 0 and ring light i at 4 + 4
    // * i. Row 2 of the second ring light, which begins with 302, is thus in register 4 + 4 + 2 =
    // 10.
    for (uint32_t r = 0; r < 4; ++r) {
        ExpectRegister(r, main.m_shaderVectors[r]);
        ExpectRegister(4 + r, first.m_shaderVectors[r]);
        ExpectRegister(8 + r, second.m_shaderVectors[r]);
    }
    // The third ring slot has no light, so its first register holds zeros.
    ExpectRegister(12, Vector(0, 0, 0, 0));
    // The block's alpha goes with the ambient colour.
    ExpectRegister(16, Vector(1, 2, 3, 0.5f));
    // The block's alpha does not touch this colour, which keeps its own fourth component, 8.
    ExpectRegister(17, Vector(5, 6, 7, 8));
}

TEST_F(MeshAssetTest, WithoutLightsTheDefaultsAreSet)
{
    MeshAsset::SetShaderConstants(nullptr);
    // A null block still writes the booleans, so lights set for an earlier mesh are switched off.
    ExpectBools(false, false, false, false);
    ExpectRegister(16, Vector(0, 0, 0, 1));
    ExpectRegister(17, Vector(1, 1, 1, 1));
    // The light registers 0 to 15 are not uploaded at all; with the booleans off, two calls are
    // enough.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetPixelShaderConstantB 0 4", "SetPixelShaderConstantF 16 2"}));
}

TEST_F(MeshAssetTest, ARingCountPastThreeReadsNoFurtherThanTheRing)
{
    ShaderLight lights[3] = {ShaderLight(10), ShaderLight(20), ShaderLight(30)};
    LightingBlock block =
        Block(Vector(1, 1, 1, 1), Vector(2, 2, 2, 2), 3.0f, nullptr, {&lights[0], &lights[1], &lights[2]});
    // Set by hand once Block has stored three lights, so the count claims two more than were put
    // in.
    block.m_ringCount = 5;
    MeshAsset::SetShaderConstants(&block);
    // Without a time of day light the ring lights keep their places 1 to 3 and do not move down to
    // 0.
    ExpectBools(false, true, true, true);
    ExpectRegister(12, lights[2].m_shaderVectors[0]);
    // A fourth ring light would land on the colours' register 16.
    ExpectRegister(16, Vector(1, 1, 1, 3));
    ExpectRegister(17, Vector(2, 2, 2, 2));
}

TEST_F(MeshAssetTest, WorldThenWorldViewProjectionGoToVertexRegistersTransposed)
{
    Matrix world = Matrix::Identity;
    world.SetTranslationFromVector(Vector(5, 6, 7, 1));
    // An orthographic view of 1 x 1 x 0.5 from the origin: the view-projection scales by 2.
    View view;
    view.SetOrthographic(true);
    view.SetFieldOfView(1.0f);
    view.SetAspectRatio(1.0f);
    view.SetNear(0.0f);
    view.SetFar(0.5f);
    Renderer::Instance().SetCurrentView(&view);
    MeshAsset::SetWorldViewProjectionConstants(world);

    // These pointers are fetched once and read again after the second upload, so they must point
    // at the live registers and not at a copy.
    const float* r0 = Gpu().GetVertexConstant(0);
    const float* r4 = Gpu().GetVertexConstant(4);
    const float* r7 = Gpu().GetVertexConstant(7);
    EXPECT_EQ((std::vector<float>{r0[0], r0[1], r0[2], r0[3]}), (std::vector<float>{1, 0, 0, 5}));
    // The view-projection doubles x, so the scale 1 becomes 2 and the translation 5 becomes 10.
    // Transposing puts the translation in the fourth component of the register.
    EXPECT_EQ((std::vector<float>{r4[0], r4[1], r4[2], r4[3]}), (std::vector<float>{2, 0, 0, 10}));
    EXPECT_EQ((std::vector<float>{r7[0], r7[1], r7[2], r7[3]}), (std::vector<float>{0, 0, 0, 1}));

    // No view being drawn: the world matrix alone.
    Renderer::Instance().SetCurrentView(nullptr);
    MeshAsset::SetWorldViewProjectionConstants(world);
    // Registers 4 to 7 are written even without a view, so no product from the last view is left
    // in them.
    EXPECT_EQ((std::vector<float>{r4[0], r4[1], r4[2], r4[3]}), (std::vector<float>{1, 0, 0, 5}));
}

} // namespace
