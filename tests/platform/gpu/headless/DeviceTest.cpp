/*
 * Exercises the headless GPU device through its public interface: private data, reference counts,
 * resets, scenes, format checks, copies, states, queries and threaded calls. The fixture builds a
 * system, asks it for a full-screen 800x600 device, then clears the call log, so each fixture test
 * starts with an empty log. Tests drive the device and check both the returned codes and what the
 * system counts as still alive. Lifetimes rest on reference counts, so a test releases what it
 * created before the fixture lets go of the device and then the system. The last test stands apart
 * and needs a system but no device.
 */
#include "platform/gpu/headless/Gpu.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// The two GUIDs differ in their last byte alone, so a lookup that compared less than the whole
// GUID would mix up their values.
constexpr GpuGuid Tag = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GpuGuid OtherTag = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 9}};

// Holds one reference on the system and one on the device for the length of a test.
class HeadlessGpuDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PresentParameters parameters;
        parameters.backBufferWidth = 800;
        parameters.backBufferHeight = 600;
        parameters.backBufferFormat = GPU_FORMAT_X8R8G8B8;
        parameters.windowed = false;
        // Kept so that a test can hand the same parameters to Reset, or change one field first.
        m_parameters = parameters;
        GpuDevice* device = nullptr;
        // CreateDevice hands back the base interface. The fixture takes the same device from
        // GetDevice instead, as the tests need the headless type's extra methods. The
        // multithreaded flag matters to the test that calls from two threads.
        ASSERT_EQ(m_system->CreateDevice(0, GPU_CREATE_MULTITHREADED, parameters, &device), GpuResult::Ok);
        m_device = m_system->GetDevice();
        // Drops the log entries made by the setup. Later tests rely on it: one reads the first
        // entry of the log and another counts the entries exactly.
        m_system->ClearCalls();
    }
    ~HeadlessGpuDeviceTest() override
    {
        // A failed ASSERT in SetUp returns before m_device is set, and the destructor still runs,
        // so the pointer can be null here.
        if (m_device)
            m_device->Release();
        m_system->Release();
    }

    // Reference counted: the destructor gives it up with Release, not delete.
    HeadlessGpuSystem* m_system = new HeadlessGpuSystem();
    HeadlessGpuDevice* m_device = nullptr;
    PresentParameters m_parameters;
};

TEST_F(HeadlessGpuDeviceTest, PrivateDataIsKeptPerResourceAndGuid)
{
    GpuTexture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &texture), GpuResult::Ok);
    uint32_t value = 0;
    uint32_t size = sizeof(value);
    // A GUID that was never set is reported as NotFound.
    EXPECT_EQ(texture->GetPrivateData(Tag, &value, size), GpuResult::NotFound);

    const uint32_t one = 1;
    const uint64_t wide = 0x1122334455667788ull;
    ASSERT_EQ(texture->SetPrivateData(Tag, &one, sizeof(one)), GpuResult::Ok);
    ASSERT_EQ(texture->SetPrivateData(OtherTag, &wide, sizeof(wide)), GpuResult::Ok);
    EXPECT_EQ(texture->GetPrivateData(Tag, &value, size), GpuResult::Ok);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(size, 4u);
    // The size is passed in as the room available and comes back as the size of the stored data,
    // so it is set again before each further read.
    size = sizeof(value);
    // The stored value takes 8 bytes and the caller offers 4, so the answer is MoreData and size
    // becomes 8.
    EXPECT_EQ(texture->GetPrivateData(OtherTag, &value, size), GpuResult::MoreData);
    EXPECT_EQ(size, 8u) << "the size kept is reported";

    // A texture's level is a surface with private data of its own.
    GpuSurface* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), GpuResult::Ok);
    // The size was left at 8 by the previous read. Without this line the call would be told that
    // the 4-byte value has room for 8.
    size = sizeof(value);
    EXPECT_EQ(level->GetPrivateData(Tag, &value, size), GpuResult::NotFound);
    level->Release();
    texture->Release();
}

