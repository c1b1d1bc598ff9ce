/*
 * Checks camera cuts from start to end: a camera entity supplies the shot, and the cut behaviour
 * in slot 4 plays it until its time runs out or an event ends it. A cut is started by an event on
 * the entity's channel, by Configure and a switch, or by the script function, usually with slot 1
 * made current first so that there is a camera to return to. Updates then move the view; at the
 * end a done message makes the manager restore the earlier slot, and "Stopped" names the entity.
 */
#include "CameraTestFixture.h"

#include "anim/AnimAsset.h"
#include "anim/AnimTrackSet.h"
#include "characters/cameras/CameraCutBehavior.h"
#include "characters/cameras/CameraEntity.h"
#include "core/MemoryReadStream.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventSystem.h"
#include "script/ScriptCamera.h"
#include "support/AnimChannelWriter.h"
#include "support/EntityRecordWriter.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A camera track read from channel bytes; its address stands for the track asset.
class Track {
public:
    // The channel array has to be set up before Read fills it. The bytes are kept as a member, so
    // they last as long as the set read from them.
    explicit Track(const AnimChannelWriter& writer) : m_bytes(writer.Write())
    {
        AnimAssetArray::Init(m_set.m_channels);
        MemoryReadStream stream(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
        EXPECT_TRUE(AnimTrackSet::Read(writer.GetCount(), m_set, stream, static_cast<uint32_t>(m_bytes.size())));
    }
    ~Track()
    {
        AnimTrackSet::Free(m_set);
        m_set.m_channels.Free();
    }
    void* Asset() { return &m_set; }

private:
    std::vector<uint8_t> m_bytes;
    AnimTrackSet m_set;
};

// Undoes Track::Asset with a plain cast, so an entry of m_cameraPaths must be a pointer that came
// from there.
const AnimTrackSet* TrackOfAsset(const void* asset)
{
    return static_cast<const AnimTrackSet*>(asset);
}

// A track moving the camera from one point to another over the time, with a field of view.
AnimChannelWriter CameraCutMove(float seconds, const AnimChannelWriter::Vector4& from,
                                const AnimChannelWriter::Vector4& to, float fov = 0.8f)
{
    AnimChannelWriter writer;
    AnimChannelWriter::TransformKey a;
    a.m_translation = from;
    AnimChannelWriter::TransformKey b;
    b.m_translation = to;
    writer.AddTransform("Transform", {{0.0f, a}, {seconds, b}});
    // Both keys hold the same value, so the field of view stays constant while the transform
    // moves.
    writer.AddFloat("FOV", {{0.0f, fov}, {seconds, fov}});
    return writer;
}

class CameraCutTest : public CameraTest {
protected:
    void SetUp() override
    {
        // The base set-up builds the manager and its slots, so it runs before Slot is asked for
        // the cut behaviour. The track lookup must be in place before a test puts down a camera
        // with tracks, since the path is there as soon as the camera is placed.
        CameraTest::SetUp();
        CameraPath::SetTrackLookup(&TrackOfAsset);
        CameraEntityChannel::Instance()->GetChannel()->Subscribe("Stopped", this, &CameraCutTest::OnStopped);
        CameraEntityChannel::Instance()->GetChannel()->Subscribe("Started", this, &CameraCutTest::OnStarted);
        m_cut = static_cast<CameraCutBehavior*>(Slot(CameraType::Cut));
    }
    void TearDown() override
    {
        // The lookup is static and would otherwise stay set for later tests.
        CameraPath::SetTrackLookup(nullptr);
        CameraTest::TearDown();
    }

    void OnStopped(EntityHandle* camera) { m_stopped.push_back(camera); }
    void OnStarted(EntityHandle* camera) { m_started.push_back(camera); }

    CameraEntity* Camera(CameraEntityData& data, const char* name = "Shot", const Matrix& world = Matrix::Identity)
    {
        return Place<CameraEntity>(data, name, world);
    }

