/*
 * Plays one skeletal animation, samples it into a pose along with the motion of the step, and
 * mixes in other players. Without partners a player samples through the skeleton shared by its
 * binding; gaining one gives it a skeleton of its own, where its control and the partners' are
 * combined by weight. Update runs sync cross-fades, then control transitions, then sets times,
 * steps and samples. Pose layers act later on a finished pose, when BlendInto or CopyPoseInto
 * fills the player. The binding is referenced, not copied, so it must outlive its players.
 */
#include "anim/SkeletalAnimationPlayer.h"

#include "anim/AnimAsset.h"
#include "anim/PlayerTransition.h"
#include "core/Memory.h"
#include "platform/anim/AnimatedSkeleton.h"
#include "platform/anim/Animation.h"
#include "platform/anim/Container.h"
#include "platform/anim/Control.h"
#include "platform/anim/Pose.h"
#include "platform/anim/Skeleton.h"

#include <cmath>
#include <new>

namespace kit = platform::anim;

namespace {

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

SkeletalAnimationPlayer* SkeletalAnimationPlayerAsSkeletal(AnimationPlayer* player)
{
    return player != nullptr && player->GetPlayerKind() == AnimationPlayer::KindSkeletal
        ? static_cast<SkeletalAnimationPlayer*>(player)
        : nullptr;
}

int32_t MinBones(kit::Pose* a, kit::Pose* b)
{
    return a->GetBoneCount() < b->GetBoneCount() ? a->GetBoneCount() : b->GetBoneCount();
}

} // namespace

// Builds the runtime from the container's first skeleton and first binding. The pair is written
// only when everything succeeded; on failure what was made is deleted and the pair stays as it
// was. Pointers already in the pair are overwritten, not freed, so it should come in empty.
bool SkeletalAnimationPlayer::CreateAnimationRuntime(AnimBinding& pair, const platform::PackfileResource& root)
{
    kit::AnimationContainer* container = kit::AnimationContainer::Create(root);
    if (container == nullptr)
        return false;
    if (container->GetSkeletonCount() == 0 || container->GetBindingCount() == 0) {
        delete container;
        return false;
    }
    auto* skeleton = new (std::nothrow) kit::AnimatedSkeleton(*container->GetSkeleton(0));
    auto* control = new (std::nothrow) kit::AnimationControl(*container->GetBinding(0));
    if (skeleton == nullptr || !skeleton->IsValid() || control == nullptr || !control->IsValid()) {
        delete skeleton;
        delete control;
        delete container;
        return false;
    }
    pair.m_container = container;
    pair.m_animatedSkeleton = skeleton;
    pair.m_control = control;
    return true;
}

// The container goes last, because the skeleton and control were made from data it holds. Players
// on this pair have to be gone by now, as their destructor still uses the base control.
void SkeletalAnimationPlayer::DestroyAnimationRuntime(AnimBinding& pair)
{
    delete pair.m_control;
    delete pair.m_animatedSkeleton;
    delete pair.m_container;
    pair.m_control = nullptr;
    pair.m_animatedSkeleton = nullptr;
    pair.m_container = nullptr;
}

// Without a skeleton or control the player has no pose, and Update then just advances the time.
// The base control's weight and speed are reset here, so making another player on the same
// binding, as Clone does, resets them for both.
SkeletalAnimationPlayer::SkeletalAnimationPlayer(const AnimBinding& pair) : m_pair(&pair)
{
    m_controls.Init(ControlListCapacity, 1);
    m_controlTransitions.Init(TransitionListCapacity, 1);
    m_syncCrossFades.Init(TransitionListCapacity, 1);
    m_poseLayers.Init(TransitionListCapacity, 1);
    kit::AnimatedSkeleton* shared = GetSharedSkeleton();
    kit::AnimationControl* base = GetBaseControl();
    if (shared == nullptr || base == nullptr)
        return;
    shared->SetReferencePoseWeightThreshold(ReferencePoseWeightThreshold);
    m_blendHint = static_cast<int32_t>(base->GetBinding().GetBlendHint());
    base->SetMasterWeight(1.0f);
    base->SetPlaybackSpeed(1.0f);
    const kit::Skeleton& skeleton = shared->GetSkeleton();
    const uint32_t floats = kit::Pose::GetBlockFloatCount(skeleton);
    m_poseBlock = static_cast<float*>(MemAlloc((floats > 0 ? floats : 1) * sizeof(float)));
    if (m_poseBlock != nullptr) {
        m_pose = new (std::nothrow) kit::Pose(skeleton, m_poseBlock, floats);
        // An invalid pose is dropped, so a non-null m_pose needs no further test; its block is
        // freed by the destructor.
        if (m_pose != nullptr && !m_pose->IsValid()) {
            delete m_pose;
            m_pose = nullptr;
        }
    }
    if (shared->GetNumAnimationControls() == 0)
        shared->AddAnimationControl(base);
    ResetMotion();
}

