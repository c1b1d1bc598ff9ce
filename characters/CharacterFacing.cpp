/*
 * Turns a character towards directions, entities and enemies, and picks the camera matrix that its
 * input is read against. The align functions all end in AlignToDirection, which keeps the
 * character's own up axis and writes a proposed matrix. Region camera changes may set a hold on an
 * older camera matrix, which GetCurrentCameraWorldMatrix returns until the input direction swings
 * away. FaceEnemy only stores a request; UpdateFaceEnemy, run later in the tick, carries it out.
 */
#include "characters/CharacterEntity.h"

#include "characters/Player.h"
#include "characters/cameras/CameraBehavior.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraTriggerEntity.h"
#include "core/Matrix.h"
#include "core/StringUtil.h"
#include "core/Vector.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "engine/scene/Viewport.h"
#include "script/ScriptWorldServices.h"

#include <cmath>

// Two cross products flatten f onto the plane across the up axis: with up (0, 1, 0) and f (0.6,
// 0.8, 0), the look becomes (1, 0, 0). The character therefore turns without tilting.
void CharacterEntity::AlignToDirection(const Vector& f)
{
    Matrix m;
    GetWorldMatrix(m);
    const Vector position = m.GetTranslation();
    const Vector up = m.GetUp();
    Vector right = Vector::Cross(up, f);
    // A zero f, or one parallel to the up axis, gives no heading. Writing the test as a negation
    // also catches a NaN length.
    if (!(right.LengthSquared() > 0.0f))
        return;
    right = Vector::Normalize(right);
    const Vector look = Vector::Cross(right, up);
    m.SetOrientation(up, look);
    m.SetTranslationFromVector(position);
    SetProposedWorldMatrix(m);
}

void CharacterEntity::AlignToEntity(EntityHandle* entity)
{
    Entity* other = entity != nullptr ? entity->GetEntity() : nullptr;
    if (other == nullptr)
        return;
    Matrix own;
    Matrix target;
    GetWorldMatrix(own);
    other->GetWorldMatrix(target);
    const Vector f = Vector::Subtract(target.GetTranslation(), own.GetTranslation());
    // Two entities at the same place give no direction, and normalizing a zero vector would be
    // meaningless.
    if (!(f.LengthSquared() > 0.0f))
        return;
    AlignToDirection(Vector::Normalize(f));
}

void CharacterEntity::AlignToEntityLook(EntityHandle* entity)
{
    Entity* other = entity != nullptr ? entity->GetEntity() : nullptr;
    if (other == nullptr)
        return;
    Matrix own;
    Matrix target;
    GetWorldMatrix(own);
    // The target's proposed matrix is read here, so a turn it has already proposed counts, while
    // the character's own side uses its world matrix.
    other->GetProposedWorldMatrix(target);
    Vector f = target.GetLook();
    // The nearer of the look and its opposite is taken, so the turn is at most 90 degrees. Own
    // look (0, 0, 1) against (0.6, 0, -0.8) gives a dot of -0.8, and (-0.6, 0, 0.8) is used.
    if (Vector::Dot(own.GetLook(), f) < 0.0f)
        f = Vector::Negate(f);
    if (!(f.LengthSquared() > 0.0f))
        return;
    AlignToDirection(Vector::Normalize(f));
}

bool CharacterEntity::IsPointBehindMe(const Vector& point) const
{
    Matrix shown;
    GetWorldMatrix(shown);
    Matrix inverse;
    Matrix::InvertRigid(inverse, shown);
    // In the character's own space, forward is positive Z. A point exactly level with the
    // character counts as behind.
    return Matrix::TransformPoint(inverse, point).GetZ() <= 0.0f;
}

// The camera a human's input is read against.

namespace {

constexpr float HoldReleaseAngle = 0.785398f;
constexpr float FollowBlendRate = 0.3f;

CameraBehaviorEntity* MainCameraManager()
{
    EntityHandle* handle = SceneManager::Instance().GetEntityFromLookup(CameraBehaviorEntity::MainCameraName);
    return dynamic_cast<CameraBehaviorEntity*>(handle != nullptr ? handle->GetEntity() : nullptr);
}

Matrix CurrentCameraMatrix()
{
    Viewport* viewport = SceneManager::Instance().GetFirstViewport();
    // Without a viewport the identity makes input read along the world axes.
    return viewport != nullptr ? viewport->GetView().GetCameraMatrix() : Matrix::Identity;
}

// True when the entity is a camera region that keeps the old camera matrix.
bool KeepsOldCameraMatrix(EntityHandle* region)
{
    const auto* entity = dynamic_cast<const CameraRegionEntity*>(region != nullptr ? region->GetEntity() : nullptr);
    return entity != nullptr && entity->KeepsOldCameraMatrix();
}

} // namespace

