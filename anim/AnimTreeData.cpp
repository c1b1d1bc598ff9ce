/*
 * Turns an animation tree asset's document into a block of template nodes and keeps the result
 * findable by the address of the asset's data. Load checks the head and the name, then ReadNodes
 * goes over the document's elements in three passes: the first finds kinds and total size, the
 * second constructs the nodes back to back, the third resolves their input indices. The kind table
 * gives both the size and the build function for a type name, so sizing and building stay in step.
 * A failure once nodes exist goes through Clear, which leaves the tree empty.
 */
#include "anim/AnimTreeData.h"

#include "anim/AnimNode.h"
#include "anim/AnimTreeBlendNodes.h"
#include "anim/AnimTreeEventNodes.h"
#include "anim/AnimTreeIkNodes.h"
#include "anim/AnimTreeModifierNodes.h"
#include "anim/AnimTreeMotionNodes.h"
#include "anim/AnimTreeSelectorNodes.h"
#include "anim/AnimTreeValueNodes.h"
#include "core/ActionDataRegistry.h"
#include "core/FieldReader.h"
#include "core/HeapScope.h"
#include "core/IntermediateDocument.h"
#include "core/Memory.h"
#include "core/MemoryReadStream.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetSideTable.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

using BuildFunction = AnimTreeNode* (*)(void* address, FieldReader& reader, AnimTreeReadContext& context);

// Constructs a Kind in place and fills it from the reader's current element. The read method is a
// template argument so that one class can serve two kinds: IntValueNode is built through ReadBool
// for bool values and through Read for int values.
template <typename Kind, void (Kind::*Read)(FieldReader&, AnimTreeReadContext&) = &Kind::Read>
AnimTreeNode* Build(void* address, FieldReader& reader, AnimTreeReadContext& context)
{
    static_assert(alignof(Kind) <= AnimTreeData::NodeAlignment);
    Kind* node = new (address) Kind();
    (node->*Read)(reader, context);
    return node;
}

// The size is the plain sizeof; ReadNodes pads it when it sums the block and again when it steps
// through it.
struct NodeKind
{
    const char* m_typeName;
    uint32_t m_size;
    BuildFunction m_build;
};

#define VR_ANIM_TREE_KIND(name, Kind)                                                                                  \
    {                                                                                                                  \
        "JX.Data.AnimTreeData+" name, sizeof(Kind), &Build<Kind>                                                       \
    }

// Row numbers are the kinds: FindKind returns them, and OutputKind and SequenceKind name two of
// them. A new row needs KindCount raised with it; a count above the number of rows would leave
// null names for FindKind to pass to strcmp.
const NodeKind Kinds[AnimTreeData::KindCount] = {
    VR_ANIM_TREE_KIND("AnimNodeData", AnimNode),
    VR_ANIM_TREE_KIND("SingleBlendNodeData", SingleBlendNode),
    VR_ANIM_TREE_KIND("SpeedModifierNodeData", SpeedModifierNode),
    VR_ANIM_TREE_KIND("SliderModifierNodeData", SliderModifierNode),
    VR_ANIM_TREE_KIND("StrafeEightInputNodeData", StrafeEightInputNode),
    VR_ANIM_TREE_KIND("BlendMixerNodeData", BlendMixerNode),
    VR_ANIM_TREE_KIND("SyncFrameOutputNodeData", SyncFrameOutputNode),
    VR_ANIM_TREE_KIND("TerminateNodeData", TerminateNode),
    VR_ANIM_TREE_KIND("LookAtIKNodeData", LookAtIKNode),
    VR_ANIM_TREE_KIND("ReachForIKNodeData", ReachForIKNode),
    VR_ANIM_TREE_KIND("MotionExtractionNodeData", MotionExtractionNode),
    VR_ANIM_TREE_KIND("ConditionalNodeData", ConditionalNode),
    VR_ANIM_TREE_KIND("TrimNodeData", TrimNode),
    VR_ANIM_TREE_KIND("EventNodeData", EventNode),
    VR_ANIM_TREE_KIND("FadeOutBlendNodeData", FadeOutBlendNode),
    VR_ANIM_TREE_KIND("FootIKNodeData", FootIKNode),
    VR_ANIM_TREE_KIND("MoveToNodeData", MoveToNode),
    VR_ANIM_TREE_KIND("BlendToGroundNodeData", BlendToGroundNode),
    VR_ANIM_TREE_KIND("SwitchNodeData", SwitchNode),
    VR_ANIM_TREE_KIND("SequenceNodeData", SequenceNode),
    VR_ANIM_TREE_KIND("RagdollBlendNodeData", RagdollBlendNode),
    VR_ANIM_TREE_KIND("SnapMatrixNodeData", SnapMatrixNode),
    VR_ANIM_TREE_KIND("TimeScaleNodeData", TimeScaleNode),
    VR_ANIM_TREE_KIND("ActionNodeData", ActionNode),
    {"JX.Data.AnimTreeData+BoolValueNodeData", sizeof(IntValueNode), &Build<IntValueNode, &IntValueNode::ReadBool>},
    VR_ANIM_TREE_KIND("FloatValueNodeData", FloatValueNode),
    VR_ANIM_TREE_KIND("IntValueNodeData", IntValueNode),
    VR_ANIM_TREE_KIND("StringValueNodeData", StringValueNode),
    VR_ANIM_TREE_KIND("HotBoneNodeData", HotBoneNode),
    VR_ANIM_TREE_KIND("OutputNodeData", OutputNode),
};

