#include "characters/cameras/FlightCameraBehavior.h"

#include "anim/ModelEntity.h"
#include "characters/cameras/CameraPlayerInput.h"
#include "characters/cameras/CameraTuningEntity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/View.h"
#include "input/InputAction.h"
#include "input/InputActionRegistry.h"
#include "physics/EntityHitListCollector.h"
#include "physics/PhysicsWorldManager.h"
#include "render/ModelRenderInstance.h"
#include "script/ScriptWorldServices.h"

#include <algorithm>
#include <cmath>

namespace {

// v turned by the rotation rows of m: v.x x row 0 + v.y x row 1 + v.z x row 2, w 0.
Vector Rotate(const Matrix& m, const Vector& v)
{
    const Vector right = m.GetRight();
    const Vector up = m.GetUp();
    const Vector look = m.GetLook();
    return Vector(v.x * right.x + v.y * up.x + v.z * look.x, v.x * right.y + v.y * up.y + v.z * look.y,
                  v.x * right.z + v.y * up.z + v.z * look.z, 0.0f);
}

Matrix WithTranslation(const Matrix& m, const Vector& translation)
{
    Matrix out = m;
    out.SetTranslationFromVector(translation);
    return out;
}

// A hit the camera ignores: its owner is gone, or it is a model kept out of camera collision.
bool IgnoredByCamera(const EntityHit& hit)
{
    Entity* owner = hit.m_entity != nullptr ? hit.m_entity->GetEntity() : nullptr;
    if (owner == nullptr)
        return true;
    const auto* model = dynamic_cast<const ModelEntity*>(owner);
    return model != nullptr && model->GetRenderInstance() != nullptr &&
        model->GetRenderInstance()->m_collideWithCamera == 0;
}

} // namespace

FlightCameraBehavior::~FlightCameraBehavior() = default;

bool FlightCameraBehavior::Initialize(View* view)
{
    m_phantom.Create();
    return CameraBehavior::Initialize(view);
}

void FlightCameraBehavior::Shutdown()
{
    m_phantom.Destroy();
}

Entity* FlightCameraBehavior::TargetEntity() const
{
    return m_target != nullptr ? m_target->GetEntity() : nullptr;
}

int32_t FlightCameraBehavior::Start(bool restore, CameraBlendType type, float rate)
{
    (void)restore;
    if (Entity* craft = TargetEntity()) {
        const Settings defaults;
        m_offset = defaults.m_offset;
        m_fieldOfView = StartFieldOfView;
        Matrix world;
        craft->GetWorldMatrix(world);
        if (m_view != nullptr) {
            m_view->SetCameraMatrix(WithTranslation(world, Matrix::TransformPoint(world, m_offset)));
            m_view->SetFieldOfView(StartFieldOfView);
        }
        m_up = world.GetUp();
        m_snap = 1;
    }
    BeginBlend(type, rate);
    return 1;
}

FlightCameraBehavior::Settings FlightCameraBehavior::ReadSettings() const
{
    Settings settings;
    const auto* tuning =
        static_cast<FlightCameraTuningEntity*>(GetTuningEntityOfType(FlightCameraTuningEntity::TypeDescriptor()));
    if (tuning == nullptr)
        return settings;
    const FlightCameraTuningEntityData& data = tuning->GetData();
    settings.m_offset = data.m_cameraOffset;
    settings.m_offsetAft = data.m_cameraOffsetAft;
    settings.m_fieldOfView = data.m_fov;
    settings.m_fieldOfViewAft = data.m_fovAft;
    settings.m_spring = data.m_cameraSpring;
    settings.m_rotationalSpring = data.m_rotationalSpring;
    settings.m_tiltTolerance = data.m_rollTolerance;
    return settings;
}

bool FlightCameraBehavior::RearViewHeld()
{
    EntityHandle* local = ScriptWorldServices::Instance().GetLocalPlayerCharacter();
    Entity* character = local != nullptr ? local->GetEntity() : nullptr;
    if (character == nullptr)
        return false;
    const int32_t user = CameraPlayerInput::InputUserOf(*character);
    InputAction* action = InputActionRegistry::Instance().FindAction(RearViewAction);
    return user >= 0 && action != nullptr && action->IsDown(RearViewDeviceMask, user);
}

