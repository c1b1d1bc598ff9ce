/*
 * Gives the character its animation tree interface, addressed by slot number. A tree is registered
 * in a slot, then started and stopped there, while named values are written to and read from its
 * root node. AnimTreeRoot is the common gate for those values: an empty or out-of-range slot gives
 * null, which turns writes into no-ops and reads into defaults. Bone queries use the current pose
 * first and can fall back to the trees or to the root bone.
 */
#include "characters/CharacterEntity.h"

#include "anim/AnimTreeInstance.h"
#include "anim/AnimTreeMath.h"
#include "anim/AnimTreeValueNodes.h"
#include "anim/AnimationPlayer.h"
#include "anim/SkeletonPose.h"
#include "core/HeapScope.h"
#include "platform/anim/Pose.h"
#include "render/ModelRenderInstance.h"

namespace {

// The context pointer must be the CharacterEntity that RegisterAnimTree passed as this, because
// the cast from void* is unchecked.
void ForwardAnimTreeEvent(const char* eventName, void* character)
{
    static_cast<CharacterEntity*>(character)->OnAnimTreeEvent(eventName);
}

} // namespace

// Registration, start and stop.

bool CharacterEntity::RegisterAnimTree(int32_t slot, const char* assetName, bool flag)
{
    (void)flag;
    // The scope lasts until the return, so the character's heap is the one selected while Start
    // builds the tree.
    HeapScope scope(static_cast<int>(GetHeapId()));
    // The tree receives a pointer to the render instance's matrix, not a copy, or null when the
    // character has no render instance.
    const Matrix* world = m_renderInstance != nullptr ? m_renderInstance->GetWorldMatrixPointer() : nullptr;
    return m_animTreeSlots.Start(assetName, slot, world, GetHandle(), &ForwardAnimTreeEvent, this);
}

bool CharacterEntity::IsAnimTreeRegistered(int32_t slot) const
{
    // The range tests come first so that GetInstance is asked only for slots that exist.
    return slot >= 0 && slot < m_animTreeSlots.GetSlotCount() && m_animTreeSlots.GetInstance(slot) != nullptr;
}

void CharacterEntity::StartAnimTree(int32_t slot, int32_t startValue, float fadeTime, bool force)
{
    // Without force, only a locally controlled character may start a tree. Force skips that test
    // but not the registration test.
    if ((!force && !IsLocallyControlled()) || !IsAnimTreeRegistered(slot))
        return;
    HeapScope scope(static_cast<int>(GetHeapId()));
    m_animTreeSlots.Activate(slot, startValue, fadeTime);
    // The combat state resets whatever the activation did; without combat volumes that is
    // the contact sweep alone.
    m_contactSweep = 0;
}

void CharacterEntity::StopAnimTree(int32_t slot, float fadeTime, uint8_t reason, bool force)
{
    if ((!force && !IsLocallyControlled()) || !IsAnimTreeRegistered(slot))
        return;
    // The ended event is queued only when Stop reports true, so a refused stop sends nothing.
    if (m_animTreeSlots.Stop(slot, fadeTime))
        QueueAnimTreeEnded(m_channel, GetHandle(), slot, reason);
}

void CharacterEntity::StopAllAnimTrees(bool force)
{
    // Unlike StopAnimTree, this path queues no ended event of its own for the trees it clears.
    if (force || IsLocallyControlled())
        m_animTreeSlots.ClearActive();
}

// Layers.

AnimTreeNode* CharacterEntity::AnimTreeRoot(int32_t slot)
{
    AnimTreeInstance* tree = IsAnimTreeRegistered(slot) ? m_animTreeSlots.GetInstance(slot) : nullptr;
    return tree != nullptr ? tree->GetRoot() : nullptr;
}

bool CharacterEntity::ApplyPartialBlend(int32_t slotA, int32_t slotB, bool add)
{
    // Both slots must hold a tree before either is touched. The order of the arguments matters:
    // the tree in slotA gains or loses the blend, and the one in slotB is the blend.
    if (!IsAnimTreeRegistered(slotA) || !IsAnimTreeRegistered(slotB))
        return false;
    AnimTreeInstance* a = m_animTreeSlots.GetInstance(slotA);
    AnimTreeInstance* b = m_animTreeSlots.GetInstance(slotB);
    if (add)
        a->AddPartialBlend(b);
    else
        a->RemovePartialBlend(b);
    return true;
}