    // The camera entity's own channel event with its handle and the words after it.
    void Send(CameraEntity* camera, const char* event, const std::vector<int32_t>& ints,
              const std::vector<float>& floats = {})
    {
        alignas(4) uint8_t block[256] = {};
        EventArgsWriter writer(block, sizeof(block));
        // Arguments go in by position: the handle, then the integers, then the floats. An event
        // with a float ahead of an integer cannot be sent with this helper.
        EventArgs::PackPointer(writer, HandleOf(camera));
        for (int32_t value : ints)
            EventArgs::PackInt(writer, value);
        for (float value : floats)
            EventArgs::PackFloat(writer, value);
        camera->GetChannel()->SendEvent(event, block, sizeof(block));
    }

    // Updates until the cut is no longer current; the updates that took.
    int32_t RunCut(float dt, int32_t limit = 1000)
    {
        int32_t updates = 0;
        // The limit ends the loop for a cut that does not finish, which then shows up as a wrong
        // update count.
        while (m_manager->GetCurrentBehavior() == static_cast<int32_t>(CameraType::Cut) && updates < limit) {
            m_cut->Update(dt);
            ++updates;
        }
        // A cut that runs out queues its "Stopped" event, so it is delivered here for the tests to
        // find in m_stopped.
        EventSystem::Instance().FlushQueuedEvents();
        return updates;
    }

