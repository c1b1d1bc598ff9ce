#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes asset database files byte for byte: page 0 with the header and the first 72
// sector records, the rest of the sector table from offset 4096, and per sector a page-
// rounded directory (32-byte asset records, then the open-addressing index) followed by
// one raw deflate stream of the sector's CPU and GPU pages interleaved page by page.
//
//     DatabaseFileWriter db;
//     const int32_t s = db.AddSector();
//     db.AddAsset(s, 11, 1, "Startup", cpuBytes);
//     std::vector<uint8_t> file = db.Write();
class DatabaseFileWriter {
public:
    static constexpr uint32_t PageSize = 4096;

    // Where Write put a sector, for tests that damage or inspect the bytes.
    struct SectorLayout
    {
        uint64_t m_recordOffset = 0; // of its 56-byte sector record
        uint64_t m_directoryOffset = 0;
        uint64_t m_indexOffset = 0;
        uint64_t m_dataOffset = 0; // of the deflate stream
        uint64_t m_dataSize = 0; // compressed bytes, before page padding
        uint32_t m_cpuPages = 0;
        uint32_t m_gpuPages = 0;
        uint32_t m_indexMask = 0;
        std::vector<uint32_t> m_cpuOffsets; // per asset, in record order
        std::vector<uint32_t> m_gpuOffsets;
    };

    DatabaseFileWriter() = default;

    // For runs over damaged data: the asset of this number (counted from 0 over every asset
    // added in the process) is added with no bytes at all, or with the first half of its CPU
    // and of its GPU bytes; -1 cuts none. The number of assets added so far, and the name of
    // the one cut (empty while none was).
    static void SetCutAsset(int64_t number, bool keepHalf = false);
    static int64_t GetAssetsAdded();
    static const std::string& GetCutAssetName();

    // A new empty sector; its index.
    int32_t AddSector();
    int32_t GetSectorCount() const { return static_cast<int32_t>(m_sectors.size()); }
    // Appends an asset record; its CPU and GPU bytes go at the next 16-byte boundary of the
    // sector's CPU and GPU data.
    void AddAsset(int32_t sector, uint32_t type, uint32_t version, const std::string& name,
                  const std::vector<uint8_t>& cpu, const std::vector<uint8_t>& gpu = {});
    // A document asset: {u32 document size; two zero run-time words; the document}.
    void AddDocumentAsset(int32_t sector, uint32_t type, uint32_t version, const std::string& name,
                          const std::vector<uint8_t>& document);
    // At least this many CPU and GPU pages (the rest zero-filled).
    void SetMinimumPages(int32_t sector, uint32_t cpuPages, uint32_t gpuPages);
    // The number of index entries (a power of two); by default the smallest power of two
    // that is at least twice the asset count.
    void SetIndexEntries(int32_t sector, uint32_t entries);
    // The first two header words (3 and 10 unless set).
    void SetHeaderWords(uint32_t word0, uint32_t word1);
    // zlib level for the sector streams (default 6).
    void SetCompressionLevel(int level) { m_level = level; }

    std::vector<uint8_t> Write(std::vector<SectorLayout>* layout = nullptr) const;
    // Writes the bytes to a file, creating missing folders; false on failure.
    bool WriteFile(const std::string& path) const;

    // The asset key: the type byte hashed onto the case-insensitive name hash.
    static uint32_t AssetKey(const std::string& name, uint32_t type);
    // CPU and GPU pages in stream order: CPU, GPU, CPU, ... while both remain, then the rest.
    static std::vector<uint8_t> InterleavePages(const std::vector<uint8_t>& cpu, const std::vector<uint8_t>& gpu);
    // Raw deflate (no header, no checksum).
    static std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level);

private:
    struct Asset
    {
        std::string m_name;
        uint32_t m_type = 0;
        uint32_t m_version = 0;
        uint32_t m_cpuOffset = 0;
        uint32_t m_cpuSize = 0;
        uint32_t m_gpuOffset = 0;
        uint32_t m_gpuSize = 0;
    };

    struct Sector
    {
        std::vector<Asset> m_assets;
        std::vector<uint8_t> m_cpu;
        std::vector<uint8_t> m_gpu;
        uint32_t m_minCpuPages = 0;
        uint32_t m_minGpuPages = 0;
        uint32_t m_indexEntries = 0;
    };

    std::vector<Sector> m_sectors;
    uint32_t m_word0 = 3;
    uint32_t m_word1 = 10;
    int m_level = 6;
};
