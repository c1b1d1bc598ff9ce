#pragma once

#include <cstdint>

struct DocumentAttribute;
struct DocumentNode;
struct Matrix;
struct Vector;

// Abstract reader of an intermediate document: a tree of named nodes, each node and each
// of its named attributes carrying one typed value. The reader keeps a current node, which
// SelectRoot, SetCurrentNode, FindChild, CountChildren and the child iterations move.
//
// Child and attribute iterations use cursors shared by every user of the document: a
// FindFirst operation takes one and writes its handle, which must go back with the matching
// End operation. Attribute-cursor handles carry bit 31. The handle -1 means no cursor.
//
// Names are matched exactly against the document's own strings; a name the document does
// not hold matches nothing. Typed reads copy count elements and return true, or return
// false and leave the destination alone when the value has another type or the elements
// would run past the end of the document's data.
class DataReader {
public:
    // Value types of nodes and attributes.
    enum ValueType : int16_t {
        kTypeNone = 0,
        kTypeString = 1,
        kTypeBytes = 2,
        kTypeInt = 3,
        kTypeUInt = 4,
        kTypeFloat = 5,
        kTypeValue64 = 6,
        kTypeFloat4 = 7,
        kTypeMatrix = 8,
        kTypeFloat2 = 9,
        kTypeFloat3 = 10,
        kTypeBool = 11,
        kTypeValue128 = 12,
    };

    static constexpr int32_t kNoCursor = -1;
    static constexpr int32_t kAttributeCursorBit = static_cast<int32_t>(0x80000000u);

    virtual ~DataReader() = default;

    // Navigation.
    virtual const DocumentNode* SelectRoot() = 0;
    virtual const DocumentNode* GetCurrentNode() const = 0;
    virtual void SetCurrentNode(const DocumentNode* node) = 0;
    // Children of node with that name, counted by iterating (the current node is null
    // afterwards); 0 without touching the current node for a null name or no children.
    virtual uint32_t CountChildren(const DocumentNode* node, const char* name) = 0;
    virtual uint32_t GetChildCount(const DocumentNode* node) const = 0;
    // Null for the root.
    virtual const DocumentNode* GetParent(const DocumentNode* node) const = 0;
    // First child with that name (the first child for a null name); sets current.
    virtual const DocumentNode* FindChild(const DocumentNode* node, const char* name) = 0;
    // First child with that name (any for null), with its cursor in outCursor; sets current.
    // Null and -1 when there is none.
    virtual const DocumentNode* FindFirstChild(const DocumentNode* node, const char* name, int32_t& outCursor) = 0;
    virtual void EndIteration(int32_t cursor) = 0;
    // Next / previous child with the cursor's name; sets current; null past either end.
    virtual const DocumentNode* NextChild(int32_t cursor) = 0;
    virtual const DocumentNode* PrevChild(int32_t cursor) = 0;
    // The first child with that name at or after child index position, which it sets to that
    // child's index; null when there is none. Takes no cursor and leaves the current node.
    virtual const DocumentNode* FindChildFrom(const DocumentNode* node, const char* name, uint32_t& position) = 0;

