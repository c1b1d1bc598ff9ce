/*
 * Places points on a HUD radar by their direction from the main camera and keeps the slots they
 * are drawn from. The blips share one parameter block owned by the radar: SetupBGSprite fills in
 * the layout, and Draw adds the camera's view and field of view for the length of one call. Update
 * comes first and copies entity positions into the blips; Draw then turns those locations into
 * screen corners through Place. Slots are taken and freed by id, and entities are held as tokens,
 * so a blip can outlive its entity.
 */
#include "ui/UIRadar.h"

#include "characters/FlightCharacterEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/MathUtil.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/View.h"
#include "render/RenderCommands.h"
#include "script/ScriptWorldServices.h"
#include "ui/UIMainCamera.h"

#include <algorithm>
#include <cmath>

// --- blips

namespace {

// The corner of a blip centred offset pixels from the radar's corner: the offset's whole part,
// the sum kept within int (a layout from a script can be NaN or huge).
int32_t BlipCorner(int32_t origin, float offset)
{
    // Summed in 64 bits because two int32 values can add up past the int32 range. An origin of 100
    // and an offset of 50.7 give 50 + 100 - 2 = 148.
    const int64_t corner = int64_t{TruncateToInt32(offset)} + origin - UIRadarComponent::BlipSize / 2;
    return static_cast<int32_t>(std::clamp<int64_t>(corner, INT32_MIN, INT32_MAX));
}

} // namespace

// Leaves the id and the parameter pointer alone, so the slot still counts as in use until
// SetupUIComponent(-1) follows, as in FreeBlip.
void UIRadarComponent::Clear()
{
    m_location = Vector::ZeroVector;
    m_frame.SetColor(0, 0, 0, 0);
    m_frame.SetSize(0.0f, 0.0f);
}

// Works out a fraction from the radar's centre (0) to its edge (1) for both axes, then puts back
// the signs and scales by the size. x and y are written only on success.
bool UIRadarComponent::Place(const UIRadarParameters& p, const Vector& location, int32_t& x, int32_t& y)
{
    // A layout size of 0 would divide 0 by 0 below.
    if (p.m_view == nullptr || p.m_width == 0.0f || p.m_height == 0.0f || p.m_innerWidth == 0.0f ||
        p.m_innerHeight == 0.0f || p.m_viewWidth == 0.0f || p.m_viewHeight == 0.0f)
        return false;
    const Vector local = Matrix::TransformPoint(p.m_view->GetViewMatrix(), location);
    // Distance drops out here: two locations in the same direction from the camera land on the
    // same point.
    const Vector d = Vector::Normalize(local);
    float ax = std::fabs(d.x);
    float ay = std::fabs(d.y);
    const float innerX = p.m_innerWidth / p.m_width;
    const float innerY = p.m_innerHeight / p.m_height;
    float mx;
    float my;
    // Behind the camera the larger axis runs backwards, from the inner edge at 1 to the outer edge
    // at 0; the other keeps its sine. With innerX 0.5, ax 0.8 becomes 0.5 * 0.2 + 0.5 = 0.6. A tie
    // goes to the vertical axis, so a point straight behind (0, 0) gets ay = 1 and sits at the
    // middle of the top edge.
    if (d.z < 0.0f) {
        if (ax > ay)
            ax = (1.0f - innerX) * (1.0f - ax) + innerX;
        else
            ay = (1.0f - innerY) * (1.0f - ay) + innerY;
        mx = ax;
        my = ay;
    } else {
        // In front, the part inside the field of view fills the view rectangle, and the rest
        // spreads from there to the inner rectangle. With sine 0.5, view 40, inner 80 and size
        // 100, a = 0.25 gives 0.2, a = 0.5 gives 0.4 (the view's edge), a = 0.75 gives 0.6 and a =
        // 1 gives 0.8 (the inner edge).
        auto axis = [](float a, float sine, float viewSize, float innerSize, float size) {
            const float cone = std::min(a / sine, 1.0f);
            // A sine of 1 leaves nothing outside the cone, and the division would be by 0.
            const float outside = sine < 1.0f ? std::clamp((a - sine) / (1.0f - sine), 0.0f, 1.0f) : 0.0f;
            return (cone * (viewSize / innerSize) + outside * (1.0f - viewSize / innerSize)) * (innerSize / size);
        };
        // Both sines divide in axis; they are 0 until the radar's first Draw with a camera.
        if (p.m_sinHalfHorizontalFov <= 0.0f || p.m_sinHalfVerticalFov <= 0.0f)
            return false;
        mx = axis(ax, p.m_sinHalfHorizontalFov, p.m_viewWidth, p.m_innerWidth, p.m_width);
        my = axis(ay, p.m_sinHalfVerticalFov, p.m_viewHeight, p.m_innerHeight, p.m_height);
    }
    const float sx = d.x < 0.0f ? -1.0f : 1.0f;
    const float sy = d.y < 0.0f ? -1.0f : 1.0f;
    x = BlipCorner(p.m_x, (sx * mx + 1.0f) * 0.5f * p.m_width);
    // Screen y grows downwards while view y grows upwards, hence the minus. In a height of 100, sy
    // * my = 0.4 gives an offset of 30, above the middle.
    y = BlipCorner(p.m_y, (0.5f - sy * my * 0.5f) * p.m_height);
    return true;
}

