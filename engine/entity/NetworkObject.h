#pragma once

#include <cstdint>

class Registry;

// The replicated part of every entity: network timing settings, a state byte, an optional
// per-object Registry and up to 8 small typed net variables packed into 32 bytes, found by
// the case-insensitive hash of their names. It declares the first nine virtual operations of
// every entity.
class NetworkObject {
public:
    static constexpr int32_t MaxNetVariables = 8;
    static constexpr uint32_t NetValueBytes = 32;
    static constexpr int32_t NetworkSettingCount = 4;
    // Offset of the changed-variable part of a message, after its 32-byte event name.
    static constexpr uint32_t MessageNameBytes = 32;

    enum NetVariableType : uint8_t { NetVariableInt = 1, NetVariableFloat = 2 };

    struct NetVariable
    {
        uint8_t m_type = 0;
        // Bit 0: changed since last sent.
        uint8_t m_changed = 0;
        uint16_t m_offset = 0;
        // StringHashNoCase of the name; 0 for a variable added without one.
        uint32_t m_key = 0;
    };

    NetworkObject() = default;
    NetworkObject(const NetworkObject&) = delete;
    NetworkObject& operator=(const NetworkObject&) = delete;

    // Slot 0: frees the per-object Registry.
    virtual ~NetworkObject();
    // Slot 1.
    virtual void Tick(float dt) { (void)dt; }
    // Slot 2: net variables can be set only on local network objects.
    virtual bool IsLocalNetworkObject() const { return false; }
    // Slot 3: bytes written, or -1 when there is nothing to send.
    virtual int32_t WriteNetworkState(void* buffer, uint32_t capacity)
    {
        (void)buffer;
        (void)capacity;
        return -1;
    }
    // Slot 4: true when the message kind was handled. The message is size bytes long.
    virtual bool HandleMessage(int32_t kind, const void* message, uint32_t size)
    {
        (void)kind;
        (void)message;
        (void)size;
        return false;
    }
    // Slots 5 and 6: network hooks that no class overrides.
    virtual int32_t NetworkHook5() { return 0; }
    virtual int32_t NetworkHook6(uint32_t first, uint32_t second)
    {
        (void)first;
        (void)second;
        return 0;
    }
    // Slot 7: the hook of message kind 1.
    virtual bool NetworkHook7(const void* message, uint32_t size)
    {
        (void)message;
        (void)size;
        return true;
    }
    // Slot 8: called for every variable a changed-variable message set.
    virtual void OnNetVariableChanged(int32_t index) { (void)index; }

    // Adds a net variable of the type; its index, or -1 when the table or the value bytes
    // are full.
    int32_t AddNetVariable(NetVariableType type);
    // The index of the variable whose name has the same key (whatever its type), else a new
    // variable with the initial value; -1 when the table is full or the name is null.
    int32_t CreateNetVarInt(const char* name, int32_t value);
    int32_t CreateNetVarFloat(const char* name, float value);
    // The index of the variable of that name, -1 when there is none.
    int32_t GetNetVarHandle(const char* name) const;
    // The value of the named variable when it has that type; 0 otherwise.
    int32_t GetNetVarInt(const char* name) const;
    float GetNetVarFloat(const char* name) const;
    // The float value of a variable declared float; 0 for any other index.
    float GetNetVarFloat(int32_t index) const;
    int32_t GetNetVariableCount() const { return m_netVariableCount; }
    const NetVariable& GetNetVariable(int32_t index) const { return m_netVariables[index]; }
    // The value of a variable; 0 for an index without a variable.
    int32_t GetNetInt(int32_t index) const;
    float GetNetFloat(int32_t index) const;

    // The int value of a variable declared int; 0 for any other index.
    int32_t GetNetVarInt(int32_t index) const;
    // Only on a local network object, for a variable of that type: a different value is
    // stored, marked changed and notified (OnNetVariableChanged). True when stored.
    bool SetNetVarInt(int32_t index, int32_t value);
    bool SetNetVarFloat(int32_t index, float value);

    // Applies a changed-variable message: after the 32-byte name, a 16-bit mask of the
    // changed variables (bit i for variable i), then the new 4-byte value of each of them in
    // index order; then OnNetVariableChanged runs for each of them, lowest first. A message
    // shorter than its mask needs is refused whole (false).
    bool ApplyChangedVariables(const void* message, uint32_t size);

    float GetNetworkSetting(int32_t index) const { return m_networkSettings[index]; }
    void SetNetworkSetting(int32_t index, float value) { m_networkSettings[index] = value; }
    uint8_t GetNetworkFlag() const { return m_networkFlag; }
    void SetNetworkFlag(uint8_t flag) { m_networkFlag = flag; }

    // The per-object Registry, created on first use.
    Registry& GetObjectRegistry();
    bool HasObjectRegistry() const { return m_registry != nullptr; }

protected:
    // Entity's heap id, tick settings and flags (Entity gives them their meaning). They lead
    // the object, beside the table of virtual operations, so that the scene's tick, which
    // reads them for every entity of every frame, finds all it needs on one cache line.
    uint8_t m_heapId = 0;
    float m_tickInterval = 0.0f;
    float m_lastTickTime = 0.0f;
    float m_tickOrder = 0.0f;
    uint32_t m_flags = 0;

private:
    float m_networkSettings[NetworkSettingCount] = {0.0f, 0.2f, 0.0f, 0.33f};
    uint8_t m_networkFlag = 0;
    Registry* m_registry = nullptr;
    NetVariable m_netVariables[MaxNetVariables] = {};
    alignas(4) uint8_t m_netValues[NetValueBytes] = {};
    uint16_t m_netVariableCount = 0;
};
