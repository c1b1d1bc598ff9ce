/*
 * Runs Lua snippets against the Engine module and compares their results, or their error text,
 * with fixed strings. One fixture puts a fake renderer in the service table so that size and
 * display mode queries have known answers. The other restarts the shared input action registry,
 * binds one action to two users' sticks and reads it back by pad index and through a player.
 * Because the registry outlives each test, that fixture also has to restore it on the way out.
 */
#include "BindingTestSupport.h"

#include "tests/input/InputActionFixture.h"

#include "characters/Player.h"
#include "engine/services/RenderServices.h"
#include "platform/gpu/Types.h"
#include "support/BuildPaths.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// A renderer with a back buffer and a mode list of its own.
class FakeRenderer : public RendererService {
public:
    // The array stays the renderer's own, so the pointer is good only while the fake lives. With a
    // count of 2, indexes 0 and 1 are valid, and the tests use 2 and -1 as the first ones outside.
    const platform::DisplayMode* GetDisplayModes(int32_t& count) const override
    {
        count = 2;
        return m_modes;
    }
    bool InitDevice() override { return false; }
    void BeginFrame(Viewport*) override { }
    void GatherVisible() override { }
    void RenderFrame() override { }
    void EndFrame() override { }
    void SetInactive(bool) override { }
    void ReleaseDynamicBuffers() override { }
    // The rectangle tests derive from this size: the safe rectangle is inset by 2.5% on each side,
    // so 720 gives 18 to 702 and 1280 gives 32 to 1248.
    uint32_t GetBackBufferWidth() const override { return 1280; }
    uint32_t GetBackBufferHeight() const override { return 720; }
    platform::DisplayMode m_modes[2] = {{640, 480, 60, 0}, {1920, 1080, 144, 0}};
};

class ConstantsAndNativesTest : public BindingTest {
protected:
    void InstallServices() override
    {
        // The base goes first so that the fake is the last renderer put in the slot.
        BindingTest::InstallServices();
        m_slots.Install(&ServiceTable::m_rendererService, &m_device);
    }
    FakeRenderer m_device;
};

TEST_F(ConstantsAndNativesTest, EveryConstantHasItsValue)
{
    std::ifstream manifest(std::string(VR_BINDINGS_MANIFEST_DIR) + "/constants.txt");
    // Stops here when the manifest can't be opened; otherwise the loop would compare nothing and
    // only the count would fail.
    ASSERT_TRUE(manifest.good());
    std::string line;
    int count = 0;
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, value;
        // Splits on whitespace and ignores anything after the second field. The value is compared
        // as text, so it must be spelled as Lua prints the number.
        fields >> name >> value;
        EXPECT_EQ(Eval("Engine." + name), value) << name;
        ++count;
    }
    // Catches a shortened manifest, which would otherwise pass with fewer comparisons. Adding or
    // removing an entry means changing this number too.
    EXPECT_EQ(count, 92);
}

