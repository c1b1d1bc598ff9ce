/*
 * Drives a camera manager built by the shared fixture and checks what its slots, its view and its
 * listeners show after a call. The manager holds one behaviour per slot index; a switch changes
 * the current and previous indices, starts the new behaviour and sends an (old, new) pair that the
 * fixture collects in m_changes, while finish messages land in m_done. Scripts and the shake
 * action reach the same manager through global lookups, which find nothing once Uninitialize has
 * run.
 */
#include "CameraTestFixture.h"

#include "characters/cameras/CameraCutBehavior.h"
#include "characters/cameras/CameraEntity.h"
#include "characters/cameras/FlyCameraBehavior.h"
#include "platform/physics/Phantoms.h"
#include "script/GameAction.h"
#include "script/ScriptWorldServices.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr int32_t Fly = 0;
constexpr int32_t Fixed = 1;
constexpr int32_t Cut = 4;
constexpr int32_t Editor = 10;

// A behaviour kind that a higher library registers for the flight slots.
class RegisteredBehavior final : public CameraBehavior {
public:
    static int& Built()
    {
        static int built = 0;
        return built;
    }
};

// Matches the pointer type SetBehaviorFactory takes. Each call makes a new object, so two slots
// registered with it hold two behaviours and the count rises by 2.
CameraBehavior* BuildRegistered()
{
    ++RegisteredBehavior::Built();
    return new RegisteredBehavior();
}

using CameraManagerTest = CameraTest;

TEST_F(CameraManagerTest, InitializeBuildsTheFourBehavioursTheRecordsAndThePhantom)
{
    // A filled slot and a present one are different answers. Slots 0 and 1 are both; 4 and 10 hold
    // a behaviour yet are not reported present; 11 and 12 are reported present yet stay empty
    // until a factory is registered for them.
    const bool filled[CameraTypeCount] = {true,  true,  false, false, true,  false, false,
                                          false, false, false, true,  false, false};
    const bool present[CameraTypeCount] = {true,  true,  false, false, false, false, false,
                                           false, false, false, false, true,  true};
    for (int32_t i = 0; i < CameraTypeCount; ++i) {
        EXPECT_EQ(m_manager->GetBehavior(i) != nullptr, filled[i]) << i;
        EXPECT_EQ(m_manager->IsBehaviorPresent(i), present[i]) << i;
        if (CameraBehavior* behavior = m_manager->GetBehavior(i)) {
            EXPECT_EQ(behavior->GetView(), m_view) << i;
        }
    }
    EXPECT_NE(dynamic_cast<FixedCameraBehavior*>(Slot(CameraType::Fixed)), nullptr);
    EXPECT_NE(dynamic_cast<FlyCameraBehavior*>(Slot(CameraType::Fly)), nullptr);
    EXPECT_EQ(dynamic_cast<FixedCameraBehavior*>(Slot(CameraType::Fly)), nullptr);
    EXPECT_NE(dynamic_cast<CameraCutBehavior*>(Slot(CameraType::Cut)), nullptr);
    // The slots run from 0 to 12, so 13 is the first index past the end; it and -1 must yield
    // null.
    EXPECT_EQ(m_manager->GetBehavior(13), nullptr);
    EXPECT_EQ(m_manager->GetBehavior(-1), nullptr);

    EXPECT_EQ(CameraBehaviorEntity::GetMainCamera(), m_manager);
    EXPECT_EQ(m_manager->GetFlags() & 0x3u, 0x3u);
    // The current index starts at 0, but no behaviour is current until the first switch, even
    // though slot 0 is filled.
    EXPECT_EQ(m_manager->GetCurrentCamera(), nullptr);
    // The shake records exist from the start.
    ASSERT_NE(m_manager->GetPerlinShake(), nullptr);
    ASSERT_NE(m_manager->GetScreenShake(), nullptr);

    const platform::kit::ShapePhantom* phantom = m_manager->GetPhantom().GetPhantom();
    ASSERT_NE(phantom, nullptr);
    EXPECT_EQ(phantom->GetCollisionFilterInfo(), 14u);
    EXPECT_NE(phantom->GetWorld(), nullptr);

    m_manager->Uninitialize();
    EXPECT_EQ(CameraBehaviorEntity::GetMainCamera(), nullptr);
    EXPECT_EQ(m_manager->GetBehavior(Fly), nullptr);
    EXPECT_EQ(m_manager->GetScreenShake(), nullptr);
    EXPECT_EQ(m_manager->GetPhantom().GetPhantom(), nullptr);
}