TEST_F(HeadlessGpuDeviceTest, TextureLevelsShareTheirTexturesReferences)
{
    GpuTexture* texture = nullptr;
    // A level count of 0 asks for a mip chain, which is why level 1 can be fetched below.
    ASSERT_EQ(
        m_device->CreateTexture(64, 32, 0, GPU_USAGE_RENDERTARGET, GPU_FORMAT_A8R8G8B8, GPU_POOL_DEFAULT, &texture),
        GpuResult::Ok);
    GpuSurface* top = nullptr;
    GpuSurface* second = nullptr;
    // Each GetSurfaceLevel adds a reference to the count shared with the texture: 1 from creation
    // plus 2 levels makes 3.
    ASSERT_EQ(texture->GetSurfaceLevel(0, &top), GpuResult::Ok);
    ASSERT_EQ(texture->GetSurfaceLevel(1, &second), GpuResult::Ok);
    GpuSurfaceDesc desc;
    second->GetDesc(desc);
    // Level 1 halves both sides, from 64x32 to 32x16, and takes over the usage of the texture.
    EXPECT_EQ(desc.width, 32u);
    EXPECT_EQ(desc.height, 16u);
    EXPECT_EQ(desc.usage, static_cast<uint32_t>(GPU_USAGE_RENDERTARGET));
    // A level is described by its texture's own description followed by a dot and the level
    // number.
    EXPECT_EQ(DescribeGpuObject(second), DescribeGpuObject(texture) + ".1");

    // The shared count goes from 3 to 2, 1 and 0. The two surfaces stay usable after the texture's
    // own reference is gone, and the texture is destroyed with the last of the three, whichever
    // pointer that is released through.
    EXPECT_EQ(texture->Release(), 2u);
    EXPECT_EQ(top->Release(), 1u);
    EXPECT_EQ(m_system->GetLiveTextureCount(), 1) << "the last surface reference keeps the texture";
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(m_system->GetLiveTextureCount(), 0);
    EXPECT_EQ(m_system->GetLiveSurfaceCount(), 1) << "only the back buffer";

    GpuTexture* cube = nullptr;
    ASSERT_EQ(m_device->CreateCubeTexture(4, 1, 0, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &cube), GpuResult::Ok);
    // A non-null start value shows that the refused call itself writes null. GetSurfaceLevel does
    // not serve cube textures, even for level 0.
    GpuSurface* face = reinterpret_cast<GpuSurface*>(1);
    EXPECT_EQ(cube->GetSurfaceLevel(0, &face), GpuResult::InvalidCall);
    EXPECT_EQ(face, nullptr);
    cube->Release();
}

