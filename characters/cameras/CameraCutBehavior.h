#pragma once

#include "characters/cameras/CameraBehavior.h"
#include "characters/cameras/CameraSmoothing.h"

#include <cstdint>

class CameraEntity;
class EntityHandle;

// Shows a camera entity's camera for a while (its position or its path, optionally turned
// towards a smoothed point on a look-at entity), then announces "CameraBehaviorDone" so the
// manager restores the previous behaviour with the cut's exit blend.
class CameraCutBehavior final : public CameraBehavior {
public:
    static constexpr float NoTimeLimit = -1.0f;
    static constexpr float LookAtFilterTime = 0.3f;
    static constexpr float DefaultExitBlendRate = 0.3f;
    // How fast a cut runs along a spline of control points, in units a second.
    static constexpr float SplineSpeed = 40.0f;

    CameraCutBehavior();
    ~CameraCutBehavior() override;

    // Re-seeds the look-at point and clears the elapsed time.
    void OnTargetChanged() override;
    void Update(float dt) override;
    // An update whose time does not count.
    void Tick(float dt) override;
    int32_t Start(bool restore, CameraBlendType type, float rate) override;
    EntityHandle* GetTarget() const override { return m_lookAtEntity; }
    void SamplePath(const Vector& lookAtPosition, const Vector& lookAtPoint, Vector& position, Vector& look, Vector& up,
                    float& fov);
    float GetDistanceFOV(const Vector& position, const Vector& point) const;

    // The camera entity of the lookup name (null when absent) with the cut's settings.
    void Configure(const char* cameraEntityName, float duration, bool restore, CameraBlendType exitType,
                   float exitRate);
    void ConfigureFromEntity(EntityHandle* cameraEntity, float duration, bool restore);
    void SetLookAtEntity(EntityHandle* entity) { m_lookAtEntity = entity; }
    EntityHandle* GetLookAtEntity() const { return m_lookAtEntity; }

    EntityHandle* GetCameraEntityHandle() const { return m_cameraEntity; }
    float GetElapsed() const { return m_elapsed; }
    float GetDuration() const { return m_duration; }
    bool GetRestore() const { return m_restore != 0; }
    CameraBlendType GetExitBlendType() const { return m_exitBlendType; }
    float GetExitBlendRate() const { return m_exitBlendRate; }

    // The length of the path's current run: the track's, or for control points the time the
    // arc takes at SplineSpeed.
    static float PathDuration(const CameraEntity& camera);

private:
    void OnEndCameraCut(const char* name);
    CameraEntity* GetCameraEntity() const;
    void ResetPath();
    void EndCheck();
    void End(bool queueStopped);

    EntityHandle* m_lookAtEntity = nullptr;
    SmoothedVector m_lookAtFilter{Vector::ZeroVector, Vector(LookAtFilterTime, LookAtFilterTime, LookAtFilterTime, 0)};
    EntityHandle* m_cameraEntity = nullptr;
    float m_elapsed = 0.0f;
    float m_duration = 0.0f;
    CameraBlendType m_exitBlendType = CameraBlendNone;
    float m_exitBlendRate = DefaultExitBlendRate;
    int32_t m_restore = 0;
    int32_t m_inTick = 0;
};
