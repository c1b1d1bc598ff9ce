/*
 * Moves the aiming sprite and draws the target markers around it. Update keeps the primary sprite
 * at the screen centre or, with soft lock on, slews it to the projected lock target and holds it
 * there; the secondary sprite stays at the centre. Draw needs a local flight character; it draws
 * both sprites, then walks the registered entities, picking a colour, a bracket, an information
 * line and an edge arrow for them, and ends with arrows to tracked objectives. SetTexture has to
 * run before Update, as it measures the centre both sprites are placed from. The helpers work in
 * projected coordinates first and turn to pixels last.
 */
#include "ui/UIReticle.h"

#include "characters/FlightCharacterEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/MathUtil.h"
#include "core/StringUtil.h"
#include "engine/app/Engine.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "engine/services/RenderServices.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "render/FontTable.h"
#include "render/GraphicsDevice.h"
#include "render/RenderCommands.h"
#include "script/ScriptWorldServices.h"
#include "ui/UIMainCamera.h"
#include "ui/UIManager.h"
#include "ui/UITextItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct ScreenSize
{
    float m_width = 0.0f;
    float m_height = 0.0f;
};

ScreenSize BackBuffer()
{
    const RendererService* renderer = RendererService::Instance();
    // Without a renderer the size is 0 x 0, which KeptInside accepts by returning the centre
    // unchanged.
    if (renderer == nullptr)
        return {};
    return {static_cast<float>(renderer->GetBackBufferWidth()), static_cast<float>(renderer->GetBackBufferHeight())};
}

// Null for a null entity or one of another type, so callers can test the result alone.
FlightCharacterEntity* AsFlightCharacter(Entity* entity)
{
    if (entity == nullptr || !entity->IsA(FlightCharacterEntity::TypeDescriptor()))
        return nullptr;
    return static_cast<FlightCharacterEntity*>(entity);
}

// The w of 1 lets the camera's translation apply. On screen, x and y of the result run from -1 to
// 1 with y upwards; z above 1 is treated as behind the camera throughout this code.
Vector Project(const View& view, const Vector& world)
{
    return Matrix::TransformProjected(view.GetViewProjection(), Vector(world.x, world.y, world.z, 1.0f));
}

bool IsOffScreen(const Vector& p)
{
    // The signs of x and y can't be relied on once z is above 1, so that test stands by itself: a
    // point behind may well project inside the square.
    return std::fabs(p.x) > 1.0f || std::fabs(p.y) > 1.0f || p.z > 1.0f;
}