TEST_F(HeadlessGpuDeviceTest, ResetWaitsForDefaultResourcesAndBackBufferReferences)
{
    GpuSurface* backBuffer = nullptr;
    // GetRenderTarget adds a reference that the caller must release. GetBackBuffer is used without
    // a matching Release, here and below.
    ASSERT_EQ(m_device->GetRenderTarget(0, &backBuffer), GpuResult::Ok);
    EXPECT_EQ(backBuffer, m_device->GetBackBuffer());
    EXPECT_EQ(m_device->Reset(m_parameters), GpuResult::InvalidCall) << "the back buffer is still referenced";
    // A refused Reset leaves the device waiting for a successful one, so it now answers
    // DeviceNotReset.
    EXPECT_EQ(m_device->TestCooperativeLevel(), GpuResult::DeviceNotReset);
    backBuffer->Release();

    GpuSurface* depth = nullptr;
    GpuBuffer* managed = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilSurface(800, 600, GPU_FORMAT_D24S8, 0, 0, false, &depth), GpuResult::Ok);
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, GPU_POOL_MANAGED, &managed), GpuResult::Ok);
    // Counts the depth surface, but neither the managed buffer nor the device's own back buffer.
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 1);
    // The depth surface alone blocks this Reset, as the back buffer reference was given up above.
    EXPECT_EQ(m_device->Reset(m_parameters), GpuResult::InvalidCall);
    depth->Release();

    // Managed resources survive; every state goes back to its default.
    m_device->SetRenderState(GPU_RS_ZWRITEENABLE, 0);
    // Both values differ from their defaults, so that the checks after the Reset can tell a
    // restored state from an untouched one.
    m_device->SetSamplerState(2, GPU_SAMP_ADDRESSU, GPU_TADDRESS_CLAMP);
    m_parameters.backBufferWidth = 1024;
    EXPECT_EQ(m_device->Reset(m_parameters), GpuResult::Ok);
    EXPECT_EQ(m_device->GetRenderState(GPU_RS_ZWRITEENABLE), 1u);
    EXPECT_EQ(m_device->GetSamplerState(2, GPU_SAMP_ADDRESSU), static_cast<uint32_t>(GPU_TADDRESS_WRAP));
    // Reset binds the new back buffer as target 0, and the viewport follows its new width of 1024.
    EXPECT_EQ(m_device->GetBoundRenderTarget(0), m_device->GetBackBuffer());
    GpuSurfaceDesc desc;
    m_device->GetBackBuffer()->GetDesc(desc);
    EXPECT_EQ(desc.width, 1024u);
    EXPECT_EQ(m_device->GetViewport().width, 1024u);
    managed->Release();
}

