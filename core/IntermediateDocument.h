/*
 * Holds a binary tree of named, typed values in memory and answers queries about it. Loading fills
 * a string table, a data blob and flat arrays of nodes and attributes, whose pointers lead back
 * into those buffers, so a lookup hands out addresses instead of building objects. Queries start
 * from a node: the caller selects the root, finds children or attributes by name, tests the type
 * and copies the value out. Named iteration keeps its place in numbered cursors held by the
 * document, so iterating changes the object even though the tree stays as loaded. Nothing can be
 * queried usefully before a successful load.
 */
#pragma once

#include "core/CompressedReadStream.h"
#include "core/DataReader.h"
#include "core/HeapBuffer.h"
#include "core/ZlibCodec.h"

class SequentialReadStream;

// A node as loaded: names and string values point into the string table, other values into
// the data blob.
struct DocumentNode
{
    // Text pointer, unlike the attribute's m_name, which is an index that must go through the
    // string list to become text.
    const char* m_name;
    int16_t m_type;
    int16_t m_secondWord;
    const void* m_value;
    uint32_t m_size;
    // Address of another element of the same node array, so that array must not move once parents
    // are linked.
    const DocumentNode* m_parent;
    uint32_t m_childCount;
    // Together with m_childCount this describes the children as a range: a count of 3 starting at
    // 10 covers 10, 11 and 12. The attributes use the same scheme through the two fields below.
    uint32_t m_firstChild;
    uint32_t m_attributeCount;
    uint32_t m_firstAttribute;
};

// An attribute as loaded: the name is a string index; a string value is the text pointer.
struct DocumentAttribute
{
    // Two attributes with the same index have the same name, so names can be compared as integers
    // without touching the text.
    uint32_t m_name;
    const void* m_value;
    uint32_t m_size;
    int16_t m_type;
};

// The reader of binary intermediate documents. Load checks every count, index, offset and
// range against the data actually read and refuses a document that breaks one. Its storage
// comes from the heap current during Load; a document the heaps cannot hold fails to load.
class IntermediateDocument : public DataReader {
public:
    // Size of each cursor pool. Nodes and attributes have separate pools, so 20 node iterations
    // leave the attribute cursors untouched.
    static constexpr int kCursorCount = 20;

    IntermediateDocument();
    ~IntermediateDocument() override;
    // Nodes, attributes and m_root hold addresses inside this object's buffers. A member-by-member
    // copy would keep pointing into the source document, so copying is ruled out.
    IntermediateDocument(const IntermediateDocument&) = delete;
    IntermediateDocument& operator=(const IntermediateDocument&) = delete;

    // Reads one document, clearing any earlier content. False (and empty) when the stream
    // ends early or the document is malformed.
    bool Load(SequentialReadStream* stream);
    // Nodes, attributes, text and byte pointers handed out earlier refer to this document's
    // storage. Callers must drop them before clearing, loading again or destroying the document.
    void Clear();

    const DocumentNode* SelectRoot() override;
    const DocumentNode* GetCurrentNode() const override { return m_current; }
    // The pointer is stored as given, null included, and is not checked against this document's
    // nodes.
    void SetCurrentNode(const DocumentNode* node) override { m_current = node; }
    uint32_t CountChildren(const DocumentNode* node, const char* name) override;
    uint32_t GetChildCount(const DocumentNode* node) const override;
    const DocumentNode* GetParent(const DocumentNode* node) const override;
    const DocumentNode* FindChild(const DocumentNode* node, const char* name) override;
    // outCursor receives the number that NextChild, PrevChild and EndIteration take. It identifies
    // a slot in this document's pool, so it means nothing to another document.
    const DocumentNode* FindFirstChild(const DocumentNode* node, const char* name, int32_t& outCursor) override;
    // Cursors come from a fixed pool, so a caller that stops early should still end its iteration
    // to let the slot be used again.
    void EndIteration(int32_t cursor) override;
    const DocumentNode* NextChild(int32_t cursor) override;
    const DocumentNode* PrevChild(int32_t cursor) override;
    // The place is kept in the caller's position variable, so no cursor number is involved and
    // nothing has to be ended.
    const DocumentNode* FindChildFrom(const DocumentNode* node, const char* name, uint32_t& position) override;

