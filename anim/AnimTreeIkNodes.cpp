/*
 * Applies two inverse-kinematics corrections to the pose an input node has just produced: one aims
 * a single bone at a point, the other bends a bone chain so that its end reaches a point. Both
 * Update methods run the input first, take the pose from the skeletal player it hands back and
 * edit it in place, returning the input's running state unchanged. Targets arrive in world space
 * and are carried into model space through the inverse of the owner matrix taken at Instantiate.
 * IkBlendFactor supplies the strength from the input's current frame.
 */
#include "anim/AnimTreeIkNodes.h"

#include "anim/AnimTreeMath.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "platform/anim/Ik.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kit = platform::anim;

namespace {

constexpr float Epsilon = 1.1920929e-7f;
constexpr const char* IkSetupType = "JX.Data.AnimTreeData+LookAtIKNodeData+IkSetup";

SkeletalAnimationPlayer* AnimTreeIkNodesAsSkeletal(AnimationPlayer* player)
{
    return player != nullptr && player->GetPlayerKind() == AnimationPlayer::KindSkeletal
        ? static_cast<SkeletalAnimationPlayer*>(player)
        : nullptr;
}

// A null owner yields the identity, so world targets are then used as model-space ones.
Matrix InverseOwner(const Matrix* owner)
{
    return owner != nullptr ? anim_math::InvertAffine(*owner) : Matrix::Identity;
}

} // namespace

// Clamps the frame into each ramp and takes the blend-out ramp from its start frame on. With
// frames 10, 20, 50, 60, frame 15 gives (15-10)/10 = 0.5, frame 30 gives 1, frame 55 gives
// 1-(55-50)/10 = 0.5 and frame 70 gives 0.
float IkBlendFactor(float f, float bis, float bie, float bos, float boe)
{
    if (bis == 0.0f && bie == 0.0f && bos == 0.0f && boe == 0.0f)
        return 1.0f;
    float h = std::max(f, bis);
    const float fi = h >= bie + Epsilon ? bie : h;
    // Equal frames would divide by zero, so an empty blend-in counts as fully in, even before its
    // frame, and an empty blend-out as fully out.
    const float blendIn = bie == bis ? 1.0f : (fi - bis) / (bie - bis);
    h = std::max(f, bos);
    const float fo = h >= boe + Epsilon ? boe : h;
    const float blendOut = boe == bos ? 0.0f : 1.0f - (fo - bos) / (boe - bos);
    // Blend-out wins where the ramps overlap: with 0, 40, 20, 60 the weight jumps from about 0.5
    // to 1 at frame 20.
    return f >= bos ? blendOut : blendIn;
}

void IkBlendFrames::Read(FieldReader& reader)
{
    m_blendInStart = FrameAsFloat(ReadIntField(reader, "BlendInStartFrame"));
    m_blendInEnd = FrameAsFloat(ReadIntField(reader, "BlendInEndFrame"));
    m_blendOutStart = FrameAsFloat(ReadIntField(reader, "BlendOutStartFrame"));
    m_blendOutEnd = FrameAsFloat(ReadIntField(reader, "BlendOutEndFrame"));
}

float IkBlendFrames::Factor(float frame) const
{
    return IkBlendFactor(frame, m_blendInStart, m_blendInEnd, m_blendOutStart, m_blendOutEnd);
}

// LookAtIK.

void LookAtIKNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("LookVariable", m_lookName, sizeof(m_lookName));
    reader.ReadString("WeightVariable", m_weightName, sizeof(m_weightName));
    reader.ReadString("BoneName", m_boneName, sizeof(m_boneName));
    ReadInput(reader);
    reader.ReadFloat("Weight", m_weight, 0.0f);
    reader.ReadVector("Look", m_lookTarget, Vector::ZeroVector);
    reader.ReadFloat("LookAtFilter", m_lookFilter, 0.0f);
    m_blendFrames.Read(reader);
    DataReader& data = reader.GetReader();
    // The setup fields sit in a nested object, so the reader's cursor moves there and is put back
    // afterwards; otherwise the caller would go on reading inside the setup. Without a setup
    // object the four members keep their values.
    const DocumentNode* saved = data.GetCurrentNode();
    if (const DocumentNode* setup = reader.FindObject("IKSetup", IkSetupType)) {
        data.SetCurrentNode(setup);
        reader.ReadVector("EyePositionLS", m_eyePosition, Vector::ZeroVector);
        reader.ReadVector("ForwardLS", m_forward, Vector::ZeroVector);
        reader.ReadVector("LimitAxis", m_limitAxis, Vector::ZeroVector);
        reader.ReadFloat("LimitAngle", m_limitAngle, 0.0f);
    }
    data.SetCurrentNode(saved);
}

void LookAtIKNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    // Kept as a pointer, so each Update sees the owner's matrix as it is then; the matrix must
    // stay alive as long as the node is updated.
    m_ownerMatrix = context.m_ownerMatrix;
}

void LookAtIKNode::Reset()
{
    // Starts the filtered look on the target, so the bone does not drift in from an earlier look
    // after a restart.
    m_currentLook = m_lookTarget;
    Input().Reset();
}

// Stores a matching value and still passes it on, so one name can drive this node and its input
// together. The input's call stands left of the ||, which keeps a match here from short-circuiting
// it.
bool LookAtIKNode::SetVector(const char* name, const Vector& value)
{
    bool handled = false;
    if (IsParameter(name, m_lookName)) {
        m_lookTarget = value;
        handled = true;
    }
    return Input().SetVector(name, value) || handled;
}

// The input is asked last with the same out, so a value it writes replaces this node's.
bool LookAtIKNode::GetVector(const char* name, Vector& out)
{
    bool handled = false;
    if (IsParameter(name, m_lookName)) {
        out = m_lookTarget;
        handled = true;
    }
    return Input().GetVector(name, out) || handled;
}

bool LookAtIKNode::SetFloat(const char* name, float value)
{
    bool handled = false;
    if (IsParameter(name, m_weightName)) {
        m_weight = value;
        handled = true;
    }
    return Input().SetFloat(name, value) || handled;
}

bool LookAtIKNode::GetFloat(const char* name, float& out)
{
    bool handled = false;
    if (IsParameter(name, m_weightName)) {
        out = m_weight;
        handled = true;
    }
    return Input().GetFloat(name, out) || handled;
}

bool LookAtIKNode::Update(float& step, AnimationPlayer*& out)
{
    const bool running = Input().Update(step, out);
    SkeletalAnimationPlayer* player = AnimTreeIkNodesAsSkeletal(out);
    kit::Pose* pose = player != nullptr ? player->GetPose() : nullptr;
    if (pose == nullptr)
        return running;
    // A bone the skeleton lacks leaves the pose alone.
    const int32_t bone = player->FindBone(m_boneName);
    if (bone < 0 || bone >= pose->GetBoneCount())
        return running;
    const int32_t parent = pose->GetSkeleton().GetParent(bone);
    const float gain = m_blendFrames.Factor(Input().GetCurrentFrame()) * m_weight;
    // The negated test also stops on a NaN gain. While the gain is zero the look filter below
    // stands still, and it resumes from where it was.
    if (!(gain > 0.0f))
        return running;
    // The filter is a fraction per update, not scaled by step: at 0.25 a look at 0 with its target
    // at 8 moves to 2, then to 3.5. At 0 it stays where Reset put it.
    m_currentLook = Vector::Lerp(m_currentLook, m_lookTarget, m_lookFilter);
    const Vector target = Matrix::TransformPoint(InverseOwner(m_ownerMatrix), m_currentLook);

    kit::LookAtIkSetup setup;
    setup.m_fwdLS = {m_forward.x, m_forward.y, m_forward.z, 0.0f};
    setup.m_eyePositionLS = {m_eyePosition.x, m_eyePosition.y, m_eyePosition.z, 0.0f};
    const kit::Vector4 axis{m_limitAxis.x, m_limitAxis.y, m_limitAxis.z, 0.0f};
    // The limit axis is given relative to the parent bone, so the parent's rotation carries it
    // into model space; a bone without a parent uses it as it is.
    setup.m_limitAxisMS = parent >= 0 ? kit::Rotate(pose->GetBoneModelSpace(parent).m_rotation, axis) : axis;
    setup.m_limitAngle = m_limitAngle;
    // The solver changes a copy of the bone's transform, which is written back with propagation so
    // that the bones below follow.
    kit::QsTransform boneModel = pose->GetBoneModelSpace(bone);
    kit::LookAtIk::Solve(setup, {target.x, target.y, target.z, 1.0f}, gain, boneModel);
    pose->AccessBoneModelSpace(bone, kit::Pose::Propagate::Yes) = boneModel;
    return running;
}

// ReachForIK.

