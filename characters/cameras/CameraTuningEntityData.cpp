/*
 * Fills the settings records of the camera tuning kinds from a level data reader. Each kind's Read
 * goes through one helper, which reads the shared base fields, opens the part named after the kind
 * and then runs the kind's own list of fields. Without that part, the kind's own members keep what
 * they held, so a record that is used again should be Reset first. Each number, vector and flag is
 * read with a default beside its name. Angles that go through the degree helper end up in radians,
 * while plain float reads keep the record's unit.
 */
#include "characters/cameras/CameraTuningEntityData.h"

#include "characters/cameras/CameraRecordReading.h"
#include "core/FieldReader.h"

#include <tuple>
#include <utility>

namespace {

constexpr float ToRadians = CameraTuningEntityData::DegreesToRadians;

// The record's own fields, read only when the record has its part.
template <typename Data, typename Read> void ReadPart(Data& data, DataReader& reader, Read read)
{
    // The qualified call avoids virtual dispatch. A plain data.Read(reader) would run the kind's
    // own Read, which calls this helper again without end.
    data.CameraTuningEntityData::Read(reader);
    // Has to stay alive until the end of the function, because the callback reads its fields while
    // this part is open.
    EntityDataPart part(reader, Data::TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    read(fields);
}

// The default is given in degrees too and goes through the same multiplication: 60 becomes about
// 1.047. The destination holds degrees only between the two statements, so the conversion must
// stay directly behind the read.
void Degrees(FieldReader& fields, const char* name, float& destination, float defaultDegrees)
{
    fields.ReadFloat(name, destination, defaultDegrees);
    destination *= ToRadians;
}

// Serves both the "Near" and the "Far" child object, so the two share field names and defaults.
// The lambda captures by reference and fills the settings passed in while the child object is
// being read. The field of view is the one value converted to radians.
void ReadSettings(FieldReader& fields, const char* name, FollowCamera3DSettings& settings)
{
    ReadChildObject(fields, name, FollowCamera3DSettings::TypeName, [&] {
        fields.ReadVector("CameraOffset", settings.m_cameraOffset, Vector::ZeroVector);
        fields.ReadVector("LookPointOffset", settings.m_lookPointOffset, Vector::ZeroVector);
        fields.ReadFloat("MaxDeadSpace", settings.m_maxDeadSpace, 0.0f);
        fields.ReadFloat("MinDeadSpace", settings.m_minDeadSpace, 0.0f);
        fields.ReadFloat("CameraCorrect", settings.m_cameraCorrect, 0.0f);
        fields.ReadFloat("LookFilter", settings.m_lookFilter, 0.0f);
        fields.ReadFloat("PositionFilter", settings.m_positionFilter, 0.0f);
        fields.ReadFloat("BlendInTime", settings.m_blendInTime, 0.0f);
        fields.ReadFloat("PhantomRadius", settings.m_phantomRadius, 5.0f);
        Degrees(fields, "FOV", settings.m_fov, 0.0f);
    });
}

} // namespace

// The position in this list is the index into m_values: "FOV" goes to 0, "MaxPanAngle" to 1 and
// "ColCorrectionRate" to 22. Inserting or moving a name changes the meaning of the indices after
// it, so code that reads m_values by number must change with it. FloatCount must equal the number
// of names: extra names do not compile, but missing ones leave null pointers that Read would pass
// on as names.
const char* const CombatCameraTuningEntityData::FloatNames[FloatCount] = {
    "FOV",
    "MaxPanAngle",
    "MinEnemyDistance",
    "MaxEnemyDistance",
    "MinGroundFollowDistance",
    "MaxGroundFollowDistance",
    "MinWallFollowDistance",
    "MaxWallFollowDistance",
    "VerticalLookPercentage",
    "EnemyVerticalPercentage",
    "VerticalTranslatePercentage",
    "StartingAngle",
    "FocalMatrixPosFilter",
    "FocalMatrixRotFilter",
    "RotationAngleFilter",
    "CharacterPosFilter",
    "FollowHeight",
    "GroundToWallFilter",
    "GroundPosFilter",
    "WallPosFilter",
    "ColRayLength",
    "ColSurfaceBuffer",
    "ColCorrectionRate",
};

// The same scheme with an order of its own: "MaxPanAngle" is at 5 here and at 1 in the list above,
// so an index for one record must not be used on the other.
const char* const CombatCamera2TuningEntityData::FloatNames[FloatCount] = {
    "FOV",
    "MinDot",
    "LookFilter",
    "PositionFilter",
    "MinPanAngle",
    "MaxPanAngle",
    "MinDollyAngle",
    "MaxDollyAngle",
    "MinEnemyDistance",
    "MaxEnemyDistance",
    "MinFollowDistance",
    "MaxFollowDistance",
    "VerticalLookPercentage",
    "EnemyVerticalPercentage",
    "VerticalTranslatePercentage",
    "CharacterMatrixPosFilter",
    "CharacterMatrixRotFilter",
    "CollisionSurfaceBuffer",
};

// Resets member by member and calls the base class. The kinds below do not call this; they assign
// a fresh object, which covers these inherited members as well.
void CameraTuningEntityData::Reset()
{
    EntityData::Reset();
    m_defaultTunings = 0;
}

// The shared flag sits in a part of its own, apart from the kind's part, so either can be missing
// without affecting the other. If this one is missing, m_defaultTunings keeps its value, which
// decides whether the entity hands itself over after initialisation.
void CameraTuningEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, CameraTuningEntityData::TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadBool("DefaultTunings", m_defaultTunings, 0);
}

