/*
 * Exercises the entities that steer cameras from volumes in a scene: a spline path that takes over
 * the fly cameras, a trigger that switches the current behaviour, and a region that names a
 * camera. The fixture places an entity, then moves a small sphere body or the fixed camera's
 * phantom into its volume. A Tick makes the entity look at what is inside, and flushing the event
 * queue delivers the entries and exits to the recording handlers, so the checks follow that order.
 * Player kinds come from a map installed as a service for one test. The record test stands apart:
 * it writes documents and reads them back.
 */
#include "CameraTestFixture.h"

#include "characters/cameras/CameraSplineEntity.h"
#include "characters/cameras/CameraTriggerEntity.h"
#include "characters/cameras/FlyCameraBehavior.h"
#include "core/Registry.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventSystem.h"
#include "engine/services/ServiceTable.h"
#include "physics/CollisionLayers.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"
#include "script/ScriptCamera.h"
#include "support/EntityRecordWriter.h"

#include <map>
#include <string>
#include <vector>

namespace {

// The same dimension on x, y and z; whatever else Volume holds keeps its default.
Volume Box(float size)
{
    Volume volume;
    volume.m_shape = ShapeBox;
    volume.m_dimensions = Vector(size, size, size, 0.0f);
    return volume;
}

// Stands for the characters: a catalogued type under the character record's name.
EntityTypeFactory& CharacterStandIn()
{
    // A function static, so there is one object for the whole process and its address can serve as
    // the type's identity in Walker::IsA.
    static EntityTypeFactory type("JX.Data.Level.CharacterEntityData", "CharacterStandIn",
                                  EntityTypeFactory::Stage::IdentityOnly);
    return type;
}

// A character whose body is a small sphere carrying its handle.
class Walker final : public Entity {
public:
    ~Walker() override { m_body.Destroy(); }
    // Answers for this one type and does not ask the base class, so a query for another type,
    // Entity's own included, gives false.
    bool IsA(const EntityTypeFactory* type) const override { return type == &CharacterStandIn(); }
    // The first call creates the body and binds its owner; later calls move that same body and
    // ignore the handle they are given.
    void Place(EntityHandle* own, const Vector& position)
    {
        if (m_body.GetPhantom() == nullptr) {
            m_body.Create();
            m_body.SetOwner(own);
        }
        m_body.MoveTo(position);
    }
    CameraPhantom m_body;
};

// Keyed by entity address. A character that was never entered reads as kind 0, without an entry
// being added. The tests enter 1 for a human and 2 for an AI character.
class Kinds final : public PlayerKindSource {
public:
    int32_t GetPlayerKind(const Entity& character) const override
    {
        auto found = m_kinds.find(&character);
        return found != m_kinds.end() ? found->second : 0;
    }
    std::map<const Entity*, int32_t> m_kinds;
};

class CameraVolumesTest : public CameraTest {
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        // Called for its side effect: the static type is constructed before a trigger has to deal
        // with characters.
        CharacterStandIn();
        // The service table gets a pointer to a fixture member, so TearDown has to take it out
        // again before the fixture is destroyed.
        InstallService(&ServiceTable::m_playerKinds, &m_kinds);
        TriggerEntityChannel::Instance()->GetChannel()->Subscribe("Entered", this, &CameraVolumesTest::OnEntered);
        TriggerEntityChannel::Instance()->GetChannel()->Subscribe("Exited", this, &CameraVolumesTest::OnExited);
        // Has to follow the base SetUp, which makes the slots available. The Fixed slot holds a
        // FlyCameraBehavior, hence the static cast.
        m_fixed = static_cast<FlyCameraBehavior*>(Slot(CameraType::Fixed));
        // Script globals outlive a test, so both are put to known values here and again in
        // TearDown; -1 is no behaviour index that these tests switch to.
        ScriptGlobals::SetTriggerLock(false);
        ScriptGlobals::SetLastCameraTriggerBehavior(-1);
    }
    void TearDown() override
    {
        InstallService(&ServiceTable::m_playerKinds, nullptr);
        ScriptGlobals::SetTriggerLock(false);
        ScriptGlobals::SetLastCameraTriggerBehavior(-1);
        // Runs before the base TearDown, so that the entities let go of cameras and volumes while
        // those still exist.
        for (Entity* entity : m_uninitialize)
            entity->Uninitialize();
        CameraTest::TearDown();
    }