TEST_F(ConstantsAndNativesTest, ConstantEdgeCases)
{
    // Weapon and Droid have swapped numbers in the two enumerations, 3 and 4 against 4 and 3, so
    // each pair is read together to show a mix-up.
    const SnippetCase cases[] = {
        {"Engine.ConnectionStatus_Offline", "-1"},
        {"Engine.InventoryItemType_Weapon, Engine.InventoryItemPreRequisiteType_Weapon", "3 4"},
        {"Engine.InventoryItemType_Droid, Engine.InventoryItemPreRequisiteType_Droid", "4 3"},
        {"type(Engine.TARGET_TYPE_ANY)", "number"},
        // A script may overwrite one: only the module table changes.
        {"(function() Engine.CameraType_Fly = 7 return Engine.CameraType_Fly end)()", "7"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
}

TEST_F(ConstantsAndNativesTest, NativesReadTheirArgumentsLeniently)
{
    // A display mode index is cut to an integer, so 0.9 reads mode 0, and a missing one counts as
    // 0. An index outside the list gives three zeros instead of an error.
    const SnippetCase cases[] = {
        {"Engine.GetNaturalInputJoint()", "0 0 0 0"},
        {"Engine.GetNaturalInputJoint(3, 'x', {})", "0 0 0 0"},
        {"Engine.GetBackBufferRect()", "0 720 0 1280"},
        {"Engine.GetBackBufferSafeRect()", "18 702 32 1248"},
        {"Engine.GetNumDisplayModes()", "2"},
        {"Engine.GetDisplayModeInfo(1)", "1920 1080 144"},
        {"Engine.GetDisplayModeInfo(0.9)", "640 480 60"},
        {"Engine.GetDisplayModeInfo(-1)", "0 0 0"},
        {"Engine.GetDisplayModeInfo(2)", "0 0 0"},
        {"Engine.GetDisplayModeInfo()", "640 480 60"},
        // Integers convert as every integer argument does (NaN gives 0, far numbers saturate).
        {"Engine.GetDisplayModeInfo(0/0)", "640 480 60"},
        {"Engine.GetDisplayModeInfo(1e20)", "0 0 0"},
        {"Engine.GetMaxAnisotropy()", "16"},
        {"select('#', Engine.GetMsaaModes())", "0"},
        {"Engine.GetControllerAnalogValueXY('NoSuchAction', 0)", "0 0"},
        {"Engine.GetControllerAnalogValueXY()", "0 0"},
        {"Engine.GetPlayerAnalogValueXY('NoSuchAction', nil)", "0 0"},
        {"Engine.GetMissionInfo()", "  "},
        {"Engine.GetLastMissionInfo()", "  "},
        {"Engine.GetMousePointerPosition()", "0 0"},
    };
    for (const SnippetCase& c : cases)
        EXPECT_EQ(Eval(c.m_code), c.m_expected) << c.m_code;
    // The player argument is the one that is checked.
    EXPECT_EQ(Error("Engine.GetPlayerAnalogValueXY('a', Engine.Vector())"),
              "Error in GetPlayerAnalogValueXY, expected a Player * at argument number 2\n");
}

// An action on the left stick of every user's pad, read for a pad index and for a player.
class AnalogNativesTest : public BindingTest {
protected:
    static constexpr int32_t Pad = 1;
    static constexpr int32_t LeftStick = 1;

    void SetUp() override
    {
        BindingTest::SetUp();
        InputActionRegistry& registry = InputActionRegistry::Instance();
        registry.Shutdown();
        registry.Initialize();
        registry.SetDevices(&m_devices);
        // Created after the registry restart, so that the action belongs to the fresh registry.
        m_steer = std::make_unique<InputAction>("Steer");
        // Only users 0 and 1 get a binding; user 2 stays unbound for the test that expects zeros.
        for (int32_t user = 0; user < 2; ++user)
            m_steer->SetBinding(user, InputAction::PadIndex, LeftStick, 1);
        // These fractions are exact in binary, so they print without rounding digits.
        m_devices.Stick(Pad, 0, LeftStick).SetXY(0.25f, -0.5f);
        m_devices.Stick(Pad, 1, LeftStick).SetXY(0.75f, 0.5f);
    }
    void TearDown() override
    {
        BindingTest::TearDown();
        // The action goes while the registry is still running. The devices are then detached
        // before the fixture's own m_devices is destroyed, and the restart with
        // RegisterControlActions sets up the control actions again for later tests.
        m_steer.reset();
        InputActionRegistry& registry = InputActionRegistry::Instance();
        registry.SetDevices(nullptr);
        registry.Shutdown();
        registry.Initialize();
        RegisterControlActions();
    }

    FakeActionDevices m_devices;
    std::unique_ptr<InputAction> m_steer;
};

TEST_F(AnalogNativesTest, APlayerReadsTheStickOfItsInputUser)
{
    Player player;
    SetGlobalObject("player", &player, "Player *");
    const struct
    {
        int32_t m_user;
        const char* m_expected;
    } cases[] = {{0, "0.25 -0.5"}, {1, "0.75 0.5"}, {2, "0 0"}};
    for (const auto& c : cases) {
        player.SetInputUser(c.m_user);
        const std::string user = std::to_string(c.m_user);
        // The lower-case name must find the action created as "Steer", so the lookup ignores case.
        EXPECT_EQ(Eval("Engine.GetPlayerAnalogValueXY('steer', player)"), c.m_expected) << c.m_user;
        EXPECT_EQ(Eval("Engine.GetControllerAnalogValueXY('Steer', " + user + ")"), c.m_expected) << c.m_user;
    }
    EXPECT_EQ(Eval("Engine.GetPlayerAnalogValueXY('NoSuchAction', player)"), "0 0");
}

} // namespace
