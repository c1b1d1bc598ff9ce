/*
 * Steers a view's camera from pad input, or holds its place when ReadsInput is false. Start takes
 * over the view's present pose; Update then reads the settings, moves the target position, yaw,
 * pitch and field of view by the input, passes them through smoothing filters and writes the
 * result to the phantom and the view. Targets and filtered values are separate state: input moves
 * the targets, the view gets the filtered values. Initialize comes before Update, since it sets
 * the filter times and creates the phantom that Shutdown destroys.
 */
#include "characters/cameras/FlyCameraBehavior.h"

#include "anim/AnimTreeSlots.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraTuningEntity.h"
#include "engine/app/Engine.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "engine/services/InputServices.h"
#include "input/InputAction.h"
#include "input/InputActionRegistry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float TwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float Pi = std::numbers::pi_v<float>;

// Brings an angle into -Pi to Pi. fmod keeps the sign and leaves less than one full turn, so a
// single correction is enough: 4.0 becomes 4.0 - 6.283 = -2.283.
float Wrap(float angle)
{
    float wrapped = std::fmod(angle, TwoPi);
    if (wrapped > Pi)
        wrapped -= TwoPi;
    else if (wrapped < -Pi)
        wrapped += TwoPi;
    return wrapped;
}

// Response curve for a stick value. Squaring loses the sign, so it is put back (-0.5 gives -0.25);
// cubing keeps it (-0.5 gives -0.125). A ramp other than exactly 2 or 3 leaves the value linear.
float Ramp(float value, float ramp)
{
    if (ramp == 2.0f)
        return (value < 0.0f ? -1.0f : 1.0f) * value * value;
    if (ramp == 3.0f)
        return value * value * value;
    return value;
}

InputAction* Action(const char* name)
{
    return InputActionRegistry::Instance().FindAction(name);
}

// An action that is not registered reads as a centred stick, so callers need no null check.
float Axis(const char* name, int32_t axis)
{
    InputAction* action = Action(name);
    return action != nullptr ? action->GetAxisValue(axis, FlyCameraBehavior::InputDeviceMask, 0) : 0.0f;
}

int32_t Held(const char* name)
{
    InputAction* action = Action(name);
    return action != nullptr && action->IsDown(FlyCameraBehavior::InputDeviceMask, 0) ? 1 : 0;
}

} // namespace

FlyCameraBehavior::~FlyCameraBehavior() = default;

bool FlyCameraBehavior::Initialize(View* view)
{
    const Settings defaults;
    // The cached times start equal to the times given to the filters below; RefreshFilters
    // compares against this cache and would miss a change if the two differed.
    m_fieldOfViewFilterTime = defaults.m_fovFilter;
    m_positionXZFilterTime = defaults.m_panSpeedFilterXZ;
    m_positionYFilterTime = defaults.m_panSpeedFilterY;
    m_rotationFilterTime = defaults.m_rotationFilter;
    m_positionFilter.SetTimes(m_positionXZFilterTime, m_positionYFilterTime, m_positionXZFilterTime);
    m_fieldOfViewFilter.m_time = m_fieldOfViewFilterTime;
    m_yawFilter.m_time = m_pitchFilter.m_time = m_rotationFilterTime;
    m_smoothedPosition = m_targetPosition = Vector::ZeroVector;
    m_pitch = 0.0f;
    m_yaw = 0.0f;
    m_phantom.Create();
    // The phantom has just been created, so BindPhantomOwner must be able to run again for it.
    m_phantomOwnerBound = 0;
    return CameraBehavior::Initialize(view);
}

void FlyCameraBehavior::Shutdown()
{
    m_phantom.Destroy();
}

void FlyCameraBehavior::BindPhantomOwner()
{
    if (m_phantomOwnerBound != 0)
        return;
    m_phantomOwnerBound = 1;
    m_phantom.SetOwner(SceneManager::Instance().GetEntityFromLookup(CameraBehaviorEntity::MainCameraName));
}

int32_t FlyCameraBehavior::Start(bool restore, CameraBlendType type, float rate)
{
    (void)restore;
    if (m_view != nullptr) {
        m_smoothedPosition = m_targetPosition = m_view->GetCameraMatrix().GetTranslation();
        const Vector look = m_view->GetCameraMatrix().GetLook();
        // Inverse of the look vector built in Update, where look.y is -sin(pitch): a positive
        // pitch looks down, and look.y = -0.5 gives about 0.524. The clamp keeps rounding just
        // past 1 from making asin return NaN.
        m_pitch = std::asin(std::clamp(-look.y, -1.0f, 1.0f));
        const Vector h = Vector::Normalize(Vector(look.x, 0.0f, look.z, 0.0f));
        m_yaw = std::atan2(h.x, h.z);
    }
    // The filters start at the same pose as the targets; otherwise the camera would glide in from
    // the values they held before. Without a view, the pose already stored is used.
    m_positionFilter.SetValues(m_smoothedPosition);
    m_yawFilter.m_value = m_yaw;
    m_pitchFilter.m_value = m_pitch;
    BeginBlend(type, rate);
    return 1;
}

