/*
 * Checks camera tuning entities from stored record to live camera slot. The first test writes
 * records into a document and reads them back to pin defaults, unit conversion and nested
 * settings. The others place entities in the fixture's scene and check their types and slot
 * numbers, when they hand themselves to the manager's behaviours, and how an Interpolate event
 * followed by ticks changes a field of view.
 */
#include "CameraTestFixture.h"

#include "characters/cameras/CameraTuningEntity.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "support/EntityRecordWriter.h"

#include <string>
#include <vector>

namespace {

using CameraTuningTest = CameraTest;

// Radians per degree, so a field written as 90 is expected back as about 1.5708.
constexpr float Degree = 0.01745329f;

// A record of the type read from a document whose own part holds the fields add writes.
template <typename Data, typename Add> Data ReadRecord(Add add)
{
    DocumentWriter doc("Scene");
    EntityDataBlock block;
    block.name = "Tuning";
    // The parts come back in the order of the type names: parts[0] is the record's own part, which
    // the callback fills, and parts[1] is the shared tuning part.
    auto parts = AddEntityRecord(doc, doc.Root(), "Tuning", {Data::TypeName, CameraTuningEntityData::TypeName}, block);
    add(doc, parts[0]);
    doc.AddBoolean(parts[1], "DefaultTunings", true);
    LoadedRecord loaded(doc);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns Data.
    EXPECT_TRUE(loaded.Select("Tuning"));
    Data data;
    data.Read(loaded.doc);
    // Checked for every record type, so a reader that skips the shared tuning part fails whichever
    // type is being read.
    EXPECT_EQ(data.m_defaultTunings, 1u);
    return data;
}

TEST_F(CameraTuningTest, RecordsReadTheirFieldsWithTheirDefaultsAndUnits)
{
    const auto flight = ReadRecord<FlightCameraTuningEntityData>([](DocumentWriter& doc, DocumentWriter::NodeId part) {
        doc.AddSingle(part, "RollTolerance", 90.0f);
        doc.AddVector3(part, "CameraOffset", 0.0f, 10.0f, -50.0f);
    });
    EXPECT_FLOAT_EQ(flight.m_fov, 0.0f);
    // The default is held in radians: 1.0471975 is 60 degrees. Only values read from the document
    // go through the degree conversion.
    EXPECT_FLOAT_EQ(flight.m_fovAft, 1.0471975f);
    EXPECT_FLOAT_EQ(flight.m_rollTolerance, 90.0f * Degree);
    EXPECT_FLOAT_EQ(flight.m_rotationalSpring, 15.0f);
    EXPECT_FLOAT_EQ(flight.m_cameraSpring.x, 6.0f);
    EXPECT_FLOAT_EQ(flight.m_cameraOffset.z, -50.0f);

    const auto fly = ReadRecord<FlyCameraTuningEntityData>([](DocumentWriter& doc, DocumentWriter::NodeId part) {
        doc.AddSingle(part, "MinFOV", 40.0f);
        doc.AddSingle(part, "MinRotationFOV", 40.0f);
        doc.AddBoolean(part, "HandleTranslation", true);
    });
    EXPECT_FLOAT_EQ(fly.m_minFov, 40.0f * Degree);
    EXPECT_FLOAT_EQ(fly.m_minRotationFov, 40.0f) << "kept as read";
    EXPECT_EQ(fly.m_handleTranslation, 1u);
    EXPECT_EQ(fly.m_invertLook, 0u);
    EXPECT_FLOAT_EQ(fly.m_maxPanSpeedXZ, 0.0f);

    // With the flag set, the limits replace the ceiling and floor, giving 0.5 and -0.25; without
    // it the written 3.0 and -3.0 stay. Writing all four values in both rounds makes the flag the
    // only difference.
    for (bool match : {true, false}) {
        SCOPED_TRACE(match);
        const auto aiming =
            ReadRecord<AimingCameraTuningEntityData>([&](DocumentWriter& doc, DocumentWriter::NodeId part) {
                doc.AddSingle(part, "PitchLimitUp", 0.5f);
                doc.AddSingle(part, "PitchLimitDown", -0.25f);
                doc.AddSingle(part, "PitchCeiling", 3.0f);
                doc.AddSingle(part, "PitchFloor", -3.0f);
                doc.AddBoolean(part, "LimitsMatchFloorCeiling", match);
            });
        EXPECT_FLOAT_EQ(aiming.m_pitchCeiling, match ? 0.5f : 3.0f);
        EXPECT_FLOAT_EQ(aiming.m_pitchFloor, match ? -0.25f : -3.0f);
    }

    // Nothing is written to the record's own part, so both values below are pure defaults.
    const auto climb = ReadRecord<ClimbCameraTuningEntityData>([](DocumentWriter&, DocumentWriter::NodeId) {});
    EXPECT_FLOAT_EQ(climb.m_positionFilter, 0.3f);
    EXPECT_FLOAT_EQ(climb.m_stillToMovingFilter, 0.3f);
    const auto combat = ReadRecord<CombatCameraTuningEntityData>(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddSingle(part, "ColCorrectionRate", 7.0f); });
    // ColCorrectionRate is stored in the last entry of the value array, so this also catches a
    // field added to or dropped from the table ahead of it.
    EXPECT_FLOAT_EQ(combat.m_values[CombatCameraTuningEntityData::FloatCount - 1], 7.0f);
    const auto combat2 =
        ReadRecord<CombatCamera2TuningEntityData>([](DocumentWriter& doc, DocumentWriter::NodeId part) {
            doc.AddBoolean(part, "UseWorldUp", true);
            doc.AddSingle(part, "MinDot", 0.5f);
        });
    EXPECT_EQ(combat2.m_useWorldUp, 1u);
    EXPECT_FLOAT_EQ(combat2.m_values[1], 0.5f);
    const auto target = ReadRecord<TargetCameraTuningEntityData>(
        [](DocumentWriter& doc, DocumentWriter::NodeId part) { doc.AddSingle(part, "FOV", 30.0f); });
    EXPECT_FLOAT_EQ(target.m_fov, 30.0f) << "no unit conversion";
    EXPECT_FLOAT_EQ(target.m_phantomRadius, 1.0f);

