/*
 * Loads a placed camera, samples the path it may follow and turns channel events into cuts on the
 * main camera manager. Reading the record converts angles to radians and moves control points into
 * world space, so Initialize can copy the values as they are and build the path from them. A path
 * answers the same sampling calls from either an animation track or control points, which lets the
 * cut behaviour ignore the difference in most places. The start handlers configure the manager's
 * cut first and only then make it current, because becoming current starts it with those settings.
 */
#include "characters/cameras/CameraEntity.h"

#include "anim/AnimAsset.h"
#include "anim/CameraTrack.h"
#include "anim/CameraTrackPlayer.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraCutBehavior.h"
#include "characters/cameras/CameraRecordReading.h"
#include "core/FieldReader.h"
#include "core/Registry.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "render/RenderCommands.h"

namespace {

constexpr float DegreesToRadians = 0.01745329f;
// One thirtieth of a second between track samples, so sample 45 is taken at 1.5 seconds. SetTrack
// derives the sample count from SampleRate, so the two must stay reciprocal or the samples would
// not span the track.
constexpr float SampleTime = 0.033333335f;
constexpr const char* SplineType = "JX.Data.Common.Spline";

CameraPath::TrackLookup g_trackLookup = &AnimAsset::GetTrackSet;

void CameraEntitySetUpChannel()
{
    CameraEntity::RegisterMessages();
}

// Null without a manager, so a non-null result also tells the handlers that GetMainCamera can be
// dereferenced. The cast is unchecked and relies on the Cut slot holding a CameraCutBehavior.
CameraCutBehavior* MainCut()
{
    CameraBehaviorEntity* manager = CameraBehaviorEntity::GetMainCamera();
    return manager != nullptr
        ? static_cast<CameraCutBehavior*>(manager->GetBehavior(static_cast<int32_t>(CameraType::Cut)))
        : nullptr;
}

CameraEntity* CameraOf(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(CameraEntity::TypeDescriptor()) ? static_cast<CameraEntity*>(entity)
                                                                            : nullptr;
}

Vector Hermite(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
    return CatmullRom(p0, p1, p2, p3, t);
}

float Hermite(float p0, float p1, float p2, float p3, float t)
{
    return CatmullRom(Vector(p0, 0, 0, 0), Vector(p1, 0, 0, 0), Vector(p2, 0, 0, 0), Vector(p3, 0, 0, 0), t).x;
}

} // namespace

// Runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape the tangents, each half the
// difference between a point's neighbours. Values 0, 1, 3, 9 at t = 0.5 give 0.5 + 1.5 + 0.1875 -
// 0.5 = 1.6875, where a straight line would give 2.
Vector CatmullRom(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3, float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float a = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float b = 3.0f * t2 - 2.0f * t3;
    const float c = t3 - 2.0f * t2 + t;
    const float d = t3 - t2;
    auto mix = [&](float v0, float v1, float v2, float v3) {
        return v1 * a + v2 * b + (v2 - v0) * 0.5f * c + (v3 - v1) * 0.5f * d;
    };
    return Vector(mix(p0.x, p1.x, p2.x, p3.x), mix(p0.y, p1.y, p2.y, p3.y), mix(p0.z, p1.z, p2.z, p3.z),
                  mix(p0.w, p1.w, p2.w, p3.w));
}

CameraEntityData::CameraEntityData()
{
    m_cameraPaths.reserve(PathRoom);
}

void CameraEntityData::Reset()
{
    EntityData::Reset();
    m_maximumFov = m_minimumFov = m_maximumFovDistance = m_minimumFovDistance = m_trackingDistance = 0.0f;
    m_lookAtTarget = 0;
    m_targetLookOffset = Vector::ZeroVector;
    m_cameraPaths.clear();
    m_spline.Resize(0);
    m_splineType = m_splineTraversalType = 0;
}

void CameraEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    fields.ReadBool("LookAtTarget", m_lookAtTarget, 0);
    fields.ReadVector("TargetLookOffset", m_targetLookOffset, Vector::ZeroVector);
    fields.ReadFloat("MaximumFOV", m_maximumFov, 0.0f);
    fields.ReadFloat("MinimumFOV", m_minimumFov, 0.0f);
    // The file holds degrees and the rest of the code works in radians: 60 becomes about 1.047.
    m_maximumFov *= DegreesToRadians;
    m_minimumFov *= DegreesToRadians;
    fields.ReadFloat("MaximumFOVDistance", m_maximumFovDistance, 0.0f);
    fields.ReadFloat("MinimumFOVDistance", m_minimumFovDistance, 0.0f);
    fields.ReadFloat("TrackingDistance", m_trackingDistance, 0.0f);
    fields.ReadInt("SplineType", m_splineType, 0);
    fields.ReadInt("SplineTraversalType", m_splineTraversalType, 0);
    PointerArray paths;
    paths.Init(PathRoom, PathRoom);
    fields.ReadAssetReferenceList("CameraPaths", paths);
    m_cameraPaths.clear();
    for (int32_t i = 0; i < paths.GetSize(); ++i)
        m_cameraPaths.push_back(paths[i]);
    if (m_splineType == CameraEntity::SplineControlPoints) {
        ReadChildObject(fields, "Spline", SplineType, [&] { fields.ReadBoundingVolume(m_spline); });
        // SamplePoint returns control points without applying the path's base matrix, so they have
        // to be in world space from here on.
        m_spline.Transform(m_worldMatrix);
    }
}

// The lookup is shared by all paths and takes effect at their next SetTrack; null puts the default
// back.
void CameraPath::SetTrackLookup(TrackLookup lookup)
{
    g_trackLookup = lookup != nullptr ? lookup : &AnimAsset::GetTrackSet;
}

// Only the pointer to the points is kept, so they must outlive the path; a path that plays tracks
// passes null.
CameraPath::CameraPath(const Matrix& base, const PointArray* spline) : m_base(base), m_spline(spline)
{ }

CameraPath::~CameraPath() = default;

// Replaces the player and the sample count but leaves the arc lengths alone. Switching tracks
// during a cut can do without them, because a path with a player is timed by GetTrackLength.
void CameraPath::SetTrack(const void* asset)
{
    m_player = std::make_unique<CameraTrackPlayer>(g_trackLookup(asset));
    m_sampleCount = static_cast<int32_t>(m_player->GetLength() * SampleRate);
}

float CameraPath::GetTrackLength() const
{
    return m_player != nullptr ? m_player->GetLength() : 0.0f;
}

// Needs the sample count, so it follows SetTrack or SetSampleCount. Each entry is the sum of the
// straight distances so far: samples at 0, 3 and 7 along a line give 0, 3, 7 and a total of 7.
// With fewer than two samples nothing changes.
void CameraPath::BuildArcLengths()
{
    if (m_sampleCount < 2)
        return;
    m_arcLengths.assign(static_cast<size_t>(m_sampleCount), 0.0f);
    Vector previous;
    Vector look;
    Vector up;
    float fov = 0.0f;
    SamplePoint(0, previous, look, up, fov);
    for (int32_t i = 1; i < m_sampleCount; ++i) {
        Vector position;
        SamplePoint(i, position, look, up, fov);
        m_arcLengths[i] = m_arcLengths[i - 1] + Vector::Subtract(position, previous).Length();
        previous = position;
    }
    m_totalLength = m_arcLengths[m_sampleCount - 1];
}

void CameraPath::SamplePoint(int32_t i, Vector& position, Vector& look, Vector& up, float& fov) const
{
    if (m_player == nullptr) {
        // A sample is the second point of each group of three: samples 0, 1 and 2 read points 1, 4
        // and 7. An index outside the array leaves the position as the caller set it, and look, up
        // and fov are not written for control points at all.
        const int32_t point = 3 * i + 1;
        if (m_spline != nullptr && point >= 0 && point < m_spline->GetCount())
            position = m_spline->GetPoints()[point];
        return;
    }
    CameraTrackPlayer::Sample(*m_player, static_cast<float>(i) * SampleTime);
    CameraTrack::FindFOVChannel(*m_player, fov);
    Matrix transform = Matrix::Identity;
    CameraTrack::FindTransformChannel(*m_player, transform);
    Matrix placed;
    // The track's transform is relative to the base, so the same track plays around whichever
    // place the camera stands.
    Matrix::Multiply(placed, transform, m_base);
    position = placed.GetTranslation();
    look = placed.GetLook();
    up = placed.GetUp();
}

