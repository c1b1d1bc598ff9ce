/*
 * Checks how flight cameras find the character they follow and whose buttons they heed. The
 * fixture creates the main viewport and the camera manager for each test; a test then adds
 * characters, marks one as local through m_world and drives the camera by script call or Update.
 * The script's AI camera target and the input action are global state that outlives a test, so
 * both have to be put back.
 */
#include "CharacterTestSupport.h"

#include "characters/CharacterCameraLink.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/FlightCameraBehavior.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "input/InputAction.h"
#include "input/InputActionRegistry.h"
#include "script/ScriptCamera.h"

#include <memory>

namespace {

constexpr int32_t Flight = 11;
constexpr int32_t FlightAI = 12;

// "Attack_RearView", held or not, remembering the user it was asked for.
class RearViewAction final : public InputAction {
public:
    RearViewAction() : InputAction(FlightCameraBehavior::RearViewAction) { }
    bool IsDown(int32_t deviceMask, int32_t user) override
    {
        (void)deviceMask;
        m_user = user;
        return m_down;
    }
    bool m_down = false;
    int32_t m_user = -1;
};

// One shared instance, since the registry is handed its address and the object must not die with
// the test. Its fields keep their values between tests.
RearViewAction& RearView()
{
    static RearViewAction action;
    return action;
}

// Characters and the level's camera manager, linked as the game links them.
class CharacterCameraLinkTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        SceneManager::Instance().CreateViewport("MainViewport");
        m_manager.reset(CameraBehaviorEntity::CreateMainCamera());
        ASSERT_NE(m_manager, nullptr);
        // The toggle test expects its first press to pick the first character added, so no target
        // of an earlier test may remain.
        ScriptGlobals::ResetAICameraTarget();
    }

    void TearDown() override
    {
        // Shut down and taken out of the scene while it still exists: HandleOf needs the live
        // object, which the reset below frees.
        m_manager->Uninitialize();
        SceneManager::Instance().RemoveEntity(HandleOf(m_manager.get()));
        m_manager.reset();
        ScriptGlobals::ResetAICameraTarget();
        CharacterTest::TearDown();
    }

    CharacterEntity* AddPilot(const char* name, const char* id, float x)
    {
        return AddCharacter(name, id, Vector(x, 0.0f, 0.0f, 1.0f), nullptr);
    }

    // Null when the slot is empty or holds another kind of behaviour; the later tests use the
    // result unchecked.
    FlightCameraBehavior* Camera(int32_t slot) const
    {
        return dynamic_cast<FlightCameraBehavior*>(m_manager->GetBehavior(slot));
    }

    Vector ViewPosition() const { return m_manager->GetView()->GetCameraMatrix().GetTranslation(); }

    std::unique_ptr<CameraBehaviorEntity> m_manager;
};

TEST_F(CharacterCameraLinkTest, TheManagerBuildsAChaseCameraForEachFlightSlot)
{
    ASSERT_NE(Camera(Flight), nullptr);
    ASSERT_NE(Camera(FlightAI), nullptr);
    EXPECT_NE(Camera(Flight), Camera(FlightAI));
}

TEST_F(CharacterCameraLinkTest, TheLinkAnswersTheInputUserOfACharactersPlayer)
{
    CharacterEntity* pilot = AddPilot("Pilot", "00000031-0000-0000-0000-0000000000b1", 0.0f);
    ASSERT_NE(pilot->GetPlayer(), nullptr);
    pilot->GetPlayer()->SetInputUser(3);
    EXPECT_EQ(CameraPlayerInput::InputUserOf(*pilot), 3);
    EXPECT_EQ(CameraPlayerInput::InputUserOf(*m_manager), -1) << "not a character";
}

TEST_F(CharacterCameraLinkTest, ToggleAICameraMovesTheMainCameraBetweenTheCraftAndTheOthers)
{
    CharacterEntity* craft = AddPilot("Craft", "00000031-0000-0000-0000-0000000000b1", 0.0f);
    CharacterEntity* first = AddPilot("First", "00000031-0000-0000-0000-0000000000b2", 100.0f);
    CharacterEntity* second = AddPilot("Second", "00000031-0000-0000-0000-0000000000b3", 200.0f);
    m_world.m_local = HandleOf(craft);
    Camera(Flight)->SetTarget(HandleOf(craft));
    m_manager->SetCurrentBehavior(Flight, true, CameraBlendNone, 0.3f);

    struct Step
    {
        int32_t current;
        Entity* followed;
        float x;
    };
    // The toggle alternates: out to First, back to the craft, then on to Second rather than First
    // again, so the place in the round survives the return.
    const Step steps[] = {{FlightAI, first, 100.0f}, {Flight, craft, 0.0f}, {FlightAI, second, 200.0f}};
    for (const Step& step : steps) {
        ScriptGlobals::ToggleAICamera();
        ASSERT_EQ(m_manager->GetCurrentBehavior(), step.current);
        EXPECT_EQ(m_manager->GetTargetEntity(), HandleOf(step.followed));
        EXPECT_EQ(Camera(step.current)->GetTarget(), HandleOf(step.followed));
        // No Update runs in between, so the toggle itself must have placed the camera: 10 above
        // and 50 behind, which for First at x 100 gives (100, 10, -50).
        const Vector at = ViewPosition();
        EXPECT_NEAR(at.x, step.x, 1e-4f);
        EXPECT_NEAR(at.y, 10.0f, 1e-4f);
        EXPECT_NEAR(at.z, -50.0f, 1e-4f);
    }
}

TEST_F(CharacterCameraLinkTest, TheRearViewAnswersTheLocalPlayersButtonsOnly)
{
    InputActionRegistry::Instance().Initialize();
    InputActionRegistry::Instance().AddAction(&RearView());
    CharacterEntity* craft = AddPilot("Craft", "00000031-0000-0000-0000-0000000000b1", 0.0f);
    craft->GetPlayer()->SetInputUser(3);
    FlightCameraBehavior* camera = Camera(Flight);
    camera->SetTarget(HandleOf(craft));
    m_manager->SetCurrentBehavior(Flight, true, CameraBlendNone, 0.3f);
    RearView().m_down = true;

    // Still -1 after the update proves that the action was not even asked, not merely that its
    // answer was ignored.
    RearView().m_user = -1;
    camera->Update(1.0f / 30.0f);
    EXPECT_FALSE(camera->IsRearView()) << "no local player";
    EXPECT_EQ(RearView().m_user, -1);

    m_world.m_local = HandleOf(craft);
    camera->Update(1.0f / 30.0f);
    EXPECT_TRUE(camera->IsRearView());
    EXPECT_EQ(RearView().m_user, 3);
    RearView().m_down = false;
}

} // namespace