TEST_F(CameraManagerTest, TheLevelStartsManagerDrivesTheMainViewport)
{
    // The fixture's manager has to give up the main-camera place before CreateMainCamera sets up
    // another one.
    m_manager->Uninitialize();
    std::unique_ptr<CameraBehaviorEntity> main(CameraBehaviorEntity::CreateMainCamera());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(SceneManager::Instance().GetEntityFromLookup("MainCamera"), HandleOf(main.get()));
    EXPECT_EQ(main->GetView(), &SceneManager::Instance().FindViewport("MainViewport")->GetView());
    EXPECT_EQ(main->GetView(), m_view) << "the scene's viewport is used";
    EXPECT_EQ(main->GetEntityID().m_words[1], 0xFFFFFFFFu) << "a dynamic id";

    m_view->SetCameraMatrix(At(0.0f, 0.0f, 0.0f));
    main->ActivateBehavior(0);
    FlyCameraBehavior* fly = static_cast<FlyCameraBehavior*>(main->GetBehavior(0));
    m_view->SetCameraMatrix(At(3.0f, 4.0f, 5.0f));
    fly->Start(true, CameraBlendNone, 0.0f);
    main->PostTickPhysics();
    EXPECT_FLOAT_EQ(main->GetCameraPosition().y, 4.0f);
    // HandleOf needs the live object, so the entity leaves the scene here, before the unique_ptr
    // deletes it at the end of the scope.
    main->Uninitialize();
    SceneManager::Instance().RemoveEntity(HandleOf(main.get()));
}

TEST_F(CameraManagerTest, ARegisteredKindFillsTheFlightSlots)
{
    m_manager->Uninitialize();
    RegisteredBehavior::Built() = 0;
    // The slots are filled while a manager initializes, so the factories must be registered before
    // CreateManager.
    CameraBehaviorEntity::SetBehaviorFactory(CameraType::Flight, &BuildRegistered);
    CameraBehaviorEntity::SetBehaviorFactory(CameraType::FlightAI, &BuildRegistered);
    CreateManager();
    // The factories are static. Left registered, they would fill slots 11 and 12 for later tests
    // too, and those slots are expected to be empty there. The behaviours already built stay.
    CameraBehaviorEntity::SetBehaviorFactory(CameraType::Flight, nullptr);
    CameraBehaviorEntity::SetBehaviorFactory(CameraType::FlightAI, nullptr);
    EXPECT_EQ(RegisteredBehavior::Built(), 2);
    EXPECT_NE(dynamic_cast<RegisteredBehavior*>(Slot(CameraType::Flight)), nullptr);
    EXPECT_NE(Slot(CameraType::Flight), Slot(CameraType::FlightAI));
    EXPECT_EQ(m_manager->SetCurrentBehavior(11, true, CameraBlendNone, 0.3f), 1);
}

