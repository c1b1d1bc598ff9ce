/*
 * Implements the nodes that attach a named value to a single input, and the output node that ends
 * a tree and holds its bone mask. A get or set call handles the node's own value when the name
 * matches and then goes on to the input, so it travels down the whole chain. The output node takes
 * its player from the input at instantiation, and the skeleton found through that player sizes and
 * limits the mask, so marking bones has no effect before then.
 */
#include "anim/AnimTreeValueNodes.h"

#include "anim/AnimAsset.h"
#include "anim/AnimationPlayer.h"
#include "anim/SkeletalAnimationPlayer.h"
#include "core/FieldReader.h"
#include "platform/anim/AnimatedSkeleton.h"
#include "platform/anim/Skeleton.h"

#include <cstring>

// IntValue.

void IntValueNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("ValueName", m_valueName, sizeof(m_valueName));
    reader.ReadInt("Value", m_value, 0);
    ReadInput(reader);
}

void IntValueNode::ReadBool(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("ValueName", m_valueName, sizeof(m_valueName));
    uint32_t value = 0;
    reader.ReadBool("Value", value, 0);
    // Any non-zero value is stored as 1, so GetInt reports a boolean as exactly 0 or 1.
    m_value = value != 0 ? 1 : 0;
    ReadInput(reader);
}

bool IntValueNode::SetInt(const char* name, int32_t value)
{
    bool handled = false;
    if (IsParameter(name, m_valueName)) {
        m_value = value;
        handled = true;
    }
    // The input call stands left of the || so that it runs even when this node matched. Swapped,
    // it would be skipped, and nodes further down with the same name would keep their old value.
    return Input().SetInt(name, value) || handled;
}

bool IntValueNode::GetInt(const char* name, int32_t& out)
{
    bool handled = false;
    if (IsParameter(name, m_valueName)) {
        out = m_value;
        handled = true;
    }
    // The input may overwrite the result, so of two nodes sharing a name the one further down
    // wins: 3 here and 7 below gives 7.
    return Input().GetInt(name, out) || handled;
}

// FloatValue.

void FloatValueNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("ValueName", m_valueName, sizeof(m_valueName));
    reader.ReadFloat("Value", m_value, 0.0f);
    ReadInput(reader);
}

bool FloatValueNode::SetFloat(const char* name, float value)
{
    bool handled = false;
    if (IsParameter(name, m_valueName)) {
        m_value = value;
        handled = true;
    }
    return Input().SetFloat(name, value) || handled;
}

bool FloatValueNode::GetFloat(const char* name, float& out)
{
    bool handled = false;
    if (IsParameter(name, m_valueName)) {
        out = m_value;
        handled = true;
    }
    return Input().GetFloat(name, out) || handled;
}

// StringValue.

void StringValueNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    reader.ReadString("ValueName", m_valueName, sizeof(m_valueName));
    reader.ReadString("Value", m_value, sizeof(m_value));
    ReadInput(reader);
}

bool StringValueNode::SetString(const char* name, const char* text)
{
    bool handled = false;
    if (IsParameter(name, m_valueName)) {
        // Cuts the text to leave room for the terminator, and treats null as empty text.
        const size_t length = text != nullptr ? strnlen(text, ValueCapacity - 1) : 0;
        if (length > 0)
            std::memcpy(m_value, text, length);
        m_value[length] = '\0';
        handled = true;
    }
    return Input().SetString(name, text) || handled;
}

bool StringValueNode::GetString(const char* name, const char*& out)
{
    bool handled = false;
    if (IsParameter(name, m_valueName)) {
        // Hands out the node's own buffer, not a copy, so a later SetString changes the text
        // behind the pointer.
        out = m_value;
        handled = true;
    }
    return Input().GetString(name, out) || handled;
}

// Output.

void OutputNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    ReadInput(reader);
}

int32_t OutputNode::ReadExtractMotion(FieldReader& reader)
{
    return ReadIntField(reader, "ExtractMotion");
}

const platform::anim::Skeleton* OutputNode::GetSkeleton() const
{
    // The kind check is what makes the static_cast below valid.
    if (m_player == nullptr || m_player->GetPlayerKind() != AnimationPlayer::KindSkeletal)
        return nullptr;
    const AnimBinding& pair = static_cast<const SkeletalAnimationPlayer*>(m_player)->GetRuntimePair();
    return pair.m_animatedSkeleton != nullptr ? &pair.m_animatedSkeleton->GetSkeleton() : nullptr;
}

void OutputNode::Mark(int32_t bone, int16_t value, bool recursive)
{
    const platform::anim::Skeleton* skeleton = GetSkeleton();
    // Bones past the mask or the skeleton are ignored, as is any call without a skeleton.
    if (skeleton == nullptr || bone < 0 || bone >= MaskSize || bone >= skeleton->GetBoneCount())
        return;
    m_boneMask[bone] = value;
    if (!recursive)
        return;
    // Parents come before their children, so one pass marks the whole subtree.
    const int32_t count = skeleton->GetBoneCount() < MaskSize ? skeleton->GetBoneCount() : MaskSize;
    // Starts after the bone itself, which is already marked.
    for (int32_t i = bone + 1; i < count; ++i)
        if (skeleton->IsAncestorOrSelf(bone, i))
            m_boneMask[i] = value;
}

void OutputNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    // Must come before the player is fetched, and the player before GetSkeleton, which reads it.
    AnimTreeSingleInputNode::Instantiate(context);
    m_player = Input().GetPlayer();
    m_boneCount = 0;
    m_maskValid = 1;
    std::memset(m_boneMask, 0, sizeof(m_boneMask));
    if (const platform::anim::Skeleton* skeleton = GetSkeleton()) {
        int32_t count = skeleton->GetBoneCount();
        // Bones whose names begin with "znull" are left out of the count only; they keep their
        // place in the mask. With 60 bones, 4 of them so named, the count is 56 while mask indices
        // still run to 59.
        for (int32_t i = 0; i < skeleton->GetBoneCount(); ++i)
            if (std::strncmp(skeleton->GetBoneName(i), "znull", 5) == 0)
                --count;
        m_boneCount = count;
        // Starts with bone 0 and its descendants marked, so a partial mask is made by removing
        // bones.
        Mark(0, 1, true);
    }
    Input().Reset();
}

void PartialBlendMask::AddBone(OutputNode& output, int32_t bone, bool recursive)
{
    // Calls apply in order and the last one wins where they overlap: removing an arm with its
    // children and then adding the hand leaves the hand marked.
    output.Mark(bone, 1, recursive);
}

void PartialBlendMask::RemoveBone(OutputNode& output, int32_t bone, bool recursive)
{
    output.Mark(bone, 0, recursive);
}
