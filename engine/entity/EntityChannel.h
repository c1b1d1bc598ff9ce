#pragma once

#include "engine/events/ChannelDefinition.h"

// The root channel definition of every entity: each entity's own channel descends from it
// through its class channel, so handlers subscribed here hear every entity.
class EntityChannel : public ChannelDefinition {
public:
    static constexpr const char* Name = "EntityChannel";

    // The definition, made on first use.
    static const ChannelDefinition* Instance();

private:
    friend class EntityChannelMaker;
    EntityChannel();
};