TEST_F(HeadlessGpuDeviceTest, ScenesBracketDrawsAndPresentsAnswerAsQueued)
{
    // Scenes neither nest nor end twice: EndScene needs an open scene and BeginScene needs none.
    EXPECT_EQ(m_device->EndScene(), GpuResult::InvalidCall);
    ASSERT_EQ(m_device->BeginScene(), GpuResult::Ok);
    EXPECT_EQ(m_device->BeginScene(), GpuResult::InvalidCall);
    EXPECT_EQ(m_device->Present(), GpuResult::InvalidCall) << "inside a scene";
    const float point[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(m_device->DrawPrimitiveUP(GPU_PT_POINTLIST, 1, point, 12), GpuResult::Ok);
    ASSERT_EQ(m_device->EndScene(), GpuResult::Ok);
    // The refused draw is not recorded, so the list below holds one entry for two calls.
    EXPECT_EQ(m_device->DrawPrimitiveUP(GPU_PT_POINTLIST, 1, point, 12), GpuResult::InvalidCall);
    ASSERT_EQ(m_device->GetDraws().size(), 1u);
    // One point with a stride of 12 bytes gives 12 recorded bytes of vertex data.
    EXPECT_EQ(m_device->GetDraws()[0].vertices.size(), 12u);
    EXPECT_EQ(m_device->GetDraws()[0].renderTarget, m_device->GetBackBuffer());

    // Queued results are handed out in order, one for each Present, and Present answers Ok again
    // when the queue is empty. A queued DeviceLost is just an answer: the next Present succeeds
    // without a Reset.
    m_device->QueuePresentResult(GpuResult::DriverInternalError);
    m_device->QueuePresentResult(GpuResult::DeviceLost);
    EXPECT_EQ(m_device->Present(), GpuResult::DriverInternalError);
    EXPECT_EQ(m_device->Present(), GpuResult::DeviceLost);
    EXPECT_EQ(m_device->Present(), GpuResult::Ok);
    // Of the four Present calls in this test only the last one succeeded, and refused or failed
    // ones are not counted.
    EXPECT_EQ(m_device->GetPresentCount(), 1u);
}

TEST_F(HeadlessGpuDeviceTest, FormatsAndMultisamplingFollowTheAdaptersCaps)
{
    // Pairs a format with the answer expected when it is asked for as a depth-stencil texture.
    struct Case
    {
        uint32_t format;
        GpuResult result;
    };
    const Case cases[] = {
        {GPU_FORMAT_INTZ, GpuResult::Ok},           {GPU_FORMAT_NULL, GpuResult::Ok},
        {GPU_FORMAT_DF24, GpuResult::NotAvailable}, {GPU_FORMAT_RAWZ, GpuResult::NotAvailable},
        {GPU_FORMAT_RESZ, GpuResult::NotAvailable}, {GPU_FORMAT_A16B16G16R16F, GpuResult::Ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_system->CheckDeviceFormat(0, GPU_FORMAT_X8R8G8B8, GPU_USAGE_DEPTHSTENCIL, GpuResourceType::Texture,
                                              c.format),
                  c.result)
            << DescribeGpuFormat(c.format);
    // After the call name the entry lists the adapter format, the usage, the resource type and the
    // checked format as text. It is the first entry because the fixture cleared the log.
    EXPECT_EQ(m_system->GetCalls().front(), "CheckDeviceFormat 22 2 3 INTZ");

    // Replaces the supported sample counts: 4 is accepted, while 2 is refused both by the check
    // and by the creation of a target.
    m_system->SetMultisampleTypes({0, 4});
    EXPECT_EQ(m_system->CheckDeviceMultiSampleType(0, GPU_FORMAT_A8R8G8B8, false, 4), GpuResult::Ok);
    EXPECT_EQ(m_system->CheckDeviceMultiSampleType(0, GPU_FORMAT_A8R8G8B8, false, 2), GpuResult::NotAvailable);
    GpuSurface* surface = reinterpret_cast<GpuSurface*>(1);
    EXPECT_EQ(m_device->CreateRenderTarget(64, 64, GPU_FORMAT_A8R8G8B8, 2, 0, false, &surface), GpuResult::InvalidCall);
    EXPECT_EQ(surface, nullptr);
    // The creation agrees with the format check above, which reports DF24 as not available.
    EXPECT_EQ(m_device->CreateDepthStencilSurface(64, 64, GPU_FORMAT_DF24, 0, 0, false, &surface),
              GpuResult::InvalidCall);
    EXPECT_EQ(m_device->CreateRenderTarget(64, 64, GPU_FORMAT_D16, 0, 0, false, &surface), GpuResult::InvalidCall)
        << "a depth format is no colour target";
    GpuTexture* texture = nullptr;
    EXPECT_EQ(
        m_device->CreateTexture(64, 64, 1, GPU_USAGE_RENDERTARGET, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &texture),
        GpuResult::InvalidCall)
        << "targets live in the DEFAULT pool";
    // The same kind of texture is accepted once the pool is DEFAULT and the format is one that the
    // adapter offers for depth.
    EXPECT_EQ(m_device->CreateTexture(64, 64, 1, GPU_USAGE_DEPTHSTENCIL, GPU_FORMAT_INTZ, GPU_POOL_DEFAULT, &texture),
              GpuResult::Ok);
    texture->Release();
}

TEST_F(HeadlessGpuDeviceTest, TargetsCopiesAndDestroyedBindings)
{
    GpuSurface* color = nullptr;
    GpuSurface* multisampled = nullptr;
    GpuSurface* depth = nullptr;
    GpuSurface* otherDepth = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(64, 64, GPU_FORMAT_A8R8G8B8, 0, 0, false, &color), GpuResult::Ok);
    // Four samples work here without a call to SetMultisampleTypes, so they are among the default
    // types.
    ASSERT_EQ(m_device->CreateRenderTarget(64, 64, GPU_FORMAT_A8R8G8B8, 4, 0, false, &multisampled), GpuResult::Ok);
    ASSERT_EQ(m_device->CreateDepthStencilSurface(64, 64, GPU_FORMAT_D24S8, 0, 0, false, &depth), GpuResult::Ok);
    ASSERT_EQ(m_device->CreateDepthStencilSurface(64, 64, GPU_FORMAT_D24S8, 0, 0, false, &otherDepth), GpuResult::Ok);

    // Surfaces are checked by kind: a depth surface cannot be a colour target, nor a colour
    // surface the depth buffer.
    EXPECT_EQ(m_device->SetRenderTarget(0, depth), GpuResult::InvalidCall);
    EXPECT_EQ(m_device->SetRenderTarget(0, nullptr), GpuResult::InvalidCall) << "target 0 stays bound";
    EXPECT_EQ(m_device->SetDepthStencilSurface(color), GpuResult::InvalidCall);
    ASSERT_EQ(m_device->SetRenderTarget(0, color), GpuResult::Ok);
    // The viewport was as wide as the 800-pixel back buffer and now takes the 64 pixels of the new
    // target.
    EXPECT_EQ(m_device->GetViewport().width, 64u) << "a new target 0 resets the viewport";

    // Copying from a multisampled surface to a plain one is allowed, and the opposite direction is
    // refused.
    EXPECT_EQ(m_device->StretchRect(multisampled, nullptr, color, nullptr, GPU_TEXF_LINEAR), GpuResult::Ok);
    EXPECT_EQ(m_device->StretchRect(color, nullptr, multisampled, nullptr, GPU_TEXF_LINEAR), GpuResult::InvalidCall)
        << "no copy into a multisampled surface";
    EXPECT_EQ(m_device->StretchRect(depth, nullptr, otherDepth, nullptr, GPU_TEXF_POINT), GpuResult::Ok);
    ASSERT_EQ(m_device->BeginScene(), GpuResult::Ok);
    EXPECT_EQ(m_device->StretchRect(depth, nullptr, otherDepth, nullptr, GPU_TEXF_POINT), GpuResult::InvalidCall)
        << "depth copies are made outside a scene";
    // The open scene stops depth copies but not this colour copy.
    EXPECT_EQ(m_device->StretchRect(multisampled, nullptr, color, nullptr, GPU_TEXF_LINEAR), GpuResult::Ok);
    m_device->EndScene();

    // Released while bound: unbound, target 0 back to the back buffer.
    ASSERT_EQ(m_device->SetDepthStencilSurface(depth), GpuResult::Ok);
    // These are the last references although both surfaces are bound. A binding does not keep a
    // surface alive, so the device has to clear it when the surface goes.
    color->Release();
    depth->Release();
    EXPECT_EQ(m_device->GetBoundRenderTarget(0), m_device->GetBackBuffer());
    EXPECT_EQ(m_device->GetBoundDepthStencil(), nullptr);
    // With nothing bound the getter answers NotFound and overwrites the start value with null.
    GpuSurface* none = reinterpret_cast<GpuSurface*>(1);
    EXPECT_EQ(m_device->GetDepthStencilSurface(&none), GpuResult::NotFound);
    EXPECT_EQ(none, nullptr);
    multisampled->Release();
    otherDepth->Release();
    // The back buffer still exists but does not count as a default resource here.
    EXPECT_EQ(m_system->GetLiveDefaultResourceCount(), 0);
}

TEST_F(HeadlessGpuDeviceTest, StatesReadBackAsSetOrAsTheirDefaults)
{
    // Starts at a value that is not the default, so reading 15 shows that the getter wrote it.
    uint32_t value = 99;
    ASSERT_EQ(m_device->GetRenderState(GPU_RS_COLORWRITEENABLE, value), GpuResult::Ok);
    EXPECT_EQ(value, 15u);
    m_device->SetRenderState(GPU_RS_COLORWRITEENABLE, 3);
    m_device->GetRenderState(GPU_RS_COLORWRITEENABLE, value);
    EXPECT_EQ(value, 3u);
    ASSERT_EQ(m_device->GetSamplerState(4, GPU_SAMP_MAXANISOTROPY, value), GpuResult::Ok);
    EXPECT_EQ(value, 1u);
    // SamplerCount is one past the last sampler, the first index to be refused.
    EXPECT_EQ(m_device->GetSamplerState(HeadlessGpuDevice::SamplerCount, GPU_SAMP_MAXANISOTROPY, value),
              GpuResult::InvalidCall);
}

TEST_F(HeadlessGpuDeviceTest, EventQueriesAnswerFalseUntilTheirPollsRunOut)
{
    // After Issue, the first two polls answer False and the third answers Ok.
    m_system->SetQueryPendingPolls(2);
    GpuQuery* query = nullptr;
    // An unknown query type is refused before a query is made.
    EXPECT_EQ(m_device->CreateQuery(99, &query), GpuResult::NotAvailable);
    ASSERT_EQ(m_device->CreateQuery(GPU_QUERYTYPE_EVENT, &query), GpuResult::Ok);
    // GetData needs an earlier Issue, and with a null buffer of size 0 it merely asks whether the
    // event has passed.
    EXPECT_EQ(query->GetData(nullptr, 0, GPU_GETDATA_FLUSH), GpuResult::InvalidCall) << "not issued";
    ASSERT_EQ(query->Issue(GPU_ISSUE_END), GpuResult::Ok);
    EXPECT_EQ(query->GetData(nullptr, 0, GPU_GETDATA_FLUSH), GpuResult::False);
    EXPECT_EQ(query->GetData(nullptr, 0, GPU_GETDATA_FLUSH), GpuResult::False);
    EXPECT_EQ(query->GetData(nullptr, 0, GPU_GETDATA_FLUSH), GpuResult::Ok);
    query->Release();
    EXPECT_EQ(m_system->GetLiveQueryCount(), 0);
}

// A device made multithreaded takes calls from the render and the main thread at once.
TEST_F(HeadlessGpuDeviceTest, CallsFromTwoThreadsAreSerialised)
{
    constexpr int Calls = 2000;
    // Each thread writes a render state of its own, so the last value of each is known however the
    // calls interleave. Both threads share the device, its log and its buffer count.
    auto work = [this](uint32_t state) {
        for (int i = 0; i < Calls; ++i) {
            m_device->SetRenderState(state, static_cast<uint32_t>(i));
            GpuBuffer* buffer = nullptr;
            if (m_device->CreateVertexBuffer(16, 0, GPU_POOL_MANAGED, &buffer) == GpuResult::Ok)
                buffer->Release();
        }
    };
    std::thread other(work, GPU_RS_ALPHAREF);
    work(GPU_RS_ZFUNC);
    // The log and the counts may be read only after the join, when the second thread makes no more
    // calls.
    other.join();
    // Each pass logs three entries: the state, the buffer's creation and its release. Two threads
    // with 2000 passes each give 12000.
    EXPECT_EQ(m_system->GetCalls().size(), 6u * Calls) << "every call logged once";
    EXPECT_EQ(m_system->GetLiveBufferCount(), 0);
    // The loop ends with i at 1999, which is the last value written.
    EXPECT_EQ(m_device->GetRenderState(GPU_RS_ALPHAREF), static_cast<uint32_t>(Calls - 1));
}

TEST(HeadlessGpuMonitors, AdaptersDriveTheirMonitorsAndWindowsSitOnThePrimaryOne)
{
    HeadlessGpuSystem* system = new HeadlessGpuSystem();
    // By default adapter 0 drives monitor 1, and a window that was given no monitor is found there
    // too.
    EXPECT_EQ(system->GetAdapterMonitor(0), 1u);
    EXPECT_EQ(system->MonitorFromWindow(42), 1u);
    // The list also sets the number of adapters: two entries make adapters 0 and 1, so adapter 2
    // has no monitor and gives 0.
    system->SetAdapterMonitors({3, 4});
    system->SetWindowMonitor(42, 4);
    EXPECT_EQ(system->GetAdapterCount(), 2u);
    EXPECT_EQ(system->GetAdapterMonitor(1), 4u);
    EXPECT_EQ(system->GetAdapterMonitor(2), 0u);
    EXPECT_EQ(system->MonitorFromWindow(42), 4u);
    system->Release();
}

} // namespace
