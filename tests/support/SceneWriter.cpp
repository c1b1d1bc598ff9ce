/*
 * Builds a scene document in memory, one element at a time, and turns it into asset bytes. The
 * constructor makes the entity list, the Add calls hang elements on it, and WritePayload and
 * AddToDatabase read that same document without changing it. Fields a test puts on a returned node
 * therefore have to be in place before either of those runs.
 */
#include "support/SceneWriter.h"

#include "support/DatabaseWriter.h"

#include <cstring>

namespace {

void SceneWriterAppendWord(std::vector<uint8_t>& out, uint32_t word)
{
    // Lowest byte first, whatever the host's own order: 1006 (0x3EE) becomes EE 03 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

void AppendFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof(word));
    SceneWriterAppendWord(out, word);
}

} // namespace

// m_entities is made from m_document, so the document has to stay declared before it in the class.
SceneWriter::SceneWriter() : m_document("Scene"), m_entities(m_document.AddEnumerable(m_document.Root(), "Entities"))
{ }

// The fields follow one another without padding, so their order is the format. A name of four
// letters gives 37 + 4 + 4 + 64 + 5 + 16 = 130 bytes.
std::vector<uint8_t> SceneWriter::EncodeEntityRecord(const EntityFields& fields)
{
    std::vector<uint8_t> out;
    char idText[EntityID::TextSize] = {};
    fields.id.GetString(idText);
    out.insert(out.end(), idText, idText + EntityID::TextSize);
    SceneWriterAppendWord(out, fields.enabledAtStart);
    AppendFloat(out, fields.tickOrder);
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal. A world of any size other than 16 falls back
        // to this identity.
        const float identity = (i % 5 == 0) ? 1.0f : 0.0f;
        AppendFloat(out, fields.world.size() == 16 ? fields.world[static_cast<size_t>(i)] : identity);
    }
    out.insert(out.end(), fields.name.begin(), fields.name.end());
    out.push_back(0);
    SceneWriterAppendWord(out, fields.lookup);
    SceneWriterAppendWord(out, fields.interactable);
    SceneWriterAppendWord(out, 0);
    SceneWriterAppendWord(out, fields.extra);
    return out;
}

DocumentWriter::NodeId SceneWriter::AddElement(const std::string& typeName, const EntityFields& fields)
{
    const DocumentWriter::NodeId element = m_document.AddObject(m_entities, "Element", typeName);
    DocumentWriter::NodeId base = element;
    if (typeName != EntityDataType)
        base = m_document.AddObject(element, "BaseClass", EntityDataType);
    m_document.AddByteArray(base, "Data", EncodeEntityRecord(fields));
    return element;
}

DocumentWriter::NodeId SceneWriter::AddBareElement(const std::string& typeName)
{
    return m_document.AddObject(m_entities, "Element", typeName);
}

std::vector<uint8_t> SceneWriter::WritePayload(int16_t version, bool compressed) const
{
    const std::vector<uint8_t> document = m_document.Write(version, compressed);
    std::vector<uint8_t> payload;
    // Counts the document alone, without the twelve header bytes.
    SceneWriterAppendWord(payload, static_cast<uint32_t>(document.size()));
    SceneWriterAppendWord(payload, 0);
    SceneWriterAppendWord(payload, 0);
    payload.insert(payload.end(), document.begin(), document.end());
    return payload;
}

void SceneWriter::AddToDatabase(DatabaseWriter& database, int32_t sector, const std::string& name) const
{
    database.AddDocument(sector, SceneAssetType, SceneAssetVersion, name, m_document);
}