FlyCameraBehavior::Settings FlyCameraBehavior::ReadSettings()
{
    Settings settings;
    // The cast relies on the lookup by type descriptor returning an entity of that type, or null.
    auto* tuning = static_cast<FlyCameraTuningEntity*>(GetTuningEntityOfType(FlyCameraTuningEntity::TypeDescriptor()));
    if (tuning == nullptr)
        return settings;
    const auto& data = tuning->GetData();
    settings.m_minFov = data.m_minFov;
    settings.m_maxFov = data.m_maxFov;
    settings.m_fovRate = data.m_fovRate;
    settings.m_maxPanSpeedXZ = data.m_maxPanSpeedXZ;
    settings.m_maxPanSpeedY = data.m_maxPanSpeedY;
    settings.m_minRotationFov = data.m_minRotationFov;
    settings.m_minRotationRate = data.m_minRotationRate;
    settings.m_maxRotationFov = data.m_maxRotationFov;
    settings.m_maxRotationRate = data.m_maxRotationRate;
    settings.m_handleTranslation = data.m_handleTranslation != 0;
    settings.m_panRamp = data.m_panRamp;
    settings.m_lookRamp = data.m_lookRamp;
    settings.m_invertLook = data.m_invertLook != 0;
    settings.m_fovFilter = data.m_fovFilter;
    settings.m_panSpeedFilterXZ = data.m_panSpeedFilterXZ;
    settings.m_panSpeedFilterY = data.m_panSpeedFilterY;
    settings.m_rotationFilter = data.m_rotationFilter;
    RefreshFilters(settings);
    return settings;
}

// Hands changed smoothing times to the filters, so tuning edits take effect while the camera runs.
// Each cached time must be updated together with its filter. The position filter takes the XZ time
// for both its first and third components.
void FlyCameraBehavior::RefreshFilters(const Settings& settings)
{
    if (settings.m_fovFilter != m_fieldOfViewFilterTime) {
        m_fieldOfViewFilterTime = settings.m_fovFilter;
        m_fieldOfViewFilter.m_time = m_fieldOfViewFilterTime;
    }
    if (settings.m_panSpeedFilterXZ != m_positionXZFilterTime || settings.m_panSpeedFilterY != m_positionYFilterTime) {
        m_positionXZFilterTime = settings.m_panSpeedFilterXZ;
        m_positionYFilterTime = settings.m_panSpeedFilterY;
        m_positionFilter.SetTimes(m_positionXZFilterTime, m_positionYFilterTime, m_positionXZFilterTime);
    }
    if (settings.m_rotationFilter != m_rotationFilterTime) {
        m_rotationFilterTime = settings.m_rotationFilter;
        m_yawFilter.m_time = m_pitchFilter.m_time = m_rotationFilterTime;
    }
}

void FlyCameraBehavior::ReadInput(const Settings& settings)
{
    InputManagerService* input = InputManagerService::Instance();
    if (input == nullptr || input->GetNumAttachedDevices(PadDeviceKind) < 1)
        return;
    const float mx = Axis("FlyCamera_Move", 0);
    const float my = Axis("FlyCamera_Move", 1);
    // Negated here and subtracted again in Update, so a positive axis value raises the yaw and
    // turns the look from +Z towards +X.
    const float lx = -Axis("FlyCamera_Look", 0);
    float ly = Axis("FlyCamera_Look", 1);
    // Positive pitch looks down, so with inversion on a positive axis value tilts the view up.
    if (settings.m_invertLook)
        ly = -ly;
    m_forwardInput = Ramp(my, settings.m_panRamp);
    m_strafeInput = Ramp(mx, settings.m_panRamp);
    m_yawInput = Ramp(lx, settings.m_lookRamp);
    m_pitchInput = Ramp(ly, settings.m_lookRamp);
    m_moveUp = Held("FlyCamera_MoveUp");
    m_moveDown = Held("FlyCamera_MoveDown");
    m_zoomIn = Held("FlyCamera_ZoomIn");
    m_zoomOut = Held("FlyCamera_ZoomOut");
}

