/*
 * Tests the resources of the headless device: texture sizes, refused creations, locks,
 * dirty-region copies, shader constants and indexed draws. Apart from the plain size calculations,
 * the tests get a 640x480 device from the fixture and create their textures, buffers and shaders
 * on it. Results are read back by casting to the headless types, which expose the stored bytes,
 * and through the system's call log and live counts. The numbers in the log follow the order of
 * creation, so changing that order in a test changes the entries it expects.
 */
#include "platform/gpu/headless/Gpu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Owns one reference on the system and one on the device, and releases the device first.
class HeadlessGpuResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PresentParameters parameters;
        parameters.backBufferWidth = 640;
        parameters.backBufferHeight = 480;
        GpuDevice* device = nullptr;
        ASSERT_EQ(m_system->CreateDevice(0, 0, parameters, &device), GpuResult::Ok);
        m_device = m_system->GetDevice();
        // Removes the device's creation from the log before the test begins.
        m_system->ClearCalls();
    }
    ~HeadlessGpuResourcesTest() override
    {
        // Null if SetUp stopped at its ASSERT, since the destructor runs in that case as well.
        if (m_device)
            m_device->Release();
        m_system->Release();
    }

    HeadlessGpuSystem* m_system = new HeadlessGpuSystem();
    HeadlessGpuDevice* m_device = nullptr;
};

TEST(GpuTextureLayout, SizesFollowTheFormatLevelsAndFaces)
{
    // The sums list the bytes of each level. For A8R8G8B8 at 4x2 the levels are 4x2, 2x1 and 1x1
    // pixels of 4 bytes, so 32 + 8 + 4. For DXT1 at 8x8 the first level has four blocks of 8 bytes
    // and each smaller level still takes a whole block. R5G6B5 at 3x3 gives 18, so rows are not
    // padded.
    const struct
    {
        uint32_t format, width, height, levels, faces;
        uint64_t bytes;
    } cases[] = {
        {GPU_FORMAT_A8R8G8B8, 4, 2, 3, 1, 32 + 8 + 4}, {GPU_FORMAT_R5G6B5, 3, 3, 1, 1, 18},
        {GPU_FORMAT_DXT1, 8, 8, 4, 1, 32 + 8 + 8 + 8}, // blocks never below one
        {GPU_FORMAT_DXT5, 4, 4, 1, 6, 6 * 16},         {116, 2, 1, 2, 1, 32 + 16}, // 16-byte pixels
        {GPU_FORMAT_INDEX16, 4, 4, 1, 1, 0}, // not a texture format
    };
    for (const auto& c : cases)
        EXPECT_EQ(GpuTextureDataSize(c.format, c.width, c.height, c.levels, c.faces), c.bytes) << c.format;
    // The longer side decides: 8x2, 4x1, 2x1 and 1x1 make four levels, as a side stops shrinking
    // at 1.
    EXPECT_EQ(GpuFullMipCount(8, 2), 4u);
    EXPECT_EQ(GpuFullMipCount(1, 1), 1u);
}

TEST_F(HeadlessGpuResourcesTest, RefusedCreationsGiveNullAndMakeNothing)
{
    // Non-null start values show that the refused calls write null.
    GpuTexture* texture = reinterpret_cast<GpuTexture*>(1);
    GpuBuffer* buffer = reinterpret_cast<GpuBuffer*>(1);
    GpuShader* shader = reinterpret_cast<GpuShader*>(1);
    const uint8_t code[1] = {7};
    EXPECT_EQ(m_device->CreateTexture(0, 4, 1, 0, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &texture),
              GpuResult::InvalidCall);
    EXPECT_EQ(texture, nullptr);
    // A 4x4 texture has three levels, 4x4, 2x2 and 1x1, so asking for four is refused.
    EXPECT_EQ(m_device->CreateTexture(4, 4, 4, 0, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &texture),
              GpuResult::InvalidCall)
        << "more levels than the chain";
    EXPECT_EQ(m_device->CreateTexture(4, 4, 1, 0, 12345, GPU_POOL_MANAGED, &texture), GpuResult::InvalidCall);
    EXPECT_EQ(m_device->CreateCubeTexture(HeadlessGpuDevice::MaxTextureSize + 1, 1, 0, GPU_FORMAT_A8R8G8B8,
                                          GPU_POOL_MANAGED, &texture),
              GpuResult::InvalidCall);
    // An index buffer accepts an index format, not a colour one.
    EXPECT_EQ(m_device->CreateIndexBuffer(16, 0, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &buffer),
              GpuResult::InvalidCall);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(m_device->CreateVertexBuffer(0, 0, GPU_POOL_MANAGED, &buffer), GpuResult::InvalidCall);
    // The code pointer is valid, but a length of 0 is refused.
    EXPECT_EQ(m_device->CreateVertexShader(code, 0, &shader), GpuResult::InvalidCall);
    EXPECT_EQ(shader, nullptr);
    EXPECT_EQ(m_system->GetLiveTextureCount() + m_system->GetLiveBufferCount() + m_system->GetLiveShaderCount(), 0);
}

