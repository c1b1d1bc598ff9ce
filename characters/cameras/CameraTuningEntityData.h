/*
 * Defines the data records behind the camera tunings: plain values with defaults, and no camera
 * logic. The per-camera records derive from one base and override Reset and Read, so a call
 * through a base pointer or reference reaches the version that knows the extra fields. Member
 * initialisers fill a new object before either method runs. FlightCameraBehavior copies the flight
 * record into its own settings on each update that has a target, so a changed value takes effect
 * on the next one.
 */
#pragma once

#include "core/EntityID.h"
#include "core/Vector.h"
#include "engine/entity/EntityData.h"

#include <cstdint>

// The records of the camera tuning entities. Each starts with the plain entity record and
// the "DefaultTunings" flag; angles marked in degrees are stored in radians.
struct CameraTuningEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CameraTuningEntityData";
    // Multiplying by this turns degrees into radians: 45 becomes about 0.7854.
    static constexpr float DegreesToRadians = 0.01745329f;

    uint32_t m_defaultTunings = 0;

    // An override replaces this version, so m_defaultTunings stays untouched by a derived Reset
    // unless that one calls this or sets the field itself. The same holds for Read.
    void Reset() override;
    void Read(DataReader& reader) override;
};

// While a flight tuning is attached, its values are used as they stand, defaults included. The
// fallback settings in FlightCameraBehavior apply only when none is attached, never field by
// field.
struct FlightCameraTuningEntityData : CameraTuningEntityData
{
    // Hides the inherited name rather than overriding it: access through the base type still gives
    // the base string.
    static constexpr const char* TypeName = "JX.Data.Level.FlightCameraTuningEntityData";

    // Given in the craft's frame, so it turns with the craft. A changed value is eased in by the
    // fraction min(dt, 1) per update, 2 percent at dt 0.02, except on a snap, which takes it at
    // once.
    Vector m_cameraOffset = Vector::ZeroVector;
    // Replaces m_cameraOffset while the rear view is held. It is used as given, not mirrored.
    Vector m_cameraOffsetAft = Vector::ZeroVector;
    // Lag per craft axis, where a larger value means a slower camera. Each update covers 1 - value
    // / 30 of the gap: with 6, a gap of 10 shrinks by 8. At 30 or more the lag step stops moving
    // that axis.
    Vector m_cameraSpring{6.0f, 2.0f, 2.0f, 0.0f};
    // Radians, as in m_fovAft: both reach the view without conversion.
    float m_fov = 0.0f;
    float m_fovAft = 60.0f * DegreesToRadians;
    // Works the opposite way to m_cameraSpring: larger values level the camera to the craft
    // faster. Roll and pitch keep 1 - value / 30 per update, so 15 halves them and 30 or more
    // clears them.
    float m_rotationalSpring = 15.0f;
    float m_phantomRadius = 0.0f;
    // Bounds pitch as well as roll. Outside a snap, the limit in use moves towards it by at most
    // 1/120 radian per update.
    float m_rollTolerance = 45.0f * DegreesToRadians;

    void Reset() override;
    void Read(DataReader& reader) override;
};

struct FlyCameraTuningEntityData : CameraTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.FlyCameraTuningEntityData";

    Vector m_initialPosition = Vector::ZeroVector;
    Vector m_initialLook = Vector::ZeroVector;
    float m_panRamp = 0.0f;
    float m_lookRamp = 0.0f;
    float m_minFov = 0.0f;
    float m_maxFov = 0.0f;
    float m_fovRate = 0.0f;
    float m_maxPanSpeedXZ = 0.0f;
    float m_maxPanSpeedY = 0.0f;
    float m_minRotationFov = 0.0f;
    float m_minRotationRate = 0.0f;
    float m_maxRotationFov = 0.0f;
    float m_maxRotationRate = 0.0f;
    float m_fovFilter = 0.0f;
    float m_panSpeedFilterXZ = 0.0f;
    float m_panSpeedFilterY = 0.0f;
    float m_rotationFilter = 0.0f;
    uint32_t m_invertLook = 0;
    uint32_t m_handleTranslation = 0;

    void Reset() override;
    void Read(DataReader& reader) override;
};

struct AimingCameraTuningEntityData : CameraTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.AimingCameraTuningEntityData";

    Vector m_modelOffset = Vector::ZeroVector;
    float m_minFov = 0.0f;
    float m_maxFov = 0.0f;
    float m_fovRate = 0.0f;
    float m_minRotationFov = 0.0f;
    float m_minRotationRate = 0.0f;
    float m_maxRotationFov = 0.0f;
    float m_maxRotationRate = 0.0f;
    float m_lookRamp = 0.0f;
    float m_fovFilter = 0.0f;
    float m_panSpeedFilterXZ = 0.0f;
    float m_panSpeedFilterY = 0.0f;
    float m_rotationFilter = 0.0f;
    float m_yawLimit = 0.0f;
    float m_pitchLimitUp = 0.0f;
    float m_pitchLimitDown = 0.0f;
    float m_pitchCeiling = 0.0f;
    float m_pitchFloor = 0.0f;
    float m_deadZone = 0.0f;
    float m_minEntryRadius = 0.0f;
    float m_maxEntryRadius = 0.0f;
    uint32_t m_invertLook = 0;
    uint32_t m_limitsMatchFloorCeiling = 0;

    void Reset() override;
    void Read(DataReader& reader) override;
};