    // Both handlers just record the pair, trigger first. The lists grow until a test clears them,
    // so a count covers everything since the last clear.
    void OnEntered(EntityHandle* trigger, EntityHandle* entity) { m_entered.emplace_back(trigger, entity); }
    void OnExited(EntityHandle* trigger, EntityHandle* entity) { m_exited.emplace_back(trigger, entity); }

    // A spline of anchors at x = 0, 200, 400, ... (control points 3k + 1), triggers at the
    // origin and at x = 1000.
    CameraSplineEntity* Spline(int32_t controlPoints)
    {
        CameraSplineEntityData data;
        data.m_spline.Resize(controlPoints);
        // Integer division puts three control points on each anchor's place. With 12 points,
        // indices 0 to 2 lie at x = 0, 3 to 5 at 200, 6 to 8 at 400 and 9 to 11 at 600, and the
        // anchors are indices 1, 4, 7 and 10.
        for (int32_t i = 0; i < controlPoints; ++i)
            data.m_spline.GetPoints()[i] = Vector(200.0f * static_cast<float>(i / 3), 0.0f, 0.0f, 1.0f);
        data.m_enterTriggers[0].m_volume = Box(10.0f);
        data.m_enterTriggers[1].m_volume = Box(10.0f);
        // Well past the last anchor of a 12-point spline at x = 600, so a camera here can only
        // have entered the second trigger.
        data.m_enterTriggers[1].m_matrix = At(1000.0f, 0.0f, 0.0f);
        data.m_breakDistance = 3.0f;
        auto* spline = Place<CameraSplineEntity>(data, "Spline");
        m_uninitialize.push_back(spline);
        return spline;
    }

    Walker* AddWalker(const char* name, int32_t kind, const Vector& at)
    {
        EntityData data;
        Walker* walker = Place<Walker>(data, name);
        // The kind is known before the body appears in the world, so a Tick cannot find the walker
        // while it still reads as kind 0.
        m_kinds.m_kinds[walker] = kind;
        walker->Place(HandleOf(walker), at);
        return walker;
    }

    // The behaviour is a manager index: 0 is the Fly slot and 1 the Fixed slot in these tests. The
    // blend type and rate are chosen so that a test can recognise them on the slot after a switch.
    CameraTriggerEntity* Trigger(int32_t behavior, int32_t filter = 0)
    {
        CameraTriggerEntityData data;
        data.m_volume = Box(10.0f);
        data.m_transitionToBehavior = behavior;
        data.m_playerTypeFilter = filter;
        data.m_blendType = CameraBlendLinear;
        data.m_blendRate = 2.0f;
        data.m_resetToDefault = 1;
        auto* trigger = Place<CameraTriggerEntity>(data, "CameraTrigger");
        m_uninitialize.push_back(trigger);
        return trigger;
    }

    // The fixed camera current at the point, its phantom bound to the manager.
    void FixedCameraAt(const Vector& at)
    {
        // The order matters: the view is placed before the behaviour becomes current, the phantom
        // gets its owner next, and the update of zero seconds runs last to bring the phantom along
        // without any time passing.
        m_view->SetCameraMatrix(At(at.x, at.y, at.z));
        m_manager->ActivateBehavior(1);
        m_fixed->BindPhantomOwner();
        m_fixed->Update(0.0f);
    }

    Kinds m_kinds;
    FlyCameraBehavior* m_fixed = nullptr;
    // Entities that TearDown still has to uninitialize. A test that does so itself must take the
    // entity off this list, or it would be uninitialized twice.
    std::vector<Entity*> m_uninitialize;
    std::vector<std::pair<EntityHandle*, EntityHandle*>> m_entered;
    std::vector<std::pair<EntityHandle*, EntityHandle*>> m_exited;
};