SkeletalAnimationPlayer::~SkeletalAnimationPlayer()
{
    // Detaching comes first, since it still needs the own skeleton, the control records and the
    // base control.
    DetachAllTransitions();
    ClearSyncCrossFades();
    delete m_pose;
    MemFree(m_poseBlock);
    delete m_secondPose;
    MemFree(m_secondPoseBlock);
    delete m_ownSkeleton;
    m_controls.Free();
    m_controlTransitions.Free();
    m_syncCrossFades.Free();
    m_poseLayers.Free();
}

kit::AnimatedSkeleton* SkeletalAnimationPlayer::GetSharedSkeleton() const
{
    return m_pair->m_animatedSkeleton;
}

kit::AnimationControl* SkeletalAnimationPlayer::GetBaseControl() const
{
    return m_pair->m_control;
}

kit::AnimationControl* SkeletalAnimationPlayer::BaseControlOf(AnimationPlayer* player)
{
    SkeletalAnimationPlayer* skeletal = SkeletalAnimationPlayerAsSkeletal(player);
    return skeletal != nullptr ? skeletal->GetBaseControl() : nullptr;
}

// Maps a running time into one cycle: 2.5 with duration 2 is 1.25 cycles, fraction 0.25, so 0.5.
// Flooring brings negative times into range too: -0.5 is -0.25 cycles, fraction 0.75, so 1.5. The
// negated test catches NaN durations along with zero and negative ones.
float SkeletalAnimationPlayer::WrapTime(float time, float duration)
{
    if (!(duration > 0.0f))
        return 0.0f;
    const float cycles = time / duration;
    return (cycles - std::floor(cycles)) * duration;
}

int32_t SkeletalAnimationPlayer::FindBone(const char* name) const
{
    const kit::AnimatedSkeleton* shared = GetSharedSkeleton();
    return shared != nullptr ? shared->GetSkeleton().FindBoneByName(name) : -1;
}

AnimationPlayer* SkeletalAnimationPlayer::Clone()
{
    return new (std::nothrow) SkeletalAnimationPlayer(*m_pair);
}

float SkeletalAnimationPlayer::GetDuration() const
{
    const kit::AnimationControl* base = GetBaseControl();
    return base != nullptr ? base->GetDuration() : 0.0f;
}

void SkeletalAnimationPlayer::ResetMotion()
{
    m_motion = kit::QsTransform::Identity();
}

// Takes one of two paths: through the shared skeleton while the player has none of its own, else
// through its own with the partners' controls. Controls get wrapped times, but m_localTime runs on
// unwrapped, so a layer can tell that its source has passed its duration.
void SkeletalAnimationPlayer::Update(float dt)
{
    kit::AnimatedSkeleton* shared = GetSharedSkeleton();
    kit::AnimationControl* base = GetBaseControl();
    if (shared == nullptr || base == nullptr || m_pose == nullptr) {
        m_localTime += dt;
        return;
    }
    const float wrapped = WrapTime(m_localTime, GetDuration());
    if (m_ownSkeleton == nullptr) {
        // Other players on the binding use the same control, so its time is set anew each update.
        // The motion is read before the step moves that time on.
        base->SetLocalTime(wrapped);
        m_motion = shared->GetDeltaReferenceFrame(dt);
        shared->StepDeltaTime(dt);
        shared->SampleAndCombineAnimations(*m_pose);
    } else {
        // Zero, not identity, because the cross-fades add weighted motions to it.
        m_motion = kit::QsTransform::Zero();
        const bool syncing = m_syncCrossFades.GetSize() > 0;
        // The shared motion taken by the cross-fades starts from this player's time too.
        base->SetLocalTime(wrapped);
        RunSyncCrossFades(dt);
        RunControlTransitions();
        if (syncing)
            m_motion.NormalizeRotation();
        // The own control takes this player's time, transition partners take their own player's.
        // Sync cross-fade partners are left out, as their Update, called from RunSyncCrossFades,
        // sets their time.
        for (int32_t i = 0; i < m_controls.GetSize(); ++i) {
            const ControlRecord& record = m_controls[i];
            if (record.m_mode == ControlOwn) {
                record.m_control->SetLocalTime(wrapped);
            } else if (record.m_mode == ControlTransition && record.m_flag == 0) {
                record.m_control->SetLocalTime(
                    WrapTime(record.m_player->GetLocalTime(), record.m_player->GetDuration()));
            }
        }
        // Also true when the last cross-fade ended in this update; its blended motion then gives
        // way to the base control's own.
        if (m_syncCrossFades.GetSize() == 0) {
            base->SetLocalTime(wrapped);
            m_motion = shared->GetDeltaReferenceFrame(dt);
        }
        m_ownSkeleton->StepDeltaTime(dt);
        m_ownSkeleton->SampleAndCombineAnimations(*m_pose);
    }
    m_localTime += dt;
}

