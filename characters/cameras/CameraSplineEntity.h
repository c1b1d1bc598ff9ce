#pragma once

#include "characters/cameras/CameraBehavior.h"
#include "characters/cameras/MarkerEntity.h"
#include "core/Matrix.h"
#include "core/PointArray.h"
#include "core/Vector.h"
#include "core/Volume.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"
#include "physics/TriggerPhantom.h"

#include <cstdint>

class CameraSplineEntity;

struct CameraSplineEntityData : MarkerEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CameraSplineEntityData";

    // World-space control points in triples; the middle of each is an anchor.
    PointArray m_spline;
    float m_breakDistance = 0.0f;
    TriggerVolume m_enterTriggers[2];

    void Reset() override;
    void Read(DataReader& reader) override;
};

// Runs the view along a Catmull-Rom curve through a spline's anchors at a constant speed,
// turning it smoothly towards a look point and easing the field of view, until the last
// anchor is reached.
class RegionCameraPath final : public CameraModifier {
public:
    static constexpr int32_t ModeFollow = 0;
    static constexpr int32_t ModeFinished = 3;
    static constexpr int32_t LookAtNextAnchor = 2;
    static constexpr float DegreesToRadians = 0.01745329f;

    // The owner's control points; they must outlive the path.
    explicit RegionCameraPath(const PointArray& spline) : m_spline(spline) { }

    void Apply(float dt, View* view) override;
    // Follows the path from the first anchor, seen from where the view is.
    void Begin(const View* view, EntityHandle* lookAtEntity, float breakDistance);

    int32_t GetAnchorCount() const { return m_spline.GetCount() / 3; }
    Vector GetAnchor(int32_t index) const;

    Vector m_lookDirection = Vector::ZeroVector;
    Vector m_position = Vector::ZeroVector;
    float m_breakDistanceSquared = 100.0f;
    float m_reserved = 2.0f;
    int32_t m_mode = 1;
    static constexpr int32_t LookAtEntity = 0;
    static constexpr int32_t LookAtPoint = 1;

    // Along the path until a script chooses a look-at target.
    int32_t m_lookAtType = LookAtNextAnchor;
    int32_t m_segment = 0;
    float m_speed = 40.0f;
    float m_lookLerpRate = 0.02f;
    Vector m_lookAtPoint = Vector::ZeroVector;
    float m_progress = 0.0f;
    float m_fov = 40.0f;
    EntityHandle* m_lookAtEntity = nullptr;
    EntityHandle* m_splineEntity = nullptr;

private:
    const PointArray& m_spline;
};

// A marker with a spline and two trigger volumes: when the main camera's phantom enters
// either (or a script asks), its path moves the camera behaviours' view.
class CameraSplineEntity final : public MarkerEntity {
public:
    CameraSplineEntity();
    ~CameraSplineEntity() override;

    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    VR_ENTITY_TYPE_MEMBERS();

    // Hangs the path on the camera behaviours and starts it; nothing while pathing.
    void StartPathing();
    bool IsPathing() const { return m_pathing != nullptr; }

    // The script properties of the path.
    void SetLookAtType(int32_t type) { m_path.m_lookAtType = type; }
    int32_t GetLookAtType() const { return m_path.m_lookAtType; }
    void SetSpeed(float speed) { m_path.m_speed = speed; }
    float GetSpeed() const { return m_path.m_speed; }
    void SetFOV(float degrees) { m_path.m_fov = degrees; }
    float GetFOV() const { return m_path.m_fov; }
    void SetLookLerpRate(float rate) { m_path.m_lookLerpRate = rate; }
    float GetLookLerpRate() const { return m_path.m_lookLerpRate; }
    // Looks at the entity from now on (look-at type 0).
    void SetLookAtEntity(EntityHandle* entity)
    {
        m_path.m_lookAtEntity = entity;
        m_path.m_lookAtType = RegionCameraPath::LookAtEntity;
    }
    EntityHandle* GetLookAtEntity() const { return m_path.m_lookAtEntity; }
    // Looks at the point from now on (look-at type 1).
    void SetLookAtPostion(const Vector& point)
    {
        m_path.m_lookAtPoint = point;
        m_path.m_lookAtType = RegionCameraPath::LookAtPoint;
    }
    const Vector& GetLookAtPoint() const { return m_path.m_lookAtPoint; }

    RegionCameraPath& GetPath() { return m_path; }
    const PointArray& GetSpline() const { return m_spline; }
    TriggerPhantom& GetTrigger(int32_t index) { return m_triggers[index]; }
    float GetBreakDistance() const { return m_breakDistance; }

private:
    static void OnCameraEnteredTrigger(TriggerPhantom& phantom, EntityHandle* entity, void* spline);
    // The behaviours of the slots, those that exist.
    template <typename Visit> static void ForSlots(std::initializer_list<CameraType> slots, Visit visit);

    PointArray m_spline;
    RegionCameraPath m_path{m_spline};
    CameraBehavior* m_pathing = nullptr;
    TriggerPhantom m_triggers[2];
    float m_breakDistance = 0.0f;
    TriggerVolume m_enterTriggers[2];
};
