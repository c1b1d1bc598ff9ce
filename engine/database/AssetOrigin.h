#pragma once

#include <cstdint>

// An asset of a loaded sector as a load failure's line names it: its database, sector, number
// in the sector and type (the line adds its key). Kept by a load routine whose asset is read
// after it returns.
struct AssetOrigin
{
    static constexpr uint32_t NameCapacity = 64;

    char m_database[NameCapacity] = {};
    int32_t m_sector = -1;
    int32_t m_record = -1; // -1: no asset
    uint32_t m_type = 0;
};
