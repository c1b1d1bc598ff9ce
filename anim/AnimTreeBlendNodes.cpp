/*
 * Mixes the players of several tree inputs into one target player. SingleBlendNode mixes two by a
 * weight, StrafeEightInputNode picks two of its eight by an angle, and BlendMixerNode lays
 * skeletal layers over input 0 by a bit mask. All three instantiate their inputs before creating
 * the target from input 0's player, and in Update they move the inputs before writing the pose.
 * GetMotionDelta in the first two mixes motion with the same weights as the pose, so that movement
 * and pose agree.
 */
#include "anim/AnimTreeBlendNodes.h"

#include "anim/AnimationPlayer.h"
#include "anim/PlayerTransition.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "core/FieldReader.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;

// Null stands for both a missing player and one of another kind, so callers need a single test.
SkeletalAnimationPlayer* AsSkeletal(AnimationPlayer* player)
{
    return player != nullptr && player->GetPlayerKind() == AnimationPlayer::KindSkeletal
        ? static_cast<SkeletalAnimationPlayer*>(player)
        : nullptr;
}

AnimationPlayer* OrNullPlayer(AnimationPlayer* player)
{
    return player != nullptr ? player : &AnimationPlayer::GetNullPlayer();
}

// Eight input indices of "InputFrom".
void ReadInputList(FieldReader& reader, AnimTreeInput* inputs, int32_t count)
{
    // The array sets the limit: count must not exceed 8.
    int32_t indices[8] = {};
    reader.ReadIntArray("InputFrom", indices, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i)
        inputs[i].m_index = indices[i];
}

} // namespace

// SingleBlend.

void SingleBlendNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("VariableName", m_parameterName, sizeof(m_parameterName));
    reader.ReadInt("InputFromA", m_inputs[0].m_index, 0);
    reader.ReadInt("InputFromB", m_inputs[1].m_index, 0);
    reader.ReadFloat("Weight", m_weight, 0.0f);
}

void SingleBlendNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    // The inputs come first, since input 0 has no player to build the target from until it is
    // instantiated.
    InstantiateInputs(context);
    m_blendTarget = CreateBlendTarget(Input(0).GetPlayer(), true);
}

void SingleBlendNode::Release()
{
    AnimTreeListNode::Release();
    DestroyBlendTarget(m_blendTarget);
}

bool SingleBlendNode::SetFloat(const char* name, float value)
{
    bool handled = false;
    if (IsParameter(name, m_parameterName)) {
        // A value of 1.5 is stored as 1, which keeps the blended duration between those of the two
        // inputs.
        m_weight = std::clamp(value, 0.0f, 1.0f);
        handled = true;
    }
    // The base call stands on the left so that it runs even when this node took the name; the
    // other way round, || would skip it.
    return AnimTreeListNode::SetFloat(name, value) || handled;
}

bool SingleBlendNode::GetFloat(const char* name, float& out)
{
    bool handled = false;
    if (IsParameter(name, m_parameterName)) {
        out = m_weight;
        handled = true;
    }
    // The base gets the same out, so an answer from it can replace the weight written above.
    return AnimTreeListNode::GetFloat(name, out) || handled;
}

float SingleBlendNode::BlendedDuration(float a, float b) const
{
    // Both branches give the same straight mix, written from the shorter duration upwards: 2 and 1
    // with a weight of 0.25 give 1 + 1 * 0.75 = 1.75.
    return a >= b ? b + (a - b) * (1.0f - m_weight) : a + (b - a) * m_weight;
}

float SingleBlendNode::GetDuration()
{
    return (1.0f - m_weight) * Input(0).GetDuration() + m_weight * Input(1).GetDuration();
}

float SingleBlendNode::GetCurrentFrame()
{
    return (1.0f - m_weight) * Input(0).GetCurrentFrame() + m_weight * Input(1).GetCurrentFrame();
}

float SingleBlendNode::GetCurrentTime()
{
    return (1.0f - m_weight) * Input(0).GetCurrentTime() + m_weight * Input(1).GetCurrentTime();
}

AnimationPlayer* SingleBlendNode::GetPlayer()
{
    return OrNullPlayer(m_blendTarget);
}

