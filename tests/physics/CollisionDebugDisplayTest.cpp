/*
 * Checks which collision shapes and contact points the debug display draws, and in what colour, by
 * reading back the commands it records instead of looking at a screen. Config switches decide what
 * is shown, so the tests turn them on and off between updates. Contacts reach the display as raw
 * event payloads or by direct calls, and shapes either through the physics world's update or
 * through DebugDrawShape. The display is a singleton and the switches are global, so the fixture
 * puts both back to their starting state around each test.
 */
#include "PhysicsTestFixture.h"

#include "engine/entity/StaticConfig.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "physics/CollisionDebugDisplay.h"
#include "physics/CollisionEntity.h"
#include "physics/CollisionEntityData.h"
#include "platform/physics/Shapes.h"

#include <cstring>

namespace {

using namespace physicstest;
namespace kit = platform::kit;
using Recording = RecordingCollisionDebugCommands;

void SetSwitch(const char* key, const char* name, bool on)
{
    const RegistryHandle* handle = StaticConfig::Find(key, name);
    // ASSERT returns from this helper only, not from the calling test. A misspelt switch name is
    // reported here and spares the dereference below, but the caller carries on with the switch
    // unchanged.
    ASSERT_NE(handle, nullptr) << name;
    handle->GetValue()->SetBool(on);
}

void SetCollisionSwitch(const char* name, bool on)
{
    SetSwitch("Debug\\Collision", name, on);
}

class CollisionDebugDisplayTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // Puts the switches at their defaults, which the tests rely on being off.
        StaticConfig::BindDefaults();
        // SendContact finds these channels by name and uses the result unchecked, so they and
        // their events have to exist before a test sends anything.
        EventChannel* models = EventSystem::Instance().CreateChannel("ModelEntityChannel", nullptr);
        models->AddEvent("OnCollisionDetected");
        EventChannel* characters = EventSystem::Instance().CreateChannel("CharacterEntityChannel", nullptr);
        characters->AddEvent("OnCharacterCollisionDetected");
        characters->AddEvent("OnModelCollisionDetected");
        // Drops the points and recording that an earlier test left in the singleton.
        CollisionDebugDisplay::ResetForTests();
    }

    void TearDown() override
    {
        // Entities are uninitialised and destroyed while the world and scene of the base fixture
        // still exist, so PhysicsTest::TearDown has to come last.
        for (auto& entity : m_collisions)
            entity->Uninitialize();
        m_collisions.clear();
        CollisionDebugDisplay::ResetForTests();
        // Undoes whatever the test changed in the config, such as the raised maximum distance, so
        // that it does not reach tests outside this fixture.
        StaticConfig::BindDefaults();
        PhysicsTest::TearDown();
    }

    // A collision entity with a box volume of the size at the position, in the scene.
    CollisionEntity* AddVolumeBox(const Vector& at, const Vector& size, CollisionLayer layer)
    {
        // The size is given in full extents, so a z of 6 is drawn as a half extent of 3. The
        // volume flag makes the entity build its shape from these dimensions, with no physics
        // asset involved.
        CollisionEntityData data;
        DynamicEntityID::MakeDynamic(data.m_id);
        data.m_useVolume = 1;
        data.m_volume.m_shape = ShapeBox;
        data.m_volume.m_dimensions = size;
        data.m_collisionLayer = layer;
        data.m_worldMatrix.SetTranslationFromVector(at);
        auto entity = std::make_unique<CollisionEntity>();
        entity->Initialize(data);
        // The id is registered before HandleOf is asked for the entity's handle, and the entity is
        // in the scene before PostInitialize runs.
        EntityHandle::Register(entity.get(), data.m_id);
        SceneManager::Instance().AddEntity(HandleOf(entity.get()));
        entity->PostInitialize(&data);
        m_collisions.push_back(std::move(entity));
        // The vector owns the entity through a unique_ptr, so the returned pointer stays good when
        // the vector grows, until TearDown clears it.
        return m_collisions.back().get();
    }

    // The wire boxes of the last update: colour selected before each, half extents and
    // translation.
    struct Box
    {
        uint32_t color;
        Vector half;
        Vector at;
    };
    // Rebuilds the colour of each box from the command stream, where colour is a state that lasts
    // until the next SetColor. For SetColor 5, WireBox, WireBox both boxes get 5; a box with no
    // SetColor before it gets 0.
    static std::vector<Box> BoxesDrawn()
    {
        std::vector<Box> boxes;
        const Recording& r = CollisionDebugDisplay::Instance().GetRecording();
        uint32_t color = 0;
        for (int32_t i = 0; i < r.GetCount(); ++i) {
            if (r.Get(i).m_kind == Recording::KindSetColor)
                color = r.Get(i).m_color;
            else if (r.Get(i).m_kind == Recording::KindWireBox)
                boxes.push_back(Box{color, r.Get(i).m_halfExtents, r.Get(i).m_matrix.GetTranslation()});
        }
        return boxes;
    }

    // Owns the entities made by AddVolumeBox until TearDown.
    std::vector<std::unique_ptr<CollisionEntity>> m_collisions;

    // A contact payload: two handle words, position, normal, distance, speed, body indices.
    static void SendContact(const char* channel, const char* event, const Vector& position, const Vector& normal,
                            uint32_t size = 56)
    {
        // The two handle words take bytes 0 to 7, the position 8 to 23 and the normal 24 to 39.
        // The remaining 16 bytes, for distance, speed and body indices, stay zero, as do the
        // handles.
        uint8_t block[56] = {};
        std::memcpy(block + 8, &position, sizeof(Vector));
        std::memcpy(block + 24, &normal, sizeof(Vector));
        // The size changes only the length that is announced; the buffer behind it is always the
        // full 56 bytes. A size of 20 therefore ends 12 bytes into the position.
        EventSystem::Instance().FindChannel(channel)->SendEvent(event, block, size);
    }

    // Lists the colours in the order they were selected, repeats included. As the point tests give
    // each point its own colour, this shows which points were drawn and in what order.
    static std::vector<uint32_t> ColorsSelected()
    {
        std::vector<uint32_t> colors;
        const RecordingCollisionDebugCommands& r = CollisionDebugDisplay::Instance().GetRecording();
        for (int32_t i = 0; i < r.GetCount(); ++i)
            if (r.Get(i).m_kind == RecordingCollisionDebugCommands::KindSetColor)
                colors.push_back(r.Get(i).m_color);
        return colors;
    }
};