struct ClimbCameraTuningEntityData : CameraTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.ClimbCameraTuningEntityData";

    Vector m_objectOffset = Vector::ZeroVector;
    float m_fov = 0.0f;
    float m_positionFilter = 0.3f;
    float m_stillToMovingFilter = 0.3f;
    float m_stillFollowDistance = 0.0f;
    float m_movingFollowDistance = 0.0f;
    float m_colRayLength = 0.0f;
    float m_colSurfaceBuffer = 0.0f;
    float m_desiredVerticalOffset = 0.0f;
    float m_minHeightFromBottom = 0.0f;
    float m_bottomStillFollowDistanceMultiplier = 0.0f;
    float m_bottomMovingFollowDistanceMultiplier = 0.0f;
    float m_fallInterpolation = 0.0f;

    void Reset() override;
    void Read(DataReader& reader) override;
};

struct CombatCameraTuningEntityData : CameraTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CombatCameraTuningEntityData";
    // Sizes both the names and the values, so a new value needs a higher count and its name at the
    // same index. Too few names would leave null pointers at the end.
    static constexpr int32_t FloatCount = 23;
    static const char* const FloatNames[FloatCount];

    Vector m_focalPointOffset = Vector::ZeroVector;
    // "FOV" to "ColCorrectionRate" in storage order.
    float m_values[FloatCount] = {};

    void Reset() override;
    void Read(DataReader& reader) override;
};

struct CombatCamera2TuningEntityData : CameraTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CombatCamera2TuningEntityData";
    static constexpr int32_t FloatCount = 18;
    static const char* const FloatNames[FloatCount];

    Vector m_objectOffset = Vector::ZeroVector;
    // "FOV" to "CollisionSurfaceBuffer" in storage order.
    float m_values[FloatCount] = {};
    uint32_t m_useWorldUp = 0;

    void Reset() override;
    void Read(DataReader& reader) override;
};

struct TargetCameraTuningEntityData : CameraTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.TargetCameraTuningEntityData";

    Vector m_cameraOffset = Vector::ZeroVector;
    Vector m_lookPointOffset = Vector::ZeroVector;
    float m_fov = 0.0f;
    float m_cameraCorrect = 0.0f;
    float m_lookFilter = 0.0f;
    float m_positionFilter = 0.0f;
    float m_blendInTime = 0.0f;
    float m_phantomRadius = 1.0f;
    float m_vSweepRate = 0.0f;
    float m_vSweepTop = 0.0f;
    float m_vSweepBottom = 0.0f;
    uint32_t m_vSweepInvert = 0;
    float m_horizTurnRate = 0.0f;
    uint32_t m_horizTurnInvert = 0;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// One distance setting of the 3D follow camera (64 bytes).
struct FollowCamera3DSettings
{
    static constexpr const char* TypeName = "JX.Data.Level.FollowCamera3DTuningEntityData+FollowCamera3DSettings";

    Vector m_cameraOffset = Vector::ZeroVector;
    Vector m_lookPointOffset = Vector::ZeroVector;
    float m_maxDeadSpace = 0.0f;
    float m_minDeadSpace = 0.0f;
    float m_fov = 0.0f;
    float m_cameraCorrect = 0.0f;
    float m_lookFilter = 0.0f;
    float m_positionFilter = 0.0f;
    float m_blendInTime = 0.0f;
    float m_phantomRadius = 5.0f;
};
// Two vectors of 16 bytes and eight floats of 4 make 64, so adding a field stops the build here
// until the size is revised.
static_assert(sizeof(FollowCamera3DSettings) == 64);

struct FollowCamera3DTuningEntityData : CameraTuningEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.FollowCamera3DTuningEntityData";

    EntityID m_nearTuningRef;
    EntityID m_farTuningRef;
    // Held by value, so near and far each start from the settings' own defaults, with a phantom
    // radius of 5.
    FollowCamera3DSettings m_near;
    FollowCamera3DSettings m_far;
    float m_collisionFilter = 0.0f;
    float m_nearFarTime = 0.0f;
    float m_nearFarRadius = 15.0f;
    uint32_t m_combatCamera = 0;
    uint32_t m_debug = 0;
    uint32_t m_invertPitch = 0;
    uint32_t m_invertYaw = 0;
    float m_inputSpeed = 1.75f;

    void Reset() override;
    void Read(DataReader& reader) override;
};