bool SingleBlendNode::Update(float& step, AnimationPlayer*& out)
{
    // Each input's step is scaled by its own duration so that both cover the same share of their
    // length. Durations 2 and 1 at weight 0.5 blend to 1.5; a step of 0.3 becomes 0.4 and 0.2, a
    // fifth of each.
    const float dA = Input(0).GetDuration();
    const float dB = Input(1).GetDuration();
    const float e = BlendedDuration(dA, dB);
    // Two inputs without length have no phase to keep: both take the step as it is.
    float tA = e > 0.0f ? dA * step / e : step;
    float tB = e > 0.0f ? dB * step / e : step;
    AnimationPlayer* a = nullptr;
    AnimationPlayer* b = nullptr;
    const bool runningA = Input(0).Update(tA, a);
    const bool runningB = Input(1).Update(tB, b);
    if (a != nullptr && b != nullptr)
        SetPlayerLocalTime(b, a->GetLocalTime());
    // The inputs may have shortened their steps, at the end of a last pass for example, so the
    // caller gets the weighted mix of what they really took.
    step = (1.0f - m_weight) * tA + m_weight * tB;
    out = GetPlayer();
    BlendPlayers(a, m_blendTarget, b, m_weight);
    return runningA || runningB;
}

void SingleBlendNode::GetMotionDelta(float from, float to, AnimTreeTransform& out)
{
    const float dA = Input(0).GetDuration();
    const float dB = Input(1).GetDuration();
    const float e = BlendedDuration(dA, dB);
    // The same scaling as in Update, applied to both ends of the interval; with durations 2 and 1
    // at weight 0.5, 0 to 0.3 becomes 0 to 0.4 and 0 to 0.2.
    const float scaleA = e > 0.0f ? dA / e : 1.0f;
    const float scaleB = e > 0.0f ? dB / e : 1.0f;
    AnimTreeTransform a;
    AnimTreeTransform b;
    Input(0).GetMotionDelta(scaleA * from, scaleA * to, a);
    Input(1).GetMotionDelta(scaleB * from, scaleB * to, b);
    out = BlendMotion(a, b, m_weight);
}

// StrafeEightInput.

void StrafeEightInputNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    ReadInputList(reader, m_inputs, InputCount);
    reader.ReadString("QueryVariable", m_queryName, sizeof(m_queryName));
}

void StrafeEightInputNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    m_referenceIndex = 0;
    m_syncTime = 0.0f;
    InstantiateInputs(context);
    m_blendTarget = CreateBlendTarget(Input(0).GetPlayer(), true);
}

void StrafeEightInputNode::Release()
{
    AnimTreeListNode::Release();
    DestroyBlendTarget(m_blendTarget);
}

void StrafeEightInputNode::Reset()
{
    m_referenceIndex = 0;
    // The angle goes back too, so a query value set before a reset has to be set again.
    m_angle = ResetAngle;
    AnimTreeListNode::Reset();
}

bool StrafeEightInputNode::SetFloat(const char* name, float value)
{
    bool handled = false;
    if (IsParameter(name, m_queryName)) {
        // The half-quadrant behind on the right snaps to one of its two edges.
        if (value > -2.3561945f && value < -1.5707964f)
            value = value < -1.9634955f ? -2.356226f : -1.5707649f;
        // GetFloat returns the snapped angle, not the one passed in: -2.2 is kept as -2.356226 and
        // -1.8 as -1.5707649.
        m_angle = value;
        handled = true;
    }
    return AnimTreeListNode::SetFloat(name, value) || handled;
}

bool StrafeEightInputNode::GetFloat(const char* name, float& out)
{
    bool handled = false;
    if (IsParameter(name, m_queryName)) {
        out = m_angle;
        handled = true;
    }
    return AnimTreeListNode::GetFloat(name, out) || handled;
}

float StrafeEightInputNode::GetDuration()
{
    return m_blendTarget != nullptr ? m_blendTarget->GetDuration() : 0.0f;
}

AnimationPlayer* StrafeEightInputNode::GetPlayer()
{
    return OrNullPlayer(m_blendTarget);
}