    CameraCutBehavior* m_cut = nullptr;
    std::vector<EntityHandle*> m_stopped;
    std::vector<EntityHandle*> m_started;
};

TEST_F(CameraCutTest, CameraPathsSampleTracksOrControlPoints)
{
    Track longTrack(CameraCutMove(2.5f, {0, 0, 0, 0}, {25, 0, 0, 0}));
    Track shortTrack(CameraCutMove(0.05f, {0, 0, 0, 0}, {1, 0, 0, 0}));

    CameraEntityData none;
    none.m_splineType = CameraEntity::SplineTracks;
    EXPECT_EQ(Camera(none, "NoPaths")->GetPath(), nullptr) << "a track camera without tracks is a fixed camera";

    CameraEntityData tracks;
    tracks.m_splineType = CameraEntity::SplineTracks;
    tracks.m_cameraPaths = {longTrack.Asset()};
    CameraEntity* tracked = Camera(tracks, "Tracked", At(0.0f, 10.0f, 0.0f));
    ASSERT_NE(tracked->GetPath(), nullptr);
    // Tracks are sampled 30 times a second, so 2.5 s give 75 samples. These span 74 steps at 10
    // units a second, which makes the length 24.67 and not the full 25.
    EXPECT_EQ(tracked->GetPath()->GetSampleCount(), 75);
    EXPECT_NEAR(tracked->GetPath()->GetTotalLength(), 74.0f / 30.0f * 10.0f, 1e-3f);
    Vector position;
    Vector look;
    Vector up;
    float fov = 0.0f;
    tracked->GetPath()->SamplePoint(30, position, look, up, fov);
    EXPECT_NEAR(position.x, 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(position.y, 10.0f) << "the track runs in the entity's frame";
    EXPECT_FLOAT_EQ(fov, 0.8f);

    CameraEntityData brief;
    brief.m_splineType = CameraEntity::SplineTracks;
    brief.m_cameraPaths = {shortTrack.Asset()};
    CameraEntity* quick = Camera(brief, "Quick");
    // 0.05 s x 30 = 1.5 is cut down to one sample, and a single point has no arc to measure.
    EXPECT_EQ(quick->GetPath()->GetSampleCount(), 1);
    EXPECT_TRUE(quick->GetPath()->GetArcLengths().empty());

    CameraEntityData spline;
    spline.m_splineType = CameraEntity::SplineControlPoints;
    // Of seven points, the ones at index 1 and 4 are sampled. As x equals the index, they lie at 1
    // and 4, which gives two samples and the arc lengths 0 and 3.
    spline.m_spline.Resize(7);
    for (int32_t i = 0; i < 7; ++i)
        spline.m_spline.GetPoints()[i] = Vector(static_cast<float>(i), 0.0f, 0.0f, 1.0f);
    CameraEntity* splined = Camera(spline, "Splined");
    ASSERT_NE(splined->GetPath(), nullptr);
    EXPECT_EQ(splined->GetPath()->GetSampleCount(), 2);
    EXPECT_EQ(splined->GetPath()->GetArcLengths(), (std::vector<float>{0.0f, 3.0f}));
    splined->GetPath()->SamplePoint(1, position, look, up, fov);
    EXPECT_FLOAT_EQ(position.x, 4.0f);
    EXPECT_EQ(splined->GetPath()->GetTrackPlayer(), nullptr);
}

TEST_F(CameraCutTest, TwoTracksChainAndTheCutEndsWithDoneAndStopped)
{
    Track first(CameraCutMove(2.0f, {0, 0, 0, 0}, {100, 0, 0, 0}));
    Track second(CameraCutMove(2.0f, {100, 0, 0, 0}, {100, 0, 100, 0}, 0.6f));
    CameraEntityData data;
    data.m_splineType = CameraEntity::SplineTracks;
    data.m_cameraPaths = {first.Asset(), second.Asset()};
    CameraEntity* camera = Camera(data);
    m_manager->ActivateBehavior(1);
    m_done.clear();

    // The 1 is the restore flag, which comes back in the done message.
    Send(camera, "Start", {1});
    ASSERT_EQ(m_manager->GetCurrentBehavior(), 4);
    EXPECT_EQ(m_cut->GetCameraEntityHandle(), HandleOf(camera));
    EXPECT_EQ(m_cut->GetLookAtEntity(), nullptr);
    for (int32_t i = 0; i < 10; ++i)
        m_cut->Update(0.1f);
    // An update shows the time reached before its own step. The tenth shows 0.9 s, and at 100
    // units in 2 s that is x 45.
    EXPECT_NEAR(m_view->GetCameraMatrix().m[3][0], 45.0f, 0.5f);
    EXPECT_EQ(camera->GetPathIndex(), 0);
    for (int32_t i = 0; i < 20; ++i)
        m_cut->Update(0.1f);
    EXPECT_EQ(camera->GetPathIndex(), 1) << "the second track took over";
    // Three seconds in, the second track has run for a little under one second at 50 units a
    // second; the wide tolerance leaves room for the frames around the change of track.
    EXPECT_NEAR(m_view->GetCameraMatrix().m[3][2], 40.0f, 6.0f);
    EXPECT_FLOAT_EQ(m_view->GetFieldOfView(), 0.6f);
    EXPECT_TRUE(m_done.empty());

    const int32_t more = RunCut(0.1f);
    // Two tracks of 2 s, plus the update that finds the time used up.
    EXPECT_NEAR(static_cast<float>(30 + more) * 0.1f, 4.1f, 0.25f);
    ASSERT_EQ(m_done.size(), 1u);
    EXPECT_EQ(m_done[0].behavior, m_cut);
    EXPECT_EQ(m_done[0].restore, 1);
    // "Start" carries no blend of its own, so the done message names no blend and the rate 0.3.
    EXPECT_EQ(m_done[0].type, CameraBlendNone);
    EXPECT_FLOAT_EQ(m_done[0].rate, 0.3f);
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 1) << "the manager restored the fixed camera";
    EXPECT_EQ(m_stopped, std::vector<EntityHandle*>{HandleOf(camera)});
}

TEST_F(CameraCutTest, CutsWithoutAPathLastTheirDuration)
{
    CameraEntityData data;
    data.m_maximumFov = 0.9f;
    data.m_minimumFov = 0.4f;
    CameraEntity* camera = Camera(data, "Still", At(3.0f, 4.0f, 5.0f));
    struct Case
    {
        const char* what;
        std::function<void()> start;
        int32_t updates;
    };
    // With steps of 0.1 s a cut takes duration / 0.1 updates and one more that finds the time used
    // up: no duration gives 1, one second gives 11 and half a second gives 6.
    const std::vector<Case> cases = {
        {"Start ends on the first update", [&] { Send(camera, "Start", {1}); }, 1},
        {"StartBlended runs a second",
         [&] {
             Send(camera, "StartBlended", {1, CameraBlendNone}, {0.3f});
         },
         11},
        {"with a duration",
         [&] {
             // Packed by hand, because the duration stands ahead of the integers, which Send
             // cannot write. The order is handle, duration, restore flag, blend type, rate.
             alignas(4) uint8_t block[256] = {};
             EventArgsWriter writer(block, sizeof(block));
             EventArgs::PackPointer(writer, HandleOf(camera));
             EventArgs::PackFloat(writer, 0.5f);
             EventArgs::PackInt(writer, 1);
             EventArgs::PackInt(writer, CameraBlendNone);
             EventArgs::PackFloat(writer, 0.3f);
             camera->GetChannel()->SendEvent("StartBlendedWithDuration", block, sizeof(block));
         },
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_manager->ActivateBehavior(1);
        m_stopped.clear();
        c.start();
        ASSERT_EQ(m_manager->GetCurrentBehavior(), 4);
        EXPECT_EQ(RunCut(0.1f), c.updates);
        EXPECT_EQ(m_stopped.size(), 1u);
    }
    // The still camera places the view at its own matrix with its maximum field of view.
    m_manager->ActivateBehavior(1);
    // A cut begun by "Start" would be over after the single update checked here, so the one-second
    // form is used.
    Send(camera, "StartBlended", {1, CameraBlendNone}, {0.3f});
    m_cut->Update(0.1f);
    EXPECT_FLOAT_EQ(m_view->GetCameraMatrix().m[3][1], 4.0f);
    EXPECT_FLOAT_EQ(m_view->GetFieldOfView(), 0.9f);
}

TEST_F(CameraCutTest, AnOpenEndedCutRunsUntilItsOwnEndOrStop)
{
    CameraEntityData data;
    CameraEntity* camera = Camera(data, "Open");
    CameraEntityData otherData;
    // A second camera that does exist, so its name in the end event is a valid one and must still
    // not stop the cut.
    Camera(otherData, "Other");
    m_manager->ActivateBehavior(1);

    alignas(4) uint8_t block[256] = {};
    auto endCut = [&](const char* name) {
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackString(writer, name);
        CameraBehaviorEntityChannel::Get()->SendEvent("EndCameraCut", block, sizeof(block));
    };

    m_cut->Configure("Open", CameraCutBehavior::NoTimeLimit, true, CameraBlendLinear, 2.0f);
    m_manager->SetCurrentBehavior(4, true, CameraBlendNone, 0.3f);
    // Fifty seconds pass without an end, so the limit constant really switches the timer off.
    for (int32_t i = 0; i < 100; ++i)
        m_cut->Update(0.5f);
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 4);
    endCut("Other");
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 4) << "another camera's name is ignored";
    // Camera names are compared without regard to case.
    endCut("oPEN");
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 1);
    // "Stopped" went at once, not queued.
    EXPECT_EQ(m_stopped, std::vector<EntityHandle*>{HandleOf(camera)});
    ASSERT_EQ(m_done.size(), 1u);
    // The exit blend given to Configure travels in the done message.
    EXPECT_EQ(m_done[0].type, CameraBlendLinear);
    EXPECT_FLOAT_EQ(m_done[0].rate, 2.0f);

    // "Stop" on any camera entity ends the cut and queues "Stopped" on the cut's camera.
    m_stopped.clear();
    m_cut->Configure("Open", CameraCutBehavior::NoTimeLimit, true, CameraBlendNone, 0.3f);
    m_manager->SetCurrentBehavior(4, true, CameraBlendNone, 0.3f);
    Send(camera, "Stop", {});
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 1);
    // This way of ending queues "Stopped", unlike the named end event above, so the queue must be
    // flushed before the check.
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(m_stopped, std::vector<EntityHandle*>{HandleOf(camera)});
}