// Makes the private skeleton on first need and puts the base control in as the first record.
// AddControl calls back into this method, so m_ownSkeleton has to be set before it: the inner call
// then returns at once.
bool SkeletalAnimationPlayer::EnsureOwnSkeleton()
{
    if (m_ownSkeleton != nullptr)
        return true;
    kit::AnimatedSkeleton* shared = GetSharedSkeleton();
    if (shared == nullptr)
        return false;
    m_ownSkeleton = new (std::nothrow) kit::AnimatedSkeleton(shared->GetSkeleton());
    if (m_ownSkeleton == nullptr || !m_ownSkeleton->IsValid()) {
        delete m_ownSkeleton;
        m_ownSkeleton = nullptr;
        return false;
    }
    m_ownSkeleton->SetReferencePoseWeightThreshold(ReferencePoseWeightThreshold);
    AddControl(this, GetBaseControl(), ControlOwn);
    return true;
}

void SkeletalAnimationPlayer::AddControl(AnimationPlayer* player, kit::AnimationControl* control, int32_t mode)
{
    if (player == nullptr || control == nullptr || !EnsureOwnSkeleton())
        return;
    // Each player has at most one record: a partner's old one is replaced so that the new mode
    // applies, while this player's stays as it is.
    if (player != this) {
        RemoveControl(player);
    } else {
        for (int32_t i = 0; i < m_controls.GetSize(); ++i)
            if (m_controls[i].m_player == this)
                return;
    }
    ControlRecord record;
    record.m_player = player;
    record.m_control = control;
    record.m_mode = mode;
    // The skeleton gets the control only if the record was stored, because RemoveControl finds it
    // through the record.
    if (m_controls.Add(record))
        m_ownSkeleton->AddAnimationControl(control);
}

void SkeletalAnimationPlayer::RemoveControl(AnimationPlayer* player)
{
    // The player's own control stays in, so callers may pass both sides of a transition.
    if (player == nullptr || player == this)
        return;
    for (int32_t i = 0; i < m_controls.GetSize(); ++i) {
        if (m_controls[i].m_player == player) {
            if (m_ownSkeleton != nullptr)
                m_ownSkeleton->RemoveAnimationControl(m_controls[i].m_control);
            m_controls.RemoveAt(i);
            return;
        }
    }
}

// Writes weight a to all transform tracks of the control and, with alsoBase, weight b to the base
// tracks that drive the same bones. Base tracks of other bones keep their weights. When the
// control is the base itself b is not used, or it would overwrite a.
void SkeletalAnimationPlayer::SetTrackWeights(kit::AnimationControl* control, uint8_t a, bool alsoBase, uint8_t b)
{
    if (control == nullptr)
        return;
    kit::AnimationControl* base = GetBaseControl();
    const kit::AnimationBinding& binding = control->GetBinding();
    for (int32_t t = 0; t < binding.GetTransformTrackCount(); ++t) {
        control->SetTransformTrackWeight(t, a);
        if (!alsoBase || base == nullptr || base == control)
            continue;
        const int16_t bone = binding.GetTransformTrackBone(t);
        if (bone < 0)
            continue;
        const kit::AnimationBinding& baseBinding = base->GetBinding();
        for (int32_t bt = 0; bt < baseBinding.GetTransformTrackCount(); ++bt)
            if (baseBinding.GetTransformTrackBone(bt) == bone)
                base->SetTransformTrackWeight(bt, b);
    }
}

