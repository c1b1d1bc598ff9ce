/*
 * Collects a tree of named nodes in memory and turns it into the bytes of a binary document. Nodes
 * sit in one vector and are addressed by index, so values, attributes and children can be added in
 * any order once their node exists. The typed field helpers go through AddObject and then store
 * their value with a setter. Write gathers strings, value bytes, attribute records and node
 * records in separate buffers and joins them behind a header whose tail depends on the version. It
 * leaves the tree unchanged, so one tree can be written in several versions.
 */
#include "support/DocumentWriter.h"

#include <cstring>
#include <deque>
#include <map>
#include <zlib.h>

namespace {
// Appends the low byte first whatever the host's byte order: 1006 (0x3EE) becomes EE 03 00 00.
void DocumentWriterPut32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Gives each distinct text one index and keeps the texts, zero-terminated, in the order they were
// first seen. Records refer to a text by this ordinal, not by its byte offset.
class StringTable {
public:
    // Interning "Root", "a", "Root" returns 0, 1, 0 and leaves the seven bytes of "Root" and "a"
    // with their terminators. An empty text is an entry like any other and takes one byte.
    uint32_t Intern(const std::string& text)
    {
        const auto found = m_index.find(text);
        if (found != m_index.end())
            return found->second;
        // Taken before the insertion, so the map's size is the next free ordinal.
        const uint32_t index = static_cast<uint32_t>(m_index.size());
        m_index.emplace(text, index);
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return index;
    }

    uint32_t Count() const { return static_cast<uint32_t>(m_index.size()); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    // Sorted by text, so its iteration order is not the file order; only the stored index matches
    // the position in m_bytes.
    std::map<std::string, uint32_t> m_index;
    std::vector<uint8_t> m_bytes;
};
} // namespace

// Copies the elements' memory as it stands, so values take the host's byte order, unlike the
// record fields. perElement is how many items of T form one counted element: six floats with
// perElement 3 give count 2 and 24 bytes. The division rounds down, so seven floats still count as
// 2 although all 28 bytes are kept.
template <typename T>
DocumentWriter::Value DocumentWriter::MakeValue(int16_t type, const std::vector<T>& values, uint32_t perElement)
{
    Value value;
    value.type = type;
    value.bytes.resize(values.size() * sizeof(T));
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!values.empty())
        std::memcpy(value.bytes.data(), values.data(), value.bytes.size());
    value.count = static_cast<uint32_t>(values.size() / perElement);
    return value;
}

// The root takes index 0, which Root() returns and from which Write starts its walk.
DocumentWriter::DocumentWriter(const std::string& rootName)
{
    m_nodes.push_back(Node{rootName, {}, 0, {}, {}});
}

// The id is the node's position in m_nodes and stays valid because nodes are never removed. parent
// must be Root() or an id returned earlier by this writer.
DocumentWriter::NodeId DocumentWriter::AddNode(NodeId parent, const std::string& name)
{
    const NodeId id = static_cast<NodeId>(m_nodes.size());
    m_nodes.push_back(Node{name, {}, 0, {}, {}});
    // The parent is looked up only after the push_back, which may have moved the whole vector.
    m_nodes[parent].children.push_back(id);
    return id;
}

void DocumentWriter::SetString(NodeId node, const std::string& text)
{
    Value value;
    value.type = kString;
    value.text = text;
    // The count includes the terminating zero: "abc" counts 4 and an empty text 1.
    value.count = static_cast<uint32_t>(text.size() + 1);
    m_nodes[node].value = value;
}

void DocumentWriter::SetBytes(NodeId node, const std::vector<uint8_t>& bytes)
{
    m_nodes[node].value = MakeValue(kBytes, bytes, 1);
}

void DocumentWriter::SetInts(NodeId node, const std::vector<int32_t>& values)
{
    m_nodes[node].value = MakeValue(kInt, values, 1);
}

void DocumentWriter::SetUInts(NodeId node, const std::vector<uint32_t>& values)
{
    m_nodes[node].value = MakeValue(kUInt, values, 1);
}

void DocumentWriter::SetFloats(NodeId node, const std::vector<float>& values)
{
    m_nodes[node].value = MakeValue(kFloat, values, 1);
}

