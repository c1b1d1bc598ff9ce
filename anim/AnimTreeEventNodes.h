#pragma once

#include "anim/AnimTreeNode.h"

#include <cstdint>

class ActionData;
class EntityHandle;

// Reports a named event to the tree's owner once per pass, on the first forward update
// whose frame reaches the event frame.
class EventNode final : public AnimTreeSingleInputNode {
public:
    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Reset() override;
    void Loop() override;
    bool Update(float& step, AnimationPlayer*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) EventNode(*this); }

    const char* GetEventName() const { return m_eventName; }
    float GetEventFrame() const { return m_eventFrame; }
    float GetNextTriggerFrame() const { return m_nextTriggerFrame; }

private:
    char m_eventName[NameCapacity32] = {};
    float m_eventFrame = 0.0f;
    float m_nextTriggerFrame = 0.0f;
    void* m_callbackUserData = nullptr;
    AnimTreeEventCallback m_callback = nullptr;
};

// Executes its actions once per pass, on the first forward update past its frame; a
// character owner played by a local human is the actions' instigator meanwhile.
class ActionNode final : public AnimTreeSingleInputNode {
public:
    static constexpr int32_t MaxActions = 8;

    void Read(FieldReader& reader, AnimTreeReadContext& context);

    void Instantiate(const AnimTreeInstantiationContext& context) override;
    void Reset() override;
    void Loop() override;
    bool Update(float& step, AnimationPlayer*& out) override;
    AnimTreeNode* CloneInto(void* address) const override { return new (address) ActionNode(*this); }

    int32_t GetActionCount() const { return m_actionCount; }
    ActionData* GetAction(int32_t i) const { return m_actions[i]; }
    float GetFrame() const { return m_frame; }
    bool HasFired() const { return m_fired != 0; }

private:
    void Fire();

    EntityHandle* m_ownerHandle = nullptr;
    // Owned by the asset.
    ActionData* m_actions[MaxActions] = {};
    int32_t m_actionCount = 0;
    int32_t m_fired = 0;
    float m_frame = 0.0f;
};
