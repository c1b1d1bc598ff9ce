#pragma once

#include <cstdint>

// What events know of an entity handle: the 32-bit token they carry in its place. The entity
// room's EntityHandle derives from it, so events never depend on entities.
class EntityHandleBase {
public:
    uint32_t GetToken() const { return m_token; }

protected:
    EntityHandleBase() = default;
    ~EntityHandleBase() = default;

    uint32_t m_token = 0;
};