TEST_F(CollisionDebugDisplayTest, EachLayerHasItsSwitchAndColour)
{
    struct LayerCase
    {
        // The layer number is signed and may lie outside 0 to 31: the cases -1 and 40 check that
        // such values get the fallback colour and count as not rendered. A null key and name mark
        // a layer that has no switch.
        int32_t layer;
        const char* key;
        const char* name;
        uint32_t color;
    };
    const char* collision = "Debug\\Collision";
    const LayerCase cases[] = {
        {1, collision, "RenderEnvironmentFixed", 0xFF00FF00},
        {2, collision, "RenderEnvironmentMovable", 0xFF00BE00},
        {3, collision, "RenderEnvironmentCritical", 0xFF64D200},
        {4, collision, "RenderEnvironmentDebris", 0xFF78BE00},
        {5, collision, "RenderTrigger", 0xFF0064C8},
        {6, collision, "RenderCharacterRagdoll", 0xFF00FF00},
        {7, collision, "RenderCharacterProxy", 0xFF0000FF},
        {8, collision, "RenderEnvironmentRaycast", 0xFFFF0000},
        {9, nullptr, nullptr, 0xFFB4B4B4},
        {10, collision, "RenderFoliage", 0xFF969600},
        {11, collision, "RenderUserRaycast", 0xFFFFFFFF},
        {12, collision, "RenderSearchPhantoms", 0xFFC832C8},
        {13, collision, "RenderProjectiles", 0xFFFF00FF},
        {14, "Debug\\CameraProxy", "RenderCameraProxy", 0xFFB4B4B4},
        {15, collision, "RenderCameraOnly", 0xFF00C800},
        {16, collision, "RenderAnimatedHierarchy", 0xFF0000C8},
        {17, nullptr, nullptr, 0xFFB4B4B4},
        {18, collision, "RenderAux1", 0xFFB4B4B4},
        {19, collision, "RenderAux2", 0xFFB4B4B4},
        {20, collision, "RenderCollisionVolumeLayer", 0xFFA52A2A},
        {21, collision, "RenderEnvironmentMovable", 0xFF00BE00},
        {22, collision, "RenderCharacterProxy", 0xFF0000FF},
        {23, nullptr, nullptr, 0xFFFFFFFF},
        {24, nullptr, nullptr, 0xFFB4B4B4},
        {25, nullptr, nullptr, 0xFFB4B4B4},
        {0, nullptr, nullptr, 0xFFB4B4B4},
        {31, nullptr, nullptr, 0xFFB4B4B4},
        {-1, nullptr, nullptr, 0xFFB4B4B4},
        {40, nullptr, nullptr, 0xFFB4B4B4},
    };
    for (const LayerCase& c : cases) {
        EXPECT_EQ(LayerDebugColour(c.layer), c.color) << "layer " << c.layer;
        EXPECT_FALSE(IsCollisionLayerRendered(c.layer)) << "layer " << c.layer << " is off by default";
        if (c.name == nullptr)
            continue;
        SetSwitch(c.key, c.name, true);
        EXPECT_TRUE(IsCollisionLayerRendered(c.layer)) << "layer " << c.layer;
        // The switch goes off again because some layers share one: 2 and 21 use
        // RenderEnvironmentMovable, 7 and 22 use RenderCharacterProxy. Left on after layer 2, it
        // would fail the off-by-default check of layer 21.
        SetSwitch(c.key, c.name, false);
    }

    // With every switch on, the layers without one stay off.
    for (const LayerCase& c : cases)
        if (c.name != nullptr)
            SetSwitch(c.key, c.name, true);
    // Layer 26 is checked here although it has no entry in the table above.
    for (int32_t layer : {0, 9, 17, 23, 24, 25, 26, 31})
        EXPECT_FALSE(IsCollisionLayerRendered(layer)) << "layer " << layer;
}

