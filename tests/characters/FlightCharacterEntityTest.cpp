/*
 * Flies craft entities through a simulated scene and checks what their tuning, input, network
 * messages, contacts and steering do to them. Each test builds tunings and crafts through the
 * FlightCraftTest fixture, sets inputs or calls an entry point, and, where motion matters, runs
 * Frame so that the inputs reach the body. Results are then read from the craft, from its body's
 * matrix or from recorded channel events. Expected motion values rest on a Step of 1/30 second. A
 * craft names its tuning by id, so tests that fly by a tuning add it under the same id before the
 * craft.
 */
#include "FlightCraftTestSupport.h"

#include "anim/AnimatedModelEntity.h"
#include "characters/FlightCharacterPrototypeTuningEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "engine/events/Event.h"
#include "engine/scene/Viewport.h"
#include "physics/PhantomVolume.h"
#include "render/ModelRenderInstance.h"
#include "script/ScriptWorldServices.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Loops that rebuild a craft or a tuning for each case reuse these ids, so they remove the old
// entity before the next case adds its own.
const char* const CraftId = "00000023-0000-0000-0000-00000000c001";
const char* const OtherCraftId = "00000023-0000-0000-0000-00000000c002";
const char* const FlightCharacterEntityTuningId = "00000023-0000-0000-0000-00000000d001";
const char* const AnimatedTuningId = "00000023-0000-0000-0000-00000000d002";

// Suits crafts simulated on this machine. For a craft driven over the network, GetLinearVelocity
// reports the displacement of the last received transform instead, so this length would not be a
// speed per second.
float Speed(FlightCharacterEntity* craft)
{
    return craft->GetLinearVelocity().Length();
}

} // namespace

