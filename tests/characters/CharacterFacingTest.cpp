/*
 * Checks how a character turns toward another entity, which camera matrix its input is read
 * against, and how it faces a targeted enemy or keeps a distance from it. The base fixture makes
 * two humans; one derived fixture adds a camera manager, the other makes the second human the
 * enemy. Camera tests pass an input, send a camera event, then ask again whether a matrix is held.
 * Enemy tests post a request with FaceEnemy, carry it out with UpdateFaceEnemy or a tick, and read
 * the proposed world matrix.
 */
#include "CharacterTestSupport.h"

#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraTriggerEntity.h"
#include "core/Matrix.h"
#include "engine/events/EventArgs.h"
#include "engine/scene/View.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

const char* const CharacterFacingWalkerId = "00000022-0000-0000-0000-000000000d01";
const char* const CharacterFacingOtherId = "00000022-0000-0000-0000-000000000d02";

// Sets the translation after the rotation, so the position is taken as given and is not turned by
// the yaw.
Matrix Placed(float yaw, const Vector& at)
{
    Matrix m = Matrix::MakeRotationY(yaw);
    m.SetTranslationFromVector(at);
    return m;
}

class CharacterFacingTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        // Both are made as humans, and before a derived fixture creates its camera manager; the
        // camera target test relies on that order to find the manager without a target.
        const auto human = [](DocumentWriter& doc, const Parts& parts) {
            doc.AddEnum(parts[0], "PlayerType", "Human");
        };
        m_walker = AddCharacter("Walker", CharacterFacingWalkerId, Vector(0.0f, 0.0f, 0.0f, 1.0f), human);
        m_other = AddCharacter("Other", CharacterFacingOtherId, Vector(0.0f, 0.0f, 0.0f, 1.0f), human);
        ASSERT_NE(m_walker, nullptr);
        ASSERT_NE(m_other, nullptr);
    }

    Vector ProposedLook() const
    {
        Matrix m;
        m_walker->GetProposedWorldMatrix(m);
        return m.GetLook();
    }

    CharacterEntity* m_walker = nullptr;
    CharacterEntity* m_other = nullptr;
};

TEST_F(CharacterFacingTest, AlignmentTurnsAboutTheOwnUpAxisOnly)
{
    struct Case
    {
        const char* name;
        bool byLook;
        Matrix other;
        Vector look;
    };
    // Only the level part of the direction counts: toward (3, 4, 0) the height is dropped and the
    // look is (1, 0, 0), while toward (0, 5, 0) nothing is left to turn to. By heading, the turn
    // is at most a quarter: 1.0 rad is taken as it is, but 2.5 rad lies beyond 1.57, so the
    // opposite heading, 2.5 - 3.14 = -0.64 rad, is nearer.
    const Case cases[] = {
        {"toward a point to the side", false, Placed(0.0f, Vector(5.0f, 0.0f, 0.0f, 1.0f)),
         Vector(1.0f, 0.0f, 0.0f, 0.0f)},
        {"toward a point behind", false, Placed(0.0f, Vector(0.0f, 0.0f, -5.0f, 1.0f)),
         Vector(0.0f, 0.0f, -1.0f, 0.0f)},
        {"a point above keeps the level look", false, Placed(0.0f, Vector(3.0f, 4.0f, 0.0f, 1.0f)),
         Vector(1.0f, 0.0f, 0.0f, 0.0f)},
        {"straight above: unchanged", false, Placed(0.0f, Vector(0.0f, 5.0f, 0.0f, 1.0f)),
         Vector(0.0f, 0.0f, 1.0f, 0.0f)},
        {"coinciding: unchanged", false, Placed(0.0f, Vector(0.0f, 0.0f, 0.0f, 1.0f)), Vector(0.0f, 0.0f, 1.0f, 0.0f)},
        {"the other's heading", true, Placed(1.0f, Vector(9.0f, 0.0f, 9.0f, 1.0f)),
         Matrix::MakeRotationY(1.0f).GetLook()},
        {"the nearer opposite of a heading away", true, Placed(2.5f, Vector(9.0f, 0.0f, 9.0f, 1.0f)),
         Vector::Negate(Matrix::MakeRotationY(2.5f).GetLook())},
    };
    for (const Case& c : cases) {
        m_walker->Reset(Placed(0.0f, Vector(0.0f, 0.0f, 0.0f, 1.0f)), false);
        m_other->Reset(c.other, false);
        if (c.byLook)
            m_walker->AlignToEntityLook(HandleOf(m_other));
        else
            m_walker->AlignToEntity(HandleOf(m_other));
        const Vector look = ProposedLook();
        EXPECT_NEAR(look.x, c.look.x, 1e-5f) << c.name;
        EXPECT_NEAR(look.y, c.look.y, 1e-5f) << c.name;
        EXPECT_NEAR(look.z, c.look.z, 1e-5f) << c.name;
    }
    m_walker->AlignToEntity(nullptr);
}

