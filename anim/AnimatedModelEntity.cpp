/*
 * Runs one animation tree on a skinned model and carries its result to skin, world placement and
 * physics. PlayAnimTree builds the tree instance and hands it to the skeleton pose. While
 * m_playing is set, Tick advances the tree, blends the pose, bends it for look-at, computes skin
 * matrices and proposes a new world matrix. SyncFromPhysics or SetAttachedTransform later swaps
 * the two pose buffers and commits that matrix, so pose and placement change together. Pausing and
 * stopping clear only m_playing; the instance stays until a restart or ReleaseAnimation.
 */
#include "anim/AnimatedModelEntity.h"

#include "anim/AnimTreeInstance.h"
#include "anim/AnimTreeMath.h"
#include "anim/AnimTreeNode.h"
#include "anim/AnimationPlayer.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "anim/SkeletonPose.h"
#include "core/DynamicEntityID.h"
#include "core/HeapScope.h"
#include "core/StringUtil.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/StaticConfig.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneManager.h"
#include "physics/PhysicsSystemObject.h"
#include "physics/RagdollPhysicsObject.h"
#include "platform/anim/Ik.h"
#include "platform/anim/Pose.h"
#include "render/ModelAsset.h"
#include "render/ModelRenderInstance.h"
#include "render/RenderCommands.h"

#include <algorithm>
#include <cmath>
#include <strings.h>
#include <utility>

namespace {

namespace kit = platform::anim;

// Radians, about 88.2 degrees, or 98% of a quarter turn. EnableLookAtIK uses it with both signs,
// as the up and down limits of the yaw bone.
constexpr float YawRangeUp = 1.5393804f;
// Radians, about 86.4 degrees, or 96% of a quarter turn; used with both signs as the left and
// right limits of the pitch bone.
constexpr float PitchRangeLeft = 1.5079645f;
// In model space, 50 units along the model's z axis. The look-at point starts here and eases back
// here once look-at is disabled.
const Vector RestLookAtPoint(0.0f, 0.0f, 50.0f, 0.0f);

// The type test comes before the static_cast, so a null handle, a handle without an entity and an
// entity of another class all give null.
AnimatedModelEntity* AnimatedModelOf(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    return entity != nullptr && entity->IsA(AnimatedModelEntity::TypeDescriptor())
        ? static_cast<AnimatedModelEntity*>(entity)
        : nullptr;
}

// Null for a missing instance, a missing player or a player of another kind; only the skeletal
// kind may be cast here.
SkeletalAnimationPlayer* SkeletalPlayerOf(const AnimTreeInstance* instance)
{
    AnimationPlayer* player = instance != nullptr ? instance->GetPlayer() : nullptr;
    return player != nullptr && player->GetPlayerKind() == AnimationPlayer::KindSkeletal
        ? static_cast<SkeletalAnimationPlayer*>(player)
        : nullptr;
}

// Called for its side effect: the class channel and its handlers then exist before any message is
// sent to them.
void SetUpChannel()
{
    AnimatedModelEntityChannel::Instance();
}

} // namespace

// The definition is kept in a function static that the builder's result is meant to fill. The
// parent channel's Instance() runs inside the builder, so the parent exists before this channel is
// made.
const ChannelDefinition* AnimatedModelEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition(Name, ModelEntityChannel::Instance());
        if (EventChannel* channel = definition->GetChannel()) {
            // The events are added before the handlers below subscribe to three of them by name.
            for (const char* name : {"Play", "Pause", "Stop", TreeEndedEvent, TreeEvent})
                channel->AddEvent(name);
            channel->Subscribe("Play", &AnimatedModelEntity::OnPlayMessage);
            channel->Subscribe("Pause", &AnimatedModelEntity::OnPauseMessage);
            channel->Subscribe("Stop", &AnimatedModelEntity::OnStopMessage);
        }
        return definition;
    });
}

// The index order is a contract with UpdateLookAtIK, which reads entries 0 to 3 back as left,
// right, up and down.
void AnimatedModelEntityLookAtIKDesc::SetRangeLimits(float left, float right, float up, float down)
{
    m_rangeLimits[0] = left;
    m_rangeLimits[1] = right;
    m_rangeLimits[2] = up;
    m_rangeLimits[3] = down;
}

AnimatedModelEntity::AnimatedModelEntity() = default;

AnimatedModelEntity::~AnimatedModelEntity()
{
    // After Uninitialize this finds only null pointers and has nothing left to free.
    ReleaseAnimation();
}

VR_ENTITY_CLASS(AnimatedModelEntity, AnimatedModelEntityData, AnimatedModelEntityData::TypeName, Engine, &SetUpChannel,
                ModelEntity)