// Gives the partner as seen from this player, or the source when neither side is this player.
// OtherControl chooses by the same test, so the two answers belong together.
AnimationPlayer* SkeletalAnimationPlayer::OtherSide(const PlayerTransition& t) const
{
    return t.m_sourcePlayer == this ? t.m_destinationPlayer : t.m_sourcePlayer;
}

kit::AnimationControl* SkeletalAnimationPlayer::OtherControl(const PlayerTransition& t) const
{
    return t.m_sourcePlayer == this ? t.m_destinationControl : t.m_sourceControl;
}

// Hands the base control's track weights to the transition's other control, matched by bone
// because track numbers can differ between bindings. Bones that layers have taken from the base
// are thereby withheld from the cross-fade partner as well. Tracks without a counterpart in the
// base are left alone.
void SkeletalAnimationPlayer::CopyTrackWeights(const PlayerTransition& t)
{
    const kit::AnimationControl* from = GetBaseControl();
    kit::AnimationControl* to = t.m_sourceControl == from ? t.m_destinationControl : t.m_sourceControl;
    if (from == nullptr || to == nullptr || to == from)
        return;
    const kit::AnimationBinding& fromBinding = from->GetBinding();
    const kit::AnimationBinding& toBinding = to->GetBinding();
    for (int32_t track = 0; track < toBinding.GetTransformTrackCount(); ++track) {
        const int32_t source = fromBinding.FindTrackForBone(toBinding.GetTransformTrackBone(track));
        if (toBinding.GetTransformTrackBone(track) >= 0 && source >= 0)
            to->SetTransformTrackWeight(track, from->GetTransformTrackWeight(source));
    }
}

bool SkeletalAnimationPlayer::IsTransitionAttached(const PlayerTransition* transition) const
{
    PlayerTransition* key = const_cast<PlayerTransition*>(transition);
    return m_controlTransitions.FindFrom(0, key) >= 0 || m_poseLayers.FindFrom(0, key) >= 0;
}

// Resolves both controls, adds the partners' to the own skeleton and sets the starting weights.
// True means the transition is stored; on false the caller still holds it. Under a tree it is just
// recorded, with no control added and no weight changed.
bool SkeletalAnimationPlayer::AttachTransition(PlayerTransition* transition)
{
    if (transition == nullptr || IsTransitionAttached(transition))
        return false;
    PlayerTransition& t = *transition;
    t.m_sourceControl = BaseControlOf(t.m_sourcePlayer);
    t.m_destinationControl = BaseControlOf(t.m_destinationPlayer);
    if (IsDrivenByTree())
        return m_controlTransitions.Add(transition);
    if (t.m_kind == PlayerTransition::KindCrossFade) {
        if (t.m_sourceControl == nullptr || t.m_destinationControl == nullptr || !EnsureOwnSkeleton())
            return false;
        AddControl(t.m_sourcePlayer, t.m_sourceControl, ControlTransition);
        AddControl(t.m_destinationPlayer, t.m_destinationControl, ControlTransition);
        t.m_sourceControl->SetMasterWeight(t.m_sourceWeight);
        t.m_destinationControl->SetMasterWeight(t.m_destinationWeight);
        const bool destinationLarger =
            t.m_destinationControl->GetTransformTrackCount() > t.m_sourceControl->GetTransformTrackCount();
        kit::AnimationControl* larger = destinationLarger ? t.m_destinationControl : t.m_sourceControl;
        kit::AnimationControl* smaller = destinationLarger ? t.m_sourceControl : t.m_destinationControl;
        // The order matters when the base is the smaller one: with 60 tracks against the base's
        // 40, the first call zeroes the base tracks on shared bones and the second puts all 40
        // back to full. On equal counts the source is treated as the larger.
        SetTrackWeights(larger, kit::AnimationControl::FullTrackWeight, true, 0);
        SetTrackWeights(smaller, kit::AnimationControl::FullTrackWeight, false, 0);
    } else if (t.m_kind == PlayerTransition::KindLayer) {
        AnimationPlayer* side = OtherSide(t);
        kit::AnimationControl* control = OtherControl(t);
        if (side == nullptr || control == nullptr || !EnsureOwnSkeleton())
            return false;
        AddControl(side, control, ControlTransition);
        control->SetMasterWeight(side == t.m_sourcePlayer ? t.m_sourceWeight : t.m_destinationWeight);
        // The layer takes its bones over: full track weight for it, zero for the base tracks on
        // the same bones.
        SetTrackWeights(control, kit::AnimationControl::FullTrackWeight, true, 0);
    } else {
        return false;
    }
    // The base's track weights may just have changed, so the cross-fade partner is brought in line
    // with them.
    if (m_syncCrossFades.GetSize() > 0)
        CopyTrackWeights(*m_syncCrossFades[0]);
    // The owner flag also decides when the blending happens: control transitions act while
    // sampling, pose layers on the finished pose.
    return (t.m_playerOwns != 0 ? m_controlTransitions : m_poseLayers).Add(transition);
}

