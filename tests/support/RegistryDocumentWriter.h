#pragma once

#include "support/DocumentWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Builds Registry documents: a "RootKey" object whose keys hold sub-keys ("Keys") and
// values ("Values"), each value with a typed "Data" object.
//
//     RegistryDocumentWriter reg;
//     RegistryDocumentWriter::NodeId debug = reg.AddKey(reg.RootKey(), "Debug");
//     reg.AddBoolWord(reg.AddKey(debug, "UI"), "ShowScreenSafeArea", 1);
//     std::vector<uint8_t> bytes = reg.Write();
class RegistryDocumentWriter {
public:
    using NodeId = DocumentWriter::NodeId;

    RegistryDocumentWriter();

    NodeId RootKey() const { return m_rootKey; }
    // A sub-key element of key; without a name when name is null.
    NodeId AddKey(NodeId key, const char* name);
    // A value element of key, with no "Data" yet (add it with AddObject(value, "Data", ...));
    // without a name when name is null.
    NodeId AddValue(NodeId key, const char* name);

    // Value elements with their "Data".
    NodeId AddBoolWord(NodeId key, const char* name, uint32_t word);
    NodeId AddInt(NodeId key, const char* name, int32_t value);
    NodeId AddUInt(NodeId key, const char* name, uint32_t value);
    NodeId AddFloat(NodeId key, const char* name, float value);
    NodeId AddString(NodeId key, const char* name, const std::string& text);
    NodeId AddVector(NodeId key, const char* name, float x, float y, float z, float w);
    // Sixteen floats, row by row.
    NodeId AddMatrix(NodeId key, const char* name, const std::vector<float>& values);

    DocumentWriter& Document() { return m_doc; }
    std::vector<uint8_t> Write(int16_t version = 1006, bool compressed = false) const;

private:
    // The key's "Keys" or "Values" list, made on first use.
    NodeId List(NodeId key, const char* field);
    NodeId AddData(NodeId key, const char* name, const char* typeName);

    DocumentWriter m_doc;
    NodeId m_rootKey;
    std::map<std::pair<NodeId, std::string>, NodeId> m_lists;
};
