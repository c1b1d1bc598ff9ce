#include "FlightCraftTestSupport.h"

#include "anim/AnimatedModelEntity.h"
#include "characters/FlightCharacterPrototypeTuningEntity.h"
#include "engine/events/Event.h"
#include "physics/PhantomVolume.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const char* const CraftId = "00000023-0000-0000-0000-00000000c001";
const char* const OtherCraftId = "00000023-0000-0000-0000-00000000c002";
const char* const TuningId = "00000023-0000-0000-0000-00000000d001";
const char* const AnimatedTuningId = "00000023-0000-0000-0000-00000000d002";

float Speed(FlightCharacterEntity* craft)
{
    return craft->GetLinearVelocity().Length();
}

} // namespace

TEST_F(FlightCraftTest, TuningMirrorsTheHandlingWithRadiansAndALockOnRate)
{
    CraftHandling h;
    h.idle = 10.0f;
    h.turn = 180.0f;
    FlightCharacterTuningEntity* plain = AddTuning("Plain", TuningId, h);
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
    const Vector turn = plain->GetTuningVarVector("TurnRate");
    EXPECT_FLOAT_EQ(turn.x, 180.0f * 0.0174533f);
    EXPECT_FLOAT_EQ(turn.z, 180.0f * 0.0174533f);
    // Scripts read the rate, not the time.
    EXPECT_FLOAT_EQ(quick->GetTuningVarFloat("LockOnTime"), 2.0f);
    EXPECT_TRUE(quick->IsA(CharacterTuningEntity::TypeDescriptor()));

    FlightCharacteristics read;
    plain->ReadCharacteristics(read);
    EXPECT_STREQ(read.m_characteristicsName, "Plain");
    EXPECT_FLOAT_EQ(read.m_TopSpeed, 100.0f);
}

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

    AddTuning("Tuning", TuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), TuningId);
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

TEST_F(FlightCraftTest, SpeedRulesThroughTheBody)
{
    struct Case
    {
        const char* name;
        CraftHandling handling;
        // Movement held for the first frames, then released.
        Vector movement;
        int32_t heldFrames;
        // A TopSpeed written into the Registry once the input is released (0: unchanged).
        float laterTop;
        float brake;
        std::vector<float> speeds;
    };
    CraftHandling slow;
    CraftHandling fast;
    fast.top = 120.0f;
    fast.accel = 3600.0f;
    CraftHandling idle;
    idle.idle = 10.0f;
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
        FlightCharacterTuningEntity* tuning = AddTuning("Tuning", TuningId, c.handling);
        FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), TuningId, true);
        ASSERT_NE(craft, nullptr);
        craft->SetInputMovement(c.movement.x, c.movement.y, c.movement.z);
        for (size_t i = 0; i < c.speeds.size(); ++i) {
            if (static_cast<int32_t>(i) == c.heldFrames) {
                craft->SetInputMovement(0, 0, 0);
                craft->SetBrake(c.brake);
                if (c.laterTop > 0.0f)
                    tuning->GetTuningVarHandle("TopSpeed")->SetFloat(c.laterTop);
            }
            Frame({craft});
            EXPECT_NEAR(craft->GetLocalVelocity().Length(), c.speeds[i], 1e-3f) << "frame " << i;
            EXPECT_NEAR(Speed(craft), c.speeds[i], 1e-2f) << "body, frame " << i;
        }
        RemoveEntity(craft);
        RemoveEntity(tuning);
    }
}

