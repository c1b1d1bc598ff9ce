/*
 * Fills a shake record from scratch, so beginning again restarts a running shake at zero elapsed
 * time.
 */
#include "characters/cameras/CameraShake.h"

#include <cmath>

void ScreenShake::Begin(const Vector& scale, ScreenShake& record, const Vector& speed, float farDistance,
                        float duration)
{
    record.m_active = 1;
    record.m_scale = scale;
    record.m_duration = duration;
    record.m_elapsed = 0.0f;
    record.m_speed = Vector::Scale(speed, SpeedScale);
    // A scale of 10 at a far distance of 1000 gives 0.01 radians; farDistance must not be zero.
    const Vector angles = Vector::Scale(scale, 1.0f / farDistance);
    record.m_horizontalTangent = std::tan(angles.x);
    record.m_verticalTangent = std::tan(angles.y);
}
