/*
 * Builds a script graph from a binary blob, switches its nodes on and off, and runs them along
 * their connections. Load finds the bytes, LoadBytes clears the graph and lets Build fill it, and
 * a failed build ends in Destroy. Records live in one array per kind, while m_nodes only points
 * into those arrays in file order. At run time FireOutputs calls Execute on connected nodes, which
 * may lead back into FireOutputs; m_depth counts that nesting, and Free uses it to put off
 * deletion until the outermost call returns.
 */
#include "script/VScript.h"

#include "core/DataReader.h"
#include "core/FieldReader.h"
#include "script/GameAction.h"
#include "script/VScriptReader.h"
#include "script/VScriptSystem.h"

#include <new>
#include <strings.h>

namespace {

// The fewest bytes a node record of each kind takes in the blob, its kind word included:
// action (id, name, port count, flag), send-event and event (id, 37-byte entity id, two
// words, port count), condition (id, operator, two ports of three words), operation (id,
// operator, three ports, flag).
constexpr uint32_t MinRecordBytes[VScriptNode::KindCount] = {20, 57, 57, 36, 52};

// Null for no records; null as well when the memory is refused (the load then fails).
template <typename T> T* NewRecords(int32_t count)
{
    return count > 0 ? new (std::nothrow) T[static_cast<size_t>(count)] : nullptr;
}

// Works on the whole array, so each record must cope with a release even if it was never read.
template <typename T> void ReleaseRecords(T* records, int32_t count)
{
    if (records == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        records[i].ReleaseResources();
}

} // namespace

void VScript::InitializeSystem()
{
    // Called for its effect, not its result: the system exists before the game actions register.
    VScriptSystem::Instance();
    GameAction::Register();
}

bool VScript::Load(DataReader& reader, VScript* graph)
{
    if (graph == nullptr)
        return false;
    // Clearing first leaves the graph empty even when no bytes are found. It also clears the
    // owner, so a host has to set itself after loading.
    Destroy(graph);
    const DocumentNode* saved = reader.GetCurrentNode();
    FieldReader fields(reader);
    const DocumentNode* node = fields.FindObject("VScript", FieldReader::ByteArrayType);
    const void* bytes = nullptr;
    uint32_t size = 0;
    const bool found = node != nullptr && reader.GetBytes(node, bytes, size);
    // The reader goes back to the caller's node on success and failure alike.
    reader.SetCurrentNode(saved);
    return found && LoadBytes(bytes, size, graph);
}

bool VScript::LoadBytes(const void* bytes, uint32_t size, VScript* graph)
{
    if (graph == nullptr)
        return false;
    Destroy(graph);
    if (bytes == nullptr)
        return false;
    VScriptReader reader(bytes, size);
    const bool built = graph->Build(reader) && !reader.Failed();
    // The string numbers mean something only within this blob, so the shared map is emptied
    // whether or not the build worked.
    VScriptSystem::Instance().DrainIndexMap();
    if (!built)
        Destroy(graph);
    return built;
}

// Reads the blob in its fixed order: strings, node count, count per kind, node records,
// connections. On false the graph may be half filled; LoadBytes then destroys it.
bool VScript::Build(VScriptReader& reader)
{
    VScriptSystem& system = VScriptSystem::Instance();
    system.DrainIndexMap();
    int32_t stringCount = 0;
    if (!reader.ReadCount(stringCount, 1))
        return false;
    // Strings are numbered from 1 in blob order, and later records refer to them by that number.
    for (int32_t i = 1; i <= stringCount; ++i) {
        const char* text = reader.ReadString();
        if (reader.Failed())
            return false;
        system.MapIndex(i, system.Intern(text));
    }

    // A node record holds at least its kind and id words.
    if (!reader.ReadCount(m_nodeCount, 8))
        return false;
    // The order matches MinRecordBytes, the arrays table below and the counts in TakeRecord. A new
    // node kind has to be added to all of them at the same place.
    int32_t* kindCounts[VScriptNode::KindCount] = {&m_actionCount, &m_sendEventCount, &m_eventCount, &m_conditionCount,
                                                   &m_operationCount};
    int64_t counted = 0;
    uint64_t leastBytes = 0;
    for (int32_t kind = 0; kind < VScriptNode::KindCount; ++kind) {
        int32_t& count = *kindCounts[kind];
        // A bad count is set to zero before leaving, so that Destroy does not use it as an array
        // length.
        if (!reader.ReadInt(count) || count < 0 || count > m_nodeCount) {
            count = 0;
            return false;
        }
        counted += count;
        // Two actions and one condition, for example, need at least 2 * 20 + 36 = 76 bytes. The
        // 64-bit sums cannot overflow with five counts of 32 bits.
        leastBytes += static_cast<uint64_t>(count) * MinRecordBytes[kind];
    }
    // Every node is a record of one kind, and the rest of the blob must hold them all (the
    // arrays are never larger than the data can describe).
    if (counted != m_nodeCount || leastBytes > reader.GetRemaining()) {
        for (int32_t* count : kindCounts)
            *count = 0;
        return false;
    }
    if (m_nodeCount > 0) {
        // The trailing parentheses set every entry to null, which is how Destroy and FindNode
        // recognise nodes that were never reached.
        m_nodes = new (std::nothrow) VScriptNode*[static_cast<size_t>(m_nodeCount)]();
        if (m_nodes == nullptr)
            return false;
    }
    m_actions = NewRecords<VScriptActionNode>(m_actionCount);
    m_sendEvents = NewRecords<VScriptSendEventNode>(m_sendEventCount);
    m_events = NewRecords<VScriptEventNode>(m_eventCount);
    m_conditions = NewRecords<VScriptConditionNode>(m_conditionCount);
    m_operations = NewRecords<VScriptOperationNode>(m_operationCount);
    // A refused array counts no records, so nothing releases what was never built.
    VScriptNode* arrays[VScriptNode::KindCount] = {m_actions, m_sendEvents, m_events, m_conditions, m_operations};
    // All kinds are checked before giving up, so each missing array ends with a count of zero.
    bool refused = false;
    for (int32_t kind = 0; kind < VScriptNode::KindCount; ++kind) {
        if (*kindCounts[kind] > 0 && arrays[kind] == nullptr) {
            *kindCounts[kind] = 0;
            refused = true;
        }
    }
    if (refused)
        return false;

    for (int32_t i = 0; i < m_nodeCount; ++i) {
        int32_t kind = -1;
        if (!reader.ReadInt(kind))
            return false;
        // Null for an unknown kind, or for more records of a kind than its count announced; either
        // one rejects the blob.
        VScriptNode* node = TakeRecord(kind);
        if (node == nullptr)
            return false;
        m_nodes[i] = node;
        if (!node->Read(reader, this))
            return false;
    }
    // A second pass, because by now every node has been read and stored: a node can be linked to
    // one that comes later in the file.
    for (int32_t i = 0; i < m_nodeCount; ++i)
        m_nodes[i]->Link();

    // A connection takes at least 16 bytes: two node ids and two string numbers of four bytes
    // each.
    if (!reader.ReadCount(m_connectionCount, 16))
        return false;
    m_connections = NewRecords<VScriptConnection>(m_connectionCount);
    if (m_connectionCount > 0 && m_connections == nullptr) {
        m_connectionCount = 0;
        return false;
    }
    for (int32_t i = 0; i < m_connectionCount; ++i) {
        // Node ids are not checked here; FireOutputs skips a connection whose target does not
        // exist.
        VScriptConnection& connection = m_connections[i];
        if (!reader.ReadInt(connection.m_sourceNode) || !reader.ReadInterned(connection.m_outputName) ||
            !reader.ReadInt(connection.m_targetNode) || !reader.ReadInterned(connection.m_inputName))
            return false;
    }
    return true;
}

VScriptNode* VScript::TakeRecord(int32_t kind)
{
    if (kind < 0 || kind >= VScriptNode::KindCount)
        return nullptr;
    const int32_t counts[] = {m_actionCount, m_sendEventCount, m_eventCount, m_conditionCount, m_operationCount};
    // A reference into m_taken, so the increment below is kept for the next call. Destroy sets
    // these counters back to zero for the next load.
    int32_t& taken = m_taken[kind];
    if (taken >= counts[kind])
        return nullptr;
    const int32_t i = taken++;
    switch (kind) {
    case VScriptNode::KindAction:
        return &m_actions[i];
    case VScriptNode::KindSendEvent:
        return &m_sendEvents[i];
    case VScriptNode::KindEvent:
        return &m_events[i];
    case VScriptNode::KindCondition:
        return &m_conditions[i];
    default:
        return &m_operations[i];
    }
}

// Leaves an empty graph that can be loaded again; a second call, such as the one from the
// destructor, finds nothing to free. The order matters: nodes are deactivated while their data is
// intact, then resources and names are released, and the arrays go last.
void VScript::Destroy(VScript* graph)
{
    if (graph == nullptr)
        return;
    if (graph->m_active) {
        for (int32_t i = 0; i < graph->m_nodeCount; ++i)
            if (graph->m_nodes[i] != nullptr)
                graph->m_nodes[i]->Deactivate();
    }
    // Every record, also those that a malformed blob never reached.
    ReleaseRecords(graph->m_actions, graph->m_actionCount);
    ReleaseRecords(graph->m_sendEvents, graph->m_sendEventCount);
    ReleaseRecords(graph->m_events, graph->m_eventCount);
    ReleaseRecords(graph->m_conditions, graph->m_conditionCount);
    ReleaseRecords(graph->m_operations, graph->m_operationCount);
    if (graph->m_connections != nullptr) {
        VScriptSystem& system = VScriptSystem::Instance();
        for (int32_t i = 0; i < graph->m_connectionCount; ++i) {
            system.Release(graph->m_connections[i].m_outputName);
            system.Release(graph->m_connections[i].m_inputName);
        }
    }
    // Frees the pointer table only; the nodes themselves belong to the arrays below.
    delete[] graph->m_nodes;
    delete[] graph->m_actions;
    delete[] graph->m_sendEvents;
    delete[] graph->m_events;
    delete[] graph->m_conditions;
    delete[] graph->m_operations;
    delete[] graph->m_connections;
    graph->m_nodeCount = 0;
    graph->m_nodes = nullptr;
    graph->m_actionCount = 0;
    graph->m_actions = nullptr;
    graph->m_sendEventCount = 0;
    graph->m_sendEvents = nullptr;
    graph->m_eventCount = 0;
    graph->m_events = nullptr;
    graph->m_conditionCount = 0;
    graph->m_conditions = nullptr;
    graph->m_operationCount = 0;
    graph->m_operations = nullptr;
    graph->m_connectionCount = 0;
    graph->m_connections = nullptr;
    graph->m_active = false;
    graph->m_owner = nullptr;
    for (int32_t& taken : graph->m_taken)
        taken = 0;
}

void VScript::SetActive(VScript* graph, bool active)
{
    // Repeating the current value does nothing, so nodes are not activated twice in a row.
    if (graph == nullptr || graph->m_active == active)
        return;
    graph->m_active = active;
    // No null check is needed: after a successful load every entry is set, and after a failed one
    // the count is zero.
    for (int32_t i = 0; i < graph->m_nodeCount; ++i) {
        if (active)
            graph->m_nodes[i]->Activate();
        else
            graph->m_nodes[i]->Deactivate();
    }
}

// Connections run in file order, and whatever a target fires in turn finishes before the next
// connection is looked at. The call may delete the graph at its end, so a caller must not touch
// the node afterwards if the graph could have been freed during the run.
void VScript::FireOutputs(VScriptNode* node, const char* outputName, bool flag)
{
    VScript* graph = node != nullptr ? node->GetGraph() : nullptr;
    // Graphs may contain cycles; the limit ends such a run instead of exhausting the stack. With
    // 256 calls under way, a further one returns without running anything.
    if (graph == nullptr || graph->m_depth >= MaxExecutionDepth)
        return;
    ++graph->m_depth;
    // The pending flag is tested on each pass because the Execute call below can lead to Free,
    // after which no further target may run.
    for (int32_t i = 0; i < graph->m_connectionCount && !graph->m_freePending; ++i) {
        const VScriptConnection& connection = graph->m_connections[i];
        if (connection.m_sourceNode != node->GetID())
            continue;
        if (outputName != nullptr && strcasecmp(VScriptText(connection.m_outputName), outputName) != 0)
            continue;
        if (VScriptNode* target = graph->FindNode(connection.m_targetNode))
            target->Execute(flag);
    }
    // Each level undoes its own increment, and only the outermost one reaches zero. Deleting
    // earlier would pull the graph from under the callers still looping over it.
    if (--graph->m_depth == 0 && graph->m_freePending)
        delete graph;
}

void VScript::Free(VScript* graph)
{
    if (graph == nullptr)
        return;
    // No run is under way, so nothing on the stack still uses the graph.
    if (graph->m_depth == 0) {
        delete graph;
        return;
    }
    // The nodes and connections stay until the runs above return.
    SetActive(graph, false);
    // The host is going away, so nodes still unwinding get a null owner from here on.
    graph->m_owner = nullptr;
    graph->m_freePending = true;
}

// A linear search for each call; null entries occur while Build is still filling the table.
VScriptNode* VScript::FindNode(int32_t id) const
{
    for (int32_t i = 0; i < m_nodeCount; ++i)
        if (m_nodes[i] != nullptr && m_nodes[i]->GetID() == id)
            return m_nodes[i];
    return nullptr;
}

int32_t VScript::GetKindCount(int32_t kind) const
{
    switch (kind) {
    case VScriptNode::KindAction:
        return m_actionCount;
    case VScriptNode::KindSendEvent:
        return m_sendEventCount;
    case VScriptNode::KindEvent:
        return m_eventCount;
    case VScriptNode::KindCondition:
        return m_conditionCount;
    case VScriptNode::KindOperation:
        return m_operationCount;
    default:
        return 0;
    }
}

const VScriptConnection* VScript::GetConnection(int32_t i) const
{
    return i >= 0 && i < m_connectionCount ? &m_connections[i] : nullptr;
}
