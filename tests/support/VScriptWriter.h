#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Builds visual-script blobs: the string table, the node counts, the node records and the
// connections, in the byte layout the loader reads.
//
//     VScriptWriter graph;
//     graph.AddEvent(1, "", "TriggerEntity", "Entered", {graph.LiteralEntityID(1, ""), ...});
//     graph.AddCondition(2, 5, graph.LiteralInt(1, 3), graph.LiteralFloat(2, 3.5f));
//     graph.Connect(1, "Out", 2, "In");
//     std::vector<uint8_t> blob = graph.Write();
class VScriptWriter {
public:
    // Port types and sources as the blob stores them.
    enum Type : int32_t { Asset = 1, Bool, EntityID, Float, Int, Matrix, String, Vector };
    enum Source : int32_t {
        FromPort = 0,
        FromRegistry = 1,
        FromLiteral = 2,
        FromEntityRegistry = 3,
        FromEntityRegistryPort = 4
    };

    // A port record's bytes.
    struct Port
    {
        std::vector<uint8_t> bytes;
    };

    // The string index of the text (1-based; equal texts share one).
    int32_t StringIndex(const std::string& text);

    Port LiteralBool(int32_t id, bool value);
    Port LiteralInt(int32_t id, int32_t value);
    Port LiteralFloat(int32_t id, float value);
    Port LiteralString(int32_t id, const std::string& text);
    Port LiteralAsset(int32_t id, const std::string& reference);
    Port LiteralEntityID(int32_t id, const std::string& idText);
    Port LiteralVector(int32_t id, float x, float y, float z, float w);
    Port LiteralMatrix(int32_t id, const std::array<float, 16>& values);
    Port Connected(int32_t id, int32_t type, int32_t node, int32_t port);
    Port RegistryValue(int32_t id, int32_t type, const std::string& path);
    Port EntityRegistry(int32_t id, int32_t type, const std::string& idText, const std::string& path);
    Port EntityRegistryFromPort(int32_t id, int32_t type, int32_t node, int32_t port, const std::string& path);
    // A port with a source the loader does not know.
    Port NoSource(int32_t id, int32_t type);

    void AddAction(int32_t id, const std::string& action, const std::vector<Port>& ports, bool flag = false);
    void AddSendEvent(int32_t id, const std::string& target, const std::string& event, const std::vector<Port>& ports,
                      bool conditional = false);
    void AddEvent(int32_t id, const std::string& source, const std::string& channelType, const std::string& event,
                  const std::vector<Port>& ports);
    void AddCondition(int32_t id, int32_t op, const Port& a, const Port& b);
    void AddOperation(int32_t id, int32_t op, const Port& out, const Port& a, const Port& b, bool conditional = false);
    // A record of any kind word with a bare body (for malformed blobs).
    void AddRawNode(int32_t kind, const std::vector<uint8_t>& body);
    void Connect(int32_t source, const std::string& output, int32_t target, const std::string& input);

    // Replaces the counted kinds (for blobs whose counts do not match their records).
    void SetKindCounts(const std::array<int32_t, 5>& counts);

    std::vector<uint8_t> Write() const;

    // Byte helpers.
    static void Put32(std::vector<uint8_t>& out, uint32_t word);
    static void PutFloat(std::vector<uint8_t>& out, float value);
    // The text in 37 bytes, NUL-padded.
    static void PutID(std::vector<uint8_t>& out, const std::string& idText);

private:
    Port Header(int32_t id, int32_t type, int32_t source);
    void AddNode(int32_t kind, const std::vector<uint8_t>& body);
    static void PutPorts(std::vector<uint8_t>& out, const std::vector<Port>& ports);

    std::vector<std::string> m_strings;
    std::vector<std::vector<uint8_t>> m_nodes;
    std::array<int32_t, 5> m_kindCounts = {};
    bool m_countsSet = false;
    std::array<int32_t, 5> m_setCounts = {};
    std::vector<uint8_t> m_connections;
    int32_t m_connectionCount = 0;
};
