#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds intermediate documents for tests: a tree of named nodes with typed values and
// attributes, written in the binary layout of any version from 1001 to 1006, plain or
// compressed.
//
//     DocumentWriter doc("Entity");
//     DocumentWriter::NodeId data = doc.AddObject(doc.Root(), "Data", "JX.Data.Level.EntityData");
//     doc.AddSingle(data, "Mass", 80.0f);
//     std::vector<uint8_t> bytes = doc.Write(1006, true);
//
// Nodes are laid out breadth first, so each node's children are consecutive records.
class DocumentWriter {
public:
    using NodeId = uint32_t;

    // Stored value types.
    enum Type : int16_t {
        kNone = 0,
        kString = 1,
        kBytes = 2,
        kInt = 3,
        kUInt = 4,
        kFloat = 5,
        kValue64 = 6,
        kFloat4 = 7,
        kMatrix = 8,
        kFloat2 = 9,
        kFloat3 = 10,
        kBool = 11,
        kValue128 = 12,
    };

    // Byte offsets of the sections of a plain document, as written.
    struct Sections
    {
        size_t header = 0;
        size_t extraBlock = 0;
        size_t strings = 0;
        size_t blob = 0;
        size_t attributes = 0;
        size_t nodes = 0;
        size_t end = 0;
    };

    explicit DocumentWriter(const std::string& rootName = "Root");

    NodeId Root() const { return 0; }
    // A child without a value.
    NodeId AddNode(NodeId parent, const std::string& name);

    // Node values; each replaces the node's earlier value. Counts are element counts.
    void SetString(NodeId node, const std::string& text);
    void SetBytes(NodeId node, const std::vector<uint8_t>& bytes);
    void SetInts(NodeId node, const std::vector<int32_t>& values);
    void SetUInts(NodeId node, const std::vector<uint32_t>& values);
    void SetFloats(NodeId node, const std::vector<float>& values);
    void SetBools(NodeId node, const std::vector<uint32_t>& values);
    // Two, three, four or sixteen floats per element.
    void SetFloat2s(NodeId node, const std::vector<float>& values);
    void SetFloat3s(NodeId node, const std::vector<float>& values);
    void SetFloat4s(NodeId node, const std::vector<float>& values);
    void SetMatrices(NodeId node, const std::vector<float>& values);
    // Eight or sixteen bytes per element.
    void SetValue64s(NodeId node, const std::vector<uint8_t>& bytes);
    void SetValue128s(NodeId node, const std::vector<uint8_t>& bytes);
    // Any type, any bytes, any element count: for malformed documents.
    void SetRaw(NodeId node, int16_t type, const std::vector<uint8_t>& bytes, uint32_t elementCount);
    void SetSecondWord(NodeId node, int16_t word);

    // Attributes, in the order added. Versions below 1002 store every attribute as a string
    // (of other types, the empty text).
    void AddAttribute(NodeId node, const std::string& name, const std::string& text);
    void AddAttributeNone(NodeId node, const std::string& name);
    void AddAttributeInts(NodeId node, const std::string& name, const std::vector<int32_t>& values);
    void AddAttributeUInts(NodeId node, const std::string& name, const std::vector<uint32_t>& values);
    void AddAttributeFloats(NodeId node, const std::string& name, const std::vector<float>& values);
    void AddAttributeBools(NodeId node, const std::string& name, const std::vector<uint32_t>& values);
    void AddAttributeFloat2s(NodeId node, const std::string& name, const std::vector<float>& values);
    void AddAttributeFloat3s(NodeId node, const std::string& name, const std::vector<float>& values);
    void AddAttributeFloat4s(NodeId node, const std::string& name, const std::vector<float>& values);
    void AddAttributeMatrices(NodeId node, const std::string& name, const std::vector<float>& values);
    void AddAttributeRaw(NodeId node, const std::string& name, int16_t type, const std::vector<uint8_t>& bytes,
                         uint32_t elementCount);

    // Editor fields: an "_Object" child with the attributes "name" and "type"; the typed
    // forms also store the value the field readers expect.
    NodeId AddObject(NodeId parent, const std::string& field, const std::string& typeName);
    NodeId AddInt32(NodeId parent, const std::string& field, int32_t value);
    NodeId AddUInt32(NodeId parent, const std::string& field, uint32_t value);
    NodeId AddSingle(NodeId parent, const std::string& field, float value);
    NodeId AddBoolean(NodeId parent, const std::string& field, bool value);
    NodeId AddString(NodeId parent, const std::string& field, const std::string& text);
    NodeId AddGuid(NodeId parent, const std::string& field, const std::string& text);
    // A "System.Enum" object whose child "Value" holds the text.
    NodeId AddEnum(NodeId parent, const std::string& field, const std::string& text);
    NodeId AddByteArray(NodeId parent, const std::string& field, const std::vector<uint8_t>& bytes);
    NodeId AddInt32Array(NodeId parent, const std::string& field, const std::vector<int32_t>& values);
    NodeId AddUInt32Array(NodeId parent, const std::string& field, const std::vector<uint32_t>& values);
    NodeId AddSingleArray(NodeId parent, const std::string& field, const std::vector<float>& values);
    // Stored as three floats (type 10) and four floats (type 7).
    NodeId AddVector3(NodeId parent, const std::string& field, float x, float y, float z);
    NodeId AddVector4(NodeId parent, const std::string& field, float x, float y, float z, float w);
    NodeId AddVector3Array(NodeId parent, const std::string& field, const std::vector<float>& xyz);
    // Sixteen floats, row by row.
    NodeId AddMatrix(NodeId parent, const std::string& field, const std::vector<float>& values);
    // Packed ARGB.
    NodeId AddColor(NodeId parent, const std::string& field, uint32_t argb);
    NodeId AddAssetReference(NodeId parent, const std::string& field, const std::string& text);
    // The list object; add its items with AddObject (list, "Element", type) or the typed forms.
    NodeId AddEnumerable(NodeId parent, const std::string& field);

    // The block that versions 1003 and 1004 carry after the header: count, and when it is
    // above 0 the byte size and the bytes.
    void SetExtraBlock(int32_t count, const std::vector<uint8_t>& bytes);

    // The document's bytes. sections (for plain documents) receives the section offsets.
    std::vector<uint8_t> Write(int16_t version = 1006, bool compressed = false, Sections* sections = nullptr) const;

private:
    struct Value
    {
        int16_t type = kNone;
        std::string text;
        std::vector<uint8_t> bytes;
        uint32_t count = 0;
    };

    struct Attribute
    {
        std::string name;
        Value value;
    };

    struct Node
    {
        std::string name;
        Value value;
        int16_t secondWord = 0;
        std::vector<Attribute> attributes;
        std::vector<NodeId> children;
    };

    template <typename T> static Value MakeValue(int16_t type, const std::vector<T>& values, uint32_t perElement);

    std::vector<Node> m_nodes;
    int32_t m_extraCount = 0;
    std::vector<uint8_t> m_extraBytes;
};
