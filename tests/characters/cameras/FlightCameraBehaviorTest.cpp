/*
 * Exercises the chase camera that follows a flying craft: its place behind the craft, the lag on
 * each axis, the tilt of its up vector, the pull towards the craft when something is in the way,
 * and the rear view. The fixture registers the behaviour for both flight slots and plays the local
 * player through two services. A typical test calls Follow, which sets the target, activates the
 * slot and uses up the snap frame, then moves the craft, updates the camera once per frame and
 * reads the view's matrix. The rear-view action is shared by the whole process, so each SetUp
 * resets it.
 */
#include "CameraTestFixture.h"

#include "anim/ModelEntity.h"
#include "anim/ModelEntityData.h"
#include "characters/cameras/CameraPlayerInput.h"
#include "characters/cameras/CameraTuningEntity.h"
#include "characters/cameras/FlightCameraBehavior.h"
#include "engine/entity/EntityHandle.h"
#include "engine/services/ServiceTable.h"
#include "input/InputActionRegistry.h"
#include "physics/CollisionLayers.h"
#include "platform/physics/Body.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/Shapes.h"
#include "platform/physics/World.h"
#include "render/ModelRenderInstance.h"
#include "script/ScriptWorldServices.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

namespace kit = platform::kit;

// The lag shares expected below, such as 1 - 4/30, are worked out for updates of this length.
constexpr float Frame = 1.0f / 30.0f;
constexpr float Pi = std::numbers::pi_v<float>;

// The rear-view action, alive for the whole process (the registry keeps it).
ScriptedAction& RearView()
{
    static ScriptedAction action(FlightCameraBehavior::RearViewAction);
    return action;
}

// The game's local player: its character and the input user of its player.
class LocalCraft final : public ScriptWorldServices, public CameraPlayerInput {
public:
    EntityHandle* GetLocalPlayerCharacter() const override { return m_craft; }
    // Answers for the local craft alone and gives -1 for anyone else, or when there is no craft. A
    // test can therefore take away the character or the user separately.
    int32_t GetInputUser(const Entity& character) const override
    {
        return m_craft != nullptr && &character == m_craft->GetEntity() ? m_user : -1;
    }

    EntityHandle* m_craft = nullptr;
    // Neither 0 nor -1, so a test that finds 2 in the action knows this number was really passed
    // on.
    int32_t m_user = 2;
};

// v in the frame of m's rotation rows.
Vector IntoFrame(const Matrix& m, const Vector& v)
{
    // Dot products with the rows undo the rotation, which holds because the rows are perpendicular
    // and of unit length. The translation of m plays no part.
    return Vector(Vector::Dot(v, m.GetRight()), Vector::Dot(v, m.GetUp()), Vector::Dot(v, m.GetLook()), 0.0f);
}

// Clears w, so that whatever a matrix row or a point carries there cannot enter a dot product.
Vector Rows3(const Vector& v)
{
    return Vector(v.x, v.y, v.z, 0.0f);
}

