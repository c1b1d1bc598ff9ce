/*
 * Checks the headless GPU system and the life of the devices it makes: display modes, device
 * creation and its failures, loss and reset, vertex declarations and shared ownership. Tests first
 * set up the system, with modes or injected failures, then create a device through the base
 * interface and use the headless type to steer it and look inside. The device keeps its system
 * alive, which the last test shows by releasing the system first. That test also covers the system
 * made by CreateGpuSystem, which records neither calls nor draws.
 */
#include "platform/gpu/headless/Gpu.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

// Supplies a system without a device. Tests that need a device create it and release it
// themselves.
class HeadlessGpuTest : public ::testing::Test {
protected:
    ~HeadlessGpuTest() override { m_system->Release(); }

    // Builds parameters with a window set. The refresh rate keeps its default, which shows up as 0
    // in the call log.
    PresentParameters Windowed(uint32_t width, uint32_t height)
    {
        PresentParameters parameters;
        parameters.backBufferWidth = width;
        parameters.backBufferHeight = height;
        parameters.backBufferFormat = GPU_FORMAT_X8R8G8B8;
        parameters.windowed = true;
        parameters.window = 1;
        return parameters;
    }

    HeadlessGpuSystem* m_system = new HeadlessGpuSystem();
};

TEST_F(HeadlessGpuTest, ModesAreListedByFormatAsSet)
{
    // The third mode has another format and sits between the others, so that positions in this
    // list and positions within one format differ.
    const std::vector<DisplayMode> modes = {{640, 480, 60, GPU_FORMAT_X8R8G8B8},
                                            {1280, 720, 75, GPU_FORMAT_X8R8G8B8},
                                            {800, 600, 60, GPU_FORMAT_R5G6B5},
                                            {1920, 1080, 60, GPU_FORMAT_X8R8G8B8}};
    m_system->SetModes(modes);
    m_system->SetDesktopMode({1920, 1080, 60, GPU_FORMAT_X8R8G8B8});

    DisplayMode mode;
    ASSERT_TRUE(m_system->GetAdapterDisplayMode(0, mode));
    EXPECT_EQ(mode.width, 1920u);
    EXPECT_EQ(mode.refreshRate, 60u);
    ASSERT_EQ(m_system->GetAdapterModeCount(0, GPU_FORMAT_X8R8G8B8), 3u);
    // The index counts modes of the asked format only, in the order they were set.
    ASSERT_TRUE(m_system->EnumAdapterModes(0, GPU_FORMAT_X8R8G8B8, 1, mode));
    EXPECT_EQ(mode.width, 1280u);
    EXPECT_EQ(mode.refreshRate, 75u);
    // Index 2 skips the R5G6B5 mode and reaches the fourth entry of the list. Index 3 is past the
    // end for this format and gives false.
    ASSERT_TRUE(m_system->EnumAdapterModes(0, GPU_FORMAT_X8R8G8B8, 2, mode));
    EXPECT_EQ(mode.width, 1920u);
    EXPECT_FALSE(m_system->EnumAdapterModes(0, GPU_FORMAT_X8R8G8B8, 3, mode));
    EXPECT_EQ(m_system->GetAdapterModeCount(0, GPU_FORMAT_R5G6B5), 1u);

    MonitorRect rect;
    // The monitor rectangle has the size of the desktop mode, 1920x1080.
    ASSERT_TRUE(m_system->GetAdapterMonitorRect(0, rect));
    EXPECT_EQ(rect.right - rect.left, 1920);
    EXPECT_EQ(rect.bottom - rect.top, 1080);

    // Only adapter 0 exists.
    EXPECT_EQ(m_system->GetAdapterCount(), 1u);
    EXPECT_FALSE(m_system->GetAdapterDisplayMode(1, mode));
    // An adapter that does not exist has no modes and gives no display mode or rectangle.
    EXPECT_EQ(m_system->GetAdapterModeCount(1, GPU_FORMAT_X8R8G8B8), 0u);
    EXPECT_FALSE(m_system->GetAdapterMonitorRect(1, rect));
}