Vector FlightCameraBehavior::CorrectCameraPoint(const Vector& desired, const Vector& origin)
{
    ScopedPhysicsLock lock;
    EntityHitListCollector collector(m_target, false);
    LinearCastPhantom(origin, desired, m_phantom.GetPhantom(), collector);
    const EntityHit* nearest = nullptr;
    for (int32_t i = 0; i < collector.GetHitCount(); ++i) {
        const EntityHit& hit = collector.GetHit(i);
        if (!IgnoredByCamera(hit) && (nearest == nullptr || hit.m_distance < nearest->m_distance))
            nearest = &hit;
    }
    Vector result = desired;
    if (nearest != nullptr) {
        const Vector corrected =
            Vector::Sum(nearest->m_position, Vector::Scale(nearest->m_normal, CameraPhantom::Radius));
        const Vector d = Vector::Subtract(corrected, origin);
        // Pulled onto the origin, or to the far side of a surface that faces away: no better.
        const bool useless =
            d.Length() < MinimumCorrection || Vector::Dot(Vector::Normalize(d), nearest->m_normal) > 0.0f;
        if (!useless)
            result = corrected;
    }
    m_phantom.MoveTo(result);
    return result;
}

Vector FlightCameraBehavior::MoveCameraPoint(const Vector& from, const Vector& to, const Vector& up)
{
    ScopedPhysicsLock lock;
    Vector at = from;
    Vector move = Vector::Subtract(to, from);
    move.w = 0.0f;
    for (int32_t surface = 0; surface < 3; ++surface) {
        const float length = move.Length();
        if (length < MinimumCorrection)
            break;
        const Vector direction = Vector::Scale(move, 1.0f / length);
        EntityHitListCollector collector(m_target, false);
        LinearCastPhantom(at, Vector::Sum(at, move), m_phantom.GetPhantom(), collector);
        // The nearest surface the move runs into; one it leaves or runs along does not stop it.
        const EntityHit* nearest = nullptr;
        for (int32_t i = 0; i < collector.GetHitCount(); ++i) {
            const EntityHit& hit = collector.GetHit(i);
            if (!IgnoredByCamera(hit) && Vector::Dot(hit.m_normal, direction) < -1e-3f &&
                (nearest == nullptr || hit.m_distance < nearest->m_distance))
                nearest = &hit;
        }
        if (nearest == nullptr) {
            at = Vector::Sum(at, move);
            break;
        }
        // Up to the surface, a skin short of it; the rest of the move turns along the surface.
        const float travel = std::max(0.0f, nearest->m_distance * length - SurfaceSkin);
        at = Vector::Sum(at, Vector::Scale(direction, travel));
        const Vector normal =
            Vector::Normalize(Vector(nearest->m_normal.x, nearest->m_normal.y, nearest->m_normal.z, 0.0f));
        const float rest = length - travel;
        Vector along = Vector::Scale(direction, rest);
        along = Vector::Subtract(along, Vector::Scale(normal, Vector::Dot(along, normal)));
        // Nearly head-on the move would stall against the face: it goes over it instead.
        if (along.Length() < 0.5f * rest) {
            Vector over = Vector::Subtract(up, Vector::Scale(normal, Vector::Dot(up, normal)));
            over.w = 0.0f;
            if (over.Length() < 0.3f)
                over = Vector::Cross(normal, up);
            along = Vector::Scale(Vector::Normalize(over), rest);
        }
        move = along;
    }
    at.w = 1.0f;
    m_phantom.MoveTo(at);
    return at;
}

void FlightCameraBehavior::SnapFrame(const Settings& settings, const Matrix& craft, bool rearView, Matrix& camera)
{
    m_fieldOfView = rearView ? settings.m_fieldOfViewAft : settings.m_fieldOfView;
    m_offset = rearView ? settings.m_offsetAft : settings.m_offset;
    m_up = craft.GetUp();
    m_tiltLimit = settings.m_tiltTolerance;
    m_easing = 0;
    const Vector point = CorrectCameraPoint(Matrix::TransformPoint(craft, m_offset), craft.GetTranslation());
    camera = WithTranslation(craft, point);
}