// Starts the path directly, without a trigger, and steps the fixed camera by 0.1 s, noting the
// frame and the camera's x each time the segment changes.
TEST_F(CameraVolumesTest, TheSplinePassesItsAnchorsAtItsSpeedAndFinishes)
{
    CameraSplineEntity* spline = Spline(12);
    EXPECT_EQ(spline->GetPath().GetAnchorCount(), 4);
    FixedCameraAt(Vector(0.0f, 50.0f, 0.0f, 0.0f));
    spline->StartPathing();
    ASSERT_TRUE(spline->IsPathing());
    // The path works as a modifier of the behaviours. It joins the Fixed and Fly slots but leaves
    // the Editor slot alone.
    EXPECT_TRUE(m_fixed->HasModifier(&spline->GetPath()));
    EXPECT_TRUE(Slot(CameraType::Fly)->HasModifier(&spline->GetPath()));
    EXPECT_FALSE(Slot(CameraType::Editor)->HasModifier(&spline->GetPath()));
    // Control point 4 is the second anchor: 4 / 3 is 1 in integers, so x is 200, one anchor ahead
    // of where the path starts.
    EXPECT_FLOAT_EQ(spline->GetPath().m_lookAtPoint.x, 200.0f) << "control point 4";
    EXPECT_FLOAT_EQ(spline->GetPath().m_breakDistanceSquared, 9.0f);

    std::vector<int32_t> segmentFrames;
    std::vector<float> anchorsPassed;
    int32_t lastSegment = 0;
    const Vector lookBefore = m_view->GetCameraMatrix().GetLook();
    // The limit of 200 frames just stops a path that never finishes from hanging the test; the
    // path is expected to end at frame 151.
    for (int32_t frame = 1; frame <= 200 && spline->GetPath().m_mode == RegionCameraPath::ModeFollow; ++frame) {
        m_fixed->Update(0.1f);
        // Checked on the first frame alone, since lookBefore is the starting look for that update
        // and no other.
        if (frame == 1) {
            // The look moves 2 % of the way to the look point per update.
            const Vector look = m_view->GetCameraMatrix().GetLook();
            const Vector toPoint = Vector::UnitX; // the anchor ahead, level with the path
            EXPECT_NEAR(look.x, Vector::Normalize(Vector::Lerp(lookBefore, toPoint, 0.02f)).x, 1e-4f);
        }
        // Finishing counts as a change too: the segment goes from 3 to 4 when the last anchor is
        // passed, which gives the fourth entry.
        if (spline->GetPath().m_segment != lastSegment) {
            lastSegment = spline->GetPath().m_segment;
            segmentFrames.push_back(frame);
            anchorsPassed.push_back(m_view->GetCameraMatrix().m[3][0]);
        }
    }
    // 198 of every 200 units at 40 a second: 5 s a segment; the last anchor to itself at once.
    EXPECT_EQ(segmentFrames, (std::vector<int32_t>{50, 100, 150, 151}));
    // Compared exactly, so the camera has to land on each anchor. At 4 units an update, 200 units
    // take 50 updates; the stretch from the last anchor to itself has no length and ends one
    // update later, again at 600.
    EXPECT_EQ(anchorsPassed, (std::vector<float>{200.0f, 400.0f, 600.0f, 600.0f}));
    // The field of view checked next is a single 2 % step, from 1.17635 to about 1.1668, although
    // 151 updates ran: the fixed camera writes its own value each time, so the easing does not add
    // up.
    EXPECT_EQ(spline->GetPath().m_mode, RegionCameraPath::ModeFinished);
    // Each update eases 2 % of the way from what the fixed camera wrote towards 40 degrees.
    EXPECT_NEAR(m_view->GetFieldOfView(), 1.17635f + (40.0f * 0.01745329f - 1.17635f) * 0.02f, 1e-5f);

    // The path finished inside the camera's update; the entity gets a Tick to take note of that
    // before IsPathing is checked.
    spline->Tick(0.1f);
    EXPECT_FALSE(spline->IsPathing());
    EXPECT_TRUE(m_fixed->HasModifier(&spline->GetPath())) << "the finished path stays where it does nothing";
    spline->StartPathing();
    EXPECT_EQ(spline->GetPath().m_segment, 0);
    EXPECT_EQ(spline->GetPath().m_mode, RegionCameraPath::ModeFollow);

    // Gone from every list when the entity goes.
    spline->Uninitialize();
    // The spline was the list's one entry and is already uninitialized, so TearDown must not meet
    // it again.
    m_uninitialize.clear();
    EXPECT_FALSE(m_fixed->HasModifier(&spline->GetPath()));
    EXPECT_FALSE(Slot(CameraType::Fly)->HasModifier(&spline->GetPath()));
}

