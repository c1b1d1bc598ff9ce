#pragma once

#include "characters/cameras/PlacedEntity.h"
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/PointArray.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"

#include <cstdint>
#include <memory>
#include <vector>

class CameraTrackPlayer;
class EntityHandle;
struct AnimTrackSet;

// The cubic through p1 (t = 0) and p2 (t = 1) with the tangents of p0 and p3.
Vector CatmullRom(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t);

// "CameraEntityChannel" under "EntityChannel", with "Start", "StartBlended",
// "StartBlendedWithDuration", "BlendOut", "Stop", "Started" and "Stopped".
class CameraEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

struct CameraEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.CameraEntityData";
    static constexpr int32_t PathRoom = 25;

    CameraEntityData();

    float m_maximumFov = 0.0f;
    uint32_t m_lookAtTarget = 0;
    Vector m_targetLookOffset = Vector::ZeroVector;
    float m_minimumFov = 0.0f;
    float m_maximumFovDistance = 0.0f;
    float m_minimumFovDistance = 0.0f;
    float m_trackingDistance = 0.0f;
    // Camera animation track assets, played in order.
    std::vector<void*> m_cameraPaths;
    // World-space control points (spline type 1 only).
    PointArray m_spline;
    int32_t m_splineType = 0;
    int32_t m_splineTraversalType = 0;

    void Reset() override;
    void Read(DataReader& reader) override;
};

// Samples a camera entity's path: a spline's anchors (control points 3i + 1) or a camera
// track at 30 samples a second.
class CameraPath {
public:
    static constexpr float SampleRate = 30.0f;

    // The track set of a track asset (tests may install another lookup).
    using TrackLookup = const AnimTrackSet* (*)(const void* asset);
    static void SetTrackLookup(TrackLookup lookup);

    CameraPath(const Matrix& base, const PointArray* spline);
    ~CameraPath();

    // Plays the track of the asset; sample count = length x 30.
    void SetTrack(const void* asset);
    void BuildArcLengths();
    void SamplePoint(int32_t i, Vector& position, Vector& look, Vector& up, float& fov) const;
    void SampleInterpolated(int32_t i, float t, Vector& position, Vector& look, Vector& up, float& fov) const;

    void SetBaseMatrix(const Matrix& m) { m_base = m; }
    void SetSampleCount(int32_t count) { m_sampleCount = count; }
    int32_t GetSampleCount() const { return m_sampleCount; }
    float GetTotalLength() const { return m_totalLength; }
    const std::vector<float>& GetArcLengths() const { return m_arcLengths; }
    CameraTrackPlayer* GetTrackPlayer() const { return m_player.get(); }
    // The track's length; 0 without a track.
    float GetTrackLength() const;

private:
    Matrix m_base;
    int32_t m_sampleCount = 0;
    float m_totalLength = 0.0f;
    std::unique_ptr<CameraTrackPlayer> m_player;
    const PointArray* m_spline;
    std::vector<float> m_arcLengths;
};

// A scripted camera placed in a level: a fixed position or a path, with an optional look-at
// point and a field of view that narrows with distance. Started through its channel, the
// manager's cut behaviour shows it.
class CameraEntity final : public PlacedEntity {
public:
    static constexpr int32_t SplineNone = 0;
    static constexpr int32_t SplineControlPoints = 1;
    static constexpr int32_t SplineTracks = 2;

    CameraEntity();
    ~CameraEntity() override;

    void Tick(float dt) override;
    void Initialize(const EntityData& data) override;
    int32_t Uninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    VR_ENTITY_TYPE_MEMBERS();
    // Also the path's base; then SyncFromPhysics.
    void SetProposedWorldMatrix(const Matrix& matrix) override;

    // The five handlers on the class channel (the class's channel set-up, run once when
    // the game enters its types).
    static void RegisterMessages();
    void QueueStarted();
    void QueueStopped();

    CameraPath* GetPath() const { return m_path.get(); }
    int32_t GetPathIndex() const { return m_pathIndex; }
    void SetPathIndex(int32_t index) { m_pathIndex = index; }
    int32_t GetCameraPathCount() const { return static_cast<int32_t>(m_cameraPaths.size()); }
    const void* GetCameraPath(int32_t index) const { return m_cameraPaths[index]; }
    const Vector& GetTargetLookOffset() const { return m_targetLookOffset; }
    bool LooksAtTarget() const { return m_lookAtTarget != 0; }
    float GetMaximumFov() const { return m_maximumFov; }
    float GetMinimumFov() const { return m_minimumFov; }
    float GetMaximumFovDistance() const { return m_maximumFovDistance; }
    float GetMinimumFovDistance() const { return m_minimumFovDistance; }
    int32_t GetSplineType() const { return m_splineType; }
    const PointArray& GetSpline() const { return m_spline; }

private:
    void QueueWithHandle(const char* name);
    static void OnStart(EntityHandle* handle, int32_t restore);
    static void OnStartBlended(EntityHandle* handle, int32_t restore, int32_t type, float rate);
    static void OnStartBlendedWithDuration(EntityHandle* handle, float duration, int32_t restore, int32_t type,
                                           float rate);
    static void OnBlendOut(EntityHandle* handle, int32_t type, float rate);
    static void OnStop();

    std::unique_ptr<CameraPath> m_path;
    int32_t m_pathIndex = 0;
    std::vector<void*> m_cameraPaths;
    float m_trackingDistance = 0.0f;
    Vector m_targetLookOffset = Vector::ZeroVector;
    uint32_t m_lookAtTarget = 0;
    float m_maximumFov = 0.0f;
    float m_minimumFov = 0.0f;
    float m_maximumFovDistance = 0.0f;
    float m_minimumFovDistance = 0.0f;
    PointArray m_spline;
    int32_t m_splineType = 0;
    int32_t m_splineTraversalType = 0;
};