// Colours blend component by component.
ColorRGBA Blend(const ColorRGBA& a, const ColorRGBA& b, float t)
{
    // Done in float because a channel may fall as well as rise: 96 to 32 at t = 0.5 gives 64. t
    // has to stay within 0 to 1 for the result to fit a byte.
    auto mix = [t](uint8_t from, uint8_t to) {
        return static_cast<uint8_t>(
            TruncateToInt32(static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

void UseColor(const ColorRGBA& c)
{
    RenderCommands::SetColor(c.r, c.g, c.b, c.a);
}

struct Point
{
    float x;
    float y;
};

// Bracket points: 15 x base + spread x offset.
struct BracketPoint
{
    Point m_base;
    Point m_offset;
};

// The corners of a triangle with its tip up, stored twice so that its sides can part. Both ends of
// a side share one offset, so a side slides outwards without changing length and the triangle
// closes at spread 0.
constexpr BracketPoint ThreeLinePoints[] = {
    {{0.0f, 1.0f}, {0.4082f, 0.4082f}},       {{1.0f, -0.5773f}, {0.4082f, 0.4082f}},
    {{1.0f, -0.5773f}, {0.0f, -0.5773f}},     {{-1.0f, -0.5773f}, {0.0f, -0.5773f}},
    {{-1.0f, -0.5773f}, {-0.4082f, 0.4082f}}, {{0.0f, 1.0f}, {-0.4082f, 0.4082f}},
};
constexpr int32_t ThreeLineLines[][2] = {{0, 1}, {2, 3}, {4, 5}};

// A hexagon in three groups of three corners, two lines to a group. A group shares one offset and
// moves as one piece; at spread 0 the groups meet.
constexpr BracketPoint SixLinePoints[] = {
    {{0.5f, 0.866f}, {1.0f, 0.0f}},      {{1.0f, 0.0f}, {1.0f, 0.0f}},         {{0.5f, -0.866f}, {1.0f, 0.0f}},
    {{0.5f, -0.866f}, {-0.5f, -0.866f}}, {{-0.5f, -0.866f}, {-0.5f, -0.866f}}, {{-1.0f, 0.0f}, {-0.5f, -0.866f}},
    {{-1.0f, 0.0f}, {-0.5f, 0.866f}},    {{-0.5f, 0.866f}, {-0.5f, 0.866f}},   {{0.5f, 0.866f}, {-0.5f, 0.866f}},
};
constexpr int32_t SixLineLines[][2] = {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {6, 7}, {7, 8}};

// Radians at full lock: about -60 degrees for the triangle and -30 for the hexagon. Negative is
// clockwise on screen, as the points have y upwards.
constexpr float ThreeLineTurn = -1.0471f;
constexpr float SixLineTurn = -0.5236f;
constexpr float BracketRadius = 15.0f;
constexpr float BracketSpread = 30.0f;

// How far a bracket reaches from its centre at its widest (the spread at the lock's start).
constexpr float BracketReach = BracketRadius + BracketSpread;

// A bracket's centre moved inside the screen by its reach, so that a target at an edge keeps a
// whole bracket; one whose centre is beyond that reach stays where it is (off the screen).
float KeptInside(float centre, float size)
{
    // With a reach of 45 on a width of 1280, a centre at 10 moves to 45 while one at -50 stays. A
    // size below 90 would give std::clamp a lower bound above its upper one, which is undefined.
    if (centre < -BracketReach || centre > size + BracketReach || size < 2.0f * BracketReach)
        return centre;
    return std::clamp(centre, BracketReach, size - BracketReach);
}

struct MarkerInfo
{
    const Entity* m_entity = nullptr;
    float m_distance = 0.0f;
};

// A rectangle on the screen, edges in pixels.
struct Box
{
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_right = 0.0f;
    float m_bottom = 0.0f;

    // The comparisons are strict, so boxes that merely share an edge do not overlap.
    bool Overlaps(const Box& other) const
    {
        return m_left < other.m_right && other.m_left < m_right && m_top < other.m_bottom && other.m_top < m_bottom;
    }
};

// The readouts the HUD hangs under the reticle's frame (the lock's text and bar), which the
// targets' information keeps clear of: each visible text's own rectangle, each other visible
// frame's (the first few).
struct Readouts
{
    static constexpr int32_t Capacity = 8;
    Box m_boxes[Capacity];
    int32_t m_count = 0;

    // Takes a snapshot of the frame's direct children in order; once the array is full, the
    // remaining ones are ignored.
    explicit Readouts(UIFrame& frame)
    {
        for (int32_t i = 0; i < frame.GetChildCount() && m_count < Capacity; ++i) {
            UIFrame* child = frame.GetChild(i);
            if (!child->IsVisible())
                continue;
            const Vector at = child->GetWorldTranslation();
            // A text is measured by its laid-out glyph bounds instead of its frame's size, and
            // Layout runs first so that the bounds belong to the present text.
            if (auto* text = dynamic_cast<UITextItem*>(child->GetOwner())) {
                VisualText& visual = text->GetVisualText();
                visual.Layout();
                const VisualText::Bounds bounds = visual.GetTextBounds();
                m_boxes[m_count++] = {at.x + bounds.m_left, at.y + bounds.m_top, at.x + bounds.m_right,
                                      at.y + bounds.m_bottom};
            } else if (child->GetWidth() > 0.0f && child->GetHeight() > 0.0f) {
                // Frames without a size are left out, as there is nothing on screen to keep clear
                // of.
                m_boxes[m_count++] = {at.x, at.y, at.x + child->GetWidth(), at.y + child->GetHeight()};
            }
        }
    }

    bool Cover(const Box& box) const
    {
        return std::any_of(m_boxes, m_boxes + m_count, [&box](const Box& readout) { return readout.Overlaps(box); });
    }
};

constexpr int32_t InfoBarGap = 2;
constexpr int32_t InfoBarHeight = 5;

// Where the information drawn on the line from (x, y) lies: its text above the line, its bar
// under it.
Box InformationBox(int32_t x, int32_t y, const char* text)
{
    const uint32_t height = GraphicsDevice::GetBackBufferHeight();
    const auto width =
        FontTable::CharacterWidthAt(FontTable::SmallFont, height) * static_cast<int32_t>(std::strlen(text));
    // The text is right-aligned, so one wider than the line sticks out to the left and min picks
    // its start. With 8 x 12 cells and y = 200 the box runs from 188 down to 200 + 2 + 5 = 207. It
    // has to follow the layout in DrawTargetInformation, or the overlap test checks the wrong
    // place.
    return {static_cast<float>(std::min(x, x + UIReticle::InfoWidth - width)),
            static_cast<float>(y - FontTable::HeightAt(FontTable::SmallFont, height)),
            static_cast<float>(x + UIReticle::InfoWidth), static_cast<float>(y + InfoBarGap + InfoBarHeight)};
}

// The information on a line from (x, y): the distance's text, the bar.
void DrawTargetInformation(int32_t x, int32_t y, const MarkerInfo& info, const char* text)
{
    const auto length = static_cast<int32_t>(std::strlen(text));
    RenderCommands::DrawLine2D(x, y, x + UIReticle::InfoWidth, y);
    // In the UI's small font whatever font the overlay was left in (8 x 12 cells up to 720
    // lines, larger above, as every HUD text): right-aligned on the line's end, just above it.
    const uint32_t height = GraphicsDevice::GetBackBufferHeight();
    const int32_t advance = FontTable::CharacterWidthAt(FontTable::SmallFont, height);
    RenderCommands::DrawTextInColorAndFont(
        255, 255, 255, 255, FontTable::SmallFont, x + UIReticle::InfoWidth - advance * length,
        y - FontTable::HeightAt(FontTable::SmallFont, height), text, static_cast<size_t>(length), FontTable::DebugFont);

    const Entity& entity = *info.m_entity;
    const int32_t barY = y + InfoBarGap;
    // A positive MaxEnergy selects the energy and shield bar and keeps the divisor below from
    // being 0 when there is no shield.
    const float maxEnergy = entity.GetNetVarFloat("MaxEnergy");
    if (maxEnergy > 0.0f) {
        // Energy and shield share one scale, so both at full fill the line. With MaxEnergy 300,
        // MaxShield 100, energy 150 and shield 100, energy takes 37.5% of the width, centred, and
        // the shield 25%, half on either side of it.
        const float scale = 1.0f / (entity.GetNetVarFloat("MaxShield") + maxEnergy);
        const auto energy = TruncateToInt32(entity.GetNetVarFloat("CurrentEnergy") * scale * UIReticle::InfoWidth);
        const int32_t energyX = x + (UIReticle::InfoWidth - energy) / 2;
        RenderCommands::SetColor(0, 192, 0, 255);
        RenderCommands::FillRect(energyX, barY, energy, InfoBarHeight);
        const int32_t shield =
            TruncateToInt32(entity.GetNetVarFloat("CurrentShield") * scale * UIReticle::InfoWidth) / 2;
        RenderCommands::SetColor(0, 0, 255, 255);
        RenderCommands::FillRect(energyX - shield, barY, shield, InfoBarHeight);
        RenderCommands::FillRect(energyX + energy, barY, shield, InfoBarHeight);
        return;
    }
    // Entities without energy show plain hit points, centred in the same way; with neither maximum
    // the line and text stand without a bar.
    const float maxHitPoints = entity.GetNetVarFloat("MaxHitPoints");
    if (maxHitPoints > 0.0f) {
        const auto width = TruncateToInt32(entity.GetNetVarFloat("HitPoints") / maxHitPoints * UIReticle::InfoWidth);
        RenderCommands::SetColor(0, 192, 0, 255);
        RenderCommands::FillRect(x + (UIReticle::InfoWidth - width) / 2, barY, width, InfoBarHeight);
    }
}

// A bracket at the screen point; progress below 0 is not locking. With info, a leader line to
// the information: below the bracket, or above it where below would cover one of the readouts
// and above would not.
void DrawBracket(bool sixLines, float sx, float sy, float progress, const MarkerInfo* info, const Readouts& readouts)
{
    // The lock closes the bracket: progress 0 is unturned with spread 30, 0.5 is half the turn
    // with spread 15, and 1 is the full turn with spread 0. Below 0 the shape is closed and
    // unturned.
    const float turn = progress < 0.0f ? 0.0f : (sixLines ? SixLineTurn : ThreeLineTurn) * progress;
    const float spread = progress < 0.0f ? 0.0f : (1.0f - progress) * BracketSpread;
    const float c = std::cos(turn);
    const float s = std::sin(turn);
    const BracketPoint* table = sixLines ? SixLinePoints : ThreeLinePoints;
    const int32_t count = sixLines ? 9 : 6;
    // Sized for the hexagon, the larger table; a longer table needs a larger array.
    Point points[9];
    for (int32_t i = 0; i < count; ++i) {
        const float x = BracketRadius * table[i].m_base.x + spread * table[i].m_offset.x;
        const float y = BracketRadius * table[i].m_base.y + spread * table[i].m_offset.y;
        points[i] = {x * c - y * s, x * s + y * c};
    }
    auto screenX = [sx](const Point& p) { return TruncateToInt32(sx + p.x); };
    auto screenY = [sy](const Point& p) { return TruncateToInt32(sy + 1.0f - p.y); };
    auto line = [&](const Point& a, const Point& b) {
        RenderCommands::DrawLine2D(screenX(a), screenY(a), screenX(b), screenY(b));
    };
    if (sixLines)
        for (const auto& pair : SixLineLines)
            line(points[pair[0]], points[pair[1]]);
    else
        for (const auto& pair : ThreeLineLines)
            line(points[pair[0]], points[pair[1]]);
    if (info == nullptr)
        return;
    Point from;
    Point anchor;
    if (sixLines) {
        from = points[2];
        // The leader leaves the lower right corner. Not locking, that corner is (7.5, -13), and
        // three times it carries on outwards to (22.5, -39). At full lock the turn has brought the
        // corner to (0, -15), where the same rule would point straight down; adding the
        // neighbouring corner (13, -7.5) gives (13, -37.5) and keeps the leader leaning right.
        anchor = progress > 0.0f ? Point{points[1].x + 2.0f * points[2].x, points[1].y + 2.0f * points[2].y}
                                 : Point{3.0f * points[2].x, 3.0f * points[2].y};
    } else {
        from = points[1];
        // The leader extends a side by its own length beyond the lower right corner. Not locking,
        // that is the side from the tip (0, 15) through (15, -8.7) to (30, -32.3). After the full
        // turn the corner is at (0, -17.3) and that side would lead left, so the one from
        // points[3] at (-15, 8.7) is extended instead, to (15, -43.3).
        const Point& other = progress > 0.0f ? points[3] : points[0];
        anchor = {2.0f * points[1].x - other.x, 2.0f * points[1].y - other.y};
    }
    // Seven characters and the terminator hold distances up to 999.9km; snprintf cuts anything
    // longer.
    char text[8];
    UIReticle::FormatDistance(info->m_distance, text, sizeof(text));
    if (readouts.Cover(InformationBox(screenX(anchor), screenY(anchor), text))) {
        // The leader turned upwards from the bracket's top point.
        const Point* top =
            std::max_element(points, points + count, [](const Point& a, const Point& b) { return a.y < b.y; });
        // Keeps the leader's sideways run and mirrors its vertical one: from (7.5, -13) to (22.5,
        // -39) becomes (7.5, 13) to (22.5, 39).
        const Point above{top->x + anchor.x - from.x, top->y - (anchor.y - from.y)};
        // If both places cover a readout, the information stays below.
        if (!readouts.Cover(InformationBox(screenX(above), screenY(above), text))) {
            from = *top;
            anchor = above;
        }
    }
    line(from, anchor);
    DrawTargetInformation(screenX(anchor), screenY(anchor), *info, text);
}

// The triangle at the screen edge toward a projected point.
void DrawOffScreenArrow(const Vector& p, const ScreenSize& screen)
{
    const bool behind = p.z > 1.0f;
    // Projection mirrors x and y for a point behind the camera, so they are negated to point the
    // way to turn.
    const Vector v = behind ? Vector(-p.x, -p.y, 0.0f, 0.0f) : Vector(p.x, p.y, 0.0f, 0.0f);
    const Vector dir = Vector::Normalize(v);
    // The arrow grows with how far off the target is: 0.1 at a projected length of 1, 0.175 at 3
    // and 0.25 from 5 on. Behind the camera it has that full length.
    const float length = behind ? 0.25f : std::clamp((v.Length() - 1.0f) * 0.25f, 0.0f, 1.0f) * 0.15f + 0.1f;
    // The base sits 0.6 from the centre and is 0.04 wide, half to either side across the
    // direction.
    const Vector base = Vector::Scale(dir, 0.6f);
    const Vector tip = Vector::Sum(base, Vector::Scale(dir, length));
    const Vector half = Vector::Scale(Vector::Normalize(Vector(dir.y, -dir.x, 0.0f, 0.0f)), 0.02f);
    const Vector left = Vector::Sum(base, half);
    const Vector right = Vector::Subtract(base, half);
    auto sx = [&screen](const Vector& q) {
        // Scaling x by height over width makes a unit half the screen's height on both axes, so
        // arrows lie on a circle. At 1600 x 900, 0.6 is 270 pixels sideways as well as upwards.
        return TruncateToInt32((q.x * screen.m_height / screen.m_width + 1.0f) * 0.5f * screen.m_width);
    };
    auto sy = [&screen](const Vector& q) { return TruncateToInt32((0.5f - q.y * 0.5f) * screen.m_height); };
    RenderCommands::DrawTriangle2D(sx(tip), sy(tip), sx(left), sy(left), sx(right), sy(right));
}

} // namespace

UIReticle::UIReticle() : UIComponent(-1)
{
    m_primary.SetupUIComponent(-1);
    m_secondary.SetupUIComponent(-1);
    // The owner of its frame, so the frame tree it hangs in updates and draws it.
    SetupUIComponent(-1);
}

void UIReticle::FormatDistance(float distance, char* out, uint32_t size)
{
    // Whole metres up to and including 1100, then kilometres with one decimal: 640 reads 640m and
    // 2500 reads 2.5km.
    if (distance <= 1100.0f)
        std::snprintf(out, size, "%.0fm", static_cast<double>(distance));
    else
        std::snprintf(out, size, "%.1fkm", static_cast<double>(distance * 0.001f));
}

void UIReticle::SetTexture(const char* name)
{
    m_primary.SetupUISprite(0.0f, 0.0f, 0.0f, name, PrimaryTint.r, PrimaryTint.g, PrimaryTint.b, PrimaryTint.a,
                            SpriteWidth, SpriteHeight);
    // The centre is a snapshot of the back buffer's size at this moment. Update and Recentre use
    // the stored value, so a changed size takes effect once this runs again.
    const ScreenSize screen = BackBuffer();
    m_centreX = screen.m_width * 0.5f;
    m_centreY = screen.m_height * 0.5f;
}

void UIReticle::SetTextureSecondary(const char* name)
{
    m_secondary.SetupUISprite(0.0f, 0.0f, 0.0f, name, SecondaryTint.r, SecondaryTint.g, SecondaryTint.b,
                              SecondaryTint.a, SpriteWidth, SpriteHeight);
}

// The names are copied into the reticle's own buffers, so the caller's strings need not outlive
// the call; null is stored as an empty name.
void UIReticle::EnableSoftLock(bool enabled, const char* managerName, const char* typeName)
{
    m_softLock = enabled;
    StringCopy(m_managerName, managerName != nullptr ? managerName : "", sizeof(m_managerName));
    StringCopy(m_typeName, typeName != nullptr ? typeName : "", sizeof(m_typeName));
}

// Not the player's lock target as such: it is set once the reticle has finished moving onto that
// target, and null while it is centred or on its way.
EntityHandle* UIReticle::GetLockedTarget() const
{
    return m_lockedTarget != 0 ? EntityHandle::FromToken(m_lockedTarget) : nullptr;
}

void UIReticle::Clear()
{
    m_frame.SetColor(0, 0, 0, 0);
    m_frame.SetSize(0.0f, 0.0f);
    m_primary.Clear();
    m_secondary.Clear();
}

void UIReticle::Shutdown()
{
    m_primary.Shutdown();
    m_secondary.Shutdown();
    UIComponent::Shutdown();
}

// Forgetting the target as well makes the next lock slew out from the centre instead of jumping.
void UIReticle::Recentre()
{
    m_reticleX = m_centreX;
    m_reticleY = m_centreY;
    m_lockedTarget = 0;
}

// Gives the pixel the reticle should move to, or false where it should go back to the centre.
// target must not be null; px and py are written only on success.
bool UIReticle::AimAtLockTarget(FlightCharacterEntity& player, EntityHandle* target, float& px, float& py) const
{
    CameraBehaviorEntity* camera = FindMainCamera();
    EntityHandle* managerHandle = SceneManager::Instance().GetEntityFromLookup(m_managerName);
    Entity* managerEntity = managerHandle != nullptr ? managerHandle->GetEntity() : nullptr;
    Entity* targetEntity = target->GetEntity();
    if (camera == nullptr || targetEntity == nullptr || managerEntity == nullptr ||
        !managerEntity->IsA(ProjectileManagerEntity::TypeDescriptor()))
        return false;
    const auto* manager = static_cast<const ProjectileManagerEntity*>(managerEntity);
    EntityHandle* playerHandle = EntityHandle::Get(player.GetEntityID());
    const ProjectileTypeDesc* type = manager->GetProjectileDesc(m_typeName, playerHandle);
    // ComputeAimDirection serves as a yes or no test here: no direction is taken from it, and the
    // point returned is the target's own projected position.
    if (type == nullptr ||
        !ProjectileManagerEntity::ComputeAimDirection(target, camera->GetWorldMatrix(), player.GetLockAmount(), *type,
                                                      nullptr))
        return false;
    const Vector p = Project(*camera->GetView(), targetEntity->GetPosition());
    // Only depth is checked; a target beyond a side of the screen still gives a point, outside the
    // screen's pixels.
    if (p.z > 1.0f)
        return false;
    const ScreenSize screen = BackBuffer();
    px = (p.x * 0.5f + 0.5f) * screen.m_width;
    py = (0.5f - p.y * 0.5f) * screen.m_height;
    return true;
}

void UIReticle::Update(float dt)
{
    m_primary.Update(dt);
    m_secondary.Update(dt);
    EntityHandle* playerHandle = ScriptWorldServices::Instance().GetLocalPlayerCharacter();
    FlightCharacterEntity* player = AsFlightCharacter(playerHandle != nullptr ? playerHandle->GetEntity() : nullptr);
    EntityHandle* target = player != nullptr ? player->GetLockTarget() : nullptr;
    // A changed or vanished lock target drops the hold first, so the code below slews to the new
    // one instead of jumping there.
    if (GetLockedTarget() != target)
        m_lockedTarget = 0;

    float px = 0.0f;
    float py = 0.0f;
    // The null test has to come before AimAtLockTarget, which uses the target at once. A target
    // implies a player, so the dereference is covered too.
    if (!m_softLock || target == nullptr || !AimAtLockTarget(*player, target, px, py)) {
        Recentre();
    } else if (m_lockedTarget != 0) {
        // Once reached, the target is followed exactly, without the speed limit.
        m_reticleX = px;
        m_reticleY = py;
    } else {
        const float dx = px - m_reticleX;
        const float dy = py - m_reticleY;
        const float remaining = std::sqrt(dx * dx + dy * dy);
        // The speed is in pixels per second of dt. With 30 and 40 pixels to go, remaining is 50,
        // and a step of 10 moves the reticle by 6 and 8.
        const float step = m_slewSpeed * dt;
        // The equality matters: already on the point, remaining is 0 and this branch avoids
        // dividing by it below.
        if (remaining <= step) {
            m_reticleX = px;
            m_reticleY = py;
            m_lockedTarget = TokenOfHandle(target);
        } else {
            m_reticleX += dx / remaining * step;
            m_reticleY += dy / remaining * step;
        }
    }

    // The position is cut to whole pixels for display, while the members keep their fractions so
    // that slow movement adds up over frames.
    const int32_t reticleX = static_cast<int32_t>(m_reticleX);
    const int32_t reticleY = static_cast<int32_t>(m_reticleY);
    // Sprites are placed by their top-left corner, hence half the size taken off.
    m_primary.SetPosition(static_cast<float>(reticleX) - m_primary.GetSpriteWidth() / 2.0f,
                          static_cast<float>(reticleY) - m_primary.GetSpriteHeight() / 2.0f, 0.0f);
    m_secondary.SetPosition(m_centreX - m_secondary.GetSpriteWidth() / 2.0f,
                            m_centreY - m_secondary.GetSpriteHeight() / 2.0f, 0.0f);
}

void UIReticle::Draw()
{
    EntityHandle* playerHandle = ScriptWorldServices::Instance().GetLocalPlayerCharacter();
    FlightCharacterEntity* player = AsFlightCharacter(playerHandle != nullptr ? playerHandle->GetEntity() : nullptr);
    // Without a local flight character neither the sprites nor the markers appear.
    if (player == nullptr)
        return;
    m_primary.Draw();
    m_secondary.Draw();
    DrawMarkers(*player, playerHandle);
}

// Expects a valid player; leaves the current render colour white when it runs to the end.
void UIReticle::DrawMarkers(FlightCharacterEntity& player, EntityHandle* playerHandle)
{
    CameraBehaviorEntity* camera = FindMainCamera();
    const ScriptWorldServices& world = ScriptWorldServices::Instance();
    if (camera == nullptr || !UIManager::Instance().HasScenarioManager())
        return;
    const View& view = *camera->GetView();
    const Vector cameraAt = view.GetPosition();
    const Vector forward = Vector::Normalize(view.GetDirection());
    const ScreenSize screen = BackBuffer();
    EntityHandle* lockTarget = player.GetLockTarget();
    EntityHandle* nextTarget = player.GetNextLockTarget();
    const float lockProgress = player.GetLockAmount();
    const int32_t localTeam = world.FindTeam(playerHandle);
    // Gathered once per draw and shared by the brackets below. It sees the readouts, not other
    // markers' information, so two markers may still overlap.
    const Readouts readouts(m_frame);

    const int32_t count = world.GetRegisteredCount();
    for (int32_t i = 0; i < count; ++i) {
        int32_t team = 0;
        EntityHandle* handle = world.GetRegistered(i, team);
        const int32_t markerKind = world.GetRegisteredTargetType(i);
        Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
        // Skips entries without a target type, the player itself, and entities that are gone,
        // disabled or hold 0 in net variable 0.
        if (markerKind == 0 || entity == nullptr || handle == playerHandle || !entity->IsEnabled() ||
            entity->GetNetVarInt(0) == 0)
            continue;
        const Vector at = entity->GetPosition();
        const Vector toEntity = Vector::Subtract(at, cameraAt);
        const float distance = toEntity.Length();
        // Team 0 counts as no team, so with it nobody is on the player's side.
        const bool sameSide = localTeam != 0 && localTeam == team;

        ColorRGBA color;
        bool showInfo = false;
        bool arrow = false;
        float progress = -1.0f;
        // The order decides which role wins: a valid multi-lock target is green with information
        // even if it is the lock target too, and then gets no progress or arrow. These first three
        // roles also skip the range, cone and ray tests further down.
        if (player.IsMultiLockTargetValid(handle)) {
            color = {0, 255, 0, 255};
            showInfo = true;
        } else if (handle == lockTarget) {
            color = {255, 0, 0, 255};
            progress = lockProgress;
            // The information waits for the complete lock; until then the closing bracket shows
            // the progress.
            showInfo = progress >= 1.0f;
            arrow = true;
        } else if (handle == nextTarget) {
            color = {250, 140, 0, 255};
            showInfo = true;
        } else {
            if (distance > MarkerRange)
                continue;
            // The dot product of two unit vectors is the cosine of the angle off the view
            // direction. Flight characters are exempt from this cone and are cut by range alone.
            if (AsFlightCharacter(entity) == nullptr && Vector::Dot(forward, Vector::Normalize(toEntity)) < MarkerCone)
                continue;
            Vector hitPoint;
            Vector normal;
            float fraction = 1.0f;
            EntityHandle* hit = nullptr;
            SceneManager::Instance().CastRayMt(cameraAt, at, &player, entity, hitPoint, normal, fraction, hit);
            // A hit hides the target when it is something other than the target, the player or the
            // target's parent, and lies more than 25 units from the target (625 is 25 squared). A
            // hit closer than that still counts as a clear view.
            const bool blocked = hit != nullptr && hit != handle && hit != playerHandle &&
                hit != entity->GetParentHandle() && Vector::Subtract(at, hitPoint).LengthSquared() > 625.0f;
            // Fades with distance: 0 up to 1500, 0.5 at 2750 and 1 from 4000 on. At 2750 a blocked
            // marker has alpha 64, halfway from 96 to 32.
            const float t = std::min(std::max(distance - 1500.0f, 0.0f) * 0.0004f, 1.0f);
            color = blocked ? Blend({141, 131, 45, 96}, {141, 141, 141, 32}, t)
                            : Blend({191, 181, 65, 255}, {191, 191, 191, 255}, t);
        }

        const Vector p = Project(view, at);
        // Suppresses the bracket for the player's own side; the arrow below does not look at the
        // side.
        if (!sameSide && p.z <= 1.0f) {
            const MarkerInfo info{entity, distance};
            UseColor(color);
            // Type 1 gets the hexagon, any other non-zero type the triangle. A target just past
            // the edge can have a bracket and an arrow at once: on a width of 1280, x = 1.05 is
            // pixel 1312, which is held at 1235 and still counts as off screen.
            DrawBracket(markerKind == 1, KeptInside((p.x * 0.5f + 0.5f) * screen.m_width, screen.m_width),
                        KeptInside((0.5f - p.y * 0.5f) * screen.m_height, screen.m_height), progress,
                        showInfo ? &info : nullptr, readouts);
        }
        if (arrow && IsOffScreen(p)) {
            RenderCommands::SetColor(color.r, color.g, color.b, ArrowAlpha);
            DrawOffScreenArrow(p, screen);
        }
    }

    const int32_t objectives = world.GetTrackedCount();
    for (int32_t i = 0; i < objectives; ++i) {
        int32_t kind = 0;
        EntityHandle* handle = world.GetTracked(i, kind);
        Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
        // Of the tracked entities only kinds 8 and 9 get an arrow, cyan and white, the colours the
        // radar gives these kinds.
        if ((kind != 8 && kind != 9) || entity == nullptr || !entity->IsEnabled())
            continue;
        const Vector p = Project(view, entity->GetPosition());
        // An objective in view needs no pointer.
        if (!IsOffScreen(p))
            continue;
        if (kind == 8)
            RenderCommands::SetColor(0, 255, 255, ArrowAlpha);
        else
            RenderCommands::SetColor(255, 255, 255, ArrowAlpha);
        DrawOffScreenArrow(p, screen);
    }
    // Puts the colour back to white so that whatever draws next without setting one is not tinted
    // by the last marker.
    RenderCommands::SetColor(255, 255, 255, 255);
}