// The rectangle takes the current render colour; the entity version sets it before calling here.
void UIRadarComponent::Draw()
{
    int32_t x = 0;
    int32_t y = 0;
    if (IsInUse() && m_parameters != nullptr && Place(*m_parameters, m_location, x, y))
        RenderCommands::FillRect(x, y, BlipSize, BlipSize);
}

void UIEntityRadarComponent::Clear()
{
    UIRadarComponent::Clear();
    m_entity = 0;
    m_kind = 0;
}

void UIEntityRadarComponent::SetEntity(EntityHandle* handle, int32_t kind)
{
    // A token is kept instead of the pointer, so a destroyed entity is noticed when the token is
    // resolved.
    m_entity = TokenOfHandle(handle);
    m_kind = kind;
}

EntityHandle* UIEntityRadarComponent::GetEntityHandle() const
{
    return m_entity != 0 ? EntityHandle::FromToken(m_entity) : nullptr;
}

void UIEntityRadarComponent::Update(float dt)
{
    (void)dt;
    if (!IsInUse())
        return;
    // If the entity no longer resolves, the last location stays and the blip is still drawn there
    // until it is released.
    if (Entity* entity = EntityOfToken(m_entity))
        m_location = entity->GetPosition();
}

// The lock target's red replaces the colour of kinds 3 and 4 alone; the other kinds ignore the
// flag.
ColorRGBA UIEntityRadarComponent::KindColor(int32_t kind, bool lockTarget)
{
    switch (kind) {
    case 1:
    case 2:
        return {255, 0, 255, 255};
    case 3:
        return lockTarget ? ColorRGBA{255, 0, 0, 255} : ColorRGBA{255, 255, 0, 255};
    case 4:
        return lockTarget ? ColorRGBA{255, 0, 0, 255} : ColorRGBA{255, 125, 0, 255};
    case 7:
    case 8:
        return {0, 255, 255, 255};
    default:
        return {255, 255, 255, 255};
    }
}

namespace {

// Whether the handle is the local player character's lock target.
bool IsLockTarget(const EntityHandle* handle)
{
    if (handle == nullptr)
        return false;
    EntityHandle* local = ScriptWorldServices::Instance().GetLocalPlayerCharacter();
    Entity* player = local != nullptr ? local->GetEntity() : nullptr;
    // The type is checked before the cast, as the local player's character may be another kind of
    // entity.
    if (player == nullptr || !player->IsA(FlightCharacterEntity::TypeDescriptor()))
        return false;
    return static_cast<FlightCharacterEntity*>(player)->GetLockTarget() == handle;
}

} // namespace