void FlightCameraTuningEntityData::Reset()
{
    *this = FlightCameraTuningEntityData();
}

void FlightCameraTuningEntityData::Read(DataReader& reader)
{
    ReadPart(*this, reader, [&](FieldReader& fields) {
        fields.ReadVector("CameraOffset", m_cameraOffset, Vector::ZeroVector);
        fields.ReadVector("CameraOffsetAft", m_cameraOffsetAft, Vector::ZeroVector);
        Degrees(fields, "FOV", m_fov, 0.0f);
        // These defaults are degrees: 60 is stored as about 1.047 and the roll tolerance of 45 as
        // about 0.785.
        Degrees(fields, "FOVAft", m_fovAft, 60.0f);
        Degrees(fields, "RollTolerance", m_rollTolerance, 45.0f);
        fields.ReadFloat("RotationalSpring", m_rotationalSpring, 15.0f);
        fields.ReadVector("CameraSpring", m_cameraSpring, Vector(6.0f, 2.0f, 2.0f, 0.0f));
        fields.ReadFloat("PhantomRadius", m_phantomRadius, 0.0f);
    });
}

void FlyCameraTuningEntityData::Reset()
{
    *this = FlyCameraTuningEntityData();
}

void FlyCameraTuningEntityData::Read(DataReader& reader)
{
    ReadPart(*this, reader, [&](FieldReader& fields) {
        fields.ReadVector("InitialPosition", m_initialPosition, Vector::ZeroVector);
        fields.ReadVector("InitialLook", m_initialLook, Vector::ZeroVector);
        fields.ReadFloat("PanRamp", m_panRamp, 0.0f);
        fields.ReadFloat("LookRamp", m_lookRamp, 0.0f);
        // The two limits and the rate are all converted, so they stay comparable with each other,
        // the rate being in radians as well.
        Degrees(fields, "MinFOV", m_minFov, 0.0f);
        Degrees(fields, "MaxFOV", m_maxFov, 0.0f);
        Degrees(fields, "FOVRate", m_fovRate, 0.0f);
        fields.ReadFloat("MaxPanSpeedXZ", m_maxPanSpeedXZ, 0.0f);
        fields.ReadFloat("MaxPanSpeedY", m_maxPanSpeedY, 0.0f);
        fields.ReadFloat("MinRotationFOV", m_minRotationFov, 0.0f);
        fields.ReadFloat("MinRotationRate", m_minRotationRate, 0.0f);
        fields.ReadFloat("MaxRotationFOV", m_maxRotationFov, 0.0f);
        fields.ReadFloat("MaxRotationRate", m_maxRotationRate, 0.0f);
        fields.ReadFloat("FOVFilter", m_fovFilter, 0.0f);
        fields.ReadFloat("PanSpeedFilterXZ", m_panSpeedFilterXZ, 0.0f);
        fields.ReadFloat("PanSpeedFilterY", m_panSpeedFilterY, 0.0f);
        fields.ReadFloat("RotationFilter", m_rotationFilter, 0.0f);
        fields.ReadBool("HandleTranslation", m_handleTranslation, 0);
        fields.ReadBool("InvertLook", m_invertLook, 0);
    });
}

