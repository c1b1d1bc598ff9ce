#pragma once

#include "anim/AnimationPlayer.h"
#include "core/Array.h"
#include "platform/anim/Math.h"

#include <cstdint>

struct AnimBinding;
struct PlayerTransition;

namespace platform {
class PackfileResource;
}

namespace platform::anim {
class AnimatedSkeleton;
class AnimationControl;
class Pose;
} // namespace platform::anim

// Plays one skeletal animation through its asset's runtime pair (the shared animated
// skeleton and the default control): wraps the local time by the duration, takes the
// frame's root motion, and runs the cross-fades: sync cross-fades that warp time, control
// transitions that fade controls in and out, and pose layers over the bones an animation
// animates.
class SkeletalAnimationPlayer final : public AnimationPlayer {
public:
    static constexpr float ReferencePoseWeightThreshold = 0.05f;
    static constexpr float LayerStep = 0.05f;
    static constexpr float DoneWeight = 0.00001f;
    static constexpr int32_t ControlListCapacity = 3;
    static constexpr int32_t TransitionListCapacity = 2;

    // The control modes of the own animated skeleton's records.
    enum ControlMode : int32_t {
        ControlOwn = 0,
        ControlSyncCrossFade = 1,
        ControlTransition = 2,
    };

    // A control added to the own animated skeleton, and whose it is.
    struct ControlRecord
    {
        AnimationPlayer* m_player = nullptr;
        platform::anim::AnimationControl* m_control = nullptr;
        int32_t m_mode = 0;
        // Set: a transition control keeps its own time instead of its player's.
        int32_t m_flag = 0;
    };

    // Fills the runtime pair from the packfile's animation container: the shared animated
    // skeleton over its first skeleton and the default control (unlimited cycles, time 0)
    // over its first binding. False, the pair left empty, when the packfile holds none.
    static bool CreateAnimationRuntime(AnimBinding& pair, const platform::PackfileResource& root);
    static void DestroyAnimationRuntime(AnimBinding& pair);

    // Over a runtime pair that outlives the player. A pair without runtime gives a player
    // with no bones and no duration.
    explicit SkeletalAnimationPlayer(const AnimBinding& pair);
    ~SkeletalAnimationPlayer() override;
    SkeletalAnimationPlayer(const SkeletalAnimationPlayer&) = delete;
    SkeletalAnimationPlayer& operator=(const SkeletalAnimationPlayer&) = delete;

    int32_t GetPlayerKind() const override { return KindSkeletal; }
    void Update(float dt) override;
    int32_t FindBone(const char* name) const override;
    AnimationPlayer* Clone() override;
    float GetDuration() const override;

    // False when the transition is attached already or its kind is not 1 or 2 (its controls
    // are filled all the same).
    bool AttachTransition(PlayerTransition* transition);
    // False when it is not attached. A transition the player owns is deleted.
    bool DetachTransition(PlayerTransition* transition);
    // In the control-transition or the pose-layer list.
    bool IsTransitionAttached(const PlayerTransition* transition) const;
    void DetachAllTransitions();
    // The player takes the transition (and deletes it when done). False, nothing kept,
    // when a side has no player or control.
    bool AddSyncCrossFade(PlayerTransition* transition);
    // Deletes every sync cross-fade.
    void ClearSyncCrossFades();

    // target = a blended with b by w (0 gives a, 1 gives b): local pose and frame motion;
    // then the target's pose layers.
    static void BlendInto(SkeletalAnimationPlayer& a, SkeletalAnimationPlayer& target, SkeletalAnimationPlayer& b,
                          float w);
    // target's local pose and frame motion = source's; then the target's pose layers.
    static void CopyPoseInto(SkeletalAnimationPlayer& target, SkeletalAnimationPlayer& source);

    // Frame motion = identity.
    void ResetMotion();
    // Adds a record for the player's control to the own animated skeleton (the player's
    // earlier record goes first).
    void AddControl(AnimationPlayer* player, platform::anim::AnimationControl* control, int32_t mode);
    // Removes the player's record and control; never this player's own.
    void RemoveControl(AnimationPlayer* player);
    // Every transform track of the control gets weight a; with alsoBase, every track of the
    // base control that drives the same bone gets weight b.
    void SetTrackWeights(platform::anim::AnimationControl* control, uint8_t a, bool alsoBase, uint8_t b);

    const AnimBinding& GetRuntimePair() const { return *m_pair; }
    // The runtime pair's default control, null without runtime.
    platform::anim::AnimationControl* GetBaseControl() const;
    // The local pose this player produced; null without runtime.
    platform::anim::Pose* GetPose() const { return m_pose; }
    // The root motion of the last update.
    const platform::anim::QsTransform& GetMotion() const { return m_motion; }
    platform::anim::QsTransform& AccessMotion() { return m_motion; }
    const platform::anim::AnimatedSkeleton* GetOwnAnimatedSkeleton() const { return m_ownSkeleton; }
    const Array<ControlRecord>& GetControlRecords() const { return m_controls; }
    const Array<PlayerTransition*>& GetControlTransitions() const { return m_controlTransitions; }
    const Array<PlayerTransition*>& GetSyncCrossFades() const { return m_syncCrossFades; }
    const Array<PlayerTransition*>& GetPoseLayers() const { return m_poseLayers; }

    // (t / d - floor(t / d)) x d; 0 for a duration that is not positive.
    static float WrapTime(float time, float duration);

private:
    platform::anim::AnimatedSkeleton* GetSharedSkeleton() const;
    static platform::anim::AnimationControl* BaseControlOf(AnimationPlayer* player);
    bool EnsureOwnSkeleton();
    // The transition's player that is not this one (the source when neither is).
    AnimationPlayer* OtherSide(const PlayerTransition& t) const;
    platform::anim::AnimationControl* OtherControl(const PlayerTransition& t) const;
    // Copies the base control's track weights onto the other control of t, bone by bone.
    void CopyTrackWeights(const PlayerTransition& t);
    void AccumulateMotion(AnimationPlayer* player, float weight);
    void RunSyncCrossFades(float dt);
    void RunControlTransitions();
    void ApplyPoseLayers();
    // For the bones of the source control's tracks: pose = blend(source's pose, pose, w).
    void BlendLayer(const PlayerTransition& t, float w);
    // Takes the transition out of the list (the last entry takes its place); deletes it
    // when the player owns it.
    void DropFrom(Array<PlayerTransition*>& list, int32_t index);
    void BecomeOverrideLayer(PlayerTransition& t);

    const AnimBinding* m_pair;
    platform::anim::QsTransform m_motion;
    float* m_poseBlock = nullptr;
    platform::anim::Pose* m_pose = nullptr;
    float* m_secondPoseBlock = nullptr;
    platform::anim::Pose* m_secondPose = nullptr;
    platform::anim::AnimatedSkeleton* m_ownSkeleton = nullptr;
    Array<ControlRecord> m_controls;
    Array<PlayerTransition*> m_controlTransitions;
    Array<PlayerTransition*> m_syncCrossFades;
    Array<PlayerTransition*> m_poseLayers;
};