TEST_F(CollisionDebugDisplayTest, ContactEventsLeavePointsInTheirColourWhileSwitchedOn)
{
    CollisionDebugDisplay& display = CollisionDebugDisplay::Instance();
    const Vector at(1.0f, 2.0f, 3.0f, 1.0f);
    const Vector up(0.0f, 1.0f, 0.0f, 0.0f);

    // The switch is tested when the event arrives: this contact is dropped, not kept for later, so
    // the count below starts from zero.
    SendContact("ModelEntityChannel", "OnCollisionDetected", at, up);
    EXPECT_EQ(display.GetPointCount(), 0) << "recorded while switched off";

    SetCollisionSwitch("RenderContactPoints", true);
    SendContact("ModelEntityChannel", "OnCollisionDetected", at, up);
    // Position and normal are swapped against the first contact, so that the check of point 1
    // cannot pass on data taken from point 0. The payload is 52 bytes here, and that is still long
    // enough to be accepted.
    SendContact("CharacterEntityChannel", "OnCharacterCollisionDetected", up, at, 52);
    SendContact("CharacterEntityChannel", "OnModelCollisionDetected", at, at);
    SendContact("ModelEntityChannel", "OnCollisionDetected", at, up, 20); // too short to hold a point
    ASSERT_EQ(display.GetPointCount(), 3);
    // One colour for each kind of event, in the order sent: model contact, character contact, and
    // model contact reported by a character. The fourth contact was too short, so three points
    // remain.
    const uint32_t colors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(display.GetPoint(i).m_color, colors[i]);
        EXPECT_EQ(display.GetPoint(i).m_life, 1.0f);
    }
    // Compares the raw bytes, so the w component has to survive the payload as well.
    EXPECT_EQ(std::memcmp(&display.GetPoint(0).m_position, &at, sizeof(Vector)), 0);
    EXPECT_EQ(std::memcmp(&display.GetPoint(0).m_normal, &up, sizeof(Vector)), 0);
    EXPECT_EQ(std::memcmp(&display.GetPoint(1).m_position, &up, sizeof(Vector)), 0);

    // The display listens once, however often it is asked for.
    CollisionDebugDisplay::Instance();
    SendContact("ModelEntityChannel", "OnCollisionDetected", at, up);
    // One contact adds one point. Had the second Instance call subscribed again, this contact
    // would be recorded twice and the count would be 5.
    EXPECT_EQ(display.GetPointCount(), 4);
}

