/*
 * Ties one graph to the life of an entity: the graph is taken out of the data record at
 * initialization, switched with the entity, and freed at uninitialization, re-initialization or
 * destruction. Messages take a separate path: the node id in the header picks a send-event node of
 * this graph, and the bytes after the header become the arguments of the event that node names,
 * fired on the target entity's channel. The graph pointer can be null, and messages are then
 * dropped.
 */
#include "script/VScriptEntity.h"

#include "engine/entity/Entity.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/Event.h"
#include "engine/events/EventChannel.h"
#include "engine/events/LuaEventArgs.h"
#include "script/VScript.h"
#include "script/VScriptEntityData.h"
#include "script/VScriptSystem.h"

#include <algorithm>
#include <cstring>

namespace {

void SetUpVScriptEntityChannel()
{
    VScriptEntity::ChannelInstance();
}

} // namespace

VScriptEntity::~VScriptEntity()
{
    FreeGraph();
}

const ChannelDefinition* VScriptEntity::ChannelInstance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        return new ChannelDefinition(ChannelName, EntityChannel::Instance());
    });
}

VR_ENTITY_CLASS(VScriptEntity, VScriptEntityData, VScriptEntityData::TypeName, Engine, &SetUpVScriptEntityChannel)

const ChannelDefinition* VScriptEntity::GetChannelDefinition() const
{
    return ChannelInstance();
}

void VScriptEntity::Initialize(const EntityData& data)
{
    Entity::Initialize(data);
    // The pointer is about to be replaced, so a graph kept from an earlier Initialize has to go
    // first; a record of another type then leaves the entity without a graph.
    FreeGraph();
    if (const auto* record = dynamic_cast<const VScriptEntityData*>(&data))
        m_graph = record->TakeGraph();
    if (m_graph != nullptr)
        m_graph->SetOwner(GetOwnHandle());
}

void VScriptEntity::PostInitialize(const EntityData* data)
{
    Entity::PostInitialize(data);
    // Only the exact value 1 starts the graph; a null record leaves it inactive.
    VScript::SetActive(m_graph, data != nullptr && data->m_enabledAtStart == 1);
}

void VScriptEntity::Enable(bool on)
{
    // The base call is made only when the flag really changes, while the graph is told on every
    // call.
    if (((m_flags & FlagEnabled) != 0) != on)
        Entity::Enable(on);
    VScript::SetActive(m_graph, on);
}

int32_t VScriptEntity::Uninitialize()
{
    FreeGraph();
    return Entity::Uninitialize();
}

void VScriptEntity::FreeGraph()
{
    VScript::Free(m_graph);
    m_graph = nullptr;
}

bool VScriptEntity::HandleMessage(int32_t kind, const void* message, uint32_t size)
{
    (void)kind;
    // Checked before any byte is read; a message of exactly 24 bytes passes with an empty payload.
    if (message == nullptr || size < MessageHeaderSize || m_graph == nullptr)
        return true;
    const auto* bytes = static_cast<const uint8_t*>(message);
    EntityID target;
    int32_t nodeId = 0;
    uint32_t payloadSize = 0;
    // Copying the fields out avoids any alignment demand on the message buffer.
    std::memcpy(target.m_words, bytes, sizeof(target.m_words));
    std::memcpy(&nodeId, bytes + 16, sizeof(nodeId));
    std::memcpy(&payloadSize, bytes + 20, sizeof(payloadSize));
    // The payload never reaches past the message.
    payloadSize = std::min(payloadSize, size - MessageHeaderSize);

    VScriptNode* node = m_graph->FindNode(nodeId);
    // The kind check is what makes the static_cast further down valid.
    if (node == nullptr || node->GetKind() != VScriptNode::KindSendEvent)
        return true;
    Entity* entity = VScriptFindEntity(target);
    EventChannel* channel = entity != nullptr ? entity->GetChannel() : nullptr;
    if (channel == nullptr)
        return true;
    VScriptSystem& system = VScriptSystem::Instance();
    LuaEventArgs* args = system.TakeArgs();
    // Of a 40-byte message at most 16 bytes are copied here, even if its header claims 100.
    args->CopyFrom(bytes + MessageHeaderSize, payloadSize);
    if (Event* event = channel->FindEvent(static_cast<VScriptSendEventNode*>(node)->GetEventName()))
        event->Fire(args->GetBuffer(), args->GetArgsSize());
    system.ReturnArgs(args);
    return true;
}
