/*
 * Each node here wraps one input and changes what passes through it: the time step on the way
 * down, or the player, motion and parameters reached through the input. Parameter calls are
 * answered by the node when the name matches and are forwarded to the input either way, so one
 * call can reach several nodes that share a name. Overrides of Instantiate run the base version
 * first and then act on the input's player, its parameters or their own state. Nodes that act on a
 * player look it up again at each use instead of keeping a pointer.
 */
#include "anim/AnimTreeModifierNodes.h"

#include "anim/AnimTreeOwner.h"
#include "anim/AnimationPlayer.h"
#include "core/AssetReference.h"
#include "core/FieldReader.h"
#include "core/Memory.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "physics/PhysicsAsset.h"
#include "platform/anim/Container.h"
#include "platform/anim/Skeleton.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Stands in for a trigger frame that playback does not reach, so a fade that has fired stays quiet
// until Reset or Loop arms it again.
constexpr float NeverFrame = FLT_MAX;

// Folds "no player" and "a player of the null kind" into one null result, so callers need a single
// test before touching the player.
AnimationPlayer* PlayerOf(AnimTreeNode& node)
{
    AnimationPlayer* player = node.GetPlayer();
    return player != nullptr && player->GetPlayerKind() != AnimationPlayer::KindNull ? player : nullptr;
}

} // namespace

// SpeedModifier.

void SpeedModifierNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("VariableName", m_parameterName, sizeof(m_parameterName));
    ReadInput(reader);
    reader.ReadFloat("Speed", m_speed, 0.0f);
}

bool SpeedModifierNode::SetFloat(const char* name, float value)
{
    bool handled = false;
    if (IsParameter(name, m_parameterName)) {
        m_speed = value;
        handled = true;
    }
    // The input's call stands first in the || on purpose: with handled in front, a match here
    // would short-circuit and the nodes below would miss the value.
    return Input().SetFloat(name, value) || handled;
}

bool SpeedModifierNode::GetFloat(const char* name, float& out)
{
    bool handled = false;
    if (IsParameter(name, m_parameterName)) {
        out = m_speed;
        handled = true;
    }
    // The input writes to the same out after this node has, so a deeper node that answers to the
    // name has the last word.
    return Input().GetFloat(name, out) || handled;
}

// A speed of 0 holds the input still: its own duration and time are reported unscaled
// rather than as infinities.
float SpeedModifierNode::GetDuration()
{
    const float duration = Input().GetDuration();
    // The absolute value keeps the length positive when playing backwards: a 2 s input at speed -2
    // reports 1 s.
    return m_speed != 0.0f ? duration / std::fabs(m_speed) : duration;
}

float SpeedModifierNode::GetCurrentTime()
{
    if (m_speed == 0.0f)
        return Input().GetCurrentTime();
    const float time = Input().GetCurrentTime() / std::fabs(m_speed);
    return m_speed < 0.0f ? Input().GetDuration() - time : time;
}

bool SpeedModifierNode::Update(float& step, AnimationPlayer*& out)
{
    // The step is a reference, so the scaled value is also what the caller holds afterwards. A
    // parent such as FadeOutBlendNode tests it after the call and sees zero or a negative step
    // when this node holds or reverses time.
    step *= m_speed;
    return Input().Update(step, out);
}

void SpeedModifierNode::GetMotionDelta(float from, float to, AnimTreeTransform& out)
{
    if (m_speed == 0.0f) {
        Input().GetMotionDelta(from, to, out);
        return;
    }
    Input().GetMotionDelta(from / m_speed, to / m_speed, out);
}

// SliderModifier.

void SliderModifierNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("VariableName", m_parameterName, sizeof(m_parameterName));
    ReadInput(reader);
    reader.ReadFloat("Slider", m_slider, 0.0f);
}

// Places the player at duration times slider: a 2 s clip with a slider of 0.25 stands at 0.5 s.
// Without a usable player it does nothing.
void SliderModifierNode::ApplySlider()
{
    if (AnimationPlayer* player = PlayerOf(Input()))
        player->SetLocalTime(player->GetDuration() * m_slider);
}

void SliderModifierNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    // Needs the instantiated input, and puts the player in position before the first Update.
    ApplySlider();
}

