#pragma once

#include "core/Vector.h"

#include <cstdint>

// The records the two camera-shake actions write into; the camera manager owns one of each.
// Running and ending a shake belong to the actions; Stop ends it at once.
class CameraShakeRecord {
public:
    virtual ~CameraShakeRecord() = default;
    virtual void Update(float dt) { (void)dt; }
    virtual void Stop() = 0;
};

class PerlinCameraShake final : public CameraShakeRecord {
public:
    void Stop() override { m_active = 0; }

    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
    float m_speed = 0.0f;
    int32_t m_active = 0;
    Vector m_lookScale = Vector::ZeroVector;
    Vector m_positionScale = Vector::ZeroVector;
};

class ScreenShake final : public CameraShakeRecord {
public:
    // The frame rate the speed is given per.
    static constexpr float SpeedScale = 30.000002f;

    void Stop() override { m_active = 0; }

    // Starts a shake of the record: the speed per frame at 30 frames a second, the angles
    // the scale makes at the view's far distance.
    static void Begin(const Vector& scale, ScreenShake& record, const Vector& speed, float farDistance, float duration);

    float m_duration = 0.0f;
    float m_elapsed = 0.0f;
    float m_verticalTangent = 0.0f;
    float m_horizontalTangent = 0.0f;
    int32_t m_active = 0;
    Vector m_scale = Vector::ZeroVector;
    Vector m_speed = Vector::ZeroVector;
};
