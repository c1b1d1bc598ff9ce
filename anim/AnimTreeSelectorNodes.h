#pragma once

#include "anim/AnimTreeNode.h"

#include <cstdint>

// Two inputs, one selected by comparing two named float values with an expression ("<",
// ">", "<=", ">=", "!=", "="; any other text selects A when the first value's bits are
// not all zero).
class ConditionalNode final : public AnimTreeListNode {
public:
    static constexpr int32_t ExpressionCapacity = 8;
    static constexpr float Epsilon = 1.1920929e-7f;

    ConditionalNode() { m_inputCount = 2; }
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    bool SetFloat(const char* name, float value) override;
    bool SetInt(const char* name, int32_t value) override;
    bool GetFloat(const char* name, float& out) override;
    bool GetInt(const char* name, int32_t& out) override;
    float GetDuration() override { return Selected().GetDuration(); }
    float GetCurrentFrame() override { return Selected().GetCurrentFrame(); }
    float GetCurrentTime() override { return Selected().GetCurrentTime(); }
    int32_t GetLoopCount() override { return Selected().GetLoopCount(); }
    int32_t GetLoopsDone() override { return Selected().GetLoopsDone(); }
    bool Update(float& step, AnimationPlayer*& out) override { return Selected().Update(step, out); }
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override
    {
        Selected().GetMotionDelta(from, to, out);
    }
    AnimationPlayer* GetPlayer() override { return Selected().GetPlayer(); }
    AnimTreeNode* CloneInto(void* address) const override { return new (address) ConditionalNode(*this); }

    // 0 for A, 1 for B.
    int32_t GetSelectedIndex() const { return m_selected; }
    // Whether the expression selects A for the two values.
    static bool SelectsA(const char* expression, float x, float y);

private:
    AnimTreeNode& Selected() const { return Input(m_selected); }
    void Evaluate();
    // Stores value into the named one of the two values; false when neither is named so.
    bool StoreValue(const char* name, float value);

    int32_t m_selected = 0;
    char m_expression[ExpressionCapacity] = {};
    char m_firstName[NameCapacity16] = {};
    char m_secondName[NameCapacity16] = {};
    float m_firstValue = 0.0f;
    float m_secondValue = 0.0f;
};

// Four inputs, of which the integer parameter named by the query picks one; with the
// choice -1 each reset draws one at random, each input by its tickets (its weight x 10).
class SwitchNode final : public AnimTreeListNode {
public:
    static constexpr int32_t InputCount = 4;
    static constexpr int32_t TicketTableSize = 40;
    static constexpr int32_t MaxTickets = 10;

    SwitchNode() { m_inputCount = InputCount; }
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    bool SetInt(const char* name, int32_t value) override;
    bool GetInt(const char* name, int32_t& out) override;
    void Reset() override;
    float GetDuration() override { return Current().GetDuration(); }
    float GetCurrentFrame() override { return Current().GetCurrentFrame(); }
    float GetCurrentTime() override { return Current().GetCurrentTime(); }
    int32_t GetLoopCount() override { return Current().GetLoopCount(); }
    int32_t GetLoopsDone() override { return Current().GetLoopsDone(); }
    bool Update(float& step, AnimationPlayer*& out) override { return Current().Update(step, out); }
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override
    {
        Current().GetMotionDelta(from, to, out);
    }
    AnimationPlayer* GetPlayer() override { return Current().GetPlayer(); }
    AnimTreeNode* CloneInto(void* address) const override { return new (address) SwitchNode(*this); }

    int32_t GetTickets(int32_t i) const { return m_tickets[i]; }
    int32_t GetDefaultChoice() const { return m_defaultChoice; }
    int32_t GetCurrentChoice() const { return m_currentChoice; }

private:
    // The chosen input; a choice outside 0 to 3 plays the null node.
    AnimTreeNode& Current() const;

    int32_t m_tickets[InputCount] = {};
    int32_t m_defaultChoice = 0;
    int32_t m_currentChoice = 0;
    char m_queryName[NameCapacity32] = {};
};

// Up to four inputs played one after another, each cross-faded into the next over the
// blend time, in order from the start input or in random order, for a number of passes
// (0: endless).
class SequenceNode final : public AnimTreeListNode {
public:
    static constexpr int32_t MaxSequenceInputs = 4;

    void Read(FieldReader& reader, AnimTreeReadContext& context);
    // False for a sequence that cannot play: no inputs, or a start input past them.
    bool IsPlayable() const;

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Release() override;
    void Reset() override;
    void Loop() override;
    float GetDuration() override { return Current().GetDuration(); }
    float GetCurrentFrame() override { return Current().GetCurrentFrame(); }
    float GetCurrentTime() override { return Current().GetCurrentTime(); }
    int32_t GetLoopCount() override { return m_loopCount; }
    int32_t GetLoopsDone() override { return m_loopsDone; }
    bool Update(float& step, AnimationPlayer*& out) override;
    void GetMotionDelta(float from, float to, AnimTreeTransform& out) override
    {
        Current().GetMotionDelta(from, to, out);
    }
    AnimationPlayer* GetPlayer() override { return Current().GetPlayer(); }
    AnimTreeNode* CloneInto(void* address) const override { return new (address) SequenceNode(*this); }

    uint32_t GetStartInput() const { return m_startInput; }
    int32_t GetCurrentInput() const { return m_currentInput; }
    int32_t GetPreviousInput() const { return m_previousInput; }
    bool IsRandomized() const { return m_randomize != 0; }
    bool IsFinished() const { return m_finished != 0; }
    float GetBlendTime() const { return m_blendTime; }

private:
    AnimTreeNode& Current() const { return Input(m_currentInput); }
    // Moves on from the input that ended.
    void Advance();

    uint32_t m_startInput = 0;
    int32_t m_loopsDone = 0;
    int32_t m_loopCount = 0;
    int32_t m_currentInput = 0;
    int32_t m_randomPicks = 0;
    int32_t m_randomize = 0;
    int32_t m_finished = 0;
    float m_blendTime = 0.0f;
    float m_blendRemaining = 0.0f;
    int32_t m_previousInput = -1;
    AnimationPlayer* m_blendTarget = nullptr;
};