TEST_F(FlightCraftTest, WorldMatrixFollowsTheBodyAndTheLookTurnsTheVelocity)
{
    AddTuning("Tuning", TuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(5, 0, 0), TuningId, true);
    ASSERT_NE(craft, nullptr);
    craft->SetInputMovement(0, 0, 1);
    craft->SetInputAngles(0, 1, 0);
    for (int32_t frame = 0; frame < 30; ++frame) {
        Frame({craft});
        const Matrix world = WorldOf(craft);
        const Matrix body = BodyMatrix(craft);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t k = 0; k < 3; ++k)
                ASSERT_NEAR(world.m[r][k], body.m[r][k], 1e-4f) << "frame " << frame;
    }
    // Yawing, the velocity stays along the look row.
    const Matrix world = WorldOf(craft);
    const Vector velocity = Vector::Normalize(craft->GetLinearVelocity());
    EXPECT_GT(Vector::Dot(velocity, world.GetLook()), 0.99f);
    EXPECT_LT(world.GetLook().z, 0.9f) << "it turned";
    EXPECT_GT(craft->GetForwardSpeed(), 0.0f);
}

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
    const Case cases[] = {
        {"a point to the side turns by the limit", MakeVector(100, 0, 0), limit},
        {"a point slightly off turns all the way", MakeVector(1, 0, 100), std::atan2(1.0f, 100.0f)},
        {"a point straight behind does not turn", MakeVector(0, 0, -100), 0.0f},
    };
    AddTuning("Tuning", TuningId, CraftHandling());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), TuningId, true);
        ASSERT_NE(craft, nullptr);
        craft->SetInputTarget(c.target);
        Frame({craft});
        const Vector look = BodyMatrix(craft).GetLook();
        EXPECT_NEAR(std::acos(std::fmin(1.0f, look.z)), c.expectedAngle, 2e-3f);
        EXPECT_EQ(craft->GetAngularRate().LengthSquared(), 0.0f);
        craft->SetInputTarget();
        EXPECT_FALSE(craft->HasInputTarget());
        RemoveEntity(craft);
    }
}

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
    FlightCharacterTuningEntity* mainTuning = AddTuning("Main", TuningId, main);
    AddTuning("Animated", AnimatedTuningId, animated);
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), TuningId, true);
    ASSERT_NE(craft, nullptr);

    FlightCharacteristics c;
    ASSERT_TRUE(craft->GetStepCharacteristics(c));
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 100.0f);

    FakeFlightInventory* inventory = AddInventory();
    inventory->m_entryName = "Main";
    inventory->m_bonus.m_TopSpeed = 0.25f;
    inventory->m_bonus.m_TurnRate = Vector(1.0f, 0.0f, 0.0f, 0.0f);
    craft->SetInventoryEntity(HandleOf(inventory));
    ASSERT_TRUE(craft->GetStepCharacteristics(c));
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 125.0f);
    EXPECT_FLOAT_EQ(c.m_TurnRate.x, 2.0f * 90.0f * 0.0174533f);
    EXPECT_FLOAT_EQ(c.m_TurnRate.y, 90.0f * 0.0174533f);
    inventory->m_entryName = "Other";
    ASSERT_TRUE(craft->GetStepCharacteristics(c));
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 100.0f) << "no entry of the tuning's name leaves them";
    craft->SetInventoryEntity(nullptr);

    // No anim tree plays in that slot: progress 0 gives the animated values, and the rates
    // are the larger ones.
    craft->SetAnimatedTuning(EntityHandle::Get(MakeEntityID(AnimatedTuningId)), 0);
    ASSERT_TRUE(craft->GetStepCharacteristics(c));
    EXPECT_FLOAT_EQ(c.m_IdleSpeed, 20.0f);
    EXPECT_FLOAT_EQ(c.m_TopSpeed, 200.0f);
    EXPECT_FLOAT_EQ(c.m_BrakeRate, 40.0f);
    EXPECT_FLOAT_EQ(c.m_AccelRate, 30.0f);
    EXPECT_FLOAT_EQ(c.m_DecelRate, 25.0f);
    EXPECT_FLOAT_EQ(craft->GetBlendedTuningFloat("AccelRate", true), 30.0f);
    EXPECT_FLOAT_EQ(craft->GetBlendedTuningFloat("TopSpeed", false), 200.0f);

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
        FlightCharacterTuningEntity* tuning = AddTuning("Tuning", TuningId, CraftHandling(), c.setTime, c.seconds);
        FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), TuningId, true);
        ASSERT_NE(craft, nullptr);
        FakeFlightInventory* inventory = AddInventory();
        inventory->m_penalty = c.penalty;
        craft->SetInventoryEntity(HandleOf(inventory));
        craft->SetLockTarget(HandleOf(tuning));
        float amount = 0.0f;
        for (int32_t i = 0; i < c.frames - 1; ++i)
            amount = craft->LockOnTarget(Step);
        EXPECT_LT(amount, 1.0f);
        EXPECT_NEAR(craft->LockOnTarget(Step), 1.0f, 1e-4f);
        EXPECT_FLOAT_EQ(craft->LockOnTarget(Step), 1.0f) << "held at 1";
        craft->SetLockTarget(HandleOf(tuning));
        EXPECT_EQ(craft->GetLockAmount(), 0.0f);
        RemoveEntity(craft);
        RemoveEntity(tuning);
    }
}

