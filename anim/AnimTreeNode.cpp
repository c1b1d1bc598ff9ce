/*
 * Passes the calls made on an anim-tree node down to its inputs, so that a concrete node overrides
 * only what it changes. An input slot holds an index, which Resolve turns into a node pointer
 * through the block's table; calls then reach the node through Get, which falls back on one shared
 * do-nothing node, so callers need no null test. A copied slot still holds the pointer of the node
 * it was copied from and has to be resolved again before anything is passed on. The free functions
 * at the end serve blending, parameter matching and field reading.
 */
#include "anim/AnimTreeNode.h"

#include "anim/AnimationPlayer.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "core/FieldReader.h"

#include <cstring>

namespace {

// Stands in every empty input slot: does nothing, knows no name, runs forever with no
// duration and hands out the null player.
class NullAnimTreeNode final : public AnimTreeNode {
public:
    void Instantiate(const AnimTreeInstantiationContext&) override { }
    void Release() override { }
    bool SetString(const char*, const char*) override { return false; }
    bool SetFloat(const char*, float) override { return false; }
    bool SetMatrix(const char*, const Matrix*) override { return false; }
    bool SetVector(const char*, const Vector&) override { return false; }
    bool SetInt(const char*, int32_t) override { return false; }
    // The getters leave out untouched and return false, so a value written by another node of the
    // tree survives the visit to an empty slot.
    bool GetString(const char*, const char*&) override { return false; }
    bool GetFloat(const char*, float&) override { return false; }
    bool GetMatrix(const char*, Matrix&) override { return false; }
    bool GetVector(const char*, Vector&) override { return false; }
    bool GetInt(const char*, int32_t&) override { return false; }
    void Reset() override { }
    void Loop() override { }
    float GetDuration() override { return 0.0f; }
    float GetCurrentFrame() override { return 0.0f; }
    float GetCurrentTime() override { return 0.0f; }
    int32_t GetLoopCount() override { return 0; }
    int32_t GetLoopsDone() override { return 0; }
    // Leaves step as it is and always returns true, so a parent waiting for its input to finish
    // waits forever on an empty slot. The output is still a real object, never a null pointer.
    bool Update(float&, AnimationPlayer*& out) override
    {
        out = &AnimationPlayer::GetNullPlayer();
        return true;
    }
    void GetMotionDelta(float, float, AnimTreeTransform&) override { }
    AnimationPlayer* GetPlayer() override { return &AnimationPlayer::GetNullPlayer(); }
    void OnAssetReloaded(const void*) override { }
    void ResolveInputs(const AnimTreeNodeTable&) override { }
    // Builds nothing at the address and returns the shared node instead. IsNull compares
    // addresses, so a second null node would not be recognised as one.
    AnimTreeNode* CloneInto(void*) const override { return &GetNullNode(); }
};

// Checks the kind tag before the static_cast, which does no check of its own. Null, the null
// player and any other kind give null, and the helpers below take that as "leave it alone".
SkeletalAnimationPlayer* AnimTreeNodeAsSkeletal(AnimationPlayer* player)
{
    return player != nullptr && player->GetPlayerKind() == AnimationPlayer::KindSkeletal
        ? static_cast<SkeletalAnimationPlayer*>(player)
        : nullptr;
}

} // namespace

// The function-local static is built on the first call, and every empty slot shares it. That works
// because the node has no state of its own to mix up between trees.
AnimTreeNode& AnimTreeNode::GetNullNode()
{
    static NullAnimTreeNode s_node;
    return s_node;
}

AnimTreeNode& AnimTreeInput::Get() const
{
    return m_node != nullptr ? *m_node : AnimTreeNode::GetNullNode();
}

// Goes through Get, so it is true both for a slot that was never resolved and for one that was
// resolved to the null node.
bool AnimTreeInput::IsNull() const
{
    return &Get() == &AnimTreeNode::GetNullNode();
}

void AnimTreeInput::Resolve(const AnimTreeNodeTable& table)
{
    // The observer hears the raw index before the range check, so it is also told of -1 and of
    // indices the table does not have.
    if (table.m_observer != nullptr)
        table.m_observer->OnLink(m_index);
    // With a count of 3, indices 0 to 2 can resolve, while -1 and 3 give the null node. An empty
    // table entry inside the range gives it too.
    if (m_index >= 0 && m_index < table.m_count && table.m_nodes[m_index] != nullptr)
        m_node = table.m_nodes[m_index];
    else
        m_node = &AnimTreeNode::GetNullNode();
}

// One input.

void AnimTreeSingleInputNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    // Has to come before the call below: until the slot is resolved, m_node may still lead to a
    // node of the block this one was copied from, and that node would be instantiated instead.
    m_input.Resolve(context.m_nodes);
    Input().Instantiate(context);
}

void AnimTreeSingleInputNode::Release()
{
    Input().Release();
}

bool AnimTreeSingleInputNode::SetString(const char* name, const char* text)
{
    return Input().SetString(name, text);
}

