#pragma once

#include "anim/AnimTreeNode.h"

#include <cstdint>

namespace platform::anim {
class Skeleton;
}

// A named integer (or boolean, as 0 and 1) value kept in the tree; the input passes through.
class IntValueNode final : public AnimTreeSingleInputNode {
public:
    // IntValueNodeData.
    void Read(FieldReader& reader, AnimTreeReadContext& context);
    // BoolValueNodeData: the boolean as 0 or 1.
    void ReadBool(FieldReader& reader, AnimTreeReadContext& context);

    bool SetInt(const char* name, int32_t value) override;
    bool GetInt(const char* name, int32_t& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) IntValueNode(*this); }

    const char* GetValueName() const { return m_valueName; }
    int32_t GetValue() const { return m_value; }

private:
    char m_valueName[NameCapacity32] = {};
    int32_t m_value = 0;
};

// A named float value kept in the tree.
class FloatValueNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    bool SetFloat(const char* name, float value) override;
    bool GetFloat(const char* name, float& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) FloatValueNode(*this); }

    const char* GetValueName() const { return m_valueName; }
    float GetValue() const { return m_value; }

private:
    char m_valueName[NameCapacity32] = {};
    float m_value = 0.0f;
};

// A named text of at most 31 characters kept in the tree.
class StringValueNode final : public AnimTreeSingleInputNode {
public:
    static constexpr int32_t ValueCapacity = 32;

    void Read(FieldReader& reader, AnimTreeReadContext& context);

    bool SetString(const char* name, const char* text) override;
    bool GetString(const char* name, const char*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) StringValueNode(*this); }

    const char* GetValueName() const { return m_valueName; }
    const char* GetValue() const { return m_value; }

private:
    char m_valueName[NameCapacity32] = {};
    char m_value[ValueCapacity] = {};
};

// The tree's root, with the bone mask of its partial blend: the bones whose entry is 1 are
// the ones the tree drives when its pose is blended with others.
class OutputNode final : public AnimTreeSingleInputNode {
public:
    static constexpr int32_t MaskSize = 75;

    void Read(FieldReader& reader, AnimTreeReadContext& context);
    // "ExtractMotion" (System.Int32, 0): read in the sizing pass.
    static int32_t ReadExtractMotion(FieldReader& reader);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) OutputNode(*this); }

    const int16_t* GetBoneMask() const { return m_boneMask; }
    bool IsMaskValid() const { return m_maskValid != 0; }
    // Bones of the skeleton less those whose names begin with "znull".
    int32_t GetBoneCount() const { return m_boneCount; }
    AnimationPlayer* GetOutputPlayer() const { return m_player; }
    // Kept for scripts: whether the tree's delta transform is to be included.
    void SetIncludeDeltaTransform(bool include) { m_includeDeltaTransform = include ? 1 : 0; }
    bool GetIncludeDeltaTransform() const { return m_includeDeltaTransform != 0; }

private:
    friend class PartialBlendMask;

    // The skeleton of the output player, null for a camera track or none.
    const platform::anim::Skeleton* GetSkeleton() const;
    // mask[bone] = value and, when recursive, for every descendant too.
    void Mark(int32_t bone, int16_t value, bool recursive);

    int16_t m_boneMask[MaskSize] = {};
    int32_t m_maskValid = 0;
    AnimationPlayer* m_player = nullptr;
    int32_t m_boneCount = 0;
    int32_t m_includeDeltaTransform = 0;
};

// Edits an output node's bone mask; nothing for a camera track player or a bone outside the
// mask.
class PartialBlendMask {
public:
    static void AddBone(OutputNode& output, int32_t bone, bool recursive);
    static void RemoveBone(OutputNode& output, int32_t bone, bool recursive);
};