TEST_F(CollisionDebugDisplayTest, PointsLiveOneSecondOfSwitchedOnUpdates)
{
    CollisionDebugDisplay& display = CollisionDebugDisplay::Instance();
    SetCollisionSwitch("RenderContactPoints", true);
    const Vector at(0.0f, 0.0f, 0.0f, 1.0f);
    // The last argument is the colour. The small values 1, 2 and 3 serve as names for the points,
    // so that ColorsSelected can tell them apart.
    display.AddContactPoint(at, at, 1);

    // The steps of 0.5 and 0.25 are exact in binary, which lets the remaining life be compared
    // with ==.
    display.Update(0.5f);
    EXPECT_EQ(ColorsSelected(), (std::vector<uint32_t>{1}));
    display.AddContactPoint(at, at, 2);
    display.AddContactPoint(at, at, 3);

    // Switched off: nothing ages and nothing is selected.
    SetCollisionSwitch("RenderContactPoints", false);
    display.Update(5.0f);
    // The update still clears the recording while switched off, otherwise the colour 1 of the
    // previous update would show up here.
    EXPECT_TRUE(ColorsSelected().empty());
    ASSERT_EQ(display.GetPointCount(), 3);
    EXPECT_EQ(display.GetPoint(0).m_life, 0.5f);

    // The first point's second is up: the last one takes its place and ages in the same update.
    SetCollisionSwitch("RenderContactPoints", true);
    display.Update(0.5f);
    // Before this update the lives are 0.5, 1 and 1. Point 1 drops to 0 and is removed, point 3
    // moves into slot 0 and is aged and drawn there, then point 2 follows, hence the order 3, 2.
    // If the moved point were skipped, it would keep its full second and the life check below
    // would fail.
    EXPECT_EQ(ColorsSelected(), (std::vector<uint32_t>{3, 2}));
    ASSERT_EQ(display.GetPointCount(), 2);
    EXPECT_EQ(display.GetPoint(0).m_life, 0.5f);

    display.Update(0.25f);
    EXPECT_EQ(display.GetPointCount(), 2);
    display.Update(0.25f);
    // Both remaining points went from 0.5 to 0.25 in the update before and reach 0 in this one, so
    // they leave together and nothing is drawn for them.
    EXPECT_EQ(display.GetPointCount(), 0);
    EXPECT_TRUE(ColorsSelected().empty());
}