bool AnimTreeSingleInputNode::SetFloat(const char* name, float value)
{
    return Input().SetFloat(name, value);
}

bool AnimTreeSingleInputNode::SetMatrix(const char* name, const Matrix* value)
{
    return Input().SetMatrix(name, value);
}

bool AnimTreeSingleInputNode::SetVector(const char* name, const Vector& value)
{
    return Input().SetVector(name, value);
}

bool AnimTreeSingleInputNode::SetInt(const char* name, int32_t value)
{
    return Input().SetInt(name, value);
}

bool AnimTreeSingleInputNode::GetString(const char* name, const char*& out)
{
    return Input().GetString(name, out);
}

bool AnimTreeSingleInputNode::GetFloat(const char* name, float& out)
{
    return Input().GetFloat(name, out);
}

bool AnimTreeSingleInputNode::GetMatrix(const char* name, Matrix& out)
{
    return Input().GetMatrix(name, out);
}

bool AnimTreeSingleInputNode::GetVector(const char* name, Vector& out)
{
    return Input().GetVector(name, out);
}

bool AnimTreeSingleInputNode::GetInt(const char* name, int32_t& out)
{
    return Input().GetInt(name, out);
}

void AnimTreeSingleInputNode::Reset()
{
    Input().Reset();
}

void AnimTreeSingleInputNode::Loop()
{
    Input().Loop();
}

float AnimTreeSingleInputNode::GetDuration()
{
    return Input().GetDuration();
}

float AnimTreeSingleInputNode::GetCurrentFrame()
{
    return Input().GetCurrentFrame();
}

float AnimTreeSingleInputNode::GetCurrentTime()
{
    return Input().GetCurrentTime();
}

int32_t AnimTreeSingleInputNode::GetLoopCount()
{
    return Input().GetLoopCount();
}

int32_t AnimTreeSingleInputNode::GetLoopsDone()
{
    return Input().GetLoopsDone();
}

bool AnimTreeSingleInputNode::Update(float& step, AnimationPlayer*& out)
{
    return Input().Update(step, out);
}

void AnimTreeSingleInputNode::GetMotionDelta(float from, float to, AnimTreeTransform& out)
{
    Input().GetMotionDelta(from, to, out);
}

AnimationPlayer* AnimTreeSingleInputNode::GetPlayer()
{
    return Input().GetPlayer();
}

void AnimTreeSingleInputNode::OnAssetReloaded(const void* asset)
{
    Input().OnAssetReloaded(asset);
}

// Sets only this node's own slot and does not go on into the input; whoever holds the table has to
// call it on each node.
void AnimTreeSingleInputNode::ResolveInputs(const AnimTreeNodeTable& table)
{
    m_input.Resolve(table);
}

void AnimTreeSingleInputNode::ReadInput(FieldReader& reader)
{
    // A missing field reads as 0, which is the first node of the table and not an empty slot. Only
    // an explicit -1 means no input.
    reader.ReadInt("InputFrom", m_input.m_index, 0);
}

// A list of inputs. Every input is asked, whatever the earlier ones answered.

void AnimTreeListNode::InstantiateInputs(const AnimTreeInstantiationContext& context)
{
    for (int32_t i = 0; i < m_inputCount; ++i) {
        // Each slot is resolved just before its node is used, for the same reason as in the
        // single-input node.
        m_inputs[i].Resolve(context.m_nodes);
        Input(i).Instantiate(context);
    }
}

void AnimTreeListNode::Release()
{
    for (int32_t i = 0; i < m_inputCount; ++i)
        Input(i).Release();
}

// The call stands to the left of ||, so short-circuiting cannot skip an input once any is true.
// The macro declares a local and returns, so it has to be the whole body of a method; an empty
// list answers false.
#define VR_ANIM_TREE_LIST_OR(call)                                                                                     \
    bool any = false;                                                                                                  \
    for (int32_t i = 0; i < m_inputCount; ++i)                                                                         \
        any = Input(i).call || any;                                                                                    \
    return any

bool AnimTreeListNode::SetString(const char* name, const char* text)
{
    VR_ANIM_TREE_LIST_OR(SetString(name, text));
}

bool AnimTreeListNode::SetFloat(const char* name, float value)
{
    VR_ANIM_TREE_LIST_OR(SetFloat(name, value));
}

bool AnimTreeListNode::SetMatrix(const char* name, const Matrix* value)
{
    VR_ANIM_TREE_LIST_OR(SetMatrix(name, value));
}

bool AnimTreeListNode::SetVector(const char* name, const Vector& value)
{
    VR_ANIM_TREE_LIST_OR(SetVector(name, value));
}

bool AnimTreeListNode::SetInt(const char* name, int32_t value)
{
    VR_ANIM_TREE_LIST_OR(SetInt(name, value));
}

// The inputs write out in list order, so when inputs 0 and 2 both know the name, the value of
// input 2 is the one that stays.
bool AnimTreeListNode::GetString(const char* name, const char*& out)
{
    VR_ANIM_TREE_LIST_OR(GetString(name, out));
}