bool SliderModifierNode::SetFloat(const char* name, float value)
{
    bool handled = false;
    if (IsParameter(name, m_parameterName)) {
        // The clamp keeps a value set here off both ends of the clip: 1.0 is stored as 0.9, which
        // holds a 2 s clip at 1.8 s. GetFloat then returns the clamped value, not the one passed
        // in.
        m_slider = std::clamp(value, MinSlider, MaxSlider);
        ApplySlider();
        handled = true;
    }
    return Input().SetFloat(name, value) || handled;
}

bool SliderModifierNode::GetFloat(const char* name, float& out)
{
    bool handled = false;
    if (IsParameter(name, m_parameterName)) {
        out = m_slider;
        handled = true;
    }
    return Input().GetFloat(name, out) || handled;
}

bool SliderModifierNode::Update(float&, AnimationPlayer*& out)
{
    // The time is set again on every update, so a change made to the player in between does not
    // last.
    ApplySlider();
    // The input gets a step of zero, so it evaluates without advancing. A local is used because
    // Update takes the step by reference, and the caller's own step must stay as it was.
    float hold = 0.0f;
    return Input().Update(hold, out);
}

// Trim.

void TrimNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    m_startFrame = ReadIntField(reader, "StartFrame");
    m_endFrame = ReadIntField(reader, "EndFrame");
    ReadInput(reader);
}

void TrimNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    // The limits are handed down as parameters once the input is instantiated. This node has no
    // Update of its own, so keeping playback inside the range is left to the subtree.
    Input().SetInt("%startFrame", m_startFrame);
    Input().SetInt("%endFrame", m_endFrame);
}

void TrimNode::GetMotionDelta(float from, float to, AnimTreeTransform& out)
{
    // The limits are frames while the range is in seconds, hence the division. Motion outside the
    // trimmed part is cut off before the input is asked.
    from = std::max(from, static_cast<float>(m_startFrame) / AnimTreeFramesPerSecond);
    to = std::min(to, static_cast<float>(m_endFrame) / AnimTreeFramesPerSecond);
    Input().GetMotionDelta(from, to, out);
}

// Terminate.

void TerminateNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("Variable", m_parameterName, sizeof(m_parameterName));
    ReadInput(reader);
    // ReadBool fills an unsigned value, which is then reduced to exactly 0 or 1 for the signed
    // default.
    uint32_t terminate = 0;
    reader.ReadBool("Terminate", terminate, 0);
    m_terminateDefault = terminate != 0 ? 1 : 0;
}

void TerminateNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    // Starts every instance from the asset's default, whatever value the copied node held at the
    // time.
    m_terminated = m_terminateDefault;
}

void TerminateNode::Reset()
{
    // Drops a value set during play, so a subtree ended through its parameter can run again after
    // a reset, unless the default itself is set.
    m_terminated = m_terminateDefault;
    Input().Reset();
}

bool TerminateNode::SetInt(const char* name, int32_t value)
{
    bool handled = false;
    if (IsParameter(name, m_parameterName)) {
        // Kept as given, so GetInt returns the same number; any non-zero value ends the subtree.
        m_terminated = value;
        handled = true;
    }
    return Input().SetInt(name, value) || handled;
}

bool TerminateNode::GetInt(const char* name, int32_t& out)
{
    bool handled = false;
    if (IsParameter(name, m_parameterName)) {
        out = m_terminated;
        handled = true;
    }
    return Input().GetInt(name, out) || handled;
}

bool TerminateNode::Update(float& step, AnimationPlayer*& out)
{
    // Returns before the input is updated, so the input's time stands still and both step and out
    // keep what the caller put in them.
    if (m_terminated != 0)
        return false;
    return Input().Update(step, out);
}

void TerminateNode::GetMotionDelta(float from, float to, AnimTreeTransform& out)
{
    if (m_terminated != 0) {
        // A terminated subtree does not advance, so it must contribute no motion either.
        out = AnimTreeTransform::Identity();
        return;
    }
    Input().GetMotionDelta(from, to, out);
}

// SyncFrameOutput.

void SyncFrameOutputNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    ReadInput(reader);
}

void SyncFrameOutputNode::MarkPlayer()
{
    // The player records this node's own address as its sync owner, so an instance marks the
    // player with itself and not with the node it was cloned from.
    if (AnimationPlayer* player = PlayerOf(Input()))
        player->SetSyncOwner(this);
}

void SyncFrameOutputNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    MarkPlayer();
}

bool SyncFrameOutputNode::SetFloat(const char* name, float value)
{
    const bool handled = Input().SetFloat(name, value);
    // Setting a float may make the input choose another player, so the mark is applied again after
    // the input has handled the value.
    MarkPlayer();
    return handled;
}

// FadeOutBlend.

void FadeOutBlendNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    m_frame = FrameAsFloat(ReadIntField(reader, "Frame"));
    ReadInput(reader);
}

void FadeOutBlendNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    // Starts the layer at full weight with no fade requested, so nothing left on the player from
    // earlier use carries over.
    if (AnimationPlayer* player = PlayerOf(Input())) {
        player->SetFadeOutLayer(true);
        player->SetFadeOutNow(false);
        player->SetLayerWeight(1.0f);
    }
    m_nextTriggerFrame = m_frame;
}

void FadeOutBlendNode::Reset()
{
    // The input is reset first, so the player looked up next is the one it uses after the reset.
    Input().Reset();
    if (AnimationPlayer* player = PlayerOf(Input())) {
        player->SetFadeOutNow(false);
        player->SetLayerWeight(1.0f);
    }
    m_nextTriggerFrame = m_frame;
}

void FadeOutBlendNode::Loop()
{
    Input().Loop();
    // Only the trigger is armed again; unlike Reset, the fade request and layer weight stay as
    // they are.
    m_nextTriggerFrame = m_frame;
}

bool FadeOutBlendNode::Update(float& step, AnimationPlayer*& out)
{
    const bool running = Input().Update(step, out);
    // The step is tested after the input's update, which may have scaled it, so the fade fires
    // only while time runs forwards. With a trigger at frame 12, frame 11.9 floors to 11 and
    // waits, while 12.3 floors to 12 and fires.
    if (step > 0.0f && std::floor(Input().GetCurrentFrame()) >= m_nextTriggerFrame) {
        if (AnimationPlayer* player = PlayerOf(Input()))
            player->SetFadeOutNow(true);
        // Without this the fade would be requested again on each later update past the frame.
        m_nextTriggerFrame = NeverFrame;
    }
    return running;
}

// MotionExtraction.

void MotionExtractionNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    ReadInput(reader);
}

bool MotionExtractionNode::Update(float& step, AnimationPlayer*& out)
{
    const bool running = Input().Update(step, out);
    // Has to follow the input's update, since that call supplies the player in out.
    ResetPlayerMotion(out);
    return running;
}

// The pass-throughs.

void TimeScaleNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    ReadInput(reader);
    m_animation = reader.ReadAssetReference("Animation");
    m_startFrame = FrameAsFloat(ReadIntField(reader, "StartFrame"));
}

void FootIKNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    ReadInput(reader);
    reader.ReadBool("Enable", m_enable, 0);
    m_frame = FrameAsFloat(ReadIntField(reader, "Frame"));
}

void RagdollBlendNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("WeightVariable", m_weightName, sizeof(m_weightName));
    reader.ReadFloat("Weight", m_weight, 0.0f);
    m_frame = FrameAsFloat(ReadIntField(reader, "Frame"));
    ReadInput(reader);
}

bool RagdollBlendNode::SetFloat(const char* name, float value)
{
    bool handled = false;
    if (IsParameter(name, m_weightName)) {
        m_weight = value;
        handled = true;
    }
    return Input().SetFloat(name, value) || handled;
}

bool RagdollBlendNode::GetFloat(const char* name, float& out)
{
    bool handled = false;
    if (IsParameter(name, m_weightName)) {
        out = m_weight;
        handled = true;
    }
    return Input().GetFloat(name, out) || handled;
}

// HotBone.