namespace {

// The output node of the tree and the index its player gives the bone (-1 when unknown).
OutputNode* MaskedOutput(AnimTreeNode* root, AnimTreeInstance* tree, const char* boneName, int32_t& bone)
{
    // The cast gives null both for a missing root and for a root that is no OutputNode, and
    // callers then leave the mask alone.
    auto* output = dynamic_cast<OutputNode*>(root);
    AnimationPlayer* player = tree != nullptr ? tree->GetPlayer() : nullptr;
    bone = player != nullptr && boneName != nullptr ? player->FindBone(boneName) : -1;
    return output;
}

} // namespace

void CharacterEntity::AddBonesToPartialBlend(int32_t slot, const char* boneName, bool recursive)
{
    AnimTreeNode* root = AnimTreeRoot(slot);
    int32_t bone = -1;
    // MaskedOutput fills bone while the condition is evaluated, so the index is ready when AddBone
    // reads it.
    if (OutputNode* output = MaskedOutput(root, m_animTreeSlots.GetInstance(slot), boneName, bone))
        PartialBlendMask::AddBone(*output, bone, recursive);
}

void CharacterEntity::RemoveBonesFromPartialBlend(int32_t slot, const char* boneName, bool recursive)
{
    AnimTreeNode* root = AnimTreeRoot(slot);
    int32_t bone = -1;
    if (OutputNode* output = MaskedOutput(root, m_animTreeSlots.GetInstance(slot), boneName, bone))
        PartialBlendMask::RemoveBone(*output, bone, recursive);
}

// Named values.

void CharacterEntity::SetAnimTreeInt(int32_t slot, const char* name, int32_t value, bool flag)
{
    (void)flag;
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->SetInt(name, value);
}

void CharacterEntity::SetAnimTreeBool(int32_t slot, const char* name, bool value, bool flag)
{
    // Booleans are stored as the integers 1 and 0, so a boolean and an integer of the same name
    // are one value.
    SetAnimTreeInt(slot, name, value ? 1 : 0, flag);
}

void CharacterEntity::SetAnimTreeFloat(int32_t slot, const char* name, float value, bool flag)
{
    (void)flag;
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->SetFloat(name, value);
}

void CharacterEntity::SetAnimTreeVector(int32_t slot, const char* name, const Vector& value, bool flag)
{
    (void)flag;
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->SetVector(name, value);
}

void CharacterEntity::SetAnimTreeMatrix(int32_t slot, const char* name, const Matrix& value, bool flag)
{
    (void)flag;
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->SetMatrix(name, &value);
}

void CharacterEntity::SetAnimTreeString(int32_t slot, const char* name, const char* value, bool flag)
{
    (void)flag;
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->SetString(name, value);
}

int32_t CharacterEntity::GetAnimTreeInt(int32_t slot, const char* name)
{
    // An empty slot answers -1, which a stored -1 cannot be told from; HasAnimTreeInt separates
    // the two.
    int32_t value = -1;
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->GetInt(name, value);
    return value;
}

bool CharacterEntity::GetAnimTreeBool(int32_t slot, const char* name)
{
    // The default is 0 here rather than the -1 of GetAnimTreeInt, because -1 would read as true.
    int32_t value = 0;
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->GetInt(name, value);
    return value != 0;
}

float CharacterEntity::GetAnimTreeFloat(int32_t slot, const char* name)
{
    // An empty slot answers -1, as for integers; HasAnimTreeFloat tells it from a stored -1.
    float value = -1.0f;
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->GetFloat(name, value);
    return value;
}

const char* CharacterEntity::GetAnimTreeString(int32_t slot, const char* name)
{
    const char* value = nullptr;
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->GetString(name, value);
    return value;
}

void CharacterEntity::GetAnimTreeVector(int32_t slot, const char* name, Vector& out)
{
    // With an empty slot out keeps what it held, so the caller should set it to a fallback
    // beforehand.
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->GetVector(name, out);
}