ReachForIKNode::ReachForIKNode(const ReachForIKNode& other)
    : AnimTreeSingleInputNode(other), m_ownerMatrix(other.m_ownerMatrix), m_target(other.m_target),
      m_blendFrames(other.m_blendFrames)
{
    // The scratch pose is not copied, since both nodes would then delete the same one; a clone
    // starts with none and makes its own in Update. A new member has to be added to this
    // constructor by hand.
    std::memcpy(m_reachName, other.m_reachName, sizeof(m_reachName));
    std::memcpy(m_startBoneName, other.m_startBoneName, sizeof(m_startBoneName));
    std::memcpy(m_endBoneName, other.m_endBoneName, sizeof(m_endBoneName));
}

ReachForIKNode::~ReachForIKNode()
{
    FreeScratch();
}

void ReachForIKNode::FreeScratch()
{
    delete m_scratch;
    m_scratch = nullptr;
    m_scratchSkeleton = nullptr;
}

void ReachForIKNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("ReachVariable", m_reachName, sizeof(m_reachName));
    reader.ReadString("StartBoneName", m_startBoneName, sizeof(m_startBoneName));
    reader.ReadString("EndBoneName", m_endBoneName, sizeof(m_endBoneName));
    Vector reach = Vector::ZeroVector;
    reader.ReadVector("Reach", reach, Vector::ZeroVector);
    m_target = Matrix::Identity;
    m_target.SetTranslationFromVector(reach);
    m_blendFrames.Read(reader);
    ReadInput(reader);
}

void ReachForIKNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    m_ownerMatrix = context.m_ownerMatrix;
}

void ReachForIKNode::Release()
{
    AnimTreeSingleInputNode::Release();
    FreeScratch();
}

bool ReachForIKNode::SetMatrix(const char* name, const Matrix* value)
{
    bool handled = false;
    // A null matrix leaves the target as it was but is still passed to the input.
    if (IsParameter(name, m_reachName) && value != nullptr) {
        m_target = *value;
        handled = true;
    }
    return Input().SetMatrix(name, value) || handled;
}

bool ReachForIKNode::GetMatrix(const char* name, Matrix& out)
{
    bool handled = false;
    if (IsParameter(name, m_reachName)) {
        out = m_target;
        handled = true;
    }
    return Input().GetMatrix(name, out) || handled;
}

bool ReachForIKNode::Update(float& step, AnimationPlayer*& out)
{
    const bool running = Input().Update(step, out);
    const float factor = m_blendFrames.Factor(Input().GetCurrentFrame());
    SkeletalAnimationPlayer* player = AnimTreeIkNodesAsSkeletal(out);
    kit::Pose* pose = player != nullptr ? player->GetPose() : nullptr;
    if (pose == nullptr)
        return running;
    Matrix world;
    // The product is in model space in spite of its name. Row 3 holds the translation, and only
    // that goes to the solver, so the target's rotation has no effect.
    Matrix::Multiply(world, m_target, InverseOwner(m_ownerMatrix));
    kit::CcdIkConstraint constraint;
    constraint.m_startBone = player->FindBone(m_startBoneName);
    constraint.m_endBone = player->FindBone(m_endBoneName);
    constraint.m_targetMS = {world.m[3][0], world.m[3][1], world.m[3][2], 0.0f};
    // Bones the skeleton lacks leave the pose alone.
    if (constraint.m_startBone < 0 || constraint.m_endBone < 0)
        return running;
    const kit::Skeleton& skeleton = pose->GetSkeleton();
    // A scratch pose fits one skeleton, so a player with another skeleton needs a new one. If it
    // cannot be made, the pose stays as the input left it and the next update tries again.
    if (m_scratch == nullptr || m_scratchSkeleton != &skeleton) {
        FreeScratch();
        m_scratch = new (std::nothrow) kit::Pose(skeleton);
        if (m_scratch == nullptr || !m_scratch->IsValid()) {
            FreeScratch();
            return running;
        }
        m_scratchSkeleton = &skeleton;
    }
    // Solving on a copy keeps the input's pose intact as the other side of the blend below.
    m_scratch->CopyFrom(*pose);
    kit::CcdIk(Iterations, Gain).Solve(&constraint, 1, *m_scratch);
    const kit::QsTransform* solved = m_scratch->GetSyncedPoseLocalSpace();
    kit::QsTransform* local = pose->AccessSyncedPoseLocalSpace();
    // The result overwrites the first source in place; at a factor of 0.25 the bones go a quarter
    // of the way to the solved pose.
    kit::BlendPoses(pose->GetBoneCount(), local, solved, factor, local);
    return running;
}
