/*
 * These nodes move the entity that owns the tree in step with the animation. Each Update runs the
 * input first, so that its clock is current and the player is filled in, then compares that clock
 * with a window or frame read from the asset. When the moment has come, the node reads the owner's
 * proposed world matrix, changes it and writes it back. The owner is kept as a handle and resolved
 * at each update, so an owner that cannot be resolved means no movement. Small state flags make an
 * action finish once, and Reset clears them for the next run.
 */
#include "anim/AnimTreeMotionNodes.h"

#include "anim/AnimTreeMath.h"
#include "anim/AnimTreeOwner.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "core/FieldReader.h"
#include "core/Matrix.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"

#include <algorithm>
#include <cmath>

namespace kit = platform::anim;

namespace {

// Shortest blend window that is still used as a divisor.
constexpr float AnimTreeMotionNodesEpsilon = 1.1920929e-7f;

Entity* OwnerOf(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

// Seconds of a frame from the document; -1 stays -1.
float FrameSeconds(int32_t frame)
{
    return frame == -1 ? -1.0f : static_cast<float>(frame) * AnimTreeFrameSeconds;
}

// Commits a moved owner's matrix at once unless it is a character, which commits in its tick.
void CommitOwner(Entity& owner)
{
    AnimTreeOwnerServices& services = AnimTreeOwnerServices::Instance();
    if (!services.IsCharacter(owner))
        services.SyncFromPhysics(owner);
}

} // namespace

// MoveTo.

void MoveToNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    m_startTime = FrameSeconds(ReadIntField(reader, "StartFrame"));
    m_endTime = FrameSeconds(ReadIntField(reader, "EndFrame"));
    ReadInput(reader);
    reader.ReadString("VariableName", m_matrixName, sizeof(m_matrixName));
}

void MoveToNode::ComputeEffectiveEnd()
{
    // An effective end of -1 means "no window", and Update then moves straight to the target. It
    // results when both times are negative, and also when the end alone is -1.
    m_effectiveEnd = m_startTime < 0.0f && m_endTime < 0.0f ? -1.0f : m_endTime;
}

void MoveToNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    m_ownerHandle = context.m_ownerHandle;
    m_target = AnimTreeTransform::Identity();
    m_renderMoveTo = 0;
    m_rate = 0.0f;
    // Nothing moves the owner until a target is set.
    m_noTarget = 1;
}

bool MoveToNode::SetMatrix(const char* name, const Matrix* value)
{
    bool handled = false;
    if (IsParameter(name, m_matrixName)) {
        // A null matrix is a valid request: it withdraws the target and stops the movement, but
        // leaves the old target readable through GetMatrix.
        if (value == nullptr) {
            m_noTarget = 1;
        } else {
            m_target = anim_math::FromMatrix(*value);
            const float window = m_endTime - m_startTime;
            // The rate turns seconds since the start into a blend factor: a window of 0.5 s gives
            // 2, so 0.25 s after the start t is 0.5. An empty or reversed window uses 1, which
            // avoids dividing by zero.
            m_rate = window > 0.0f ? 1.0f / window : 1.0f;
            m_noTarget = 0;
            ComputeEffectiveEnd();
        }
        handled = true;
    }
    return Input().SetMatrix(name, value) || handled;
}

bool MoveToNode::GetMatrix(const char* name, Matrix& out)
{
    bool handled = false;
    if (IsParameter(name, m_matrixName)) {
        out = anim_math::ToMatrix(m_target);
        handled = true;
    }
    return Input().GetMatrix(name, out) || handled;
}

bool MoveToNode::SetInt(const char* name, int32_t value)
{
    bool handled = false;
    if (IsParameter(name, "RenderMoveTo")) {
        m_renderMoveTo = value;
        handled = true;
    }
    return Input().SetInt(name, value) || handled;
}

bool MoveToNode::GetInt(const char* name, int32_t& out)
{
    bool handled = false;
    if (IsParameter(name, "RenderMoveTo")) {
        out = m_renderMoveTo;
        handled = true;
    }
    return Input().GetInt(name, out) || handled;
}

void MoveToNode::Reset()
{
    // A target cleared by a null matrix (or never set) stays cleared.
    m_done = 0;
    ComputeEffectiveEnd();
    Input().Reset();
}

void MoveToNode::Loop()
{
    ComputeEffectiveEnd();
    Input().Loop();
}