// The handling gives the turn rate in degrees and the lock-on in seconds, while the tuning
// variables hold radians and the reciprocal of the time. A handling with no lock-on time set still
// reads one third, which is a lock of three seconds.
TEST_F(FlightCraftTest, TuningMirrorsTheHandlingWithRadiansAndALockOnRate)
{
    CraftHandling h;
    h.idle = 10.0f;
    h.turn = 180.0f;
    FlightCharacterTuningEntity* plain = AddTuning("Plain", FlightCharacterEntityTuningId, h);
    // The last two arguments set a lock-on time of 0.5 seconds, which reads back below as 1 / 0.5
    // = 2.
    FlightCharacterTuningEntity* quick = AddTuning("Quick", AnimatedTuningId, h, true, 0.5f);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(quick, nullptr);
    EXPECT_STREQ(plain->GetKeyPath(), "CharacterTunings\\FlightCharacterTuning_0");

    struct Case
    {
        const char* name;
        float expected;
    };
    const Case cases[] = {{"IdleSpeed", 10.0f}, {"TopSpeed", 100.0f}, {"AccelRate", 30.0f},
                          {"DecelRate", 15.0f}, {"BrakeRate", 60.0f}, {"LockOnTime", 1.0f / 3.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(plain->GetTuningVarFloat(c.name), c.expected) << c.name;
    // 180 degrees times 0.0174533 is about 3.1416 radians per second, the same on x and z here
    // because the handling has a single turn value.
    const Vector turn = plain->GetTuningVarVector("TurnRate");
    EXPECT_FLOAT_EQ(turn.x, 180.0f * 0.0174533f);
    EXPECT_FLOAT_EQ(turn.z, 180.0f * 0.0174533f);
    // Scripts read the rate, not the time.
    EXPECT_FLOAT_EQ(quick->GetTuningVarFloat("LockOnTime"), 2.0f);
    EXPECT_TRUE(quick->IsA(CharacterTuningEntity::TypeDescriptor()));

    // ReadCharacteristics fills one structure from the same variables. The tuning's name goes with
    // the numbers, and that name is what an inventory entry has to match before its bonus applies.
    FlightCharacteristics read;
    plain->ReadCharacteristics(read);
    EXPECT_STREQ(read.m_characteristicsName, "Plain");
    EXPECT_FLOAT_EQ(read.m_TopSpeed, 100.0f);
}

// Checks the event names and the parent channel that handlers depend on, then the type chain and
// the starting state of a new craft. The craft is a CharacterEntity and a ModelEntity but not an
// AnimatedModelEntity, so a cast or type test for the animated kind must not accept it.
TEST_F(FlightCraftTest, ChannelAndTypes)
{
    const ChannelDefinition* definition = FlightCharacterEntityChannel::Instance();
    ASSERT_NE(definition, nullptr);
    EventChannel* channel = definition->GetChannel();
    ASSERT_NE(channel, nullptr);
    EXPECT_STREQ(channel->GetName(), "FlightCharacterEntityChannel");
    EXPECT_EQ(channel->GetParent(), CharacterEntityChannel::Instance()->GetChannel());
    for (const char* name : {"FireWeapon", "FireEMPEffect", "ApplyEMPEffect", "WeaponFired", "TargetLock",
                             "CycleTargetLock", "ReleaseTargetLock", "ReceivedRecharge"})
        EXPECT_NE(channel->FindEvent(name), nullptr) << name;

    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId);
    ASSERT_NE(craft, nullptr);
    EXPECT_TRUE(craft->IsA(CharacterEntity::TypeDescriptor()));
    EXPECT_TRUE(craft->IsA(ModelEntity::TypeDescriptor()));
    EXPECT_FALSE(craft->IsA(AnimatedModelEntity::TypeDescriptor()));
    EXPECT_NE(craft->GetSensorVolume(), nullptr);
    EXPECT_TRUE((craft->GetFlags() & Entity::FlagStaticScenery) != 0);
    EXPECT_FLOAT_EQ(craft->GetNetworkSetting(1), 0.035f);
    EXPECT_FLOAT_EQ(craft->GetPilot().m_deadBandAngle, 0.00035f);
    // No "SEShaft_1" in the scene: both shafts stay off.
    EXPECT_EQ(craft->GetObstacle(0).m_radius, 0.0f);
    EXPECT_EQ(craft->GetObstacle(1).m_radius, 0.0f);
}

// Each row lists the speed expected after every frame, so one row covers both the held phase and
// the released phase. The per-frame change is a rate divided by 30: the default AccelRate of 30
// adds 1, DecelRate 15 takes 0.5 and BrakeRate 60 takes 2.
TEST_F(FlightCraftTest, SpeedRulesThroughTheBody)
{
    struct Case
    {
        const char* name;
        CraftHandling handling;
        // Movement held for the first frames, then released.
        Vector movement;
        // The release comes just before the frame with this index. With 1, frame 0 runs with the
        // input and frame 1 without it; with 0, the input is gone before the first frame; with 3
        // and three speeds, it is held throughout.
        int32_t heldFrames;
        // A TopSpeed written into the Registry once the input is released (0: unchanged).
        float laterTop;
        float brake;
        std::vector<float> speeds;
    };
    CraftHandling slow;
    CraftHandling fast;
    // 3600 / 30 = 120, so a single frame of full input takes this craft from rest to its top
    // speed, and the later frames show the slowing alone.
    fast.top = 120.0f;
    fast.accel = 3600.0f;
    CraftHandling idle;
    idle.idle = 10.0f;
    // In the second row the top speed falls to 100 while the craft flies at 120. It then loses 2 a
    // frame although the brake input is 0, where plain coasting in the fourth row loses only 0.5.
    const Case cases[] = {
        {"half input from rest adds AccelRate / 30", slow, MakeVector(0, 0, 0.5f), 3, 0.0f, 0.0f, {1, 2, 3}},
        {"above top speed it brakes by BrakeRate / 30 down to top",
         fast,
         MakeVector(0, 0, 1),
         1,
         100.0f,
         0.0f,
         {120, 118, 116, 114}},
        {"no input below idle jumps to idle", idle, MakeVector(0, 0, 0), 0, 0.0f, 0.0f, {10, 10}},
        {"coasting loses DecelRate / 30, never below idle",
         fast,
         MakeVector(0, 0, 1),
         1,
         0.0f,
         0.0f,
         {120, 119.5f, 119}},
        {"braking loses BrakeRate / 30", fast, MakeVector(0, 0, 1), 1, 0.0f, 1.0f, {120, 118, 116}},
        {"no idle speed and at rest stays at rest", slow, MakeVector(0, 0, 0), 0, 0.0f, 0.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlightCharacterTuningEntity* tuning = AddTuning("Tuning", FlightCharacterEntityTuningId, c.handling);
        FlightCharacterEntity* craft =
            AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId, true);
        ASSERT_NE(craft, nullptr);
        craft->SetInputMovement(c.movement.x, c.movement.y, c.movement.z);
        for (size_t i = 0; i < c.speeds.size(); ++i) {
            // Input, brake and the new top speed all change before Frame, so they already count in
            // the speed checked for this index. The tuning is written after the craft was made,
            // which shows that the craft picks up later changes to it.
            if (static_cast<int32_t>(i) == c.heldFrames) {
                craft->SetInputMovement(0, 0, 0);
                craft->SetBrake(c.brake);
                if (c.laterTop > 0.0f)
                    tuning->GetTuningVarHandle("TopSpeed")->SetFloat(c.laterTop);
            }
            Frame({craft});
            // The craft's own velocity and the body's velocity are checked separately. A step that
            // works out the right speed but does not hand it to the body passes the first check
            // and fails the second.
            EXPECT_NEAR(craft->GetLocalVelocity().Length(), c.speeds[i], 1e-3f) << "frame " << i;
            EXPECT_NEAR(Speed(craft), c.speeds[i], 1e-2f) << "body, frame " << i;
        }
        // The next case adds both again under the same names and ids, with other handling, so
        // neither may stay in the scene.
        RemoveEntity(craft);
        RemoveEntity(tuning);
    }
}

// Holds forward movement and yaw together for one second of frames. The entity's matrix has to
// match the body's after every frame, not just at the end, so a lag of a single frame shows up.
TEST_F(FlightCraftTest, WorldMatrixFollowsTheBodyAndTheLookTurnsTheVelocity)
{
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(5, 0, 0), FlightCharacterEntityTuningId, true);
    ASSERT_NE(craft, nullptr);
    craft->SetInputMovement(0, 0, 1);
    craft->SetInputAngles(0, 1, 0);
    for (int32_t frame = 0; frame < 30; ++frame) {
        Frame({craft});
        const Matrix world = WorldOf(craft);
        const Matrix body = BodyMatrix(craft);
        // Compares the three axis rows and the translation row. The fourth column is left out
        // because it carries no rotation or position.
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t k = 0; k < 3; ++k)
                ASSERT_NEAR(world.m[r][k], body.m[r][k], 1e-4f) << "frame " << frame;
    }
    // Yawing, the velocity stays along the look row.
    const Matrix world = WorldOf(craft);
    const Vector velocity = Vector::Normalize(craft->GetLinearVelocity());
    // A dot product above 0.99 allows about 8 degrees between the flight direction and the nose.
    // The next check needs a turn of more than about 26 degrees, since acos(0.9) is 25.8, so a
    // craft that simply flew straight would not pass.
    EXPECT_GT(Vector::Dot(velocity, world.GetLook()), 0.99f);
    EXPECT_LT(world.GetLook().z, 0.9f) << "it turned";
    EXPECT_GT(craft->GetForwardSpeed(), 0.0f);
}

