#pragma once

#include <cstddef>
#include <cstdint>

// The records of a database file, as they lie on disk (little-endian). The file is read in
// pages; the words the loader would overwrite with addresses are kept as read, and the
// resolved addresses live in SectorRuntime records instead.

constexpr uint32_t DatabasePageSize = 4096;
constexpr uint32_t DatabaseHeaderWord0 = 3;
constexpr uint32_t DatabaseHeaderWord1 = 10;
// Sector records that fit in page 0 behind the header.
constexpr uint32_t SectorRecordsInFirstPage = 72;

// Page 0 starts with this header; the sector table follows at byte 16.
struct DatabaseHeader
{
    uint32_t m_word0; // 3
    uint32_t m_word1; // 10
    uint32_t m_sectorTable; // not interpreted
    uint32_t m_sectorCount;
};
static_assert(sizeof(DatabaseHeader) == 16);
static_assert(offsetof(DatabaseHeader, m_sectorCount) == 12);

struct SectorRecord
{
    uint64_t m_directoryOffset; // a multiple of the page size
    uint32_t m_assetCount;
    uint32_t m_reserved0;
    uint32_t m_indexMask; // index entries - 1
    uint32_t m_reserved1;
    uint32_t m_cpuPages;
    uint32_t m_gpuPages;
    uint32_t m_addresses[4]; // not interpreted in the file
    uint8_t m_reserved2[8];
};
static_assert(sizeof(SectorRecord) == 56);
static_assert(offsetof(SectorRecord, m_assetCount) == 8);
static_assert(offsetof(SectorRecord, m_indexMask) == 16);
static_assert(offsetof(SectorRecord, m_cpuPages) == 24);
static_assert(offsetof(SectorRecord, m_gpuPages) == 28);
static_assert(offsetof(SectorRecord, m_addresses) == 32);
static_assert(16 + SectorRecordsInFirstPage * sizeof(SectorRecord) <= DatabasePageSize);

struct AssetRecord
{
    uint32_t m_type;
    uint32_t m_version;
    uint8_t m_reserved[8];
    uint32_t m_cpuSize;
    uint32_t m_cpuOffset; // from the start of the sector's CPU data
    uint32_t m_gpuSize;
    uint32_t m_gpuOffset; // from the start of the sector's GPU data
};
static_assert(sizeof(AssetRecord) == 32);
static_assert(offsetof(AssetRecord, m_version) == 4);
static_assert(offsetof(AssetRecord, m_cpuSize) == 16);
static_assert(offsetof(AssetRecord, m_cpuOffset) == 20);
static_assert(offsetof(AssetRecord, m_gpuSize) == 24);
static_assert(offsetof(AssetRecord, m_gpuOffset) == 28);

// Open-addressing index of a sector; key 0 marks an empty entry.
struct AssetIndexEntry
{
    uint32_t m_key;
    uint32_t m_record;
};
static_assert(sizeof(AssetIndexEntry) == 8);