TEST_F(CameraCutTest, ElapsedTimeStandsStillInDebugTicks)
{
    CameraEntityData data;
    Camera(data, "Shot");
    m_cut->Configure("Shot", 1.0f, true, CameraBlendNone, 0.3f);
    m_manager->SetCurrentBehavior(4, true, CameraBlendNone, 0.3f);
    // Three seconds of Tick against a duration of one: if Tick counted time, the cut would be
    // over. Update does count it.
    for (int32_t i = 0; i < 30; ++i)
        m_cut->Tick(0.1f);
    EXPECT_FLOAT_EQ(m_cut->GetElapsed(), 0.0f);
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 4);
    m_cut->Update(0.5f);
    EXPECT_FLOAT_EQ(m_cut->GetElapsed(), 0.5f);
}

TEST_F(CameraCutTest, ASplineCutLastsItsArcAtTheSplineSpeed)
{
    CameraEntityData data;
    data.m_splineType = CameraEntity::SplineControlPoints;
    data.m_spline.Resize(7);
    // Points 1 and 4 are the ends of the path, 80 units apart. With the speed left as constructed
    // the cut lasts 2 s, which means 40 units a second.
    data.m_spline.GetPoints()[1] = Vector(0.0f, 0.0f, 0.0f, 1.0f);
    data.m_spline.GetPoints()[4] = Vector(80.0f, 0.0f, 0.0f, 1.0f);
    CameraEntity* camera = Camera(data, "Rail");
    EXPECT_FLOAT_EQ(CameraCutBehavior::PathDuration(*camera), 2.0f);
    m_manager->ActivateBehavior(1);
    Send(camera, "Start", {1});
    m_cut->Update(0.5f);
    EXPECT_NEAR(m_view->GetCameraMatrix().m[3][0], 0.0f, 1e-4f);
    m_cut->Update(0.5f);
    // A quarter of the time, half the way: the samples run as sample count x the share of
    // the time, so the last anchor is reached at half time.
    EXPECT_NEAR(m_view->GetCameraMatrix().m[3][0], 40.0f, 1e-3f);
    // Two updates have already run. Four steps of 0.5 s use up the 2 s and the fifth update ends
    // the cut.
    EXPECT_EQ(RunCut(0.5f), 3);
}