const ChannelDefinition* AnimatedModelEntity::GetChannelDefinition() const
{
    return AnimatedModelEntityChannel::Instance();
}

// Life cycle.

void AnimatedModelEntity::Initialize(const EntityData& data)
{
    ModelEntity::Initialize(data);
    // A record of another type leaves m_animatedData as it was. The copy matters later:
    // InitializeFromOwnData and CopyInstanceAndInit work from it, not from the caller's data.
    if (const auto* record = dynamic_cast<const AnimatedModelEntityData*>(&data))
        m_animatedData = *record;
    // From zero, the physics bodies are again placed directly for the first follow ticks instead
    // of being swept from an old position.
    m_followCount = 0;
    SetUpAnimation();
}

// m_animatedData must be filled beforehand, as CopyInstanceAndInit does for a new copy.
void AnimatedModelEntity::InitializeFromOwnData()
{
    ModelEntity::Initialize(m_animatedData);
    SetUpAnimation();
}

// Must follow ModelEntity::Initialize, because it reads the render instance and its model.
// Releasing first lets an entity be initialised again without leaking the previous pose, tree or
// descriptors.
void AnimatedModelEntity::SetUpAnimation()
{
    ReleaseAnimation();
    if (m_renderInstance != nullptr && m_renderInstance->m_model != nullptr) {
        m_skeletonPose = new SkeletonPose();
        // When the pose cannot be built the pointer returns to null, the same state as an entity
        // without a model, and bone queries then fall back to the identity.
        if (!SkeletonPose::Init(*m_skeletonPose, m_renderInstance->m_model)) {
            delete m_skeletonPose;
            m_skeletonPose = nullptr;
        }
    }
    m_playing = 0;
    m_lookAtEnabled = false;
    m_lookAtActive = false;
    m_lookAtPoint = RestLookAtPoint;
    m_physicsRootBone[0] = '\0';
    SetFlag(FlagTicks, true);
}

// Each pointer is nulled after its delete, so the set-up, Uninitialize and the destructor can all
// call this in turn. Descriptors handed out by CreateLookAtIKDesc are owned here too, and callers'
// pointers to them end with this call.
void AnimatedModelEntity::ReleaseAnimation()
{
    if (m_instance != nullptr) {
        m_instance->Release();
        delete m_instance;
        m_instance = nullptr;
    }
    if (m_skeletonPose != nullptr) {
        SkeletonPose::ReleaseBuffers(*m_skeletonPose);
        delete m_skeletonPose;
        m_skeletonPose = nullptr;
    }
    delete m_yawDescriptor;
    m_yawDescriptor = nullptr;
    delete m_pitchDescriptor;
    m_pitchDescriptor = nullptr;
}

void AnimatedModelEntity::PostInitialize(const EntityData* data)
{
    ModelEntity::PostInitialize(data);
    const auto* record = dynamic_cast<const AnimatedModelEntityData*>(data);
    if (record != nullptr && record->m_beginAnimated != 0 && record->m_animTreeAsset != nullptr) {
        // Stored before the call because PlayAnimTree returns early for a model without a pose
        // palette; a later "Play" message still finds the asset.
        m_animTreeAsset = record->m_animTreeAsset;
        PlayAnimTree(record->m_animTreeAsset, 1, false);
    }
}

int32_t AnimatedModelEntity::Uninitialize()
{
    // The tree instance was given a pointer to the render instance's world matrix, so it goes
    // before the base class winds down.
    ReleaseAnimation();
    return ModelEntity::Uninitialize();
}

void AnimatedModelEntity::Enable(bool on)
{
    // Calls Entity directly and so bypasses ModelEntity in the chain.
    Entity::Enable(on);
}

// Transforms.

void AnimatedModelEntity::SwapPoseBuffers()
{
    // Only a playing tree blends a new pose each tick. Swapping while paused would make the model
    // alternate between its two last buffers.
    if (m_skeletonPose != nullptr && m_instance != nullptr && m_playing != 0)
        std::swap(m_skeletonPose->m_currentPose, m_skeletonPose->m_proposedPose);
}

void AnimatedModelEntity::SyncFromPhysics()
{
    // With physics enabled the body decides the placement, replacing what Tick proposed; otherwise
    // the proposed matrix is committed as it stands.
    if (IsPhysicsEnabled() && m_physicsComponent != nullptr)
        m_physicsComponent->GetWorldMatrix(m_proposedWorldMatrix);
    SwapPoseBuffers();
    CommitProposedWorldMatrix();
}

