#pragma once

#include "core/Array.h"
#include "engine/events/EventHandler.h"

class Event;
class LuaObject;
class ObjectScript;

// Forwards one event to a Lua object's "OnEvent"(channel name, event name), inside the
// object script context that was current when it was registered; the payload (cut to 512
// bytes) waits in the context's receive buffer.
class LuaEventHandler final : public EventHandler {
public:
    LuaEventHandler(LuaObject* object, const char* channelName, const char* eventName, ObjectScript* context,
                    Event* event);
    // Leaves the script class's handler list it is still in.
    ~LuaEventHandler() override;

    void Invoke(const EventPayload& payload) override;
    // Same Lua object, channel name, event name and context.
    bool Matches(const EventHandler* candidate) const override;

    LuaObject* GetLuaObject() const { return m_object; }
    const char* GetChannelName() const { return m_channelName; }
    const char* GetEventName() const { return m_eventName; }
    ObjectScript* GetContext() const { return m_context; }
    Event* GetEvent() const { return m_event; }

    // The class's handler list that holds this handler, or null.
    Array<LuaEventHandler*>* GetList() const { return m_list; }
    void SetList(Array<LuaEventHandler*>* list) { m_list = list; }

private:
    LuaObject* m_object;
    const char* m_channelName;
    const char* m_eventName;
    ObjectScript* m_context;
    Event* m_event;
    Array<LuaEventHandler*>* m_list = nullptr;
};