bool MoveToNode::Update(float& step, AnimationPlayer*& out)
{
    const bool running = Input().Update(step, out);
    if (m_noTarget != 0)
        return running;
    // Without a window these values stand, so the owner is put on the target at every update.
    float t = 1.0f;
    bool move = true;
    if (m_effectiveEnd != -1.0f) {
        const float d = Input().GetCurrentTime() - m_startTime;
        if (d <= 0.0f)
            return running;
        t = m_rate * d;
        // The first update past the end is clamped to 1 so that the owner lands exactly on the
        // target. At rate 2, 0.6 s after the start gives 1.2, which becomes 1 and sets the flag; a
        // later 1.3 is left alone and turns the move off.
        if (t > 1.0f && m_done == 0) {
            t = 1.0f;
            m_done = 1;
        } else {
            if (t <= MinMove)
                return running;
            move = t <= 1.0f;
        }
    }
    Entity* owner = OwnerOf(m_ownerHandle);
    if (move && owner != nullptr) {
        Matrix proposed;
        owner->GetProposedWorldMatrix(proposed);
        const AnimTreeTransform current = anim_math::FromMatrix(proposed);
        AnimTreeTransform moved;
        // The blend starts from where the owner is now, not from where it stood when the window
        // opened. At t = 0.5 it covers half of the remaining gap, so successive updates close in
        // faster than a straight line would.
        moved.m_translation = kit::Lerp4(current.m_translation, m_target.m_translation, t);
        moved.m_rotation = kit::Nlerp(current.m_rotation, m_target.m_rotation, t);
        moved.m_scale = kit::Lerp4(current.m_scale, m_target.m_scale, t);
        owner->SetProposedWorldMatrix(anim_math::ToMatrix(moved));
        // The blend has already placed the owner, so the clip's own root motion is cleared and
        // does not come on top of it.
        ResetPlayerMotion(out);
        CommitOwner(*owner);
    }
    // Drawn even when the owner is no longer moved, but only for a parameter value of exactly 1.
    if (t > MinMove && m_renderMoveTo == 1)
        AnimTreeOwnerServices::Instance().DrawAxes(anim_math::ToMatrix(m_target), AxisLength);
    return running;
}

// BlendToGround.

void BlendToGroundNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    m_startTime = FrameSeconds(ReadIntField(reader, "StartFrame"));
    m_endTime = FrameSeconds(ReadIntField(reader, "EndFrame"));
    ReadInput(reader);
}

void BlendToGroundNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    m_ownerHandle = context.m_ownerHandle;
    m_eventCallback = context.m_eventCallback;
    m_eventUserData = context.m_eventUserData;
    const float window = m_endTime - m_startTime;
    // A window too short to divide by, or a reversed one, counts as one second. A window of 0.25 s
    // gives a rate of 4.
    m_rate = 1.0f / (window >= AnimTreeMotionNodesEpsilon ? window : 1.0f);
    m_done = 0;
}

void BlendToGroundNode::Reset()
{
    m_done = 0;
    Input().Reset();
}

void BlendToGroundNode::Loop()
{
    // Arms the blend again, so it runs on every pass of a looping clip.
    m_done = 0;
    Input().Loop();
}

bool BlendToGroundNode::Update(float& step, AnimationPlayer*& out)
{
    const bool running = Input().Update(step, out);
    // Left unclamped here, because the test at the end needs to see that the window has been
    // passed.
    const float t = m_rate * (Input().GetCurrentTime() - m_startTime);
    if (t <= 0.0f || m_done != 0)
        return running;
    AnimTreeOwnerServices& services = AnimTreeOwnerServices::Instance();
    Entity* owner = OwnerOf(m_ownerHandle);
    if (owner != nullptr && services.IsCharacter(*owner)) {
        Matrix proposed;
        owner->GetProposedWorldMatrix(proposed);
        Matrix ground;
        // If the probe finds no ground, the owner's matrix is not written, but the remaining steps
        // still run with the matrix it had.
        if (services.ProbeGround(*owner, ground)) {
            // Past the window's end the blend stops at the ground rather than beyond it.
            const float w = std::min(t, 1.0f);
            const AnimTreeTransform from = anim_math::FromMatrix(proposed);
            const AnimTreeTransform to = anim_math::FromMatrix(ground);
            // Starting from the owner's transform keeps its scale; only translation and rotation
            // are blended towards the ground.
            AnimTreeTransform blended = from;
            blended.m_translation = kit::Lerp4(from.m_translation, to.m_translation, w);
            blended.m_rotation = kit::Nlerp(from.m_rotation, to.m_rotation, w);
            proposed = anim_math::ToMatrix(blended);
            owner->SetProposedWorldMatrix(proposed);
        }
        if (out != nullptr && out->GetPlayerKind() == AnimationPlayer::KindSkeletal) {
            kit::QsTransform& motion = static_cast<SkeletalAnimationPlayer*>(out)->AccessMotion();
            motion.m_translation.x -= motion.m_translation.x * proposed.m[1][0];
            motion.m_translation.y -= motion.m_translation.y * proposed.m[1][1];
            motion.m_translation.z -= motion.m_translation.z * proposed.m[1][2];
        }
    }
    // Sent on each update from the start of the window until the blend is done, whether or not
    // there is a character to move.
    if (m_eventCallback != nullptr)
        m_eventCallback("CheckFalling", m_eventUserData);
    // Set last, so the update that reaches the end still applies the full weight of 1 before later
    // ones are skipped.
    if (t >= 1.0f)
        m_done = 1;
    return running;
}