// Goes through the conditions for a start one by one: a phantom with an owner, unlocked triggers,
// and no path already running.
TEST_F(CameraVolumesTest, TheMainCamerasPhantomStartsThePathOnceUntilItFinishes)
{
    CameraSplineEntity* spline = Spline(12);
    m_view->SetCameraMatrix(At(0.0f, 0.0f, 0.0f));
    m_manager->ActivateBehavior(0);
    // The camera stands in the first trigger at the origin, but BindPhantomOwner has not been
    // called for this slot, so the phantom names nobody.
    static_cast<FlyCameraBehavior*>(Slot(CameraType::Fly))->Update(0.0f);
    spline->Tick(0.1f);
    EXPECT_FALSE(spline->IsPathing()) << "a camera phantom without an owner starts nothing";

    FixedCameraAt(Vector(1000.0f, 0.0f, 0.0f, 0.0f));
    ScriptGlobals::SetTriggerLock(true);
    spline->Tick(0.1f);
    EXPECT_FALSE(spline->IsPathing()) << "locked triggers do not look";
    ScriptGlobals::SetTriggerLock(false);
    spline->Tick(0.1f);
    ASSERT_TRUE(spline->IsPathing());
    EXPECT_EQ(spline->GetTrigger(1).GetInside().GetSize(), 1);
    // A mark set by hand: a restart would put the segment back to 0, so finding 1 after the next
    // Tick shows that the running path was left alone.
    spline->GetPath().m_segment = 1;
    spline->Tick(0.1f);
    EXPECT_EQ(spline->GetPath().m_segment, 1) << "a second entry while pathing does nothing";
}

TEST_F(CameraVolumesTest, TheTriggerSwitchesTheCameraForTheLocalPlayerOnly)
{
    CameraTriggerEntity* trigger = Trigger(1);
    m_manager->ActivateBehavior(0);
    m_changes.clear();
    // Kind 2 still counts as inside and still raises the entered event; it is the camera switch
    // alone that depends on the kind.
    Walker* npc = AddWalker("Npc", 2, Vector(0.5f, 0.3f, 0.2f, 0.0f));
    trigger->Tick(0.1f);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 0) << "an AI character moves no camera";
    EXPECT_EQ(trigger->GetPhantom().GetInside().GetSize(), 1);
    EXPECT_EQ(m_entered, (std::vector<std::pair<EntityHandle*, EntityHandle*>>{{HandleOf(trigger), HandleOf(npc)}}));

    Walker* player = AddWalker("Player", 1, Vector(0.0f, 0.0f, 2.0f, 0.0f));
    trigger->Tick(0.1f);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 1);
    EXPECT_EQ(Slot(CameraType::Fixed)->GetBlendType(), CameraBlendLinear);
    EXPECT_FLOAT_EQ(Slot(CameraType::Fixed)->GetBlendRate(), 2.0f);
    EXPECT_EQ(ScriptGlobals::GetLastCameraTriggerBehavior(), 1);
    EXPECT_EQ(m_entered.size(), 2u);

    // Entering again while its behaviour is current changes nothing.
    m_changes.clear();
    // Far outside the box, so the next Tick sees the player leave and the later return is a fresh
    // entry.
    player->Place(HandleOf(player), Vector(500.0f, 0.0f, 0.0f, 0.0f));
    trigger->Tick(0.1f);
    m_manager->ActivateBehavior(0);
    // A marker that no switch here would write. Had the trigger acted on the second entry, it
    // would have stored its own behaviour, 1, in place of the 7.
    ScriptGlobals::SetLastCameraTriggerBehavior(7);
    m_manager->ActivateBehavior(1);
    player->Place(HandleOf(player), Vector(0.5f, 0.0f, 1.0f, 0.0f));
    trigger->Tick(0.1f);
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(ScriptGlobals::GetLastCameraTriggerBehavior(), 7);
    // The player's one departure; the AI character stays inside throughout.
    EXPECT_EQ(m_exited.size(), 1u);
}

