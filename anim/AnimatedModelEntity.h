#pragma once

#include "anim/AnimatedModelEntityData.h"
#include "anim/ModelEntity.h"
#include "engine/entity/EntityClass.h"

#include <cstdint>

class AnimTreeInstance;
class EventChannel;
struct SkeletonPose;

// The class channel of animated models, "AnimatedModelEntityChannel" under
// "ModelEntityChannel": the messages "Play", "Pause" and "Stop" (handled on the class
// channel), and the entity's "AnimTreeEnded" and "AnimTreeEvent".
class AnimatedModelEntityChannel {
public:
    static constexpr const char* Name = "AnimatedModelEntityChannel";
    static constexpr const char* TreeEndedEvent = "AnimTreeEnded";
    static constexpr const char* TreeEvent = "AnimTreeEvent";
    static constexpr uint32_t EventRecordSize = 256;

    static const ChannelDefinition* Instance();
};

// How one bone turns toward the look-at point.
struct AnimatedModelEntityLookAtIKDesc
{
    int32_t m_bone = -1;
    // The bone whose model-space rotation turns the limit axis, -1 for none.
    int32_t m_limitAxisRotateBone = -1;
    Vector m_forwardAxis = Vector(0.0f, 0.0f, 1.0f, 0.0f);
    Vector m_eyePosition = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    Vector m_limitAxis = Vector(0.0f, 0.0f, 1.0f, 0.0f);
    float m_limitAngle = 3.14159274f;
    // Left, right, up, down.
    float m_rangeLimits[4] = {};
    Vector m_upAxis = Vector(0.0f, 1.0f, 0.0f, 0.0f);

    void SetEyePosition(float x, float y, float z) { m_eyePosition = Vector(x, y, z, 0.0f); }
    void SetLimitAngle(float angle) { m_limitAngle = angle; }
    void SetRangeLimits(float left, float right, float up, float down);
};

// A model entity driven by one anim tree: each tick it advances the tree, blends its pose
// into the skeleton pose, turns the look-at bones, writes the skin matrices, moves by the
// tree's root motion and drives its physics bodies after the pose.
class AnimatedModelEntity : public ModelEntity {
public:
    static constexpr int32_t PhysicsRootBoneSize = 24;
    // Ticks on which the physics bodies are placed at once; from the next one on they are moved.
    static constexpr int32_t TeleportTicks = 4;
    // The look-at point turns by at most a quarter turn per second.
    static constexpr float LookAtTurnRate = 1.5707964f;
    static constexpr const char* YawBoneName = "Root_Yaw";
    static constexpr const char* PitchBoneName = "Root_Pitch";

    int32_t GetLightReceiverClass() const override { return ReceiverAnimatedModel; }

    AnimatedModelEntity();
    ~AnimatedModelEntity() override;

    // "JX.Data.Level.AnimatedModelEntityData". IsA: true for the animated-model and model
    // descriptors.
    VR_ENTITY_TYPE_MEMBERS();
    const ChannelDefinition* GetChannelDefinition() const override;

    void Tick(float dt) override;
    // The model's Initialize, the own record copy and the animation set-up.
    void Initialize(const EntityData& data) override;
    // The model's PostInitialize, then the tree when BeginAnimated and AnimTreeAsset are set.
    void PostInitialize(const EntityData* data) override;
    // Frees the tree instance, the skeleton pose and the look-at descriptors.
    int32_t Uninitialize() override;
    // The plain entity behaviour; PreTickPhysics stays as it is.
    void Enable(bool on) override;
    // Also swaps the pose buffers while a tree plays.
    void SyncFromPhysics() override;
    void SetAttachedTransform(const BoneAttachment& attachment) override;
    // Bone matrices of the current pose buffer (model space, or world space when world); a bone
    // outside the pose is the model's origin.
    Matrix GetBoneMatrix(const char* name, bool world) override;
    Matrix GetBoneMatrixByIndex(int32_t index, bool world) override;
    Matrix GetBoneLocalMatrix(const char* name, bool world) override;
    void SetBoneLocalMatrix(const char* name, const Matrix& matrix) override;

    // A new entity from this one's record with the next dynamic id and the same name (kept out
    // of the scene's lookup by name), initialised, enabled as asked and added to the scene;
    // its handle.
    virtual EntityHandle* CopyInstanceAndInit(bool enable, bool dynamic);
    // The model's Initialize from the own record and the animation set-up (the follow count
    // is kept).
    virtual void InitializeFromOwnData();
    // Called when the tree ends (reason 1 finished, 0 stopped); nothing here.
    virtual void OnAnimTreeEnded(int32_t reason) { (void)reason; }

    // Starts a tree. Nothing without a tree or a skinned model; with a tree running and
    // restart false it only resumes. firstValue >= 0 becomes the instance's start value.
    void PlayAnimTree(AssetHandle tree, int32_t firstValue, bool restart);
    // The "AnimTree" asset named (any case) on the entity with restart true; false when the
    // entity is not an animated model or there is no such asset.
    static bool PlayAnimation(EntityHandle* entity, const char* treeName, int32_t firstValue);
    // Queues "AnimTreeEnded" (when an instance exists), stops playing and calls
    // OnAnimTreeEnded.
    void EndAnimTree(int32_t reason);
    // The tree back to its beginning, the ragdoll to be aligned again, and playing.
    void ResetAnimTree();
    bool IsAnimTreePlaying() const { return m_playing != 0; }
    void Pause() { m_playing = 0; }
    void Unpause();
    // -1 without an instance.
    float GetAnimTreeDuration();
    float GetAnimTreeCurrentTime();
    // The tree's root motion between the two times.
    Matrix GetAnimTreeDeltaFrame(float fromTime, float toTime);

