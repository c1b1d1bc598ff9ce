/*
 * Turns the collected state and link specs into a document tree, and that tree into asset bytes.
 * Document rebuilds the tree from the two lists at each call, so WriteAsset reflects the specs
 * present when it runs. Nothing here checks that an outgoing id or a next state names an existing
 * link or state.
 */
#include "support/StateMachineWriter.h"

#include <cstring>

DocumentWriter StateMachineWriter::Document() const
{
    DocumentWriter doc("StateMachine");
    const DocumentWriter::NodeId states = doc.AddEnumerable(doc.Root(), "States");
    for (const StateSpec& state : m_states) {
        const DocumentWriter::NodeId node = doc.AddObject(states, "Element", "JX.Data.StateMachine.State");
        if (!state.name.empty())
            doc.AddString(node, "Name", state.name);
        if (!state.guid.empty())
            doc.AddGuid(node, "Guid", state.guid);
        // Written only when true: other states lack the field rather than carry a false one.
        if (state.entry)
            doc.AddBoolean(node, "IsEntryState", true);
        if (!state.scriptAsset.empty())
            doc.AddAssetReference(node, "ScriptAsset", state.scriptAsset);
        // Made even for a state without links, unlike the optional fields above.
        const DocumentWriter::NodeId links = doc.AddEnumerable(node, "OutgoingLinks");
        for (const std::string& id : state.outgoing)
            doc.AddString(links, "Element", id);
    }
    const DocumentWriter::NodeId links = doc.AddEnumerable(doc.Root(), "Links");
    for (const LinkSpec& link : m_links) {
        const DocumentWriter::NodeId node = doc.AddObject(links, "Element", "JX.Data.StateMachine.Link");
        if (!link.name.empty())
            doc.AddString(node, "Name", link.name);
        if (!link.guid.empty())
            doc.AddGuid(node, "Guid", link.guid);
        if (!link.nextState.empty())
            doc.AddGuid(node, "NextState", link.nextState);
    }
    return doc;
}

std::vector<uint8_t> StateMachineWriter::WriteAsset() const
{
    const std::vector<uint8_t> document = Document().Write();
    // The header is twelve zeroed bytes: a 100-byte document gives 112 bytes whose first word is
    // 100 and whose next two words stay 0.
    std::vector<uint8_t> asset(12 + document.size(), 0);
    const uint32_t size = static_cast<uint32_t>(document.size());
    std::memcpy(asset.data(), &size, sizeof(size));
    std::memcpy(asset.data() + 12, document.data(), document.size());
    return asset;
}
