/*
 * Stores a network object's variables as 4-byte values in m_netValues, each described by an entry
 * in m_netVariables. Variables are created by name and set by index; reads take either. Local
 * setters mark a variable changed, while ApplyChangedVariables copies values out of a message, and
 * both report through OnNetVariableChanged.
 */
#include "engine/entity/NetworkObject.h"

#include "core/Registry.h"
#include "core/StringHashNoCase.h"

#include <cstring>

NetworkObject::~NetworkObject()
{
    delete m_registry;
}

int32_t NetworkObject::AddNetVariable(NetVariableType type)
{
    if (m_netVariableCount >= MaxNetVariables)
        return -1;
    uint32_t offset = 0;
    // Ends 4 bytes past the last variable's offset, or at 0 when there is none: after variables at
    // 0, 4 and 8 the next one goes to 12.
    for (int32_t i = 0; i < m_netVariableCount; ++i)
        offset = m_netVariables[i].m_offset + 4u;
    if (offset + 4u > NetValueBytes)
        return -1;
    NetVariable& variable = m_netVariables[m_netVariableCount];
    variable.m_type = type;
    variable.m_changed = 0;
    variable.m_offset = static_cast<uint16_t>(offset);
    // Key 0 means unnamed, so no name lookup can match the variable until its creator stores a
    // key.
    variable.m_key = 0;
    return m_netVariableCount++;
}

namespace {

// The key a name is found by; names never reach 0 (the key of unnamed variables).
uint32_t NetVarKey(const char* name)
{
    const uint32_t key = StringHashNoCase(name);
    return key != 0 ? key : 1u;
}

template <typename T>
int32_t CreateNetVar(NetworkObject& object, const char* name, NetworkObject::NetVariableType type, T value,
                     uint8_t* values)
{
    if (name == nullptr)
        return -1;
    const int32_t existing = object.GetNetVarHandle(name);
    // Creating a name a second time gives the first variable's index and leaves its current value
    // alone; the value passed in is not stored.
    if (existing >= 0)
        return existing;
    const int32_t index = object.AddNetVariable(type);
    if (index >= 0)
        std::memcpy(values + object.GetNetVariable(index).m_offset, &value, sizeof(value));
    return index;
}

} // namespace

int32_t NetworkObject::CreateNetVarInt(const char* name, int32_t value)
{
    const int32_t index = CreateNetVar(*this, name, NetVariableInt, value, m_netValues);
    // Key 0 here means the variable is new, since one that already existed was found by its
    // non-zero key.
    if (index >= 0 && m_netVariables[index].m_key == 0)
        m_netVariables[index].m_key = NetVarKey(name);
    return index;
}

int32_t NetworkObject::CreateNetVarFloat(const char* name, float value)
{
    const int32_t index = CreateNetVar(*this, name, NetVariableFloat, value, m_netValues);
    if (index >= 0 && m_netVariables[index].m_key == 0)
        m_netVariables[index].m_key = NetVarKey(name);
    return index;
}

int32_t NetworkObject::GetNetVarHandle(const char* name) const
{
    if (name == nullptr)
        return -1;
    const uint32_t key = NetVarKey(name);
    for (int32_t i = 0; i < m_netVariableCount; ++i)
        if (m_netVariables[i].m_key == key)
            return i;
    return -1;
}

int32_t NetworkObject::GetNetVarInt(const char* name) const
{
    // An unknown name becomes index -1, which the index overload answers with 0.
    return GetNetVarInt(GetNetVarHandle(name));
}

float NetworkObject::GetNetVarFloat(const char* name) const
{
    return GetNetVarFloat(GetNetVarHandle(name));
}

float NetworkObject::GetNetVarFloat(int32_t index) const
{
    if (index < 0 || index >= m_netVariableCount || m_netVariables[index].m_type != NetVariableFloat)
        return 0.0f;
    return GetNetFloat(index);
}