void CharacterEntity::BindMainCamera()
{
    CameraBehaviorEntity* manager = MainCameraManager();
    if (manager == nullptr)
        return;
    EntityHandle* own = GetHandle();
    manager->SetTargetEntity(own);
    for (CameraType type : {CameraType::Region, CameraType::Combat, CameraType::Combat2, CameraType::Climb,
                            CameraType::Follow3D, CameraType::Aiming, CameraType::Target}) {
        CameraBehavior* behavior = manager->GetBehavior(static_cast<int32_t>(type));
        // A manager may lack some of these behaviours; those are skipped and the rest are still
        // bound.
        if (behavior == nullptr)
            continue;
        behavior->SetTarget(own);
        if (type == CameraType::Region)
            RegionCamera::SetTargetFromEntity(own);
    }
    // Sent once, after the behaviours have their target, and before the follow camera is made
    // current.
    manager->NotifyTargetChanged();
    const auto follow = static_cast<int32_t>(CameraType::Follow3D);
    if (manager->GetBehavior(follow) != nullptr)
        manager->SetCurrentBehavior(follow, true, CameraBlendNone, FollowBlendRate);
    // The default type is set even when the manager has no follow behaviour to switch to.
    ScriptWorldServices::SetDefaultCameraType(follow);
}

// While a hold lasts, the old camera matrix is returned so that a stick held in one direction
// keeps its meaning across a camera change. Turning the stick too far ends the hold.
Matrix CharacterEntity::GetCurrentCameraWorldMatrix(float x, float z)
{
    Vector input(x, 0.0f, z, 0.0f);
    // A zero input stays zero, since it cannot be normalized.
    if (x != 0.0f || z != 0.0f)
        input = Vector::Normalize(input);
    if (m_holdFlag != 0) {
        // The clamp keeps rounding from pushing the dot outside the range of acos. From a held (0,
        // 0, 1), input (0.6, 0, 0.8) is 0.64 radians away and keeps the hold; a released stick
        // gives a dot of 0, or 1.57 radians, and ends it.
        const float q = std::fmax(-1.0f, std::fmin(1.0f, Vector::Dot(m_heldInputDirection, input)));
        if (std::fabs(std::acos(q)) <= HoldReleaseAngle)
            return m_heldCameraMatrix;
        m_holdFlag = 0;
        return CurrentCameraMatrix();
    }
    // The direction is recorded only while nothing is held, so during a hold the comparison is
    // with the input from before it.
    m_heldInputDirection = input;
    return CurrentCameraMatrix();
}

void CharacterEntity::OnRegionCameraIndexChanged(uint32_t behavior, EntityHandle* camera, EntityHandle* region)
{
    (void)camera;
    // A behaviour that is gone (scripts send this event) leaves nothing to hold.
    const CameraBehavior* source = CameraBehavior::FromToken(behavior);
    // The first hold wins: moving on through further regions does not replace the matrix already
    // held.
    if (m_holdFlag == 0 && source != nullptr) {
        m_holdFlag = 1;
        m_heldCameraMatrix = source->GetCurrentMatrix();
    }
    // Tested last, so a region that does not keep the old matrix, or a null one, also ends a hold
    // taken just above.
    if (!KeepsOldCameraMatrix(region))
        m_holdFlag = 0;
}

void CharacterEntity::OnCameraBehaviorChanged(int32_t previous, int32_t current)
{
    const auto region = static_cast<int32_t>(CameraType::Region);
    // Only changes into or out of the region camera matter, and an existing hold is left as it is.
    if ((previous != region && current != region) || m_holdFlag != 0)
        return;
    CameraBehaviorEntity* manager = MainCameraManager();
    const CameraBehavior* left = manager != nullptr ? manager->GetBehavior(previous) : nullptr;
    if (left == nullptr)
        return;
    m_holdFlag = 1;
    // The matrix comes from the camera being left, since the player's input was last given against
    // that one.
    m_heldCameraMatrix = left->GetCurrentMatrix();
    // A change to the region camera would let the hold go at once for a region that does not
    // keep the old matrix; the manager builds no region behaviour to name that region.
}

// Facing the targeted enemy.

namespace {

// Where the named bone of the target lies in the world; the position of a target that is no
// character.
Vector BonePosition(Entity& target, const char* name)
{
    if (auto* character = dynamic_cast<CharacterEntity*>(&target))
        return character->GetBoneMatrix(name).GetTranslation();
    return target.GetPosition();
}

} // namespace