void AnimatedModelEntity::SetAttachedTransform(const BoneAttachment& attachment)
{
    // The attachment replaces any proposed placement, including the root motion from Tick; the
    // swap and commit then follow as in SyncFromPhysics.
    m_proposedWorldMatrix = ComputeAttachmentMatrix(attachment);
    SwapPoseBuffers();
    CommitProposedWorldMatrix();
}

// Bones.

int32_t AnimatedModelEntity::ResolveBone(const char* name) const
{
    if (name == nullptr)
        return 0;
    // The model's own bones win over the player's when both know the name.
    const int32_t bone = FindBoneIndex(name);
    if (bone >= 0)
        return bone;
    if (m_instance != nullptr && m_instance->GetPlayer() != nullptr) {
        const int32_t playerBone = m_instance->GetPlayer()->FindBone(name);
        if (playerBone >= 0)
            return playerBone;
    }
    // The result is never negative, which lets callers test only the upper bound. It also means an
    // unknown name cannot be told from bone 0 here; HasBone can tell them apart.
    return 0;
}

// The flag picks a matching pair: the current pose goes with the committed world matrix, the
// proposed pose with the proposed one. Mixing them would put a bone of one frame at the placement
// of another.
Matrix AnimatedModelEntity::BoneModelMatrix(bool current, int32_t bone, bool world) const
{
    kit::Pose* pose = nullptr;
    if (m_skeletonPose != nullptr)
        pose = current ? m_skeletonPose->m_currentPose : m_skeletonPose->m_proposedPose;
    // A bone the pose does not have sits at the model's origin.
    Matrix result = Matrix::Identity;
    if (pose != nullptr && bone >= 0 && bone < pose->GetBoneCount())
        result = anim_math::ToMatrix(pose->GetBoneModelSpace(bone));
    if (world) {
        Matrix placement;
        if (current)
            GetWorldMatrix(placement);
        else
            GetProposedWorldMatrix(placement);
        // The bone comes first and the placement second, so the bone's model-space transform is
        // carried into the world. For index -1 the identity remains and the result is the
        // placement alone.
        Matrix::Multiply(result, result, placement);
    }
    return result;
}

Matrix AnimatedModelEntity::GetBoneMatrix(const char* name, bool world)
{
    return BoneModelMatrix(true, ResolveBone(name), world);
}

Matrix AnimatedModelEntity::GetBoneMatrixByIndex(int32_t index, bool world)
{
    return BoneModelMatrix(true, index, world);
}

Matrix AnimatedModelEntity::GetProposedBoneMatrix(const char* name)
{
    return BoneModelMatrix(false, ResolveBone(name), true);
}

Matrix AnimatedModelEntity::GetBoneLocalMatrix(const char* name, bool world)
{
    kit::Pose* pose = m_skeletonPose != nullptr ? m_skeletonPose->m_currentPose : nullptr;
    const int32_t bone = ResolveBone(name);
    // No test for a negative index is needed, since ResolveBone gives 0 at the least.
    if (pose == nullptr || bone >= pose->GetBoneCount())
        return Matrix::Identity;
    Matrix result = anim_math::ToMatrix(pose->GetBoneLocalSpace(bone));
    if (world) {
        Matrix placement;
        Matrix::Multiply(result, result, GetWorldMatrix(placement));
    }
    return result;
}

// Writes into the current buffer only. An unknown name resolves to bone 0 and so changes that
// bone.
void AnimatedModelEntity::SetBoneLocalMatrix(const char* name, const Matrix& matrix)
{
    kit::Pose* pose = m_skeletonPose != nullptr ? m_skeletonPose->m_currentPose : nullptr;
    const int32_t bone = ResolveBone(name);
    if (pose == nullptr || bone >= pose->GetBoneCount())
        return;
    pose->AccessBoneLocalSpace(bone) = anim_math::FromMatrix(matrix);
}

// Searches the same two places as ResolveBone but reports a miss instead of falling back to bone
// 0.
bool AnimatedModelEntity::HasBone(const char* name) const
{
    if (name == nullptr)
        return false;
    if (FindBoneIndex(name) >= 0)
        return true;
    return m_instance != nullptr && m_instance->GetPlayer() != nullptr && m_instance->GetPlayer()->FindBone(name) >= 0;
}

// Both lookups must succeed: a body can exist without being mapped to a bone of the model.
bool AnimatedModelEntity::HasPhysicsBone(const char* name) const
{
    return m_physicsComponent != nullptr && name != nullptr && m_physicsComponent->FindBodyIndexByName(name) >= 0 &&
        m_physicsComponent->GetMappedBoneIndex(name) >= 0;
}

