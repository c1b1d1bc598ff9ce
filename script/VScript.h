#pragma once

#include "engine/services/ScriptServices.h"
#include "script/VScriptNode.h"

#include <cstdint>

class DataReader;
class EntityHandle;
struct InternedString;

// An execution connection: the source node's named output runs the target node.
struct VScriptConnection
{
    int32_t m_sourceNode = 0;
    InternedString* m_outputName = nullptr;
    int32_t m_targetNode = 0;
    // Kept, not used at run time.
    InternedString* m_inputName = nullptr;
};

// A visual-script graph as loaded from its blob: the nodes in file order, one array of
// records per node kind, the connections, the active flag and the host's handle. The
// engine's start-up call sets the runtime up through the service.
class VScript : public VScriptService {
public:
    // Nested runs of FireOutputs before further outputs are dropped (graphs may loop).
    static constexpr int32_t MaxExecutionDepth = 256;

    VScript() = default;
    ~VScript() override { Destroy(this); }
    VScript(const VScript&) = delete;
    VScript& operator=(const VScript&) = delete;

    // Creates the argument pool (8 buffers), the string table and the index map.
    void InitializeSystem() override;

    // Reads the "VScript" bytes of the reader's current node and builds the graph; false
    // (and an empty graph) when they are absent or malformed.
    static bool Load(DataReader& reader, VScript* graph);
    // Builds the graph from a blob; false (and an empty graph) when it is malformed.
    static bool LoadBytes(const void* bytes, uint32_t size, VScript* graph);
    // Deactivates an active graph, releases every node and frees everything.
    static void Destroy(VScript* graph);
    // Destroys and deletes a graph its host owns. While the graph's outputs are being run
    // (an action of the graph ends its host) the graph is deactivated and runs nothing
    // more; the outermost run deletes it once it unwinds.
    static void Free(VScript* graph);
    // Subscribes (true) or unsubscribes every event node when the value changes.
    static void SetActive(VScript* graph, bool active);
    // Runs every node connected to the node's output of that name (case-insensitive; null
    // for every output), depth first.
    static void FireOutputs(VScriptNode* node, const char* outputName, bool flag);

    // The first node in file order with the id, or null.
    VScriptNode* FindNode(int32_t id) const;
    int32_t GetNodeCount() const { return m_nodeCount; }
    VScriptNode* GetNode(int32_t i) const { return i >= 0 && i < m_nodeCount ? m_nodes[i] : nullptr; }
    int32_t GetKindCount(int32_t kind) const;
    int32_t GetConnectionCount() const { return m_connectionCount; }
    const VScriptConnection* GetConnection(int32_t i) const;
    bool IsActive() const { return m_active; }
    EntityHandle* GetOwner() const { return m_owner; }
    void SetOwner(EntityHandle* owner) { m_owner = owner; }

private:
    bool Build(VScriptReader& reader);
    // The next free record of the kind, or null when its array is used up.
    VScriptNode* TakeRecord(int32_t kind);

    int32_t m_nodeCount = 0;
    VScriptNode** m_nodes = nullptr;
    int32_t m_actionCount = 0;
    VScriptActionNode* m_actions = nullptr;
    int32_t m_sendEventCount = 0;
    VScriptSendEventNode* m_sendEvents = nullptr;
    int32_t m_eventCount = 0;
    VScriptEventNode* m_events = nullptr;
    int32_t m_conditionCount = 0;
    VScriptConditionNode* m_conditions = nullptr;
    int32_t m_operationCount = 0;
    VScriptOperationNode* m_operations = nullptr;
    int32_t m_connectionCount = 0;
    VScriptConnection* m_connections = nullptr;
    bool m_active = false;
    EntityHandle* m_owner = nullptr;
    // Records of each kind handed out during loading.
    int32_t m_taken[VScriptNode::KindCount] = {};
    // Nesting of FireOutputs under way.
    int32_t m_depth = 0;
    // Freed by its host during a run: deleted when the outermost run ends.
    bool m_freePending = false;
};