bool AnimTreeListNode::GetFloat(const char* name, float& out)
{
    VR_ANIM_TREE_LIST_OR(GetFloat(name, out));
}

bool AnimTreeListNode::GetMatrix(const char* name, Matrix& out)
{
    VR_ANIM_TREE_LIST_OR(GetMatrix(name, out));
}

bool AnimTreeListNode::GetVector(const char* name, Vector& out)
{
    VR_ANIM_TREE_LIST_OR(GetVector(name, out));
}

bool AnimTreeListNode::GetInt(const char* name, int32_t& out)
{
    VR_ANIM_TREE_LIST_OR(GetInt(name, out));
}

#undef VR_ANIM_TREE_LIST_OR

// Restarts all inputs, not only the one a derived node is playing at the moment.
void AnimTreeListNode::Reset()
{
    for (int32_t i = 0; i < m_inputCount; ++i)
        Input(i).Reset();
}

void AnimTreeListNode::Loop()
{
    for (int32_t i = 0; i < m_inputCount; ++i)
        Input(i).Loop();
}

void AnimTreeListNode::OnAssetReloaded(const void* asset)
{
    for (int32_t i = 0; i < m_inputCount; ++i)
        Input(i).OnAssetReloaded(asset);
}

void AnimTreeListNode::ResolveInputs(const AnimTreeNodeTable& table)
{
    for (int32_t i = 0; i < m_inputCount; ++i)
        m_inputs[i].Resolve(table);
}

// Helpers.

AnimationPlayer* CreateBlendTarget(AnimationPlayer* source, bool drivenByTree)
{
    // The null player is shared, so it is not cloned; the caller gets null and has to manage
    // without a target.
    if (source == nullptr || source->GetPlayerKind() == AnimationPlayer::KindNull)
        return nullptr;
    // The clone belongs to the caller, who gives it back through DestroyBlendTarget.
    AnimationPlayer* target = source->Clone();
    if (target != nullptr && drivenByTree)
        target->SetDrivenByTree(true);
    return target;
}

// Takes the pointer by reference and clears it, so a second call does nothing. The shared null
// player is never deleted.
void DestroyBlendTarget(AnimationPlayer*& target)
{
    if (target != nullptr && target != &AnimationPlayer::GetNullPlayer())
        delete target;
    target = nullptr;
}

void BlendPlayers(AnimationPlayer* a, AnimationPlayer* target, AnimationPlayer* b, float w)
{
    SkeletalAnimationPlayer* first = AnimTreeNodeAsSkeletal(a);
    SkeletalAnimationPlayer* into = AnimTreeNodeAsSkeletal(target);
    SkeletalAnimationPlayer* second = AnimTreeNodeAsSkeletal(b);
    // If any of the three is missing or not skeletal, nothing is written and the target keeps the
    // pose it had.
    if (first != nullptr && into != nullptr && second != nullptr)
        SkeletalAnimationPlayer::BlendInto(*first, *into, *second, w);
}

void SetPlayerLocalTime(AnimationPlayer* player, float time)
{
    if (player != nullptr && player->GetPlayerKind() != AnimationPlayer::KindNull)
        player->SetLocalTime(time);
}

void ResetPlayerMotion(AnimationPlayer* player)
{
    if (SkeletalAnimationPlayer* skeletal = AnimTreeNodeAsSkeletal(player))
        skeletal->ResetMotion();
}

// With w = 0.25 the result is 0.75 of a and 0.25 of b.
AnimTreeTransform BlendMotion(const AnimTreeTransform& a, const AnimTreeTransform& b, float w)
{
    AnimTreeTransform out;
    out.m_translation = platform::anim::Lerp4(a.m_translation, b.m_translation, w);
    out.m_scale = platform::anim::Lerp4(a.m_scale, b.m_scale, w);
    // Only the rotation of this sum is used; translation and scale come from the lerps above. The
    // sum has to start from zero, because an identity rotation would add its own share.
    AnimTreeTransform sum = AnimTreeTransform::Zero();
    sum.AddWeighted(a, 1.0f - w);
    sum.AddWeighted(b, w);
    // A weighted sum of unit quaternions is usually shorter than 1: half each of two rotations 90
    // degrees apart has a length of about 0.92. Normalising makes it a rotation again.
    out.m_rotation = platform::anim::Normalize(sum.m_rotation);
    return out;
}

// A null name matches nothing, but own goes straight to strcmp and must not be null.
bool IsParameter(const char* name, const char* own)
{
    return name != nullptr && std::strcmp(name, own) == 0;
}

int32_t ReadIntField(FieldReader& reader, const char* key)
{
    int32_t value = 0;
    reader.ReadInt(key, value, 0);
    return value;
}

float FrameAsFloat(int32_t frame)
{
    // Going through unsigned turns -1 into about 4294967296.0, so a negative frame compares as a
    // very late one and not as one before the start.
    return static_cast<float>(static_cast<uint32_t>(frame));
}