// SnapMatrix.

void SnapMatrixNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    m_snapFrame = FrameAsFloat(ReadIntField(reader, "Frame"));
    ReadInput(reader);
}

void SnapMatrixNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    m_ownerHandle = context.m_ownerHandle;
}

void SnapMatrixNode::Reset()
{
    m_snapped = 0;
    Input().Reset();
}

void SnapMatrixNode::Loop()
{
    m_snapped = 0;
    Input().Loop();
}

// Finds the level direction the animated pose faces, returns it as a rotation in out, and turns
// the pose back by the same amount. The caller can then give that turn to the owner without it
// counting twice. Returns false, with out and the pose untouched, when the player is not skeletal
// or has no bones.
bool SnapMatrixNode::AlignToAnimationHeading(Matrix& out, AnimationPlayer& player)
{
    if (player.GetPlayerKind() != AnimationPlayer::KindSkeletal)
        return false;
    kit::Pose* pose = static_cast<SkeletalAnimationPlayer&>(player).GetPose();
    if (pose == nullptr || pose->GetBoneCount() == 0)
        return false;
    int32_t bone = pose->GetSkeleton().FindBoneByName("znull_forward_vector");
    // Skeletons without the marker bone use the root bone's direction.
    if (bone < 0)
        bone = 0;
    const Matrix m = anim_math::ToMatrix(pose->GetBoneModelSpace(bone));
    const Vector look = m.GetLook();
    const Vector up = m.GetUp();
    Vector right;
    Vector heading;
    // A look vector that is mostly vertical has little horizontal length left to normalise, so the
    // up vector supplies the heading instead. Otherwise look is flattened: (0.6, 0, 0.8) gives
    // that same heading and a right vector of (0.8, 0, -0.6).
    if (std::fabs(look.y) > std::fabs(look.x) && std::fabs(look.y) > std::fabs(look.z)) {
        right = Vector::Normalize(Vector(-up.x, 0.0f, up.z, 0.0f));
        heading = Vector::Normalize(Vector(-up.z, 0.0f, -up.x, 0.0f));
    } else {
        right = Vector::Normalize(Vector(look.z, 0.0f, -look.x, 0.0f));
        heading = Vector::Normalize(Vector(look.x, 0.0f, look.z, 0.0f));
    }
    // World up and a zero translation make this a pure turn about the vertical axis.
    out = Matrix(right, Vector::UnitY, heading, Vector::ZeroVector);
    const kit::QsTransform frame = anim_math::FromMatrix(out);
    kit::QsTransform& root = pose->AccessBoneLocalSpace(0);
    root = kit::QsTransform::Multiply(kit::QsTransform::Inverse(frame), root);
    // The root was changed in local space, so the model-space bones must be brought up to date
    // before they are read again.
    pose->SyncModelSpace();
    return true;
}

bool SnapMatrixNode::Update(float& step, AnimationPlayer*& out)
{
    const bool running = Input().Update(step, out);
    bool snapping = false;
    // Fires once per pass; the flag stays set until Reset or Loop clears it.
    if (m_snapped == 0 && std::floor(Input().GetCurrentFrame()) >= m_snapFrame) {
        m_snapped = 1;
        snapping = true;
    }
    // Once snapped, the pose is aligned on every update, while the owner is turned only in the
    // update where the snap happens.
    if (m_snapped == 0 || out == nullptr)
        return running;
    Matrix heading;
    if (!AlignToAnimationHeading(heading, *out))
        return running;
    Entity* owner = OwnerOf(m_ownerHandle);
    if (snapping && owner != nullptr) {
        Matrix proposed;
        owner->GetProposedWorldMatrix(proposed);
        Matrix turned;
        Matrix::Multiply(turned, heading, proposed);
        owner->SetProposedWorldMatrix(turned);
        CommitOwner(*owner);
    }
    return running;
}
