#pragma once

#include "anim/AnimTreeNode.h"

#include <cstdint>

struct PlayerTransition;

// Two inputs played in phase and blended by a weight (0 is all A, 1 all B), the float
// parameter named by the node.
class SingleBlendNode final : public AnimTreeListNode {
public:
    SingleBlendNode() { m_inputCount = 2; }
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Release() override;
    bool SetFloat(const char* name, float value) override;
    bool GetFloat(const char* name, float& out) override;
    float GetDuration() override;
    float GetCurrentFrame() override;
    float GetCurrentTime() override;
    int32_t GetLoopCount() override { return Input(0).GetLoopCount(); }
    int32_t GetLoopsDone() override { return Input(0).GetLoopsDone(); }
    bool Update(float& step, AnimationPlayer*& out) override;
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override;
    AnimationPlayer* GetPlayer() override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) SingleBlendNode(*this); }

    float GetWeight() const { return m_weight; }
    const char* GetParameterName() const { return m_parameterName; }

private:
    // The blended duration e of the two inputs' durations.
    float BlendedDuration(float a, float b) const;

    char m_parameterName[NameCapacity16] = {};
    AnimationPlayer* m_blendTarget = nullptr;
    float m_weight = 0.0f;
};

// Eight inputs around the circle; an angle (radians, the float parameter named by the
// query) picks the sector and blends its two neighbours, all kept at one synchronised time.
class StrafeEightInputNode final : public AnimTreeListNode {
public:
    static constexpr int32_t InputCount = 8;
    // (pi - angle) x this is the sector coordinate: 8 sectors over a full turn.
    static constexpr float SectorScale = 1.2732395f;
    static constexpr float ResetAngle = 1.5707964f;

    StrafeEightInputNode() { m_inputCount = InputCount; }
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Release() override;
    bool SetFloat(const char* name, float value) override;
    bool GetFloat(const char* name, float& out) override;
    void Reset() override;
    float GetDuration() override;
    float GetCurrentFrame() override { return Input(m_referenceIndex).GetCurrentFrame(); }
    float GetCurrentTime() override { return Input(m_referenceIndex).GetCurrentTime(); }
    int32_t GetLoopCount() override { return Input(m_referenceIndex).GetLoopCount(); }
    int32_t GetLoopsDone() override { return Input(m_referenceIndex).GetLoopsDone(); }
    bool Update(float& step, AnimationPlayer*& out) override;
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override;
    AnimationPlayer* GetPlayer() override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) StrafeEightInputNode(*this); }

    float GetAngle() const { return m_angle; }
    int32_t GetSectorA() const { return m_sectorA; }
    int32_t GetSectorB() const { return m_sectorB; }
    float GetSectorWeight() const { return m_sectorWeight; }
    float GetSyncTime() const { return m_syncTime; }

    // The two inputs and A's weight for an angle; the angle is first brought into (-pi, pi].
    static void FindSectors(float angle, int32_t& a, int32_t& b, float& weight);

private:
    int32_t m_referenceIndex = 0;
    float m_angle = 0.0f;
    char m_queryName[NameCapacity32] = {};
    AnimationPlayer* m_blendTarget = nullptr;
    int32_t m_sectorA = 0;
    int32_t m_sectorB = 0;
    float m_sectorWeight = 0.0f;
    float m_syncTime = 0.0f;
};

// A base input (0) with up to seven layers over it (1 to 7); bit i - 1 of the integer
// parameter named by the query switches layer i on.
class BlendMixerNode final : public AnimTreeListNode {
public:
    static constexpr int32_t InputCount = 8;

    BlendMixerNode() { m_inputCount = InputCount; }
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Release() override;
    bool SetInt(const char* name, int32_t value) override;
    bool GetInt(const char* name, int32_t& out) override;
    float GetDuration() override;
    float GetCurrentFrame() override { return Input(0).GetCurrentFrame(); }
    float GetCurrentTime() override { return Input(0).GetCurrentTime(); }
    int32_t GetLoopCount() override { return Input(0).GetLoopCount(); }
    int32_t GetLoopsDone() override { return Input(0).GetLoopsDone(); }
    bool Update(float& step, AnimationPlayer*& out) override;
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override
    {
        Input(0).GetMotionDelta(from, to, out);
    }
    AnimationPlayer* GetPlayer() override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) BlendMixerNode(*this); }

    int32_t GetLayerMask() const { return m_layerMask; }
    const PlayerTransition* GetLayerTransition(int32_t i) const { return m_transitions[i]; }

private:
    PlayerTransition* m_transitions[InputCount] = {};
    char m_queryName[NameCapacity32] = {};
    AnimationPlayer* m_blendTarget = nullptr;
    int32_t m_layerMask = 0;
};