TEST_F(CameraManagerTest, SwitchesKeepTheCurrentAndPreviousIndicesAndAnnounceEachChange)
{
    struct Step
    {
        const char* what;
        std::function<int32_t()> call;
        int32_t result;
        int32_t current;
        int32_t previous;
        std::vector<std::pair<int32_t, int32_t>> events;
    };
    // The rows form one sequence on one manager, so each expects the state its predecessors left.
    // SetCurrentBehavior keeps the old index as previous, a restore swaps the two, and
    // ActivateBehavior sets previous to 0: after "switch" the pair is Editor, Fixed, and after
    // "restore" it is Fixed, Editor. Switching to the same index announces Editor to Editor but
    // leaves previous alone. The refused indices 2, 3 and 13 return 0, change nothing and announce
    // nothing.
    const std::vector<Step> steps = {
        // Nothing is current yet: the switch has no behaviour to stop.
        {"first switch",
         [&] { return m_manager->SetCurrentBehavior(Cut, true, CameraBlendNone, 0.3f); },
         1,
         Cut,
         0,
         {{0, Cut}}},
        {"activate", [&] { return m_manager->ActivateBehavior(Fixed); }, 1, Fixed, 0, {{Cut, Fixed}}},
        {"switch",
         [&] { return m_manager->SetCurrentBehavior(Editor, true, CameraBlendLinear, 2.0f); },
         1,
         Editor,
         Fixed,
         {{Fixed, Editor}}},
        {"same index",
         [&] { return m_manager->SetCurrentBehavior(Editor, true, CameraBlendNone, 0.3f); },
         1,
         Editor,
         Fixed,
         {{Editor, Editor}}},
        {"restore",
         [&] { return m_manager->RestorePreviousBehavior(true, CameraBlendNone, 0.3f); },
         1,
         Fixed,
         Editor,
         {{Editor, Fixed}}},
        {"empty slot",
         [&] { return m_manager->SetCurrentBehavior(2, true, CameraBlendNone, 0.3f); },
         0,
         Fixed,
         Editor,
         {}},
        {"above 12",
         [&] { return m_manager->SetCurrentBehavior(13, true, CameraBlendNone, 0.3f); },
         0,
         Fixed,
         Editor,
         {}},
        {"activate empty", [&] { return m_manager->ActivateBehavior(3); }, 0, Fixed, Editor, {}},
        {"reset",
         [&] {
             // Reset restarts the current slot, hence the Fixed to Fixed event with previous
             // untouched. The 1 comes from the lambda itself to fit the table and says nothing
             // about Reset.
             m_manager->Reset();
             return 1;
         },
         1,
         Fixed,
         Editor,
         {{Fixed, Fixed}}},
        {"activate leaves Fly to return to",
         [&] { return m_manager->ActivateBehavior(Cut); },
         1,
         Cut,
         Fly,
         {{Fixed, Cut}}},
        {"restore goes to Fly",
         [&] { return m_manager->RestorePreviousBehavior(true, CameraBlendNone, 0.3f); },
         1,
         Fly,
         Cut,
         {{Cut, Fly}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Without this, the events of earlier rows would count against the current one.
        m_changes.clear();
        EXPECT_EQ(step.call(), step.result);
        EXPECT_EQ(m_manager->GetCurrentBehavior(), step.current);
        EXPECT_EQ(m_manager->GetPreviousBehavior(), step.previous);
        EXPECT_EQ(m_manager->GetCurrentCamera(), m_manager->GetBehavior(step.current));
        EXPECT_EQ(m_changes, step.events);
    }
}

TEST_F(CameraManagerTest, ResetBeforeTheFirstSwitchStartsTheCurrentSlotAndStopsBothShakes)
{
    m_manager->GetPerlinShake()->m_active = 1;
    m_manager->GetScreenShake()->m_active = 1;
    m_manager->Reset();
    // The current index is 0 before a first switch, so Reset starts Fly and reports 0 to 0, with
    // no blend and a rate of 0.3.
    EXPECT_EQ(m_manager->GetCurrentCamera(), Slot(CameraType::Fly));
    EXPECT_EQ(m_changes, (std::vector<std::pair<int32_t, int32_t>>{{Fly, Fly}}));
    EXPECT_EQ(Slot(CameraType::Fly)->GetBlendType(), CameraBlendNone);
    EXPECT_FLOAT_EQ(Slot(CameraType::Fly)->GetBlendRate(), 0.3f);
    EXPECT_EQ(m_manager->GetPerlinShake()->m_active, 0);
    EXPECT_EQ(m_manager->GetScreenShake()->m_active, 0);
}

TEST_F(CameraManagerTest, OnlyTheCurrentBehaviourFinishingRestoresThePreviousOne)
{
    m_manager->ActivateBehavior(Fixed);
    // Unlike ActivateBehavior, this call records Fixed as previous, which is the slot the finish
    // must lead back to.
    m_manager->SetCurrentBehavior(Cut, true, CameraBlendNone, 0.3f);
    m_changes.clear();

    CameraBehaviorEntity::SendBehaviorDone(Slot(CameraType::Editor), true, CameraBlendLinear, 4.0f);
    EXPECT_EQ(m_manager->GetCurrentBehavior(), Cut);
    EXPECT_TRUE(m_changes.empty());
    // A token that names nothing (a script's block) is ignored too.
    CameraBehaviorEntity::SendBehaviorDone(nullptr, true, CameraBlendLinear, 4.0f);
    EXPECT_EQ(m_manager->GetCurrentBehavior(), Cut);

    CameraBehaviorEntity::SendBehaviorDone(Slot(CameraType::Cut), true, CameraBlendLinear, 4.0f);
    EXPECT_EQ(m_manager->GetCurrentBehavior(), Fixed);
    EXPECT_EQ(m_changes, (std::vector<std::pair<int32_t, int32_t>>{{Cut, Fixed}}));
    // The blend named in the finish message goes to the restored behaviour, not to the one that
    // ended.
    EXPECT_EQ(Slot(CameraType::Fixed)->GetBlendType(), CameraBlendLinear);
    EXPECT_FLOAT_EQ(Slot(CameraType::Fixed)->GetBlendRate(), 4.0f);
    // All three messages went out, the two ignored ones included: the manager filters on receipt,
    // the sender does not.
    ASSERT_EQ(m_done.size(), 3u);
    EXPECT_EQ(m_done[2].behavior, Slot(CameraType::Cut));
    EXPECT_EQ(m_done[2].restore, 1);
    EXPECT_EQ(m_done[2].type, CameraBlendLinear);
    EXPECT_FLOAT_EQ(m_done[2].rate, 4.0f);
}

TEST_F(CameraManagerTest, PerSlotOperationsSkipEmptySlots)
{
    m_manager->IgnoreInputs(true);
    m_manager->EnableSoftLock(true);
    EntityHandle* tuning = HandleOf(Add("Tuning"));
    // Index 0 is filled, 5 is in range but empty, and 40 is out of range; the last two must have
    // no effect.
    m_manager->SwitchTuningEntity(Fly, tuning);
    m_manager->SwitchTuningEntity(5, tuning);
    m_manager->SwitchTuningEntity(40, tuning);
    for (int32_t i = 0; i < CameraTypeCount; ++i) {
        if (CameraBehavior* behavior = m_manager->GetBehavior(i)) {
            EXPECT_TRUE(behavior->GetIgnoreInputs()) << i;
        }
        EXPECT_EQ(m_manager->IsSoftLockEnabled(i), m_manager->GetBehavior(i) != nullptr) << i;
        EXPECT_FALSE(m_manager->IsSoftLockInRadius(i));
        EXPECT_FALSE(m_manager->IsSoftLockOnTarget(i));
        EXPECT_EQ(m_manager->GetSoftLockedTarget(i), nullptr);
    }
    for (int32_t type : {13, 200, -1})
        EXPECT_FALSE(m_manager->IsSoftLockEnabled(type)) << type;
    EXPECT_EQ(Slot(CameraType::Fly)->GetTuningEntity(), tuning);
    EXPECT_EQ(Slot(CameraType::Fixed)->GetTuningEntity(), nullptr);

    m_manager->ActivateBehavior(Editor);
    // Preset with distinct values, because the editor behaviour supplies no look-at point and the
    // call must then leave its argument as it was.
    Vector point(1.0f, 2.0f, 3.0f, 4.0f);
    m_manager->GetLookAtPoint(point);
    EXPECT_FLOAT_EQ(point.x, 1.0f);
    EXPECT_FLOAT_EQ(point.w, 4.0f);
}

TEST_F(CameraManagerTest, MatricesComeFromTheView)
{
    // Up along y and look along x. The look direction lands in row 2 and the translation in row 3,
    // so m[2][0] reads 1.
    Matrix camera(Vector::UnitY, Vector(1.0f, 0.0f, 0.0f, 0.0f));
    camera.SetTranslationFromVector(Vector(5.0f, 6.0f, 7.0f, 1.0f));
    m_view->SetCameraMatrix(camera);
    EXPECT_FLOAT_EQ(m_manager->GetCameraPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(m_manager->GetWorldMatrix().m[2][0], 1.0f);
    Matrix product;
    // The view matrix is the inverse of the camera matrix, so their product must be the identity
    // up to rounding.
    Matrix::Multiply(product, m_manager->GetViewMatrix(), camera);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_NEAR(product.m[r][c], Matrix::Identity.m[r][c], 1e-5f);

    m_manager->ActivateBehavior(Editor);
    // The two shifts combine to (1, 2, 0). The view is set to that product outright and reads 1
    // and 2, while the blend-from matrix, taken at (5, 6, 7) on activation, is moved by it: 5 + 1
    // = 6 and 6 + 2 = 8.
    m_manager->ApplyTransform(At(1.0f, 0.0f, 0.0f), At(0.0f, 2.0f, 0.0f));
    EXPECT_FLOAT_EQ(m_view->GetCameraMatrix().m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(m_view->GetCameraMatrix().m[3][1], 2.0f);
    // The current behaviour moved its blend-from matrix with the world.
    EXPECT_FLOAT_EQ(Slot(CameraType::Editor)->GetBlendFromMatrix().m[3][0], 6.0f);
    EXPECT_FLOAT_EQ(Slot(CameraType::Editor)->GetBlendFromMatrix().m[3][1], 8.0f);

    // Clearing the manager's view leaves the behaviours on the old one. With no view the manager
    // reports an x of 0 instead of the last known position.
    m_manager->SetView(nullptr);
    EXPECT_EQ(m_manager->GetView(), nullptr);
    EXPECT_EQ(Slot(CameraType::Editor)->GetView(), m_view);
    EXPECT_FLOAT_EQ(m_manager->GetCameraPosition().x, 0.0f);
}

TEST_F(CameraManagerTest, TheBehaviourRunsAfterThePhysicsStepAndInDebugPausesOnly)
{
    m_manager->PostTickPhysics();
    m_manager->TickPaused(0.1f);

    m_manager->ActivateBehavior(Editor);
    // The blend starts before the view moves to x 4. The x of 0 checked after the tick is
    // therefore the blend's starting camera, not the one just put into the view.
    m_manager->SetCurrentBehavior(Editor, true, CameraBlendLinear, 2.0f);
    m_view->SetCameraMatrix(At(4.0f, 0.0f, 0.0f));
    m_manager->PostTickPhysics();
    EXPECT_FLOAT_EQ(Slot(CameraType::Editor)->GetCurrentMatrix().m[3][0], 0.0f) << "blending from the origin";

    struct Case
    {
        const char* what;
        bool gamePause;
        bool uiPause;
        float progress;
    };
    // A linear blend gains dt x rate, so a paused tick that runs gives 0.1 x 2 = 0.2. Either scene
    // pause must hold it at 0.
    const Case cases[] = {
        {"debug pause only", false, false, 0.2f},
        {"game pause", true, false, 0.0f},
        {"interface pause", false, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the blend afresh, so that progress does not carry over from the case before.
        m_manager->SetCurrentBehavior(Editor, true, CameraBlendLinear, 2.0f);
        SceneManager::Instance().Pause(c.gamePause);
        SceneManager::Instance().Pause(c.uiPause, false, true);
        m_manager->TickPaused(0.1f);
        // The scene manager is a singleton, so both pauses are lifted here to keep them from
        // reaching the next case or another test.
        SceneManager::Instance().Pause(false);
        SceneManager::Instance().Pause(false, false, true);
        EXPECT_FLOAT_EQ(Slot(CameraType::Editor)->GetBlendProgress(), c.progress);
    }
}

TEST_F(CameraManagerTest, TheScriptCameraFunctionsReachTheManager)
{
    ScriptCameraManager* link = ScriptWorldServices::Instance().GetCameraManager(m_manager);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(ScriptWorldServices::Instance().GetCameraManager(Add("Other")), nullptr);
    link->SetCurrentBehavior(Fixed, true, CameraBlendFiltered, 0.5f);
    EXPECT_EQ(link->GetCurrentBehaviorType(), Fixed);
    EXPECT_EQ(Slot(CameraType::Fixed)->GetBlendType(), CameraBlendFiltered);
    EntityHandle* target = HandleOf(Add("Target"));
    link->SetTarget(target);
    EXPECT_EQ(m_manager->GetTargetEntity(), target);
    // This test places no camera by that name; the look-at entity, duration, exit blend and
    // restore flag are stored on the cut behaviour all the same.
    link->ConfigureCut("Nothing", 3.0f, false, CameraBlendLinear, 2.0f, target);
    auto* cut = static_cast<CameraCutBehavior*>(Slot(CameraType::Cut));
    EXPECT_EQ(cut->GetLookAtEntity(), target);
    EXPECT_FLOAT_EQ(cut->GetDuration(), 3.0f);
    EXPECT_EQ(cut->GetExitBlendType(), CameraBlendLinear);
    EXPECT_FALSE(cut->GetRestore());
    CameraEntityData zoneData;
    auto* zone = Place<CameraEntity>(zoneData, "Zone", At(6.0f, 7.0f, 8.0f));
    // The zone's world position becomes the region target, hence y 7. The null entity passed next
    // must keep that point instead of clearing it.
    link->SetRegionTargetFromEntity(zone);
    EXPECT_FLOAT_EQ(RegionCamera::GetTargetPoint().y, 7.0f);
    link->SetRegionTargetFromEntity(nullptr);
    EXPECT_FLOAT_EQ(RegionCamera::GetTargetPoint().y, 7.0f) << "nothing for no entity";
    link->SetBehaviorTargets(12, target, nullptr);
    Matrix camera;
    m_view->SetCameraMatrix(At(3.0f, 0.0f, 0.0f));
    ASSERT_TRUE(link->GetCameraMatrix(camera));
    EXPECT_FLOAT_EQ(camera.m[3][0], 3.0f);

    m_manager->Uninitialize();
    EXPECT_EQ(ScriptWorldServices::Instance().GetCameraManager(m_manager), nullptr);
}

TEST_F(CameraManagerTest, TheShakeActionBeginsAScreenShakeOnTheMainCamera)
{
    // Set before the shake begins, because its tangents come from the scale over the far distance:
    // 2 / 4 = 0.5 for the horizontal angle and 1 / 4 = 0.25 for the vertical one.
    m_view->SetFar(4.0f);
    GameAction::CameraShakeHook hook = GameAction::GetCameraShakeHook();
    ASSERT_NE(hook, nullptr);
    hook(Vector(2.0f, 1.0f, 0.0f, 0.0f), Vector(1.0f, 2.0f, 3.0f, 0.0f), 2.5f);
    const ScreenShake& shake = *m_manager->GetScreenShake();
    EXPECT_EQ(shake.m_active, 1);
    EXPECT_FLOAT_EQ(shake.m_duration, 2.5f);
    EXPECT_FLOAT_EQ(shake.m_elapsed, 0.0f);
    EXPECT_FLOAT_EQ(shake.m_scale.x, 2.0f);
    // The speed is scaled by 30.000002 on the way in, so 2 is stored as about 60 and 3 as about
    // 90.
    EXPECT_FLOAT_EQ(shake.m_speed.y, 2.0f * 30.000002f);
    EXPECT_FLOAT_EQ(shake.m_speed.z, 3.0f * 30.000002f);
    EXPECT_FLOAT_EQ(shake.m_horizontalTangent, std::tan(0.5f));
    EXPECT_FLOAT_EQ(shake.m_verticalTangent, std::tan(0.25f));

    m_manager->Uninitialize();
    EXPECT_EQ(GameAction::GetCameraShakeHook(), nullptr);
}

} // namespace