    const auto follow =
        ReadRecord<FollowCamera3DTuningEntityData>([](DocumentWriter& doc, DocumentWriter::NodeId part) {
            // Only the near settings get a child object. The far ones have none, which lets the
            // checks below compare a partly filled child with an absent one.
            auto near = doc.AddObject(part, "Near", FollowCamera3DSettings::TypeName);
            doc.AddSingle(near, "FOV", 50.0f);
            doc.AddSingle(near, "MaxDeadSpace", 2.0f);
            doc.AddGuid(part, "FarTuningRef", "00000001-0002-0003-0004-000000000005");
        });
    EXPECT_FLOAT_EQ(follow.m_near.m_fov, 50.0f * Degree);
    EXPECT_FLOAT_EQ(follow.m_near.m_maxDeadSpace, 2.0f);
    EXPECT_FLOAT_EQ(follow.m_near.m_phantomRadius, 5.0f);
    EXPECT_FLOAT_EQ(follow.m_far.m_phantomRadius, 5.0f) << "a missing child keeps every default";
    EXPECT_FLOAT_EQ(follow.m_nearFarRadius, 15.0f);
    EXPECT_FLOAT_EQ(follow.m_inputSpeed, 1.75f);
    EXPECT_FALSE(follow.m_farTuningRef.IsNull());
    // Only the far reference was written, so this one must stay null and not pick up the other's
    // value.
    EXPECT_TRUE(follow.m_nearTuningRef.IsNull());
}