void FlyCameraBehavior::Update(float dt)
{
    const Settings settings = ReadSettings();
    // When input is not read, the input fields stay at their initial zeros and the targets do not
    // move.
    if (ReadsInput())
        ReadInput(settings);
    const Matrix camera = m_view != nullptr ? m_view->GetCameraMatrix() : Matrix::Identity;

    if (settings.m_handleTranslation) {
        // Panning follows the view's matrix as it stands before this update's turn. Right and
        // forward are flattened to the ground plane and normalized again, so the tilt of the
        // camera does not slow the pan.
        Vector right = Vector::Cross(camera.GetUp(), camera.GetLook());
        right.y = 0.0f;
        right = Vector::Normalize(right);
        const Vector look = camera.GetLook();
        // A vertical look has no heading on the ground, so the up vector supplies one; normalizing
        // (0, 0, 0) would give no direction.
        const Vector ground = look.x == 0.0f && look.z == 0.0f ? camera.GetUp() : look;
        const Vector forward = Vector::Normalize(Vector(ground.x, 0.0f, ground.z, 0.0f));
        // With the default speed of 200 and dt 0.1, full deflection moves the target 20 units and
        // a ramped input of 0.5 moves it 10.
        const float pan = dt * settings.m_maxPanSpeedXZ;
        m_targetPosition = Vector::Sum(
            m_targetPosition,
            Vector::Sum(Vector::Scale(right, m_strafeInput * pan), Vector::Scale(forward, m_forwardInput * pan)));
    }

    // The turn rate depends on the unfiltered field of view left by the previous update, since
    // zoom is applied further down.
    const float rate = RemapClamped(m_fieldOfView, settings.m_minRotationFov, settings.m_minRotationRate,
                                    settings.m_maxRotationFov, settings.m_maxRotationRate);
    m_yaw -= m_yawInput * rate * dt;
    m_pitch += m_pitchInput * rate * dt;

    // Up wins when both are held. Vertical movement does not depend on m_handleTranslation, which
    // covers the ground plane alone.
    if (m_moveUp != 0)
        m_targetPosition.y += settings.m_maxPanSpeedY * dt;
    else if (m_moveDown != 0)
        m_targetPosition.y -= settings.m_maxPanSpeedY * dt;

    // The filter is fed the unwrapped yaw and its result is wrapped afterwards. Wrapping first
    // would turn a step from 3.1 to 3.2 into one from 3.1 to -3.083, and the smoothing would swing
    // the long way round.
    const float cameraYaw = Wrap(m_yawFilter.Update(m_yaw, dt));
    float cameraPitch = m_pitchFilter.Update(m_pitch, dt);
    // The limit lies just short of a quarter turn, which keeps look from becoming parallel to
    // UnitY, where the cross product below would vanish. The target is pulled back as well, so
    // input gathered beyond the limit need not be undone before the view moves again.
    if (cameraPitch >= PitchLimit || cameraPitch <= -PitchLimit) {
        m_pitch = cameraPitch > 0.0f ? PitchLimit : -PitchLimit;
        cameraPitch = m_pitch;
    }
    cameraPitch = Wrap(cameraPitch);

    // The Z axis turned about X by the pitch, then about Y by the yaw.
    Vector look(std::sin(cameraYaw) * std::cos(cameraPitch), -std::sin(cameraPitch),
                std::cos(cameraYaw) * std::cos(cameraPitch), 0.0f);
    // The order of the operands sets the handedness: with yaw and pitch 0, look is (0, 0, 1),
    // right is (1, 0, 0) and up is (0, 1, 0). Up needs no normalizing because look and right are
    // perpendicular unit vectors.
    const Vector right = Vector::Normalize(Vector::Cross(Vector::UnitY, look));
    look = Vector::Normalize(look);
    const Vector up = Vector::Cross(look, right);

    m_smoothedPosition = m_positionFilter.Update(m_targetPosition, dt);

    // Unlike up and down, the two zooms cancel when both are held.
    if (m_zoomIn != 0)
        m_fieldOfView -= settings.m_fovRate * dt;
    if (m_zoomOut != 0)
        m_fieldOfView += settings.m_fovRate * dt;
    // Clamping the target rather than the filtered value stops it from running on past a limit
    // while zoom is held. The maximum is applied last and wins if the limits cross.
    m_fieldOfView = std::min(std::max(m_fieldOfView, settings.m_minFov), settings.m_maxFov);
    const float fieldOfView = m_fieldOfViewFilter.Update(m_fieldOfView, dt);

    m_phantom.MoveTo(m_smoothedPosition);

    if (m_view != nullptr) {
        Matrix placed(up, look);
        placed.SetTranslationFromVector(m_smoothedPosition);
        m_view->SetCameraMatrix(placed);
        m_view->SetFieldOfView(fieldOfView);
    }
    CameraBehavior::Update(dt);
}
