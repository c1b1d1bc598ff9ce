/*
 * Plays a camera cut: an update takes position, direction and field of view from a camera entity
 * or its path, writes them to the view and checks whether the time is up. Configure or
 * ConfigureFromEntity comes before Start, because they choose the camera entity and rewind its
 * path, while Start seeds the look-at filter and clears the clock. The clock m_elapsed is time
 * within the current track, so SamplePath takes finished tracks off it before EndCheck compares it
 * with the limit.
 */
#include "characters/cameras/CameraCutBehavior.h"

#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraEntity.h"
#include "core/StringUtil.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

Vector PositionOf(const Entity& entity)
{
    Matrix world;
    return entity.GetWorldMatrix(world).GetTranslation();
}

Entity* EntityOf(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

} // namespace

CameraCutBehavior::CameraCutBehavior()
{
    CameraBehaviorEntityChannel::Get()->Subscribe("EndCameraCut", this, &CameraCutBehavior::OnEndCameraCut);
}

CameraCutBehavior::~CameraCutBehavior()
{
    CameraBehaviorEntityChannel::Get()->Unsubscribe("EndCameraCut", this, &CameraCutBehavior::OnEndCameraCut);
}

// Resolved again on each call, so a camera that has left the scene shows up as null; the type
// check makes the static_cast valid.
CameraEntity* CameraCutBehavior::GetCameraEntity() const
{
    Entity* entity = EntityOf(m_cameraEntity);
    return entity != nullptr && entity->IsA(CameraEntity::TypeDescriptor()) ? static_cast<CameraEntity*>(entity)
                                                                            : nullptr;
}

void CameraCutBehavior::Configure(const char* cameraEntityName, float duration, bool restore, CameraBlendType exitType,
                                  float exitRate)
{
    m_cameraEntity =
        cameraEntityName != nullptr ? SceneManager::Instance().GetEntityFromLookup(cameraEntityName) : nullptr;
    m_duration = duration;
    m_exitBlendType = exitType;
    m_exitBlendRate = exitRate;
    m_restore = restore ? 1 : 0;
    ResetPath();
}

void CameraCutBehavior::ConfigureFromEntity(EntityHandle* cameraEntity, float duration, bool restore)
{
    m_duration = duration;
    m_cameraEntity = cameraEntity;
    m_exitBlendType = CameraBlendNone;
    m_exitBlendRate = DefaultExitBlendRate;
    m_restore = restore ? 1 : 0;
    ResetPath();
}

// Rewinds to the first track. A control-point path that also lists camera paths gets a track
// player here and is then timed and sampled as a track.
void CameraCutBehavior::ResetPath()
{
    CameraEntity* camera = GetCameraEntity();
    if (camera == nullptr)
        return;
    camera->SetPathIndex(0);
    const int32_t type = camera->GetSplineType();
    if (camera->GetPath() != nullptr &&
        (type == CameraEntity::SplineControlPoints || type == CameraEntity::SplineTracks) &&
        camera->GetCameraPathCount() > 0)
        camera->GetPath()->SetTrack(camera->GetCameraPath(0));
}

// Seeds the filter with the same point Update will feed it. With a look-at entity the offset is
// turned by that entity's world matrix; without one it is added along the world axes.
void CameraCutBehavior::OnTargetChanged()
{
    CameraEntity* camera = GetCameraEntity();
    if (Entity* lookAt = EntityOf(m_lookAtEntity)) {
        Vector point = PositionOf(*lookAt);
        if (camera != nullptr) {
            camera->QueueStarted();
            Matrix world;
            point = Matrix::TransformPoint(lookAt->GetWorldMatrix(world), camera->GetTargetLookOffset());
        }
        m_lookAtFilter.SetValues(point);
        EndBlend();
    } else if (camera != nullptr) {
        // Without a look-at entity the cut looks at its own camera's offset point.
        m_lookAtFilter.SetValues(Vector::Sum(camera->GetWorld().GetTranslation(), camera->GetTargetLookOffset()));
    }
    m_elapsed = 0.0f;
}