// With a target point set, one step turns the nose toward the point by no more than a fixed angle
// and leaves the craft's angular rate at zero. Clearing the target with an argument-free
// SetInputTarget ends the mode.
TEST_F(FlightCraftTest, TargetModeTurnsAtMostTheTurnRate)
{
    struct Case
    {
        const char* name;
        Vector target;
        float expectedAngle;
    };
    // TurnRate 90 degrees per second: a half-angle of 1.5708 / 30 per step.
    const float limit = 2.0f * 90.0f * 0.0174533f * Step;
    // The limit is 2 * 1.5708 / 30, about 0.105 radians or 6 degrees. The side point is 90 degrees
    // away, so the turn is cut to the limit; the near one is about 0.01 radians away, so it is
    // reached in one step. A point straight behind defines no single axis to turn about, and the
    // expected turn is 0.
    const Case cases[] = {
        {"a point to the side turns by the limit", MakeVector(100, 0, 0), limit},
        {"a point slightly off turns all the way", MakeVector(1, 0, 100), std::atan2(1.0f, 100.0f)},
        {"a point straight behind does not turn", MakeVector(0, 0, -100), 0.0f},
    };
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlightCharacterEntity* craft =
            AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId, true);
        ASSERT_NE(craft, nullptr);
        craft->SetInputTarget(c.target);
        Frame({craft});
        const Vector look = BodyMatrix(craft).GetLook();
        // The craft starts looking along +z, so the arc cosine of the look row's z is the angle
        // turned. Rounding can push z slightly above 1, where acos would give NaN, hence the fmin.
        EXPECT_NEAR(std::acos(std::fmin(1.0f, look.z)), c.expectedAngle, 2e-3f);
        EXPECT_EQ(craft->GetAngularRate().LengthSquared(), 0.0f);
        craft->SetInputTarget();
        EXPECT_FALSE(craft->HasInputTarget());
        RemoveEntity(craft);
    }
}

// Walks one craft through the sources of its step characteristics: its own tuning, an inventory
// bonus, an animated tuning, and finally no tuning at all. The steps build on each other, so the
// inventory is taken off before the blend is checked.
TEST_F(FlightCraftTest, CharacteristicsFromTuningsAnimatedBlendAndInventory)
{
    CraftHandling main;
    main.idle = 10.0f;
    main.accel = 30.0f;
    main.decel = 15.0f;
    CraftHandling animated;
    animated.idle = 20.0f;
    animated.top = 200.0f;
    animated.accel = 10.0f;
    animated.brake = 40.0f;
    animated.decel = 25.0f;
    FlightCharacterTuningEntity* mainTuning = AddTuning("Main", FlightCharacterEntityTuningId, main);
    AddTuning("Animated", AnimatedTuningId, animated);
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId, true);
    ASSERT_NE(craft, nullptr);

    FlightCharacteristics c;
    ASSERT_TRUE(craft->GetStepCharacteristics(c));
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 100.0f);

    FakeFlightInventory* inventory = AddInventory();
    inventory->m_entryName = "Main";
    // Bonuses are fractions added to 1: 100 * (1 + 0.25) = 125. The turn bonus works per axis, so
    // x doubles with a bonus of 1 while y, with 0, keeps its 90 degrees per second.
    inventory->m_bonus.m_TopSpeed = 0.25f;
    inventory->m_bonus.m_TurnRate = Vector(1.0f, 0.0f, 0.0f, 0.0f);
    craft->SetInventoryEntity(HandleOf(inventory));
    ASSERT_TRUE(craft->GetStepCharacteristics(c));
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 125.0f);
    EXPECT_FLOAT_EQ(c.m_TurnRate.x, 2.0f * 90.0f * 0.0174533f);
    EXPECT_FLOAT_EQ(c.m_TurnRate.y, 90.0f * 0.0174533f);
    // The bonus values stay set and only the entry's name changes, so the return to 100 comes from
    // the name no longer matching the tuning "Main".
    inventory->m_entryName = "Other";
    ASSERT_TRUE(craft->GetStepCharacteristics(c));
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 100.0f) << "no entry of the tuning's name leaves them";
    craft->SetInventoryEntity(nullptr);

    // No anim tree plays in that slot: progress 0 gives the animated values, and the rates
    // are the larger ones.
    craft->SetAnimatedTuning(EntityHandle::Get(MakeEntityID(AnimatedTuningId)), 0);
    // Idle speed, top speed and brake rate come straight from the animated tuning, even where that
    // is lower: 40 replaces the main tuning's 60. Acceleration and deceleration take the larger of
    // the two, so 30 wins over 10 and 25 over 15.
    ASSERT_TRUE(craft->GetStepCharacteristics(c));
    EXPECT_FLOAT_EQ(c.m_IdleSpeed, 20.0f);
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 200.0f);
    EXPECT_FLOAT_EQ(c.m_BrakeRate, 40.0f);
    EXPECT_FLOAT_EQ(c.m_AccelRate, 30.0f);
    EXPECT_FLOAT_EQ(c.m_DecelRate, 25.0f);
    // The flag asks for the larger of the two values. Without it the blend itself is returned,
    // which at progress 0 is the animated tuning's 200.
    EXPECT_FLOAT_EQ(craft->GetBlendedTuningFloat("AccelRate", true), 30.0f);
    EXPECT_FLOAT_EQ(craft->GetBlendedTuningFloat("TopSpeed", false), 200.0f);

    // Setting the main tuning, even to the one already in use, drops the animated tuning and
    // resets its slot to -1.
    craft->SetTuningEntity(HandleOf(mainTuning));
    EXPECT_EQ(craft->GetAnimatedTuning(), nullptr);
    EXPECT_EQ(craft->GetAnimatedTuningSlot(), -1);

    // Without a flight tuning the craft has nothing to fly by and keeps still.
    craft->SetTuningEntity(nullptr);
    EXPECT_FALSE(craft->GetStepCharacteristics(c));
    craft->SetInputMovement(0, 0, 1);
    Frame({craft});
    EXPECT_EQ(Speed(craft), 0.0f);
}

