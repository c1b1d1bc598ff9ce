#pragma once

#include "anim/AnimTreeNode.h"

#include <cstdint>

class EntityHandle;
class Entity;

// Moves the owner from where it is to a target transform (the matrix parameter named by
// the node) over a time window of the input; without a window (both ends -1) it follows
// the target at once.
class MoveToNode final : public AnimTreeSingleInputNode {
public:
    static constexpr float AxisLength = 2.0f;
    static constexpr float MinMove = 0.001f;

    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    bool SetMatrix(const char* name, const Matrix* value) override;
    bool GetMatrix(const char* name, Matrix& out) override;
    bool SetInt(const char* name, int32_t value) override;
    bool GetInt(const char* name, int32_t& out) override;
    void Reset() override;
    void Loop() override;
    bool Update(float& step, AnimationPlayer*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) MoveToNode(*this); }

    const AnimTreeTransform& GetTargetTransform() const { return m_target; }
    float GetRate() const { return m_rate; }
    float GetStartTime() const { return m_startTime; }
    float GetEndTime() const { return m_endTime; }
    float GetEffectiveEnd() const { return m_effectiveEnd; }
    bool IsDone() const { return m_done != 0; }
    bool HasNoTarget() const { return m_noTarget != 0; }

private:
    void ComputeEffectiveEnd();

    EntityHandle* m_ownerHandle = nullptr;
    AnimTreeTransform m_target;
    float m_rate = 0.0f;
    float m_startTime = 0.0f;
    float m_endTime = 0.0f;
    float m_effectiveEnd = 0.0f;
    int32_t m_renderMoveTo = 0;
    int32_t m_done = 0;
    int32_t m_noTarget = 0;
    char m_matrixName[NameCapacity32] = {};
};

// Settles a character onto the ground below it over a time window of the input, asking
// its owner to check for a fall on every update of the window.
class BlendToGroundNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Reset() override;
    void Loop() override;
    bool Update(float& step, AnimationPlayer*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) BlendToGroundNode(*this); }

    float GetRate() const { return m_rate; }
    float GetStartTime() const { return m_startTime; }
    float GetEndTime() const { return m_endTime; }
    bool IsDone() const { return m_done != 0; }

private:
    EntityHandle* m_ownerHandle = nullptr;
    int32_t m_done = 0;
    float m_rate = 0.0f;
    float m_startTime = 0.0f;
    float m_endTime = 0.0f;
    void* m_eventUserData = nullptr;
    AnimTreeEventCallback m_eventCallback = nullptr;
};

// From a frame on, turns the pose back by the heading the animation has turned to, and on
// that frame gives the turn to the owner's matrix instead, so the owner faces the way the
// animation ends.
class SnapMatrixNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Reset() override;
    void Loop() override;
    bool Update(float& step, AnimationPlayer*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) SnapMatrixNode(*this); }

    float GetSnapFrame() const { return m_snapFrame; }
    bool IsSnapped() const { return m_snapped != 0; }

    // The level heading of the bone "znull_forward_vector" (bone 0 without one) in model
    // space, written to out; then the pose's root turned back by it. False, nothing changed,
    // for a player without a pose.
    static bool AlignToAnimationHeading(Matrix& out, AnimationPlayer& player);

private:
    EntityHandle* m_ownerHandle = nullptr;
    float m_snapFrame = 0.0f;
    int32_t m_snapped = 0;
};