TEST_F(CameraTuningTest, EachKindIsItsOwnTypeAndATuningEntity)
{
    const EntityTypeFactory* base = CameraTuningEntity::TypeDescriptor();
    FlyCameraTuningEntity fly;
    AimingCameraTuningEntity aiming;
    FollowCamera3DTuningEntity follow;
    TargetCameraTuningEntity target;
    struct Case
    {
        Entity* entity;
        const EntityTypeFactory* type;
        const char* name;
        int32_t slot;
        bool clears;
    };
    // The slot is the index of the manager's behaviour that the kind feeds, and the last column
    // tells whether disabling the entity empties that slot. Of these four, only the aiming kind
    // does so.
    const Case cases[] = {
        {&fly, FlyCameraTuningEntity::TypeDescriptor(), "JX.Data.Level.FlyCameraTuningEntityData", 0, false},
        {&aiming, AimingCameraTuningEntity::TypeDescriptor(), "JX.Data.Level.AimingCameraTuningEntityData", 7, true},
        {&follow, FollowCamera3DTuningEntity::TypeDescriptor(), "JX.Data.Level.FollowCamera3DTuningEntityData", 2,
         false},
        {&target, TargetCameraTuningEntity::TypeDescriptor(), "JX.Data.Level.TargetCameraTuningEntityData", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tuning = static_cast<CameraTuningEntity*>(c.entity);
        EXPECT_EQ(c.entity->GetType(), c.type);
        EXPECT_STREQ(c.type->GetTypeName(), c.name);
        EXPECT_TRUE(c.entity->IsA(base));
        // The descriptor chain ends before Entity's own descriptor, although the C++ classes
        // convert to Entity. IsA therefore can't be used with it to ask whether something is an
        // entity.
        EXPECT_FALSE(c.entity->IsA(Entity::TypeDescriptor()));
        EXPECT_EQ(tuning->GetCameraSlot(), c.slot);
        EXPECT_EQ(tuning->ClearsSlotOnDisable(), c.clears);
    }
    EXPECT_EQ(ClimbCameraTuningEntity().GetCameraSlot(), 8);
    EXPECT_TRUE(ClimbCameraTuningEntity().ClearsSlotOnDisable());
    EXPECT_FALSE(CombatCameraTuningEntity().ClearsSlotOnDisable());
    EXPECT_EQ(CameraTuningEntity().GetTuningData(), nullptr);
    EXPECT_STREQ(follow.GetChannelDefinition()->GetChannel()->GetName(), "FollowCamera3DTuningEntityChannel");
    EXPECT_STREQ(target.GetChannelDefinition()->GetChannel()->GetName(), "TargetCameraTuningEntityChannel");
    // The fly kind has no channel of its own and reports the general entity channel, unlike the
    // two kinds above.
    EXPECT_STREQ(fly.GetChannelDefinition()->GetChannel()->GetName(), "EntityChannel");
}

TEST_F(CameraTuningTest, DefaultTuningsAndEnablingHandTheEntityToItsSlot)
{
    FlyCameraTuningEntityData first;
    first.m_defaultTunings = 1;
    auto* standard = Place<FlyCameraTuningEntity>(first, "Standard");
    FlyCameraTuningEntityData second;
    auto* slow = Place<FlyCameraTuningEntity>(second, "Slow");
    // Both entities run PostInitialize, but only the first has m_defaultTunings set. The slot
    // therefore holds it even though the other one runs later.
    standard->PostInitialize(&first);
    slow->PostInitialize(&second);
    EXPECT_EQ(Slot(CameraType::Fly)->GetTuningEntity(), HandleOf(standard));
    EXPECT_EQ(standard->GetTuningData(), &standard->GetData());

    slow->Enable(false);
    slow->Enable(true);
    // Enabling replaces the entity already in the slot, with no need for the default flag.
    EXPECT_EQ(Slot(CameraType::Fly)->GetTuningEntity(), HandleOf(slow));
    slow->Enable(false);
    EXPECT_EQ(Slot(CameraType::Fly)->GetTuningEntity(), HandleOf(slow)) << "the Fly kind leaves its slot";
    EXPECT_FALSE(slow->IsEnabled());

    // A kind whose slot holds no behaviour hands nothing over.
    AimingCameraTuningEntityData aimingData;
    auto* aiming = Place<AimingCameraTuningEntity>(aimingData, "Aim");
    aiming->Enable(true);
    aiming->Enable(false);
    EXPECT_FALSE(aiming->IsEnabled());
    // Slot 7 is the one the aiming kind reports, and it is still empty after both calls.
    EXPECT_EQ(m_manager->GetBehavior(7), nullptr);
}

TEST_F(CameraTuningTest, FollowTuningsInterpolateTheFarFieldOfViewAndReadTheirReferences)
{
    FollowCamera3DTuningEntityData otherData;
    otherData.m_near.m_fov = 0.9f;
    otherData.m_far.m_fov = 1.1f;
    auto* other = Place<FollowCamera3DTuningEntity>(otherData, "Other");

    FollowCamera3DTuningEntityData data;
    data.m_near.m_fov = 0.3f;
    data.m_far.m_fov = 1.0f;
    // No entity is placed under this ID, so the near settings fall back to the record's own 0.3.
    // The far reference names a placed entity, whose 1.1 wins over the own 1.0.
    data.m_nearTuningRef = EntityID::Dynamic(9999);
    data.m_farTuningRef = other->GetEntityID();
    auto* follow = Place<FollowCamera3DTuningEntity>(data, "Follow");
    EXPECT_EQ(follow->GetFlags() & Entity::FlagTickAllowed, 0u) << "not ticking until an interpolation";
    const auto* current = static_cast<const FollowCamera3DTuningEntityData*>(follow->GetTuningData());
    EXPECT_FLOAT_EQ(current->m_near.m_fov, 0.3f) << "a missing entity leaves the own settings";
    EXPECT_FLOAT_EQ(current->m_far.m_fov, 1.1f);

    // Packs the arguments in the order entity, duration, target value, string, and sends them on
    // the entity's own channel. The same layout serves both the follow and the target kind.
    auto interpolate = [&](Entity* entity, float duration, float value) {
        alignas(4) uint8_t block[256] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackPointer(writer, HandleOf(entity));
        EventArgs::PackFloat(writer, duration);
        EventArgs::PackFloat(writer, value);
        EventArgs::PackString(writer, "unused");
        entity->GetChannel()->SendEvent("Interpolate", block, sizeof(block));
    };
    FollowCamera3DTuningEntityData plainData;
    plainData.m_far.m_fov = 1.0f;
    auto* plain = Place<FollowCamera3DTuningEntity>(plainData, "Plain");
    interpolate(plain, 1.0f, 2.0f);
    EXPECT_NE(plain->GetFlags() & Entity::FlagTickAllowed, 0u);
    // Interpolating from 1.0 to 2.0 over one second in quarter steps, each tick yields the value
    // for the time before that step: elapsed 0 gives 1.0, 0.25 gives 1.25, and so on up to 0.75.
    const std::vector<float> expected = {1.0f, 1.25f, 1.5f, 1.75f};
    for (float fov : expected) {
        plain->Tick(0.25f);
        EXPECT_FLOAT_EQ(plain->GetCurrent().m_far.m_fov, fov);
    }
    // The fifth tick starts with the full second elapsed, so it writes no value and clears the
    // tick flag. The target of 2.0 is never reached.
    plain->Tick(0.25f);
    EXPECT_FLOAT_EQ(plain->GetCurrent().m_far.m_fov, 1.75f) << "the last value below the duration stays";
    EXPECT_EQ(plain->GetFlags() & Entity::FlagTickAllowed, 0u);

    // With a duration of zero the first tick already counts as finished: 5.0 is not applied and
    // ticking stops.
    interpolate(plain, 0.0f, 5.0f);
    plain->Tick(0.1f);
    EXPECT_FLOAT_EQ(plain->GetCurrent().m_far.m_fov, 1.75f);
    EXPECT_EQ(plain->GetFlags() & Entity::FlagTickAllowed, 0u);

    TargetCameraTuningEntityData targetData;
    auto* target = Place<TargetCameraTuningEntity>(targetData, "Target");
    // Before any interpolation the elapsed time is the largest float, which no real duration
    // exceeds.
    EXPECT_FLOAT_EQ(target->GetElapsed(), FLT_MAX);
    interpolate(target, 2.0f, 0.7f);
    // The target kind takes the new value as soon as the event arrives, before any tick. Ticking
    // then only moves the elapsed time, here 0.5 of 2.0 seconds.
    EXPECT_FLOAT_EQ(target->GetData().m_fov, 0.7f);
    target->Tick(0.5f);
    EXPECT_FLOAT_EQ(target->GetElapsed(), 0.5f);
    EXPECT_FLOAT_EQ(target->GetDuration(), 2.0f);
}

} // namespace