// Checks the index but not the type, unlike GetNetVarInt: on a float variable holding 1.0f it
// returns the raw bits, 0x3F800000.
int32_t NetworkObject::GetNetInt(int32_t index) const
{
    if (index < 0 || index >= m_netVariableCount)
        return 0;
    int32_t value;
    std::memcpy(&value, m_netValues + m_netVariables[index].m_offset, sizeof(value));
    return value;
}

float NetworkObject::GetNetFloat(int32_t index) const
{
    if (index < 0 || index >= m_netVariableCount)
        return 0.0f;
    float value;
    std::memcpy(&value, m_netValues + m_netVariables[index].m_offset, sizeof(value));
    return value;
}

int32_t NetworkObject::GetNetVarInt(int32_t index) const
{
    if (index < 0 || index >= m_netVariableCount || m_netVariables[index].m_type != NetVariableInt)
        return 0;
    return GetNetInt(index);
}

namespace {

// Compares bytes rather than numbers, so 0.0f and -0.0f count as different, while a NaN with the
// same bits counts as unchanged. Only a real difference is stored and sets the changed bit.
template <typename T> bool StoreNetValue(uint8_t* values, NetworkObject::NetVariable& variable, const T& value)
{
    T old;
    std::memcpy(&old, values + variable.m_offset, sizeof(old));
    if (std::memcmp(&old, &value, sizeof(value)) == 0)
        return false;
    std::memcpy(values + variable.m_offset, &value, sizeof(value));
    variable.m_changed |= 1u;
    return true;
}

} // namespace

// True means the write was accepted, not that the value differed; OnNetVariableChanged runs only
// when the stored bytes changed. A non-local object, a bad index or a variable of another type
// gives false.
bool NetworkObject::SetNetVarInt(int32_t index, int32_t value)
{
    if (!IsLocalNetworkObject() || index < 0 || index >= m_netVariableCount ||
        m_netVariables[index].m_type != NetVariableInt)
        return false;
    if (StoreNetValue(m_netValues, m_netVariables[index], value))
        OnNetVariableChanged(index);
    return true;
}

bool NetworkObject::SetNetVarFloat(int32_t index, float value)
{
    if (!IsLocalNetworkObject() || index < 0 || index >= m_netVariableCount ||
        m_netVariables[index].m_type != NetVariableFloat)
        return false;
    if (StoreNetValue(m_netValues, m_netVariables[index], value))
        OnNetVariableChanged(index);
    return true;
}

// After the name bytes comes a 16-bit mask, then 4 bytes for each set bit, in index order. With
// three variables, mask 0x0005 needs 8 value bytes: the first four go to variable 0, the next four
// to variable 2. Mask bits beyond the variable count are ignored.
bool NetworkObject::ApplyChangedVariables(const void* message, uint32_t size)
{
    if (message == nullptr || size < MessageNameBytes + 2)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    uint16_t mask;
    std::memcpy(&mask, bytes + MessageNameBytes, sizeof(mask));
    uint32_t needed = MessageNameBytes + 2;
    for (int32_t i = 0; i < m_netVariableCount; ++i)
        if ((mask & (1u << i)) != 0)
            needed += 4;
    // The full size is checked before the first copy, so a short message changes nothing.
    if (size < needed)
        return false;
    uint32_t offset = MessageNameBytes + 2;
    for (int32_t i = 0; i < m_netVariableCount; ++i) {
        if ((mask & (1u << i)) == 0)
            continue;
        std::memcpy(m_netValues + m_netVariables[i].m_offset, bytes + offset, 4);
        offset += 4;
    }
    // Runs as a second pass so that a handler reading other variables sees all of the message's
    // values. It reports each variable in the mask, even one whose value stayed the same, and does
    // not touch m_changed.
    for (int32_t i = 0; i < m_netVariableCount; ++i)
        if ((mask & (1u << i)) != 0)
            OnNetVariableChanged(i);
    return true;
}

Registry& NetworkObject::GetObjectRegistry()
{
    // Made on first request, so an object that is never asked for its registry has none; the
    // destructor frees it.
    if (m_registry == nullptr)
        m_registry = new Registry();
    return *m_registry;
}
