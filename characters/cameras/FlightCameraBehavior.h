#pragma once

#include "characters/cameras/CameraBehavior.h"
#include "characters/cameras/CameraPhantom.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

class Entity;
class EntityHandle;

// The chase camera: it sits at a tuned offset behind and above the followed craft, looks
// along the craft's forward axis, lets the craft's roll and pitch reach its up vector only
// partly and with lag, lags its position per axis in the craft's frame, keeps out of geometry
// with a swept sphere, and turns about while the local player holds "Attack_RearView".
class FlightCameraBehavior : public CameraBehavior {
public:
    static constexpr const char* RearViewAction = "Attack_RearView";
    static constexpr int32_t RearViewDeviceMask = 7;
    static constexpr float StartFieldOfView = 1.04f;
    // The spring factors are taken per update, not scaled by the frame time.
    static constexpr float SpringRate = 30.0f;
    static constexpr float TiltStep = 1.0f / 120.0f;
    static constexpr float MinimumCorrection = 0.01f;
    // The most the camera moves in an update apart from the craft's own motion, and how far off
    // a surface its own moves stop.
    static constexpr float MaximumStep = 6.0f;
    static constexpr float SurfaceSkin = 0.1f;

    // The settings of an update: the attached flight camera tuning's record, or these.
    struct Settings
    {
        Vector m_offset{0.0f, 10.0f, -50.0f, 1.0f};
        Vector m_offsetAft{0.0f, 10.0f, -50.0f, 1.0f};
        float m_fieldOfView = StartFieldOfView;
        float m_fieldOfViewAft = StartFieldOfView;
        Vector m_spring{4.0f, 6.0f, 4.0f, 0.0f};
        float m_rotationalSpring = 4.0f;
        float m_tiltTolerance = 0.7854f;
    };

    // The behaviour the camera manager builds for the Flight and Flight_AI slots.
    static CameraBehavior* Create() { return new FlightCameraBehavior(); }

    FlightCameraBehavior() = default;
    ~FlightCameraBehavior() override;

    // The camera sphere and its phantom in the world, then the base part.
    bool Initialize(View* view) override;
    void Shutdown() override;
    // Nothing at all without a target entity; else a snap or a smoothed frame, then the blend.
    void Update(float dt) override;
    // With a target entity, places the view at the start offset behind it and snaps the next
    // update; then the blend in every case. Returns 1.
    int32_t Start(bool restore, CameraBlendType type, float rate) override;
    EntityHandle* GetTarget() const override { return m_target; }
    void SetTarget(EntityHandle* target) override { m_target = target; }

    // Sweeps the camera sphere from the origin to the desired point, ignoring the followed
    // craft and models that do not collide with the camera; the nearest hit pulls the point
    // to 2 units off the surface unless that lands on the origin or behind the surface.
    // Leaves the phantom at the result.
    Vector CorrectCameraPoint(const Vector& desired, const Vector& origin);
    // Moves the camera sphere from one point towards another without passing through what the
    // sweep meets: stopped short of a surface it slides along it (over it, up first, when it
    // meets it nearly head-on), for at most three surfaces. Returns where it ends.
    Vector MoveCameraPoint(const Vector& from, const Vector& to, const Vector& up);

    const Vector& GetUp() const { return m_up; }
    const Vector& GetOffset() const { return m_offset; }
    float GetFieldOfView() const { return m_fieldOfView; }
    float GetTiltLimit() const { return m_tiltLimit; }
    bool IsRearView() const { return m_rearView != 0; }
    bool IsSnapPending() const { return m_snap != 0; }
    const CameraPhantom& GetPhantom() const { return m_phantom; }

private:
    Settings ReadSettings() const;
    Entity* TargetEntity() const;
    static bool RearViewHeld();
    void SnapFrame(const Settings& settings, const Matrix& craft, bool rearView, Matrix& camera);
    void SmoothFrame(const Settings& settings, const Matrix& craft, float dt, bool rearView, Matrix& camera);

    Vector m_up = Vector::UnitY;
    Vector m_offset{0.0f, 10.0f, -50.0f, 1.0f};
    float m_fieldOfView = StartFieldOfView;
    EntityHandle* m_target = nullptr;
    int32_t m_rearView = 0;
    int32_t m_snap = 1;
    float m_tiltLimit = 0.0f;
    // The craft's place at the last update: the camera's own step is what it moves beyond it.
    Vector m_craftAt = Vector::ZeroVector;
    // Set while the camera makes its way back to its point after something stood in the way.
    int32_t m_easing = 0;
    CameraPhantom m_phantom;
};