int32_t CameraCutBehavior::Start(bool restore, CameraBlendType type, float rate)
{
    (void)restore;
    // OnTargetChanged can call EndBlend, so the new blend has to begin after it.
    OnTargetChanged();
    BeginBlend(type, rate);
    return 1;
}

// A track reports its own length; control points divide arc length by speed, so 120 units at 40 a
// second take 3 seconds. No path gives 0.
float CameraCutBehavior::PathDuration(const CameraEntity& camera)
{
    const CameraPath* path = camera.GetPath();
    if (path == nullptr)
        return 0.0f;
    if (path->GetTrackPlayer() != nullptr)
        return path->GetTrackLength();
    return path->GetTotalLength() / SplineSpeed;
}

float CameraCutBehavior::GetDistanceFOV(const Vector& position, const Vector& point) const
{
    const CameraEntity* camera = GetCameraEntity();
    if (camera == nullptr)
        return 0.0f;
    const float minimum = camera->GetMinimumFov();
    const float maximum = camera->GetMaximumFov();
    if (minimum == maximum)
        return minimum;
    if (!camera->LooksAtTarget())
        return maximum;
    const float dx = point.x - position.x;
    const float dz = point.z - position.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float far = camera->GetMaximumFovDistance();
    const float near = camera->GetMinimumFovDistance();
    // Near targets get the maximum angle and far ones the minimum: with angles 0.5 to 1.0 and
    // distances 5 to 15, a target 10 away gives 0.5 + 5 / 10 * 0.5 = 0.75. Height does not count.
    float fov = minimum + (far - d) / (far - near) * (maximum - minimum);
    fov = std::max(fov, minimum);
    return std::min(fov, maximum);
}

void CameraCutBehavior::SamplePath(const Vector& lookAtPosition, const Vector& lookAtPoint, Vector& position,
                                   Vector& look, Vector& up, float& fov)
{
    CameraEntity& camera = *GetCameraEntity();
    CameraPath& path = *camera.GetPath();
    for (;;) {
        const float length = PathDuration(camera);
        // A length of 0 counts as finished, which avoids dividing by zero. With 60 samples and
        // 0.51 of 2 seconds gone, v is 0.255 and f is 15.3: sample 15, 0.3 of the way to 16.
        const float u = length > 0.0f ? m_elapsed / length : 1.0f;
        const float v = std::min(u, 1.0f);
        const float f = static_cast<float>(path.GetSampleCount()) * v;
        const int32_t i = static_cast<int32_t>(f);
        if (v == 0.0f || v == 1.0f)
            path.SamplePoint(i, position, look, up, fov);
        else
            path.SampleInterpolated(i, f - static_cast<float>(i), position, look, up, fov);
        // The surplus carries into the next track: 2.5 seconds into a 2 second track gives u =
        // 1.25, and the next one is sampled at 0.5. The last track stays at v = 1.
        if (u > 1.0f && camera.GetPathIndex() + 1 < camera.GetCameraPathCount()) {
            camera.SetPathIndex(camera.GetPathIndex() + 1);
            path.SetTrack(camera.GetCameraPath(camera.GetPathIndex()));
            m_elapsed -= length;
            continue;
        }
        break;
    }
    // Aiming replaces the path's own look, up and field of view; the angle goes by the entity's
    // unsmoothed position.
    if (camera.LooksAtTarget()) {
        look = Vector::Normalize(Vector::Subtract(lookAtPoint, position));
        const Vector right = Vector::Cross(look, Vector::UnitY);
        up = Vector::Cross(right, look);
        fov = m_lookAtEntity != nullptr && m_lookAtEntity->GetEntity() != nullptr
            ? GetDistanceFOV(position, lookAtPosition)
            : camera.GetMaximumFov();
    }
}