    // The type tests compare the stored type exactly and convert nothing: a node stored as int
    // answers true to IsNodeInt and false to IsNodeFloat. A null node or attribute answers false.
    bool IsAttributeInt(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeInt); }
    bool IsNodeInt(const DocumentNode* n) const override { return IsNodeType(n, kTypeInt); }
    bool IsAttributeUInt(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeUInt); }
    bool IsNodeUInt(const DocumentNode* n) const override { return IsNodeType(n, kTypeUInt); }
    bool IsAttributeFloat(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeFloat); }
    bool IsNodeFloat(const DocumentNode* n) const override { return IsNodeType(n, kTypeFloat); }
    bool IsAttributeValue64(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeValue64); }
    bool IsNodeValue64(const DocumentNode* n) const override { return IsNodeType(n, kTypeValue64); }
    bool IsAttributeFloat2(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeFloat2); }
    bool IsNodeFloat2(const DocumentNode* n) const override { return IsNodeType(n, kTypeFloat2); }
    bool IsAttributeFloat3(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeFloat3); }
    bool IsNodeFloat3(const DocumentNode* n) const override { return IsNodeType(n, kTypeFloat3); }
    bool IsAttributeFloat4(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeFloat4); }
    bool IsNodeFloat4(const DocumentNode* n) const override { return IsNodeType(n, kTypeFloat4); }
    bool IsAttributeValue128(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeValue128); }
    bool IsNodeValue128(const DocumentNode* n) const override { return IsNodeType(n, kTypeValue128); }
    bool IsAttributeMatrix(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeMatrix); }
    bool IsNodeMatrix(const DocumentNode* n) const override { return IsNodeType(n, kTypeMatrix); }
    bool IsAttributeBytes(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeBytes); }
    bool IsNodeBytes(const DocumentNode* n) const override { return IsNodeType(n, kTypeBytes); }
    bool IsAttributeString(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeString); }
    bool IsNodeString(const DocumentNode* n) const override { return IsNodeType(n, kTypeString); }
    bool IsAttributeBool(const DocumentAttribute* a) const override { return IsAttributeType(a, kTypeBool); }
    bool IsNodeBool(const DocumentNode* n) const override { return IsNodeType(n, kTypeBool); }

    uint32_t GetNameLength(const DocumentNode* node) const override;
    bool CopyName(const DocumentNode* node, char* buffer, uint32_t size) const override;
    bool HasValue(const DocumentNode* node) const override;
    uint32_t GetElementCount(const DocumentNode* node) const override;
    uint32_t GetValueByteSize(const DocumentNode* node) const override;
    uint32_t GetStringLength(const DocumentNode* node) const override;

    bool CopyNodeMatrices(const DocumentNode* node, Matrix* destination, uint32_t count) const override;
    bool CopyNodeValues128(const DocumentNode* node, void* destination, uint32_t count) const override;
    bool CopyNodeAsFloat3(const DocumentNode* node, float* destination, uint32_t count) const override;
    bool CopyNodeFloat2s(const DocumentNode* node, float* destination, uint32_t count) const override;
    bool CopyNodeAsVector(const DocumentNode* node, Vector* destination, uint32_t count) const override;
    bool CopyNodeValues64(const DocumentNode* node, void* destination, uint32_t count) const override;
    bool CopyNodeFloats(const DocumentNode* node, float* destination, uint32_t count) const override;
    bool CopyNodeInts(const DocumentNode* node, int32_t* destination, uint32_t count) const override;
    bool CopyNodeUInts(const DocumentNode* node, uint32_t* destination, uint32_t count) const override;
    bool CopyString(const DocumentNode* node, char* buffer, uint32_t size) const override;
    bool CopyBytes(const DocumentNode* node, void* buffer, uint32_t size) const override;
    // Hands out an address and a size instead of filling a caller's buffer, so the bytes remain
    // the document's and last only as long as its content.
    bool GetBytes(const DocumentNode* node, const void*& outBytes, uint32_t& outSize) const override;
    const void* GetValue(const DocumentNode* node) const override;
    // Each bool takes a whole uint32_t in the destination, so 3 of them need 12 bytes; an array of
    // C++ bool would be too small.
    bool CopyNodeBools(const DocumentNode* node, uint32_t* destination, uint32_t count) const override;

    const DocumentAttribute* FindAttribute(const DocumentNode* node, const char* name) const override;
    // Works like FindFirstChild, but the number belongs to the attribute pool: pass it to the
    // attribute iteration methods, never to NextChild or EndIteration.
    const DocumentAttribute* FindFirstAttribute(const DocumentNode* node, const char* name,
                                                int32_t& outCursor) override;
    void EndAttributeIteration(int32_t cursor) override;
    const DocumentAttribute* NextAttribute(int32_t cursor) override;
    const DocumentAttribute* PrevAttribute(int32_t cursor) override;
    uint32_t GetAttributeNameLength(const DocumentAttribute* attribute) const override;
    bool CopyAttributeName(const DocumentAttribute* attribute, char* buffer, uint32_t size) const override;
    uint32_t GetAttributeElementCount(const DocumentAttribute* attribute) const override;
    uint32_t GetAttributeStringLength(const DocumentAttribute* attribute) const override;
    uint32_t GetAttributeStringLength2(const DocumentAttribute* attribute) const override;
    const char* GetAttributeString(const DocumentAttribute* attribute) const override;

    bool CopyAttributeMatrices(const DocumentAttribute* attribute, Matrix* destination, uint32_t count) const override;
    bool CopyAttributeValues128(const DocumentAttribute* attribute, void* destination, uint32_t count) const override;
    bool CopyAttributeAsFloat3(const DocumentAttribute* attribute, float* destination, uint32_t count) const override;
    bool CopyAttributeFloat2s(const DocumentAttribute* attribute, float* destination, uint32_t count) const override;
    bool CopyAttributeAsVector(const DocumentAttribute* attribute, Vector* destination, uint32_t count) const override;
    bool CopyAttributeValues64(const DocumentAttribute* attribute, void* destination, uint32_t count) const override;
    bool CopyAttributeFloats(const DocumentAttribute* attribute, float* destination, uint32_t count) const override;
    bool CopyAttributeInts(const DocumentAttribute* attribute, int32_t* destination, uint32_t count) const override;
    bool CopyAttributeUInts(const DocumentAttribute* attribute, uint32_t* destination, uint32_t count) const override;
    bool CopyAttributeString(const DocumentAttribute* attribute, char* buffer, uint32_t size) const override;
    bool CopyAttributeBools(const DocumentAttribute* attribute, uint32_t* destination, uint32_t count) const override;