void StrafeEightInputNode::FindSectors(float angle, int32_t& a, int32_t& b, float& weight)
{
    // A NaN or infinity would survive the wrapping below and make the conversion to an integer
    // undefined, so it counts as 0.
    if (!std::isfinite(angle))
        angle = 0.0f;
    if (angle > Pi || angle <= -Pi) {
        // The remainder lies within one turn either side of 0, so a single correction brings it
        // into range: 4 becomes about -2.283.
        angle = std::fmod(angle, TwoPi);
        if (angle > Pi)
            angle -= TwoPi;
        else if (angle <= -Pi)
            angle += TwoPi;
    }
    // Sectors count from Pi downwards, so after wrapping the coordinate starts at 0 and grows as
    // the angle falls.
    const float coordinate = (Pi - angle) * SectorScale;
    const float k = std::floor(coordinate);
    // The fraction is scaled a second time, so the weight can fall below 0 late in a sector.
    weight = 1.0f - (coordinate - k) * SectorScale;
    // The second remainder keeps the index valid for a negative k as well: with eight inputs, 8
    // gives 0 and -1 gives 7.
    const int32_t sector = ((static_cast<int32_t>(k) % InputCount) + InputCount) % InputCount;
    // Sector 6 shows input 6 alone: the weight of 1 leaves input 5 no share, though Update still
    // moves it. Sector 7 closes the circle by pairing with input 0.
    if (sector == 6) {
        a = 6;
        b = 5;
        weight = 1.0f;
    } else if (sector == 7) {
        a = 7;
        b = 0;
    } else {
        a = sector;
        b = sector + 1;
    }
}

bool StrafeEightInputNode::Update(float& step, AnimationPlayer*& out)
{
    // Kept in members because GetMotionDelta reuses the sectors and weight of the latest Update.
    FindSectors(m_angle, m_sectorA, m_sectorB, m_sectorWeight);
    const float d = Input(0).GetPlayer()->GetDuration();
    m_syncTime += step;
    if (d > 0.0f) {
        // Input 0's duration is the common cycle: at a duration of 1, a sync time of 1.2 wraps to
        // 0.2.
        while (m_syncTime > d)
            m_syncTime -= d;
    } else {
        m_syncTime = 0.0f;
    }
    // Inputs outside the current pair are moved too, so a change of sector goes on at the same
    // point of the cycle.
    for (int32_t i = 0; i < InputCount; ++i)
        SetPlayerLocalTime(Input(i).GetPlayer(), m_syncTime);
    // Each input gets a copy, since Update may change the step it is given; the caller's step
    // stays as it was.
    float stepA = step;
    float stepB = step;
    AnimationPlayer* a = nullptr;
    AnimationPlayer* b = nullptr;
    const bool runningA = Input(m_sectorA).Update(stepA, a);
    const bool runningB = Input(m_sectorB).Update(stepB, b);
    out = GetPlayer();
    // The sector weight is input a's share while the blend takes b's, hence the subtraction: 0.75
    // passes 0.25.
    BlendPlayers(a, m_blendTarget, b, 1.0f - m_sectorWeight);
    return runningA || runningB;
}

void StrafeEightInputNode::GetMotionDelta(float from, float to, AnimTreeTransform& out)
{
    AnimTreeTransform a;
    AnimTreeTransform b;
    Input(m_sectorA).GetMotionDelta(from, to, a);
    Input(m_sectorB).GetMotionDelta(from, to, b);
    out = BlendMotion(a, b, 1.0f - m_sectorWeight);
}

// BlendMixer.

void BlendMixerNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    ReadInputList(reader, m_inputs, InputCount);
    reader.ReadString("QueryVariable", m_queryName, sizeof(m_queryName));
}

void BlendMixerNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    // Every layer starts switched off until the query variable sets its bit.
    m_layerMask = 0;
    for (int32_t i = 0; i < InputCount; ++i) {
        m_transitions[i] = nullptr;
        m_inputs[i].Resolve(context.m_nodes);
        if (m_inputs[i].IsNull())
            continue;
        Input(i).Instantiate(context);
        if (i == 0)
            continue;
        AnimationPlayer* layer = Input(i).GetPlayer();
        // Only a skeletal layer can lie over the base's bones.
        if (AsSkeletal(layer) == nullptr)
            continue;
        auto* transition = new (std::nothrow) PlayerTransition();
        if (transition == nullptr)
            continue;
        transition->m_sourcePlayer = layer;
        // The target doesn't exist until the end of this method, so Update fills this in when it
        // attaches the layer.
        transition->m_destinationPlayer = nullptr;
        transition->m_kind = PlayerTransition::KindLayer;
        // A layer that fades itself out (a FadeOutBlend below it) fades by its layer weight.
        if (layer->IsAdditiveLayer() || layer->IsFadeOutLayer()) {
            transition->m_mode = PlayerTransition::ModeOverrideUntilSourceFadesOut;
            layer->SetLayerWeight(1.0f);
        } else if (Input(i).GetLoopCount() != 0) {
            // A layer with a limited number of passes gives way when it ends; an endless one, with
            // a loop count of 0, overrides until its bit is cleared.
            transition->m_mode = PlayerTransition::ModeOverrideUntilSourceEnds;
        } else {
            transition->m_mode = PlayerTransition::ModeOverride;
        }
        transition->m_sourceWeight = 1.0f;
        transition->m_destinationWeight = 0.0f;
        // This node deletes its transitions in Release, so the target must not own them.
        transition->m_playerOwns = 0;
        m_transitions[i] = transition;
    }
    m_blendTarget = CreateBlendTarget(Input(0).GetPlayer(), false);
}

