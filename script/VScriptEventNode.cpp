/*
 * Moves events into and out of a graph. An event node puts a handler on an engine event when
 * activated; a firing reaches OnEvent through that handler, which copies the payload into the
 * ports and may then run the node's outputs. A send-event node goes the other way: it packs its
 * target and ports into an argument buffer and fires the named event on the target's own channel.
 * Both borrow that buffer from VScriptSystem and give it back before returning. The handler keeps
 * a bare pointer to its node, so a node has to be deactivated before it is destroyed.
 */
#include "script/VScriptEventHandler.h"
#include "script/VScriptNode.h"

#include "core/HeapScope.h"
#include "core/ObjectToken.h"
#include "core/StringUtil.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/events/LuaEventArgs.h"
#include "script/ObjectScript.h"
#include "script/VScript.h"
#include "script/VScriptReader.h"
#include "script/VScriptSystem.h"

#include <cstring>

namespace {

// Takes the pointer by reference to null it, so releasing a node twice gives each string back only
// once.
void ReleaseString(InternedString*& string)
{
    if (string != nullptr)
        VScriptSystem::Instance().Release(string);
    string = nullptr;
}

bool IsNetworkGame()
{
    return GameNetworkIdentity::Instance().m_networkGame;
}

} // namespace

// Handlers.

void VScriptEventHandler::Invoke(const EventPayload& payload)
{
    if (m_node != nullptr)
        m_node->OnEvent(payload);
}

// Equality goes by node, not by handler object, so a temporary handler on the stack matches the
// allocated one linked for the same node.
bool VScriptEventHandler::Matches(const EventHandler* candidate) const
{
    const auto* other = dynamic_cast<const VScriptEventHandler*>(candidate);
    return other != nullptr && other->m_node == m_node;
}

// Event nodes.

bool VScriptEventNode::Read(VScriptReader& reader, VScript* graph)
{
    // The order is that of the blob, and the first failed read ends the chain; strings interned up
    // to then stay in the members until ReleaseResources.
    return VScriptNode::Read(reader, graph) && reader.ReadEntityID(m_source) && reader.ReadInterned(m_channelType) &&
        reader.ReadInterned(m_eventName) && m_ports.Read(reader, this);
}

void VScriptEventNode::ReleaseResources()
{
    ReleaseString(m_channelType);
    ReleaseString(m_eventName);
    m_ports.Free();
}

const char* VScriptEventNode::GetChannelTypeName() const
{
    return VScriptText(m_channelType);
}

const char* VScriptEventNode::GetEventName() const
{
    return VScriptText(m_eventName);
}

namespace {

// The event an event node listens to: on the class channel "<type>Channel", or without a
// type name on the channel of the source entity; null when either is missing.
Event* FindListenedEvent(const char* typeName, const EntityID& source, const char* eventName)
{
    EventChannel* channel = nullptr;
    // A type name takes precedence over the source id: "Door" looks up "DoorChannel" and the
    // source entity is not consulted.
    if (typeName[0] != '\0') {
        char name[VScriptEventNode::ChannelNameSize];
        FormatString(name, sizeof(name), "%sChannel", typeName);
        channel = EventSystem::Instance().FindChannel(name);
    } else if (Entity* entity = VScriptFindEntity(source)) {
        channel = entity->GetChannel();
    }
    return channel != nullptr ? channel->FindEvent(eventName) : nullptr;
}

} // namespace

void VScriptEventNode::Activate()
{
    Event* event = FindListenedEvent(GetChannelTypeName(), m_source, GetEventName());
    if (event == nullptr)
        return;
    // Removing a matching handler first keeps a repeated Activate from leaving the node linked
    // twice and run twice per firing.
    VScriptEventHandler probe(this);
    event->RemoveHandler(probe);
    HeapScope scope(EventSystem::GetEngineHeapId());
    event->AddHandler(new VScriptEventHandler(this));
    m_subscribedEvent = event->GetToken();
}

void VScriptEventNode::Deactivate()
{
    // The event subscribed to, found by its token: it may no longer be reachable by name,
    // and a freed event resolves to null.
    Event* event = ObjectTokenTable::Instance().ResolveAs<Event>(m_subscribedEvent, ObjectType::Event);
    // Cleared before the null test, so the node forgets the subscription even when the event is
    // already gone.
    m_subscribedEvent = 0;
    if (event == nullptr)
        return;
    VScriptEventHandler probe(this);
    event->RemoveHandler(probe);
}