void AimingCameraTuningEntityData::Reset()
{
    *this = AimingCameraTuningEntityData();
}

void AimingCameraTuningEntityData::Read(DataReader& reader)
{
    ReadPart(*this, reader, [&](FieldReader& fields) {
        fields.ReadVector("ModelOffset", m_modelOffset, Vector::ZeroVector);
        // These fields share the default 0, so a name and a destination are enough for each row; a
        // field with another default needs a read of its own or a third column, as the climb
        // record has. The values are stored as read, without conversion to radians.
        const std::pair<const char*, float*> floats[] = {
            {"MinFOV", &m_minFov},
            {"MaxFOV", &m_maxFov},
            {"FOVRate", &m_fovRate},
            {"MinRotationFOV", &m_minRotationFov},
            {"MinRotationRate", &m_minRotationRate},
            {"MaxRotationFOV", &m_maxRotationFov},
            {"MaxRotationRate", &m_maxRotationRate},
            {"LookRamp", &m_lookRamp},
            {"FOVFilter", &m_fovFilter},
            {"PanSpeedFilterXZ", &m_panSpeedFilterXZ},
            {"PanSpeedFilterY", &m_panSpeedFilterY},
            {"RotationFilter", &m_rotationFilter},
            {"YawLimit", &m_yawLimit},
            {"PitchLimitUp", &m_pitchLimitUp},
            {"PitchLimitDown", &m_pitchLimitDown},
            {"DeadZone", &m_deadZone},
            {"MinEntryRadius", &m_minEntryRadius},
            {"MaxEntryRadius", &m_maxEntryRadius},
        };
        for (const auto& [name, destination] : floats)
            fields.ReadFloat(name, *destination, 0.0f);
        fields.ReadBool("InvertLook", m_invertLook, 0);
        fields.ReadBool("LimitsMatchFloorCeiling", m_limitsMatchFloorCeiling, 0);
        fields.ReadFloat("PitchCeiling", m_pitchCeiling, 0.0f);
        fields.ReadFloat("PitchFloor", m_pitchFloor, 0.0f);
        // Has to follow both the loop, which reads the limits, and the reads of ceiling and floor,
        // which it overrides. With PitchLimitUp 40, PitchCeiling 60 and the flag set, the ceiling
        // ends up as 40; with the flag clear it stays 60. The lower limit replaces the floor in
        // the same way.
        if (m_limitsMatchFloorCeiling != 0) {
            m_pitchCeiling = m_pitchLimitUp;
            m_pitchFloor = m_pitchLimitDown;
        }
    });
}

void ClimbCameraTuningEntityData::Reset()
{
    *this = ClimbCameraTuningEntityData();
}

void ClimbCameraTuningEntityData::Read(DataReader& reader)
{
    ReadPart(*this, reader, [&](FieldReader& fields) {
        fields.ReadVector("ObjectOffset", m_objectOffset, Vector::ZeroVector);
        // Each row carries its own default because the two filters start from 0.3 and the rest
        // from 0. A new float needs just one more row; the loop below picks it up.
        const std::tuple<const char*, float*, float> floats[] = {
            {"FOV", &m_fov, 0.0f},
            {"PositionFilter", &m_positionFilter, 0.3f},
            {"StillToMovingFilter", &m_stillToMovingFilter, 0.3f},
            {"StillFollowDistance", &m_stillFollowDistance, 0.0f},
            {"MovingFollowDistance", &m_movingFollowDistance, 0.0f},
            {"ColRayLength", &m_colRayLength, 0.0f},
            {"ColSurfaceBuffer", &m_colSurfaceBuffer, 0.0f},
            {"DesiredVerticalOffset", &m_desiredVerticalOffset, 0.0f},
            {"MinHeightFromBottom", &m_minHeightFromBottom, 0.0f},
            {"BottomStillFollowDistanceMultiplier", &m_bottomStillFollowDistanceMultiplier, 0.0f},
            {"BottomMovingFollowDistanceMultiplier", &m_bottomMovingFollowDistanceMultiplier, 0.0f},
            {"FallInterpolation", &m_fallInterpolation, 0.0f},
        };
        for (const auto& [name, destination, defaultValue] : floats)
            fields.ReadFloat(name, *destination, defaultValue);
    });
}

void CombatCameraTuningEntityData::Reset()
{
    *this = CombatCameraTuningEntityData();
}