// Each flag takes a whole 32-bit word, not a byte.
void DocumentWriter::SetBools(NodeId node, const std::vector<uint32_t>& values)
{
    m_nodes[node].value = MakeValue(kBool, values, 1);
}

void DocumentWriter::SetFloat2s(NodeId node, const std::vector<float>& values)
{
    m_nodes[node].value = MakeValue(kFloat2, values, 2);
}

void DocumentWriter::SetFloat3s(NodeId node, const std::vector<float>& values)
{
    m_nodes[node].value = MakeValue(kFloat3, values, 3);
}

void DocumentWriter::SetFloat4s(NodeId node, const std::vector<float>& values)
{
    m_nodes[node].value = MakeValue(kFloat4, values, 4);
}

void DocumentWriter::SetMatrices(NodeId node, const std::vector<float>& values)
{
    m_nodes[node].value = MakeValue(kMatrix, values, 16);
}

// The input is already bytes, so the element size is given in bytes: 24 bytes count as 3 elements.
void DocumentWriter::SetValue64s(NodeId node, const std::vector<uint8_t>& bytes)
{
    m_nodes[node].value = MakeValue(kValue64, bytes, 8);
}

void DocumentWriter::SetValue128s(NodeId node, const std::vector<uint8_t>& bytes)
{
    m_nodes[node].value = MakeValue(kValue128, bytes, 16);
}

// The count is stored as given and need not agree with the bytes. With kString or kNone as type
// the bytes are not written at all, because Write then takes the empty text or 0 instead of
// copying to the blob.
void DocumentWriter::SetRaw(NodeId node, int16_t type, const std::vector<uint8_t>& bytes, uint32_t elementCount)
{
    Value value = MakeValue(type, bytes, 1);
    value.count = elementCount;
    m_nodes[node].value = value;
}

// Kept apart from the value, so a later Set call for the value leaves it in place.
void DocumentWriter::SetSecondWord(NodeId node, int16_t word)
{
    m_nodes[node].secondWord = word;
}

// Attributes are appended without looking for an equal name, so a repeated name gives two records,
// where a second node value would replace the first.
void DocumentWriter::AddAttribute(NodeId node, const std::string& name, const std::string& text)
{
    Value value;
    value.type = kString;
    value.text = text;
    value.count = static_cast<uint32_t>(text.size() + 1);
    m_nodes[node].attributes.push_back({name, value});
}

// The default value has type kNone, count 0 and no text. From version 1002 on its value word is 0;
// below that it is the index of the empty text.
void DocumentWriter::AddAttributeNone(NodeId node, const std::string& name)
{
    m_nodes[node].attributes.push_back({name, Value{}});
}

void DocumentWriter::AddAttributeInts(NodeId node, const std::string& name, const std::vector<int32_t>& values)
{
    m_nodes[node].attributes.push_back({name, MakeValue(kInt, values, 1)});
}

void DocumentWriter::AddAttributeUInts(NodeId node, const std::string& name, const std::vector<uint32_t>& values)
{
    m_nodes[node].attributes.push_back({name, MakeValue(kUInt, values, 1)});
}

void DocumentWriter::AddAttributeFloats(NodeId node, const std::string& name, const std::vector<float>& values)
{
    m_nodes[node].attributes.push_back({name, MakeValue(kFloat, values, 1)});
}

void DocumentWriter::AddAttributeBools(NodeId node, const std::string& name, const std::vector<uint32_t>& values)
{
    m_nodes[node].attributes.push_back({name, MakeValue(kBool, values, 1)});
}

void DocumentWriter::AddAttributeFloat2s(NodeId node, const std::string& name, const std::vector<float>& values)
{
    m_nodes[node].attributes.push_back({name, MakeValue(kFloat2, values, 2)});
}

void DocumentWriter::AddAttributeFloat3s(NodeId node, const std::string& name, const std::vector<float>& values)
{
    m_nodes[node].attributes.push_back({name, MakeValue(kFloat3, values, 3)});
}

void DocumentWriter::AddAttributeFloat4s(NodeId node, const std::string& name, const std::vector<float>& values)
{
    m_nodes[node].attributes.push_back({name, MakeValue(kFloat4, values, 4)});
}