TEST_F(HeadlessGpuResourcesTest, CubeFacesAndLevelsLockAtTheirOwnBytes)
{
    GpuTexture* cube = nullptr;
    // The cube has an edge of 2 and two levels, 2x2 and 1x1, on each of its six faces.
    ASSERT_EQ(m_device->CreateCubeTexture(2, 2, 0, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &cube), GpuResult::Ok);
    GpuLockedRect rect;
    ASSERT_EQ(cube->LockRect(2, 1, rect), GpuResult::Ok);
    // Level 1 is a single pixel wide, so its row takes 4 bytes.
    EXPECT_EQ(rect.pitch, 4u);
    GpuLockedRect again;
    // The lock covers the whole texture: with face 2 level 1 locked, even another face is refused.
    EXPECT_EQ(cube->LockRect(0, 0, again), GpuResult::InvalidCall) << "one level locked at a time";
    static_cast<uint8_t*>(rect.bits)[0] = 0xEE;
    EXPECT_EQ(cube->UnlockRect(2, 1), GpuResult::Ok);
    // Faces run from 0 to 5 and levels here from 0 to 1. The texture is unlocked by now, so these
    // refusals come from the ranges.
    EXPECT_EQ(cube->LockRect(6, 0, rect), GpuResult::InvalidCall);
    EXPECT_EQ(cube->LockRect(0, 2, rect), GpuResult::InvalidCall);

    // This refers to the texture's own storage, so it must not be read after the Release below.
    const std::vector<uint8_t>& bytes = static_cast<HeadlessTexture*>(cube)->GetBytes();
    ASSERT_EQ(bytes.size(), 6u * (16 + 4));
    // Faces are stored one after another, each with its levels in order. A face takes 16 + 4 = 20
    // bytes, so face 2 starts at 40 and its level 1 at 56.
    EXPECT_EQ(bytes[2 * 20 + 16], 0xEE) << "face 2, after its 2x2 level";
    cube->Release();
    EXPECT_EQ(m_system->GetCalls().back(), "ReleaseTexture #1");
    EXPECT_EQ(m_system->GetLiveTextureCount(), 0);
}