void CameraCutBehavior::Update(float dt)
{
    CameraEntity* camera = GetCameraEntity();
    if (camera == nullptr) {
        // The camera entity left the scene: the cut hands the view back.
        CameraBehavior::Update(dt);
        if (m_inTick == 0)
            End(false);
        return;
    }
    Entity* lookAt = EntityOf(m_lookAtEntity);
    Vector lookAtPosition;
    Vector lookAtPoint;
    if (lookAt != nullptr) {
        Matrix world;
        lookAt->GetWorldMatrix(world);
        lookAtPosition = world.GetTranslation();
        lookAtPoint = Matrix::TransformPoint(world, camera->GetTargetLookOffset());
    } else {
        lookAtPosition = camera->GetWorld().GetTranslation();
        lookAtPoint = Vector::Sum(lookAtPosition, camera->GetTargetLookOffset());
    }
    const Vector smoothed = m_lookAtFilter.Update(lookAtPoint, dt);

    // These start values matter on a control-point path too, since its samples fill in the
    // position only.
    const Matrix& world = camera->GetWorld();
    Vector position = world.GetTranslation();
    Vector look = world.GetLook();
    Vector up = world.GetUp();
    float fov = camera->GetMaximumFov();
    if (camera->GetPath() != nullptr) {
        SamplePath(lookAtPosition, smoothed, position, look, up, fov);
    } else {
        fov = lookAt != nullptr ? GetDistanceFOV(position, smoothed) : camera->GetMaximumFov();
        if (camera->LooksAtTarget()) {
            look = Vector::Normalize(Vector::Subtract(smoothed, position));
            const Vector right = Vector::Cross(look, Vector::UnitY);
            up = Vector::Cross(right, look);
        }
    }
    if (m_view != nullptr) {
        Matrix placed(up, look);
        placed.SetTranslationFromVector(position);
        m_view->SetCameraMatrix(placed);
        m_view->SetFieldOfView(fov);
    }
    CameraBehavior::Update(dt);
    // The check comes before the clock moves, so it judges the time just shown: without a path, a
    // duration of 1 and steps of 0.25 end the cut on the fifth update, at 1.0.
    if (m_inTick == 0) {
        EndCheck();
        m_elapsed += dt;
    }
}

void CameraCutBehavior::Tick(float dt)
{
    // The flag makes Update skip the end check, the clock and the missing-camera ending; the
    // filter and the base update still receive dt.
    m_inTick = 1;
    Update(dt);
    m_inTick = 0;
}

// A path's duration replaces m_duration, except that NoTimeLimit switches the check off for paths
// as well. Without a path, a duration of 0 ends on the first counted update, as 0 >= 0.
void CameraCutBehavior::EndCheck()
{
    if (m_duration == NoTimeLimit)
        return;
    const CameraEntity* camera = GetCameraEntity();
    const float limit = camera != nullptr && camera->GetPath() != nullptr ? PathDuration(*camera) : m_duration;
    if (m_elapsed >= limit)
        End(true);
}

// A cut that ran its time queues "Stopped", while one ended early sends it directly and so needs
// its own channel check.
void CameraCutBehavior::End(bool queueStopped)
{
    CameraBehaviorEntity::SendBehaviorDone(this, m_restore != 0, m_exitBlendType, m_exitBlendRate);
    if (CameraEntity* camera = GetCameraEntity()) {
        if (queueStopped)
            camera->QueueStopped();
        else if (camera->GetChannel() != nullptr)
            camera->GetChannel()->SendEventEntity("Stopped", m_cameraEntity);
    }
}

void CameraCutBehavior::OnEndCameraCut(const char* name)
{
    CameraEntity* camera = GetCameraEntity();
    if (camera == nullptr || name == nullptr || strcasecmp(camera->GetName(), name) != 0)
        return;
    End(false);
}
