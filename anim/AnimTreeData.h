#pragma once

#include "core/Array.h"
#include "engine/database/AssetTypeTable.h"

#include <cstddef>
#include <cstdint>

class AnimTreeNode;
class SequentialReadStream;

// The CPU data of an "AnimTree" asset: this head, the intermediate document, then the
// asset's name (terminated). The two run-time words stay as read; the tree lives in the
// asset's AnimTreeData.
struct AnimTreeAssetHead
{
    uint32_t m_documentSize;
    uint32_t m_documentWord; // run time: the document's address
    uint32_t m_treeWord; // run time: the AnimTreeData
};
static_assert(sizeof(AnimTreeAssetHead) == 12);
static_assert(offsetof(AnimTreeAssetHead, m_documentWord) == 4);
static_assert(offsetof(AnimTreeAssetHead, m_treeWord) == 8);

// A loaded anim tree: the template nodes, built back to back in one block in document
// order (each on a 16-byte boundary), their inputs resolved to nodes of the same block.
// Instances copy the nodes into blocks of their own and never touch these. A malformed
// asset (a count, index or type that does not fit, a node that cannot play, a tree that
// is not a tree) loads empty: no block and no output node.
class AnimTreeData {
public:
    static constexpr uint32_t FormatVersion = 1;
    // Elements of "NodeDatas" a tree may hold.
    static constexpr int32_t NodeTableSize = 68;
    // With the MotionExtraction node the loader may add.
    static constexpr int32_t MaxNodes = NodeTableSize + 1;
    static constexpr uint32_t NodeAlignment = 16;
    static constexpr int32_t ActionsCapacity = 10;
    static constexpr int32_t ActionsGrowBy = 5;
    // Followed by the kind's name ("AnimNodeData" and the rest) in each element's "type".
    static constexpr const char* TypePrefix = "JX.Data.AnimTreeData+";
    static constexpr int32_t KindCount = 30;

    AnimTreeData();
    ~AnimTreeData();
    AnimTreeData(const AnimTreeData&) = delete;
    AnimTreeData& operator=(const AnimTreeData&) = delete;

    // The routines of asset type 2.
    static void Load(const AssetData& data);
    static void Unload(const AssetData& data);
    // Builds the tree's nodes from the document in the stream; false (the tree left empty)
    // when the document is malformed.
    static bool ReadNodes(AnimTreeData& tree, SequentialReadStream& stream);
    // The tree of a loaded asset (its CPU data), or null.
    static AnimTreeData* Find(const void* asset);

    // The kinds' type names (with TypePrefix), for writers and tests.
    static const char* GetKindTypeName(int32_t kind);

    const char* GetName() const { return m_name; }
    const uint8_t* GetNodeBlock() const { return m_nodeBlock; }
    uint32_t GetBlockSize() const { return m_blockSize; }
    // The root: the last Output node of the document; null for an empty tree.
    AnimTreeNode* GetOutputNode() const { return m_outputNode; }
    int32_t GetOutputIndex() const { return m_outputIndex; }
    const PointerArray& GetActions() const { return m_actions; }
    // The nodes in block order: the document's, then the added MotionExtraction node.
    int32_t GetNodeCount() const { return m_nodeCount; }
    AnimTreeNode* GetNode(int32_t i) const { return m_nodes[i]; }
    uint32_t GetNodeOffset(int32_t i) const { return m_nodeOffsets[i]; }

private:
    // Destroys the nodes, frees the block and the actions: the tree is empty.
    void Clear();

    const char* m_name = "";
    uint8_t* m_nodeBlock = nullptr;
    uint32_t m_blockSize = 0;
    AnimTreeNode* m_outputNode = nullptr;
    PointerArray m_actions;
    int32_t m_outputIndex = -1;
    int32_t m_nodeCount = 0;
    uint32_t m_nodeOffsets[MaxNodes] = {};
    AnimTreeNode* m_nodes[MaxNodes] = {};
};