private:
    struct NodeCursor
    {
        const DocumentNode* m_node;
        // Signed and 64 bits wide, so it can hold any uint32_t position and also a negative one,
        // such as -1, without the two colliding.
        int64_t m_position;
        const char* m_name;
        bool m_taken;
    };

    struct AttributeCursor
    {
        const DocumentNode* m_node;
        int64_t m_position;
        // A string index, as in DocumentAttribute, where the node cursor keeps text. The type
        // matches FindString's result, so -1 for an unknown name stays distinct from even the
        // largest uint32_t index.
        int64_t m_name;
        bool m_taken;
    };

    bool LoadBody(SequentialReadStream& source);
    bool ReadTable(SequentialReadStream& in, uint32_t stringCount, uint32_t tableSize);
    // Of the three table readers, this is the one that is given the document version.
    bool ReadAttributes(SequentialReadStream& in, int16_t version, uint32_t count);
    bool ReadNodes(SequentialReadStream& in, uint32_t count);
    // Parents are stored as addresses in m_nodes, so this needs the complete node array in its
    // final place.
    bool LinkParents();
    bool BuildStringIndex();
    // Turns the stored 32-bit value into an address in the string table or the blob, depending on
    // the type. Both must therefore be loaded before values are resolved.
    bool ResolveValue(int16_t type, uint32_t value, uint32_t size, const void*& outValue) const;

    static bool IsNodeType(const DocumentNode* node, int16_t type) { return node != nullptr && node->m_type == type; }
    static bool IsAttributeType(const DocumentAttribute* a, int16_t type) { return a != nullptr && a->m_type == type; }
    // Index of the text in the string table, -1 when it is not there (or null).
    int64_t FindString(const char* text) const;
    // True when count elements of elementSize bytes from value lie inside the blob.
    bool FitsInBlob(const void* value, uint32_t count, uint32_t elementSize) const;
    // type is what the document stores and wanted is what the caller asks for. No destination size
    // is passed, so the caller must provide count times elementSize bytes: 4 elements of 8 bytes
    // need 32.
    bool CopyElements(int16_t type, int16_t wanted, const void* value, void* destination, uint32_t count,
                      uint32_t elementSize) const;
    // Takes no wanted type, unlike CopyElements, because more than one stored type can be widened.
    // The destination needs three floats for each element, so a count of 4 means 12 floats.
    bool WidenToFloat3(int16_t type, const void* value, float* destination, uint32_t count) const;
    bool WidenToVector(int16_t type, const void* value, Vector* destination, uint32_t count) const;
    const char* AttributeText(const DocumentAttribute* attribute) const;
    NodeCursor* GetNodeCursor(int32_t cursor);
    AttributeCursor* GetAttributeCursor(int32_t cursor);

    uint32_t m_stringCount = 0;
    HeapBuffer<char> m_stringTable;
    // Points into m_stringTable and is indexed by string number, so it is valid only while that
    // table stays in place.
    HeapBuffer<const char*> m_strings;
    // Open addressing by StringHash: string index + 1, 0 for an empty slot; a power of two
    // at least twice the string count.
    HeapBuffer<uint32_t> m_stringIndex;
    HeapBuffer<uint8_t> m_blob;
    HeapBuffer<DocumentNode> m_nodes;
    HeapBuffer<DocumentAttribute> m_attributes;
    // Neither m_root nor m_current owns its node; both become stale when m_nodes is released.
    const DocumentNode* m_root = nullptr;
    const DocumentNode* m_current = nullptr;

    AttributeCursor m_attributeCursors[kCursorCount];
    // Free cursor numbers, of which only the first m_freeAttributeCursorCount are meaningful. The
    // array has no initializer and the count starts at 0, so the list must be filled before a
    // cursor can be taken. The node cursors follow the same scheme.
    int32_t m_freeAttributeCursors[kCursorCount];
    int32_t m_freeAttributeCursorCount = 0;
    NodeCursor m_nodeCursors[kCursorCount];
    int32_t m_freeNodeCursors[kCursorCount];
    int32_t m_freeNodeCursorCount = 0;

    CompressedReadStream m_compressedStream;
    // Declared after m_compressedStream, so it is constructed later and destroyed first; the
    // stream's constructor and destructor must not rely on it.
    ZlibCodec m_codec;
};
