#pragma once

#include "core/Vector.h"

// The attenuation vectors of point and spot lights as the mesh shaders read them. Each
// reciprocal of a span is 0 where the span is empty, so that no infinite value reaches a
// shader from a light left at its defaults.
class LightShaderData {
public:
    // (inner radius, 0, 1 / (outer - inner), 0); the reciprocal is 0 unless outer > inner.
    static Vector PointAttenuation(float innerRadius, float outerRadius);
    // (near, cos(hotspot / 2), 1 / (far - near), 1 / (cos(falloff / 2) - cos(hotspot / 2)))
    // with the cone angles in degrees; the first reciprocal is 0 unless far > near, the
    // second 0 when both cones are the same.
    static Vector SpotAttenuation(float nearDistance, float farDistance, float hotspotDegrees, float falloffDegrees);
};