// Interpolates between samples i and i + 1, repeating the end samples where a neighbour is
// lacking. With 10 samples, i = 4 uses 3, 4, 5, 6; i = 0 uses 0, 0, 1, 2; i = 8 uses 7, 8, 9, 9;
// and i = 9 uses 8, 9, 9, 9.
void CameraPath::SampleInterpolated(int32_t i, float t, Vector& position, Vector& look, Vector& up, float& fov) const
{
    const int32_t last = m_sampleCount - 1;
    const int32_t p0 = i == 0 ? 0 : i - 1;
    const int32_t p1 = i;
    const int32_t p2 = i == last ? i : i + 1;
    const int32_t p3 = i < m_sampleCount - 2 ? p2 + 1 : p2;
    Vector positions[4];
    Vector looks[4];
    Vector ups[4];
    float fovs[4];
    const int32_t samples[4] = {p0, p1, p2, p3};
    for (int32_t k = 0; k < 4; ++k) {
        // Seeding with the caller's values keeps whatever SamplePoint does not write: four equal
        // inputs interpolate back to the same value.
        positions[k] = position;
        looks[k] = look;
        ups[k] = up;
        fovs[k] = fov;
        SamplePoint(samples[k], positions[k], looks[k], ups[k], fovs[k]);
    }
    position = Hermite(positions[0], positions[1], positions[2], positions[3], t);
    look = Hermite(looks[0], looks[1], looks[2], looks[3], t);
    up = Hermite(ups[0], ups[1], ups[2], ups[3], t);
    fov = Hermite(fovs[0], fovs[1], fovs[2], fovs[3], t);
}

const ChannelDefinition* CameraEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        // The first five names are requests that RegisterMessages subscribes to; "Started" and
        // "Stopped" are announcements about a camera.
        auto* definition = new ChannelDefinition("CameraEntityChannel", EntityChannel::Instance());
        for (const char* name :
             {"Start", "StartBlended", "StartBlendedWithDuration", "BlendOut", "Stop", "Started", "Stopped"})
            definition->GetChannel()->AddEvent(name);
        return definition;
    });
}

VR_ENTITY_CLASS(CameraEntity, CameraEntityData, CameraEntityData::TypeName, Engine, &CameraEntitySetUpChannel)

CameraEntity::CameraEntity()
{
    m_cameraPaths.reserve(CameraEntityData::PathRoom);
}

CameraEntity::~CameraEntity() = default;

const ChannelDefinition* CameraEntity::GetChannelDefinition() const
{
    return CameraEntityChannel::Instance();
}

void CameraEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // The cast is unchecked, so the record must be a CameraEntityData. Placing the entity comes
    // before building the path, because a track path takes m_worldMatrix as its base.
    const auto& record = static_cast<const CameraEntityData&>(data);
    PlaceAt(record.m_worldMatrix);
    m_maximumFov = record.m_maximumFov;
    m_minimumFov = record.m_minimumFov;
    m_maximumFovDistance = record.m_maximumFovDistance;
    m_minimumFovDistance = record.m_minimumFovDistance;
    m_lookAtTarget = record.m_lookAtTarget;
    m_targetLookOffset = record.m_targetLookOffset;
    m_trackingDistance = record.m_trackingDistance;
    m_cameraPaths = record.m_cameraPaths;
    m_spline.Assign(record.m_spline);
    m_splineType = record.m_splineType;
    m_splineTraversalType = record.m_splineTraversalType;
    m_pathIndex = 0;
    m_path.reset();
    // A track camera whose list is empty gets no path, and a cut then treats it as a fixed camera.
    if (m_splineType == SplineTracks && !m_cameraPaths.empty()) {
        m_path = std::make_unique<CameraPath>(m_worldMatrix, nullptr);
        m_path->SetTrack(m_cameraPaths[0]);
        m_path->BuildArcLengths();
    } else if (m_splineType == SplineControlPoints) {
        m_path = std::make_unique<CameraPath>(Matrix::Identity, &m_spline);
        // One sample for each group of three points, matching SamplePoint: 12 points give 4
        // samples, at points 1, 4, 7 and 10.
        m_path->SetSampleCount(m_spline.GetCount() / 3);
        m_path->BuildArcLengths();
    }
}

int32_t CameraEntity::Uninitialize()
{
    m_path.reset();
    return Entity::Uninitialize();
}

void CameraEntity::Tick(float dt)
{
    (void)dt;
    if (m_splineType != SplineControlPoints)
        return;
    RegistryValue* value = GetRegistry().FindValue("Cameras", "RenderCameraSplines");
    if (value != nullptr && value->GetBool())
        RenderCommands::SetColor(255, 255, 0, 255);
}

void CameraEntity::SetProposedWorldMatrix(const Matrix& matrix)
{
    m_proposedWorldMatrix = matrix;
    // Track samples are multiplied by the base, so without this a moved camera would still play
    // its track at the old place.
    if (m_path != nullptr)
        m_path->SetBaseMatrix(matrix);
    PostTickPhysics();
}