const char* AnimatedModelEntity::GetModelBoneName(const char* physicsBodyName) const
{
    if (m_physicsComponent == nullptr || physicsBodyName == nullptr || m_renderInstance == nullptr)
        return nullptr;
    const int32_t bone = m_physicsComponent->GetMappedBoneIndex(physicsBodyName);
    const ModelAsset* model = ModelAsset::Find(m_renderInstance->m_model);
    // The sign is tested before the cast to unsigned, so an unmapped body (a negative index) ends
    // here and never indexes the bone table.
    if (model == nullptr || bone < 0 || static_cast<uint32_t>(bone) >= model->GetBoneCount())
        return nullptr;
    return reinterpret_cast<const ModelBoneRecord*>(model->GetBones())[bone].m_name;
}

void AnimatedModelEntity::SetPhysicsRootBone(const char* name)
{
    // Null is stored as an empty name, which makes FollowWithPhysics place the bodies by the
    // entity's matrix alone.
    StringCopy(m_physicsRootBone, name != nullptr ? name : "", sizeof(m_physicsRootBone));
}

// The tree.

void AnimatedModelEntity::PlayAnimTree(AssetHandle tree, int32_t firstValue, bool restart)
{
    // Nothing has changed yet at this point, so a refused call leaves a running tree playing as
    // before.
    if (tree == nullptr || m_renderInstance == nullptr || m_renderInstance->m_posePalette == nullptr)
        return;
    if (m_instance != nullptr) {
        // Here both the tree and firstValue arguments are ignored: the existing instance carries
        // on from where it stood, even if another asset was passed.
        if (!restart) {
            m_playing = 1;
            return;
        }
        m_instance->Release();
        delete m_instance;
        m_instance = nullptr;
    }
    // Remembered for the "Play" message, and as the sign to FollowWithPhysics that this entity is
    // animated.
    m_animTreeAsset = tree;
    m_playing = 1;
    m_instance = new AnimTreeInstance();
    AnimTreeParameters parameters;
    parameters.m_ownerMatrix = m_renderInstance->GetWorldMatrixPointer();
    parameters.m_eventCallback = &AnimatedModelEntity::OnTreeEvent;
    // The instance keeps a raw pointer to this entity for its callback, so it must not outlive the
    // entity; ReleaseAnimation sees to that.
    parameters.m_eventUserData = this;
    parameters.m_asset = tree;
    parameters.m_ownerHandle = GetOwnHandle();
    m_instance->Instantiate(parameters);
    // A negative value leaves the instance's start value untouched.
    if (firstValue >= 0)
        m_instance->SetStartValue(firstValue);
    m_instance->SetBlendWeight(1.0f);
    if (m_skeletonPose != nullptr) {
        // Clearing first leaves the new instance as the only one in the pose; after a restart the
        // list could still name the deleted one.
        SkeletonPose::ClearInstances(*m_skeletonPose);
        SkeletonPose::AddInstance(*m_skeletonPose, m_instance);
    }
    if (m_ragdoll != nullptr)
        m_ragdoll->SetFollowing(false);
}

bool AnimatedModelEntity::PlayAnimation(EntityHandle* entity, const char* treeName, int32_t firstValue)
{
    AnimatedModelEntity* model = AnimatedModelOf(entity);
    if (model == nullptr || treeName == nullptr)
        return false;
    const AssetHandle tree = AssetDatabase::Instance().FindAsset(treeName, AssetTypeTable::TypeAnimTree);
    if (tree == nullptr)
        return false;
    // Restarting means the named tree replaces whatever is playing, unlike the "Play" message.
    model->PlayAnimTree(tree, firstValue, true);
    return true;
}

// The instance is kept, so a later Play or Unpause continues it rather than building a new one.
// Without an instance no event is queued, but the flag and the hook are still handled.
void AnimatedModelEntity::EndAnimTree(int32_t reason)
{
    if (m_instance != nullptr)
        PostAnimTreeEvent(GetChannel(), AnimatedModelEntityChannel::TreeEndedEvent, GetOwnHandle(),
                          m_instance->GetName(), reason);
    m_playing = 0;
    if (m_ragdoll != nullptr)
        m_ragdoll->SetFollowing(false);
    // Called last, so an override can start another tree here without its m_playing being cleared
    // again.
    OnAnimTreeEnded(reason);
}