TEST_F(CameraCutTest, WithoutALookAtEntityTheCameraLooksAtItsOwnOffsetWithItsWidestView)
{
    CameraEntityData data;
    data.m_lookAtTarget = 1;
    // With no entity, the offset counts from the camera's own place, so the view points straight
    // along x. Read as a world point it would tilt the view down from y 5, and the look's x would
    // be about 0.89 instead of 1.
    data.m_targetLookOffset = Vector(10.0f, 0.0f, 0.0f, 0.0f);
    data.m_maximumFov = 1.2f;
    data.m_minimumFov = 0.4f;
    data.m_maximumFovDistance = 100.0f;
    data.m_minimumFovDistance = 10.0f;
    CameraEntity* camera = Camera(data, "Watcher", At(0.0f, 5.0f, 0.0f));
    m_manager->ActivateBehavior(1);
    Send(camera, "StartBlended", {1, CameraBlendNone}, {0.3f});
    m_cut->Update(0.1f);
    EXPECT_NEAR(m_view->GetCameraMatrix().m[2][0], 1.0f, 1e-5f);
    // Without an entity there is no distance to measure, so the maximum applies and the distance
    // range goes unused.
    EXPECT_FLOAT_EQ(m_view->GetFieldOfView(), 1.2f);
    EXPECT_TRUE(m_started.empty());
}