    // Named tree parameters. Getters give -1, false, -1.0 and null when no node knows the
    // name or there is no instance; the vector and matrix are written only by the tree.
    int32_t GetAnimTreeInt(const char* name);
    bool GetAnimTreeBool(const char* name);
    float GetAnimTreeFloat(const char* name);
    void GetAnimTreeVector(const char* name, Vector& out);
    void GetAnimTreeMatrix(const char* name, Matrix& out);
    const char* GetAnimTreeString(const char* name);
    // Each resumes the tree first.
    void SetAnimTreeInt(const char* name, int32_t value);
    void SetAnimTreeBool(const char* name, bool value);
    void SetAnimTreeFloat(const char* name, float value);
    void SetAnimTreeVector(const char* name, const Vector& value);
    void SetAnimTreeMatrix(const char* name, const Matrix& value);
    void SetAnimTreeString(const char* name, const char* value);

    // The bone in the proposed pose buffer times the proposed world matrix.
    Matrix GetProposedBoneMatrix(const char* name);
    // In the model's bones or the tree player's.
    bool HasBone(const char* name) const;
    // A physics body of that name that maps to a model bone.
    bool HasPhysicsBone(const char* name) const;
    // The name of the model bone mapped to the physics body, or null.
    const char* GetModelBoneName(const char* physicsBodyName) const;
    // At most 23 characters are kept.
    void SetPhysicsRootBone(const char* name);
    const char* GetPhysicsRootBone() const { return m_physicsRootBone; }

    // Look-at IK on "Root_Yaw" and "Root_Pitch".
    AnimatedModelEntityLookAtIKDesc* CreateLookAtIKDesc(const char* boneName);
    void EnableLookAtIK(const Vector& target);
    void DisableLookAtIK();
    // Moves the look-at point toward its goal and turns the bones; true when the point reached
    // the goal in this call, false also while look-at is not active.
    bool UpdateLookAtIK(float dt, bool commit);
    void SetLookAtIKLimitAxisRotateBoneIndex(AnimatedModelEntityLookAtIKDesc* descriptor, const char* boneName);

    // Queues the event on the channel with (handle, text, value); dropped when the deferred
    // buffer is full.
    static void PostAnimTreeEvent(EventChannel* channel, const char* eventName, EntityHandle* handle, const char* text,
                                  int32_t value);

    const AnimatedModelEntityData& GetAnimatedData() const { return m_animatedData; }
    AssetHandle GetAnimTreeAsset() const { return m_animTreeAsset; }
    SkeletonPose* GetSkeletonPose() const { return m_skeletonPose; }
    AnimTreeInstance* GetAnimTreeInstance() const { return m_instance; }
    int32_t GetPhysicsFollowCount() const { return m_followCount; }
    bool IsLookAtEnabled() const { return m_lookAtEnabled; }
    bool IsLookAtActive() const { return m_lookAtActive; }
    const Vector& GetLookAtPoint() const { return m_lookAtPoint; }
    AnimatedModelEntityLookAtIKDesc* GetYawDescriptor() const { return m_yawDescriptor; }
    AnimatedModelEntityLookAtIKDesc* GetPitchDescriptor() const { return m_pitchDescriptor; }

    // The class channel's messages, each with the entity's handle.
    static void OnPlayMessage(EntityHandle* handle);
    static void OnPauseMessage(EntityHandle* handle);
    static void OnStopMessage(EntityHandle* handle);

protected:
    AnimatedModelEntityData m_animatedData;

private:
    void SetUpAnimation();
    void ReleaseAnimation();
    // Bone index by name: the model's bones, then the tree player's; 0 when found nowhere.
    int32_t ResolveBone(const char* name) const;
    // A bone's transform in a pose buffer as a matrix (the identity for a bone the pose lacks).
    Matrix BoneModelMatrix(bool current, int32_t bone, bool world) const;
    void FollowWithPhysics(float dt);
    void DrawDebug() const;
    void SwapPoseBuffers();
    static void OnTreeEvent(const char* eventName, void* userData);

    AssetHandle m_animTreeAsset = nullptr;
    SkeletonPose* m_skeletonPose = nullptr;
    AnimTreeInstance* m_instance = nullptr;
    int32_t m_playing = 0;
    char m_physicsRootBone[PhysicsRootBoneSize] = {};
    int32_t m_followCount = 0;
    bool m_lookAtEnabled = false;
    bool m_lookAtActive = false;
    AnimatedModelEntityLookAtIKDesc* m_yawDescriptor = nullptr;
    AnimatedModelEntityLookAtIKDesc* m_pitchDescriptor = nullptr;
    Vector m_lookAtTarget = Vector(0.0f, 0.0f, 1.0f, 0.0f);
    Vector m_lookAtPoint = Vector(0.0f, 0.0f, 50.0f, 0.0f);
};
