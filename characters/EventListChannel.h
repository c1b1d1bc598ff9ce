#pragma once

#include "engine/events/ChannelDefinition.h"

#include <cstdint>

// A class channel definition that declares a fixed list of events, in order.
class EventListChannel : public ChannelDefinition {
public:
    EventListChannel(const char* name, const ChannelDefinition* parent, const char* const* events, int32_t count);
};
