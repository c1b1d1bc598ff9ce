/*
 * Drives the fly and fixed camera behaviours with scripted input and checks where they move, turn
 * and zoom. One process-wide set of actions serves all the tests; the fixture puts it back into an
 * emptied registry with axes and buttons cleared. A test places the view, activates a camera slot,
 * sets input and steps Update with a chosen time step. Results are read from the behaviour itself,
 * from the view's matrix and field of view, and from the phantom that travels along. The view has
 * to be placed before the activation, because the camera takes its starting position from it.
 */
#include "CameraTestFixture.h"

#include "anim/AnimTreeSlots.h"
#include "characters/cameras/CameraTuningEntity.h"
#include "characters/cameras/FlyCameraBehavior.h"
#include "engine/entity/EntityHandle.h"
#include "input/InputActionRegistry.h"
#include "platform/physics/Phantoms.h"

#include <cmath>

namespace {

// The fly camera's actions, alive for the whole process (the registry keeps them).
struct FlyActions
{
    ScriptedAction move{"FlyCamera_Move"};
    ScriptedAction look{"FlyCamera_Look"};
    ScriptedAction up{"FlyCamera_MoveUp"};
    ScriptedAction down{"FlyCamera_MoveDown"};
    ScriptedAction zoomIn{"FlyCamera_ZoomIn"};
    ScriptedAction zoomOut{"FlyCamera_ZoomOut"};

    static FlyActions& Get()
    {
        // Built on the first call and kept until the process ends, so the pointers handed to the
        // registry outlive each single test.
        static FlyActions actions;
        return actions;
    }
    // Cleared and registered again (an engine reset empties the registry's list).
    void Clear()
    {
        // Emptying must come before the adding below; the other way round the registry would lose
        // the actions just added.
        InputActionRegistry::Instance().Initialize();
        for (ScriptedAction* action : {&move, &look, &up, &down, &zoomIn, &zoomOut}) {
            InputActionRegistry::Instance().AddAction(action);
            // The objects are shared, so a button or axis left set by one test would drive the
            // camera in the next.
            action->m_down = false;
            action->m_axes[0] = action->m_axes[1] = 0.0f;
        }
    }
};

class FlyCameraTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        FlyActions::Get().Clear();
        m_services->m_attachedPads = 1;
        // Both slots hold the same class, which the unchecked casts rely on; the fixed camera
        // differs only in how it treats its input.
        m_fly = static_cast<FlyCameraBehavior*>(Slot(CameraType::Fly));
        m_fixed = static_cast<FlyCameraBehavior*>(Slot(CameraType::Fixed));
    }

    FlyActions& Actions() { return FlyActions::Get(); }

    FlyCameraBehavior* m_fly = nullptr;
    FlyCameraBehavior* m_fixed = nullptr;
};

TEST_F(FlyCameraTest, PadInputPansAtTheTopSpeedAndNeedsAnAttachedPad)
{
    m_view->SetCameraMatrix(At(0.0f, 0.0f, 0.0f));
    // The argument is a slot index: 0 brings up the fly camera, 1 the fixed one.
    m_manager->ActivateBehavior(0);
    Actions().move.m_axes[1] = 1.0f;
    Actions().move.m_axes[0] = -0.5f;
    const float dt = 0.1f;
    m_fly->Update(dt);
    // A full axis pans 200 units a second, so 0.1 s gives 20; the half axis to the left gives -10.
    EXPECT_NEAR(m_fly->GetTargetPosition().z, 200.0f * dt, 1e-4f);
    EXPECT_NEAR(m_fly->GetTargetPosition().x, -0.5f * 200.0f * dt, 1e-4f);
    EXPECT_EQ(Actions().move.m_lastMask, 7);
    EXPECT_EQ(Actions().move.m_lastUser, 0);
    // The view follows through the position filter (0.2 s across, 0.15 s up).
    EXPECT_NEAR(m_view->GetCameraMatrix().m[3][2], 200.0f * dt * dt / 0.2f, 1e-3f);
    // The view has covered only 20 * 0.1 / 0.2 = 10 units so far. The target itself is not
    // filtered, so a second step takes it to 40.
    m_fly->Update(dt);
    EXPECT_NEAR(m_fly->GetTargetPosition().z, 2.0f * 200.0f * dt, 1e-3f);

    // Without a pad the inputs keep their last values; with them cleared nothing moves.
    FlyCameraBehavior idle;
    // The shared move action still holds 1 and -0.5, so a behaviour that read it without a pad
    // would move here.
    idle.Initialize(m_view);
    idle.Start(true, CameraBlendNone, 0.0f);
    m_services->m_attachedPads = 0;
    const float before = idle.GetTargetPosition().z;
    idle.Update(dt);
    EXPECT_FLOAT_EQ(idle.GetTargetPosition().z, before);
    idle.Shutdown();
}