TEST_F(CollisionDebugDisplayTest, SwitchedLayersAreOutlinedWithinRangeOfTheCamera)
{
    ASSERT_NE(SceneManager::Instance().CreateViewport("Main"), nullptr);
    AddVolumeBox(Vector(10.0f, 0.0f, 0.0f, 1.0f), Vector(2.0f, 4.0f, 6.0f, 0.0f), CollisionLayers::EnvironmentFixed);
    // Differs from the first box in size and distance but shares its layer, so distance alone has
    // to keep it out.
    AddVolumeBox(Vector(301.0f, 0.0f, 0.0f, 1.0f), Vector(2.0f, 2.0f, 2.0f, 0.0f), CollisionLayers::EnvironmentFixed);
    AddStub("Crate", Vector(0.0f, 0.0f, 20.0f, 1.0f), BoxAsset(1, 1.0f, 0.5f), CollisionLayers::EnvironmentCritical);
    // Stays undrawn throughout, since the test turns on no switch for its layer.
    AddStub("NavMesh", Vector(0.0f, 0.0f, -20.0f, 1.0f), BoxAsset(2, 1.0f, 0.5f), CollisionLayers::EnvironmentNavMesh);
    for (const char* name : {"RenderCollision", "RenderEnvironmentFixed", "RenderEnvironmentCritical"})
        SetCollisionSwitch(name, true);

    struct Case
    {
        // Switch to turn off before this step's update, or null for the first step. Earlier steps
        // are not undone, so the effect adds up.
        const char* off;
        std::vector<uint32_t> colors;
    };
    // Each step switches one more thing off.
    const Case cases[] = {
        {nullptr, {0xFF00FF00, 0xFF64D200}},
        {"RenderEnvironmentFixed", {0xFF64D200}},
        {"RenderCollision", {}},
    };
    for (const Case& c : cases) {
        if (c.off != nullptr)
            SetCollisionSwitch(c.off, false);
        GetPhysicsWorldManager()->UpdateCollisionDebugDisplay(0.1f);
        const std::vector<Box> boxes = BoxesDrawn();
        // Checked before the loop, which indexes the expected colours by box. In the last step
        // RenderCollision is off while RenderEnvironmentCritical is still on, so the general
        // switch overrides those of the layers.
        ASSERT_EQ(boxes.size(), c.colors.size()) << (c.off != nullptr ? c.off : "all on");
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].color, c.colors[i]);
            // The colour tells which object a box belongs to, and so which size and place to
            // expect: the volume box is 6 deep, giving a half extent of 3, and the crate has half
            // extents of 0.5.
            if (boxes[i].color == 0xFF00FF00) {
                // The volume's box, at its place; 301 units off is out of range.
                EXPECT_EQ(boxes[i].half.z, 3.0f);
                EXPECT_EQ(boxes[i].at.x, 10.0f);
            } else {
                EXPECT_EQ(boxes[i].half.x, 0.5f);
                EXPECT_EQ(boxes[i].at.z, 20.0f);
            }
        }
    }

    // Within a longer reach the far box is drawn too.
    SetCollisionSwitch("RenderCollision", true);
    // The steps above left this switch and RenderCollision off. RenderEnvironmentCritical was
    // never turned off, so the crate is drawn again without further setup.
    SetCollisionSwitch("RenderEnvironmentFixed", true);
    StaticConfig::Find("Debug\\Collision", "RenderCollisionMaxDistance")->GetValue()->SetFloat(302.0f);
    GetPhysicsWorldManager()->UpdateCollisionDebugDisplay(0.1f);
    // The near box, the far box at 301, which is now inside 302, and the crate.
    EXPECT_EQ(BoxesDrawn().size(), 3u);
}

