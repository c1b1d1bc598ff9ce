/*
 * Forwards an engine event to the "OnEvent" function of a Lua object. Invoke makes the script
 * context current and fills its receive arguments before the call, then restores the context.
 */
#include "script/LuaEventHandler.h"

#include "engine/events/LuaEventArgs.h"
#include "script/ObjectScript.h"
#include "script/ScriptManager.h"

#include <cstring>

// The names are kept as pointers, so the strings must outlive the handler.
LuaEventHandler::LuaEventHandler(LuaObject* object, const char* channelName, const char* eventName,
                                 ObjectScript* context, Event* event)
    : m_object(object), m_channelName(channelName), m_eventName(eventName), m_context(context), m_event(event)
{ }

LuaEventHandler::~LuaEventHandler()
{
    ScriptManager::ForgetHandler(this);
}

void LuaEventHandler::Invoke(const EventPayload& payload)
{
    ScriptManager& scripts = ScriptManager::Instance();
    scripts.PushContext(m_context);
    if (m_context != nullptr) {
        // A null block is copied with size 0, whatever size the payload states.
        if (LuaEventArgs* args = m_context->GetReceiveArgs())
            args->CopyFrom(payload.m_block, payload.m_block != nullptr ? payload.m_size : 0);
    }
    scripts.CallObjectFunction(m_object, "OnEvent", "ss", m_channelName, m_eventName);
    scripts.PopContext();
}

// The event pointer is not compared, and a handler of another type never matches.
bool LuaEventHandler::Matches(const EventHandler* candidate) const
{
    const auto* other = dynamic_cast<const LuaEventHandler*>(candidate);
    return other != nullptr && other->m_object == m_object && other->m_context == m_context &&
        std::strcmp(other->m_channelName, m_channelName) == 0 && std::strcmp(other->m_eventName, m_eventName) == 0;
}
