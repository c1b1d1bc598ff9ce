#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

// Another entity in the craft's sensor volume, as the steering behaviours see it.
struct SteeringNeighbour
{
    Vector centre = Vector::ZeroVector;
    Vector velocity = Vector::ZeroVector;
    // Half extents of its model bounds.
    Vector halfExtents = Vector::ZeroVector;
    // Its proxy spheres in world space (radius in w); without any, one sphere at its bounds
    // centre with the largest half extent as radius.
    const Vector* spheres = nullptr;
    uint32_t sphereCount = 0;
    bool staticScenery = false;
    bool flightCraft = false;
};

// A target entity: its world-bounds centre and velocity.
struct SteeringTarget
{
    Vector centre = Vector::ZeroVector;
    Vector velocity = Vector::ZeroVector;
};

// The craft as steering and the pilot see it.
struct SteeringCraft
{
    Matrix world = Matrix::Identity;
    Vector linearVelocity = Vector::ZeroVector;
    Vector boundsCentre = Vector::ZeroVector;
    Vector halfExtents = Vector::ZeroVector;
    // The radius of the first sphere of its proxy model; 0 or less without one.
    float proxyRadius = 0.0f;
    // The main tuning's values, without blend or bonus.
    float topSpeed = 0.0f;
    float idleSpeed = 0.0f;
    float accelRate = 0.0f;
    float brakeRate = 0.0f;
    // What the sensor volume overlaps, without null handles and the craft itself.
    const SteeringNeighbour* neighbours = nullptr;
    uint32_t neighbourCount = 0;

    Vector GetPosition() const { return world.GetTranslation(); }
    // A world point in the craft's frame, w 0.
    Vector ToLocal(const Vector& point) const;
    // The proxy radius, else the largest half extent.
    float GetOwnRadius() const;
};

// Proposes a desired velocity in the craft's own frame (x right, y up, z forward).
class SteeringBehavior {
public:
    virtual ~SteeringBehavior() = default;
    virtual void Update(float dt, const SteeringCraft& craft, Vector& out) = 0;
};

class SeekBehavior : public SteeringBehavior {
public:
    void Update(float dt, const SteeringCraft& craft, Vector& out) override;

    const Vector* m_targetPoint = nullptr;
};

class AvoidanceBehavior : public SteeringBehavior {
public:
    void Update(float dt, const SteeringCraft& craft, Vector& out) override;

    float m_ownRadius = 0.0f;
};

class InterceptBehavior : public SeekBehavior {
public:
    void Update(float dt, const SteeringCraft& craft, Vector& out) override;

    const SteeringTarget* m_target = nullptr;
    Vector m_point = Vector::ZeroVector;
};

class FleeBehavior : public InterceptBehavior {
public:
    void Update(float dt, const SteeringCraft& craft, Vector& out) override;
};

class ArriveBehavior : public SeekBehavior {
public:
    ArriveBehavior() { m_targetPoint = &m_point; }
    ArriveBehavior(const ArriveBehavior&) = delete;
    ArriveBehavior& operator=(const ArriveBehavior&) = delete;
    void Update(float dt, const SteeringCraft& craft, Vector& out) override;

    Vector m_point = Vector::ZeroVector;
};

class EngageBehavior : public SeekBehavior {
public:
    void Update(float dt, const SteeringCraft& craft, Vector& out) override;

    const SteeringTarget* m_target = nullptr;
    float m_projectileSpeed = 0.0f;
    Vector m_leadPoint = Vector::ZeroVector;
};

class CollisionAvoidanceBehavior : public SeekBehavior {
public:
    void Update(float dt, const SteeringCraft& craft, Vector& out) override;

    float m_ownRadius = 0.0f;
};

// Keeps the craft out of a vertical cylinder (a shaft); off while the radius is 0.
class ObstacleAvoidanceBehavior : public SteeringBehavior {
public:
    void Update(float dt, const SteeringCraft& craft, Vector& out) override;

    Vector m_centre = Vector::ZeroVector;
    float m_radius = 0.0f;
};

// A random wander, re-jittered every update or between the two intervals.
class EvadeBehavior : public SteeringBehavior {
public:
    void Update(float dt, const SteeringCraft& craft, Vector& out) override;

    float m_wanderRadius = 1.33f;
    float m_forwardDistance = 2.0f;
    float m_jitter = 0.6f;
    Vector m_wander{0.0f, 0.0f, 1.0f, 0.0f};
    Vector m_offset{0.0f, 0.0f, 2.0f, 0.0f};
    float m_minimumInterval = 0.0f;
    float m_maximumInterval = 0.0f;
    float m_timer = 0.0f;
};

// Away from other craft ahead or beside, weighted by how close they are.
class SeparationBehavior : public SteeringBehavior {
public:
    void Update(float dt, const SteeringCraft& craft, Vector& out) override;
};

struct WeightedBehavior
{
    SteeringBehavior* behavior = nullptr;
    float weight = 1.0f;

    Vector Evaluate(float dt, const SteeringCraft& craft) const;
};

// The weighted sum of up to seven behaviours, capped at the top speed.
class SteeringBehaviorList : public SteeringBehavior {
public:
    static constexpr uint32_t kSlots = 7;

    void Update(float dt, const SteeringCraft& craft, Vector& out) override;
    void Clear() { m_count = 0; }
    // False, and nothing stored, when the list is full.
    bool Append(SteeringBehavior* behavior, float weight);
    uint32_t GetCount() const { return m_count; }
    // The entry at index, below the count.
    const WeightedBehavior& GetEntry(uint32_t index) const { return m_entries[index]; }

private:
    uint32_t m_count = 0;
    WeightedBehavior m_entries[kSlots];
};