// Stores the request for this tick and moves nothing. The bone name and the point are copied, so
// the caller's pointers need not outlive the call. Without a targeted enemy, the earlier request
// stays unchanged.
void CharacterEntity::FaceEnemy(int32_t number, bool turn, bool horizontal, bool vertical, float desiredDistance,
                                float maximumStep, const char* boneName, const Vector* point)
{
    (void)number;
    if (m_targetedEnemy == nullptr)
        return;
    m_faceTurn = turn ? 1 : 0;
    m_faceHorizontalMove = horizontal ? 1 : 0;
    m_faceVerticalMove = vertical ? 1 : 0;
    m_faceDesiredDistance = desiredDistance;
    m_faceMaximumStep = maximumStep;
    StringCopy(m_faceBoneName, boneName != nullptr ? boneName : "", sizeof(m_faceBoneName));
    m_faceHasPoint = point != nullptr ? 1 : 0;
    if (point != nullptr)
        m_facePoint = *point;
}

void CharacterEntity::UpdateFaceEnemy(float dt)
{
    Entity* target = m_targetedEnemy != nullptr ? m_targetedEnemy->GetEntity() : nullptr;
    if (target == nullptr || (m_faceTurn == 0 && m_faceHorizontalMove == 0 && m_faceVerticalMove == 0))
        return;
    Matrix m;
    GetProposedWorldMatrix(m);
    const Vector look = m.GetLook();
    const Vector right = m.GetRight();
    Matrix shown;
    // The orientation starts from the proposed matrix but the position from the world matrix, so a
    // translation already proposed is replaced at the end.
    const Vector p = GetWorldMatrix(shown).GetTranslation();
    const bool hasBone = m_faceBoneName[0] != '\0';
    // An explicit point comes before a bone, and a bone before the target's position.
    const Vector aim = m_faceHasPoint != 0 ? m_facePoint
        : hasBone                          ? BonePosition(*target, m_faceBoneName)
                                           : target->GetPosition();
    Vector toTarget = Vector::Subtract(aim, p);
    toTarget.w = 0.0f;
    const Vector dir = Vector::Normalize(toTarget);
    // While the rotation time lasts, each step covers its share of what is left.
    const float share = dt < m_rotationTime ? dt / m_rotationTime : 1.0f;

    // Dividing by the time left gives even steps: for a still target 90 degrees away, with 0.3
    // seconds left and ticks of 0.1, the shares are 1/3, 1/2 and 1, which is 30 degrees each time.
    if (m_faceTurn != 0) {
        const Vector flat = Vector::Normalize(
            Vector::Sum(Vector::Scale(look, Vector::Dot(dir, look)), Vector::Scale(right, Vector::Dot(dir, right))));
        // A target straight above or below gives no heading to turn to.
        if (flat.LengthSquared() > 0.0f) {
            float angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, Vector::Dot(flat, look))));
            // acos gives only the size of the angle; the side comes from the right axis, so a
            // target on the left turns the character the other way.
            if (Vector::Dot(flat, right) < 0.0f)
                angle = -angle;
            Matrix::Multiply(m, Matrix::MakeRotationY(angle * share), m);
        }
    }

    Vector d(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_faceHorizontalMove != 0 || m_faceVerticalMove != 0) {
        // With a point or bone the distance is measured straight from the character's position;
        // otherwise it is the collision distance to the enemy.
        const float distance =
            m_faceHasPoint != 0 || hasBone ? toTarget.Length() : GetEnemyCollisionDistance(m_targetedEnemy);
        // A positive gap moves closer and a negative one backs away, up to the maximum step. With
        // a desired distance of 2 and a maximum of 1, a distance of 5 moves 1 forward, and 1.5
        // moves 0.5 back.
        const float gap = distance - m_faceDesiredDistance;
        const float step = std::fmin(std::fabs(gap), m_faceMaximumStep);
        d = Vector::Scale(dir, (gap > 0.0f ? step : -step) * share);
        // The flags hold 0 or 1, so they differ when exactly one is set. With both set, the step
        // stays straight along the line to the aim.
        if (m_faceHorizontalMove != m_faceVerticalMove) {
            // Only along the character's own level, or only along its up axis.
            const Vector axes[3] = {m.GetRight(), m.GetUp(), m.GetLook()};
            float local[3] = {Vector::Dot(d, axes[0]), Vector::Dot(d, axes[1]), Vector::Dot(d, axes[2])};
            if (m_faceHorizontalMove != 0)
                local[1] = 0.0f;
            else
                local[0] = local[2] = 0.0f;
            d = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            for (int32_t i = 0; i < 3; ++i)
                d = Vector::Sum(d, Vector::Scale(axes[i], local[i]));
        }
    }

    // Runs down on move-only requests too. Once it reaches zero or less, the share is 1 and each
    // step is taken in full.
    m_rotationTime -= dt;
    m.SetTranslationFromVector(Vector::Sum(p, d));
    SetProposedWorldMatrix(m);
    if (m_player != nullptr)
        m_player->ResetCurrentLook(m.GetLook());
}
