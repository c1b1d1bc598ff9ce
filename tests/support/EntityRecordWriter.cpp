/*
 * Builds serialized entity records for tests and loads them back. EntityDataBlock::Bytes packs the
 * fields into one byte string, AddEntityRecord hangs it under a nested chain of base-class
 * objects, and LoadedRecord writes the finished document out and parses it, after which Select
 * moves to one record.
 */
#include "support/EntityRecordWriter.h"

#include "core/FieldReader.h"

#include <cstring>

namespace {

void AppendWord(std::vector<uint8_t>& out, const void* word)
{
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, word, 4);
}

} // namespace

// A name of n characters gives 126 + n bytes: 37 of id, 8 for two words, 64 of matrix, n + 1 of
// name and 16 for four words. Matrix entries past the sixteenth are dropped and absent ones become
// zero.
std::vector<uint8_t> EntityDataBlock::Bytes() const
{
    std::vector<uint8_t> out(37, 0);
    std::memcpy(out.data(), id.data(), id.size() < 37 ? id.size() : 37);
    AppendWord(out, &enabledAtStart);
    AppendWord(out, &tickOrder);
    for (size_t i = 0; i < 16; ++i) {
        const float value = i < worldMatrix.size() ? worldMatrix[i] : 0.0f;
        AppendWord(out, &value);
    }
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    AppendWord(out, &lookupFlag);
    AppendWord(out, &interactable);
    AppendWord(out, &skipped);
    AppendWord(out, &extraValue);
    return out;
}

std::vector<DocumentWriter::NodeId> AddEntityRecord(DocumentWriter& doc, DocumentWriter::NodeId parent,
                                                    const std::string& field, const std::vector<std::string>& typeChain,
                                                    const EntityDataBlock& block)
{
    std::vector<std::string> chain = typeChain;
    // An empty chain becomes the entity part alone, so chain[0] below exists.
    if (chain.empty() || chain.back() != "JX.Data.Level.EntityData")
        chain.push_back("JX.Data.Level.EntityData");
    std::vector<DocumentWriter::NodeId> parts;
    DocumentWriter::NodeId node = doc.AddObject(parent, field, chain[0]);
    parts.push_back(node);
    for (size_t i = 1; i < chain.size(); ++i) {
        node = doc.AddObject(node, "BaseClass", chain[i]);
        parts.push_back(node);
    }
    doc.AddByteArray(parts.back(), "Data", block.Bytes());
    return parts;
}

LoadedRecord::LoadedRecord(const DocumentWriter& writer) : bytes(writer.Write())
{
    stream.Open(bytes.data(), static_cast<uint32_t>(bytes.size()));
    doc.Load(&stream);
    doc.SelectRoot();
}

bool LoadedRecord::Select(const char* field)
{
    // Restarts at the root, so an earlier selection does not narrow the search; a miss leaves the
    // root current.
    doc.SelectRoot();
    FieldReader fields(doc);
    const DocumentNode* node = fields.FindObjectByName(field, 0);
    if (node == nullptr)
        return false;
    doc.SetCurrentNode(node);
    return true;
}
