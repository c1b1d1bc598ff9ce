/*
 * Assembles a visual script's binary form from ports, nodes and connections. Texts go into one
 * shared table and the records hold their indices, so a port that carries a text belongs to the
 * writer that made it and would point at the wrong string in another. Callers build ports first,
 * pass them to the Add calls, which encode each node straight away, and then link nodes with
 * Connect. Write joins the stored pieces and changes nothing, so it can be called again after more
 * has been added.
 */
#include "support/VScriptWriter.h"

#include <cstring>

void VScriptWriter::Put32(std::vector<uint8_t>& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

void VScriptWriter::PutFloat(std::vector<uint8_t>& out, float value)
{
    // Copies the float's bits unchanged, so 1.0f is stored as the word 0x3F800000.
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof(word));
    Put32(out, word);
}

// Takes exactly 37 bytes whatever the text's length: up to 36 characters, then zeros. A longer
// text is cut, and the last byte remains the terminator. Words written after an id are thus no
// longer aligned to four bytes.
void VScriptWriter::PutID(std::vector<uint8_t>& out, const std::string& idText)
{
    char text[37] = {};
    std::strncpy(text, idText.c_str(), sizeof(text) - 1);
    out.insert(out.end(), text, text + sizeof(text));
}

// Indices start at 1, which leaves 0 free to mean no string. A text already in the table gets its
// old index back: adding "A", "B" and "A" gives 1, 2, 1.
int32_t VScriptWriter::StringIndex(const std::string& text)
{
    for (size_t i = 0; i < m_strings.size(); ++i)
        if (m_strings[i] == text)
            return static_cast<int32_t>(i + 1);
    m_strings.push_back(text);
    return static_cast<int32_t>(m_strings.size());
}

// The twelve bytes that begin each port record. The source word decides what follows them, so each
// caller must append the payload that fits the source and type it passed.
VScriptWriter::Port VScriptWriter::Header(int32_t id, int32_t type, int32_t source)
{
    Port port;
    Put32(port.bytes, static_cast<uint32_t>(id));
    Put32(port.bytes, static_cast<uint32_t>(type));
    Put32(port.bytes, static_cast<uint32_t>(source));
    return port;
}

VScriptWriter::Port VScriptWriter::LiteralBool(int32_t id, bool value)
{
    Port port = Header(id, Bool, FromLiteral);
    Put32(port.bytes, value ? 1 : 0);
    return port;
}

VScriptWriter::Port VScriptWriter::LiteralInt(int32_t id, int32_t value)
{
    Port port = Header(id, Int, FromLiteral);
    Put32(port.bytes, static_cast<uint32_t>(value));
    return port;
}

VScriptWriter::Port VScriptWriter::LiteralFloat(int32_t id, float value)
{
    Port port = Header(id, Float, FromLiteral);
    PutFloat(port.bytes, value);
    return port;
}

VScriptWriter::Port VScriptWriter::LiteralString(int32_t id, const std::string& text)
{
    Port port = Header(id, String, FromLiteral);
    // The text may join the table here, before the node that uses the port is added. In a fresh
    // writer, a literal "x" passed to AddAction gets index 1 and the action's name index 2.
    Put32(port.bytes, static_cast<uint32_t>(StringIndex(text)));
    return port;
}

VScriptWriter::Port VScriptWriter::LiteralAsset(int32_t id, const std::string& reference)
{
    Port port = Header(id, Asset, FromLiteral);
    Put32(port.bytes, static_cast<uint32_t>(StringIndex(reference)));
    return port;
}

VScriptWriter::Port VScriptWriter::LiteralEntityID(int32_t id, const std::string& idText)
{
    Port port = Header(id, EntityID, FromLiteral);
    PutID(port.bytes, idText);
    return port;
}

VScriptWriter::Port VScriptWriter::LiteralVector(int32_t id, float x, float y, float z, float w)
{
    Port port = Header(id, Vector, FromLiteral);
    for (float value : {x, y, z, w})
        PutFloat(port.bytes, value);
    return port;
}

