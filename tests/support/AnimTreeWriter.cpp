/*
 * Collects animation nodes in one document and wraps the written document as an asset. AddElement
 * appends to the list the constructor creates, so a node's place in that list is the index other
 * nodes name as their input. WriteAsset leaves the builder unchanged, and Asset also takes
 * document bytes from elsewhere.
 */
#include "support/AnimTreeWriter.h"

#include <cstring>

AnimTreeWriter::AnimTreeWriter() : m_document("AnimTree")
{
    m_list = m_document.AddEnumerable(m_document.Root(), "NodeDatas");
}

AnimTreeWriter::NodeId AnimTreeWriter::AddElement(const std::string& kind, bool raw)
{
    ++m_count;
    return m_document.AddObject(m_list, "Element", raw ? kind : TypePrefix + kind);
}

int32_t AnimTreeWriter::Anim(const std::string& animation, int32_t loopCount)
{
    const NodeId node = AddElement("AnimNodeData");
    // An empty name leaves the field out instead of writing an empty reference.
    if (!animation.empty())
        m_document.AddAssetReference(node, "Animation", animation);
    m_document.AddInt32(node, "LoopCount", loopCount);
    // AddElement has already counted this node, so the first one gets 0.
    return m_count - 1;
}

int32_t AnimTreeWriter::Output(int32_t input, int32_t extractMotion)
{
    const NodeId node = AddElement("OutputNodeData");
    m_document.AddInt32(node, "InputFrom", input);
    if (extractMotion != 0)
        m_document.AddInt32(node, "ExtractMotion", extractMotion);
    return m_count - 1;
}

int32_t AnimTreeWriter::PassThrough(const std::string& kind, int32_t input)
{
    const NodeId node = AddElement(kind);
    m_document.AddInt32(node, "InputFrom", input);
    return m_count - 1;
}

std::vector<uint8_t> AnimTreeWriter::WriteAsset(const std::string& name) const
{
    return Asset(m_document.Write(), name);
}

std::vector<uint8_t> AnimTreeWriter::Asset(const std::vector<uint8_t>& document, const std::string& name)
{
    // The head, the document, the name and its terminator, laid out in one buffer.
    std::vector<uint8_t> asset(12 + document.size() + name.size() + 1, 0);
    // Only the size is stored in the head; its other eight bytes stay zero. A 100-byte document
    // with a 4-byte name gives 117 bytes: name at 112, terminator at 116.
    const uint32_t size = static_cast<uint32_t>(document.size());
    std::memcpy(asset.data(), &size, sizeof(size));
    if (!document.empty())
        std::memcpy(asset.data() + 12, document.data(), document.size());
    if (!name.empty())
        std::memcpy(asset.data() + 12 + document.size(), name.data(), name.size());
    return asset;
}
