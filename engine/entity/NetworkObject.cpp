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

void NetworkObject::ApplyChangedVariables(const void* message, uint32_t size)
{
    if (message == nullptr || size < MessageNameBytes + 2)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    uint16_t mask;
    std::memcpy(&mask, bytes + MessageNameBytes, sizeof(mask));
    uint32_t offset = MessageNameBytes + 2;
    for (int32_t i = 0; i < m_netVariableCount; ++i) {
        if ((mask & (1u << i)) == 0)
            continue;
        if (offset + 4u > size)
            return;
        std::memcpy(m_netValues + m_netVariables[i].m_offset, bytes + offset, 4);
        offset += 4;
        OnNetVariableChanged(i);
    }
}

Registry& NetworkObject::GetObjectRegistry()
{
    if (m_registry == nullptr)
        m_registry = new Registry();
    return *m_registry;
}