VScriptWriter::Port VScriptWriter::LiteralMatrix(int32_t id, const std::array<float, 16>& values)
{
    Port port = Header(id, Matrix, FromLiteral);
    for (float value : values)
        PutFloat(port.bytes, value);
    return port;
}

VScriptWriter::Port VScriptWriter::Connected(int32_t id, int32_t type, int32_t node, int32_t port)
{
    // The two words name the other end, node first and then its port; the value's type still comes
    // from this port's own header.
    Port record = Header(id, type, FromPort);
    Put32(record.bytes, static_cast<uint32_t>(node));
    Put32(record.bytes, static_cast<uint32_t>(port));
    return record;
}

VScriptWriter::Port VScriptWriter::RegistryValue(int32_t id, int32_t type, const std::string& path)
{
    Port port = Header(id, type, FromRegistry);
    Put32(port.bytes, static_cast<uint32_t>(StringIndex(path)));
    return port;
}

VScriptWriter::Port VScriptWriter::EntityRegistry(int32_t id, int32_t type, const std::string& idText,
                                                  const std::string& path)
{
    Port port = Header(id, type, FromEntityRegistry);
    PutID(port.bytes, idText);
    Put32(port.bytes, static_cast<uint32_t>(StringIndex(path)));
    return port;
}

VScriptWriter::Port VScriptWriter::EntityRegistryFromPort(int32_t id, int32_t type, int32_t node, int32_t port,
                                                          const std::string& path)
{
    Port record = Header(id, type, FromEntityRegistryPort);
    Put32(record.bytes, static_cast<uint32_t>(node));
    Put32(record.bytes, static_cast<uint32_t>(port));
    Put32(record.bytes, static_cast<uint32_t>(StringIndex(path)));
    return record;
}

VScriptWriter::Port VScriptWriter::NoSource(int32_t id, int32_t type)
{
    // Ends after the header: source word 9 is written with no payload behind it.
    return Header(id, type, 9);
}

void VScriptWriter::PutPorts(std::vector<uint8_t>& out, const std::vector<Port>& ports)
{
    // The count is needed because the records vary in length: a literal bool takes 16 bytes, a
    // literal vector 28 and a literal matrix 76.
    Put32(out, static_cast<uint32_t>(ports.size()));
    for (const Port& port : ports)
        out.insert(out.end(), port.bytes.begin(), port.bytes.end());
}

// Puts the kind in front of the body and stores the record in order of arrival. Kinds outside 0 to
// 4 are stored too but have no counter, so with a raw node of kind 7 the node total in Write is
// one more than the sum of the kind counts.
void VScriptWriter::AddNode(int32_t kind, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> record;
    Put32(record, static_cast<uint32_t>(kind));
    record.insert(record.end(), body.begin(), body.end());
    m_nodes.push_back(record);
    if (kind >= 0 && kind < 5)
        ++m_kindCounts[static_cast<size_t>(kind)];
}

// The node's own flag follows the ports, so a reader reaches it only after stepping through each
// port record.
void VScriptWriter::AddAction(int32_t id, const std::string& action, const std::vector<Port>& ports, bool flag)
{
    std::vector<uint8_t> body;
    Put32(body, static_cast<uint32_t>(id));
    Put32(body, static_cast<uint32_t>(StringIndex(action)));
    PutPorts(body, ports);
    Put32(body, flag ? 1 : 0);
    AddNode(0, body);
}

void VScriptWriter::AddSendEvent(int32_t id, const std::string& target, const std::string& event,
                                 const std::vector<Port>& ports, bool conditional)
{
    std::vector<uint8_t> body;
    Put32(body, static_cast<uint32_t>(id));
    // The target id is stored inline as text, while the event name goes through the string table.
    PutID(body, target);
    Put32(body, static_cast<uint32_t>(StringIndex(event)));
    PutPorts(body, ports);
    Put32(body, conditional ? 1 : 0);
    AddNode(1, body);
}