TEST_F(CollisionDebugDisplayTest, ContainersAndPlacedShapesDrawTheirBoxesInPlace)
{
    kit::BoxShape* box = kit::BoxShape::Create({1.0f, 2.0f, 3.0f, 0.0f}, 0.05f);
    kit::ConvexTranslateShape* moved = kit::ConvexTranslateShape::Create(box, {5.0f, 0.0f, 0.0f, 0.0f});
    kit::Transform turn;
    // Each row is where an axis ends up: x goes to -z and z goes to x, a quarter turn about y. The
    // y axis is left alone.
    turn.m_rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    turn.m_rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    turn.m_translation = {0.0f, 7.0f, 0.0f, 0.0f};
    kit::ConvexTransformShape* turned = kit::ConvexTransformShape::Create(box, turn);
    kit::SphereShape* sphere = kit::SphereShape::Create(1.0f);
    // The same box is used three times: directly, through a translation and through a full
    // transform.
    kit::Shape* children[] = {box, moved, turned, sphere};
    kit::ListShape* list = kit::ListShape::Create(children, 4);

    kit::Transform place;
    place.m_translation = {0.0f, 0.0f, 100.0f, 0.0f};
    DebugDrawShape(list, place);
    const std::vector<Box> boxes = BoxesDrawn();
    ASSERT_EQ(boxes.size(), 3u) << "the sphere draws no box";
    // Each child's own offset plus the 100 along z of the whole list: the second box sits at 5 +
    // 0, 0, 0 + 100.
    const float expected[3][3] = {{0.0f, 0.0f, 100.0f}, {5.0f, 0.0f, 100.0f}, {0.0f, 7.0f, 100.0f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes[i].half.y, 2.0f);
        EXPECT_EQ(boxes[i].at.x, expected[i][0]) << i;
        EXPECT_EQ(boxes[i].at.y, expected[i][1]) << i;
        EXPECT_EQ(boxes[i].at.z, expected[i][2]) << i;
    }
    const Recording& r = CollisionDebugDisplay::Instance().GetRecording();
    int32_t last = r.GetCount() - 1;
    // Searches from the end for the last box, because the sphere comes after it in the list and
    // leaves commands of its own.
    while (last >= 0 && r.Get(last).m_kind != Recording::KindWireBox)
        --last;
    ASSERT_GE(last, 0);
    // The turn is kept in the matrix, where row 0 has -1 in z, while the half extents stay those
    // of the unturned box.
    EXPECT_EQ(r.Get(last).m_matrix.m[0][2], -1.0f) << "the turned box keeps its turn";
    // Gives back the reference from each Create, containers first and the box they share last.
    for (kit::Shape* shape :
         {static_cast<kit::Shape*>(list), static_cast<kit::Shape*>(sphere), static_cast<kit::Shape*>(turned),
          static_cast<kit::Shape*>(moved), static_cast<kit::Shape*>(box)})
        shape->RemoveReference();
}