TEST_F(FlyCameraTest, LookInputTurnsAtTheRemappedRate)
{
    m_view->SetCameraMatrix(At(0.0f, 0.0f, 0.0f));
    m_manager->ActivateBehavior(0);
    Actions().look.m_axes[0] = -1.0f; // yaw input +1
    Actions().look.m_axes[1] = 1.0f; // inverted look: pitch input -1
    // Full deflection for 0.1 s turns by 0.075, a rate of 0.75 radians a second.
    m_fly->Update(0.1f);
    // Both rotation points at 1.047: the minimum rate at every field of view.
    EXPECT_NEAR(m_fly->GetYaw(), -0.075f, 1e-6f);
    EXPECT_NEAR(m_fly->GetPitch(), -0.075f, 1e-6f);

    struct Remap
    {
        float x, a, c, b, d, expected;
    };
    // The input range is a to b and the output range c to d. 5 lies halfway through 0 to 10 and
    // gives 15 in 10 to 20, while -5 and 50 clamp to 10 and 20. An empty input range, 3 to 3,
    // gives c for an x on either side, and the output range may fall, as in 20 to 10.
    const Remap cases[] = {
        {5, 0, 10, 10, 20, 15}, {-5, 0, 10, 10, 20, 10}, {50, 0, 10, 10, 20, 20},
        {1, 3, 7, 3, 9, 7},     {20, 3, 7, 3, 9, 7},     {5, 0, 20, 10, 10, 15},
    };
    for (const Remap& r : cases)
        EXPECT_FLOAT_EQ(RemapClamped(r.x, r.a, r.c, r.b, r.d), r.expected) << r.x;
}

TEST_F(FlyCameraTest, HeldButtonsMoveUpBeforeDownAndZoomWithinTheRange)
{
    m_view->SetCameraMatrix(At(0.0f, 0.0f, 0.0f));
    m_manager->ActivateBehavior(0);
    // With both held, up wins: 0.5 s at 200 units a second gives 100, where two cancelling buttons
    // would give 0.
    Actions().up.m_down = true;
    Actions().down.m_down = true;
    Actions().zoomIn.m_down = true;
    m_fly->Update(0.5f);
    EXPECT_FLOAT_EQ(m_fly->GetTargetPosition().y, 100.0f);
    EXPECT_NEAR(m_fly->GetFieldOfView(), 1.17635f - 0.349f * 0.5f, 1e-5f);
    // Ten more seconds at 0.349 a second would take off 3.49, far more than the range holds, so
    // only the lower limit can stop the zoom.
    for (int32_t i = 0; i < 20; ++i)
        m_fly->Update(0.5f);
    EXPECT_FLOAT_EQ(m_fly->GetFieldOfView(), 0.698f) << "held at the minimum";
    EXPECT_NEAR(m_view->GetFieldOfView(), 0.698f, 1e-4f);
}

