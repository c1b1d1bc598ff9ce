/*
 * Fills the tuning records from a document, using name tables whose positions double as indices
 * into the value arrays. Each Read lets its base read first, then opens the part of its own type
 * and returns early, keeping the defaults, when that part is absent. CharacterTuningEntity relies
 * on the same indices when it mirrors the values.
 */
#include "characters/CharacterTuningEntityData.h"

#include "core/FieldReader.h"

#include <cstring>

namespace {

// These are positions in ValueNames: inserting a name ahead of them means changing them too, or
// the wrong entry is handled as a flag.
constexpr int32_t DebugAIOffIndex = 19;
constexpr int32_t ImmuneToDamageIndex = 26;
// "StrikeAutoFaceWindow" (37) is read after the two values that follow it.
constexpr int32_t StrikeAutoFaceWindowIndex = 37;

} // namespace

const char* const CharacterTuningEntityData::ValueNames[ValueCount] = {
    "LockOnDistanceThreshold",
    "EngageDistanceThreshold",
    "IdleMinSleepTime",
    "IdleMaxSleepTime",
    "PatrolMinSleepTime",
    "PatrolMaxSleepTime",
    "AttackMinSleepTime",
    "AttackMaxSleepTime",
    "ChaseMinSleepTime",
    "ChaseMaxSleepTime",
    "FleeMinSleepTime",
    "FleeMaxSleepTime",
    "FleeMinCancelTime",
    "FleeMaxCancelTime",
    "TargetProximityDistanceThreshold",
    "Aggressiveness",
    "LightAttackReaction",
    "HeavyAttackReaction",
    "PursuitRating",
    "DebugAIOff",
    "EnemySearchDistance",
    "EnemySearchOffset",
    "EnemySearchArc",
    "WebEscapeTime",
    "FallDamageThreshold",
    "FallDeathThreshold",
    "ImmuneToDamage",
    "BaseSpeed",
    "SpeedBurstModifier",
    "SpeedBurstDuration",
    "SpeedBurstDecayDuration",
    "LocomotionTurnRate",
    "ProneStrikeDistance",
    "MinReactionProneIdleTime",
    "MaxReactionProneIdleTime",
    "MinReactionFeedIdleTime",
    "MaxReactionFeedIdleTime",
    "StrikeAutoFaceWindow",
    "DefaultAttackTranslateProximity",
    "DefaultAttackTranslateMaxRate",
    "MaxHitPoints",
    "Strength",
    "RangeAccuracy",
    "Intelligence",
    "MovementSpeed",
    "Stamina",
    "Prestige",
    "StunnedHitPoints",
    "FadeOutTimer",
    "AttackLevelBonus1",
    "AttackLevelBonus2",
    "AttackLevelBonus3",
    "StunnedTimeout",
    "JustHitTimeout",
};

const char* const TestCharacterPrototypeTuningEntityData::OwnFieldNames[OwnValueCount] = {
    "StrikeDistanceThreshold", "StrikeProbability",     "RangedShotProbability", "MinShotRange", "IsStationary",
    "Damage_TB1_Bite",         "Damage_TB1_RangedShot",
};

// Runs parallel to OwnFieldNames and differs at indices 5 and 6: the document's "Damage_TB1_Bite"
// pairs with "Damage_TCP_Bite" here.
const char* const TestCharacterPrototypeTuningEntityData::OwnValueNames[OwnValueCount] = {
    "StrikeDistanceThreshold", "StrikeProbability",     "RangedShotProbability", "MinShotRange", "IsStationary",
    "Damage_TCP_Bite",         "Damage_TCP_RangedShot",
};

bool CharacterTuningEntityData::IsFlagValue(int32_t index)
{
    return index == DebugAIOffIndex || index == ImmuneToDamageIndex;
}

// Linear search with exact case: "MaxHitPoints" gives 40, "maxhitpoints" gives -1.
int32_t CharacterTuningEntityData::FindValue(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < ValueCount; ++i)
        if (std::strcmp(ValueNames[i], name) == 0)
            return i;
    return -1;
}

void CharacterTuningEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    // A value fills one array only: for index 19 m_flags is written and m_values keeps its 0.
    auto readValue = [&](int32_t i) {
        if (IsFlagValue(i))
            fields.ReadBool(ValueNames[i], m_flags[i], 0);
        else
            fields.ReadFloat(ValueNames[i], m_values[i], 0.0f);
    };
    // Around the exception the indices are read as 36, 38, 39, 37, 40: 37 is skipped in its turn
    // and fetched right after 39.
    for (int32_t i = 0; i < ValueCount; ++i) {
        if (i == StrikeAutoFaceWindowIndex)
            continue;
        readValue(i);
        if (i == StrikeAutoFaceWindowIndex + 2)
            readValue(StrikeAutoFaceWindowIndex);
    }
    fields.ReadBool("DefaultTunings", m_defaultTunings, 0);
}

void TestCharacterPrototypeTuningEntityData::Read(DataReader& reader)
{
    CharacterTuningEntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    for (int32_t i = 0; i < OwnValueCount; ++i) {
        // The flag has its own member, so slot 4 of m_ownValues is left untouched.
        if (i == StationaryIndex)
            fields.ReadBool(OwnFieldNames[i], m_isStationary, 0);
        else
            fields.ReadFloat(OwnFieldNames[i], m_ownValues[i], 0.0f);
    }
}

void FlightCharacterTuningEntityData::Read(DataReader& reader)
{
    CharacterTuningEntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    m_characteristics.Read(fields);
    // The document gives seconds while the record keeps a rate, so a time of 4 becomes 0.25 per
    // second. The local starts at the default and is converted only after the read.
    float lockOnTime = kDefaultLockOnTime;
    fields.ReadFloat("LockOnTime", lockOnTime, kDefaultLockOnTime);
    m_lockOnRate = LockOnRateFromTime(lockOnTime);
}
