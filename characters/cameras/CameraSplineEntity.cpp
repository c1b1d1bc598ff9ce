/*
 * Moves the camera view along a spline once the main camera enters one of two trigger volumes.
 * Initialize copies the spline from the record and places the triggers; Tick polls them, and their
 * callback leads to StartPathing. That hangs the entity's single path on several behaviours'
 * modifier lists and calls Begin, after which Apply advances the view and sets the finished mode
 * that Tick looks for. A non-null m_pathing marks a run in progress and keeps further entries from
 * restarting it.
 */
#include "characters/cameras/CameraSplineEntity.h"

#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraEntity.h"
#include "characters/cameras/CameraRecordReading.h"
#include "core/FieldReader.h"
#include "core/RegistryHandle.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/scene/View.h"
#include "render/OverlayCollisionDebugCommands.h"
#include "script/ScriptCamera.h"

#include <algorithm>

namespace {

constexpr const char* CameraSplineEntitySplineType = "JX.Data.Common.Spline";
constexpr const char* TriggerVolumeType = "JX.Data.Common.TriggerVolume";
constexpr const char* TriggerNames[2] = {"EnterTrigger0", "EnterTrigger1"};
constexpr uint32_t OpaqueRed = 0xFFFF0000u;
constexpr float SegmentDone = 0.99f;

RegistryHandle& RenderCameraSplines()
{
    static RegistryHandle handle("Cameras", "RenderCameraSplines", false);
    return handle;
}

} // namespace

void CameraSplineEntityData::Reset()
{
    EntityData::Reset();
    m_spline.Resize(0);
    m_breakDistance = 0.0f;
    m_enterTriggers[0] = m_enterTriggers[1] = TriggerVolume();
}

void CameraSplineEntityData::Read(DataReader& reader)
{
    EntityData::Read(reader);
    EntityDataPart part(reader, TypeName);
    if (!part.Found())
        return;
    FieldReader fields(reader);
    ReadChildObject(fields, "Spline", CameraSplineEntitySplineType, [&] { fields.ReadBoundingVolume(m_spline); });
    // The control points become world-space here, so Initialize copies them as they are. The
    // trigger volumes stay relative to the entity until Initialize multiplies in its matrix.
    m_spline.Transform(m_worldMatrix);
    for (int32_t k = 0; k < 2; ++k)
        ReadChildObject(fields, TriggerNames[k], TriggerVolumeType,
                        [&] { fields.ReadTriggerVolume(m_enterTriggers[k]); });
    fields.ReadFloat("BreakDistance", m_breakDistance, 0.0f);
}

Vector RegionCameraPath::GetAnchor(int32_t index) const
{
    const int32_t count = GetAnchorCount();
    if (count <= 0)
        return Vector::ZeroVector;
    // Clamping lets callers ask past either end and get the first or last anchor. With 9 points
    // there are 3 anchors, at points 1, 4 and 7; points left over after the last full triple are
    // ignored.
    index = std::clamp(index, 0, count - 1);
    return m_spline.GetPoints()[3 * index + 1];
}

void RegionCameraPath::Begin(const View* view, EntityHandle* lookAtEntity, float breakDistance)
{
    // Starting from the view's present look direction lets Apply turn away from it gradually
    // instead of snapping.
    if (view != nullptr) {
        m_position = view->GetCameraMatrix().GetTranslation();
        m_lookDirection = view->GetCameraMatrix().GetLook();
    }
    m_mode = ModeFollow;
    m_lookAtType = LookAtNextAnchor;
    m_lookAtEntity = lookAtEntity;
    m_breakDistanceSquared = breakDistance * breakDistance;
    m_segment = 0;
    m_progress = 0.0f;
    // Point 4 is anchor 1, the end of the first segment, and needs at least five points.
    if (m_lookAtType == LookAtNextAnchor && m_spline.GetCount() > 4)
        m_lookAtPoint = m_spline.GetPoints()[4];
}