TEST_F(CameraVolumesTest, TheTriggerTicksInARunningScene)
{
    CameraTriggerEntity* trigger = Trigger(1);
    m_manager->ActivateBehavior(0);
    AddWalker("Player", 1, Vector(0.5f, 0.3f, 0.2f, 0.0f));
    // The trigger's tick comes from the scene's update here, not from a direct call, so this fails
    // if the entity is not set to tick in a running scene.
    Advance(1.0 / 30.0);
    SceneManager::Instance().Update();
    EventSystem::Instance().FlushQueuedEvents();
    EXPECT_EQ(trigger->GetPhantom().GetInside().GetSize(), 1);
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 1);
    EXPECT_EQ(m_entered.size(), 1u);
}

TEST_F(CameraVolumesTest, TheTriggersFilterDecidesWhichEntriesAreRaised)
{
    struct Case
    {
        const char* what;
        int32_t filter;
        int32_t kind;
        bool raised;
    };
    // The order of the rows matters, because walkers of earlier cases stay at the same spot and
    // each new trigger meets them too. In the third case two AI walkers are already inside, but
    // the filter drops them, so the count is still 1. After a human had been added, a row with
    // filter 0 would count several.
    const Case cases[] = {
        {"any character", 0, 2, true},
        {"humans only, AI enters", 1, 2, false},
        {"humans only, human enters", 1, 1, true},
        {"models only, character enters", 6, 1, false},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraTriggerEntity* trigger = Trigger(0, c.filter);
        m_entered.clear();
        const std::string name = "Walker" + std::to_string(n++);
        AddWalker(name.c_str(), c.kind, Vector(0.5f, 0.3f, 0.2f, 0.0f));
        trigger->Tick(0.1f);
        EventSystem::Instance().FlushQueuedEvents();
        size_t raised = 0;
        // Counts the entries raised by this case's trigger and ignores those of any other.
        for (const auto& entry : m_entered)
            raised += entry.first == HandleOf(trigger) ? 1 : 0;
        EXPECT_EQ(raised, c.raised ? 1u : 0u);
        trigger->Uninitialize();
        // Already uninitialized, so it leaves the list and TearDown does not do it again.
        m_uninitialize.pop_back();
    }
    EXPECT_TRUE(CameraTriggerEntity().IsA(CameraTriggerEntity::TypeDescriptor()));
    EXPECT_FALSE(CameraTriggerEntity().IsA(CameraRegionEntity::TypeDescriptor()));
}