TEST_F(HeadlessGpuTest, InjectedCreationFailuresRunOutThenADeviceIsMade)
{
    // The next two CreateDevice calls fail whatever their parameters are, and the third one goes
    // through.
    m_system->FailNextDeviceCreations(2);
    PresentParameters fullScreen = Windowed(1280, 720);
    fullScreen.windowed = false;
    fullScreen.refreshRate = 60;
    // Starts non-null to show that a failed creation writes null to the caller's pointer.
    GpuDevice* device = reinterpret_cast<GpuDevice*>(1);
    EXPECT_EQ(m_system->CreateDevice(0, 0, fullScreen, &device), GpuResult::NotAvailable);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(m_system->CreateDevice(0, 0, Windowed(640, 480), &device), GpuResult::NotAvailable);
    ASSERT_EQ(m_system->CreateDevice(0, 0, fullScreen, &device), GpuResult::Ok);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(m_system->GetDevice(), device);
    EXPECT_EQ(m_system->GetDevice()->GetPresentParameters().backBufferWidth, 1280u);
    device->Release();
    // The system's own pointer does not outlive the device: the last Release clears it.
    EXPECT_EQ(m_system->GetDevice(), nullptr);
    EXPECT_EQ(m_system->GetLiveDeviceCount(), 0);
    // Failed creations are logged like the successful one, with size, refresh rate and window
    // mode.
    EXPECT_EQ(m_system->GetCalls(),
              (std::vector<std::string>{"CreateDevice 1280x720 60 fullscreen", "CreateDevice 640x480 0 windowed",
                                        "CreateDevice 1280x720 60 fullscreen", "ReleaseDevice"}));
}

TEST_F(HeadlessGpuTest, UnusableParametersAreRefused)
{
    // Full screen needs a size, and 0x0 is refused.
    PresentParameters fullScreenWithoutSize = Windowed(0, 0);
    fullScreenWithoutSize.windowed = false;
    PresentParameters windowedWithoutWindow = Windowed(0, 0);
    windowedWithoutWindow.window = kNoWindow;
    GpuDevice* device = nullptr;
    EXPECT_EQ(m_system->CreateDevice(0, 0, fullScreenWithoutSize, &device), GpuResult::InvalidCall);
    EXPECT_EQ(m_system->CreateDevice(0, 0, windowedWithoutWindow, &device), GpuResult::InvalidCall);
    // Valid parameters do not help when the adapter is out of range or there is nowhere to store
    // the device.
    EXPECT_EQ(m_system->CreateDevice(1, 0, Windowed(640, 480), &device), GpuResult::InvalidCall);
    EXPECT_EQ(m_system->CreateDevice(0, 0, Windowed(640, 480), nullptr), GpuResult::InvalidCall);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(m_system->GetLiveDeviceCount(), 0);
}

TEST_F(HeadlessGpuTest, LostDeviceResetsOnlyOnceResettable)
{
    GpuDevice* device = nullptr;
    ASSERT_EQ(m_system->CreateDevice(0, 0, Windowed(1280, 720), &device), GpuResult::Ok);
    // Same object as device, seen through the type that can be made lost.
    HeadlessGpuDevice* headless = m_system->GetDevice();
    EXPECT_EQ(device->Present(), GpuResult::Ok);
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::Ok);

    // While the device is lost, Present, TestCooperativeLevel and Reset all answer DeviceLost.
    headless->MakeLost();
    EXPECT_EQ(device->Present(), GpuResult::DeviceLost);
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::DeviceLost);
    EXPECT_EQ(device->Reset(Windowed(640, 480)), GpuResult::DeviceLost);
    // The refused Reset did not take over the 640x480 it was given.
    EXPECT_EQ(headless->GetPresentParameters().backBufferWidth, 1280u);

    // Now TestCooperativeLevel invites a Reset, but Present keeps failing until that Reset has
    // succeeded.
    headless->MakeResettable();
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::DeviceNotReset);
    EXPECT_EQ(device->Present(), GpuResult::DeviceLost);
    EXPECT_EQ(device->Reset(Windowed(640, 480)), GpuResult::Ok);
    EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::Ok);
    EXPECT_EQ(device->Present(), GpuResult::Ok);
    EXPECT_EQ(headless->GetPresentParameters().backBufferWidth, 640u);
    // One Present before the loss and one after the Reset. The two refused in between are not
    // counted, and the Reset does not clear the count.
    EXPECT_EQ(headless->GetPresentCount(), 2u);
    device->Release();
}

