#pragma once

#include "anim/AnimTreeNode.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

namespace platform::anim {
class Pose;
class Skeleton;
} // namespace platform::anim

// The weight of the IK kinds at a frame from their four blend frames: a ramp up from
// blend-in start to blend-in end and down from blend-out start to blend-out end; 1 when all
// four are 0.
float IkBlendFactor(float frame, float blendInStart, float blendInEnd, float blendOutStart, float blendOutEnd);

// The four blend frames of the IK kinds, kept as float frame numbers.
struct IkBlendFrames
{
    float m_blendInStart = 0.0f;
    float m_blendInEnd = 0.0f;
    float m_blendOutStart = 0.0f;
    float m_blendOutEnd = 0.0f;

    void Read(FieldReader& reader);
    float Factor(float frame) const;
};

// Turns one bone toward a target point in the world (the vector parameter named by the
// node, followed through a filter), by the weight (a float parameter) times the blend factor.
class LookAtIKNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    bool SetFloat(const char* name, float value) override;
    bool SetVector(const char* name, const Vector& value) override;
    bool GetFloat(const char* name, float& out) override;
    bool GetVector(const char* name, Vector& out) override;
    void Reset() override;
    bool Update(float& step, AnimationPlayer*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) LookAtIKNode(*this); }

    const Vector& GetLookTarget() const { return m_lookTarget; }
    const Vector& GetCurrentLook() const { return m_currentLook; }
    float GetLookFilter() const { return m_lookFilter; }
    float GetWeight() const { return m_weight; }
    const Vector& GetForward() const { return m_forward; }
    const Vector& GetEyePosition() const { return m_eyePosition; }
    const Vector& GetLimitAxis() const { return m_limitAxis; }
    float GetLimitAngle() const { return m_limitAngle; }
    const char* GetBoneName() const { return m_boneName; }
    const IkBlendFrames& GetBlendFrames() const { return m_blendFrames; }

private:
    const Matrix* m_ownerMatrix = nullptr;
    Vector m_lookTarget = Vector::ZeroVector;
    Vector m_currentLook = Vector::ZeroVector;
    float m_lookFilter = 0.0f;
    float m_weight = 0.0f;
    Vector m_forward = Vector::ZeroVector;
    Vector m_eyePosition = Vector::ZeroVector;
    Vector m_limitAxis = Vector::ZeroVector;
    float m_limitAngle = 0.0f;
    char m_lookName[NameCapacity16] = {};
    char m_weightName[NameCapacity16] = {};
    char m_boneName[NameCapacity32] = {};
    IkBlendFrames m_blendFrames;
};

// Bends the chain from the start bone to the end bone so the end reaches a point in the
// world (the translation of the matrix parameter named by the node), blended in by the
// blend factor.
class ReachForIKNode final : public AnimTreeSingleInputNode {
public:
    static constexpr int32_t Iterations = 8;
    static constexpr float Gain = 0.5f;

    ReachForIKNode() = default;
    ReachForIKNode(const ReachForIKNode& other);
    ~ReachForIKNode() override;

    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Release() override;
    bool SetMatrix(const char* name, const Matrix* value) override;
    bool GetMatrix(const char* name, Matrix& out) override;
    bool Update(float& step, AnimationPlayer*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) ReachForIKNode(*this); }

    const Matrix& GetTarget() const { return m_target; }
    const char* GetStartBoneName() const { return m_startBoneName; }
    const char* GetEndBoneName() const { return m_endBoneName; }
    const IkBlendFrames& GetBlendFrames() const { return m_blendFrames; }

private:
    void FreeScratch();

    const Matrix* m_ownerMatrix = nullptr;
    Matrix m_target = Matrix::Identity;
    char m_reachName[NameCapacity16] = {};
    char m_startBoneName[NameCapacity32] = {};
    char m_endBoneName[NameCapacity32] = {};
    IkBlendFrames m_blendFrames;
    // The pose the solver works on, made for the skeleton it was last needed for.
    platform::anim::Pose* m_scratch = nullptr;
    const platform::anim::Skeleton* m_scratchSkeleton = nullptr;
};
