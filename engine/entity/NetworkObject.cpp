#include "engine/entity/NetworkObject.h"

#include "core/Registry.h"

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
    for (int32_t i = 0; i < m_netVariableCount; ++i)
        offset = m_netVariables[i].m_offset + 4u;
    if (offset + 4u > NetValueBytes)
        return -1;
    NetVariable& variable = m_netVariables[m_netVariableCount];
    variable.m_type = type;
    variable.m_changed = 0;
    variable.m_offset = static_cast<uint16_t>(offset);
    return m_netVariableCount++;
}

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
    if (size < needed)
        return false;
    uint32_t offset = MessageNameBytes + 2;
    for (int32_t i = 0; i < m_netVariableCount; ++i) {
        if ((mask & (1u << i)) == 0)
            continue;
        std::memcpy(m_netValues + m_netVariables[i].m_offset, bytes + offset, 4);
        offset += 4;
    }
    for (int32_t i = 0; i < m_netVariableCount; ++i)
        if ((mask & (1u << i)) != 0)
            OnNetVariableChanged(i);
    return true;
}

Registry& NetworkObject::GetObjectRegistry()
{
    if (m_registry == nullptr)
        m_registry = new Registry();
    return *m_registry;
}