#undef VR_ANIM_TREE_KIND

constexpr int32_t OutputKind = AnimTreeData::KindCount - 1;
// The row of SequenceNode, counted from zero. A row inserted above it shifts this number, and the
// cast to SequenceNode in ReadNodes would then be applied to another class.
constexpr int32_t SequenceKind = 19;

// Rounds up to the next multiple of NodeAlignment, which must be a power of two for the mask to
// work: 40 becomes 55 & ~15 = 48, while 48 stays 48.
uint32_t Padded(uint32_t size)
{
    return (size + AnimTreeData::NodeAlignment - 1) & ~(AnimTreeData::NodeAlignment - 1);
}

// The kind of a type name, compared byte for byte; -1 for none.
int32_t FindKind(const char* typeName)
{
    if (typeName == nullptr)
        return -1;
    for (int32_t i = 0; i < AnimTreeData::KindCount; ++i)
        if (std::strcmp(typeName, Kinds[i].m_typeName) == 0)
            return i;
    return -1;
}

// Null for a missing element or one without a type; FindKind turns that into -1, and ReadNodes
// then rejects the document.
const char* TypeOf(DataReader& reader, const DocumentNode* element)
{
    const DocumentAttribute* type = element != nullptr ? reader.FindAttribute(element, "type") : nullptr;
    return type != nullptr ? reader.GetAttributeString(type) : nullptr;
}

// Checks the indices the nodes resolve and keeps who links to whom.
class LinkChecker final : public AnimTreeLinkObserver {
public:
    explicit LinkChecker(int32_t count) : m_count(count), m_inputs(static_cast<size_t>(count)) { }

    // An index of -1 is an unconnected input and is accepted without a link. An index outside the
    // node table marks the whole document bad and is not stored, so IsTree can index by the stored
    // links unchecked.
    void OnLink(int32_t index) override
    {
        if (index == -1)
            return;
        if (index < 0 || index >= m_count) {
            m_bad = true;
            return;
        }
        m_inputs[static_cast<size_t>(m_current)].push_back(index);
    }

    // Must be set before each node's ResolveInputs, because OnLink files the links under this
    // node.
    void SetCurrent(int32_t node) { m_current = node; }
    bool IsBad() const { return m_bad; }

    // True when every node reached from the root is reached once: no cycle and no node
    // shared by two inputs, which would be instantiated twice.
    bool IsTree(int32_t root) const
    {
        std::vector<uint8_t> seen(static_cast<size_t>(m_count), 0);
        std::vector<int32_t> pending{root};
        while (!pending.empty()) {
            const int32_t node = pending.back();
            pending.pop_back();
            // A second arrival means a cycle or a shared node, and stopping here also keeps a
            // cycle from looping forever. With links 0 to 1 and 2, and both of those to 3, node 3
            // is popped twice and the result is false.
            if (seen[static_cast<size_t>(node)] != 0)
                return false;
            seen[static_cast<size_t>(node)] = 1;
            for (int32_t input : m_inputs[static_cast<size_t>(node)])
                pending.push_back(input);
        }
        return true;
    }

private:
    int32_t m_count;
    int32_t m_current = 0;
    bool m_bad = false;
    std::vector<std::vector<int32_t>> m_inputs;
};

