#pragma once

#include "core/Vector.h"

#include <cfloat>

// A lag filter: each step moves the value towards a target by min(dt, time) / time of the
// remaining distance; with a time of zero or less it lands on the target. The limit is kept
// with the record; nothing reads it.
struct SmoothedFloat
{
    float m_value = 0.0f;
    float m_time = 0.1f;
    float m_limit = FLT_MAX;

    SmoothedFloat() = default;
    SmoothedFloat(float value, float time) : m_value(value), m_time(time) { }

    // Steps towards the target; returns the new value.
    float Update(float target, float dt);
};

// Three lag filters, one per axis, stepped independently.
struct SmoothedVector
{
    SmoothedFloat m_x;
    SmoothedFloat m_y;
    SmoothedFloat m_z;

    SmoothedVector() = default;
    SmoothedVector(const Vector& values, const Vector& times);

    void SetValues(const Vector& values);
    void SetTimes(float x, float y, float z);
    // Steps each axis towards the target; returns (x, y, z, 0).
    Vector Update(const Vector& target, float dt);
    Vector GetValues() const { return Vector(m_x.m_value, m_y.m_value, m_z.m_value, 0.0f); }
};
