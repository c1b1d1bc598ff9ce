/*
 * Builds the registry tree as nodes of one DocumentWriter, which also does the encoding in Write.
 * The constructor makes the root key, and other keys and values are elements of a list that
 * belongs to their parent key. The typed adders all go through AddData, which makes the value
 * element and its payload object, and then set the payload. A parent's node id must exist before
 * anything is added under it, so a tree is built from the root down.
 */
#include "support/RegistryDocumentWriter.h"

namespace {
const char* const kKeyType = "JX.Utility.RegistryKey";
const char* const kValueType = "JX.Utility.RegistryValue";
const char* const kListType = "System.Collections.IEnumerable";
} // namespace

RegistryDocumentWriter::RegistryDocumentWriter() : m_doc("Registry")
{
    m_rootKey = m_doc.AddObject(m_doc.Root(), "RootKey", kKeyType);
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::List(NodeId key, const char* field)
{
    // The lookup keeps siblings together: adding "A" and then "B" under one key makes a single
    // "Keys" list with two elements. Without it the second call would add another "Keys" object to
    // the same key.
    auto found = m_lists.find({key, field});
    if (found != m_lists.end())
        return found->second;
    const NodeId list = m_doc.AddObject(key, field, kListType);
    m_lists[{key, field}] = list;
    return list;
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::AddKey(NodeId key, const char* name)
{
    // Names are not compared with those already in the list, so adding the same name twice gives
    // two elements.
    const NodeId element = m_doc.AddObject(List(key, "Keys"), "Element", kKeyType);
    if (name != nullptr)
        m_doc.AddString(element, "Name", name);
    return element;
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::AddValue(NodeId key, const char* name)
{
    const NodeId element = m_doc.AddObject(List(key, "Values"), "Element", kValueType);
    if (name != nullptr)
        m_doc.AddString(element, "Name", name);
    return element;
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::AddData(NodeId key, const char* name, const char* typeName)
{
    // Returns the payload object rather than the value element, and the typed adders hand that
    // same id to their callers.
    return m_doc.AddObject(AddValue(key, name), "Data", typeName);
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::AddBoolWord(NodeId key, const char* name, uint32_t word)
{
    const NodeId data = AddData(key, name, "System.Boolean");
    // The caller picks the whole 32-bit word, so a test can pass values other than 0 and 1.
    m_doc.SetBools(data, {word});
    return data;
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::AddInt(NodeId key, const char* name, int32_t value)
{
    const NodeId data = AddData(key, name, "System.Int32");
    m_doc.SetInts(data, {value});
    return data;
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::AddUInt(NodeId key, const char* name, uint32_t value)
{
    const NodeId data = AddData(key, name, "System.UInt32");
    m_doc.SetUInts(data, {value});
    return data;
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::AddFloat(NodeId key, const char* name, float value)
{
    const NodeId data = AddData(key, name, "System.Single");
    m_doc.SetFloats(data, {value});
    return data;
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::AddString(NodeId key, const char* name, const std::string& text)
{
    const NodeId data = AddData(key, name, "System.String");
    m_doc.SetString(data, text);
    return data;
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::AddVector(NodeId key, const char* name, float x, float y,
                                                                 float z, float w)
{
    const NodeId data = AddData(key, name, "Microsoft.DirectX.Vector4");
    m_doc.SetFloat4s(data, {x, y, z, w});
    return data;
}

RegistryDocumentWriter::NodeId RegistryDocumentWriter::AddMatrix(NodeId key, const char* name,
                                                                 const std::vector<float>& values)
{
    const NodeId data = AddData(key, name, "Microsoft.DirectX.Matrix");
    m_doc.SetMatrices(data, values);
    return data;
}

std::vector<uint8_t> RegistryDocumentWriter::Write(int16_t version, bool compressed) const
{
    // Writing is const, so one built tree can be written several times with different versions or
    // compression.
    return m_doc.Write(version, compressed);
}