// The lock amount grows by Step times the lock-on rate, reduced by the inventory's penalty. Three
// seconds take 90 steps; with a penalty of 0.5 the rate halves and the same lock takes 180.
TEST_F(FlightCraftTest, LockOnTakesTheTuningsTimeAndTheDroidSlowsIt)
{
    struct Case
    {
        bool setTime;
        float seconds;
        float penalty;
        int32_t frames;
    };
    const Case cases[] = {{false, 0.0f, 0.0f, 90}, {true, 3.0f, 0.5f, 180}, {true, 1.0f, 0.0f, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        FlightCharacterTuningEntity* tuning =
            AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling(), c.setTime, c.seconds);
        FlightCharacterEntity* craft =
            AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId, true);
        ASSERT_NE(craft, nullptr);
        FakeFlightInventory* inventory = AddInventory();
        inventory->m_penalty = c.penalty;
        craft->SetInventoryEntity(HandleOf(inventory));
        // The tuning serves as the lock target because only a valid handle is needed here; nothing
        // in the test depends on where the target is.
        craft->SetLockTarget(HandleOf(tuning));
        float amount = 0.0f;
        // Stops one step short, where the amount is about 1 - 1 / frames, so that the next two
        // calls can show it arriving at 1 and then staying there.
        for (int32_t i = 0; i < c.frames - 1; ++i)
            amount = craft->LockOnTarget(Step);
        EXPECT_LT(amount, 1.0f);
        EXPECT_NEAR(craft->LockOnTarget(Step), 1.0f, 1e-4f);
        EXPECT_FLOAT_EQ(craft->LockOnTarget(Step), 1.0f) << "held at 1";
        // Naming a lock target starts the lock over, even when it is the same target as before.
        // Calling this every frame would therefore keep the lock from building up.
        craft->SetLockTarget(HandleOf(tuning));
        EXPECT_EQ(craft->GetLockAmount(), 0.0f);
        RemoveEntity(craft);
        RemoveEntity(tuning);
    }
}

// Both lists have a fixed size: 4 multi-lock targets and 10 path nodes. A full list refuses a new
// entry by returning false and keeps its count, while repeated entries are accepted and each takes
// a slot.
TEST_F(FlightCraftTest, FullMultiLockAndPathSlotsRefuseMore)
{
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId);
    ASSERT_NE(craft, nullptr);
    EntityHandle* target = HandleOf(craft);
    for (uint32_t i = 0; i < FlightCharacterEntity::MultiLockSlots; ++i)
        EXPECT_TRUE(craft->AddMultiLockTarget(target));
    EXPECT_FALSE(craft->AddMultiLockTarget(target));
    EXPECT_EQ(craft->GetMultiLockTargetCount(), 4);
    EXPECT_EQ(craft->GetMultiLockTarget(-1), nullptr);
    EXPECT_EQ(craft->GetMultiLockTarget(4), nullptr);

    AddMarker("Node", MakeVector(0, 0, 50));
    // A name nothing has stores nothing.
    EXPECT_FALSE(craft->AddPathingNode("missing"));
    EXPECT_FALSE(craft->AddPathingNode(nullptr));
    EXPECT_EQ(craft->CountPathingNodes(), 0);
    // The marker is called "Node" but is added as "NODE", so the name lookup ignores case.
    for (uint32_t i = 0; i < FlightCharacterEntity::PathSlots; ++i)
        EXPECT_TRUE(craft->AddPathingNode("NODE"));
    EXPECT_FALSE(craft->AddPathingNode("Node"));
    EXPECT_EQ(craft->CountPathingNodes(), 10);
    const Vector found = craft->GetPathingNode(0);
    EXPECT_FLOAT_EQ(found.z, 50.0f);
    // Ten nodes have indices 0 to 9, so 10 is the first index outside the path. The position then
    // falls back to the craft's own, yet the node does not count as acquired, however large the
    // radius.
    craft->SetCurrentPathingNode(10);
    EXPECT_EQ(craft->GetCurrentPathingNode().LengthSquared(), 0.0f) << "outside the path: the craft's position";
    EXPECT_FALSE(craft->IsNodeAcquired(1000.0f));
    // Clearing the path sets the current index to -1 and frees the slots, so the node refused
    // above is accepted again.
    craft->ClearPath();
    EXPECT_EQ(craft->GetCurrentPathingNodeIdx(), -1);
    EXPECT_TRUE(craft->AddPathingNode("Node"));
}

// Pins down the answers given when there is no target: the largest float for a distance, -1 for a
// collision time, false for weapons fire and index 0 for the nearest node of an empty path.
// Callers have to tell these apart from real results.
TEST_F(FlightCraftTest, QueriesOnAMissingTargetAreHarmless)
{
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId);
    ASSERT_NE(craft, nullptr);
    EXPECT_EQ(craft->GetDistanceToTargetEntity(), std::numeric_limits<float>::max());
    EXPECT_EQ(craft->CalcCollisionTime(nullptr, 5.0f), -1.0f);
    EXPECT_FALSE(craft->EvaluateWeaponsFire(nullptr, 5.0f, 100.0f));
    EXPECT_EQ(craft->FindNearestPathingNodeToTarget(), 0);
    // Steering at nothing proposes no velocity.
    craft->InitSteerToInterceptTargetEntity(nullptr);
    craft->SteerToInterceptTargetEntity(Step);
    EXPECT_EQ(craft->GetPilot().m_desiredVelocity.LengthSquared(), 0.0f);

    ModelEntity* rock = AddMarker("Rock", MakeVector(0, 0, 100));
    craft->SetAITargetHandle(HandleOf(rock));
    EXPECT_FLOAT_EQ(craft->GetDistanceToTargetEntity(), 100.0f);
    // Standing still, nothing closes: the rock is never met, but one inside the extra radius is.
    EXPECT_EQ(craft->CalcCollisionTime(HandleOf(rock), 5.0f), -1.0f);
    // The rock is 100 away, inside the extra radius of 150, so the collision counts as happening
    // now and the time is 0. With a radius of 5 it is outside and the answer is -1.
    EXPECT_EQ(craft->CalcCollisionTime(HandleOf(rock), 150.0f), 0.0f);
}

