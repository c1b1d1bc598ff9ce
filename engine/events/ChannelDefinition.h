#pragma once

class EventChannel;

// A static object per channel. Creates its channel (null when the name is taken); a
// definition without a parent declares "TriggerEntered" and "TriggerExited". Subclasses per
// entity class declare that class's events in their constructor.
class ChannelDefinition {
public:
    ChannelDefinition(const char* name, const ChannelDefinition* parent);
    virtual ~ChannelDefinition() = default;
    ChannelDefinition(const ChannelDefinition&) = delete;
    ChannelDefinition& operator=(const ChannelDefinition&) = delete;

    EventChannel* GetChannel() const { return m_channel; }

protected:
    EventChannel* m_channel;
};