TEST_F(HeadlessGpuTest, VertexDeclarationTablesAreCheckedAndKept)
{
    GpuDevice* device = nullptr;
    ASSERT_EQ(m_system->CreateDevice(0, 0, Windowed(640, 480), &device), GpuResult::Ok);

    // Offsets follow the sizes: three floats take 12 bytes and the colour 4, so the texture
    // coordinates start at 16.
    const VertexElement overlay[] = {{0, 0, GPU_DECLTYPE_FLOAT3, GPU_DECLMETHOD_DEFAULT, GPU_DECLUSAGE_POSITION, 0},
                                     {0, 12, GPU_DECLTYPE_COLOR, GPU_DECLMETHOD_DEFAULT, GPU_DECLUSAGE_COLOR, 0},
                                     {0, 16, GPU_DECLTYPE_FLOAT2, GPU_DECLMETHOD_DEFAULT, GPU_DECLUSAGE_TEXCOORD, 0},
                                     GPU_DECL_END};
    const VertexElement badType[] = {{0, 0, 200, 0, 0, 0}, GPU_DECL_END};
    // Fills the largest allowed table with valid elements and no end marker. The check has to give
    // up at kMaxVertexElements, as reading on would leave the vector.
    std::vector<VertexElement> unterminated(kMaxVertexElements,
                                            VertexElement{0, 0, GPU_DECLTYPE_FLOAT4, 0, GPU_DECLUSAGE_TEXCOORD, 0});
    // The end marker takes one of the kMaxVertexElements places, which leaves one fewer for real
    // elements.
    std::vector<VertexElement> longest(kMaxVertexElements - 1, unterminated[0]);
    longest.push_back(GPU_DECL_END);

    // The elements field is the expected count without the end marker, and is compared only for
    // accepted tables.
    struct Case
    {
        const char* name;
        const VertexElement* table;
        GpuResult result;
        size_t elements;
    };
    const Case cases[] = {
        {"overlay", overlay, GpuResult::Ok, 3},
        {"end only", &GPU_DECL_END, GpuResult::Ok, 0},
        {"longest", longest.data(), GpuResult::Ok, kMaxVertexElements - 1},
        {"null", nullptr, GpuResult::InvalidCall, 0},
        {"bad type", badType, GpuResult::InvalidCall, 0},
        {"no end marker", unterminated.data(), GpuResult::InvalidCall, 0},
    };
    std::vector<GpuVertexDeclaration*> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused tables must turn this non-null start value into null.
        GpuVertexDeclaration* declaration = reinterpret_cast<GpuVertexDeclaration*>(1);
        EXPECT_EQ(device->CreateVertexDeclaration(c.table, &declaration), c.result);
        if (c.result != GpuResult::Ok) {
            EXPECT_EQ(declaration, nullptr);
            continue;
        }
        ASSERT_NE(declaration, nullptr);
        EXPECT_EQ(declaration->GetElements().size(), c.elements);
        made.push_back(declaration);
    }
    // The overlay comes first in the cases and is accepted, so it is made[0].
    EXPECT_EQ(made[0]->GetElements()[1].offset, 12u);
    EXPECT_EQ(made[0]->GetElements()[2].usage, GPU_DECLUSAGE_TEXCOORD);
    // Three of the six tables are accepted: the overlay, the lone end marker and the longest one.
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 3);
    for (GpuVertexDeclaration* declaration : made)
        declaration->Release();
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
    device->Release();
}

TEST(HeadlessGpuSystemTest, ReleasedSystemLastsUntilItsDeviceGoes)
{
    // Goes through the factory instead of creating the headless type directly, since it is the
    // factory's system that keeps no records.
    GpuSystem* system = CreateGpuSystem();
    ASSERT_NE(system, nullptr);
    PresentParameters parameters;
    parameters.backBufferWidth = 640;
    parameters.backBufferHeight = 480;
    parameters.window = 1;
    GpuDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, 0, parameters, &device), GpuResult::Ok);
    // The process's system runs as long as the game: it keeps neither calls nor draws.
    auto* headless = static_cast<HeadlessGpuSystem*>(system);
    const float point[2] = {0.0f, 0.0f};
    // Enough frames to show that nothing piles up, while the present count still reaches 100.
    for (int frame = 0; frame < 100; ++frame) {
        device->BeginScene();
        device->DrawPrimitiveUP(GPU_PT_POINTLIST, 1, point, 8);
        device->EndScene();
        device->Present();
    }
    EXPECT_TRUE(headless->GetCalls().empty());
    EXPECT_TRUE(headless->GetDevice()->GetDraws().empty());
    EXPECT_EQ(headless->GetDevice()->GetPresentCount(), 100u);
    // Gives up the caller's reference only. The device holds one of its own, so the Present that
    // follows still has a system to work with.
    system->Release();
    // Under the address sanitizer a freed system would be caught here.
    EXPECT_EQ(device->Present(), GpuResult::Ok);
    // Ends the device and with it the last hold on the system, so neither pointer may be used
    // afterwards.
    device->Release();
}

} // namespace