// Fills the gap with the last element, so order is not kept. A loop that removes while walking
// must run from the end down, where the moved element has already been visited. The transition may
// be deleted here, so references to it end with this call.
void SkeletalAnimationPlayer::DropFrom(Array<PlayerTransition*>& list, int32_t index)
{
    PlayerTransition* transition = list[index];
    list[index] = list[list.GetSize() - 1];
    list.RemoveAt(list.GetSize() - 1);
    if (transition->m_playerOwns != 0)
        delete transition;
}

bool SkeletalAnimationPlayer::DetachTransition(PlayerTransition* transition)
{
    Array<PlayerTransition*>* list = &m_controlTransitions;
    int32_t index = m_controlTransitions.FindFrom(0, transition);
    if (index < 0) {
        list = &m_poseLayers;
        index = m_poseLayers.FindFrom(0, transition);
    }
    if (index < 0)
        return false;
    // The controls go before DropFrom, which may delete the transition.
    RemoveControl(transition->m_sourcePlayer);
    RemoveControl(transition->m_destinationPlayer);
    DropFrom(*list, index);
    // Remaining control transitions still need their zeroed base tracks; after the last one the
    // base gets all its bones back.
    if (list == &m_controlTransitions && m_controlTransitions.GetSize() == 0 && GetBaseControl() != nullptr)
        GetBaseControl()->SetAllTransformTrackWeights(kit::AnimationControl::FullTrackWeight);
    return true;
}

void SkeletalAnimationPlayer::DetachAllTransitions()
{
    while (m_controlTransitions.GetSize() > 0)
        DetachTransition(m_controlTransitions[m_controlTransitions.GetSize() - 1]);
    while (m_poseLayers.GetSize() > 0)
        DetachTransition(m_poseLayers[m_poseLayers.GetSize() - 1]);
}

// Starts a cross-fade whose partner is advanced by this player and whose motions are mixed. Once
// added it is deleted by the player, whatever m_playerOwns says; on false it stays with the
// caller.
bool SkeletalAnimationPlayer::AddSyncCrossFade(PlayerTransition* transition)
{
    if (transition == nullptr)
        return false;
    PlayerTransition& t = *transition;
    t.m_sourceControl = BaseControlOf(t.m_sourcePlayer);
    t.m_destinationControl = BaseControlOf(t.m_destinationPlayer);
    AnimationPlayer* side = OtherSide(t);
    kit::AnimationControl* control = OtherControl(t);
    if (side == nullptr || control == nullptr || t.m_sourceControl == nullptr || t.m_destinationControl == nullptr ||
        !EnsureOwnSkeleton())
        return false;
    AddControl(side, control, ControlSyncCrossFade);
    t.m_sourceControl->SetMasterWeight(t.m_sourceWeight);
    t.m_destinationControl->SetMasterWeight(t.m_destinationWeight);
    if (m_controlTransitions.GetSize() > 0)
        CopyTrackWeights(t);
    if (!m_syncCrossFades.Add(transition)) {
        RemoveControl(side);
        return false;
    }
    return true;
}