TEST_F(FlyCameraTest, TheFixedCameraKeepsItsStartAndClampsAStraightDownLook)
{
    Matrix down(Vector::UnitZ, Vector(0.0f, -1.0f, 0.0f, 0.0f));
    down.SetTranslationFromVector(Vector(1.0f, 50.0f, 2.0f, 1.0f));
    m_view->SetCameraMatrix(down);
    m_view->SetFieldOfView(3.0f);
    // Input is held on purpose: at 200 units a second one frame would lift a fly camera by about
    // 6.7, while this one must stay at 50.
    Actions().move.m_axes[1] = 1.0f;
    Actions().up.m_down = true;
    m_manager->ActivateBehavior(1);
    EXPECT_NEAR(m_fixed->GetPitch(), 1.5707964f, 1e-6f);
    // The start takes the pitch of half pi as it is; the first update pulls it back by 0.0031416,
    // just short of vertical.
    m_fixed->Update(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(m_fixed->GetPitch(), 1.5676548f);
    EXPECT_FLOAT_EQ(m_fixed->GetTargetPosition().y, 50.0f) << "no input";
    EXPECT_FLOAT_EQ(m_view->GetCameraMatrix().m[3][1], 50.0f);
    EXPECT_NEAR(m_view->GetCameraMatrix().m[2][1], -std::sin(1.5676548f), 1e-5f);
    // The field of view is pulled into the range within a few frames.
    for (int32_t i = 0; i < 5; ++i)
        m_fixed->Update(1.0f / 30.0f);
    EXPECT_LE(m_view->GetFieldOfView(), 1.396f);
    EXPECT_GE(m_view->GetFieldOfView(), 0.698f);
}

TEST_F(FlyCameraTest, ATuningEntityReplacesTheDefaultsAndItsFilterTimes)
{
    FlyCameraTuningEntityData record;
    record.m_maxPanSpeedXZ = 10.0f;
    record.m_minFov = 0.1f;
    record.m_maxFov = 2.0f;
    record.m_handleTranslation = 1;
    record.m_panRamp = 2.0f;
    record.m_fovFilter = 0.5f;
    record.m_panSpeedFilterXZ = 1.0f;
    record.m_panSpeedFilterY = 0.5f;
    record.m_rotationFilter = 0.25f;
    auto* tuning = Place<FlyCameraTuningEntity>(record, "FlyTuning");
    m_manager->SwitchTuningEntity(0, HandleOf(tuning));
    m_view->SetCameraMatrix(At(0.0f, 0.0f, 0.0f));
    m_manager->ActivateBehavior(0);
    Actions().move.m_axes[1] = -0.5f;
    // The axis of -0.5 becomes -(0.5 * 0.5) = -0.25. The step of 1 s equals the filter time, so
    // the smoothed position reaches the target at once.
    m_fly->Update(1.0f);
    // Ramp 2 keeps the sign: -0.25 of the tuned 10 units a second.
    EXPECT_NEAR(m_fly->GetTargetPosition().z, -2.5f, 1e-5f);
    // The position filter now lags 1 s across.
    EXPECT_NEAR(m_fly->GetSmoothedPosition().z, -2.5f, 1e-5f);
    // The target moves on by 1.25 to -3.75 and the filter closes 0.5 / 1 of that gap, which leaves
    // the smoothed position at -3.125.
    m_fly->Update(0.5f);
    EXPECT_NEAR(m_fly->GetSmoothedPosition().z, -2.5f + (-3.75f + 2.5f) * 0.5f, 1e-4f);
}

TEST_F(FlyCameraTest, ThePhantomFollowsTheCameraAndIsBoundToTheManagerOnce)
{
    const platform::kit::ShapePhantom* phantom = m_fly->GetPhantom().GetPhantom();
    ASSERT_NE(phantom, nullptr);
    EXPECT_EQ(phantom->GetCollisionFilterInfo(), 14u);
    EXPECT_EQ(phantom->GetProperty(OwnerEntityProperty).GetPointer(), nullptr);
    // The phantom exists before the camera is activated, but its owner property stays null until
    // this call stores the manager's handle.
    m_fly->BindPhantomOwner();
    EXPECT_EQ(phantom->GetProperty(OwnerEntityProperty).GetPointer(), HandleOf(m_manager));

    m_view->SetCameraMatrix(At(7.0f, 8.0f, 9.0f));
    m_manager->ActivateBehavior(0);
    m_fly->Update(0.1f);
    EXPECT_FLOAT_EQ(phantom->GetTransform().m_translation.x, 7.0f);
    EXPECT_FLOAT_EQ(phantom->GetTransform().m_translation.z, 9.0f);

    // The behaviour gives up its phantom here, so the local pointer is not read again.
    m_fly->Shutdown();
    EXPECT_EQ(m_fly->GetPhantom().GetPhantom(), nullptr);
}

} // namespace