    // Type tests.
    virtual bool IsAttributeInt(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeInt(const DocumentNode* node) const = 0;
    virtual bool IsAttributeUInt(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeUInt(const DocumentNode* node) const = 0;
    virtual bool IsAttributeFloat(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeFloat(const DocumentNode* node) const = 0;
    virtual bool IsAttributeValue64(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeValue64(const DocumentNode* node) const = 0;
    virtual bool IsAttributeFloat2(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeFloat2(const DocumentNode* node) const = 0;
    virtual bool IsAttributeFloat3(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeFloat3(const DocumentNode* node) const = 0;
    virtual bool IsAttributeFloat4(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeFloat4(const DocumentNode* node) const = 0;
    virtual bool IsAttributeValue128(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeValue128(const DocumentNode* node) const = 0;
    virtual bool IsAttributeMatrix(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeMatrix(const DocumentNode* node) const = 0;
    virtual bool IsAttributeBytes(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeBytes(const DocumentNode* node) const = 0;
    virtual bool IsAttributeString(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeString(const DocumentNode* node) const = 0;
    virtual bool IsAttributeBool(const DocumentAttribute* attribute) const = 0;
    virtual bool IsNodeBool(const DocumentNode* node) const = 0;

    // Node names and values.
    virtual uint32_t GetNameLength(const DocumentNode* node) const = 0;
    // At most size - 1 characters, terminated; false for a size of 0.
    virtual bool CopyName(const DocumentNode* node, char* buffer, uint32_t size) const = 0;
    virtual bool HasValue(const DocumentNode* node) const = 0;
    virtual uint32_t GetElementCount(const DocumentNode* node) const = 0;
    // Bytes of the value by its type (text length + 1 for a string); 0 for a value that runs
    // past the document's data.
    virtual uint32_t GetValueByteSize(const DocumentNode* node) const = 0;
    // Length of a string node's text; 0 for other types.
    virtual uint32_t GetStringLength(const DocumentNode* node) const = 0;

    // Node reads.
    virtual bool CopyNodeMatrices(const DocumentNode* node, Matrix* destination, uint32_t count) const = 0;
    virtual bool CopyNodeValues128(const DocumentNode* node, void* destination, uint32_t count) const = 0;
    // Three floats per element from two (z = 0) or three floats.
    virtual bool CopyNodeAsFloat3(const DocumentNode* node, float* destination, uint32_t count) const = 0;
    virtual bool CopyNodeFloat2s(const DocumentNode* node, float* destination, uint32_t count) const = 0;
    // Four floats per element from four, three (w = 0) or two floats (z = w = 0).
    virtual bool CopyNodeAsVector(const DocumentNode* node, Vector* destination, uint32_t count) const = 0;
    virtual bool CopyNodeValues64(const DocumentNode* node, void* destination, uint32_t count) const = 0;
    virtual bool CopyNodeFloats(const DocumentNode* node, float* destination, uint32_t count) const = 0;
    virtual bool CopyNodeInts(const DocumentNode* node, int32_t* destination, uint32_t count) const = 0;
    virtual bool CopyNodeUInts(const DocumentNode* node, uint32_t* destination, uint32_t count) const = 0;
    // A string node's text: at most size - 1 characters, terminated.
    virtual bool CopyString(const DocumentNode* node, char* buffer, uint32_t size) const = 0;
    // A byte node's bytes, at most size of them.
    virtual bool CopyBytes(const DocumentNode* node, void* buffer, uint32_t size) const = 0;
    // A byte node's bytes in place.
    virtual bool GetBytes(const DocumentNode* node, const void*& outBytes, uint32_t& outSize) const = 0;
    // The raw value: the text of a string node, the value bytes of others, null for none.
    virtual const void* GetValue(const DocumentNode* node) const = 0;
    virtual bool CopyNodeBools(const DocumentNode* node, uint32_t* destination, uint32_t count) const = 0;

    // Attributes; these never move the current node.
    // First attribute with that name (the first one for a null name).
    virtual const DocumentAttribute* FindAttribute(const DocumentNode* node, const char* name) const = 0;
    virtual const DocumentAttribute* FindFirstAttribute(const DocumentNode* node, const char* name,
                                                        int32_t& outCursor) = 0;
    virtual void EndAttributeIteration(int32_t cursor) = 0;
    virtual const DocumentAttribute* NextAttribute(int32_t cursor) = 0;
    virtual const DocumentAttribute* PrevAttribute(int32_t cursor) = 0;
    virtual uint32_t GetAttributeNameLength(const DocumentAttribute* attribute) const = 0;
    // The name, bounded by size and terminated; false for a size of 0.
    virtual bool CopyAttributeName(const DocumentAttribute* attribute, char* buffer, uint32_t size) const = 0;
    virtual uint32_t GetAttributeElementCount(const DocumentAttribute* attribute) const = 0;
    // Text of a string attribute; other types read as the empty text.
    virtual uint32_t GetAttributeStringLength(const DocumentAttribute* attribute) const = 0;
    virtual uint32_t GetAttributeStringLength2(const DocumentAttribute* attribute) const = 0;
    virtual const char* GetAttributeString(const DocumentAttribute* attribute) const = 0;

    // Attribute reads.
    virtual bool CopyAttributeMatrices(const DocumentAttribute* attribute, Matrix* destination,
                                       uint32_t count) const = 0;
    virtual bool CopyAttributeValues128(const DocumentAttribute* attribute, void* destination,
                                        uint32_t count) const = 0;
    virtual bool CopyAttributeAsFloat3(const DocumentAttribute* attribute, float* destination,
                                       uint32_t count) const = 0;
    virtual bool CopyAttributeFloat2s(const DocumentAttribute* attribute, float* destination, uint32_t count) const = 0;
    virtual bool CopyAttributeAsVector(const DocumentAttribute* attribute, Vector* destination,
                                       uint32_t count) const = 0;
    virtual bool CopyAttributeValues64(const DocumentAttribute* attribute, void* destination, uint32_t count) const = 0;
    virtual bool CopyAttributeFloats(const DocumentAttribute* attribute, float* destination, uint32_t count) const = 0;
    virtual bool CopyAttributeInts(const DocumentAttribute* attribute, int32_t* destination, uint32_t count) const = 0;
    virtual bool CopyAttributeUInts(const DocumentAttribute* attribute, uint32_t* destination,
                                    uint32_t count) const = 0;
    // The attribute's text (the empty text for other types), bounded and terminated.
    virtual bool CopyAttributeString(const DocumentAttribute* attribute, char* buffer, uint32_t size) const = 0;
    virtual bool CopyAttributeBools(const DocumentAttribute* attribute, uint32_t* destination,
                                    uint32_t count) const = 0;
};