void AnimatedModelEntity::PostAnimTreeEvent(EventChannel* channel, const char* eventName, EntityHandle* handle,
                                            const char* text, int32_t value)
{
    if (channel == nullptr || eventName == nullptr)
        return;
    HeapScope scope("Engine");
    void* payload = channel->QueueEvent(eventName, AnimatedModelEntityChannel::EventRecordSize);
    // No record was obtained, so there is nothing to fill and the commit must not run.
    if (payload == nullptr)
        return;
    EventArgsWriter writer(payload, AnimatedModelEntityChannel::EventRecordSize);
    // The packing order of handle, text and value is the layout receivers must read back.
    EventArgs::PackPointer(writer, handle);
    EventArgs::PackString(writer, text != nullptr ? text : "");
    EventArgs::PackInt(writer, value);
    // Committed only once all three arguments are in the record.
    EventSystem::Instance().CommitQueuedEvent();
}

void AnimatedModelEntity::OnTreeEvent(const char* eventName, void* userData)
{
    auto* self = static_cast<AnimatedModelEntity*>(userData);
    if (self == nullptr || eventName == nullptr)
        return;
    // Only the first five letters are compared, in any case, so "pause" and "PauseHere" both
    // match. Tick tests m_playing once at its start, so a pause raised during Advance takes hold
    // on the next tick.
    if (strncasecmp(eventName, "Pause", 5) == 0)
        self->m_playing = 0;
    // Every named event is forwarded, the pausing ones included.
    if (EventChannel* channel = self->GetChannel())
        channel->SendEventEntityString(AnimatedModelEntityChannel::TreeEvent, self->GetOwnHandle(), eventName);
}

void AnimatedModelEntity::OnPlayMessage(EntityHandle* handle)
{
    // Without restart, a paused or stopped tree resumes where it was; only an entity with no
    // instance builds one, with start value 1.
    if (AnimatedModelEntity* model = AnimatedModelOf(handle))
        model->PlayAnimTree(model->m_animTreeAsset, 1, false);
}

void AnimatedModelEntity::OnPauseMessage(EntityHandle* handle)
{
    // Only the flag changes: no "AnimTreeEnded" is queued and the pose stays as it is.
    if (AnimatedModelEntity* model = AnimatedModelOf(handle))
        model->m_playing = 0;
}

void AnimatedModelEntity::OnStopMessage(EntityHandle* handle)
{
    if (AnimatedModelEntity* model = AnimatedModelOf(handle))
        model->EndAnimTree(0);
}

void AnimatedModelEntity::ResetAnimTree()
{
    if (m_instance != nullptr)
        m_instance->Reset();
    // The ragdoll snaps to the animated pose again on its next update.
    if (m_ragdoll != nullptr)
        m_ragdoll->SetFollowing(false);
    // Set even without an instance, unlike Unpause, which needs one.
    m_playing = 1;
}

void AnimatedModelEntity::Unpause()
{
    if (m_instance != nullptr)
        m_playing = 1;
}

float AnimatedModelEntity::GetAnimTreeDuration()
{
    AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr;
    return root != nullptr ? root->GetDuration() : -1.0f;
}

float AnimatedModelEntity::GetAnimTreeCurrentTime()
{
    AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr;
    return root != nullptr ? root->GetCurrentTime() : -1.0f;
}

Matrix AnimatedModelEntity::GetAnimTreeDeltaFrame(float fromTime, float toTime)
{
    AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr;
    // No tree means no motion, so the identity can be multiplied in without effect.
    if (root == nullptr)
        return Matrix::Identity;
    AnimTreeTransform delta;
    root->GetMotionDelta(fromTime, toTime, delta);
    return anim_math::ToMatrix(delta);
}

// Named parameters.

int32_t AnimatedModelEntity::GetAnimTreeInt(const char* name)
{
    // The value set here is what the caller gets when no node writes to it; the node's own success
    // result is not passed on.
    int32_t value = -1;
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->GetInt(name, value);
    return value;
}

bool AnimatedModelEntity::GetAnimTreeBool(const char* name)
{
    // Booleans are read through the integer lookup. The default is 0 rather than -1, because -1
    // would turn into true for an unknown name.
    int32_t value = 0;
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->GetInt(name, value);
    return value != 0;
}

float AnimatedModelEntity::GetAnimTreeFloat(const char* name)
{
    float value = -1.0f;
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->GetFloat(name, value);
    return value;
}

void AnimatedModelEntity::GetAnimTreeVector(const char* name, Vector& out)
{
    // Without a tree the caller's vector is left untouched, so it should hold a usable default
    // beforehand.
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->GetVector(name, out);
}

void AnimatedModelEntity::GetAnimTreeMatrix(const char* name, Matrix& out)
{
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->GetMatrix(name, out);
}

const char* AnimatedModelEntity::GetAnimTreeString(const char* name)
{
    const char* value = nullptr;
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->GetString(name, value);
    return value;
}

void AnimatedModelEntity::SetAnimTreeInt(const char* name, int32_t value)
{
    // Set before the tree is looked up, so even a name no node knows resumes a paused tree.
    m_playing = 1;
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->SetInt(name, value);
}