// The movie path: L8 planes in system memory, locked without dirtying, copied by the dirty
// regions into default-pool textures.
TEST_F(HeadlessGpuResourcesTest, UpdateTextureCopiesOnlyTheDirtyRegions)
{
    GpuTexture* plane = nullptr;
    GpuTexture* drawn = nullptr;
    // Created first, so it is #1 in the log, and the drawn texture is #2.
    ASSERT_EQ(m_device->CreateTexture(8, 4, 1, 0, GPU_FORMAT_L8, GPU_POOL_SYSTEMMEM, &plane), GpuResult::Ok);
    ASSERT_EQ(m_device->CreateTexture(8, 4, 1, GPU_USAGE_DYNAMIC, GPU_FORMAT_L8, GPU_POOL_DEFAULT, &drawn),
              GpuResult::Ok);
    GpuLockedRect rect;
    // The flag keeps this lock from marking anything dirty, although the bytes are written.
    ASSERT_EQ(plane->LockRect(0, 0, rect, GPU_LOCK_NO_DIRTY_UPDATE), GpuResult::Ok);
    EXPECT_EQ(rect.pitch, 8u);
    // Stores i + 1 so that no byte is 0, and a 0 in the target then means that it was not copied.
    for (uint32_t i = 0; i < 32; ++i)
        static_cast<uint8_t*>(rect.bits)[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(m_device->UpdateTexture(plane, drawn), GpuResult::InvalidCall) << "the source is locked";
    ASSERT_EQ(plane->UnlockRect(0, 0), GpuResult::Ok);
    // The expected log at the end begins after this call, so the refused UpdateTexture above is
    // not part of it.
    m_system->ClearCalls();
    EXPECT_EQ(m_device->UpdateTexture(plane, drawn), GpuResult::Ok);
    EXPECT_TRUE(static_cast<HeadlessTexture*>(drawn)->GetBytes().empty()) << "nothing was dirty";

    // Reaches beyond the 8x4 texture on purpose. The copy is clipped to 6,2,8,4, while
    // AddDirtyRect logs the rectangle as it was given.
    const GpuRect corner{6, 2, 20, 20};
    EXPECT_EQ(plane->AddDirtyRect(&corner), GpuResult::Ok);
    EXPECT_EQ(m_device->UpdateTexture(plane, drawn), GpuResult::Ok);
    const std::vector<uint8_t>& bytes = static_cast<HeadlessTexture*>(drawn)->GetBytes();
    ASSERT_EQ(bytes.size(), 32u);
    // Byte 22 holds 23, the value the source has at the same place.
    EXPECT_EQ(bytes[2 * 8 + 6], 2 * 8 + 7) << "inside the region";
    EXPECT_EQ(bytes[3 * 8 + 7], 3 * 8 + 8);
    EXPECT_EQ(bytes[2 * 8 + 5], 0) << "left of it";
    EXPECT_EQ(bytes[1 * 8 + 7], 0) << "above it";
    // The previous copy used up the dirty region, so this one succeeds without copying and is
    // logged without a rectangle.
    EXPECT_EQ(m_device->UpdateTexture(plane, drawn), GpuResult::Ok);

    // A plain lock dirties the whole texture; a read-only one nothing.
    ASSERT_EQ(plane->LockRect(0, 0, rect, GPU_LOCK_READONLY), GpuResult::Ok);
    ASSERT_EQ(plane->UnlockRect(0, 0), GpuResult::Ok);
    ASSERT_EQ(plane->LockRect(0, 0, rect), GpuResult::Ok);
    ASSERT_EQ(plane->UnlockRect(0, 0), GpuResult::Ok);
    EXPECT_EQ(m_device->UpdateTexture(plane, drawn), GpuResult::Ok);
    // This byte lay outside the corner and was still 0. The plain lock made the whole texture
    // dirty, so it has now arrived. The reference taken above still shows the current bytes.
    EXPECT_EQ(bytes[0], 1);
    // A null rectangle marks the whole texture, logged as "all".
    EXPECT_EQ(plane->AddDirtyRect(nullptr), GpuResult::Ok);
    EXPECT_EQ(m_device->UpdateTexture(drawn, plane), GpuResult::InvalidCall) << "pools the wrong way round";
    EXPECT_EQ(m_device->UpdateTexture(plane, nullptr), GpuResult::InvalidCall);

    // Refused calls appear here too, while the unlocks do not. The last number of a LockRect entry
    // is its flags, and an UpdateTexture entry ends with the copied region if there was one.
    const std::vector<std::string> expected = {
        "UpdateTexture #1 #2", "AddDirtyRect #1 6,2,20,20", "UpdateTexture #1 #2 6,2,8,4", "UpdateTexture #1 #2",
        "LockRect #1 0 0 16",  "LockRect #1 0 0 0",         "UpdateTexture #1 #2 0,0,8,4", "AddDirtyRect #1 all",
        "UpdateTexture #2 #1", "UpdateTexture #1 null",
    };
    EXPECT_EQ(m_system->GetCalls(), expected);
    GpuTexture* other = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, GPU_USAGE_DYNAMIC, GPU_FORMAT_L8, GPU_POOL_DEFAULT, &other),
              GpuResult::Ok);
    // The target is 4x4 and the source 8x4, and sizes must match.
    EXPECT_EQ(m_device->UpdateTexture(plane, other), GpuResult::InvalidCall) << "another size";
    other->Release();
    drawn->Release();
    plane->Release();
}

TEST_F(HeadlessGpuResourcesTest, BufferLocksStayInsideTheBuffer)
{
    GpuBuffer* buffer = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(16, GPU_USAGE_WRITEONLY, GPU_POOL_MANAGED, &buffer), GpuResult::Ok);
    void* data = nullptr;
    // 8 + 9 is 17, one byte more than the buffer has. The refused Lock leaves the data pointer
    // null.
    EXPECT_EQ(buffer->Lock(8, 9, &data, 0), GpuResult::InvalidCall);
    EXPECT_EQ(data, nullptr);
    // The offset itself is checked, even when the size is 0.
    EXPECT_EQ(buffer->Lock(17, 0, &data, 0), GpuResult::InvalidCall);
    // A size of 0 is accepted as long as the offset lies inside the buffer.
    ASSERT_EQ(buffer->Lock(8, 0, &data, 0), GpuResult::Ok);
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), GpuResult::InvalidCall) << "already locked";
    EXPECT_EQ(buffer->Unlock(), GpuResult::Ok);
    // Each Unlock needs a Lock of its own.
    EXPECT_EQ(buffer->Unlock(), GpuResult::InvalidCall);
    buffer->Release();
}