void CombatCameraTuningEntityData::Read(DataReader& reader)
{
    ReadPart(*this, reader, [&](FieldReader& fields) {
        fields.ReadVector("FocalPointOffset", m_focalPointOffset, Vector::ZeroVector);
        // One index walks the name table and the value array together, so both must hold
        // FloatCount entries.
        for (int32_t i = 0; i < FloatCount; ++i)
            fields.ReadFloat(FloatNames[i], m_values[i], 0.0f);
    });
}

void CombatCamera2TuningEntityData::Reset()
{
    *this = CombatCamera2TuningEntityData();
}

void CombatCamera2TuningEntityData::Read(DataReader& reader)
{
    ReadPart(*this, reader, [&](FieldReader& fields) {
        fields.ReadVector("ObjectOffset", m_objectOffset, Vector::ZeroVector);
        // FloatNames and FloatCount are this record's own here, not those of the other combat
        // record, although the loop looks the same.
        for (int32_t i = 0; i < FloatCount; ++i)
            fields.ReadFloat(FloatNames[i], m_values[i], 0.0f);
        fields.ReadBool("UseWorldUp", m_useWorldUp, 0);
    });
}

void TargetCameraTuningEntityData::Reset()
{
    *this = TargetCameraTuningEntityData();
}

void TargetCameraTuningEntityData::Read(DataReader& reader)
{
    ReadPart(*this, reader, [&](FieldReader& fields) {
        fields.ReadVector("CameraOffset", m_cameraOffset, Vector::ZeroVector);
        fields.ReadVector("LookPointOffset", m_lookPointOffset, Vector::ZeroVector);
        fields.ReadFloat("CameraCorrect", m_cameraCorrect, 0.0f);
        fields.ReadFloat("LookFilter", m_lookFilter, 0.0f);
        fields.ReadFloat("PositionFilter", m_positionFilter, 0.0f);
        fields.ReadFloat("BlendInTime", m_blendInTime, 0.0f);
        // The default is 1 here, against 5 in the follow camera's near and far settings.
        fields.ReadFloat("PhantomRadius", m_phantomRadius, 1.0f);
        // Stored as read, unlike the follow camera's field of view, which becomes radians.
        // TargetCameraTuningEntity::OnInterpolate overwrites this same member, so event values
        // must use the record's unit.
        fields.ReadFloat("FOV", m_fov, 0.0f);
        fields.ReadFloat("VSweepRate", m_vSweepRate, 0.0f);
        fields.ReadFloat("VSweepTop", m_vSweepTop, 0.0f);
        fields.ReadFloat("VSweepBottom", m_vSweepBottom, 0.0f);
        fields.ReadBool("VSweepInvert", m_vSweepInvert, 0);
        fields.ReadFloat("HorizTurnRate", m_horizTurnRate, 0.0f);
        fields.ReadBool("HorizTurnInvert", m_horizTurnInvert, 0);
    });
}

void FollowCamera3DTuningEntityData::Reset()
{
    *this = FollowCamera3DTuningEntityData();
}

void FollowCamera3DTuningEntityData::Read(DataReader& reader)
{
    ReadPart(*this, reader, [&](FieldReader& fields) {
        // Both sets are read even when the record also names references below; they remain in use
        // for a reference that is null or does not resolve.
        ReadSettings(fields, "Near", m_near);
        ReadSettings(fields, "Far", m_far);
        fields.ReadFloat("NearFarTime", m_nearFarTime, 0.0f);
        fields.ReadFloat("CollisionFilter", m_collisionFilter, 0.0f);
        fields.ReadFloat("NearFarRadius", m_nearFarRadius, 15.0f);
        // When set, the follow entity keeps ticking from the start, but its Tick returns before
        // any blending.
        fields.ReadBool("Debug", m_debug, 0);
        fields.ReadBool("CombatCamera", m_combatCamera, 0);
        // The two references are kept as ids and looked up on each GetTuningData call, so the
        // entities they name need not exist when this record is read.
        fields.ReadGuid("FarTuningRef", m_farTuningRef);
        fields.ReadGuid("NearTuningRef", m_nearTuningRef);
        fields.ReadBool("InvertPitch", m_invertPitch, 0);
        fields.ReadBool("InvertYaw", m_invertYaw, 0);
        fields.ReadFloat("InputSpeed", m_inputSpeed, 1.75f);
    });
}