TEST_F(CameraCutTest, ALookAtEntityIsFollowedThroughTheFilterAndSetsTheDistanceFieldOfView)
{
    CameraEntityData data;
    data.m_lookAtTarget = 1;
    data.m_targetLookOffset = Vector(0.0f, 2.0f, 0.0f, 0.0f);
    data.m_maximumFov = 1.2f;
    data.m_minimumFov = 0.4f;
    data.m_maximumFovDistance = 100.0f;
    data.m_minimumFovDistance = 20.0f;
    Camera(data, "Watcher");
    CameraEntityData targetData;
    CameraEntity* target = Camera(targetData, "Ship", At(60.0f, 0.0f, 0.0f));
    m_manager->ActivateBehavior(1);
    m_cut->Configure("Watcher", 5.0f, true, CameraBlendNone, 0.3f);
    // Given before the switch, so that the look-at filter starts on the ship and the first update
    // already faces it instead of easing towards it.
    m_cut->SetLookAtEntity(HandleOf(target));
    m_manager->SetCurrentBehavior(4, true, CameraBlendNone, 0.3f);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(m_started.size(), 1u);
    m_cut->Update(0.1f);
    // Seeded on the ship's offset point: looking at (60, 2, 0).
    EXPECT_NEAR(m_view->GetCameraMatrix().m[2][0], 60.0f / std::sqrt(3604.0f), 1e-4f);
    EXPECT_NEAR(m_view->GetFieldOfView(), 0.4f + (100.0f - 60.0f) / 80.0f * 0.8f, 1e-5f);

    struct Fov
    {
        float distance;
        float expected;
    };
    // The field of view narrows from 1.2 at distance 20 to 0.4 at 100 and is clamped outside that
    // range; 60 is the middle and gives 0.8. The two points also differ by 50 in y, so an exact
    // 0.8 shows that height does not count towards the distance.
    const Fov cases[] = {{100.0f, 0.4f}, {150.0f, 0.4f}, {20.0f, 1.2f}, {5.0f, 1.2f}, {60.0f, 0.8f}};
    for (const Fov& c : cases)
        EXPECT_NEAR(m_cut->GetDistanceFOV(Vector::ZeroVector, Vector(0.0f, 50.0f, c.distance, 0.0f)), c.expected, 1e-5f)
            << c.distance;
}

TEST_F(CameraCutTest, DoCameraCutSkipsTheFreeCameraAndPlacesTheShotOtherwise)
{
    CameraEntityData data;
    CameraEntity* camera = Camera(data, "Scripted");
    EntityData targetData;
    EntityHandle* target = HandleOf(Place<LoggingEntity>(targetData, "Ship"));
    Matrix placed = At(9.0f, 9.0f, 9.0f);

    // While slot 0 is current, the call must do nothing at all: no switch, and the shot is not
    // moved to the given matrix.
    m_manager->ActivateBehavior(0);
    ScriptGlobals::DoCameraCut(HandleOf(m_manager), "Scripted", target, CameraBlendNone, 0.0f, CameraBlendLinear, 1.0f,
                               3.0f, true, true, &placed);
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 0);
    EXPECT_FLOAT_EQ(camera->GetWorld().m[3][0], 0.0f);

    m_manager->ActivateBehavior(1);
    // The first blend leads into the cut and becomes the cut behaviour's own; the second is stored
    // for its end. Hence Filtered from GetBlendType and Linear from GetExitBlendType.
    ScriptGlobals::DoCameraCut(HandleOf(m_manager), "Scripted", target, CameraBlendFiltered, 0.5f, CameraBlendLinear,
                               1.0f, 3.0f, true, false, &placed);
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 4);
    EXPECT_FLOAT_EQ(camera->GetWorld().m[3][0], 9.0f);
    EXPECT_EQ(m_cut->GetLookAtEntity(), target);
    EXPECT_FLOAT_EQ(m_cut->GetDuration(), 3.0f);
    EXPECT_EQ(m_cut->GetExitBlendType(), CameraBlendLinear);
    EXPECT_EQ(m_cut->GetBlendType(), CameraBlendFiltered);

    // Without a matrix the shot takes the first viewport's camera.
    m_view->SetCameraMatrix(At(-4.0f, 0.0f, 0.0f));
    m_manager->ActivateBehavior(1);
    ScriptGlobals::DoCameraCut(HandleOf(m_manager), "Scripted", nullptr, CameraBlendNone, 0.0f, CameraBlendNone, 0.0f,
                               3.0f, true, true, nullptr);
    EXPECT_FLOAT_EQ(camera->GetWorld().m[3][0], -4.0f);
}