void AnimatedModelEntity::SetAnimTreeBool(const char* name, bool value)
{
    // Boolean values live in the tree as integers 0 and 1, so they share the integer path and its
    // resuming effect.
    SetAnimTreeInt(name, value ? 1 : 0);
}

void AnimatedModelEntity::SetAnimTreeFloat(const char* name, float value)
{
    m_playing = 1;
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->SetFloat(name, value);
}

void AnimatedModelEntity::SetAnimTreeVector(const char* name, const Vector& value)
{
    m_playing = 1;
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->SetVector(name, value);
}

void AnimatedModelEntity::SetAnimTreeMatrix(const char* name, const Matrix& value)
{
    m_playing = 1;
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->SetMatrix(name, &value);
}

void AnimatedModelEntity::SetAnimTreeString(const char* name, const char* value)
{
    m_playing = 1;
    if (AnimTreeNode* root = m_instance != nullptr ? m_instance->GetRoot() : nullptr)
        root->SetString(name, value);
}

// The tick.

void AnimatedModelEntity::Tick(float dt)
{
    // The order inside matters: advance, blend, look-at, skin matrices, then root motion. Each
    // step uses what the one before it produced.
    if (m_playing != 0) {
        int32_t looped = 0;
        // With no instance the value 1 stands for still running, so no end is raised for a tree
        // that does not exist.
        const int32_t running = m_instance != nullptr ? m_instance->Advance(looped, dt) : 1;
        if (m_skeletonPose != nullptr)
            SkeletonPose::BlendPoses(*m_skeletonPose);
        // After the blend, which would overwrite the turned bones, and before the skin matrices,
        // which would otherwise miss them.
        if (m_lookAtActive)
            UpdateLookAtIK(dt, true);
        ComputeSkinMatrices(m_skeletonPose);
        Matrix motion = Matrix::Identity;
        if (m_instance != nullptr)
            m_instance->GetMotionMatrix(motion);
        // The player's motion has just been read; clearing it keeps the same movement from being
        // applied again next tick.
        if (SkeletalAnimationPlayer* player = SkeletalPlayerOf(m_instance))
            player->ResetMotion();
        Matrix world;
        // The motion goes first, so it is taken in the entity's own frame: a step forward follows
        // the way the entity faces.
        Matrix::Multiply(world, motion, GetWorldMatrix(world));
        SetProposedWorldMatrix(world);
        // Handled after the pose and motion are written, so the tree's last frame is still shown.
        // Reason 1 tells it from a stop, which passes 0.
        if (running == 0)
            EndAnimTree(1);
    } else if (m_lookAtActive) {
        // With the tree paused, look-at still turns the bones of the standing pose, and the skin
        // matrices are recomputed to show it.
        UpdateLookAtIK(dt, true);
        ComputeSkinMatrices(m_skeletonPose);
    }
    // Last, because the bodies follow the world matrix and pose this tick has just worked out.
    FollowWithPhysics(dt);
    DrawDebug();
}

void AnimatedModelEntity::FollowWithPhysics(float dt)
{
    (void)dt;
    // A static model that was never given a tree has no need to drive its bodies. An animated one
    // always passes, whatever its render type.
    if (m_animTreeAsset == nullptr &&
        (m_renderInstance == nullptr || m_renderInstance->m_renderType == ModelEntityData::RenderStatic))
        return;
    Matrix target = m_proposedWorldMatrix;
    if (m_physicsRootBone[0] != '\0') {
        const Matrix bone = GetBoneMatrix(m_physicsRootBone, false);
        // The root bone is taken in model space and then placed by the proposed matrix, so the
        // bodies follow that bone rather than the entity's origin.
        Matrix::Multiply(target, bone, target);
    }
    if (m_ragdoll != nullptr) {
        if (m_skeletonPose != nullptr && m_skeletonPose->m_proposedPose != nullptr)
            SkeletonPose::DriveRagdoll(*m_ragdoll, *m_skeletonPose->m_proposedPose, target);
    } else if (m_physicsSystem != nullptr) {
        // The first ticks place the bodies at once; from then on they are keyframed.
        if (m_followCount < TeleportTicks)
            m_physicsSystem->SetWorldMatrix(target);
        else
            m_physicsSystem->SetKeyframedTransform(target);
        // With TeleportTicks at 4, counts 0 to 3 place the bodies and the fifth call is the first
        // keyframed one. Ragdoll updates do not count.
        ++m_followCount;
    }
}