void CharacterEntity::GetAnimTreeMatrix(int32_t slot, const char* name, Matrix& out)
{
    if (AnimTreeNode* root = AnimTreeRoot(slot))
        root->GetMatrix(name, out);
}

bool CharacterEntity::HasAnimTreeInt(int32_t slot, const char* name)
{
    AnimTreeNode* root = AnimTreeRoot(slot);
    int32_t value = 0;
    // Only the success of the lookup counts; the fetched value is thrown away. The other tests of
    // this kind work the same way.
    return root != nullptr && root->GetInt(name, value);
}

bool CharacterEntity::HasAnimTreeBool(int32_t slot, const char* name)
{
    // An integer of that name also answers true, since booleans have no storage of their own.
    return HasAnimTreeInt(slot, name);
}

bool CharacterEntity::HasAnimTreeFloat(int32_t slot, const char* name)
{
    AnimTreeNode* root = AnimTreeRoot(slot);
    float value = 0.0f;
    return root != nullptr && root->GetFloat(name, value);
}

bool CharacterEntity::HasAnimTreeVector(int32_t slot, const char* name)
{
    AnimTreeNode* root = AnimTreeRoot(slot);
    Vector value(0.0f, 0.0f, 0.0f, 0.0f);
    return root != nullptr && root->GetVector(name, value);
}

bool CharacterEntity::HasAnimTreeMatrix(int32_t slot, const char* name)
{
    AnimTreeNode* root = AnimTreeRoot(slot);
    Matrix value;
    return root != nullptr && root->GetMatrix(name, value);
}

bool CharacterEntity::HasAnimTreeString(int32_t slot, const char* name)
{
    AnimTreeNode* root = AnimTreeRoot(slot);
    const char* value = nullptr;
    return root != nullptr && root->GetString(name, value);
}

// Bones.

Matrix CharacterEntity::GetBoneMatrixByIndex(int32_t index, bool world)
{
    SkeletonPose* pose = m_animTreeSlots.GetPose();
    platform::anim::Pose* current = pose != nullptr ? pose->m_currentPose : nullptr;
    // A missing pose and an index outside 0 to the bone count less one share one answer, chosen by
    // the requested space.
    if (current == nullptr || index < 0 || index >= current->GetBoneCount())
        return MissingBoneMatrix(world);
    Matrix bone = anim_math::ToMatrix(current->GetSyncedPoseModelSpace()[index]);
    if (world) {
        Matrix placement;
        // The bone is the left factor and the character's world matrix the right one, which takes
        // model space to world space. Swapping them would give a different placement.
        Matrix::Multiply(bone, bone, GetWorldMatrix(placement));
    }
    return bone;
}

Matrix CharacterEntity::GetBoneMatrix(const char* name)
{
    SkeletonPose* pose = m_animTreeSlots.GetPose();
    const int32_t bones = pose != nullptr && pose->m_currentPose != nullptr ? pose->m_currentPose->GetBoneCount() : 0;
    // The name is resolved in stages. With 50 bones, index 12 reads bone 12 of the pose and index
    // 60 falls to bone 0. Index -1 asks the trees by name, and only if they fail, or the name is
    // null, does bone 0 answer.
    const int32_t index = FindBoneIndex(name);
    // A model without bones has no root bone either: the world matrix answers.
    Matrix bone = Matrix::Identity;
    if (index >= 0 && index < bones)
        bone = GetBoneMatrixByIndex(index, false);
    else if (index >= 0 || name == nullptr || !m_animTreeSlots.GetBoneMatrix(name, bone))
        bone = bones > 0 ? GetBoneMatrixByIndex(0, false) : Matrix::Identity;
    Matrix world;
    // The world matrix is applied once here for all the branches, which is why they ask
    // GetBoneMatrixByIndex for model space; passing true there would apply it twice.
    Matrix::Multiply(bone, bone, GetWorldMatrix(world));
    return bone;
}

bool CharacterEntity::HasBone(const char* name) const
{
    if (name == nullptr)
        return false;
    // These are the two sources GetBoneMatrix searches before it falls back to bone 0, so a caller
    // can detect an unknown name here.
    return FindBoneIndex(name) >= 0 || m_animTreeSlots.HasBone(name);
}