void VScriptWriter::AddEvent(int32_t id, const std::string& source, const std::string& channelType,
                             const std::string& event, const std::vector<Port>& ports)
{
    std::vector<uint8_t> body;
    Put32(body, static_cast<uint32_t>(id));
    PutID(body, source);
    // An empty channel type is written as 0 and adds nothing to the table; an empty event name
    // would get an index of its own.
    Put32(body, static_cast<uint32_t>(channelType.empty() ? 0 : StringIndex(channelType)));
    Put32(body, static_cast<uint32_t>(StringIndex(event)));
    PutPorts(body, ports);
    AddNode(2, body);
}

// Both ports are written without a count, since a condition has exactly two; a port record with
// the wrong payload would shift everything after it.
void VScriptWriter::AddCondition(int32_t id, int32_t op, const Port& a, const Port& b)
{
    std::vector<uint8_t> body;
    Put32(body, static_cast<uint32_t>(id));
    Put32(body, static_cast<uint32_t>(op));
    body.insert(body.end(), a.bytes.begin(), a.bytes.end());
    body.insert(body.end(), b.bytes.begin(), b.bytes.end());
    AddNode(3, body);
}

void VScriptWriter::AddOperation(int32_t id, int32_t op, const Port& out, const Port& a, const Port& b,
                                 bool conditional)
{
    std::vector<uint8_t> body;
    Put32(body, static_cast<uint32_t>(id));
    Put32(body, static_cast<uint32_t>(op));
    // The output port comes before the two operands, again without a count.
    for (const Port* port : {&out, &a, &b})
        body.insert(body.end(), port->bytes.begin(), port->bytes.end());
    Put32(body, conditional ? 1 : 0);
    AddNode(4, body);
}

void VScriptWriter::AddRawNode(int32_t kind, const std::vector<uint8_t>& body)
{
    AddNode(kind, body);
}

// Adds sixteen bytes to one running buffer: node id and port name of the source, then of the
// target. The ids aren't compared with the nodes added, so a connection may come before its nodes
// or name one that doesn't exist.
void VScriptWriter::Connect(int32_t source, const std::string& output, int32_t target, const std::string& input)
{
    Put32(m_connections, static_cast<uint32_t>(source));
    Put32(m_connections, static_cast<uint32_t>(StringIndex(output)));
    Put32(m_connections, static_cast<uint32_t>(target));
    Put32(m_connections, static_cast<uint32_t>(StringIndex(input)));
    ++m_connectionCount;
}

// Replaces only the five counts that Write puts out. The node total still comes from the stored
// nodes, which lets a test write counts that disagree with it.
void VScriptWriter::SetKindCounts(const std::array<int32_t, 5>& counts)
{
    m_setCounts = counts;
    m_countsSet = true;
}

// The order is the string count and strings, the node total, the five kind counts, the nodes, then
// the connection count and connections. A writer with nothing added gives eight words, 32 bytes.
std::vector<uint8_t> VScriptWriter::Write() const
{
    std::vector<uint8_t> out;
    Put32(out, static_cast<uint32_t>(m_strings.size()));
    // The extra byte is each string's terminator, the only thing that separates it from the next.
    for (const std::string& text : m_strings)
        out.insert(out.end(), text.c_str(), text.c_str() + text.size() + 1);
    Put32(out, static_cast<uint32_t>(m_nodes.size()));
    for (int32_t count : m_countsSet ? m_setCounts : m_kindCounts)
        Put32(out, static_cast<uint32_t>(count));
    for (const std::vector<uint8_t>& node : m_nodes)
        out.insert(out.end(), node.begin(), node.end());
    Put32(out, static_cast<uint32_t>(m_connectionCount));
    out.insert(out.end(), m_connections.begin(), m_connections.end());
    return out;
}