TEST_F(HeadlessGpuResourcesTest, StateCallsCheckTheirRangesAndKinds)
{
    const float registers[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t flags[2] = {1, 0};
    // Two registers from 255 would reach 256, past the end. From 254 they just fit.
    EXPECT_EQ(m_device->SetVertexShaderConstantF(255, registers, 2), GpuResult::InvalidCall);
    EXPECT_EQ(m_device->SetVertexShaderConstantF(254, registers, 2), GpuResult::Ok);
    // A register takes four floats, so 254 gets 1 to 4 and 255 starts with 5.
    EXPECT_EQ(m_device->GetVertexConstant(255)[0], 5.0f);
    EXPECT_EQ(m_device->SetPixelShaderConstantF(HeadlessGpuDevice::PixelFloatRegisters - 1, registers, 2),
              GpuResult::InvalidCall);
    EXPECT_EQ(m_device->SetPixelShaderConstantB(15, flags, 2), GpuResult::InvalidCall);
    // The stage is checked even when the call would unbind a texture with null.
    EXPECT_EQ(m_device->SetTexture(HeadlessGpuDevice::SamplerCount, nullptr), GpuResult::InvalidCall);

    GpuBuffer* vertices = nullptr;
    GpuShader* pixel = nullptr;
    const uint8_t code[4] = {1, 2, 3, 4};
    ASSERT_EQ(m_device->CreateVertexBuffer(16, 0, GPU_POOL_MANAGED, &vertices), GpuResult::Ok);
    ASSERT_EQ(m_device->CreatePixelShader(code, 4, &pixel), GpuResult::Ok);
    EXPECT_EQ(m_device->SetIndices(vertices), GpuResult::InvalidCall) << "a vertex buffer is no index buffer";
    // Both kinds of shader share one interface type, so the device has to check the kind when it
    // is bound.
    EXPECT_EQ(m_device->SetVertexShader(pixel), GpuResult::InvalidCall);
    EXPECT_EQ(m_device->SetPixelShader(pixel), GpuResult::Ok);
    EXPECT_EQ(static_cast<HeadlessShader*>(pixel)->GetBytecode(), std::vector<uint8_t>(code, code + 4));
    vertices->Release();
    pixel->Release();
}

TEST_F(HeadlessGpuResourcesTest, DrawsStayInsideTheIndexBuffer)
{
    EXPECT_EQ(m_device->DrawIndexedPrimitive(GPU_PT_TRIANGLELIST, 0, 0, 3, 0, 1), GpuResult::InvalidCall)
        << "no index buffer";
    GpuBuffer* indices = nullptr;
    // 12 bytes hold six 16-bit indices.
    ASSERT_EQ(m_device->CreateIndexBuffer(12, 0, GPU_FORMAT_INDEX16, GPU_POOL_MANAGED, &indices), GpuResult::Ok);
    ASSERT_EQ(m_device->SetIndices(indices), GpuResult::Ok);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(GPU_PT_TRIANGLESTRIP, 0, 0, 6, 0, 4), GpuResult::InvalidCall)
        << "outside a scene";
    ASSERT_EQ(m_device->BeginScene(), GpuResult::Ok);
    // A strip of 4 triangles uses 4 + 2 = 6 indices, exactly the whole buffer. Starting at index 1
    // it would need a seventh.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(GPU_PT_TRIANGLESTRIP, 0, 0, 6, 0, 4), GpuResult::Ok);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(GPU_PT_TRIANGLESTRIP, 0, 0, 6, 1, 4), GpuResult::InvalidCall);
    // A draw without primitives is refused as well.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(GPU_PT_TRIANGLELIST, 0, 0, 6, 0, 0), GpuResult::InvalidCall);
    // Of the five draws tried in this test, the accepted one is the only one recorded.
    ASSERT_EQ(m_device->GetDraws().size(), 1u);
    EXPECT_EQ(m_device->GetDraws()[0].primitiveCount, 4u);
    indices->Release();
}

} // namespace
