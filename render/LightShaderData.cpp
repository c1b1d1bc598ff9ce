/*
 * Packs light ranges and cone angles into vectors, with reciprocals worked out beforehand.
 */
#include "render/LightShaderData.h"

#include "core/MathUtil.h"

#include <cmath>

Vector LightShaderData::PointAttenuation(float innerRadius, float outerRadius)
{
    const float span = outerRadius - innerRadius;
    // Radii 2 and 10 give a span of 8 and so 0.125.
    return Vector(innerRadius, 0.0f, span > 0.0f ? 1.0f / span : 0.0f, 0.0f);
}

Vector LightShaderData::SpotAttenuation(float nearDistance, float farDistance, float hotspotDegrees,
                                        float falloffDegrees)
{
    const float degreesToHalfRadians = kPi / 360.0f;
    const float hotspot = std::cos(hotspotDegrees * degreesToHalfRadians);
    const float falloff = std::cos(falloffDegrees * degreesToHalfRadians);
    const float depth = farDistance - nearDistance;
    // Negative for a falloff wider than the hotspot: 60 and 90 degrees give 0.707 - 0.866 =
    // -0.159.
    const float cone = falloff - hotspot;
    return Vector(nearDistance, hotspot, depth > 0.0f ? 1.0f / depth : 0.0f, cone != 0.0f ? 1.0f / cone : 0.0f);
}