// Compares x, y and z; w is left out because points and directions differ in it.
void ExpectNear(const Vector& actual, const Vector& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

Matrix FlightCameraBehaviorPlaced(const Matrix& rotation, const Vector& position)
{
    Matrix m = rotation;
    m.SetTranslationFromVector(position);
    return m;
}

class FlightCameraTest : public CameraTest {
protected:
    void SetUp() override
    {
        // Before the base SetUp, since the slots are filled there and the factories must be known
        // by then.
        CameraBehaviorEntity::SetBehaviorFactory(CameraType::Flight, &FlightCameraBehavior::Create);
        CameraBehaviorEntity::SetBehaviorFactory(CameraType::FlightAI, &FlightCameraBehavior::Create);
        CameraTest::SetUp();
        InputActionRegistry::Instance().Initialize();
        InputActionRegistry::Instance().AddAction(&RearView());
        // The action keeps its state from test to test. With both records at -1, a test can tell
        // whether the camera asked for it at all.
        RearView().m_down = false;
        RearView().m_lastMask = RearView().m_lastUser = -1;
        // One object serves both interfaces. It is a fixture member, so TearDown withdraws both
        // pointers.
        InstallService(&ServiceTable::m_scriptWorld, &m_local);
        InstallService(&ServiceTable::m_cameraPlayerInput, &m_local);
        m_camera = static_cast<FlightCameraBehavior*>(Slot(CameraType::Flight));
    }

    void TearDown() override
    {
        InstallService(&ServiceTable::m_cameraPlayerInput, nullptr);
        InstallService(&ServiceTable::m_scriptWorld, nullptr);
        CameraTest::TearDown();
        // The reverse of SetUp: the factories are withdrawn last, after the base has taken the
        // slots down.
        CameraBehaviorEntity::SetBehaviorFactory(CameraType::Flight, nullptr);
        CameraBehaviorEntity::SetBehaviorFactory(CameraType::FlightAI, nullptr);
    }

    ModelEntity* AddModel(const char* name, bool collideWithCamera, const Matrix& world = Matrix::Identity)
    {
        ModelEntityData data;
        // Reset comes before the flag is set, or it would overwrite it.
        data.Reset();
        data.m_collideWithCamera = collideWithCamera ? 1 : 0;
        return Place<ModelEntity>(data, name, world);
    }

    // A fixed body of the shape owned by the entity.
    void AddBody(Entity* owner, kit::Shape* shape, const Vector& centre)
    {
        // Expects a freshly created shape and takes over the caller's reference to it, so the
        // shape must not be used after the call.
        kit::RigidBodyCinfo info;
        info.m_shape = shape;
        info.m_position = {centre.x, centre.y, centre.z, 0.0f};
        info.m_motionType = kit::MotionType::Fixed;
        info.m_collisionFilterInfo = CollisionLayers::EnvironmentCritical;
        kit::RigidBody* body = kit::RigidBody::Create(info);
        kit::PropertyValue value;
        // This property leads from a body back to its entity, and so to the model's flag that
        // decides whether the camera collides with it.
        value.SetPointer(HandleOf(owner));
        body->SetProperty(OwnerEntityProperty, value);
        GetPhysicsWorldManager()->GetWorld()->AddEntity(body);
        // The world now holds the body and the body holds the shape, so the references from
        // creation are given up; keeping them would leak both.
        body->RemoveReference();
        shape->RemoveReference();
    }

    // A model's slab, 10 thick and 100 wide across the z axis about x, whose face towards +z
    // is at nearZ.
    ModelEntity* AddWall(float x, float nearZ, bool collideWithCamera)
    {
        ModelEntity* wall = AddModel("Wall", collideWithCamera);
        // The half thickness is 5, so the centre lies 5 behind the face: a nearZ of -30 gives a
        // slab from z = -40 to z = -30.
        AddBody(wall, kit::BoxShape::Create({50.0f, 50.0f, 5.0f, 0.0f}, 0.0f), Vector(x, 0.0f, nearZ - 5.0f, 0.0f));
        return wall;
    }

    // The craft the local player flies, followed by the Flight camera.
    ModelEntity* AddCraft(const Matrix& world = Matrix::Identity)
    {
        ModelEntity* craft = AddModel("Craft", true, world);
        // A later call makes the new craft the local one; crafts from earlier calls stay in the
        // scene.
        m_local.m_craft = HandleOf(craft);
        return craft;
    }

    // The entity leaves the scene; its handle stays, naming nothing.
    static void Leave(Entity* entity)
    {
        // Removal needs the handle while it still names the entity, so the handle is cleared
        // second. Bodies from AddBody are not touched, which leaves a wall in the physics world
        // whose owner is gone.
        SceneManager::Instance().RemoveEntity(HandleOf(entity));
        EntityHandle::ClearHandle(entity->GetEntityID());
    }

    static void Move(ModelEntity* craft, const Matrix& world)
    {
        // Both matrices are set, so the craft's proposed place and its drawn place agree when the
        // camera updates.
        craft->SetProposedWorldMatrix(world);
        craft->GetRenderInstance()->SetWorldMatrix(world);
    }

    // Follows the craft from the Flight slot and runs the snap frame.
    void Follow(ModelEntity* craft)
    {
        // The target comes first because starting the behaviour places the view from it. The
        // asserts leave just this helper when they fail; the calling test carries on.
        m_camera->SetTarget(HandleOf(craft));
        ASSERT_EQ(m_manager->SetCurrentBehavior(static_cast<int32_t>(CameraType::Flight), true, CameraBlendNone, 0.3f),
                  1);
        m_camera->Update(Frame);
        ASSERT_FALSE(m_camera->IsSnapPending());
    }

    // The forward offset and field of view equal the untuned ones that the start test expects, so
    // tuned and untuned cases end up at the same chase place. The springs and the tolerance are
    // what a test varies.
    FlightCameraTuningEntity* AddTuning(const Vector& spring, float rotationalSpring, float tolerance)
    {
        FlightCameraTuningEntityData data;
        data.m_cameraOffset = Vector(0.0f, 10.0f, -50.0f, 1.0f);
        data.m_cameraOffsetAft = Vector(0.0f, 4.0f, 30.0f, 1.0f);
        data.m_fov = 1.04f;
        data.m_fovAft = 1.4f;
        data.m_cameraSpring = spring;
        data.m_rotationalSpring = rotationalSpring;
        data.m_rollTolerance = tolerance;
        auto* tuning = Place<FlightCameraTuningEntity>(data, "FlightTuning");
        // Replaces the slot's tuning; other tests pass null here to go back to the built-in
        // values.
        m_manager->SwitchTuningEntity(static_cast<int32_t>(CameraType::Flight), HandleOf(tuning));
        return tuning;
    }

    Matrix Camera() const { return m_view->GetCameraMatrix(); }

    LocalCraft m_local;
    FlightCameraBehavior* m_camera = nullptr;
};

// Checks that the two slots hold separate cameras, each with its own phantom in the physics world,
// and that Shutdown gives the phantom up.
TEST_F(FlightCameraTest, BothFlightSlotsHoldAChaseCameraWithItsOwnSphereOnTheCameraLayer)
{
    auto* ai = dynamic_cast<FlightCameraBehavior*>(Slot(CameraType::FlightAI));
    ASSERT_NE(m_camera, nullptr);
    ASSERT_NE(ai, nullptr);
    EXPECT_NE(static_cast<CameraBehavior*>(m_camera), static_cast<CameraBehavior*>(ai));
    for (FlightCameraBehavior* camera : {m_camera, ai}) {
        const kit::ShapePhantom* phantom = camera->GetPhantom().GetPhantom();
        ASSERT_NE(phantom, nullptr);
        EXPECT_EQ(phantom->GetCollisionFilterInfo(), 14u);
        EXPECT_NE(phantom->GetWorld(), nullptr);
        EXPECT_EQ(camera->GetView(), m_view);
        EXPECT_EQ(camera->GetTarget(), nullptr);
    }
    m_camera->Shutdown();
    EXPECT_EQ(m_camera->GetPhantom().GetPhantom(), nullptr);
}

TEST_F(FlightCameraTest, StartPlacesTheViewBehindTheCraftAndTheNextUpdateSnaps)
{
    // A quarter turn puts the craft's back along the x axis, so an offset applied in world axes
    // instead of the craft's would miss by a wide margin.
    const Matrix turn = Matrix::MakeRotationY(0.5f * Pi);
    ModelEntity* craft = AddCraft(FlightCameraBehaviorPlaced(turn, Vector(100.0f, 20.0f, 0.0f, 1.0f)));
    // The proposed matrix is what the updates follow; Start takes the committed one.
    craft->SetProposedWorldMatrix(FlightCameraBehaviorPlaced(turn, Vector(100.0f, 20.0f, 7.0f, 1.0f)));
    // A value unlike the tuned 1.04, so it shows who writes: Start replaces it, while the snap
    // frame further down leaves it as it is.
    m_view->SetFieldOfView(0.5f);
    m_camera->SetTarget(HandleOf(craft));
    EXPECT_EQ(m_camera->Start(true, CameraBlendNone, 0.0f), 1);

    const Vector behind = Matrix::TransformPoint(turn, Vector(0.0f, 10.0f, -50.0f, 1.0f));
    // The expected z has no 7 in it, which shows that Start used the committed matrix. After the
    // update the 7 appears, taken from the proposed one.
    ExpectNear(Camera().GetTranslation(), Vector(100.0f + behind.x, 30.0f, behind.z, 0.0f), 1e-3f, "start");
    ExpectNear(Camera().GetLook(), turn.GetLook(), 1e-6f, "start look");
    EXPECT_FLOAT_EQ(m_view->GetFieldOfView(), 1.04f);
    ExpectNear(m_camera->GetUp(), turn.GetUp(), 1e-6f, "up");
    EXPECT_TRUE(m_camera->IsSnapPending());

    m_view->SetFieldOfView(0.5f);
    m_camera->Update(Frame);
    ExpectNear(Camera().GetTranslation(), Vector(100.0f + behind.x, 30.0f, 7.0f + behind.z, 0.0f), 1e-3f, "snap");
    EXPECT_FLOAT_EQ(m_view->GetFieldOfView(), 0.5f) << "a snap frame leaves the view's field of view";
    // The snap also sets the tilt limit to the default roll tolerance at once, without the small
    // steps of later updates.
    EXPECT_FLOAT_EQ(m_camera->GetTiltLimit(), 0.7854f);
    EXPECT_FALSE(m_camera->IsSnapPending());
}

TEST_F(FlightCameraTest, WithoutATargetNothingHappensNotEvenTheBlend)
{
    m_view->SetCameraMatrix(At(1.0f, 2.0f, 3.0f));
    m_view->SetFieldOfView(0.5f);
    // Start reports 1 even with no target and leaves the view where it was.
    EXPECT_EQ(m_camera->Start(true, CameraBlendLinear, 2.0f), 1);
    // With a rate of 2 a linear blend would have moved in 0.1 s, so progress of 0 shows that the
    // update stopped before it. The snap stays pending until there is a target.
    m_camera->Update(0.1f);
    EXPECT_FLOAT_EQ(m_camera->GetBlendProgress(), 0.0f);
    ExpectNear(Camera().GetTranslation(), Vector(1.0f, 2.0f, 3.0f, 0.0f), 0.0f, "view");
    EXPECT_FLOAT_EQ(m_view->GetFieldOfView(), 0.5f);
    EXPECT_TRUE(m_camera->IsSnapPending());

    // A target whose entity is gone counts as none.
    ModelEntity* craft = AddCraft();
    m_camera->SetTarget(HandleOf(craft));
    // The camera still holds the handle, but it no longer leads to an entity, so the update has to
    // look through the handle each time and not just test it for null.
    Leave(craft);
    m_camera->Update(0.1f);
    EXPECT_FLOAT_EQ(m_camera->GetBlendProgress(), 0.0f);
}

// On each axis of the craft's frame the camera covers 1 - spring / 30 of what remains, and nothing
// from 30 upwards: a spring of 15 covers half, 27 a tenth and 45 none.
TEST_F(FlightCameraTest, TheChaseLagCoversItsShareOfTheWayPerAxisOfTheCraftsFrame)
{
    struct Case
    {
        const char* what;
        bool tuned;
        Vector spring;
        Vector share;
    };
    const Case cases[] = {
        {"default springs", false, Vector::ZeroVector, Vector(1.0f - 4.0f / 30.0f, 0.8f, 1.0f - 4.0f / 30.0f, 0.0f)},
        {"30 or more freezes an axis", true, Vector(30.0f, 45.0f, 0.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f, 0.0f)},
        {"tuned springs", true, Vector(15.0f, 3.0f, 27.0f, 0.0f), Vector(0.5f, 0.9f, 0.1f, 0.0f)},
    };
    const Matrix turn = Matrix::MakeRotationY(0.5f * Pi);
    // Different on each axis, so that swapped axes would show up in the result.
    const Vector step(3.0f, 6.0f, 9.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelEntity* craft = AddCraft(FlightCameraBehaviorPlaced(turn, Vector(100.0f, 0.0f, 0.0f, 1.0f)));
        if (c.tuned)
            AddTuning(c.spring, 4.0f, 0.7854f);
        else
            m_manager->SwitchTuningEntity(static_cast<int32_t>(CameraType::Flight), nullptr);
        Follow(craft);
        const Vector before = Camera().GetTranslation();
        // Two frames of the same step: the second starts from where the lag left the camera.
        Vector expected = Vector::ZeroVector;
        Vector remaining = step;
        Vector position(100.0f, 0.0f, 0.0f, 1.0f);
        // What the first frame leaves over is added to the second step. With a share of 0.5 and a
        // step of 3, the camera moves 1.5, then half of 1.5 + 3, which is 2.25, for 3.75 in all.
        for (int32_t frame = 0; frame < 2; ++frame) {
            position = Vector::Sum(position, Matrix::TransformPoint(turn, Vector(step.x, step.y, step.z, 0.0f)));
            // The position goes into a matrix as a translation, so w is put back to 1 after the
            // sum.
            position.w = 1.0f;
            Move(craft, FlightCameraBehaviorPlaced(turn, position));
            m_camera->Update(Frame);
            const Vector moved(remaining.x * c.share.x, remaining.y * c.share.y, remaining.z * c.share.z, 0.0f);
            expected = Vector::Sum(expected, moved);
            remaining = Vector::Sum(Vector::Subtract(remaining, moved), step);
            // Measured from the place after the snap and turned into the craft's frame, where the
            // shares apply.
            ExpectNear(IntoFrame(turn, Vector::Subtract(Camera().GetTranslation(), before)), expected, 2e-3f, "lag");
        }
        ExpectNear(Camera().GetLook(), turn.GetLook(), 1e-5f, "look");
        EXPECT_NEAR(m_view->GetFieldOfView(), 1.04f, 1e-6f);
    }
}

// The expected number is the angle left between the camera's up and the craft's after one update.
// A spring of 4 leaves 26/30 of the roll, so 0.3 becomes 0.26, and a roll of 1.0 with no spring is
// cut to the limit of 0.7854.
TEST_F(FlightCameraTest, TheUpVectorTakesTheCraftsTiltOnlyPartlyAndWithinTheLimit)
{
    struct Case
    {
        const char* what;
        float rotationalSpring;
        Vector axis;
        float angle;
        float expected;
    };
    const float tolerance = 0.7854f;
    const Case cases[] = {
        {"30 or more follows the craft", 30.0f, Vector::UnitZ, 0.3f, 0.0f},
        {"0 holds the up fixed in space", 0.0f, Vector::UnitZ, 0.3f, 0.3f},
        {"0 holds a pitch too", 0.0f, Vector::UnitX, -0.3f, 0.3f},
        {"the default keeps part of the roll", 4.0f, Vector::UnitZ, 0.3f, 0.3f * (1.0f - 4.0f / 30.0f)},
        {"a roll past the limit drags the up along", 0.0f, Vector::UnitZ, 1.0f, tolerance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelEntity* craft = AddCraft();
        AddTuning(Vector(4.0f, 6.0f, 4.0f, 0.0f), c.rotationalSpring, tolerance);
        Follow(craft);
        // The craft stays at the origin and just tilts, so the change in up comes from the
        // rotation alone.
        const Matrix tilted = Matrix::MakeRotationAxis(c.axis, c.angle);
        Move(craft, tilted);
        m_camera->Update(Frame);
        const Vector up = Camera().GetUp();
        // Rounding can push the dot product slightly past 1, where acos gives NaN; the clamp
        // prevents that.
        EXPECT_NEAR(std::acos(std::clamp(Vector::Dot(Rows3(up), tilted.GetUp()), -1.0f, 1.0f)), c.expected, 2e-3f);
        ExpectNear(m_camera->GetUp(), up, 1e-5f, "the stored up is the camera's");
        // The camera still looks along the craft's forward axis.
        EXPECT_NEAR(Vector::Dot(Rows3(Camera().GetRight()), tilted.GetLook()), 0.0f, 1e-5f);
        EXPECT_NEAR(Vector::Dot(Rows3(Camera().GetLook()), Rows3(up)), 0.0f, 1e-5f);
    }
}

TEST_F(FlightCameraTest, TheTiltLimitMovesTowardsTheToleranceByOneStepPerUpdate)
{
    struct Case
    {
        float tolerance;
        float expected;
    };
    const float start = 0.7854f;
    // The most the limit moves in one update, about 0.0083. From 0.7854, a tolerance of 0.5 gives
    // about 0.7771, while 0.78 is closer than one step and is reached exactly.
    const float step = 1.0f / 120.0f;
    const Case cases[] = {{0.5f, start - step}, {2.0f, start + step}, {0.78f, 0.78f}};
    for (const Case& c : cases) {
        ModelEntity* craft = AddCraft();
        FlightCameraTuningEntity* tuning = AddTuning(Vector(4.0f, 6.0f, 4.0f, 0.0f), 4.0f, start);
        Follow(craft);
        // Changed in the live tuning after the snap frame, which had set the limit to start; the
        // next update has to pick up the new value.
        tuning->GetData().m_rollTolerance = c.tolerance;
        m_camera->Update(Frame);
        EXPECT_NEAR(m_camera->GetTiltLimit(), c.expected, 1e-6f) << c.tolerance;
    }
}

TEST_F(FlightCameraTest, TheNearestSurfaceThatCollidesWithTheCameraPullsItInTwoUnitsOff)
{
    // KeptOut models have the collision flag off. Gone ones have it on, but their entity is
    // removed, so the body's handle leads nowhere.
    enum class Owner { Collides, KeptOut, Gone };
    struct Wall
    {
        float nearZ;
        Owner owner;
    };
    struct Case
    {
        const char* what;
        std::vector<Wall> walls;
        // Adds a sphere of radius 6 around the craft's own position, where the sweep starts; it
        // must not hold the camera back.
        bool craftBody;
        // The camera stops 2 units in front of the face it meets: a face at -30 gives -28 and one
        // at -40 gives -38. With nothing in the way it stays at -50.
        float expectedZ;
    };
    // The desired point is (0, 10, -50) behind the craft.
    const Case cases[] = {
        {"open space", {}, false, -50.0f},
        {"a wall", {{-30.0f, Owner::Collides}}, false, -28.0f},
        {"a model kept out of camera collision", {{-30.0f, Owner::KeptOut}}, false, -50.0f},
        {"behind such a model", {{-30.0f, Owner::KeptOut}, {-40.0f, Owner::Collides}}, false, -38.0f},
        {"the nearer of two", {{-40.0f, Owner::Collides}, {-20.0f, Owner::Collides}}, false, -18.0f},
        {"a wall whose model has left", {{-30.0f, Owner::Gone}}, false, -50.0f},
        {"the craft's own body", {}, true, -50.0f},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case in a place of its own, far from the others.
        x += 1000.0f;
        // Bodies of earlier cases stay in the world, so every case moves on by 1000 units and
        // cannot meet them.
        ModelEntity* craft = AddCraft(At(x, 0.0f, 0.0f));
        if (c.craftBody)
            AddBody(craft, kit::SphereShape::Create(6.0f), Vector(x, 0.0f, 0.0f, 0.0f));
        for (const Wall& wall : c.walls) {
            ModelEntity* model = AddWall(x, wall.nearZ, wall.owner != Owner::KeptOut);
            if (wall.owner == Owner::Gone)
                Leave(model);
        }
        // The walls are already in place, so it is the snap frame itself that gets corrected, with
        // no lag in the result.
        Follow(craft);
        const Vector camera = Camera().GetTranslation();
        // The camera slides back along the line from the craft to the desired point, so its height
        // shrinks in proportion: at z = -28 the y is 5.6, not 10.
        EXPECT_NEAR(camera.z, c.expectedZ, 0.05f);
        // Along the sweep from the craft to the desired point.
        EXPECT_NEAR(camera.y, 10.0f * camera.z / -50.0f, 0.05f);
        EXPECT_NEAR(camera.x, x, 1e-3f);
        // The sweep moves the phantom about, so this checks where it ends up.
        const kit::Transform phantom = m_camera->GetPhantom().GetPhantom()->GetTransform();
        EXPECT_NEAR(phantom.m_translation.z, camera.z, 1e-4f) << "the phantom is left at the result";
    }
}

TEST_F(FlightCameraTest, CorrectionFromInsideAWallOrOntoTheOriginKeepsTheDesiredPoint)
{
    ModelEntity* craft = AddCraft();
    // A target is enough here. CorrectCameraPoint is called directly, so neither Follow nor an
    // update is needed.
    m_camera->SetTarget(HandleOf(craft));
    AddWall(0.0f, -30.0f, true);
    struct Case
    {
        const char* what;
        Vector origin;
    };
    const Case cases[] = {
        {"from inside the wall", Vector(0.0f, 0.0f, -33.0f, 1.0f)},
        {"from 2 units off the wall", Vector(0.0f, 0.0f, -28.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        // On the far side of the slab, which spans -40 to -30, so the way from either origin leads
        // through it. One origin lies inside the slab and the other already at the distance the
        // camera keeps, which leaves no room to pull in.
        const Vector desired(0.0f, 0.0f, -60.0f, 1.0f);
        ExpectNear(m_camera->CorrectCameraPoint(desired, c.origin), desired, 1e-4f, c.what);
    }
}

TEST_F(FlightCameraTest, TheLaggedCameraIsKeptOutOfWhatLiesBetweenItsLastPlaceAndTheNewPoint)
{
    // The craft steps 60 to the side: the desired point behind it is clear, but the lag leaves
    // the camera 52 along the way, inside a block that stands there.
    const float x = 5000.0f;
    // At first the block is not there, so Follow puts the camera at its ordinary place 50 behind
    // the craft.
    ModelEntity* craft = AddCraft(At(x, 0.0f, 0.0f));
    m_manager->SwitchTuningEntity(static_cast<int32_t>(CameraType::Flight), nullptr);
    Follow(craft);
    const float lag = 1.0f - 4.0f / 30.0f;
    // Centred on where the lag alone would put the camera: 26/30 of 60 is 52 to the side, at the
    // chase height and distance.
    const Vector block(x + 60.0f * lag, 10.0f, -50.0f, 0.0f);
    constexpr float half = 3.0f;
    AddBody(AddModel("Block", true), kit::BoxShape::Create({half, half, half, 0.0f}, 0.0f), block);
    Move(craft, At(x + 60.0f, 0.0f, 0.0f));
    m_camera->Update(Frame);
    const Vector camera = Camera().GetTranslation();
    // The largest distance along one axis, less the half size, is how far the point lies outside
    // the cube's faces; a negative result means inside. The check asks for 1.5, a little less than
    // the 2 units the camera keeps.
    const float outside =
        std::max({std::fabs(camera.x - block.x), std::fabs(camera.y - block.y), std::fabs(camera.z - block.z)}) - half;
    EXPECT_GT(outside, 1.5f) << "the camera sphere is pushed off the block's face";
}

TEST_F(FlightCameraTest, ACraftFlyingThroughABoxTheCameraMayNotEnterIsFollowedRoundItWithoutACut)
{
    // The craft flies at 45 units a second straight through a box that only the camera meets
    // (a station's camera collision): the sweep from inside finds nothing, and as the craft
    // leaves it meets the far face, 40 units nearer than the camera stood. The camera stays
    // out of the box, moves no more than a bound per frame beside the craft's own motion, and
    // is back at its chase place once the box is behind.
    struct Case
    {
        const char* what;
        float x, y;
    };
    const Case cases[] = {
        {"through the middle", 0.0f, 0.0f},
        {"near an edge", 9.0f, -6.0f},
    };
    constexpr float half = 15.5f;
    constexpr float speed = 1.5f;
    // The largest change allowed in one frame: the camera's own limit, one frame of the craft's
    // motion and half a unit of slack.
    constexpr float bound = FlightCameraBehavior::MaximumStep + speed + 0.5f;
    float place = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place += 1000.0f;
        const Vector box(place, 0.0f, 0.0f, 0.0f);
        AddBody(AddModel("Box", true), kit::BoxShape::Create({half, half, half, 0.0f}, 0.0f), box);
        m_manager->SwitchTuningEntity(static_cast<int32_t>(CameraType::Flight), nullptr);
        Vector at(place + c.x, c.y, -60.0f, 1.0f);
        ModelEntity* craft = AddCraft(At(at.x, at.y, at.z));
        Follow(craft);
        // The camera's place is tracked relative to the craft, so steady flight gives no change
        // and a cut shows up as one large step.
        Vector relative = Vector::Subtract(Camera().GetTranslation(), at);
        float largest = 0.0f;
        float nearest = 1.0e9f;
        // 160 frames of 1.5 units take the craft from z = -60 to 180. The camera 50 behind it is
        // then far past the box's end at 15.5 and has had time to settle.
        for (int32_t frame = 0; frame < 160; ++frame) {
            at.z += speed;
            Move(craft, At(at.x, at.y, at.z));
            m_camera->Update(Frame);
            const Vector camera = Camera().GetTranslation();
            const Vector now = Vector::Subtract(camera, at);
            largest = std::max(largest, Vector::Subtract(now, relative).Length());
            relative = now;
            // Keeps the smallest clearance seen in any frame, so a single frame inside the box is
            // enough to fail.
            nearest = std::min(
                nearest,
                std::max({std::fabs(camera.x - box.x), std::fabs(camera.y - box.y), std::fabs(camera.z - box.z)}) -
                    half);
        }
        EXPECT_LE(largest, bound) << "the largest step beside the craft's";
        EXPECT_GE(nearest, 1.5f) << "the camera sphere stays off the box";
        ExpectNear(relative, Vector(0.0f, 10.0f, -50.0f, 0.0f), 1.0f, "back behind the craft");
    }
}

TEST_F(FlightCameraTest, TheRearViewSnapsToItsOffsetAndTurnsAboutFromTheNextFrame)
{
    ModelEntity* craft = AddCraft();
    AddTuning(Vector(4.0f, 6.0f, 4.0f, 0.0f), 4.0f, 0.7854f);
    Follow(craft);
    // One ordinary update after the snap frame, so the rear view starts from a settled forward
    // chase.
    m_camera->Update(Frame);
    ASSERT_FALSE(m_camera->IsRearView());

    // The action stays down until the test clears it, so the following updates all see it held.
    RearView().m_down = true;
    m_camera->Update(Frame);
    EXPECT_EQ(RearView().m_lastMask, 7);
    EXPECT_EQ(RearView().m_lastUser, 2) << "the local player's user";
    EXPECT_TRUE(m_camera->IsRearView());
    // The change of offset skips the lag: the camera is 30 in front of the craft within the same
    // update, while its look turns one frame later.
    ExpectNear(Camera().GetTranslation(), Vector(0.0f, 4.0f, 30.0f, 0.0f), 1e-4f, "aft offset at once");
    ExpectNear(Camera().GetLook(), Vector::UnitZ, 1e-6f, "not yet turned");
    // The behaviour already has the aft value, but the view still shows the forward one in this
    // frame and takes the new one in the next.
    EXPECT_FLOAT_EQ(m_camera->GetFieldOfView(), 1.4f);
    EXPECT_FLOAT_EQ(m_view->GetFieldOfView(), 1.04f);

    m_camera->Update(Frame);
    ExpectNear(Camera().GetLook(), Vector(0.0f, 0.0f, -1.0f, 0.0f), 1e-5f, "turned about");
    ExpectNear(Camera().GetRight(), Vector(-1.0f, 0.0f, 0.0f, 0.0f), 1e-5f, "turned about");
    ExpectNear(Camera().GetTranslation(), Vector(0.0f, 4.0f, 30.0f, 0.0f), 1e-3f, "held");
    EXPECT_NEAR(m_view->GetFieldOfView(), 1.4f, 1e-6f) << "the field of view smooths from the aft value";

    RearView().m_down = false;
    // Going back differs from going in: offset and facing both change in the same frame.
    m_camera->Update(Frame);
    EXPECT_FALSE(m_camera->IsRearView());
    ExpectNear(Camera().GetTranslation(), Vector(0.0f, 10.0f, -50.0f, 0.0f), 1e-4f, "forward offset at once");
    ExpectNear(Camera().GetLook(), Vector::UnitZ, 1e-6f, "facing forward");
}

// The camera follows the craft in every case. What varies is whether that craft is the local
// player's and whether the player has a user; without either, the action is not asked.
TEST_F(FlightCameraTest, TheRearViewNeedsTheLocalPlayersCharacterAndUser)
{
    struct Case
    {
        const char* what;
        bool localCraft;
        int32_t user;
        bool expected;
    };
    const Case cases[] = {
        {"the local player's user", true, 1, true},
        {"no local character", false, 1, false},
        {"a player without a user", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelEntity* craft = AddCraft();
        Follow(craft);
        // Set after Follow, so the camera keeps its target while the service stops naming a local
        // character.
        m_local.m_craft = c.localCraft ? HandleOf(craft) : nullptr;
        m_local.m_user = c.user;
        RearView().m_down = true;
        // Reset so that a user left over from an earlier case cannot pass for this one's.
        RearView().m_lastUser = -1;
        m_camera->Update(Frame);
        EXPECT_EQ(m_camera->IsRearView(), c.expected);
        EXPECT_EQ(RearView().m_lastUser, c.expected ? c.user : -1);
        // Released and updated once more, so the next case begins in the forward view.
        RearView().m_down = false;
        m_camera->Update(Frame);
    }
}

} // namespace
