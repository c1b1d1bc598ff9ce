/*
 * Builds the root channel definition, which has no parent, and declares the events that entities
 * send or answer.
 */
#include "engine/entity/EntityChannel.h"

#include "engine/entity/EntityClassChannel.h"
#include "engine/events/EventChannel.h"

// A friend, because the constructor is private and EntityClassChannel::Get needs a plain function
// to call.
class EntityChannelMaker {
public:
    static ChannelDefinition* Make() { return new EntityChannel(); }
};

EntityChannel::EntityChannel() : ChannelDefinition(Name, nullptr)
{
    if (m_channel == nullptr)
        return;
    static constexpr const char* Events[] = {
        "SetCollectionFlags", "RequestActivate", "Activate",     "ForceActivate", "Deactivate", "Enable", "Show",
        "CustomEvent",        "SendCustomEvent", "Interactable", "Interact",
    };
    for (const char* name : Events)
        m_channel->AddEvent(name);
    m_channel->AddEvent("UpdatedNetVar");
}

const ChannelDefinition* EntityChannel::Instance()
{
    // Must be static: EntityClassChannel keeps this variable's address.
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, &EntityChannelMaker::Make);
}
