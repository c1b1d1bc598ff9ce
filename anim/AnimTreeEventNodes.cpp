/*
 * Two pass-through nodes that act when their single input reaches a set frame: one calls the tree
 * owner's callback with an event name, the other executes a list of actions. Both update the input
 * first and then look at its new frame, and only when the step is positive. Reset and Loop make
 * the node ready for another pass before going on to the input.
 */
#include "anim/AnimTreeEventNodes.h"

#include "anim/AnimTreeOwner.h"
#include "core/ActionDataRegistry.h"
#include "core/Array.h"
#include "core/FieldReader.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"

#include <cfloat>
#include <cmath>

// Event.

void EventNode::Read(FieldReader& reader, AnimTreeReadContext&)
{
    m_eventFrame = FrameAsFloat(ReadIntField(reader, "EventFrame"));
    ReadInput(reader);
    reader.ReadString("EventName", m_eventName, sizeof(m_eventName));
}

void EventNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    // The callback belongs to the instance, not to the asset, so it comes from the context; it may
    // be null, and Update tests for that.
    m_callback = context.m_eventCallback;
    m_callbackUserData = context.m_eventUserData;
}

void EventNode::Reset()
{
    m_nextTriggerFrame = m_eventFrame;
    Input().Reset();
}

void EventNode::Loop()
{
    m_nextTriggerFrame = m_eventFrame;
    Input().Loop();
}

bool EventNode::Update(float& step, AnimationPlayer*& out)
{
    const bool running = Input().Update(step, out);
    if (step > 0.0f) {
        // Whole frames are compared: with event frame 10, 9.9 counts as 9 and is too early, while
        // 10.2 counts as 10. A step from 9.8 to 12.3 also triggers it.
        const float frame = std::floor(Input().GetCurrentFrame());
        if (frame >= m_nextTriggerFrame) {
            m_nextTriggerFrame = FLT_MAX;
            if (m_callback != nullptr)
                m_callback(m_eventName, m_callbackUserData);
        } else if (frame <= m_eventFrame) {
            m_nextTriggerFrame = m_eventFrame;
        }
    }
    return running;
}

// Action.

void ActionNode::Read(FieldReader& reader, AnimTreeReadContext& context)
{
    ReadInput(reader);
    // This node's own actions: those its list appends to the tree's.
    PointerArray& actions = *context.m_actions;
    const int32_t first = actions.GetSize();
    reader.ReadActionList(actions);
    // If the tree already held 4 actions and this list adds 3, entries 4 to 6 are taken. Actions
    // past MaxActions stay in the tree's list but are not executed by this node.
    for (int32_t i = first; i < actions.GetSize() && m_actionCount < MaxActions; ++i)
        m_actions[m_actionCount++] = static_cast<ActionData*>(actions[i]);
    m_frame = FrameAsFloat(ReadIntField(reader, "Frame"));
}

void ActionNode::Instantiate(const AnimTreeInstantiationContext& context)
{
    AnimTreeSingleInputNode::Instantiate(context);
    m_ownerHandle = nullptr;
    // The handle is kept only for a character owner; otherwise it stays null and Fire leaves the
    // instigator alone.
    Entity* owner = context.m_ownerHandle != nullptr ? context.m_ownerHandle->GetEntity() : nullptr;
    if (owner != nullptr && AnimTreeOwnerServices::Instance().IsCharacter(*owner))
        m_ownerHandle = context.m_ownerHandle;
}

void ActionNode::Reset()
{
    m_fired = 0;
    Input().Reset();
}

void ActionNode::Loop()
{
    m_fired = 0;
    Input().Loop();
}

void ActionNode::Fire()
{
    EntityHandle* saved = CurrentActionInstigator::Get();
    // The entity is looked up again at each firing, since the handle may no longer lead to one.
    Entity* owner = m_ownerHandle != nullptr ? m_ownerHandle->GetEntity() : nullptr;
    if (owner != nullptr && AnimTreeOwnerServices::Instance().IsHumanPlayer(*owner))
        CurrentActionInstigator::Set(m_ownerHandle);
    for (int32_t i = 0; i < m_actionCount; ++i)
        m_actions[i]->Execute();
    // The previous instigator is put back so that the change covers just these actions.
    CurrentActionInstigator::Set(saved);
    m_fired = 1;
}

bool ActionNode::Update(float& step, AnimationPlayer*& out)
{
    const bool running = Input().Update(step, out);
    if (step > 0.0f && m_actionCount > 0) {
        const float frame = Input().GetCurrentFrame();
        // Strictly past the frame: with frame 10, a position of 10.0 does not fire and 10.4 does.
        // A later position of 3 is before the frame, so the node is armed again even without a
        // Loop call.
        if (m_fired == 0 && frame > m_frame)
            Fire();
        if (m_fired != 0 && m_frame > frame)
            m_fired = 0;
    }
    return running;
}