TEST_F(FlightCraftTest, FullMultiLockAndPathSlotsRefuseMore)
{
    AddTuning("Tuning", TuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), TuningId);
    ASSERT_NE(craft, nullptr);
    EntityHandle* target = HandleOf(craft);
    for (uint32_t i = 0; i < FlightCharacterEntity::MultiLockSlots; ++i)
        EXPECT_TRUE(craft->AddMultiLockTarget(target));
    EXPECT_FALSE(craft->AddMultiLockTarget(target));
    EXPECT_EQ(craft->GetMultiLockTargetCount(), 4);
    EXPECT_EQ(craft->GetMultiLockTarget(-1), nullptr);
    EXPECT_EQ(craft->GetMultiLockTarget(4), nullptr);

    AddMarker("Node", MakeVector(0, 0, 50));
    for (uint32_t i = 0; i < FlightCharacterEntity::PathSlots; ++i)
        EXPECT_TRUE(craft->AddPathingNode(i % 2 == 0 ? "NODE" : "missing"));
    EXPECT_FALSE(craft->AddPathingNode("Node"));
    EXPECT_EQ(craft->CountPathingNodes(), 10);
    const Vector found = craft->GetPathingNode(0);
    EXPECT_FLOAT_EQ(found.z, 50.0f);
    craft->SetCurrentPathingNode(1);
    EXPECT_EQ(craft->GetCurrentPathingNode().LengthSquared(), 0.0f) << "a node not found sits at its offset";
    craft->ClearPath();
    EXPECT_EQ(craft->GetCurrentPathingNodeIdx(), -1);
    EXPECT_TRUE(craft->AddPathingNode("Node"));
}

TEST_F(FlightCraftTest, QueriesOnAMissingTargetAreHarmless)
{
    AddTuning("Tuning", TuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), TuningId);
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
    EXPECT_EQ(craft->CalcCollisionTime(HandleOf(rock), 150.0f), 0.0f);
}

TEST_F(FlightCraftTest, AgroNeedsALivePlayerCraft)
{
    AddTuning("Tuning", TuningId, CraftHandling());
    FlightCharacterEntity* craft = AddCraft("Craft", CraftId, MakeVector(0, 0, 0), TuningId);
    FlightCharacterEntity* player = AddCraft("Player", OtherCraftId, MakeVector(0, 0, 40), TuningId, true);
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
    std::memcpy(message + 34, &one, sizeof(one));
    player->ApplyChangedVariables(message, sizeof(message));
    ASSERT_EQ(player->GetNetInt(0), 1);
    EXPECT_TRUE(craft->EvaluateAgro(false, true));
    EXPECT_FLOAT_EQ(craft->GetTargetEvaluationTimer(), 0.5f);
    craft->SetAgroCond_Proximity(10.0f);
    EXPECT_FALSE(craft->EvaluateAgro(false)) << "the timer runs: the state is kept";
    EXPECT_TRUE(craft->EvaluateAgro(true));
    craft->Tick_TargetTimer(1.0f);
    EXPECT_FALSE(craft->EvaluateAgro(false));
}