void RegionCameraPath::Apply(float dt, View* view)
{
    if (m_mode != ModeFollow || view == nullptr)
        return;
    const int32_t count = GetAnchorCount();
    const int32_t n = m_segment;
    if (n < count) {
        const Vector p1 = GetAnchor(n);
        // The first segment has no anchor before it, so its start point is used twice.
        const Vector p0 = n == 0 ? p1 : GetAnchor(n - 1);
        // On the last anchor the segment has no end, so p2 falls back to p1 and the chord is zero.
        const Vector p2 = n + 1 >= count ? p1 : GetAnchor(n + 1);
        const Vector p3 = n + 2 >= count ? p1 : GetAnchor(n + 2);
        m_progress += m_speed * dt;
        const float chord = Vector::Subtract(p2, p1).Length();
        // Progress is measured against the straight chord, not the curve's length: 10 units into a
        // 40-unit chord gives 0.25. A zero chord counts as done, which avoids the division and
        // lets coinciding anchors and the last anchor pass in one step.
        const float f = chord > 0.0f ? std::clamp(m_progress / chord, 0.0f, 1.0f) : 1.0f;
        const Vector position = CatmullRom(p0, p1, p2, p3, f);
        const Vector toPoint = Vector::Normalize(Vector::Subtract(m_lookAtPoint, position));
        // The blend is applied once per call: at a rate of 0.02 the look covers 2 percent of the
        // way to the new direction each time.
        const Vector look = Vector::Lerp(m_lookDirection, toPoint, m_lookLerpRate);
        Matrix camera(view->GetCameraMatrix().GetUp(), look);
        camera.SetTranslationFromVector(position);
        view->SetCameraMatrix(camera);
        m_position = position;
        m_lookDirection = look;
        // The next segment starts from zero progress, and the look point moves to that segment's
        // far end. After segment 0 the camera travels from anchor 1 to anchor 2 and looks at
        // anchor 2, or at anchor 1 when there is no anchor 2.
        if (f > SegmentDone) {
            ++m_segment;
            m_progress = 0.0f;
            if (m_lookAtType == LookAtNextAnchor)
                m_lookAtPoint = n + 2 < count ? GetAnchor(n + 2) : GetAnchor(n + 1);
        }
    }
    const float fov = view->GetFieldOfView();
    // m_fov is in degrees and the view's value in radians. With 40 degrees (about 0.698) and a
    // rate of 0.02, a view at 1.0 goes to about 0.994.
    view->SetFieldOfView(fov + (m_fov * DegreesToRadians - fov) * m_lookLerpRate);
    // With three anchors the run ends when m_segment reaches 3. A spline without anchors finishes
    // on the first call, having changed only the field of view.
    if (m_segment >= count)
        m_mode = ModeFinished;
}

VR_ENTITY_DESCRIPTOR(CameraSplineEntity, CameraSplineEntityData, CameraSplineEntityData::TypeName, Engine, nullptr)
VR_ENTITY_DATA_RECORD(CameraSplineEntity, CameraSplineEntityData)

const EntityTypeFactory* CameraSplineEntity::GetType() const
{
    return TypeDescriptor();
}

bool CameraSplineEntity::IsA(const EntityTypeFactory* type) const
{
    return type == TypeDescriptor() || MarkerEntity::IsA(type);
}

CameraSplineEntity::CameraSplineEntity() = default;

CameraSplineEntity::~CameraSplineEntity() = default;

// Visits the main camera's behaviours for the given slots, skipping empty ones; without a main
// camera nothing is visited.
template <typename Visit> void CameraSplineEntity::ForSlots(std::initializer_list<CameraType> slots, Visit visit)
{
    CameraBehaviorEntity* manager = CameraBehaviorEntity::GetMainCamera();
    if (manager == nullptr)
        return;
    for (CameraType slot : slots)
        if (CameraBehavior* behavior = manager->GetBehavior(static_cast<int32_t>(slot)))
            visit(*behavior);
}