// The partner's tracks go back to full, since CopyTrackWeights may have lowered them and the
// control belongs to the partner's binding.
void SkeletalAnimationPlayer::ClearSyncCrossFades()
{
    for (int32_t i = 0; i < m_syncCrossFades.GetSize(); ++i) {
        PlayerTransition* t = m_syncCrossFades[i];
        RemoveControl(OtherSide(*t));
        if (kit::AnimationControl* control = OtherControl(*t))
            control->SetAllTransformTrackWeights(kit::AnimationControl::FullTrackWeight);
        delete t;
    }
    m_syncCrossFades.Clear();
}

void SkeletalAnimationPlayer::AccumulateMotion(AnimationPlayer* player, float weight)
{
    if (SkeletalAnimationPlayer* skeletal = SkeletalAnimationPlayerAsSkeletal(player))
        m_motion.AddWeighted(skeletal->m_motion, weight);
}

// Moves each sync cross-fade one step and adds both sides' motion to m_motion, which Update has
// zeroed. The fade counts updates, not time: with the default step of 0.05 a source weight of 1
// goes to 0.95, then 0.90. Update must have set the base control's time first, because the shared
// motion is read from it.
void SkeletalAnimationPlayer::RunSyncCrossFades(float dt)
{
    kit::AnimatedSkeleton* shared = GetSharedSkeleton();
    for (int32_t i = 0; i < m_syncCrossFades.GetSize(); ++i) {
        PlayerTransition& t = *m_syncCrossFades[i];
        kit::AnimationControl& source = *t.m_sourceControl;
        kit::AnimationControl& destination = *t.m_destinationControl;
        const float a = Clamp01(source.GetMasterWeight() - t.m_step);
        const float b = 1.0f - a;
        source.SetMasterWeight(a);
        destination.SetMasterWeight(b);
        // Durations that are not positive give no ratio: both keep their own speed.
        const float sourceDuration = t.m_sourcePlayer->GetDuration();
        const float destinationDuration = t.m_destinationPlayer->GetDuration();
        float r = sourceDuration > 0.0f && destinationDuration > 0.0f ? destinationDuration / sourceDuration : 1.0f;
        if (r > 1.0f)
            r = 1.0f / r;
        source.SetPlaybackSpeed(b * r + a);
        destination.SetPlaybackSpeed((1.0f / r) * (1.0f - b) + b);
        if (t.m_sourcePlayer == this) {
            // The partner's Update makes its motion current and also advances its time. The test
            // keeps a transition from this player to itself from recursing without end.
            if (t.m_destinationPlayer != this)
                t.m_destinationPlayer->Update(dt);
            AccumulateMotion(t.m_destinationPlayer, b);
            m_motion.AddWeighted(shared->GetDeltaReferenceFrame(dt), a);
        } else {
            t.m_sourcePlayer->Update(dt);
            AccumulateMotion(t.m_sourcePlayer, a);
            m_motion.AddWeighted(shared->GetDeltaReferenceFrame(dt), b);
        }
        if (a < DoneWeight)
            t.m_active = 0;
    }
    // Walking down keeps the indices still to come valid after RemoveAt.
    for (int32_t i = m_syncCrossFades.GetSize() - 1; i >= 0; --i) {
        PlayerTransition* t = m_syncCrossFades[i];
        if (t->m_active != 0)
            continue;
        RemoveControl(OtherSide(*t));
        if (kit::AnimationControl* control = OtherControl(*t))
            control->SetAllTransformTrackWeights(kit::AnimationControl::FullTrackWeight);
        m_syncCrossFades.RemoveAt(i);
        delete t;
    }
}

// Turns a completed fade-in into a standing layer. The destination moves to the source side before
// this player takes its place; the other order would lose it. The transition stays active in this
// form.
void SkeletalAnimationPlayer::BecomeOverrideLayer(PlayerTransition& t)
{
    t.m_sourcePlayer = t.m_destinationPlayer;
    t.m_sourceControl = t.m_destinationControl;
    t.m_destinationPlayer = this;
    t.m_destinationControl = GetBaseControl();
    t.m_kind = PlayerTransition::KindLayer;
    t.m_mode = PlayerTransition::ModeOverride;
    t.m_sourceWeight = 1.0f;
    t.m_destinationWeight = 0.0f;
}