HotBoneNode::HotBoneNode(const HotBoneNode& other)
    : AnimTreeSingleInputNode(other), m_ownerHandle(other.m_ownerHandle), m_hotBoneCount(other.m_hotBoneCount),
      m_applied(other.m_applied), m_boneIndices(other.m_boneIndices), m_iterations(other.m_iterations)
{
    // The bone list pointer is shared with the source, and the ownership flag keeps its default of
    // 0, so this copy does not free the list. The node that read the list must therefore outlive
    // its copies.
    std::memcpy(m_physicsName, other.m_physicsName, sizeof(m_physicsName));
    if (m_hotBoneCount > 0) {
        m_mappedIndices = static_cast<int32_t*>(MemAlloc(static_cast<size_t>(m_hotBoneCount) * sizeof(int32_t)));
        if (m_mappedIndices == nullptr)
            m_hotBoneCount = 0;
        else
            std::fill(m_mappedIndices, m_mappedIndices + m_hotBoneCount, -1);
    }
}

HotBoneNode::~HotBoneNode()
{
    MemFree(m_mappedIndices);
    // Only the node that allocated the list in Read has the flag set; a free from a copy as well
    // would release the same memory twice.
    if (m_ownsBoneIndices != 0)
        MemFree(const_cast<int32_t*>(m_boneIndices));
}

void HotBoneNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    ReadInput(reader);
    const uint32_t count = reader.CountEnabledHotBones();
    if (count > 0) {
        auto* bones = static_cast<int32_t*>(MemAlloc(static_cast<size_t>(count) * sizeof(int32_t)));
        auto* mapped = static_cast<int32_t*>(MemAlloc(static_cast<size_t>(count) * sizeof(int32_t)));
        // Both arrays are taken or neither is. If one allocation fails, the other is released and
        // the count stays 0.
        if (bones != nullptr && mapped != nullptr) {
            std::fill(bones, bones + count, 0);
            reader.ReadIntArray("EnabledHotBones", bones, count);
            std::fill(mapped, mapped + count, -1);
            m_boneIndices = bones;
            m_mappedIndices = mapped;
            m_hotBoneCount = static_cast<int32_t>(count);
            m_ownsBoneIndices = 1;
        } else {
            MemFree(bones);
            MemFree(mapped);
        }
    }
    reader.ReadString("PhysicsName", m_physicsName, sizeof(m_physicsName));
    reader.ReadInt("NumIterations", m_iterations, 0);
}

void HotBoneNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    // The copy constructor carried over the source's handle, so it is cleared first and set only
    // when the owner is a character. For other owners the mapping stays at -1.
    m_ownerHandle = nullptr;
    Entity* owner = context.m_ownerHandle != nullptr ? context.m_ownerHandle->GetEntity() : nullptr;
    if (owner != nullptr && AnimTreeOwnerServices::Instance().IsCharacter(*owner)) {
        m_ownerHandle = context.m_ownerHandle;
        MapBones();
    }
}

void HotBoneNode::MapBones()
{
    if (m_mappedIndices == nullptr)
        return;
    // Clears results of an earlier mapping first, so a failure at any later step leaves -1
    // throughout and not stale ragdoll indices.
    std::fill(m_mappedIndices, m_mappedIndices + m_hotBoneCount, -1);
    AssetKeyLookup* lookup = GetAssetKeyLookup();
    void* asset =
        lookup != nullptr ? lookup->FindAssetByKey(MakeAssetKey(AssetTypeTable::TypePhysics, m_physicsName)) : nullptr;
    const platform::PackfileResource* resource = asset != nullptr ? PhysicsAsset::GetResource(asset) : nullptr;
    platform::anim::AnimationContainer* container =
        resource != nullptr ? platform::anim::AnimationContainer::Create(*resource) : nullptr;
    // The packfile's first skeleton is the animation's, its second the ragdoll's.
    if (container != nullptr && container->GetSkeletonCount() >= 2) {
        const platform::anim::Skeleton& animation = *container->GetSkeleton(0);
        const platform::anim::Skeleton& ragdoll = *container->GetSkeleton(1);
        for (int32_t i = 0; i < m_hotBoneCount; ++i) {
            // The index comes from asset data, so it is checked against the skeleton before its
            // name is looked up. If hot bone 7 has a name that the ragdoll holds at index 2, the
            // entry becomes 2.
            const int32_t bone = m_boneIndices[i];
            if (bone >= 0 && bone < animation.GetBoneCount())
                m_mappedIndices[i] = ragdoll.FindBoneByName(animation.GetBoneName(bone));
        }
    }
    // The container is needed only during the mapping: what is kept are plain indices, so nothing
    // points into it afterwards. Deleting a null pointer has no effect.
    delete container;
}