void VScriptEventNode::OnEvent(const EventPayload& payload)
{
    HeapScope scope("Engine", "VScript::OnEvent");
    VScriptSystem& system = VScriptSystem::Instance();
    LuaEventArgs* args = system.TakeArgs();
    args->CopyFrom(payload.m_block, payload.m_size);

    // The getters take no index: arguments are consumed in port order, so the port types have to
    // follow the order in which the sender added its arguments. A port of an unlisted type
    // consumes nothing.
    for (int32_t i = 0; i < m_ports.GetCount(); ++i) {
        VScriptPort& port = *m_ports.Get(i);
        switch (port.GetType()) {
        case VScriptPort::TypeAsset: {
            const uint32_t token = args->GetUnsignedInt();
            // The port only borrows this token; SetLiteralAsset marks it as not owned, so the port
            // does not release it later.
            port.SetLiteralAsset(ObjectTokenTable::Instance().Resolve(token, ObjectType::Asset), token);
            break;
        }
        case VScriptPort::TypeBool:
            // Only 1 is true here, whereas a literal bool in the blob is true for any nonzero
            // word.
            port.SetBool(args->GetInt() == 1);
            break;
        case VScriptPort::TypeEntityID: {
            EntityHandle* handle = args->GetEntityHandle();
            // A handle whose entity is gone yields a default id rather than a stale one.
            port.SetLiteralEntityID(handle != nullptr && handle->GetEntity() != nullptr ? handle->GetID() : EntityID());
            break;
        }
        case VScriptPort::TypeFloat:
            port.SetFloat(args->GetFloat());
            break;
        case VScriptPort::TypeInt:
            port.SetInt(args->GetInt());
            break;
        case VScriptPort::TypeMatrix:
            port.SetMatrix(args->GetMatrix());
            break;
        case VScriptPort::TypeString:
            port.SetString(args->GetString());
            break;
        case VScriptPort::TypeVector:
            port.SetVector(args->GetVector());
            break;
        default:
            break;
        }
    }

    const char* name = GetEventName();
    bool player = false;
    // For these three events the second port is taken as the one who caused them; without a second
    // port or a local player id, the event does not count as the player's.
    if (std::strcmp(name, "Entered") == 0 || std::strcmp(name, "Exited") == 0 || std::strcmp(name, "Interact") == 0) {
        EntityID local;
        const VScriptPort* second = m_ports.Get(1);
        player = second != nullptr && system.GetLocalPlayerID(local) && second->GetEntityID() == local;
    } else if (std::strcmp(name, "TimeLineEvent") == 0) {
        player = true;
    }
    // In a network game only events counted as the local player's go on. An "Entered" caused by
    // someone else still updates the ports above but runs no output; outside a network game it
    // runs them with the flag false.
    if (!IsNetworkGame() || player)
        VScript::FireOutputs(this, nullptr, player);
    system.ReturnArgs(args);
}

// Send-event nodes.

bool VScriptSendEventNode::Read(VScriptReader& reader, VScript* graph)
{
    int32_t conditional = 0;
    const bool ok = VScriptNode::Read(reader, graph) && reader.ReadEntityID(m_target) &&
        reader.ReadInterned(m_eventName) && m_ports.Read(reader, this) && reader.ReadInt(conditional);
    m_conditional = conditional != 0;
    return ok;
}

void VScriptSendEventNode::Link()
{
    m_ports.Link(m_graph);
}

void VScriptSendEventNode::ReleaseResources()
{
    ReleaseString(m_eventName);
    m_ports.Free();
}

const char* VScriptSendEventNode::GetEventName() const
{
    return VScriptText(m_eventName);
}

void VScriptSendEventNode::Execute(bool flag)
{
    // A conditional node looks only at the flag, any other node only at network authority: an
    // unconditional node reached with a false flag still fires on the authority.
    if (m_conditional ? !flag : !IsNetworkAuthority())
        return;
    EntityHandle* handle = VScriptFindHandle(m_target);
    Entity* target = handle != nullptr ? handle->GetEntity() : nullptr;
    if (target == nullptr)
        return;
    VScriptSystem& system = VScriptSystem::Instance();
    LuaEventArgs* args = system.TakeArgs();
    args->Reset();
    // The target's handle always comes first, so the ports start at the second argument.
    args->AddEntityHandle(handle);
    // Stopping at the first port that adds nothing, rather than skipping it, keeps later arguments
    // from sliding into the wrong position; the event still fires with those packed so far.
    for (int32_t i = 0; i < m_ports.GetCount(); ++i)
        if (!m_ports.Get(i)->AppendTo(*args))
            break;
    EventChannel* channel = target->GetChannel();
    if (Event* event = channel != nullptr ? channel->FindEvent(GetEventName()) : nullptr)
        event->Fire(args->GetBuffer(), args->GetArgsSize());
    system.ReturnArgs(args);
}