void UIEntityRadarComponent::Draw()
{
    if (!IsInUse() || m_kind == 0)
        return;
    EntityHandle* handle = GetEntityHandle();
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    // Kinds 5, 6 and 9 are drawn whatever the entity's net variable 0 holds; the others are hidden
    // while it is 0. An entity that is gone skips the test.
    if (m_kind != 5 && m_kind != 6 && m_kind != 9 && entity != nullptr && entity->GetNetVarInt(0) == 0)
        return;
    const ColorRGBA color = KindColor(m_kind, entity != nullptr && IsLockTarget(handle));
    RenderCommands::SetColor(color.r, color.g, color.b, color.a);
    UIRadarComponent::Draw();
}

void UIDirectionRadarComponent::Clear()
{
    UIEntityRadarComponent::Clear();
    m_direction = 0.0f;
}

// Has no in-use test: the radar sets this component up with id -1, which the entity blip's Update
// takes for a free slot and skips.
void UIDirectionRadarComponent::Update(float dt)
{
    (void)dt;
    if (Entity* entity = EntityOfToken(m_entity))
        m_location = entity->GetPosition();
}

// --- radar

UIRadar::UIRadar() : UIComponent(-1)
{
    for (UIEntityRadarComponent& blip : m_entityBlips) {
        blip.SetupUIComponent(-1, false);
        // Points at this radar's own member, so the radar has to stay at its address while its
        // blips are in use.
        blip.SetParameters(&m_parameters);
    }
    for (UIVectorRadarComponent& blip : m_vectorBlips) {
        blip.SetupUIComponent(-1, false);
        blip.SetParameters(&m_parameters);
    }
    m_north.SetupUIComponent(-1, false);
    m_north.SetParameters(&m_parameters);
    m_background.SetupUIComponent(-1);
    SetupUIComponent(-1);
}

void UIRadar::SetOwningEntity(EntityHandle* handle)
{
    m_owningEntity = TokenOfHandle(handle);
}

void UIRadar::SetupBGSprite(float x, float y, float z, const char* texture, int32_t r, int32_t g, int32_t b, int32_t a,
                            float width, float height, float innerWidth, float innerHeight, float viewWidth,
                            float viewHeight)
{
    m_background.SetupUISprite(x, y, z, texture, r, g, b, a, width, height);
    m_frame.AttachFrame(m_background.GetFrame());
    // Read after the attach, so the origin includes the radar's own position. It is stored here
    // and not refreshed by Draw: a radar moved later needs this call again for its blips to
    // follow.
    const Vector at = m_background.GetWorldPosition();
    m_parameters.m_x = TruncateToInt32(at.x);
    m_parameters.m_y = TruncateToInt32(at.y);
    m_parameters.m_width = width;
    m_parameters.m_height = height;
    m_parameters.m_innerWidth = innerWidth;
    m_parameters.m_innerHeight = innerHeight;
    m_parameters.m_viewWidth = viewWidth;
    m_parameters.m_viewHeight = viewHeight;
}

// An id of -1 would leave the slot free, and the next request would hand out the same blip again.
void UIRadar::TakeBlip(UIRadarComponent& blip, int32_t id)
{
    blip.SetupUIComponent(id);
    m_frame.AttachFrame(blip.GetFrame());
    blip.SetParameters(&m_parameters);
}

// Clear is virtual, so an entity blip also drops its entity and kind. The frame is not detached
// here; callers that want that do it first.
void UIRadar::FreeBlip(UIRadarComponent& blip)
{
    blip.Clear();
    blip.SetupUIComponent(-1, false);
    // The blip serves another one next: what scripts kept of this one reads as gone.
    blip.EndToken();
    blip.GetFrame()->EndToken();
}

// Ids are not checked for duplicates; a release by id frees the first match.
UIVectorRadarComponent* UIRadar::CreateVectorComponent(int32_t id)
{
    for (UIVectorRadarComponent& blip : m_vectorBlips) {
        if (!blip.IsInUse()) {
            TakeBlip(blip, id);
            return &blip;
        }
    }
    return nullptr;
}