// The conditions are added one at a time: a local player craft, then its network variable 0, then
// a value other than 0 in it. Agro turns true only with the last one, so each earlier false has a
// cause of its own. The player is 40 away, within the proximity of 50.
TEST_F(FlightCraftTest, AgroNeedsALivePlayerCraft)
{
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId);
    FlightCharacterEntity* player =
        AddCraft("Player", OtherCraftId, MakeVector(0, 0, 40), FlightCharacterEntityTuningId, true);
    ASSERT_NE(craft, nullptr);
    ASSERT_NE(player, nullptr);
    craft->SetAgroCond_Proximity(50.0f);
    EXPECT_FALSE(craft->EvaluateAgro(false, true)) << "no player craft";
    m_world.m_local = HandleOf(player);
    EXPECT_FALSE(craft->EvaluateAgro(false, true)) << "no network variable 0";
    const int32_t variable = player->AddNetVariable(NetworkObject::NetVariableInt);
    ASSERT_EQ(variable, 0);
    EXPECT_FALSE(craft->EvaluateAgro(false, true)) << "variable 0 is 0";
    alignas(4) uint8_t message[64] = {};
    message[32] = 1;
    const int32_t one = 1;
    // The value starts at byte 34, which is not a multiple of four, so it is copied in rather than
    // written through an int pointer. The check after ApplyChangedVariables confirms that it
    // arrived as variable 0.
    std::memcpy(message + 34, &one, sizeof(one));
    player->ApplyChangedVariables(message, sizeof(message));
    ASSERT_EQ(player->GetNetInt(0), 1);
    EXPECT_TRUE(craft->EvaluateAgro(false, true));
    EXPECT_FLOAT_EQ(craft->GetTargetEvaluationTimer(), 0.5f);
    craft->SetAgroCond_Proximity(10.0f);
    // While the evaluation timer runs, the first argument is handed back as the current state:
    // false stays false, and true stays true although the player at 40 is now outside the
    // proximity of 10. Once the timer has run out, the distance is judged again.
    EXPECT_FALSE(craft->EvaluateAgro(false)) << "the timer runs: the state is kept";
    EXPECT_TRUE(craft->EvaluateAgro(true));
    craft->Tick_TargetTimer(1.0f);
    EXPECT_FALSE(craft->EvaluateAgro(false));
}

// Flies a whole path of four nodes under AI steering. The shaft stands at x 750, z 1500, halfway
// along the straight line from the first node to the second, so a craft that only sought its nodes
// would fly through it.
TEST_F(FlightCraftTest, AnAICraftFliesItsPathAroundAShaftWithinTopSpeed)
{
    AddMarker("SEShaft_1", MakeVector(750, -200, 1500));
    const Vector nodes[] = {MakeVector(0, 0, 1500), MakeVector(1500, 0, 1500), MakeVector(1500, 0, 0),
                            MakeVector(0, 0, 0)};
    const char* const names[] = {"Node1", "Node2", "Node3", "Node4"};
    for (int32_t i = 0; i < 4; ++i)
        AddMarker(names[i], nodes[i]);
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, -200), FlightCharacterEntityTuningId);
    ASSERT_NE(craft, nullptr);
    ASSERT_TRUE(craft->IsAIActive());
    // Sets the craft's extent by hand, since the clearance check at the end relies on it: the
    // longest half-extent, 8, is added to the shaft's radius of 80.
    craft->GetRenderInstance()->m_localBounds.m_halfExtents = MakeVector(5, 2, 8);
    EXPECT_FLOAT_EQ(craft->GetObstacle(0).m_radius, 80.0f);
    EXPECT_FLOAT_EQ(craft->GetObstacle(0).m_centre.x, 750.0f);

    for (const char* name : names)
        ASSERT_TRUE(craft->AddPathingNode(name));
    craft->SetCurrentPathingNode(0);
    craft->InitSteerToCurrentPathNode();
    EXPECT_EQ(craft->GetSteeringList().GetCount(), 6u);

    std::vector<int32_t> acquiredAt;
    float nearestShaft = std::numeric_limits<float>::max();
    float fastest = 0.0f;
    // The route is about 6200 units, some 62 seconds at top speed. The limit of 3600 frames is 120
    // seconds, which leaves room for turns and the detour and still ends the loop if the craft
    // gets stuck.
    for (int32_t frame = 0; frame < 30 * 120 && !craft->IsPathComplete(); ++frame) {
        // Taking a node uses up a loop pass without flying. The next pass tests the new node
        // before any steering, so steering is not called on a path that has just been completed.
        if (craft->IsNodeAcquired(100.0f)) {
            acquiredAt.push_back(frame);
            craft->SetNextPathingNode();
            continue;
        }
        craft->SteerToCurrentPathNode(Step);
        Frame({craft});
        const Vector p = craft->GetPosition();
        // Measures the distance in the horizontal plane only, so passing above or below the marker
        // does not count as clearing the shaft.
        nearestShaft = std::fmin(nearestShaft, std::hypot(p.x - 750.0f, p.z - 1500.0f));
        fastest = std::fmax(fastest, Speed(craft));
    }
    EXPECT_EQ(acquiredAt.size(), 4u);
    EXPECT_TRUE(craft->IsPathComplete());
    EXPECT_LE(fastest, 100.0f + 1e-3f);
    EXPECT_GT(nearestShaft, 80.0f + 8.0f) << "the craft's extent stays out of the shaft";
}