void AnimatedModelEntity::DrawDebug() const
{
    // The table's handles live as long as the process; found once, not by name every tick.
    static const RegistryHandle* const s_axes = StaticConfig::Find("AnimatedModelEntity", "RenderMatrix");
    static const RegistryHandle* const s_box = StaticConfig::Find("AnimatedModelEntity", "RenderBoundingBox");
    if (s_axes != nullptr && s_axes->GetBool()) {
        Matrix world;
        RenderCommands::DrawAxes(GetWorldMatrix(world), 8.0f);
    }
    if (s_box != nullptr && s_box->GetBool() && m_renderInstance != nullptr) {
        RenderCommands::SetColor(255, 255, 255, 255);
        // Drawn with the proposed matrix, while the axes above use the committed one, so the two
        // can differ during a move.
        RenderCommands::DrawWireBox(m_renderInstance->m_localBounds.m_centre,
                                    m_renderInstance->m_localBounds.m_halfExtents, m_proposedWorldMatrix);
    }
}

// Copies.

EntityHandle* AnimatedModelEntity::CopyInstanceAndInit(bool enable, bool dynamic)
{
    // Only the data record is copied. The pose, tree instance and descriptors are owned by
    // pointer, so the copy builds its own through the normal set-up.
    auto* copy = new AnimatedModelEntity();
    copy->m_animatedData = m_animatedData;
    // The id must change before the handle is registered under it, or the copy would claim the
    // original's id.
    DynamicEntityID::MakeDynamic(copy->m_animatedData.m_id);
    // The copy keeps the name but stays out of the scene's lookup by name.
    copy->m_animatedData.m_lookupFlag = 0;
    copy->InitializeFromOwnData();
    copy->PostInitialize(&copy->m_animatedData);
    copy->Enable(enable);
    // Applied after initialisation, so it overrides the render type that the set-up chose.
    if (dynamic && copy->m_renderInstance != nullptr)
        copy->m_renderInstance->m_renderType = ModelEntityData::RenderDynamic;
    EntityHandle* handle = EntityHandle::Register(copy, copy->m_animatedData.m_id);
    SceneManager::Instance().AddEntity(handle);
    return handle;
}

// Look-at.

AnimatedModelEntityLookAtIKDesc* AnimatedModelEntity::CreateLookAtIKDesc(const char* boneName)
{
    const int32_t bone = FindBoneIndex(boneName);
    if (bone < 0)
        return nullptr;
    // The first call fills the yaw slot and the second the pitch slot, whatever bone is named; a
    // third gets null. The range limits of a new descriptor start at zero, so the caller sets
    // them.
    AnimatedModelEntityLookAtIKDesc** slot = m_yawDescriptor == nullptr ? &m_yawDescriptor
        : m_pitchDescriptor == nullptr                                  ? &m_pitchDescriptor
                                                                        : nullptr;
    if (slot == nullptr)
        return nullptr;
    *slot = new AnimatedModelEntityLookAtIKDesc();
    (*slot)->m_bone = bone;
    return *slot;
}

void AnimatedModelEntity::EnableLookAtIK(const Vector& target)
{
    m_lookAtEnabled = true;
    m_lookAtActive = true;
    m_lookAtTarget = target;
    // A model without the bone gets no descriptor for it: the solver has nothing to turn.
    const int32_t yaw = FindBoneIndex(YawBoneName);
    const int32_t pitch = FindBoneIndex(PitchBoneName);
    // An existing descriptor is kept with its own limits, so calling again merely moves the
    // target, and bones chosen through CreateLookAtIKDesc stay in use.
    if (m_yawDescriptor == nullptr && yaw >= 0) {
        m_yawDescriptor = new AnimatedModelEntityLookAtIKDesc();
        m_yawDescriptor->m_bone = yaw;
        m_yawDescriptor->SetRangeLimits(0.0f, 0.0f, YawRangeUp, -YawRangeUp);
    }
    if (m_pitchDescriptor == nullptr && pitch >= 0) {
        m_pitchDescriptor = new AnimatedModelEntityLookAtIKDesc();
        m_pitchDescriptor->m_bone = pitch;
        // Ties the pitch limit to the yaw bone, so the allowed range turns along with it. Without
        // a yaw bone this is -1 and the axis stays unrotated.
        m_pitchDescriptor->m_limitAxisRotateBone = yaw;
        m_pitchDescriptor->SetRangeLimits(PitchRangeLeft, -PitchRangeLeft, 0.0f, 0.0f);
    }
}

void AnimatedModelEntity::DisableLookAtIK()
{
    // m_lookAtActive stays set on purpose of the ease-out: UpdateLookAtIK moves the point back to
    // rest and clears the flag on arrival.
    m_lookAtEnabled = false;
    m_lookAtTarget = Vector(0.0f, 0.0f, 1.0f, 0.0f);
}