void UIRadar::ReleaseVectorComponent(int32_t id)
{
    for (UIVectorRadarComponent& blip : m_vectorBlips) {
        if (blip.IsInUse() && blip.GetId() == id) {
            m_frame.DetachFrame(blip.GetFrame());
            FreeBlip(blip);
            return;
        }
    }
}

// A freed or new slot has kind 0 and no entity, so the blip draws nothing until the caller binds
// it.
UIEntityRadarComponent* UIRadar::TrackEntity(int32_t id)
{
    for (UIEntityRadarComponent& blip : m_entityBlips) {
        if (!blip.IsInUse()) {
            TakeBlip(blip, id);
            return &blip;
        }
    }
    return nullptr;
}

void UIRadar::SetEntityKind(EntityHandle* handle, int32_t kind)
{
    // A null handle would match the blips in use whose entity is gone or not yet bound, since
    // those resolve to null too.
    if (handle == nullptr)
        return;
    for (UIEntityRadarComponent& blip : m_entityBlips)
        if (blip.IsInUse() && blip.GetEntityHandle() == handle)
            blip.SetBlipKind(kind);
}

void UIRadar::StopTrackingEntity(EntityHandle* handle)
{
    if (handle == nullptr)
        return;
    for (UIEntityRadarComponent& blip : m_entityBlips) {
        if (blip.IsInUse() && blip.GetEntityHandle() == handle) {
            m_frame.DetachFrame(blip.GetFrame());
            FreeBlip(blip);
            return;
        }
    }
}

// Frames of freed blips stay attached, and TakeBlip attaches them again on reuse. The layout in
// m_parameters is kept until the next SetupBGSprite.
void UIRadar::Clear()
{
    m_frame.SetColor(0, 0, 0, 0);
    m_frame.SetSize(0.0f, 0.0f);
    m_owningEntity = 0;
    SetupUIComponent(-1);
    m_background.Clear();
    for (UIVectorRadarComponent& blip : m_vectorBlips)
        if (blip.IsInUse())
            FreeBlip(blip);
    for (UIEntityRadarComponent& blip : m_entityBlips)
        if (blip.IsInUse())
            FreeBlip(blip);
}

void UIRadar::Shutdown()
{
    m_background.Shutdown();
    UIComponent::Shutdown();
}

void UIRadar::Update(float dt)
{
    for (UIVectorRadarComponent& blip : m_vectorBlips)
        if (blip.IsInUse())
            blip.Update(dt);
    for (UIEntityRadarComponent& blip : m_entityBlips)
        if (blip.IsInUse())
            blip.Update(dt);
    m_north.Update(dt);
}

void UIRadar::Draw()
{
    CameraBehaviorEntity* camera = FindMainCamera();
    if (camera == nullptr)
        return;
    const View* view = camera->GetView();
    m_parameters.m_view = view;
    const float halfFov = view->GetFieldOfView() * 0.5f;
    // The camera's angle is vertical, so the horizontal half angle comes from its tangent times
    // the aspect ratio. At 90 degrees and 16:9 that is atan(1.778), about 60.6 degrees with sine
    // 0.872, against 0.707 vertically.
    m_parameters.m_sinHalfHorizontalFov = std::sin(std::atan(std::tan(halfFov) * view->GetAspectRatio()));
    m_parameters.m_sinHalfVerticalFov = std::sin(halfFov);
    // Drawn before the blips, or it would cover them.
    m_background.DrawBackground();
    for (UIVectorRadarComponent& blip : m_vectorBlips)
        if (blip.IsInUse())
            blip.Draw();
    for (UIEntityRadarComponent& blip : m_entityBlips)
        if (blip.IsInUse())
            blip.Draw();
    // The view belongs to the camera; nothing keeps it past this draw.
    m_parameters.m_view = nullptr;
}