namespace {

const char* const PlainCraftId = "00000023-0000-0000-0000-00000000c003";
const char* const FlyStateId = "00000023-0000-0000-0000-00000000e001";

// Copies the raw bytes of the value, so T has to be trivially copyable and the result has the
// machine's own byte order and no padding between fields. The vector is taken by value, so a
// payload can be nested from calls without changing its source.
template <typename T> std::vector<uint8_t> Append(std::vector<uint8_t> bytes, const T& value)
{
    const auto* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
    return bytes;
}

// A null id gives sixteen zero bytes, which the weapon fire cases use as a shot with no target.
std::vector<uint8_t> IdBytes(const char* id)
{
    std::vector<uint8_t> bytes(16, 0);
    if (id != nullptr)
        std::memcpy(bytes.data(), MakeEntityID(id).m_words, 16);
    return bytes;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Records an event of an entity's own channel (the recorder goes with the channel).
BlockRecorder* Record(Entity* entity, const char* event)
{
    // The event is used as soon as it is found, so the name has to exist on the entity's channel.
    // The returned pointer is only for reading and must not be deleted by the test.
    auto* recorder = new BlockRecorder();
    entity->GetChannel()->FindEvent(event)->AddHandler(recorder);
    return recorder;
}

} // namespace

// Sends raw messages to the crafts and checks three things: whether each is accepted, what the
// object script noted, and which channel events came out. A message counts only if it comes from
// the host machine and has its full length.
TEST_F(FlightCraftTest, MessagesFromTheHostBecomeEventsAndScriptCalls)
{
    Load("Pilot", Class("Pilot", "function Pilot:ApplyEnergyRecharge(amount) Note('recharge ' .. amount) end"));
    AddMachine("Flying", {{"Fly", FlyStateId, true, "", {}}});
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId, false,
                                            [](DocumentWriter& doc, const Parts& parts) {
                                                doc.AddAssetReference(parts[1], "StateMachineAsset", "Flying.SMachine");
                                                doc.AddAssetReference(parts[1], "ObjectScriptAsset", "Pilot.Lua");
                                            });
    FlightCharacterEntity* hostCraft =
        AddCraft("Host", OtherCraftId, MakeVector(0, 0, 50), FlightCharacterEntityTuningId, true);
    FlightCharacterEntity* plain = AddCraft("Plain", PlainCraftId, MakeVector(0, 0, 90), FlightCharacterEntityTuningId);
    ASSERT_NE(craft, nullptr);
    ASSERT_NE(hostCraft, nullptr);
    ASSERT_NE(plain, nullptr);
    // Gives this craft's player the host's machine number, which is how the damage event can later
    // name it as the sender.
    hostCraft->GetPlayer()->SetId(HostMachine);
    BlockRecorder* damage = Record(craft, "ApplyDamage");
    BlockRecorder* fire = Record(craft, "FireWeapon");
    // Take empties the log as it returns it. This call drops anything noted during setup, so that
    // the first case sees only its own notes.
    Take();

    // Damage is a 4-byte amount followed by a 16-byte id, 20 bytes in all. The id deliberately
    // names the plain craft, so the test can tell a sender taken from the payload from one worked
    // out from the connection.
    const std::vector<uint8_t> damagePayload = Join(Append(std::vector<uint8_t>(), 12.5f), IdBytes(PlainCraftId));
    const std::vector<uint8_t> rechargePayload = Append(std::vector<uint8_t>(), 3.0f);
    // Weapon fire is a 4-byte index, a 16-byte target id and a 4-byte value, 24 bytes in all.
    const std::vector<uint8_t> fireAtNothing =
        Append(Join(Append(std::vector<uint8_t>(), int32_t{2}), IdBytes(nullptr)), 0.5f);
    const std::vector<uint8_t> fireAtPlain =
        Append(Join(Append(std::vector<uint8_t>(), int32_t{3}), IdBytes(PlainCraftId)), 0.25f);
    struct Case
    {
        const char* name;
        FlightCharacterEntity* to;
        uint32_t sender;
        int32_t kind;
        std::vector<uint8_t> payload;
        bool accepted;
        const char* log;
    };
    // One byte short is the tightest length check: the amount is still complete and only the id is
    // cut.
    const std::vector<uint8_t> shortDamage(damagePayload.begin(), damagePayload.end() - 1);
    const std::vector<uint8_t> shortFire(fireAtPlain.begin(), fireAtPlain.end() - 1);
    const Case cases[] = {
        {"damage from the host", craft, HostMachine, 13, damagePayload, true, ""},
        {"damage from another machine", craft, 9, 13, damagePayload, false, ""},
        {"damage cut short", craft, HostMachine, 13, shortDamage, false, ""},
        {"recharge calls the object script", craft, HostMachine, 14, rechargePayload, true, "recharge 3"},
        {"recharge without an object script", plain, HostMachine, 14, rechargePayload, true, ""},
        {"recharge from another machine", craft, 9, 14, rechargePayload, false, ""},
        {"weapon fire at nothing", craft, HostMachine, 15, fireAtNothing, true, ""},
        {"weapon fire at a craft", craft, HostMachine, 15, fireAtPlain, true, ""},
        {"weapon fire cut short", craft, HostMachine, 15, shortFire, false, ""},
        {"a kind of no character", craft, HostMachine, 16, fireAtPlain, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.to->ReceiveMessage(c.sender, c.kind, c.payload.data(), static_cast<uint32_t>(c.payload.size())),
                  c.accepted)
            << c.name;
        EXPECT_EQ(Take(), c.log) << c.name;
    }

    // The sender is the host's own craft, whatever the payload claimed.
    ASSERT_EQ(damage->m_blocks.size(), 1u);
    EventArgsReader damageReader(damage->m_blocks[0].data(), static_cast<uint32_t>(damage->m_blocks[0].size()));
    EXPECT_EQ(EventArgs::ReadEntity(damageReader), HandleOf(craft));
    EXPECT_EQ(EventArgs::ReadEntity(damageReader), HandleOf(hostCraft));
    EXPECT_FLOAT_EQ(EventArgs::ReadFloat(damageReader), 12.5f);

    ASSERT_EQ(fire->m_blocks.size(), 2u);
    struct Fired
    {
        int32_t index;
        EntityHandle* target;
        float value;
    };
    const Fired expected[] = {{2, nullptr, 0.5f}, {3, HandleOf(plain), 0.25f}};
    for (size_t i = 0; i < 2; ++i) {
        EventArgsReader reader(fire->m_blocks[i].data(), static_cast<uint32_t>(fire->m_blocks[i].size()));
        EXPECT_EQ(EventArgs::ReadInt(reader), expected[i].index);
        EXPECT_EQ(EventArgs::ReadEntity(reader), expected[i].target);
        EXPECT_FLOAT_EQ(EventArgs::ReadFloat(reader), expected[i].value);
    }
}