TEST_F(CharacterFacingTest, PointsLevelOrBehindAreBehind)
{
    m_walker->Reset(Placed(0.0f, Vector(2.0f, 0.0f, 2.0f, 1.0f)), false);
    struct Case
    {
        Vector point;
        bool behind;
    };
    // What counts is the offset along the look, here the point's z less 2: 1 is ahead, -1 is
    // behind, and 0, straight to the side, counts as behind. In the last row the height of 7 has
    // no effect and 0.5 is ahead.
    const Case cases[] = {
        {Vector(2.0f, 0.0f, 3.0f, 1.0f), false},
        {Vector(2.0f, 0.0f, 1.0f, 1.0f), true},
        {Vector(5.0f, 0.0f, 2.0f, 1.0f), true},
        {Vector(2.0f, 7.0f, 2.5f, 1.0f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_walker->IsPointBehindMe(c.point), c.behind) << c.point.x << " " << c.point.z;
}

} // namespace

namespace {

const char* const RegionId = "00000022-0000-0000-0000-000000000d03";
const char* const AIId = "00000022-0000-0000-0000-000000000d04";

// The facing characters with the level's camera manager "MainCamera" on the first viewport,
// whose view shows the current camera matrix; every behaviour holds the identity.
class CharacterCameraTest : public CharacterFacingTest {
protected:
    void SetUp() override
    {
        CharacterFacingTest::SetUp();
        m_manager.reset(CameraBehaviorEntity::CreateMainCamera());
        ASSERT_NE(m_manager, nullptr);
        // Differs from the identity in both elements that Held looks at, so the view's matrix
        // cannot pass for a held one.
        m_current = Placed(0.7f, Vector(1.0f, 2.0f, 3.0f, 1.0f));
        m_manager->GetView()->SetCameraMatrix(m_current);
    }

    void TearDown() override
    {
        // The manager leaves the scene while its handle still stands for it, and is uninitialized
        // before it is freed. It may be null here, since TearDown also runs after a failed
        // assertion in SetUp.
        RemoveRegions();
        if (m_manager != nullptr) {
            SceneManager::Instance().RemoveEntity(HandleOf(m_manager.get()));
            m_manager->Uninitialize();
            m_manager.reset();
        }
        // The default type outlives a test, so a value set by one must not reach the next.
        ScriptWorldServices::SetDefaultCameraType(ScriptWorldServices::DefaultCameraType);
        CharacterFacingTest::TearDown();
    }

    EntityHandle* AddRegion(bool keepOldMatrix)
    {
        CameraRegionEntityData data;
        data.m_id = MakeEntityID(RegionId);
        data.m_id.m_words[3] += static_cast<uint32_t>(m_regions.size());
        data.m_keepOldCameraMatrix = keepOldMatrix ? 1 : 0;
        m_regions.push_back(std::make_unique<CameraRegionEntity>());
        m_regions.back()->Initialize(data);
        return EntityHandle::Register(m_regions.back().get(), data.m_id);
    }

    void RemoveRegions()
    {
        for (const std::unique_ptr<CameraRegionEntity>& region : m_regions) {
            // The handle is cleared first so that it does not point to a freed region. With the
            // list empty again, the next region reuses the base id.
            EntityHandle::ClearHandle(region->GetEntityID());
            region->Uninitialize();
        }
        m_regions.clear();
    }

    // Whether the walker's matrix for the input is the held one (the identity) rather than
    // the current camera's.
    bool Held(float x, float z)
    {
        // This is not a plain query: the input passed becomes the direction that a later hold is
        // measured from, and an input too far from that direction ends a running hold.
        const Matrix m = m_walker->GetCurrentCameraWorldMatrix(x, z);
        const bool held = m.m[3][0] == 0.0f && m.m[0][0] == 1.0f;
        EXPECT_TRUE(held || m.m[3][0] == m_current.m[3][0]);
        return held;
    }

    static void SendBehaviorChanged(int32_t previous, int32_t current)
    {
        alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackInt(writer, previous);
        EventArgs::PackInt(writer, current);
        // Sent on the channel of the camera class, not on a character's own, so both walkers can
        // hear it.
        CameraBehaviorEntityChannel::Get()->SendEvent("CameraBehaviorChanged", block, sizeof(block));
    }

    static void SendRegionChanged(uint32_t behavior, EntityHandle* region)
    {
        alignas(4) uint8_t block[EventChannel::SendBufferSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackToken(writer, behavior);
        EventArgs::PackPointer(writer, nullptr);
        EventArgs::PackPointer(writer, region);
        CameraBehaviorEntityChannel::Get()->SendEvent("RegionCameraIndexChanged", block, sizeof(block));
    }

    std::unique_ptr<CameraBehaviorEntity> m_manager;
    std::vector<std::unique_ptr<CameraRegionEntity>> m_regions;
    Matrix m_current = Matrix::Identity;
};

TEST_F(CharacterCameraTest, ALocalHumanBecomesTheCamerasTarget)
{
    EXPECT_EQ(m_manager->GetTargetEntity(), nullptr) << "the walkers came before the manager";
    // Set to 11 so that the change to 2 by a human, and the lack of a change by an AI further
    // down, can both be seen.
    ScriptWorldServices::SetDefaultCameraType(11);
    CharacterEntity* human =
        AddCharacter("Human", RegionId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                     [](DocumentWriter& doc, const Parts& parts) { doc.AddEnum(parts[0], "PlayerType", "Human"); });
    EXPECT_EQ(m_manager->GetTargetEntity(), HandleOf(human));
    EXPECT_EQ(ScriptWorldServices::Instance().GetDefaultCameraType(), 2);
    EXPECT_EQ(m_manager->GetCurrentBehavior(), 0) << "no Follow3D behaviour to switch to";

    ScriptWorldServices::SetDefaultCameraType(11);
    AddCharacter("Drone", AIId, Vector(0.0f, 0.0f, 0.0f, 1.0f),
                 [](DocumentWriter& doc, const Parts& parts) { doc.AddEnum(parts[0], "PlayerType", "AI"); });
    EXPECT_EQ(m_manager->GetTargetEntity(), HandleOf(human)) << "an AI leaves the camera alone";
    EXPECT_EQ(ScriptWorldServices::Instance().GetDefaultCameraType(), 11);
}

TEST_F(CharacterCameraTest, AChangeToOrFromTheRegionCameraHoldsTheLeftBehavioursMatrix)
{
    struct Case
    {
        const char* what;
        int32_t previous;
        int32_t current;
        bool held;
    };
    // Index 3 is the region camera. A hold needs 3 on one side of the change and a behaviour in
    // the slot that was left: 1 to 3 has both, 2 to 3 leaves an empty slot, 1 to 0 does not
    // involve 3, and 40 is no slot at all.
    const Case cases[] = {
        {"from the fixed camera to the region camera", 1, 3, true},
        {"from the region camera (no behaviour to hold)", 3, 1, false},
        {"from an empty slot to the region camera", 2, 3, false},
        {"neither is the region camera", 1, 0, false},
        {"an index outside the manager", 40, 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Held(0.0f, 1.0f)) << c.what;
        SendBehaviorChanged(c.previous, c.current);
        EXPECT_EQ(m_walker->IsCameraMatrixHeld(), c.held) << c.what;
        EXPECT_EQ(Held(0.0f, 1.0f), c.held) << c.what;
        // An input of (-1, 0) is 90 degrees from (0, 1), which ends a hold and readies the next
        // row.
        m_walker->GetCurrentCameraWorldMatrix(-1.0f, 0.0f);
        EXPECT_FALSE(m_walker->IsCameraMatrixHeld()) << c.what;
    }
}

TEST_F(CharacterCameraTest, AHoldLastsWhileTheInputStaysWithinAQuarterTurn)
{
    struct Case
    {
        const char* what;
        float x;
        float z;
        bool held;
    };
    // The angle is measured from the input (0, 1) given before the event. (0.5, 1) is atan(0.5) =
    // 26.6 degrees away and holds, (1, 0.9) is 48 degrees away and does not, so the limit lies
    // between them. The length of the input plays no part, and a zero input counts as 90 degrees.
    const Case cases[] = {
        {"the same direction", 0.0f, 1.0f, true},
        {"26 degrees away", 0.5f, 1.0f, true},
        {"a longer stick the same way", 0.0f, 3.0f, true},
        {"48 degrees away", 1.0f, 0.9f, false},
        {"no input: a quarter turn away", 0.0f, 0.0f, false},
        {"straight back", 0.0f, -1.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Held(0.0f, 1.0f));
        SendBehaviorChanged(1, 3);
        EXPECT_EQ(Held(c.x, c.z), c.held) << c.what;
        EXPECT_EQ(m_walker->IsCameraMatrixHeld(), c.held) << c.what;
        m_walker->GetCurrentCameraWorldMatrix(-1.0f, 0.0f);
    }
    // A hold already running keeps its matrix and direction.
    EXPECT_FALSE(Held(0.0f, 1.0f));
    SendBehaviorChanged(1, 3);
    // Moves the behaviour to x 9 before the second event, so that taking its matrix again would no
    // longer give the 0 that Held looks for.
    m_manager->GetBehavior(1)->Rebase(Placed(0.0f, Vector(9.0f, 0.0f, 0.0f, 1.0f)), Matrix::Identity);
    SendBehaviorChanged(1, 3);
    EXPECT_TRUE(Held(0.3f, 1.0f));
}

TEST_F(CharacterCameraTest, ARegionChangeHoldsOnlyForARegionThatKeepsTheOldMatrix)
{
    const uint32_t fixed = m_manager->GetBehavior(1)->GetToken();
    struct Case
    {
        const char* what;
        uint32_t behavior;
        int32_t region; // -1 none, 0 lets go, 1 keeps
        bool held;
    };
    const Case cases[] = {
        {"a region that keeps the old matrix", fixed, 1, true},
        {"a region that lets it go", fixed, 0, false},
        {"no region", fixed, -1, false},
        {"a behaviour that is gone", 0x7fffff, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Held(0.0f, 1.0f)) << c.what;
        SendRegionChanged(c.behavior, c.region < 0 ? nullptr : AddRegion(c.region == 1));
        EXPECT_EQ(m_walker->IsCameraMatrixHeld(), c.held) << c.what;
        EXPECT_EQ(Held(0.2f, 1.0f), c.held) << c.what;
        m_walker->GetCurrentCameraWorldMatrix(-1.0f, 0.0f);
        RemoveRegions();
    }
    // A region that lets go ends a hold begun before it.
    EXPECT_FALSE(Held(0.0f, 1.0f));
    SendBehaviorChanged(1, 3);
    // The rows above cannot show this, since each sends its event with no hold running.
    SendRegionChanged(fixed, AddRegion(false));
    EXPECT_FALSE(m_walker->IsCameraMatrixHeld());
}

// The handlers go with the character (the sanitizer sees a call into a deleted one).
TEST_F(CharacterCameraTest, ACharacterGoneHearsNoCameraEvents)
{
    EXPECT_FALSE(Held(0.0f, 1.0f));
    RemoveEntity(m_walker);
    m_walker = nullptr;
    SendBehaviorChanged(1, 3);
    SendRegionChanged(m_manager->GetBehavior(1)->GetToken(), AddRegion(true));
    EXPECT_TRUE(m_other->IsCameraMatrixHeld()) << "the one left still hears them";
}

} // namespace

namespace {

constexpr float HalfPi = 1.5707964f;

// The walker at the origin looking along +z, the other its targeted enemy.
class CharacterFaceEnemyTest : public CharacterFacingTest {
protected:
    void SetUp() override
    {
        CharacterFacingTest::SetUp();
        m_walker->SetTargetedEnemy(HandleOf(m_other));
        ASSERT_EQ(m_walker->GetTargetedEnemy(), HandleOf(m_other));
    }

    // The walker back at the origin and the other at the point; the request posted.
    void Pose(const Vector& other)
    {
        m_walker->Reset(Placed(0.0f, Vector(0.0f, 0.0f, 0.0f, 1.0f)), false);
        m_other->Reset(Placed(0.0f, other), false);
        // A rotation time already spent makes the next update do its whole step at once. Posting
        // the request is left to the caller.
        m_walker->SetRotationTime(-1.0f);
    }

    Vector ProposedPosition() const
    {
        Matrix m;
        return m_walker->GetProposedWorldMatrix(m).GetTranslation();
    }

    // An error of 6e-8 in a cosine near 1 becomes an angle error of about 3.5e-4, the root of
    // twice that, which a bound of 1e-3 still covers. Only x, y and z are compared.
    static void ExpectNear(const Vector& a, const Vector& b, const char* what)
    {
        // acos near 1 is coarse in single precision.
        EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
        EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
    }
};

TEST_F(CharacterFaceEnemyTest, ATurnFacesTheTargetAboutTheOwnUpAxis)
{
    struct Case
    {
        const char* what;
        Vector target;
        Vector look;
    };
    // The expected look is the target's offset with y dropped, scaled to length 1: (-0.1, 0, -5)
    // has length 5.001, giving (-0.019996, 0, -0.9998). That row sits just off the half turn,
    // where a wrong sign would turn to the other side.
    const Case cases[] = {
        {"to the right", Vector(5.0f, 0.0f, 0.0f, 1.0f), Vector(1.0f, 0.0f, 0.0f, 0.0f)},
        {"to the left", Vector(-5.0f, 0.0f, 5.0f, 1.0f), Vector(-0.7071068f, 0.0f, 0.7071068f, 0.0f)},
        {"straight behind: a half turn", Vector(0.0f, 0.0f, -5.0f, 1.0f), Vector(0.0f, 0.0f, -1.0f, 0.0f)},
        {"behind, a little left", Vector(-0.1f, 0.0f, -5.0f, 1.0f), Vector(-0.019996f, 0.0f, -0.9998f, 0.0f)},
        {"above and ahead: level", Vector(0.0f, 5.0f, 5.0f, 1.0f), Vector(0.0f, 0.0f, 1.0f, 0.0f)},
        {"straight above: no heading, no turn", Vector(0.0f, 5.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        Pose(c.target);
        m_walker->FaceEnemy(0);
        m_walker->UpdateFaceEnemy(0.1f);
        ExpectNear(ProposedLook(), c.look, c.what);
        ExpectNear(m_walker->GetPlayer()->GetCurrentLook(), c.look, c.what);
        ExpectNear(ProposedPosition(), Vector(0.0f, 0.0f, 0.0f, 1.0f), c.what);
    }
}

TEST_F(CharacterFaceEnemyTest, AMoveHoldsTheDesiredDistanceByBoundedSteps)
{
    struct Case
    {
        const char* what;
        Vector point;
        bool horizontal;
        bool vertical;
        float desired;
        Vector position;
    };
    // The step is the distance less the desired one, bounded to 2 either way: 20 - 15 = 5 gives 2,
    // 20 - 19 gives 1, 5 - 15 = -10 gives -2. Toward (0, 10, 20) the distance is 22.36 and the
    // step of 2 runs along (0, 0.447, 0.894), so its parts are 0.894 up and 1.789 forward. A
    // direction switched off loses its part, and the other is not lengthened to make up for it.
    const Case cases[] = {
        {"farther: closes by the maximum step", Vector(0.0f, 0.0f, 20.0f, 1.0f), true, false, 15.0f,
         Vector(0.0f, 0.0f, 2.0f, 1.0f)},
        {"a little farther: closes the gap", Vector(0.0f, 0.0f, 20.0f, 1.0f), true, false, 19.0f,
         Vector(0.0f, 0.0f, 1.0f, 1.0f)},
        {"at the distance: stays", Vector(0.0f, 0.0f, 20.0f, 1.0f), true, false, 20.0f, Vector(0.0f, 0.0f, 0.0f, 1.0f)},
        {"nearer: backs off by the maximum step", Vector(0.0f, 0.0f, 5.0f, 1.0f), true, false, 15.0f,
         Vector(0.0f, 0.0f, -2.0f, 1.0f)},
        {"above, horizontally only: no lift", Vector(0.0f, 10.0f, 20.0f, 1.0f), true, false, 15.0f,
         Vector(0.0f, 0.0f, 1.7888544f, 1.0f)},
        {"above, vertically only", Vector(0.0f, 10.0f, 20.0f, 1.0f), false, true, 15.0f,
         Vector(0.0f, 0.8944272f, 0.0f, 1.0f)},
        {"both ways: along the line", Vector(0.0f, 10.0f, 20.0f, 1.0f), true, true, 15.0f,
         Vector(0.0f, 0.8944272f, 1.7888544f, 1.0f)},
    };
    for (const Case& c : cases) {
        // The enemy stands aside at x 30, so a step measured to it instead of to the given point
        // would show in x.
        Pose(Vector(30.0f, 0.0f, 0.0f, 1.0f));
        m_walker->FaceEnemy(0, false, c.horizontal, c.vertical, c.desired, 2.0f, nullptr, &c.point);
        m_walker->UpdateFaceEnemy(0.1f);
        ExpectNear(ProposedPosition(), c.position, c.what);
        ExpectNear(ProposedLook(), Vector(0.0f, 0.0f, 1.0f, 0.0f), c.what);
    }
}

TEST_F(CharacterFaceEnemyTest, TheDistanceIsToTheAimPointOrBetweenTheCollisionProxies)
{
    // At 20 from a bone (this target has none: its own place answers) the walker closes in;
    // toward the enemy itself the proxies' distance counts, 0 when no proxy is hit, and it
    // backs off.
    struct Case
    {
        const char* what;
        const char* bone;
        float z;
    };
    // With a bone the distance is 20, 5 more than desired, and the walker steps 2 forward. Without
    // one the distance is 0, 15 less than desired, and it steps 2 back.
    const Case cases[] = {{"a bone", "head", 2.0f}, {"no bone", nullptr, -2.0f}, {"an empty bone name", "", -2.0f}};
    for (const Case& c : cases) {
        Pose(Vector(0.0f, 0.0f, 20.0f, 1.0f));
        m_walker->FaceEnemy(0, false, true, false, 15.0f, 2.0f, c.bone);
        m_walker->UpdateFaceEnemy(0.1f);
        EXPECT_NEAR(ProposedPosition().z, c.z, 1e-4f) << c.what;
    }
}

TEST_F(CharacterFaceEnemyTest, TheRotationTimeSpreadsTheStepsOverItsLength)
{
    Pose(Vector(5.0f, 0.0f, 0.0f, 1.0f));
    const Vector point(0.0f, 0.0f, 20.0f, 1.0f);
    // An update does the share of its time step over the time left: 0.1 / 0.5 gives a fifth of the
    // quarter turn. By the fifth update about 0.1 is left, the share is 1 and the turn is
    // complete. The one request serves all five updates.
    m_walker->SetRotationTime(0.5f);
    m_walker->FaceEnemy(0, true, false, false);
    m_walker->UpdateFaceEnemy(0.1f);
    EXPECT_NEAR(std::atan2(ProposedLook().x, ProposedLook().z), HalfPi * 0.2f, 1e-4f) << "a fifth of the turn";
    EXPECT_NEAR(m_walker->GetRotationTime(), 0.4f, 1e-6f);
    for (int32_t i = 0; i < 4; ++i)
        m_walker->UpdateFaceEnemy(0.1f);
    EXPECT_NEAR(ProposedLook().x, 1.0f, 1e-3f) << "there in five steps";
    EXPECT_LT(m_walker->GetRotationTime(), 0.0001f);

    // A move spreads the same way; the rotation time goes on counting down, past zero.
    Pose(Vector(5.0f, 0.0f, 0.0f, 1.0f));
    m_walker->SetRotationTime(0.5f);
    m_walker->FaceEnemy(0, false, true, false, 15.0f, 2.0f, nullptr, &point);
    m_walker->UpdateFaceEnemy(0.1f);
    // The bound comes before the share: the gap of 5 is cut to 2, and a fifth of that is 0.4.
    // Taking the share first would give 1.
    EXPECT_NEAR(ProposedPosition().z, 0.4f, 1e-4f);
    m_walker->SetRotationTime(-0.5f);
    m_walker->UpdateFaceEnemy(0.1f);
    // The step starts from the unchanged world position, not from the 0.4 proposed before, which
    // would give 2.4.
    EXPECT_NEAR(ProposedPosition().z, 2.0f, 1e-4f) << "a spent rotation time moves in full";
    EXPECT_NEAR(m_walker->GetRotationTime(), -0.6f, 1e-6f);
}

// Lua calls a plain C function here, which cannot carry captured variables, so the test hands it
// the character and the switch through these globals.
CharacterEntity* g_facer = nullptr;
bool g_post = false;

int PostFaceEnemy(lua_State*)
{
    if (g_post)
        g_facer->FaceEnemy(0);
    return 0;
}

TEST_F(CharacterFaceEnemyTest, TheRequestPostedInATickIsCarriedOutByThatTickOnly)
{
    // A human whose object script posts the request from its "Tick" while g_post is set.
    Load("Facer", Class("Facer", "function Facer:Tick(dt) PostFaceEnemy() end"));
    AddMachine("Mind", {{"Idle", "00000022-0000-0000-0000-000000000da1", true, "", {}}});
    lua_register(L(), "PostFaceEnemy", &PostFaceEnemy);
    g_facer = AddCharacter("Facer", "00000022-0000-0000-0000-000000000d05", Vector(0.0f, 0.0f, 0.0f, 1.0f),
                           [](DocumentWriter& doc, const Parts& parts) {
                               doc.AddEnum(parts[0], "PlayerType", "Human");
                               doc.AddAssetReference(parts[0], "StateMachineAsset", "Mind.SMachine");
                               doc.AddAssetReference(parts[0], "ObjectScriptAsset", "Facer.Lua");
                           });
    ASSERT_NE(g_facer, nullptr);
    g_facer->SetTargetedEnemy(HandleOf(m_other));
    ASSERT_EQ(g_facer->GetTargetedEnemy(), HandleOf(m_other));
    m_other->Reset(Placed(0.0f, Vector(5.0f, 0.0f, 0.0f, 1.0f)), false);
    const auto look = [&]() {
        Matrix m;
        return g_facer->GetProposedWorldMatrix(m).GetLook();
    };

    g_post = true;
    // The script posts during the tick and the step comes later in the same tick, so the turn is
    // already there when Tick returns.
    g_facer->Tick(0.1f);
    ExpectNear(look(), Vector(1.0f, 0.0f, 0.0f, 0.0f), "posted and carried out in the tick");
    g_facer->Reset(Placed(0.0f, Vector(0.0f, 0.0f, 0.0f, 1.0f)), false);
    g_facer->FaceEnemy(0);
    g_post = false;
    g_facer->Tick(0.1f);
    ExpectNear(look(), Vector(0.0f, 0.0f, 1.0f, 0.0f), "a request from before the tick is dropped");
    // One step takes 0.1 off -1.0; a step in the second tick as well would give -1.2.
    EXPECT_FLOAT_EQ(g_facer->GetRotationTime(), -1.1f) << "only the first tick ran the step";
    g_facer = nullptr;
}

TEST_F(CharacterFaceEnemyTest, NoTargetNoStep)
{
    Pose(Vector(5.0f, 0.0f, 0.0f, 1.0f));
    m_walker->ClearTargetedEnemy();
    m_walker->FaceEnemy(0);
    // The target is checked when the request is posted, so setting it again afterwards does not
    // revive the request.
    m_walker->SetTargetedEnemy(HandleOf(m_other));
    m_walker->UpdateFaceEnemy(0.1f);
    ExpectNear(ProposedLook(), Vector(0.0f, 0.0f, 1.0f, 0.0f), "posted without a target: ignored");

    m_walker->FaceEnemy(0);
    RemoveEntity(m_other);
    m_other = nullptr;
    m_walker->UpdateFaceEnemy(0.1f);
    ExpectNear(ProposedLook(), Vector(0.0f, 0.0f, 1.0f, 0.0f), "a target that is gone");
    // Still the value set by Pose: an update that takes no step does not count the time down
    // either.
    EXPECT_FLOAT_EQ(m_walker->GetRotationTime(), -1.0f);
}

} // namespace
