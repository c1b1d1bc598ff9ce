/*
 * Adds the given events in array order to the channel its base provides, or none when there is no
 * channel.
 */
#include "characters/EventListChannel.h"

#include "engine/events/EventChannel.h"

EventListChannel::EventListChannel(const char* name, const ChannelDefinition* parent, const char* const* events,
                                   int32_t count)
    : ChannelDefinition(name, parent)
{
    if (m_channel == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        m_channel->AddEvent(events[i]);
}
