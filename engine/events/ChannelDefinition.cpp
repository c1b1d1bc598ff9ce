/*
 * Creates a definition's channel under its parent's channel and, if the definition has no parent,
 * adds the two trigger events to it.
 */
#include "engine/events/ChannelDefinition.h"

#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"

ChannelDefinition::ChannelDefinition(const char* name, const ChannelDefinition* parent)
    : m_channel(EventSystem::Instance().CreateChannel(name, parent != nullptr ? parent->GetChannel() : nullptr))
{
    if (parent == nullptr && m_channel != nullptr) {
        m_channel->AddEvent("TriggerEntered");
        m_channel->AddEvent("TriggerExited");
    }
}
