#pragma once

#include "core/EntityID.h"
#include "script/VScriptPort.h"

#include <cstdint>

class VScript;
class VScriptReader;
struct EventPayload;
struct InternedString;

// A node of a visual-script graph. The base versions of the operations do nothing.
class VScriptNode {
public:
    enum Kind : int32_t {
        KindAction = 0,
        KindSendEvent = 1,
        KindEvent = 2,
        KindCondition = 3,
        KindOperation = 4,
        KindCount = 5,
    };

    VScriptNode() = default;
    virtual ~VScriptNode() = default;
    VScriptNode(const VScriptNode&) = delete;
    VScriptNode& operator=(const VScriptNode&) = delete;

    // Reads the node's body (after its kind word); false when the blob ends inside it.
    virtual bool Read(VScriptReader& reader, VScript* graph);
    // Resolves the source nodes of the node's ports.
    virtual void Link() { }
    // Releases interned strings and every port's owned data.
    virtual void ReleaseResources() { }
    virtual void Activate() { }
    virtual void Deactivate() { }
    virtual void OnEvent(const EventPayload& payload) { (void)payload; }
    virtual void Execute(bool flag) { (void)flag; }
    // The node's port with that id, or null.
    virtual VScriptPort* FindPort(int32_t id)
    {
        (void)id;
        return nullptr;
    }
    virtual Kind GetKind() const = 0;

    int32_t GetID() const { return m_id; }
    VScript* GetGraph() const { return m_graph; }

protected:
    VScript* m_graph = nullptr;
    int32_t m_id = 0;
};

// A node's array of ports.
class VScriptPortList {
public:
    VScriptPortList() = default;
    ~VScriptPortList() { Free(); }
    VScriptPortList(const VScriptPortList&) = delete;
    VScriptPortList& operator=(const VScriptPortList&) = delete;

    // The port count and the ports.
    bool Read(VScriptReader& reader, VScriptNode* owner);
    void Link(const VScript* graph);
    void Free();
    VScriptPort* Find(int32_t id);
    int32_t GetCount() const { return m_count; }
    VScriptPort* Get(int32_t i) { return i >= 0 && i < m_count ? &m_ports[i] : nullptr; }

private:
    int32_t m_count = 0;
    VScriptPort* m_ports = nullptr;
};

// Runs a game action with its ports as the arguments.
class VScriptActionNode final : public VScriptNode {
public:
    bool Read(VScriptReader& reader, VScript* graph) override;
    void Link() override;
    void ReleaseResources() override;
    void Execute(bool flag) override;
    VScriptPort* FindPort(int32_t id) override { return m_ports.Find(id); }
    Kind GetKind() const override { return KindAction; }

    const char* GetActionName() const;
    int32_t GetPortCount() const { return m_ports.GetCount(); }
    VScriptPort* GetPort(int32_t i) { return m_ports.Get(i); }
    bool GetFlag() const { return m_flag; }

private:
    InternedString* m_actionName = nullptr;
    VScriptPortList m_ports;
    bool m_flag = false;
};

// Fires an event on one entity's own channel with the target and its ports as arguments.
class VScriptSendEventNode final : public VScriptNode {
public:
    bool Read(VScriptReader& reader, VScript* graph) override;
    void Link() override;
    void ReleaseResources() override;
    void Execute(bool flag) override;
    VScriptPort* FindPort(int32_t id) override { return m_ports.Find(id); }
    Kind GetKind() const override { return KindSendEvent; }

    const EntityID& GetTarget() const { return m_target; }
    const char* GetEventName() const;
    int32_t GetPortCount() const { return m_ports.GetCount(); }
    VScriptPort* GetPort(int32_t i) { return m_ports.Get(i); }
    bool IsConditional() const { return m_conditional; }

private:
    EntityID m_target;
    InternedString* m_eventName = nullptr;
    VScriptPortList m_ports;
    bool m_conditional = false;
};

// Listens to an event of a class channel or of one entity's channel; each firing copies the
// payload into its ports and runs every output.
class VScriptEventNode final : public VScriptNode {
public:
    static constexpr uint32_t ChannelNameSize = 128;

    bool Read(VScriptReader& reader, VScript* graph) override;
    void ReleaseResources() override;
    void Activate() override;
    void Deactivate() override;
    void OnEvent(const EventPayload& payload) override;
    VScriptPort* FindPort(int32_t id) override { return m_ports.Find(id); }
    Kind GetKind() const override { return KindEvent; }

    const EntityID& GetSource() const { return m_source; }
    const char* GetChannelTypeName() const;
    const char* GetEventName() const;
    int32_t GetPortCount() const { return m_ports.GetCount(); }
    VScriptPort* GetPort(int32_t i) { return m_ports.Get(i); }

private:
    EntityID m_source;
    InternedString* m_channelType = nullptr;
    InternedString* m_eventName = nullptr;
    VScriptPortList m_ports;
    // Token of the event the handler was linked to, 0 while none is.
    uint32_t m_subscribedEvent = 0;
};

// Compares A with B and continues through "True" or "False".
class VScriptConditionNode final : public VScriptNode {
public:
    bool Read(VScriptReader& reader, VScript* graph) override;
    void Link() override;
    void ReleaseResources() override;
    void Execute(bool flag) override;
    Kind GetKind() const override { return KindCondition; }

    // The operator's verdict on Compare (A, B).
    bool Evaluate() const;
    int32_t GetOperator() const { return m_operator; }
    VScriptPort& GetA() { return m_a; }
    VScriptPort& GetB() { return m_b; }

private:
    int32_t m_operator = 0;
    VScriptPort m_a;
    VScriptPort m_b;
};

// Assigns, compares or computes into Out and continues through "Done".
class VScriptOperationNode final : public VScriptNode {
public:
    bool Read(VScriptReader& reader, VScript* graph) override;
    void Link() override;
    void ReleaseResources() override;
    void Execute(bool flag) override;
    VScriptPort* FindPort(int32_t id) override;
    Kind GetKind() const override { return KindOperation; }

    // The operator applied to the ports.
    void Operate();
    int32_t GetOperator() const { return m_operator; }
    VScriptPort& GetOut() { return m_out; }
    VScriptPort& GetA() { return m_a; }
    VScriptPort& GetB() { return m_b; }
    bool IsConditional() const { return m_conditional; }

private:
    int32_t m_operator = 0;
    VScriptPort m_out;
    VScriptPort m_a;
    VScriptPort m_b;
    bool m_conditional = false;
};
