#include "characters/cameras/CameraSmoothing.h"

#include <algorithm>

float SmoothedFloat::Update(float target, float dt)
{
    // A time of zero or less (a Registry value of 0 included) has no lag: dividing by it
    // would leave the value NaN for good.
    if (!(m_time > 0.0f))
        m_value = target;
    else
        m_value = m_value + (target - m_value) * std::min(dt, m_time) / m_time;
    return m_value;
}

SmoothedVector::SmoothedVector(const Vector& values, const Vector& times)
    : m_x(values.x, times.x), m_y(values.y, times.y), m_z(values.z, times.z)
{ }

void SmoothedVector::SetValues(const Vector& values)
{
    m_x.m_value = values.x;
    m_y.m_value = values.y;
    m_z.m_value = values.z;
}

void SmoothedVector::SetTimes(float x, float y, float z)
{
    m_x.m_time = x;
    m_y.m_time = y;
    m_z.m_time = z;
}

Vector SmoothedVector::Update(const Vector& target, float dt)
{
    return Vector(m_x.Update(target.x, dt), m_y.Update(target.y, dt), m_z.Update(target.z, dt), 0.0f);
}