// A craft driven by another machine takes its place from received transforms. Its linear velocity
// then means the distance moved by the last transform, not divided by time, and it writes no
// network state of its own.
TEST_F(FlightCraftTest, ANetworkDrivenCraftFollowsItsTransformsAndReportsTheDisplacement)
{
    constexpr uint32_t DriverMachine = 3;
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(1, 0, 0), FlightCharacterEntityTuningId, true);
    ASSERT_NE(craft, nullptr);
    craft->GetPlayer()->SetKind(Player::KindNetworkHuman);
    craft->GetPlayer()->SetId(DriverMachine);
    uint8_t buffer[64] = {};
    EXPECT_EQ(craft->WriteNetworkState(buffer, sizeof(buffer)), 0) << "another machine drives it";

    Matrix moved = Matrix::Identity;
    moved.SetTranslationFromVector(MakeVector(11, 0, 5));
    craft->ApplyNetworkTransform(moved);
    // From (1, 0, 0) to (11, 0, 5) the displacement is (10, 0, 5). The body and the sensor volume
    // are checked as well, since both have to follow the transform.
    const Vector displacement = craft->GetLinearVelocity();
    EXPECT_FLOAT_EQ(displacement.x, 10.0f);
    EXPECT_FLOAT_EQ(displacement.z, 5.0f);
    // Code that holds the craft as a model sees the same displacement, not its body's velocity.
    ModelEntity& model = *craft;
    EXPECT_FLOAT_EQ(model.GetLinearVelocity().x, 10.0f);
    EXPECT_FLOAT_EQ(BodyMatrix(craft).GetTranslation().x, 11.0f);
    Matrix box;
    craft->GetSensorVolume()->GetWorldMatrix(box);
    EXPECT_FLOAT_EQ(box.GetTranslation().z, 5.0f);

    // A received transform reaches the craft through its tick.
    CharacterStateRecord record;
    record.m_rotation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    record.m_position = Vector(20.0f, 0.0f, 5.0f, 1.0f);
    record.m_timestamp = 0.0f;
    ASSERT_TRUE(craft->ReceiveMessage(DriverMachine, CharacterEntity::MessageState, &record, sizeof(record)));
    // The message only stores the transform; Tick applies it. The craft moves from x 11 to x 20,
    // so the reported displacement is 9.
    craft->Tick(Step);
    EXPECT_FLOAT_EQ(craft->GetPosition().x, 20.0f);
    EXPECT_FLOAT_EQ(craft->GetLinearVelocity().x, 9.0f);
}

// One collision event goes in for each of three partners. The other craft comes out as a character
// collision, the rock as a model collision, and the ghost, which has no physics component, as
// neither.
TEST_F(FlightCraftTest, ContactsWithAnyBodyAreSentOnOnce)
{
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId);
    FlightCharacterEntity* other = AddCraft("Other", OtherCraftId, MakeVector(0, 0, 50), FlightCharacterEntityTuningId);
    ModelEntity* rock = AddMarker("Rock", MakeVector(0, 0, 100), m_physics[1].data());
    ModelEntity* ghost = AddMarker("Ghost", MakeVector(0, 0, 150));
    ASSERT_NE(craft, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(rock->GetPhysicsComponent(), nullptr);
    EXPECT_EQ(rock->GetMass(), 0.0f);
    BlockRecorder* characters = Record(craft, "OnCharacterCollisionDetected");
    BlockRecorder* models = Record(craft, "OnModelCollisionDetected");

    // The casts give the list a single element type, which the braces need because the crafts and
    // the markers are held by different pointer types.
    for (Entity* hit : {static_cast<Entity*>(other), static_cast<Entity*>(rock), static_cast<Entity*>(ghost)}) {
        alignas(16) uint8_t block[ModelEntityChannel::EventRecordSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackPointer(writer, HandleOf(craft));
        EventArgs::PackPointer(writer, HandleOf(hit));
        craft->GetChannel()->SendEvent("OnCollisionDetected", block, sizeof(block));
    }
    ASSERT_EQ(characters->m_blocks.size(), 1u);
    EXPECT_EQ(characters->FirstEntity(0), HandleOf(craft));
    // A fixed body of no mass counts for the craft; a model without a body does not.
    ASSERT_EQ(models->m_blocks.size(), 1u);
    EventArgsReader model(models->m_blocks[0].data(), static_cast<uint32_t>(models->m_blocks[0].size()));
    EXPECT_EQ(EventArgs::ReadEntity(model), HandleOf(craft));
    EXPECT_EQ(EventArgs::ReadEntity(model), HandleOf(rock));
}

// Disabling takes the craft out of the physics step but keeps its velocity. The first frame gives
// 30 / 30 = 1, the disabled frame leaves it at 1, and the next enabled frame goes on to 2 instead
// of starting from rest.
TEST_F(FlightCraftTest, DisablingStopsTheStepAndEnablingResumesIt)
{
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId, true);
    ASSERT_NE(craft, nullptr);
    craft->SetInputMovement(0, 0, 1);
    Frame({craft});
    EXPECT_GT(Speed(craft), 0.0f);
    craft->Enable(false);
    EXPECT_FALSE(craft->IsPreTickPhysicsSubscribed());
    const float z = craft->GetPosition().z;
    Frame({craft});
    EXPECT_FLOAT_EQ(craft->GetLocalVelocity().z, 1.0f) << "no step ran";
    EXPECT_FLOAT_EQ(craft->GetPosition().z, z) << "the body is out of the world";
    craft->Enable(true);
    EXPECT_TRUE(craft->IsPreTickPhysicsSubscribed());
    Frame({craft});
    EXPECT_FLOAT_EQ(craft->GetLocalVelocity().z, 2.0f);
}