void DocumentWriter::AddAttributeMatrices(NodeId node, const std::string& name, const std::vector<float>& values)
{
    m_nodes[node].attributes.push_back({name, MakeValue(kMatrix, values, 16)});
}

// As with SetRaw, the count is independent of the bytes.
void DocumentWriter::AddAttributeRaw(NodeId node, const std::string& name, int16_t type,
                                     const std::vector<uint8_t>& bytes, uint32_t elementCount)
{
    Value value = MakeValue(type, bytes, 1);
    value.count = elementCount;
    m_nodes[node].attributes.push_back({name, value});
}

// Both attributes are strings, so field name and type name survive in each version, including
// those below 1002 that keep only text. The node itself has no value until a setter gives it one.
DocumentWriter::NodeId DocumentWriter::AddObject(NodeId parent, const std::string& field, const std::string& typeName)
{
    const NodeId node = AddNode(parent, "_Object");
    AddAttribute(node, "name", field);
    AddAttribute(node, "type", typeName);
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddInt32(NodeId parent, const std::string& field, int32_t value)
{
    const NodeId node = AddObject(parent, field, "System.Int32");
    SetInts(node, {value});
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddUInt32(NodeId parent, const std::string& field, uint32_t value)
{
    const NodeId node = AddObject(parent, field, "System.UInt32");
    SetUInts(node, {value});
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddSingle(NodeId parent, const std::string& field, float value)
{
    const NodeId node = AddObject(parent, field, "System.Single");
    SetFloats(node, {value});
    return node;
}

// Stored as one 32-bit word, 1 or 0.
DocumentWriter::NodeId DocumentWriter::AddBoolean(NodeId parent, const std::string& field, bool value)
{
    const NodeId node = AddObject(parent, field, "System.Boolean");
    SetBools(node, {value ? 1u : 0u});
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddString(NodeId parent, const std::string& field, const std::string& text)
{
    const NodeId node = AddObject(parent, field, "System.String");
    SetString(node, text);
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddGuid(NodeId parent, const std::string& field, const std::string& text)
{
    const NodeId node = AddObject(parent, field, "System.Guid");
    SetString(node, text);
    return node;
}

// Returns the outer object, which has no value of its own; the text sits one level down.
DocumentWriter::NodeId DocumentWriter::AddEnum(NodeId parent, const std::string& field, const std::string& text)
{
    const NodeId node = AddObject(parent, field, "System.Enum");
    SetString(AddNode(node, "Value"), text);
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddByteArray(NodeId parent, const std::string& field,
                                                    const std::vector<uint8_t>& bytes)
{
    const NodeId node = AddObject(parent, field, "System.Byte[]");
    SetBytes(node, bytes);
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddInt32Array(NodeId parent, const std::string& field,
                                                     const std::vector<int32_t>& values)
{
    const NodeId node = AddObject(parent, field, "System.Int32[]");
    SetInts(node, values);
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddUInt32Array(NodeId parent, const std::string& field,
                                                      const std::vector<uint32_t>& values)
{
    const NodeId node = AddObject(parent, field, "System.UInt32[]");
    SetUInts(node, values);
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddSingleArray(NodeId parent, const std::string& field,
                                                      const std::vector<float>& values)
{
    const NodeId node = AddObject(parent, field, "System.Single[]");
    SetFloats(node, values);
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddVector3(NodeId parent, const std::string& field, float x, float y, float z)
{
    const NodeId node = AddObject(parent, field, "Microsoft.DirectX.Vector3");
    SetFloat3s(node, {x, y, z});
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddVector4(NodeId parent, const std::string& field, float x, float y, float z,
                                                  float w)
{
    const NodeId node = AddObject(parent, field, "Microsoft.DirectX.Vector4");
    SetFloat4s(node, {x, y, z, w});
    return node;
}

// xyz is a flat list with three floats for each vector, so six floats make an array of 2.
DocumentWriter::NodeId DocumentWriter::AddVector3Array(NodeId parent, const std::string& field,
                                                       const std::vector<float>& xyz)
{
    const NodeId node = AddObject(parent, field, "Microsoft.DirectX.Vector3[]");
    SetFloat3s(node, xyz);
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddMatrix(NodeId parent, const std::string& field,
                                                 const std::vector<float>& values)
{
    const NodeId node = AddObject(parent, field, "Microsoft.DirectX.Matrix");
    SetMatrices(node, values);
    return node;
}

// Stored as a signed integer with the same bits: 0xFF000000 becomes -16777216.
DocumentWriter::NodeId DocumentWriter::AddColor(NodeId parent, const std::string& field, uint32_t argb)
{
    const NodeId node = AddObject(parent, field, "System.Drawing.Color");
    SetInts(node, {static_cast<int32_t>(argb)});
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddAssetReference(NodeId parent, const std::string& field,
                                                         const std::string& text)
{
    const NodeId node = AddObject(parent, field, "JX.Utility.IntermediateAsset");
    SetString(node, text);
    return node;
}

DocumentWriter::NodeId DocumentWriter::AddEnumerable(NodeId parent, const std::string& field)
{
    return AddObject(parent, field, "System.Collections.IEnumerable");
}

// Kept for Write, which emits it only for versions 1003 and 1004, and the bytes only when count is
// above 0.
void DocumentWriter::SetExtraBlock(int32_t count, const std::vector<uint8_t>& bytes)
{
    m_extraCount = count;
    m_extraBytes = bytes;
}

std::vector<uint8_t> DocumentWriter::Write(int16_t version, bool compressed, Sections* sections) const
{
    // Breadth-first order keeps every node's children consecutive.
    std::vector<NodeId> order;
    // Maps a node's id, given in order of adding, to its record's position in the file. If the
    // root gets A, A gets C and then the root gets B, the ids are A 1, C 2, B 3, but the records
    // run root, A, B, C, so C maps to 3 and B to 2.
    std::vector<uint32_t> indexOf(m_nodes.size());
    std::deque<NodeId> queue{0};
    while (!queue.empty()) {
        const NodeId id = queue.front();
        queue.pop_front();
        indexOf[id] = static_cast<uint32_t>(order.size());
        order.push_back(id);
        for (NodeId child : m_nodes[id].children)
            queue.push_back(child);
    }

    // Strings and blob are shared by nodes and attributes, so equal texts are stored once, whether
    // they serve as names or values.
    StringTable strings;
    std::vector<uint8_t> blob;
    // The value word of a value: a string index, a blob offset, or 0 for none.
    auto place = [&](const Value& value) -> uint32_t {
        if (value.type == kString)
            return strings.Intern(value.text);
        if (value.type == kNone)
            return 0;
        // Offsets count from the start of the blob, and nothing is aligned or merged. A value
        // without bytes gets the current end, which is also the offset of the next value.
        const uint32_t offset = static_cast<uint32_t>(blob.size());
        blob.insert(blob.end(), value.bytes.begin(), value.bytes.end());
        return offset;
    };

    std::vector<uint8_t> attributes;
    std::vector<uint8_t> nodes;
    uint32_t attributeCount = 0;
    for (NodeId id : order) {
        const Node& node = m_nodes[id];
        const uint32_t name = strings.Intern(node.name);
        const uint32_t value = place(node.value);
        // Attribute records are appended node by node, so a node's attributes are one consecutive
        // run that this index and the count describe.
        const uint32_t firstAttribute = attributeCount;
        for (const Attribute& attribute : node.attributes) {
            DocumentWriterPut32(attributes, strings.Intern(attribute.name));
            // Records below 1002 hold a string index only: other types keep their (empty) text.
            DocumentWriterPut32(attributes,
                                version >= 1002 ? place(attribute.value) : strings.Intern(attribute.value.text));
            // An attribute record is 8 bytes below 1002, 12 bytes for 1002 and 1003, and 16 bytes
            // from 1004 on. The order of count and type is the same in both longer forms.
            if (version >= 1004) {
                DocumentWriterPut32(attributes, attribute.value.count);
                Put16(attributes, static_cast<uint16_t>(attribute.value.type));
                Put16(attributes, 0);
            } else if (version >= 1002) {
                // Only the low 16 bits of the count fit here: 70000 elements are recorded as 4464.
                Put16(attributes, static_cast<uint16_t>(attribute.value.count));
                Put16(attributes, static_cast<uint16_t>(attribute.value.type));
            }
            ++attributeCount;
        }
        DocumentWriterPut32(nodes, name);
        DocumentWriterPut32(nodes, value);
        DocumentWriterPut32(nodes, node.value.count);
        Put16(nodes, static_cast<uint16_t>(node.value.type));
        Put16(nodes, static_cast<uint16_t>(node.secondWord));
        // The first child's position and the child count are enough to find all children, thanks
        // to the breadth-first order. 0 can stand for none, since record 0 is the root and is
        // nobody's child.
        DocumentWriterPut32(nodes, node.children.empty() ? 0 : indexOf[node.children.front()]);
        DocumentWriterPut32(nodes, static_cast<uint32_t>(node.children.size()));
        // Here 0 can also be a real first index, so the count that follows tells the two cases
        // apart.
        DocumentWriterPut32(nodes, node.attributes.empty() ? 0 : firstAttribute);
        DocumentWriterPut32(nodes, static_cast<uint32_t>(node.attributes.size()));
    }

    std::vector<uint8_t> body;
    Sections layout;
    // These offsets are relative to the body until the plain branch below shifts them.
    layout.strings = body.size();
    body.insert(body.end(), strings.Bytes().begin(), strings.Bytes().end());
    layout.blob = body.size();
    body.insert(body.end(), blob.begin(), blob.end());
    layout.attributes = body.size();
    body.insert(body.end(), attributes.begin(), attributes.end());
    layout.nodes = body.size();
    body.insert(body.end(), nodes.begin(), nodes.end());
    layout.end = body.size();

    std::vector<uint8_t> out;
    // The fixed header is 32 bytes in each version. Its sizes for strings and blob are in bytes,
    // while attributes and nodes are given as record counts.
    DocumentWriterPut32(out, 0);
    Put16(out, static_cast<uint16_t>(version));
    Put16(out, compressed ? 1 : 0);
    DocumentWriterPut32(out, strings.Count());
    DocumentWriterPut32(out, static_cast<uint32_t>(strings.Bytes().size()));
    DocumentWriterPut32(out, static_cast<uint32_t>(blob.size()));
    DocumentWriterPut32(out, attributeCount);
    DocumentWriterPut32(out, static_cast<uint32_t>(order.size()));
    DocumentWriterPut32(out, 0);
    // Measured in the finished output, unlike the body's offsets, so it is not shifted later. It
    // is recorded even for versions that write no block there.
    layout.extraBlock = out.size();
    // The block lies before the body and is never compressed. With a count of 0 or less, only the
    // four bytes of the count are written.
    if (version == 1003 || version == 1004) {
        DocumentWriterPut32(out, static_cast<uint32_t>(m_extraCount));
        if (m_extraCount > 0) {
            DocumentWriterPut32(out, static_cast<uint32_t>(m_extraBytes.size()));
            out.insert(out.end(), m_extraBytes.begin(), m_extraBytes.end());
        }
    }
    if (compressed) {
        // Below 1006 the unpacked size precedes the packed data. From 1006 on it is left out, but
        // it still follows from the header: string bytes plus blob bytes plus 16 per attribute and
        // 32 per node.
        if (version < 1006)
            DocumentWriterPut32(out, static_cast<uint32_t>(body.size()));
        // compressBound gives the largest size the packed data can reach, so the buffer is big
        // enough; compress2 then overwrites packedSize with the size actually used, and only that
        // much is appended.
        uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
        std::vector<uint8_t> packed(packedSize);
        compress2(packed.data(), &packedSize, body.data(), static_cast<uLong>(body.size()), Z_BEST_COMPRESSION);
        out.insert(out.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
    } else {
        // The body starts after the header and the optional extra block, so its offsets move by
        // that length. In a compressed document they stay relative to the unpacked body.
        const size_t base = out.size();
        out.insert(out.end(), body.begin(), body.end());
        layout.strings += base;
        layout.blob += base;
        layout.attributes += base;
        layout.nodes += base;
        layout.end += base;
    }
    if (sections != nullptr)
        *sections = layout;
    return out;
}