void FlightCameraBehavior::SmoothFrame(const Settings& settings, const Matrix& craft, float dt, bool rearView,
                                       Matrix& camera)
{
    const float tunedFieldOfView = rearView ? settings.m_fieldOfViewAft : settings.m_fieldOfView;
    const Vector& tunedOffset = rearView ? settings.m_offsetAft : settings.m_offset;
    const float s = std::min(dt, 1.0f);
    m_fieldOfView += (tunedFieldOfView - m_fieldOfView) * s;
    m_offset = Vector(m_offset.x * (1.0f - s) + tunedOffset.x * s, m_offset.y * (1.0f - s) + tunedOffset.y * s,
                      m_offset.z * (1.0f - s) + tunedOffset.z * s, m_offset.w * (1.0f - s) + tunedOffset.w * s);
    if (m_view != nullptr)
        m_view->SetFieldOfView(m_fieldOfView);

    Matrix inverse;
    Matrix::InvertRigid(inverse, craft);
    const Matrix previous = m_view != nullptr ? m_view->GetCameraMatrix() : Matrix::Identity;
    const Vector desired = Matrix::TransformPoint(craft, m_offset);
    const Vector point = CorrectCameraPoint(desired, craft.GetTranslation());

    // The up vector's roll and pitch in the craft's frame, sprung and bounded.
    const Vector u = Rotate(inverse, m_up);
    float roll = std::atan2(u.x, u.y);
    float pitch = std::asin(std::clamp(u.z, -1.0f, 1.0f));
    const float keep = std::max(1.0f - settings.m_rotationalSpring / SpringRate, 0.0f);
    roll *= keep;
    pitch *= keep;
    m_tiltLimit = std::min(m_tiltLimit + TiltStep, std::max(m_tiltLimit - TiltStep, settings.m_tiltTolerance));
    roll = std::clamp(roll, -m_tiltLimit, m_tiltLimit);
    pitch = std::clamp(pitch, -m_tiltLimit, m_tiltLimit);
    m_up = Rotate(craft,
                  Vector(std::cos(pitch) * std::sin(roll), std::cos(pitch) * std::cos(roll), std::sin(pitch), 0.0f));

    Vector right = Vector::Normalize(Vector::Cross(m_up, craft.GetLook()));
    Vector look = Vector::Cross(right, m_up);
    if (rearView) {
        look = Vector::Negate(look);
        right = Vector::Negate(right);
    }

    // Position lag per axis of the craft's frame. The lagged point runs from last frame's place
    // to the corrected one and can cut through what lies between (a corner the craft passed):
    // it is swept from the craft again, so the camera never ends a frame inside geometry. Where
    // the way is clear this changes nothing.
    Vector d = Rotate(inverse, Vector::Subtract(point, previous.GetTranslation()));
    d.x *= std::max(0.0f, 1.0f - settings.m_spring.x / SpringRate);
    d.y *= std::max(0.0f, 1.0f - settings.m_spring.y / SpringRate);
    d.z *= std::max(0.0f, 1.0f - settings.m_spring.z / SpringRate);
    const Vector lagged = Vector::Sum(previous.GetTranslation(), Rotate(craft, d));
    const Vector goal = CorrectCameraPoint(lagged, craft.GetTranslation());

    // Where something stood in the way the point can leap: a craft that flew through a body the
    // camera may not enter (a camera-only box) has it on the body's far face as it leaves. When
    // the camera cannot reach the point straight, and from then until it is back within a step
    // of it, it goes with the craft and at most MaximumStep towards the point, as a sphere that
    // does not pass through what the sweep meets, so it goes round the body instead of cutting
    // to the far side.
    const bool blocked = Vector::Subtract(point, desired).Length() > MinimumCorrection ||
        Vector::Subtract(goal, lagged).Length() > MinimumCorrection;
    const Vector carried = Vector::Sum(previous.GetTranslation(), Vector::Subtract(craft.GetTranslation(), m_craftAt));
    Vector step = Vector::Subtract(goal, carried);
    step.w = 0.0f;
    const bool far = step.Length() > MaximumStep;
    bool easing = m_easing != 0 && far;
    // A point pulled in on the near side of what stood in the way is reached as before; only one
    // the camera cannot reach straight (through what stood in the way) starts the easing.
    if (!easing && blocked && far)
        easing =
            Vector::Subtract(MoveCameraPoint(previous.GetTranslation(), goal, m_up), goal).Length() > MinimumCorrection;
    m_easing = easing ? 1 : 0;
    if (!easing) {
        m_phantom.MoveTo(goal);
        camera = Matrix(right, m_up, look, goal);
        return;
    }
    if (step.Length() > MaximumStep)
        step = Vector::Scale(step, MaximumStep / step.Length());
    camera = Matrix(right, m_up, look, MoveCameraPoint(previous.GetTranslation(), Vector::Sum(carried, step), m_up));
}

void FlightCameraBehavior::Update(float dt)
{
    Entity* craft = TargetEntity();
    if (craft == nullptr)
        return;
    const bool rearView = RearViewHeld();
    const Settings settings = ReadSettings();
    Matrix world;
    craft->GetProposedWorldMatrix(world);
    Matrix camera;
    if (m_snap != 0 || rearView != (m_rearView != 0))
        SnapFrame(settings, world, rearView, camera);
    else
        SmoothFrame(settings, world, dt, rearView, camera);
    if (m_view != nullptr)
        m_view->SetCameraMatrix(camera);
    m_craftAt = world.GetTranslation();
    m_rearView = rearView ? 1 : 0;
    m_snap = 0;
    CameraBehavior::Update(dt);
}