// Checks how many behaviours each entry point puts in the steering list and whether it stores the
// target, then which behaviour actually decides the outcome.
TEST_F(FlightCraftTest, EntryPointsBuildTheirListsAndLeadWithTheirBehaviour)
{
    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId);
    ASSERT_NE(craft, nullptr);
    ModelEntity* rock = AddMarker("Rock", MakeVector(100, 0, 0));
    EntityHandle* target = HandleOf(rock);

    struct Case
    {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer and one
        // table can hold entry points with different signatures.
        void (*init)(FlightCharacterEntity*, EntityHandle*);
        uint32_t entries;
        bool namesTarget;
    };
    const Case cases[] = {
        {"path node", [](FlightCharacterEntity* c, EntityHandle*) { c->InitSteerToCurrentPathNode(); }, 6, false},
        {"intercept", [](FlightCharacterEntity* c, EntityHandle* t) { c->InitSteerToInterceptTargetEntity(t); }, 6,
         true},
        {"engage", [](FlightCharacterEntity* c, EntityHandle* t) { c->InitSteerToEngageTargetEntity(t); }, 6, true},
        {"flee", [](FlightCharacterEntity* c, EntityHandle* t) { c->InitSteerToFleeTargetEntity(t); }, 7, true},
        {"evade stationary",
         [](FlightCharacterEntity* c, EntityHandle* t) { c->InitSteerToEvadeStationaryTargetEntity(t); }, 7, true},
        {"cone of attack", [](FlightCharacterEntity* c, EntityHandle* t) { c->InitSteerToEnterConeOfAttack(t); }, 7,
         true},
        {"engage from path", [](FlightCharacterEntity* c, EntityHandle* t) { c->InitSteerToEngageFromPath(t); }, 2,
         true},
        {"location", [](FlightCharacterEntity* c, EntityHandle* t) { c->InitSteerToLocation(t); }, 4, true},
    };
    for (const Case& c : cases) {
        // Cleared before every case, so that a target found afterwards was set by this entry point
        // and not left over from the previous one.
        craft->SetAITargetHandle(nullptr);
        c.init(craft, target);
        EXPECT_EQ(craft->GetSteeringList().GetCount(), c.entries) << c.name;
        EXPECT_EQ(craft->GetAITargetHandle(), c.namesTarget ? target : nullptr) << c.name;
    }

    // Flee leads: the nose turns away from the target on the right while the list seeks the
    // point ahead.
    craft->InitSteerToLocation(target);
    craft->SteerToLocation(Step, MakeVector(0, 0, 500));
    EXPECT_LT(craft->GetInputAngles().y, 0.0f);
    EXPECT_GT(craft->GetPilot().m_desiredVelocity.z, 0.0f);

    // From a path, Arrive's proposal grows with the distance to the node, Seek's is always top
    // speed.
    AddMarker("Near", MakeVector(0, 0, 50));
    AddMarker("Far", MakeVector(0, 0, 300));
    ASSERT_TRUE(craft->AddPathingNode("Near"));
    ASSERT_TRUE(craft->AddPathingNode("Far"));
    struct PathCase
    {
        bool useArrive;
        int32_t node;
        float speed;
    };
    // No frame runs in between, so the craft stays at the origin and the nodes stay 50 and 300
    // away. Arrive proposes 50 for the near node and stops at the top speed of 100 for the far
    // one; Seek proposes 100 for both.
    for (const PathCase& p : {PathCase{true, 0, 50.0f}, PathCase{true, 1, 100.0f}, PathCase{false, 0, 100.0f},
                              PathCase{false, 1, 100.0f}}) {
        craft->InitSteerToEngageFromPath(target, p.useArrive);
        craft->SetCurrentPathingNode(p.node);
        craft->SteerToEngageFromPath(Step, 300.0f);
        EXPECT_NEAR(craft->GetPilot().m_desiredVelocity.Length(), p.speed, 1e-3f) << p.useArrive << " " << p.node;
    }
}

// Registers a main camera first, then adds an AI craft and a player's craft. Only the player's
// craft may become the camera's target, and it also sets the default camera type to Flight.
TEST_F(FlightCraftTest, TheLocalPlayersCraftTakesTheMainCamera)
{
    View* view = &SceneManager::Instance().CreateViewport("MainViewport")->GetView();
    CameraBehaviorEntityData data;
    DynamicEntityID::MakeDynamic(data.m_id);
    std::snprintf(data.m_name, sizeof(data.m_name), "%s", CameraBehaviorEntity::MainCameraName);
    data.m_lookupFlag = 1;
    data.m_view = view;
    auto manager = std::make_unique<CameraBehaviorEntity>();
    manager->Initialize(data);
    SceneManager::Instance().AddEntity(EntityHandle::Register(manager.get(), data.m_id));
    // The plain pointer is taken before the owner moves into m_entities, which keeps the camera
    // alive for the rest of the test.
    CameraBehaviorEntity* camera = manager.get();
    m_entities.push_back(std::move(manager));

    AddTuning("Tuning", FlightCharacterEntityTuningId, CraftHandling());
    FlightCharacterEntity* ai = AddCraft("Enemy", OtherCraftId, MakeVector(0, 0, 100), FlightCharacterEntityTuningId);
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(camera->GetTargetEntity(), nullptr) << "an AI craft leaves the camera alone";
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), FlightCharacterEntityTuningId, true);
    ASSERT_NE(craft, nullptr);
    EXPECT_EQ(camera->GetTargetEntity(), HandleOf(craft));
    EXPECT_EQ(ScriptWorldServices::Instance().GetDefaultCameraType(), static_cast<int32_t>(CameraType::Flight))
        << "the craft's binding replaces the walker's, which sets the follow camera";
    // The default camera type lives in a singleton shared by all tests, so it is put back for the
    // ones that run afterwards.
    ScriptWorldServices::SetDefaultCameraType(ScriptWorldServices::DefaultCameraType);
}