TEST_F(CollisionDebugDisplayTest, SpheresCapsulesCylindersAndMeshesDrawTheirOutlinesInPlace)
{
    // Placed 100 along z and turned a quarter about z (x goes to y).
    kit::Transform place;
    place.m_rows[0] = {0.0f, 1.0f, 0.0f, 0.0f};
    place.m_rows[1] = {-1.0f, 0.0f, 0.0f, 0.0f};
    place.m_translation = {0.0f, 0.0f, 100.0f, 0.0f};
    auto kinds = [] {
        std::vector<Recording::Command> commands;
        const Recording& r = CollisionDebugDisplay::Instance().GetRecording();
        for (int32_t i = 0; i < r.GetCount(); ++i)
            commands.push_back(r.Get(i));
        // Emptied after copying, so that the commands of the next shape start at index 0 and the
        // counts below are for one shape each.
        CollisionDebugDisplay::Instance().GetRecording().Clear();
        return commands;
    };
    auto near = [](const Vector& a, const Vector& b) { return Vector::Subtract(a, b).Length() < 1e-4f; };
    // Distance of p from the line through a and b: the part of p - a that lies along the axis is
    // taken away and the rest measured. For a point at 0.5, 2, 100 with the axis below, d is 0.5,
    // 3, 0; removing 3 along y leaves 0.5.
    auto distanceToAxis = [](const Vector& p, const Vector& a, const Vector& b) {
        const Vector axis = Vector::Normalize(Vector::Subtract(b, a));
        const Vector d = Vector::Subtract(p, a);
        const Vector across = Vector::Subtract(d, Vector::Scale(axis, Vector::Dot(d, axis)));
        return across.Length();
    };

    kit::SphereShape* sphere = kit::SphereShape::Create(2.0f);
    DebugDrawShape(sphere, place);
    std::vector<Recording::Command> drawn = kinds();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].m_kind, Recording::KindWireSphere);
    EXPECT_EQ(drawn[0].m_radius, 2.0f);
    EXPECT_TRUE(near(drawn[0].m_centre, MakeVector(0, 0, 100)));

    // Along x from -1 to 3 in the shape: along y from -1 to 3 once placed.
    const Vector a = MakeVector(0, -1, 100);
    const Vector b = MakeVector(0, 3, 100);
    kit::CapsuleShape* capsule = kit::CapsuleShape::Create({-1.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f, 0.0f}, 0.5f);
    DebugDrawShape(capsule, place);
    drawn = kinds();
    ASSERT_EQ(drawn.size(), 6u) << "a sphere at each end and four sides";
    EXPECT_EQ(drawn[0].m_kind, Recording::KindWireSphere);
    EXPECT_TRUE(near(drawn[0].m_centre, a));
    EXPECT_EQ(drawn[1].m_kind, Recording::KindWireSphere);
    EXPECT_TRUE(near(drawn[1].m_centre, b));
    EXPECT_EQ(drawn[1].m_radius, 0.5f);
    // The two spheres come first, then the sides. Each side runs from the first end to the second
    // and keeps the capsule's radius from the axis at both ends.
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(drawn[i].m_kind, Recording::KindLine);
        EXPECT_NEAR(drawn[i].m_centre.y, -1.0f, 1e-5f) << i;
        EXPECT_NEAR(drawn[i].m_end.y, 3.0f, 1e-5f) << i;
        EXPECT_NEAR(distanceToAxis(drawn[i].m_centre, a, b), 0.5f, 1e-5f) << i;
        EXPECT_NEAR(distanceToAxis(drawn[i].m_end, a, b), 0.5f, 1e-5f) << i;
    }

    kit::CylinderShape* cylinder =
        kit::CylinderShape::Create({-1.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f, 0.0f}, 1.5f, 0.05f);
    DebugDrawShape(cylinder, place);
    drawn = kinds();
    ASSERT_EQ(drawn.size(), 36u) << "a ring of 16 lines at each end and four sides";
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].m_kind, Recording::KindLine) << i;
        EXPECT_NEAR(distanceToAxis(drawn[i].m_centre, a, b), 1.5f, 1e-4f) << i;
        EXPECT_NEAR(distanceToAxis(drawn[i].m_end, a, b), 1.5f, 1e-4f) << i;
    }
    EXPECT_NEAR(drawn[0].m_centre.y, -1.0f, 1e-5f) << "the first ring at the first vertex";
    EXPECT_NEAR(drawn[16].m_centre.y, 3.0f, 1e-5f) << "the second at the second";
    EXPECT_TRUE(near(drawn[15].m_end, drawn[0].m_centre)) << "each ring closes";

    // Two triangles of a unit square: three edges each, corners placed.
    const float vertices[] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    kit::TriangleMeshShape* mesh = kit::TriangleMeshShape::Create(vertices, 4, indices, 2, 0.0f);
    ASSERT_NE(mesh, nullptr);
    DebugDrawShape(mesh, place);
    drawn = kinds();
    ASSERT_EQ(drawn.size(), 6u);
    // The corners in index order after placing: x becomes y and z gains 100, so 1, 0, 1 lands on
    // 0, 1, 101. The diagonal belongs to both triangles and is drawn twice, which makes six lines
    // instead of five.
    const Vector corners[] = {MakeVector(0, 0, 100), MakeVector(0, 1, 100), MakeVector(0, 1, 101),
                              MakeVector(0, 0, 100), MakeVector(0, 1, 101), MakeVector(0, 0, 101)};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(drawn[i].m_kind, Recording::KindLine);
        const size_t triangle = i / 3;
        EXPECT_TRUE(near(drawn[i].m_centre, corners[i])) << i;
        EXPECT_TRUE(near(drawn[i].m_end, corners[triangle * 3 + (i + 1) % 3])) << i;
    }

    for (kit::Shape* shape : {static_cast<kit::Shape*>(sphere), static_cast<kit::Shape*>(capsule),
                              static_cast<kit::Shape*>(cylinder), static_cast<kit::Shape*>(mesh)})
        shape->RemoveReference();
}

} // namespace