TEST_F(CameraVolumesTest, RecordsReadTheirFields)
{
    struct Behavior
    {
        const char* text;
        int32_t index;
    };
    // The names are matched with their case: "follow" is not "Follow". Such a name, like one that
    // is not a trigger's behaviour, reads as index 0.
    const Behavior behaviors[] = {{"Follow", 2}, {"Region", 3}, {"follow", 0}, {"Flight", 0}};
    for (const Behavior& b : behaviors) {
        DocumentWriter doc("Scene");
        EntityDataBlock block;
        // One part comes back for each type name, in the order given: parts[0] takes the camera
        // trigger's own fields and parts[1] those of the trigger type beneath it.
        auto parts =
            AddEntityRecord(doc, doc.Root(), "Trigger",
                            {CameraTriggerEntityData::TypeName, CameraTriggerEntityData::TriggerTypeName}, block);
        doc.AddEnum(parts[0], "TransitionToBehavior", b.text);
        doc.AddSingle(parts[0], "BlendRate", 0.75f);
        doc.AddEnum(parts[1], "PlayerTypeFilter", "Human");
        LoadedRecord loaded(doc);
        ASSERT_TRUE(loaded.Select("Trigger"));
        CameraTriggerEntityData data;
        data.Read(loaded.doc);
        EXPECT_EQ(data.m_transitionToBehavior, b.index) << b.text;
        EXPECT_FLOAT_EQ(data.m_blendRate, 0.75f);
        EXPECT_EQ(data.m_playerTypeFilter, 1);
        // The document has no blend type, so this is the value the record has without one.
        EXPECT_EQ(data.m_blendType, 0);
    }

    DocumentWriter doc("Scene");
    EntityDataBlock block;
    auto parts = AddEntityRecord(doc, doc.Root(), "Region", {CameraRegionEntityData::TypeName}, block);
    // The one field written to this record; the expectations after it, apart from the alignment
    // itself, check the defaults.
    doc.AddInt32(parts[0], "PrimaryAlignment", 4);
    LoadedRecord loaded(doc);
    ASSERT_TRUE(loaded.Select("Region"));
    CameraRegionEntityData region;
    region.Read(loaded.doc);
    EXPECT_EQ(region.m_primaryAlignment, 4);
    EXPECT_EQ(region.m_secondaryAlignment, 1);
    EXPECT_EQ(region.m_keepOldCameraMatrix, 1u);
    EXPECT_FLOAT_EQ(region.m_blendRate, 0.3f);
    EXPECT_EQ(region.m_volume.m_shape, Volume().m_shape) << "no Volume keeps the default";
    EXPECT_TRUE(region.m_camera.IsNull());

    DocumentWriter splineDoc("Scene");
    // Row by row, with the translation (0, 5, 0) in the last row. Reading moves the vertices by
    // it, so the second vertex (1, 0, 0) comes out with y = 5.
    block.worldMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
    auto splineParts =
        AddEntityRecord(splineDoc, splineDoc.Root(), "Spline", {CameraSplineEntityData::TypeName}, block);
    auto points = splineDoc.AddObject(splineParts[0], "Spline", "JX.Data.Common.Spline");
    splineDoc.AddVector3Array(points, "Vertices", {0, 0, 0, 1, 0, 0, 2, 0, 0});
    // The digit in the name is the array index: this fills entry 1, while entry 0 has no object in
    // the document and keeps zero dimensions.
    auto volume = splineDoc.AddObject(splineParts[0], "EnterTrigger1", "JX.Data.Common.TriggerVolume");
    auto inner = splineDoc.AddObject(volume, "Volume", "JX.Data.Common.Volume");
    splineDoc.AddVector3(inner, "Dimensions", 4.0f, 5.0f, 6.0f);
    splineDoc.AddSingle(splineParts[0], "BreakDistance", 12.0f);
    LoadedRecord loadedSpline(splineDoc);
    ASSERT_TRUE(loadedSpline.Select("Spline"));
    CameraSplineEntityData spline;
    spline.Read(loadedSpline.doc);
    ASSERT_EQ(spline.m_spline.GetCount(), 3);
    EXPECT_FLOAT_EQ(spline.m_spline.GetPoints()[1].y, 5.0f) << "in world space";
    EXPECT_FLOAT_EQ(spline.m_enterTriggers[1].m_volume.m_dimensions.y, 5.0f);
    EXPECT_FLOAT_EQ(spline.m_enterTriggers[0].m_volume.m_dimensions.y, 0.0f);
    EXPECT_FLOAT_EQ(spline.m_breakDistance, 12.0f);
}

TEST_F(CameraVolumesTest, TheRegionKeepsItsDataAndFindsItsCamera)
{
    EntityData cameraData;
    LoggingEntity* camera = Place<LoggingEntity>(cameraData, "RegionShot");
    CameraRegionEntityData data;
    // The record carries an ID, not a handle. The region looks it up in PostInitialize, so
    // GetCamera is null until then.
    data.m_camera = camera->GetEntityID();
    data.m_volume.m_dimensions = Vector(10.0f, 20.0f, 30.0f, 0.0f);
    data.m_primaryAlignment = 4;
    auto* region = Place<CameraRegionEntity>(data, "Region", At(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(region->GetCamera(), nullptr);
    region->PostInitialize(&data);
    EXPECT_EQ(region->GetCamera(), HandleOf(camera));
    EXPECT_FLOAT_EQ(region->GetDimensions().z, 30.0f);
    EXPECT_FLOAT_EQ(region->GetAlignmentPoint().z, 7.5f) << "-Z: half of half the depth, negated";
    Matrix world;
    EXPECT_FLOAT_EQ(region->GetWorldMatrix(world).m[3][2], 3.0f);
    // A proposed matrix waits for PostTickPhysics: x stays 1 until that call and is 9 afterwards.
    region->SetProposedWorldMatrix(At(9.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(region->GetWorldMatrix(world).m[3][0], 1.0f);
    region->PostTickPhysics();
    EXPECT_FLOAT_EQ(region->GetWorldMatrix(world).m[3][0], 9.0f);
    // Nothing is checked after this Tick; it has to run through with the setting on.
    GetRegistry().FindOrCreateValue("Camera", "RenderRegionBoxes")->SetBool(true);
    region->Tick(0.1f);
}

} // namespace
