#pragma once

#include "engine/events/EventHandler.h"

class VScriptEventNode;

// The handler that an active event node links into its event.
class VScriptEventHandler final : public EventHandler {
public:
    explicit VScriptEventHandler(VScriptEventNode* node) : m_node(node) { }

    void Invoke(const EventPayload& payload) override;
    // True for a visual-script handler of the same node.
    bool Matches(const EventHandler* candidate) const override;

    VScriptEventNode* GetNode() const { return m_node; }

private:
    VScriptEventNode* m_node;
};
