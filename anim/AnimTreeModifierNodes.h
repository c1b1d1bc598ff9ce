#pragma once

#include "anim/AnimTreeNode.h"

#include <cstdint>

class EntityHandle;

// Scales time: the caller's step by the speed (the float parameter named by the node), the
// reported duration and time by its inverse; a negative speed plays backwards.
class SpeedModifierNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    bool SetFloat(const char* name, float value) override;
    bool GetFloat(const char* name, float& out) override;
    float GetDuration() override;
    float GetCurrentTime() override;
    bool Update(float& step, AnimationPlayer*& out) override;
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) SpeedModifierNode(*this); }

    float GetSpeed() const { return m_speed; }

private:
    char m_parameterName[NameCapacity16] = {};
    float m_speed = 0.0f;
};

// Holds the input at a fixed fraction of its length (the float parameter named by the node).
class SliderModifierNode final : public AnimTreeSingleInputNode {
public:
    static constexpr float MinSlider = 0.00001f;
    static constexpr float MaxSlider = 0.9f;

    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    bool SetFloat(const char* name, float value) override;
    bool GetFloat(const char* name, float& out) override;
    bool Update(float& step, AnimationPlayer*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) SliderModifierNode(*this); }

    float GetSlider() const { return m_slider; }

private:
    void ApplySlider();

    char m_parameterName[NameCapacity16] = {};
    float m_slider = 0.0f;
};

// Plays the input between two frames ("%startFrame" and "%endFrame" of the subtree).
class TrimNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) TrimNode(*this); }

    int32_t GetStartFrame() const { return m_startFrame; }
    int32_t GetEndFrame() const { return m_endFrame; }

private:
    int32_t m_startFrame = 0;
    int32_t m_endFrame = 0;
};

// Ends the subtree while the integer parameter named by the node is set.
class TerminateNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    bool SetInt(const char* name, int32_t value) override;
    bool GetInt(const char* name, int32_t& out) override;
    void Reset() override;
    bool Update(float& step, AnimationPlayer*& out) override;
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) TerminateNode(*this); }

    bool IsTerminated() const { return m_terminated != 0; }
    int32_t GetTerminateDefault() const { return m_terminateDefault; }

private:
    char m_parameterName[NameCapacity16] = {};
    int32_t m_terminateDefault = 0;
    int32_t m_terminated = 0;
};

// Marks its input's player as driven by this node, which decides whether two trees' players
// may be phase-synchronised.
class SyncFrameOutputNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    bool SetFloat(const char* name, float value) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) SyncFrameOutputNode(*this); }

private:
    void MarkPlayer();
};

// Flags its input's player as a layer that fades out, and asks for the fade at a frame.
class FadeOutBlendNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Reset() override;
    void Loop() override;
    bool Update(float& step, AnimationPlayer*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) FadeOutBlendNode(*this); }

    float GetFrame() const { return m_frame; }
    float GetNextTriggerFrame() const { return m_nextTriggerFrame; }

private:
    float m_frame = 0.0f;
    float m_nextTriggerFrame = 0.0f;
};

// Takes the root motion out of its input's player each update.
class MotionExtractionNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    bool Update(float& step, AnimationPlayer*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) MotionExtractionNode(*this); }
};

// Pass-throughs: their fields are read with the asset and have no effect when played.
class TimeScaleNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);
    AnimTreeNode* CloneInto(void* address) const override { return new (address) TimeScaleNode(*this); }

    const void* GetAnimation() const { return m_animation; }
    float GetStartFrame() const { return m_startFrame; }

private:
    void* m_animation = nullptr;
    float m_startFrame = 0.0f;
};

class FootIKNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);
    AnimTreeNode* CloneInto(void* address) const override { return new (address) FootIKNode(*this); }

    bool IsEnabled() const { return m_enable != 0; }
    float GetFrame() const { return m_frame; }

private:
    uint32_t m_enable = 0;
    float m_frame = 0.0f;
};

// Keeps a weight under the float parameter named by the node; passes the rest through.
class RagdollBlendNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    bool SetFloat(const char* name, float value) override;
    bool GetFloat(const char* name, float& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) RagdollBlendNode(*this); }

    float GetWeight() const { return m_weight; }
    float GetFrame() const { return m_frame; }

private:
    char m_weightName[NameCapacity32] = {};
    float m_weight = 0.0f;
    float m_frame = 0.0f;
};

// A list of hot bones of the animation skeleton and the physics asset they map into; the
// input passes through. Instantiating a character's copy maps each hot bone to the ragdoll
// bone of the same name (-1 when there is none); each copy keeps its own mapping.
class HotBoneNode final : public AnimTreeSingleInputNode {
public:
    static constexpr int32_t PhysicsNameCapacity = 64;

    HotBoneNode() = default;
    HotBoneNode(const HotBoneNode& other);
    ~HotBoneNode() override;

    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) HotBoneNode(*this); }

    int32_t GetHotBoneCount() const { return m_hotBoneCount; }
    const int32_t* GetBoneIndices() const { return m_boneIndices; }
    const int32_t* GetMappedIndices() const { return m_mappedIndices; }
    int32_t GetIterations() const { return m_iterations; }
    const char* GetPhysicsName() const { return m_physicsName; }

private:
    void MapBones();

    EntityHandle* m_ownerHandle = nullptr;
    int32_t m_hotBoneCount = 0;
    int32_t m_applied = 0;
    // Read with the asset and shared by its copies.
    const int32_t* m_boneIndices = nullptr;
    int32_t* m_mappedIndices = nullptr;
    int32_t m_iterations = 0;
    char m_physicsName[PhysicsNameCapacity] = {};
    // Set on the asset's node, which frees the bone list.
    uint8_t m_ownsBoneIndices = 0;
};
