#pragma once

#include "support/DocumentWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// Builds "AnimTree" assets: a document whose root lists the nodes under "NodeDatas", each an
// element typed "JX.Data.AnimTreeData+" and its kind, inputs named by element index.
//
//     AnimTreeWriter tree;
//     const int32_t walk = tree.Anim("Walk.Anim", 0);
//     const DocumentWriter::NodeId speed = tree.AddElement("SpeedModifierNodeData");
//     tree.Document().AddInt32(speed, "InputFrom", walk);
//     tree.Output(tree.GetElementCount() - 1);
//     std::vector<uint8_t> asset = tree.WriteAsset("Walker.AnimTree");
class AnimTreeWriter {
public:
    using NodeId = DocumentWriter::NodeId;

    static constexpr const char* TypePrefix = "JX.Data.AnimTreeData+";

    AnimTreeWriter();

    // A new element of the kind ("AnimNodeData", "OutputNodeData", ...), or of a type name
    // given whole when raw is set; its fields go on the node returned.
    NodeId AddElement(const std::string& kind, bool raw = false);
    int32_t GetElementCount() const { return m_count; }
    DocumentWriter& Document() { return m_document; }
    const DocumentWriter& Document() const { return m_document; }

    // Common elements; each returns its index.
    int32_t Anim(const std::string& animation, int32_t loopCount);
    int32_t Output(int32_t input, int32_t extractMotion = 0);
    // A kind whose only field is "InputFrom".
    int32_t PassThrough(const std::string& kind, int32_t input);

    // The asset's CPU data: the 12-byte head, the document, then the name.
    std::vector<uint8_t> WriteAsset(const std::string& name) const;
    static std::vector<uint8_t> Asset(const std::vector<uint8_t>& document, const std::string& name);

private:
    DocumentWriter m_document;
    NodeId m_list;
    int32_t m_count = 0;
};
