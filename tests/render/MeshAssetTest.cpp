#include "render/MeshAsset.h"
#include "engine/scene/LightSet.h"

#include "GraphicsAssetFixture.h"

namespace {

LightShaderRecord Light(float base)
{
    LightShaderRecord light{};
    for (int r = 0; r < 4; ++r)
        light.m_registers[r] = Vector(base + r, base + r + 0.25f, base + r + 0.5f, base + r + 0.75f);
    return light;
}

class MeshAssetTest : public GraphicsAssetFixture {
protected:
    void ExpectRegister(uint32_t reg, const Vector& v)
    {
        const float* f = Gpu().GetPixelConstant(reg);
        EXPECT_EQ((std::vector<float>{f[0], f[1], f[2], f[3]}), (std::vector<float>{v.x, v.y, v.z, v.w}))
            << "pixel register " << reg;
    }
    void ExpectBools(bool b0, bool b1, bool b2, bool b3)
    {
        EXPECT_EQ(Gpu().GetPixelBool(0), b0);
        EXPECT_EQ(Gpu().GetPixelBool(1), b1);
        EXPECT_EQ(Gpu().GetPixelBool(2), b2);
        EXPECT_EQ(Gpu().GetPixelBool(3), b3);
    }
};

TEST_F(MeshAssetTest, AMainAndTwoFurtherLightsFillBooleansZeroToTwoAndRegistersZeroToEleven)
{
    const LightShaderRecord main = Light(100), first = Light(200), second = Light(300);
    const LightShaderRecord* further[] = {&first, &second};
    const LightSet set{Vector(1, 2, 3, 4), Vector(5, 6, 7, 8), further, &main, 2, 0.5f};
    MeshAsset::SetShaderConstants(&set);

    ExpectBools(true, true, true, false);
    for (uint32_t r = 0; r < 4; ++r) {
        ExpectRegister(r, main.m_registers[r]);
        ExpectRegister(4 + r, first.m_registers[r]);
        ExpectRegister(8 + r, second.m_registers[r]);
    }
    ExpectRegister(12, Vector(0, 0, 0, 0));
    ExpectRegister(16, Vector(1, 2, 3, 4));
    ExpectRegister(17, Vector(5, 6, 7, 0.5f));
}

TEST_F(MeshAssetTest, WithoutLightsTheDefaultsAreSet)
{
    MeshAsset::SetShaderConstants(nullptr);
    ExpectBools(false, false, false, false);
    ExpectRegister(16, Vector(0, 0, 0, 1));
    ExpectRegister(17, Vector(1, 1, 1, 1));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetPixelShaderConstantB 0 4", "SetPixelShaderConstantF 16 2"}));
}

TEST_F(MeshAssetTest, LightsPastTheThirdFurtherOneAreLeftOut)
{
    const LightShaderRecord lights[5] = {Light(10), Light(20), Light(30), Light(40), Light(50)};
    const LightShaderRecord* further[] = {&lights[0], &lights[1], &lights[2], &lights[3], &lights[4]};
    const LightSet set{Vector(1, 1, 1, 1), Vector(2, 2, 2, 2), further, nullptr, 5, 3.0f};
    MeshAsset::SetShaderConstants(&set);
    ExpectBools(false, true, true, true);
    ExpectRegister(12, lights[2].m_registers[0]);
    // A fourth further light would land on the vectors' register 16.
    ExpectRegister(16, Vector(1, 1, 1, 1));
    ExpectRegister(17, Vector(2, 2, 2, 3));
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
    Renderer::Get().SetCurrentView(&view);
    MeshAsset::SetWorldViewProjectionConstants(world);

    const float* r0 = Gpu().GetVertexConstant(0);
    const float* r4 = Gpu().GetVertexConstant(4);
    const float* r7 = Gpu().GetVertexConstant(7);
    EXPECT_EQ((std::vector<float>{r0[0], r0[1], r0[2], r0[3]}), (std::vector<float>{1, 0, 0, 5}));
    EXPECT_EQ((std::vector<float>{r4[0], r4[1], r4[2], r4[3]}), (std::vector<float>{2, 0, 0, 10}));
    EXPECT_EQ((std::vector<float>{r7[0], r7[1], r7[2], r7[3]}), (std::vector<float>{0, 0, 0, 1}));

    // No view being drawn: the world matrix alone.
    Renderer::Get().SetCurrentView(nullptr);
    MeshAsset::SetWorldViewProjectionConstants(world);
    EXPECT_EQ((std::vector<float>{r4[0], r4[1], r4[2], r4[3]}), (std::vector<float>{1, 0, 0, 5}));
}

} // namespace