void CameraEntity::QueueWithHandle(const char* name)
{
    EntityHandle* handle = nullptr;
    EntityHandleMap::Instance().Find(m_id, &handle);
    if (m_channel != nullptr)
        m_channel->QueueEventEntity(name, handle);
}

void CameraEntity::QueueStarted()
{
    QueueWithHandle("Started");
}

void CameraEntity::QueueStopped()
{
    QueueWithHandle("Stopped");
}

// Subscribes on the class channel without an instance; the start handlers learn which camera is
// meant from the handle they receive.
void CameraEntity::RegisterMessages()
{
    EventChannel* channel = CameraEntityChannel::Instance()->GetChannel();
    channel->Subscribe("Start", &CameraEntity::OnStart);
    channel->Subscribe("StartBlended", &CameraEntity::OnStartBlended);
    channel->Subscribe("StartBlendedWithDuration", &CameraEntity::OnStartBlendedWithDuration);
    channel->Subscribe("BlendOut", &CameraEntity::OnBlendOut);
    channel->Subscribe("Stop", &CameraEntity::OnStop);
}

void CameraEntity::OnStart(EntityHandle* handle, int32_t restore)
{
    CameraCutBehavior* cut = MainCut();
    if (cut == nullptr)
        return;
    // The restore argument decides what happens when the cut ends, not how it starts. A duration
    // of 0 leaves the timing to the camera's path.
    cut->ConfigureFromEntity(handle, 0.0f, restore != 0);
    // The cut behaviour is reused, so a look-at entity from an earlier cut has to be cleared.
    cut->SetLookAtEntity(nullptr);
    CameraBehaviorEntity::GetMainCamera()->SetCurrentBehavior(static_cast<int32_t>(CameraType::Cut), true,
                                                              CameraBlendNone, 0.3f);
}

void CameraEntity::OnStartBlended(EntityHandle* handle, int32_t restore, int32_t type, float rate)
{
    CameraCutBehavior* cut = MainCut();
    if (cut == nullptr)
        return;
    const CameraEntity* camera = CameraOf(handle);
    // With a path the 0 is not used as a limit, since EndCheck takes the path's duration; a camera
    // without one is shown for 1 second.
    const float duration = camera != nullptr && camera->GetPath() != nullptr ? 0.0f : 1.0f;
    cut->ConfigureFromEntity(handle, duration, restore != 0);
    cut->SetLookAtEntity(nullptr);
    CameraBehaviorEntity::GetMainCamera()->SetCurrentBehavior(static_cast<int32_t>(CameraType::Cut), restore != 0,
                                                              static_cast<CameraBlendType>(type), rate);
}

void CameraEntity::OnStartBlendedWithDuration(EntityHandle* handle, float duration, int32_t restore, int32_t type,
                                              float rate)
{
    CameraCutBehavior* cut = MainCut();
    if (cut == nullptr)
        return;
    // The duration counts only for a camera without a path, except that NoTimeLimit keeps either
    // kind running. The type and rate below shape the blend in; ConfigureFromEntity has set the
    // exit to no blend.
    cut->ConfigureFromEntity(handle, duration, restore != 0);
    cut->SetLookAtEntity(nullptr);
    CameraBehaviorEntity::GetMainCamera()->SetCurrentBehavior(static_cast<int32_t>(CameraType::Cut), restore != 0,
                                                              static_cast<CameraBlendType>(type), rate);
}

// Blends whichever behaviour is current, whatever camera the handle names, and does not itself
// announce that a cut is done.
void CameraEntity::OnBlendOut(EntityHandle* handle, int32_t type, float rate)
{
    (void)handle;
    CameraBehaviorEntity* manager = CameraBehaviorEntity::GetMainCamera();
    if (manager != nullptr && manager->GetCurrentCamera() != nullptr)
        manager->GetCurrentCamera()->BeginBlend(static_cast<CameraBlendType>(type), rate);
}

// Ends the manager's cut from outside with the same two announcements as its timed end, using the
// restore flag and exit blend stored in it. If its camera has left the scene, only the manager is
// told.
void CameraEntity::OnStop()
{
    CameraCutBehavior* cut = MainCut();
    if (cut == nullptr)
        return;
    CameraBehaviorEntity::SendBehaviorDone(cut, cut->GetRestore(), cut->GetExitBlendType(), cut->GetExitBlendRate());
    if (CameraEntity* camera = CameraOf(cut->GetCameraEntityHandle()))
        camera->QueueStopped();
}