TEST_F(CameraCutTest, TheRecordReadsItsFieldsAndPutsTheSplineInWorldSpace)
{
    DocumentWriter doc("Scene");
    EntityDataBlock block;
    block.name = "Shot";
    // The last row holds the translation, so the entity stands at x 100.
    block.worldMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
    auto parts = AddEntityRecord(doc, doc.Root(), "Shot", {CameraEntityData::TypeName}, block);
    doc.AddSingle(parts[0], "MaximumFOV", 90.0f);
    doc.AddSingle(parts[0], "MinimumFOV", 30.0f);
    doc.AddBoolean(parts[0], "LookAtTarget", true);
    doc.AddVector3(parts[0], "TargetLookOffset", 1.0f, 2.0f, 3.0f);
    doc.AddSingle(parts[0], "MinimumFOVDistance", 7.0f);
    doc.AddInt32(parts[0], "SplineType", 1);
    auto spline = doc.AddObject(parts[0], "Spline", "JX.Data.Common.Spline");
    doc.AddVector3Array(spline, "Vertices", {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0});
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Shot"));
    CameraEntityData data;
    data.Read(loaded.doc);
    // The record holds degrees and the struct radians: 90 becomes 1.5707961 and 30 becomes
    // 0.5235987.
    EXPECT_NEAR(data.m_maximumFov, 1.5707961f, 1e-6f);
    EXPECT_NEAR(data.m_minimumFov, 0.5235987f, 1e-6f);
    EXPECT_EQ(data.m_lookAtTarget, 1u);
    EXPECT_FLOAT_EQ(data.m_targetLookOffset.z, 3.0f);
    EXPECT_FLOAT_EQ(data.m_minimumFovDistance, 7.0f);
    // The record has no field for this one, so it reads as 0.
    EXPECT_FLOAT_EQ(data.m_maximumFovDistance, 0.0f);
    ASSERT_EQ(data.m_spline.GetCount(), 4);
    // The vertex (1, 0, 0) is moved by the entity's 100 along x.
    EXPECT_FLOAT_EQ(data.m_spline.GetPoints()[1].x, 101.0f);

    // Another spline type leaves the points alone.
    DocumentWriter plain("Scene");
    auto plainParts = AddEntityRecord(plain, plain.Root(), "Shot", {CameraEntityData::TypeName}, block);
    plain.AddInt32(plainParts[0], "SplineType", 2);
    auto ignored = plain.AddObject(plainParts[0], "Spline", "JX.Data.Common.Spline");
    plain.AddVector3Array(ignored, "Vertices", {0, 0, 0});
    LoadedRecord loadedPlain(plain);
    ASSERT_TRUE(loadedPlain.Select("Shot"));
    CameraEntityData tracks;
    tracks.Read(loadedPlain.doc);
    EXPECT_EQ(tracks.m_spline.GetCount(), 0);
    EXPECT_TRUE(tracks.m_cameraPaths.empty());
}

} // namespace
