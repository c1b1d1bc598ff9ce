#pragma once

#include "characters/cameras/CameraBehavior.h"
#include "characters/cameras/CameraPhantom.h"
#include "characters/cameras/CameraSmoothing.h"

#include <cstdint>

struct FlyCameraTuningEntityData;

// The free camera flown with the first pad, and (without input) the fixed camera that holds
// the place the view had when it started. Both keep a sphere phantom at the camera and take
// their settings from a fly camera tuning entity when one is attached.
class FlyCameraBehavior : public CameraBehavior {
public:
    static constexpr float InitialFieldOfView = 1.17635f;
    static constexpr float PitchLimit = 1.5676548f;
    static constexpr int32_t InputDeviceMask = 7;
    static constexpr int32_t PadDeviceKind = 1;

    // The settings of an update: a tuning record's, or these defaults.
    struct Settings
    {
        float m_minFov = 0.698f;
        float m_maxFov = 1.396f;
        float m_fovRate = 0.349f;
        float m_maxPanSpeedXZ = 200.0f;
        float m_maxPanSpeedY = 200.0f;
        float m_minRotationFov = 1.047f;
        float m_minRotationRate = 0.75f;
        float m_maxRotationFov = 1.047f;
        float m_maxRotationRate = 4.63f;
        bool m_handleTranslation = true;
        float m_panRamp = 1.0f;
        float m_lookRamp = 1.0f;
        bool m_invertLook = true;
        float m_fovFilter = 0.01f;
        float m_panSpeedFilterXZ = 0.2f;
        float m_panSpeedFilterY = 0.15f;
        float m_rotationFilter = 0.01f;
    };

    FlyCameraBehavior() = default;
    ~FlyCameraBehavior() override;

    bool Initialize(View* view) override;
    void Shutdown() override;
    void Update(float dt) override;
    int32_t Start(bool restore, CameraBlendType type, float rate) override;
    // Once: the phantom's owner becomes "MainCamera".
    void BindPhantomOwner() override;

    float GetPitch() const { return m_pitch; }
    float GetYaw() const { return m_yaw; }
    float GetFieldOfView() const { return m_fieldOfView; }
    const Vector& GetTargetPosition() const { return m_targetPosition; }
    const Vector& GetSmoothedPosition() const { return m_smoothedPosition; }
    const CameraPhantom& GetPhantom() const { return m_phantom; }

protected:
    // The fly camera reads the pad; the fixed camera has no input.
    virtual bool ReadsInput() const { return true; }

private:
    Settings ReadSettings();
    void RefreshFilters(const Settings& settings);
    void ReadInput(const Settings& settings);

    Vector m_smoothedPosition = Vector::ZeroVector;
    Vector m_targetPosition = Vector::ZeroVector;
    float m_pitch = 0.0f;
    float m_yaw = 0.0f;
    SmoothedFloat m_pitchFilter{0.0f, 0.1f};
    SmoothedFloat m_yawFilter{0.0f, 0.1f};
    SmoothedFloat m_fieldOfViewFilter{InitialFieldOfView, 0.1f};
    SmoothedVector m_positionFilter{Vector::ZeroVector, Vector(0.1f, 0.1f, 0.1f, 0.0f)};
    float m_fieldOfView = InitialFieldOfView;
    float m_forwardInput = 0.0f;
    float m_strafeInput = 0.0f;
    float m_yawInput = 0.0f;
    float m_pitchInput = 0.0f;
    int32_t m_moveUp = 0;
    int32_t m_moveDown = 0;
    int32_t m_zoomIn = 0;
    int32_t m_zoomOut = 0;
    float m_fieldOfViewFilterTime = 0.0f;
    float m_positionXZFilterTime = 0.0f;
    float m_positionYFilterTime = 0.0f;
    float m_rotationFilterTime = 0.0f;
    CameraPhantom m_phantom;
    int32_t m_phantomOwnerBound = 0;
};

class FixedCameraBehavior final : public FlyCameraBehavior {
protected:
    bool ReadsInput() const override { return false; }
};