// Keyed by the asset's CPU data address; owns each tree from Load until Unload.
AssetSideTable<AnimTreeData*> g_trees;

} // namespace

AnimTreeData::AnimTreeData()
{
    m_actions.Init(ActionsCapacity, ActionsGrowBy);
}

AnimTreeData::~AnimTreeData()
{
    Clear();
    m_actions.Free();
}

const char* AnimTreeData::GetKindTypeName(int32_t kind)
{
    return kind >= 0 && kind < KindCount ? Kinds[kind].m_typeName : nullptr;
}

void AnimTreeData::Clear()
{
    // The nodes were made with placement new, so their destructors are run by hand before the
    // block is freed. The count grows as nodes are built, so a half-built tree is destroyed
    // correctly.
    for (int32_t i = 0; i < m_nodeCount; ++i)
        m_nodes[i]->~AnimTreeNode();
    MemFree(m_nodeBlock);
    m_nodeBlock = nullptr;
    m_blockSize = 0;
    m_outputNode = nullptr;
    m_outputIndex = -1;
    m_nodeCount = 0;
    // The actions go after the nodes, since action nodes hold plain pointers to them.
    for (int32_t i = m_actions.GetSize() - 1; i >= 0; --i)
        delete static_cast<ActionData*>(m_actions[i]);
    m_actions.Clear();
}

// A document without a node list, or with an empty one, is valid and gives true with an empty
// tree.
bool AnimTreeData::ReadNodes(AnimTreeData& tree, SequentialReadStream& stream)
{
    tree.Clear();
    IntermediateDocument document;
    {
        HeapScope scope("Overflow");
        if (!document.Load(&stream))
            return false;
    }
    if (document.SelectRoot() == nullptr)
        return false;
    FieldReader reader(document);
    const DocumentNode* root = document.GetCurrentNode();
    const DocumentNode* list = reader.FindObject("NodeDatas", FieldReader::EnumerableType);
    if (list == nullptr)
        return true;
    document.SetCurrentNode(list);
    const int32_t count = reader.CountObjectsByName("Element");
    // The local tables below and the tree's own arrays are sized for this limit, so it is checked
    // before they are filled.
    if (count > NodeTableSize)
        return false;

    // Sizing pass: every element's kind, the block's size and whether to extract motion.
    int32_t kinds[NodeTableSize] = {};
    const DocumentNode* elements[NodeTableSize] = {};
    uint32_t size = 0;
    int32_t extractMotion = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The Output branch below moves the current node into an element, so each search has to
        // start from the list again.
        document.SetCurrentNode(list);
        elements[i] = reader.FindObjectByName("Element", i);
        kinds[i] = FindKind(TypeOf(document, elements[i]));
        if (kinds[i] < 0)
            return false;
        size += Padded(Kinds[kinds[i]].m_size);
        // With several Output nodes the last one decides the setting, matching the building pass,
        // where the last one becomes the root.
        if (kinds[i] == OutputKind) {
            document.SetCurrentNode(elements[i]);
            extractMotion = OutputNode::ReadExtractMotion(reader);
        }
    }
    // Room for the extra node is reserved now because the block is allocated once and never grows;
    // nodes already built in it could not be moved.
    if (extractMotion != 0)
        size += Padded(sizeof(MotionExtractionNode));
    if (size == 0)
        return true;
    tree.m_nodeBlock = static_cast<uint8_t*>(MemAlloc(size));
    if (tree.m_nodeBlock == nullptr)
        return false;
    tree.m_blockSize = size;

    // Building pass.
    AnimTreeReadContext context;
    context.m_actions = &tree.m_actions;
    uint32_t cursor = 0;
    for (int32_t i = 0; i < count; ++i) {
        document.SetCurrentNode(elements[i]);
        // Nodes append their actions to the tree's list while reading, so the tree owns them even
        // if a later element fails.
        tree.m_nodes[i] = Kinds[kinds[i]].m_build(tree.m_nodeBlock + cursor, reader, context);
        tree.m_nodeOffsets[i] = cursor;
        tree.m_nodeCount = i + 1;
        cursor += Padded(Kinds[kinds[i]].m_size);
        if (kinds[i] == OutputKind) {
            tree.m_outputNode = tree.m_nodes[i];
            tree.m_outputIndex = i;
        }
        if (kinds[i] == SequenceKind && !static_cast<SequenceNode*>(tree.m_nodes[i])->IsPlayable()) {
            tree.Clear();
            return false;
        }
    }
    document.SetCurrentNode(root);

    // Resolve pass, checking every index and the tree's shape.
    LinkChecker checker(count);
    // Resolving waits until all the nodes exist, because an input may name a node that comes later
    // in the document.
    AnimTreeNodeTable table{tree.m_nodes, count, &checker};
    for (int32_t i = 0; i < count; ++i) {
        checker.SetCurrent(i);
        tree.m_nodes[i]->ResolveInputs(table);
    }
    // The shape is checked only from the output node; nodes it does not reach need valid indices
    // but may link in other ways.
    if (checker.IsBad() || (tree.m_outputNode != nullptr && !checker.IsTree(tree.m_outputIndex))) {
        tree.Clear();
        return false;
    }

    // The extracted motion passes through one more node on its way to the root.
    if (extractMotion != 0 && tree.m_outputNode != nullptr) {
        auto* output = static_cast<OutputNode*>(tree.m_outputNode);
        auto* extraction = new (tree.m_nodeBlock + cursor) MotionExtractionNode();
        // The output's old input is copied before it is overwritten. With 5 nodes and an output
        // fed by node 2, the new node gets index 5 and input 2, and the output then reads from 5.
        // The cursor stands just past the last document node, at the space reserved for it. This
        // follows the link check, which would reject index 5 as out of range.
        extraction->AccessInput() = output->GetInput();
        tree.m_nodes[count] = extraction;
        tree.m_nodeOffsets[count] = cursor;
        tree.m_nodeCount = count + 1;
        output->AccessInput().m_index = count;
        output->AccessInput().m_node = extraction;
    }
    return true;
}