void AnimatedModelEntity::SetLookAtIKLimitAxisRotateBoneIndex(AnimatedModelEntityLookAtIKDesc* descriptor,
                                                              const char* boneName)
{
    if (descriptor != nullptr)
        descriptor->m_limitAxisRotateBone = FindBoneIndex(boneName);
}

// Works in model space on one shared point, then solves each descriptor toward it. With commit
// false the bones still turn to the new point, but m_lookAtPoint is not moved.
bool AnimatedModelEntity::UpdateLookAtIK(float dt, bool commit)
{
    if (!m_lookAtActive)
        return false;
    Matrix world;
    GetProposedWorldMatrix(world);
    Vector goal = RestLookAtPoint;
    if (m_lookAtEnabled) {
        Matrix inverse;
        // The target is a world position while the point is in model space. For an unrotated
        // entity at (10, 0, 0), a target at (10, 0, 50) becomes the goal (0, 0, 50). InvertRigid
        // expects rotation and translation only.
        Matrix::InvertRigid(inverse, world);
        goal = Matrix::TransformPoint(inverse, m_lookAtTarget);
    }
    const Vector& current = m_lookAtPoint;
    const float lengths = current.Length() * goal.Length();
    // A zero-length vector has no direction, so the angle counts as 0 and the goal is taken at
    // once. The clamp keeps rounding from pushing the value outside the range of acos.
    const float cosine = lengths > 0.0f ? std::clamp(Vector::Dot(goal, current) / lengths, -1.0f, 1.0f) : 1.0f;
    const float angle = std::acos(cosine);
    const float step = dt * LookAtTurnRate;
    Vector point = goal;
    bool reached = false;
    if (angle > step) {
        // With dt 0.1 the step is about 0.157; for an angle of 0.785 the point moves a fifth of
        // the way. The blend is linear, so the turn only approximates the step. The division needs
        // no zero test, as angle is above step.
        point = Vector::Lerp(current, goal, step / angle);
        point.w = current.w + (goal.w - current.w) * (step / angle);
    } else {
        // While enabled, look-at stays active after arrival to keep tracking; once disabled,
        // reaching the rest point switches it off.
        m_lookAtActive = m_lookAtEnabled;
        reached = true;
    }
    if (commit)
        m_lookAtPoint = point;

    kit::Pose* pose = m_skeletonPose != nullptr ? m_skeletonPose->m_currentPose : nullptr;
    if (pose == nullptr)
        return reached;
    // Yaw comes before pitch, since the pitch limit axis is turned by the yaw bone's rotation and
    // should see it already solved.
    for (const AnimatedModelEntityLookAtIKDesc* descriptor : {m_yawDescriptor, m_pitchDescriptor}) {
        // Skips an empty slot or a bone outside this pose; the other descriptor is still solved.
        if (descriptor == nullptr || descriptor->m_bone < 0 || descriptor->m_bone >= pose->GetBoneCount())
            continue;
        kit::LookAtIkSetup setup;
        setup.m_fwdLS = anim_math::ToKit(descriptor->m_forwardAxis);
        setup.m_eyePositionLS = anim_math::ToKit(descriptor->m_eyePosition);
        setup.m_limitAxisMS = anim_math::ToKit(descriptor->m_limitAxis);
        const int32_t rotateBone = descriptor->m_limitAxisRotateBone;
        if (rotateBone >= 0 && rotateBone < pose->GetBoneCount())
            setup.m_limitAxisMS = kit::Rotate(pose->GetBoneModelSpace(rotateBone).m_rotation, setup.m_limitAxisMS);
        setup.m_limitAngle = descriptor->m_limitAngle;
        kit::LookAtIkRangeLimits limits;
        limits.m_limitAngleLeft = descriptor->m_rangeLimits[0];
        limits.m_limitAngleRight = descriptor->m_rangeLimits[1];
        limits.m_limitAngleUp = descriptor->m_rangeLimits[2];
        limits.m_limitAngleDown = descriptor->m_rangeLimits[3];
        limits.m_upAxisLS = anim_math::ToKit(descriptor->m_upAxis);
        // Changes the bone in place in model space and asks for propagation, so that the bones
        // below it move along.
        kit::QsTransform& bone = pose->AccessBoneModelSpace(descriptor->m_bone, kit::Pose::Propagate::Yes);
        kit::LookAtIk::Solve(setup, anim_math::ToKit(point), 1.0f, bone, &limits);
        // Removes the drift the solve may leave, keeping the stored rotation at unit length.
        bone.NormalizeRotation();
    }
    return reached;
}