void BlendMixerNode::Release()
{
    AnimTreeListNode::Release();
    SkeletalAnimationPlayer* target = AsSkeletal(m_blendTarget);
    for (PlayerTransition*& transition : m_transitions) {
        // Detached before it is deleted, or the target would keep a pointer to freed memory; for
        // that the target has to outlive this loop.
        if (transition != nullptr && target != nullptr)
            target->DetachTransition(transition);
        delete transition;
        transition = nullptr;
    }
    DestroyBlendTarget(m_blendTarget);
}

bool BlendMixerNode::SetInt(const char* name, int32_t value)
{
    bool handled = false;
    if (IsParameter(name, m_queryName)) {
        m_layerMask = value;
        handled = true;
    }
    return AnimTreeListNode::SetInt(name, value) || handled;
}

bool BlendMixerNode::GetInt(const char* name, int32_t& out)
{
    bool handled = false;
    if (IsParameter(name, m_queryName)) {
        out = m_layerMask;
        handled = true;
    }
    return AnimTreeListNode::GetInt(name, out) || handled;
}

float BlendMixerNode::GetDuration()
{
    return m_blendTarget != nullptr ? m_blendTarget->GetDuration() : 0.0f;
}

AnimationPlayer* BlendMixerNode::GetPlayer()
{
    return OrNullPlayer(m_blendTarget);
}

bool BlendMixerNode::Update(float& step, AnimationPlayer*& out)
{
    SkeletalAnimationPlayer* target = AsSkeletal(m_blendTarget);
    bool running = false;
    for (int32_t i = 1; i < InputCount; ++i) {
        PlayerTransition* transition = m_transitions[i];
        if (transition == nullptr)
            continue;
        // Bit i - 1 belongs to input i, as input 0 is the base and needs no bit: a mask of 5
        // switches on inputs 1 and 3.
        const bool on = (m_layerMask & (1 << (i - 1))) != 0;
        // Asked of the target at each update, not remembered here, so a transition the target no
        // longer holds is attached afresh while its bit is set.
        const bool attached = target != nullptr && target->IsTransitionAttached(transition);
        if (on) {
            if (!attached && target != nullptr) {
                // Done only on attaching, so the layer starts from its beginning and then runs on.
                // The weights are renewed because the transition object is reused.
                Input(i).Reset();
                transition->m_destinationPlayer = target;
                transition->m_sourceWeight = 1.0f;
                transition->m_destinationWeight = 0.0f;
                target->AttachTransition(transition);
            }
            // A copy, so that a layer cutting its step short doesn't slow the other layers or the
            // base.
            float layerStep = step;
            AnimationPlayer* layer = nullptr;
            // Update stands left of || so that the layer moves even when running is already true.
            running = Input(i).Update(layerStep, layer) || running;
        } else if (attached) {
            target->DetachTransition(transition);
        }
    }
    AnimationPlayer* base = nullptr;
    // The base takes the caller's step itself, so a cut made by input 0 is what the caller sees.
    running = Input(0).Update(step, base) || running;
    out = GetPlayer();
    SkeletalAnimationPlayer* baseSkeletal = AsSkeletal(base);
    // The layers are attached to the target, not to the base's player, so the base pose is copied
    // in at each update. Without a skeletal player on both sides, nothing is copied.
    if (target != nullptr && baseSkeletal != nullptr)
        SkeletalAnimationPlayer::CopyPoseInto(*target, *baseSkeletal);
    return running;
}