void AnimTreeData::Load(const AssetData& data)
{
    // Loading over data that already has a tree replaces the old one instead of leaking it.
    if (g_trees.Find(data.m_cpu) != nullptr)
        Unload(data);
    if (data.m_cpu == nullptr)
        return;
    auto* tree = new (std::nothrow) AnimTreeData();
    if (tree == nullptr)
        return;
    // Registered before the checks, so an asset that fails them still has an empty tree to find,
    // and Unload can delete it.
    g_trees.Add(data.m_cpu) = tree;
    if (data.m_cpuSize < sizeof(AnimTreeAssetHead)) {
        AssetDatabase::ReportLoadFailure("it is shorter than an animation tree header");
        return;
    }
    AnimTreeAssetHead head;
    std::memcpy(&head, data.m_cpu, sizeof(head));
    const uint32_t available = data.m_cpuSize - static_cast<uint32_t>(sizeof(head));
    if (head.m_documentSize > available) {
        AssetDatabase::ReportLoadFailure("its document runs past its data");
        return;
    }
    // The name follows the document and must end inside the asset.
    const uint8_t* document = data.m_cpu + sizeof(head);
    const uint8_t* name = document + head.m_documentSize;
    // A 100-byte asset leaves 88 bytes after the head; an 80-byte document leaves 8 for the name.
    // A document of all 88 leaves none and is refused, as even an empty name needs its terminator.
    const uint32_t nameRoom = available - head.m_documentSize;
    if (nameRoom == 0 || std::memchr(name, 0, nameRoom) == nullptr) {
        AssetDatabase::ReportLoadFailure("its name does not end inside its data");
        return;
    }
    // Points into the asset's data without copying, so that data must outlive the tree.
    tree->m_name = reinterpret_cast<const char*>(name);
    MemoryReadStream stream(document, head.m_documentSize);
    if (!ReadNodes(*tree, stream))
        AssetDatabase::ReportLoadFailure("its nodes are malformed");
}

void AnimTreeData::Unload(const AssetData& data)
{
    AnimTreeData** record = g_trees.Find(data.m_cpu);
    if (record == nullptr)
        return;
    // The tree is deleted first because the record lies in the table and is not usable once
    // removed.
    delete *record;
    g_trees.Remove(data.m_cpu);
}

AnimTreeData* AnimTreeData::Find(const void* asset)
{
    AnimTreeData** record = g_trees.Find(asset);
    return record != nullptr ? *record : nullptr;
}
