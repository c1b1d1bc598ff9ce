/*
 * Builds an asset database image in memory and optionally saves it. Sectors and assets are added
 * first; each asset's bytes are appended to its sector's growing CPU and GPU areas, and only
 * offsets and sizes are kept per asset. Write then makes one pass over the sectors, emitting for
 * each a directory with its hash index, then the compressed pages, and last going back to fill the
 * sector's record in the table at the front. Write is const and can be repeated. The cut settings
 * and the asset counter are process-wide, shared by all writers.
 */
#include "datawriter/DatabaseFileWriter.h"

#include "core/StringHashNoCase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <zlib.h>

namespace {

constexpr uint32_t SectorRecordSize = 56;
constexpr uint32_t AssetRecordSize = 32;
// (4096 - 16) / 56 = 72.86, so 72 whole records fit behind the 16-byte header.
constexpr uint32_t RecordsInFirstPage = 72;

// Rounds up to a multiple of any nonzero size: 0 stays 0, 4096 stays 4096 and 4097 becomes 8192.
uint64_t RoundUp(uint64_t value, uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Stores little-endian whatever the host's byte order. It overwrites in place, so the four bytes
// at the offset must already exist.
void Put32(std::vector<uint8_t>& out, uint64_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put64(std::vector<uint8_t>& out, uint64_t at, uint64_t value)
{
    Put32(out, at, static_cast<uint32_t>(value));
    Put32(out, at + 4, static_cast<uint32_t>(value >> 32));
}

// Pads the area with zeros to the next 16-byte boundary, then appends. With 20 bytes present, the
// new bytes start at 32 and bytes 20 to 31 are zero.
uint32_t Append(std::vector<uint8_t>& area, const std::vector<uint8_t>& bytes)
{
    const uint32_t offset = static_cast<uint32_t>(RoundUp(area.size(), 16));
    area.resize(offset);
    area.insert(area.end(), bytes.begin(), bytes.end());
    return offset;
}

} // namespace

int32_t DatabaseFileWriter::AddSector()
{
    // Sectors are never removed, so a returned index stays valid for the writer's lifetime.
    m_sectors.emplace_back();
    return static_cast<int32_t>(m_sectors.size() - 1);
}

namespace {

// The counter starts at 0 and only grows across a whole AddAsset call, so -1 never matches.
int64_t g_cutAsset = -1;
bool g_cutKeepsHalf = false;
int64_t g_assetsAdded = 0;
std::string g_cutAssetName;

std::vector<uint8_t> FirstHalf(const std::vector<uint8_t>& bytes)
{
    // The half rounds down: 5 bytes leave 2, and a single byte leaves none.
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(bytes.size() / 2));
}

} // namespace

void DatabaseFileWriter::SetCutAsset(int64_t number, bool keepHalf)
{
    // The counter is not reset here, so this must be called before the asset with that number is
    // added.
    g_cutAsset = number;
    g_cutKeepsHalf = keepHalf;
}

int64_t DatabaseFileWriter::GetAssetsAdded()
{
    return g_assetsAdded;
}

const std::string& DatabaseFileWriter::GetCutAssetName()
{
    return g_cutAssetName;
}

void DatabaseFileWriter::AddAsset(int32_t sector, uint32_t type, uint32_t version, const std::string& name,
                                  const std::vector<uint8_t>& cpu, const std::vector<uint8_t>& gpu)
{
    // The counter moves on before the nested call below, which is why that call does not match
    // again and adds the shortened asset normally. With asset 5 cut, the counter goes from 5 to 6
    // here and to 7 in the nested call.
    if (g_assetsAdded++ == g_cutAsset) {
        g_cutAssetName = name;
        if (g_cutKeepsHalf)
            AddAsset(sector, type, version, name, FirstHalf(cpu), FirstHalf(gpu));
        else
            AddAsset(sector, type, version, name, {}, {});
        // Takes back the nested call's count, so that the cut asset counts once and later assets
        // keep their numbers.
        --g_assetsAdded;
        return;
    }
    // at() throws std::out_of_range for an index that AddSector did not return; a negative one
    // becomes a huge size_t and throws too.
    Sector& s = m_sectors.at(static_cast<size_t>(sector));
    Asset asset;
    asset.m_name = name;
    asset.m_type = type;
    asset.m_version = version;
    asset.m_cpuSize = static_cast<uint32_t>(cpu.size());
    // An asset without bytes gets the current end as its offset and adds no padding; its size of 0
    // marks it as having no data.
    asset.m_cpuOffset = cpu.empty() ? static_cast<uint32_t>(s.m_cpu.size()) : Append(s.m_cpu, cpu);
    asset.m_gpuSize = static_cast<uint32_t>(gpu.size());
    asset.m_gpuOffset = gpu.empty() ? static_cast<uint32_t>(s.m_gpu.size()) : Append(s.m_gpu, gpu);
    s.m_assets.push_back(asset);
}

void DatabaseFileWriter::AddDocumentAsset(int32_t sector, uint32_t type, uint32_t version, const std::string& name,
                                          const std::vector<uint8_t>& document)
{
    // The vector starts zeroed, so only the size word has to be written; the words at 4 and 8 stay
    // 0 and the document begins at byte 12.
    std::vector<uint8_t> cpu(12 + document.size(), 0);
    Put32(cpu, 0, static_cast<uint32_t>(document.size()));
    std::copy(document.begin(), document.end(), cpu.begin() + 12);
    AddAsset(sector, type, version, name, cpu);
}

void DatabaseFileWriter::SetMinimumPages(int32_t sector, uint32_t cpuPages, uint32_t gpuPages)
{
    Sector& s = m_sectors.at(static_cast<size_t>(sector));
    s.m_minCpuPages = cpuPages;
    s.m_minGpuPages = gpuPages;
}

void DatabaseFileWriter::SetIndexEntries(int32_t sector, uint32_t entries)
{
    m_sectors.at(static_cast<size_t>(sector)).m_indexEntries = entries;
}

void DatabaseFileWriter::SetHeaderWords(uint32_t word0, uint32_t word1)
{
    m_word0 = word0;
    m_word1 = word1;
}

uint32_t DatabaseFileWriter::AssetKey(const std::string& name, uint32_t type)
{
    // Only the low byte of the type enters the key, so types 11 and 267 give the same key for one
    // name.
    return StringHashAddByte(static_cast<uint8_t>(type), StringHashNoCase(name.c_str()));
}

std::vector<uint8_t> DatabaseFileWriter::InterleavePages(const std::vector<uint8_t>& cpu,
                                                         const std::vector<uint8_t>& gpu)
{
    std::vector<uint8_t> out;
    out.reserve(cpu.size() + gpu.size());
    size_t c = 0;
    size_t g = 0;
    bool cpuTurn = true;
    while (c < cpu.size() || g < gpu.size()) {
        // CPU goes when it is its turn or when GPU pages have run out. Three CPU pages and one GPU
        // page come out as CPU, GPU, CPU, CPU.
        const bool takeCpu = g >= gpu.size() || (c < cpu.size() && cpuTurn);
        const std::vector<uint8_t>& from = takeCpu ? cpu : gpu;
        size_t& at = takeCpu ? c : g;
        // A last partial page is copied short. Write avoids this by padding both areas to whole
        // pages first, which keeps every page in the stream at a 4096-byte step.
        const size_t n = std::min<size_t>(PageSize, from.size() - at);
        out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(at),
                   from.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        cpuTurn = !takeCpu;
    }
    return out;
}

std::vector<uint8_t> DatabaseFileWriter::Deflate(const std::vector<uint8_t>& data, int level)
{
    z_stream stream{};
    // Negative window bits select raw deflate with a 32 KB window.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room to
    // complete the stream.
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Anything but a finished stream is returned as an empty vector, which a complete stream never
    // is.
    return result == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> DatabaseFileWriter::Write(std::vector<SectorLayout>* layout) const
{
    const uint64_t count = m_sectors.size();
    const uint64_t extraTable =
        count > RecordsInFirstPage ? RoundUp((count - RecordsInFirstPage) * SectorRecordSize, PageSize) : 0;
    // The header and the whole sector table are reserved up front, because each record is filled
    // in only once its sector's directory has been placed.
    std::vector<uint8_t> out(PageSize + extraTable, 0);
    Put32(out, 0, m_word0);
    Put32(out, 4, m_word1);
    Put32(out, 12, static_cast<uint32_t>(count));
    // Resetting every element clears a reused vector, so the per-asset offsets pushed below start
    // from empty lists.
    if (layout != nullptr)
        layout->assign(count, SectorLayout{});

    for (uint64_t i = 0; i < count; ++i) {
        const Sector& s = m_sectors[i];
        const uint32_t assetCount = static_cast<uint32_t>(s.m_assets.size());
        uint32_t entries = s.m_indexEntries;
        // Three assets need at least 6 entries, so the doubling stops at 8. A sector without
        // assets gets 1 entry and a mask of 0.
        if (entries == 0)
            for (entries = 1; entries < 2 * assetCount; entries *= 2) {
            }
        const uint32_t cpuPages =
            std::max(s.m_minCpuPages, static_cast<uint32_t>(RoundUp(s.m_cpu.size(), PageSize) / PageSize));
        const uint32_t gpuPages =
            std::max(s.m_minGpuPages, static_cast<uint32_t>(RoundUp(s.m_gpu.size(), PageSize) / PageSize));

        // Directory: records, then the index by open addressing.
        const uint64_t directoryOffset = out.size();
        // The output length is a multiple of 4096 at the start of each pass, so the directory is
        // page-aligned. Three assets put the index 96 bytes in; with 8 entries the 160 bytes round
        // up to one page.
        const uint64_t indexOffset = directoryOffset + uint64_t{assetCount} * AssetRecordSize;
        const uint64_t directoryBlock =
            RoundUp(uint64_t{assetCount} * AssetRecordSize + uint64_t{entries} * 8, PageSize);
        out.resize(directoryOffset + directoryBlock, 0);
        // Masking replaces a modulo, which works only because the entry count is a power of two.
        const uint32_t mask = entries - 1;
        for (uint32_t a = 0; a < assetCount; ++a) {
            const Asset& asset = s.m_assets[a];
            const uint64_t at = directoryOffset + uint64_t{a} * AssetRecordSize;
            Put32(out, at + 0, asset.m_type);
            Put32(out, at + 4, asset.m_version);
            Put32(out, at + 16, asset.m_cpuSize);
            Put32(out, at + 20, asset.m_cpuOffset);
            Put32(out, at + 24, asset.m_gpuSize);
            Put32(out, at + 28, asset.m_gpuOffset);
            const uint32_t key = AssetKey(asset.m_name, asset.m_type);
            uint32_t slot = key & mask;
            // Linear probing: a taken slot moves the asset to the next one, wrapping from the last
            // to 0, and the limit on probes stops the search after one lap. A reader has to probe
            // in the same order to find the asset.
            for (uint32_t probes = 0; probes < entries; ++probes, slot = (slot + 1) & mask) {
                const uint64_t entry = indexOffset + uint64_t{slot} * 8;
                // A zero key word marks a free slot, which relies on the zero fill of the
                // directory block above.
                if (out[entry] == 0 && out[entry + 1] == 0 && out[entry + 2] == 0 && out[entry + 3] == 0) {
                    Put32(out, entry, key);
                    Put32(out, entry + 4, a);
                    break;
                }
            }
        }

        std::vector<uint8_t> cpu = s.m_cpu;
        // Works on copies padded with zeros to the page count, since Write must leave the sector's
        // own data as it is.
        cpu.resize(uint64_t{cpuPages} * PageSize, 0);
        std::vector<uint8_t> gpu = s.m_gpu;
        gpu.resize(uint64_t{gpuPages} * PageSize, 0);
        const std::vector<uint8_t> stream =
            cpu.empty() && gpu.empty() ? std::vector<uint8_t>{} : Deflate(InterleavePages(cpu, gpu), m_level);
        const uint64_t dataOffset = out.size();
        out.insert(out.end(), stream.begin(), stream.end());
        // Restores the page alignment that the next sector's directory offset depends on.
        out.resize(RoundUp(out.size(), PageSize), 0);

        const uint64_t record = 16 + i * SectorRecordSize;
        // The record does not store where the stream starts; it follows from the directory offset
        // plus the asset records and mask + 1 index entries, rounded up to a page.
        Put64(out, record + 0, directoryOffset);
        Put32(out, record + 8, assetCount);
        Put32(out, record + 16, mask);
        Put32(out, record + 24, cpuPages);
        Put32(out, record + 28, gpuPages);

        if (layout != nullptr) {
            SectorLayout& l = (*layout)[i];
            l.m_recordOffset = record;
            l.m_directoryOffset = directoryOffset;
            l.m_indexOffset = indexOffset;
            l.m_dataOffset = dataOffset;
            l.m_dataSize = stream.size();
            l.m_cpuPages = cpuPages;
            l.m_gpuPages = gpuPages;
            l.m_indexMask = mask;
            for (const Asset& asset : s.m_assets) {
                l.m_cpuOffsets.push_back(asset.m_cpuOffset);
                l.m_gpuOffsets.push_back(asset.m_gpuOffset);
            }
        }
    }
    return out;
}

bool DatabaseFileWriter::WriteFile(const std::string& path) const
{
    const std::vector<uint8_t> bytes = Write();
    std::error_code error;
    const std::filesystem::path target(path);
    // A failure to create the folders is not checked here, as opening the file then fails and
    // returns false.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; it can also fail
    // itself when the last buffered bytes do not reach the disk.
    return std::fclose(file) == 0 && written;
}