// Moves the fades one step per call. Fade-ins shift the two master weights, fading-out layers
// shift track weights between partner and base, and the other modes hold what was set before.
void SkeletalAnimationPlayer::RunControlTransitions()
{
    for (int32_t i = 0; i < m_controlTransitions.GetSize(); ++i) {
        PlayerTransition& t = *m_controlTransitions[i];
        if (t.m_active == 0)
            continue;
        if (t.m_mode == PlayerTransition::ModeFadeIn) {
            if (t.m_sourceControl == nullptr || t.m_destinationControl == nullptr)
                continue;
            const float b = Clamp01(t.m_destinationControl->GetMasterWeight() + t.m_step);
            t.m_sourceControl->SetMasterWeight(1.0f - b);
            t.m_destinationControl->SetMasterWeight(b);
            if (1.0f - b < DoneWeight)
                BecomeOverrideLayer(t);
        } else if (t.m_mode == PlayerTransition::ModeFadeOut && t.m_kind == PlayerTransition::KindLayer) {
            kit::AnimationControl* control = OtherControl(t);
            if (control == nullptr)
                continue;
            // Track 0 stands for all, as each step writes one value to every track. With step 0.05
            // the product 12.75 is cut to 12, so a weight of 255 goes to 243 while the base's
            // tracks get 12, and zero is reached on the 22nd update. A control without transform
            // tracks counts as 0 and finishes at once.
            const int32_t first = control->GetTransformTrackCount() > 0 ? control->GetTransformTrackWeight(0) : 0;
            int32_t d = first - static_cast<int32_t>(t.m_step * 255.0f);
            if (d < 0)
                d = 0;
            SetTrackWeights(control, static_cast<uint8_t>(d), true, static_cast<uint8_t>(255 - d));
            if (d == 0)
                t.m_active = 0;
        }
    }
    for (int32_t i = m_controlTransitions.GetSize() - 1; i >= 0; --i) {
        PlayerTransition& t = *m_controlTransitions[i];
        // A finished transition without m_removeWhenDone stays listed, but the loop above passes
        // over it.
        if (t.m_active != 0 || t.m_removeWhenDone == 0)
            continue;
        RemoveControl(OtherSide(t));
        DropFrom(m_controlTransitions, i);
    }
}

// Blends the source player's pose into this one, on just the bones its binding has tracks for. w
// is the share this player's pose keeps: 0 puts the source's bones in, 1 leaves this pose as it
// was. A missing pose, or a source that is this player, changes nothing.
void SkeletalAnimationPlayer::BlendLayer(const PlayerTransition& t, float w)
{
    SkeletalAnimationPlayer* source = SkeletalAnimationPlayerAsSkeletal(t.m_sourcePlayer);
    if (source == nullptr || source == this || source->m_pose == nullptr || m_pose == nullptr ||
        t.m_sourceControl == nullptr)
        return;
    const kit::QsTransform* from = source->m_pose->GetSyncedPoseLocalSpace();
    kit::QsTransform* to = m_pose->AccessSyncedPoseLocalSpace();
    const int32_t bones = MinBones(source->m_pose, m_pose);
    const kit::AnimationBinding& binding = t.m_sourceControl->GetBinding();
    for (int32_t track = 0; track < binding.GetTransformTrackCount(); ++track) {
        const int32_t bone = binding.GetTransformTrackBone(track);
        if (bone >= 0 && bone < bones)
            to[bone] = kit::QsTransform::Blend(from[bone], to[bone], w);
    }
}

