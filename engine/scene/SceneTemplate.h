#pragma once

#include <cstdint>

struct EntityData;

// Bytes of the slot every scene data record is built in; every EntityData type fits in it. The
// largest record, a weapon item's with its projectile type, needs more than 2592 bytes once
// asset handles and the records' tables of virtual operations take 8 bytes each.
constexpr uint32_t SceneDataSlotSize = 3072;

// A named entity template: the data-type name of its entity and its data record, read from
// the scene element that declared it. Owned by the scene manager's template map.
struct SceneTemplate
{
    static constexpr uint32_t NameSize = 64;

    char m_name[NameSize] = {};
    char m_typeName[NameSize] = {};
    // True once the record in m_data was constructed.
    bool m_hasData = false;
    alignas(16) uint8_t m_data[SceneDataSlotSize] = {};

    EntityData* GetData() { return m_hasData ? reinterpret_cast<EntityData*>(m_data) : nullptr; }
};