void CameraSplineEntity::Initialize(const EntityData& data)
{
    MarkerEntity::Initialize(data);
    const auto& record = static_cast<const CameraSplineEntityData&>(data);
    SetFlag(FlagTicks, true);
    m_pathing = nullptr;
    m_spline.Assign(record.m_spline);
    m_breakDistance = record.m_breakDistance;
    EntityHandle* own = GetOwnHandle();
    m_path.m_splineEntity = own;
    for (int32_t k = 0; k < 2; ++k) {
        m_enterTriggers[k] = record.m_enterTriggers[k];
        Matrix placed;
        Matrix::Multiply(placed, m_enterTriggers[k].m_matrix, m_worldMatrix);
        m_triggers[k].Create(m_enterTriggers[k].m_volume, placed, own);
        // The callback gets this entity as a raw pointer, so Uninitialize has to remove the
        // triggers before the entity goes away.
        m_triggers[k].SetCallbacks(&CameraSplineEntity::OnCameraEnteredTrigger, nullptr, this);
    }
}

int32_t CameraSplineEntity::Uninitialize()
{
    // Every list lets the path go, not only the follow camera's: the entity and its path are
    // about to be freed.
    ForSlots({CameraType::Follow3D, CameraType::Combat, CameraType::Combat2, CameraType::Fixed, CameraType::Fly},
             [&](CameraBehavior& behavior) { behavior.RemoveModifier(&m_path); });
    m_pathing = nullptr;
    for (TriggerPhantom& trigger : m_triggers)
        trigger.Remove();
    return Entity::Uninitialize();
}

void CameraSplineEntity::StartPathing()
{
    if (m_pathing != nullptr)
        return;
    CameraBehaviorEntity* manager = CameraBehaviorEntity::GetMainCamera();
    CameraBehavior* current = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (current == nullptr)
        return;
    // Set only once a current camera is known, so a failed start leaves the entity free to try
    // again on a later entry.
    m_pathing = current;
    ForSlots({CameraType::Follow3D, CameraType::Combat, CameraType::Combat2, CameraType::Fixed, CameraType::Fly},
             [&](CameraBehavior& behavior) { behavior.AddModifier(&m_path); });
    // The view and look-at target come from the current camera alone, although the path hangs on
    // all the listed behaviours.
    m_path.Begin(current->GetView(), current->GetTarget(), m_breakDistance);
}

void CameraSplineEntity::OnCameraEnteredTrigger(TriggerPhantom& phantom, EntityHandle* entity, void* spline)
{
    (void)phantom;
    auto* self = static_cast<CameraSplineEntity*>(spline);
    Entity* entering = entity != nullptr ? entity->GetEntity() : nullptr;
    // The trigger can report other entities too; only a camera behaviour entity starts the path,
    // and a handle whose entity is gone is ignored.
    if (entering != nullptr && entering->IsA(CameraBehaviorEntity::TypeDescriptor()) && !self->IsPathing())
        self->StartPathing();
}

void CameraSplineEntity::Tick(float dt)
{
    (void)dt;
    if (!ScriptGlobals::IsTriggerLocked())
        m_triggers[0].Update();
    if (!ScriptGlobals::IsTriggerLocked())
        m_triggers[1].Update();
    if (m_pathing != nullptr && m_path.m_mode == RegionCameraPath::ModeFinished) {
        ForSlots({CameraType::Follow3D, CameraType::Combat, CameraType::Combat2},
                 [&](CameraBehavior& behavior) { behavior.RemoveModifier(&m_path); });
        // Clearing this lets a later trigger entry start the path again from the first anchor.
        m_pathing = nullptr;
    }
    if (RenderCameraSplines().GetBool())
        for (const TriggerPhantom& trigger : m_triggers)
            trigger.DebugDraw(OpaqueRed, OverlayCollisionDebugCommands::Instance());
}