// Lays the active layers over the finished pose in list order, so a later one can cover an earlier
// one. Fades move by LayerStep per call, not by dt, so calling this more often makes them run
// faster.
void SkeletalAnimationPlayer::ApplyPoseLayers()
{
    for (int32_t i = 0; i < m_poseLayers.GetSize(); ++i) {
        PlayerTransition& t = *m_poseLayers[i];
        if (t.m_active == 0)
            continue;
        switch (t.m_mode) {
        case PlayerTransition::ModeFadeIn:
            t.m_destinationWeight = Clamp01(t.m_destinationWeight + LayerStep);
            t.m_sourceWeight = 1.0f - t.m_destinationWeight;
            BlendLayer(t, t.m_destinationWeight);
            BlendLayer(t, 0.0f);
            if (t.m_sourceWeight <= DoneWeight)
                BecomeOverrideLayer(t);
            break;
        case PlayerTransition::ModeFadeOut: {
            float& weight = t.m_sourcePlayer == this ? t.m_destinationWeight : t.m_sourceWeight;
            weight -= LayerStep;
            if (weight > 1.0f)
                weight = 1.0f;
            // On the step that drops below zero nothing is blended, so the pose is this player's
            // own when the layer ends.
            if (weight >= 0.0f) {
                BlendLayer(t, 1.0f - weight);
            } else {
                weight = 0.0f;
                t.m_active = 0;
            }
            break;
        }
        case PlayerTransition::ModeOverride:
            BlendLayer(t, 0.0f);
            break;
        case PlayerTransition::ModeOverrideUntilSourceEnds:
            // Relies on the source's local time not being wrapped. Once it reaches the duration,
            // each call lowers the layer's weight and lets this pose back in.
            if (t.m_sourcePlayer != nullptr && t.m_sourcePlayer->GetLocalTime() < t.m_sourcePlayer->GetDuration()) {
                BlendLayer(t, 0.0f);
                break;
            }
            t.m_sourceWeight -= LayerStep;
            if (t.m_sourceWeight >= 0.0f)
                BlendLayer(t, 1.0f - t.m_sourceWeight);
            else
                t.m_active = 0;
            break;
        case PlayerTransition::ModeOverrideUntilSourceFadesOut: {
            AnimationPlayer* source = t.m_sourcePlayer;
            if (source == nullptr || !source->IsFadeOutNow()) {
                BlendLayer(t, 0.0f);
                break;
            }
            // Here the weight lives in the source player and is written back to it; the transition
            // keeps a copy.
            float weight = source->GetLayerWeight() - LayerStep;
            if (weight > 1.0f)
                weight = 1.0f;
            if (weight >= 0.0f) {
                BlendLayer(t, 1.0f - weight);
            } else {
                weight = 0.0f;
                t.m_active = 0;
            }
            t.m_sourceWeight = weight;
            source->SetLayerWeight(weight);
            break;
        }
        default:
            break;
        }
    }
    // A finished layer loses its control but stays listed until it is detached.
    for (int32_t i = 0; i < m_poseLayers.GetSize(); ++i) {
        const PlayerTransition& t = *m_poseLayers[i];
        if (t.m_active == 0 && t.m_removeWhenDone != 0)
            RemoveControl(OtherSide(t));
    }
}

// Writes the mix of two players into target, w being the share of b: 0.25 gives three quarters of
// a's motion and one quarter of b's. Bones beyond the smallest of the three poses are left alone.
// The target's own layers go on last, over the blended pose.
void SkeletalAnimationPlayer::BlendInto(SkeletalAnimationPlayer& a, SkeletalAnimationPlayer& target,
                                        SkeletalAnimationPlayer& b, float w)
{
    if (a.m_pose != nullptr && b.m_pose != nullptr && target.m_pose != nullptr) {
        const kit::QsTransform* first = a.m_pose->GetSyncedPoseLocalSpace();
        const kit::QsTransform* second = b.m_pose->GetSyncedPoseLocalSpace();
        int32_t bones = MinBones(a.m_pose, b.m_pose);
        if (target.m_pose->GetBoneCount() < bones)
            bones = target.m_pose->GetBoneCount();
        kit::QsTransform* out = target.m_pose->AccessSyncedPoseLocalSpace();
        kit::BlendPoses(bones, first, second, w, out);
    }
    // Summed in a local, so target may be a or b without its motion being overwritten before it is
    // read.
    kit::QsTransform motion = kit::QsTransform::Zero();
    motion.AddWeighted(a.m_motion, 1.0f - w);
    motion.AddWeighted(b.m_motion, w);
    motion.NormalizeRotation();
    target.m_motion = motion;
    target.ApplyPoseLayers();
}

// Takes over the source's pose and motion, then runs the target's layers. When both are the same
// player there is nothing to copy, but the layers still run.
void SkeletalAnimationPlayer::CopyPoseInto(SkeletalAnimationPlayer& target, SkeletalAnimationPlayer& source)
{
    if (&target != &source && target.m_pose != nullptr && source.m_pose != nullptr) {
        const kit::QsTransform* from = source.m_pose->GetSyncedPoseLocalSpace();
        const int32_t bones = MinBones(source.m_pose, target.m_pose);
        kit::QsTransform* to = target.m_pose->AccessSyncedPoseLocalSpace();
        for (int32_t i = 0; i < bones; ++i)
            to[i] = from[i];
    }
    target.m_motion = source.m_motion;
    target.ApplyPoseLayers();
}
