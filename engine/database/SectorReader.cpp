/*
 * Loads asset databases from disk into a caller's arena in two stages. Open reads the header page
 * and the sector table behind it; ReadSector then uses that page to find one sector, loads its
 * directory, reserves its CPU pages and GPU staging pages, and inflates its data into them. Arena
 * use is recorded in an ArenaSpan, so that a failed load can hand it back through GiveBack. The
 * codec, read buffers and scratch are shared by a reader's loads, so sectors must be read one at a
 * time; m_arenaLock guards only the arena counts.
 */
#include "engine/database/SectorReader.h"

#include "core/FileReadStream.h"
#include "core/Log.h"
#include "core/MemoryArena.h"
#include "core/ScopedLock.h"
#include "core/StringUtil.h"
#include "engine/database/StreamThread.h"
#include "platform/os/Files.h"
#include "platform/os/VirtualMemory.h"

#include <cstdarg>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Divides instead of masking, so the multiple need not be a power of two: with 4096, 4097 becomes
// 8192, while 0 and 4096 stay as they are.
constexpr uint64_t RoundUp(uint64_t value, uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Bump-allocates from the committed buffer: at 16-byte address alignment, or at the next
// page multiple from the buffer's start. Null when it does not fit.
uint8_t* AllocateCommitted(MemoryArena& arena, uint64_t size, bool pageAligned)
{
    auto* base = static_cast<uint8_t*>(arena.GetBuffer());
    if (base == nullptr || arena.GetUsed() < 0 || arena.GetSize() < arena.GetUsed())
        return nullptr;
    const uint64_t used = static_cast<uint64_t>(arena.GetUsed());
    uint64_t offset;
    if (pageAligned) {
        offset = RoundUp(used, DatabasePageSize);
    } else {
        // Aligns the address, not the offset, because the buffer itself may start anywhere: an
        // address ending in 0x9 needs 7 bytes of padding, an aligned one none.
        const uintptr_t address = reinterpret_cast<uintptr_t>(base) + used;
        offset = used + (((address + 15) & ~uintptr_t{15}) - address);
    }
    const uint64_t limit = static_cast<uint64_t>(arena.GetSize());
    // Compared by subtraction, so a huge size cannot wrap the sum around. It also keeps offset +
    // size within the int32 the arena counts in.
    if (offset > limit || size > limit - offset)
        return nullptr;
    arena.SetUsed(static_cast<int32_t>(offset + size));
    return base + offset;
}

// Takes and commits pages of the overflow region at the next page multiple; null when they
// do not fit or cannot be committed.
uint8_t* AllocateStaging(MemoryArena& arena, uint64_t size)
{
    auto* base = static_cast<uint8_t*>(arena.GetOverflowBase());
    if (base == nullptr || arena.GetOverflowUsed() < 0)
        return nullptr;
    const uint64_t offset = RoundUp(static_cast<uint64_t>(arena.GetOverflowUsed()), DatabasePageSize);
    const uint64_t limit = arena.GetOverflowSize() > 0 ? static_cast<uint64_t>(arena.GetOverflowSize()) : 0;
    if (offset > limit || size > limit - offset)
        return nullptr;
    if (!arena.CommitOverflowPages(static_cast<int32_t>(offset), static_cast<int32_t>(size)))
        return nullptr;
    arena.SetOverflowUsed(static_cast<int32_t>(offset + size));
    return base + offset;
}

// Copies bytes to pages the reader will not look at again. Whole cache lines go with
// streaming stores, which skip reading each target line from memory first and leave the
// cache to the inflation; FinishCopies orders them before what is published next.
void CopyOut(uint8_t* to, const uint8_t* from, uint32_t size)
{
#if defined(__SSE2__)
    // Streaming stores need a 16-byte aligned target, and the loop moves 64 bytes a turn. A
    // 4096-byte page takes 64 turns; a piece of 100 bytes falls through to memcpy.
    if ((reinterpret_cast<uintptr_t>(to) & 15) == 0 && size % 64 == 0) {
        for (uint32_t i = 0; i < size; i += 64) {
            const auto* source = reinterpret_cast<const __m128i*>(from + i);
            auto* target = reinterpret_cast<__m128i*>(to + i);
            const __m128i a = _mm_loadu_si128(source);
            const __m128i b = _mm_loadu_si128(source + 1);
            const __m128i c = _mm_loadu_si128(source + 2);
            const __m128i d = _mm_loadu_si128(source + 3);
            _mm_stream_si128(target, a);
            _mm_stream_si128(target + 1, b);
            _mm_stream_si128(target + 2, c);
            _mm_stream_si128(target + 3, d);
        }
        return;
    }
#endif
    std::memcpy(to, from, size);
}

// Streaming stores are weakly ordered, and a release store on x86 does not hold them back. Without
// the fence another thread could see the progress counts before the page bytes they cover.
void FinishCopies()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Reads exactly size bytes at the offset; false on a failure or a short read.
bool ReadAt(FileReadStream& file, uint64_t offset, void* buffer, uint64_t size)
{
    if (offset > static_cast<uint64_t>(INT64_MAX) || !file.Seek(kSeekBegin, static_cast<int64_t>(offset)))
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        // Read counts in 32 bits, so larger sizes go in pieces of at most 1 GiB: 2.5 GiB takes
        // three reads.
        const uint32_t piece = size > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size);
        if (file.Read(out, piece) != piece)
            return false;
        out += piece;
        size -= piece;
    }
    return true;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

// The name is pasted into a path under the Database folder, so drive colons, leading separators
// and ".." are refused. The length must stay below the capacity to leave room for the terminator.
bool SectorReader::IsValidDatabaseName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || IsSeparator(name[0]))
        return false;
    size_t length = 0;
    for (const char* c = name; *c != '\0'; ++c, ++length) {
        const bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
            *c == '_' || *c == '-' || *c == '.' || *c == ' ' || IsSeparator(*c);
        if (!allowed || (c[0] == '.' && c[1] == '.'))
            return false;
    }
    return length < DatabaseFile::NameCapacity;
}

// One allocation holds two read chunks and then the scratch. If it is refused the pointers stay
// null, and Inflate reports that for a sector with data.
SectorReader::SectorReader()
{
    m_block = static_cast<uint8_t*>(platform::AllocateVirtualMemory(2 * ChunkSize + ScratchSize));
    if (m_block != nullptr) {
        m_buffers[0] = m_block;
        m_buffers[1] = m_block + ChunkSize;
        m_scratch = m_block + 2 * ChunkSize;
    }
    m_readAhead.StartThread();
}

// The read-ahead thread is joined first because it may still be writing into the buffers released
// next.
SectorReader::~SectorReader()
{
    m_readAhead.Join();
    platform::ReleaseVirtualMemory(m_block, 2 * ChunkSize + ScratchSize);
}

int32_t SectorReader::ReportFailure(const char* name, int32_t status, const char* format, ...)
{
    char cause[256];
    va_list args;
    va_start(args, format);
    FormatStringV(cause, sizeof(cause), format, args);
    va_end(args);
    char path[512];
    FormatString(path, sizeof(path), "%s/Database/%s.dx9.database", platform::Files::GetRoot().c_str(), name);
    for (char* c = path; *c != '\0'; ++c)
        if (*c == '\\')
            *c = '/';
    LogError("cannot load database %s: %s", path, cause);
    return status;
}

ArenaSpan SectorReader::BeginSpan(MemoryArena& arena)
{
    ScopedLock lock(m_arenaLock);
    ArenaSpan span;
    span.m_arena = &arena;
    span.m_usedBefore = span.m_usedAfter = arena.GetUsed();
    span.m_overflowBefore = span.m_overflowAfter = arena.GetOverflowUsed();
    return span;
}

uint8_t* SectorReader::TakeCommitted(ArenaSpan& span, uint64_t size, bool pageAligned)
{
    ScopedLock lock(m_arenaLock);
    uint8_t* taken = AllocateCommitted(*span.m_arena, size, pageAligned);
    // The span's end moves with each take while its start stays put, so one span covers a sector's
    // directory and CPU data together.
    span.m_usedAfter = span.m_arena->GetUsed();
    return taken;
}

uint8_t* SectorReader::TakeStaging(ArenaSpan& span, uint64_t size)
{
    ScopedLock lock(m_arenaLock);
    uint8_t* taken = AllocateStaging(*span.m_arena, size);
    span.m_overflowAfter = span.m_arena->GetOverflowUsed();
    return taken;
}

// Rewinds an arena count only while it still stands where the span left it. A span from 1000 to
// 9000 goes back to 1000 if the count is 9000; at 12000 something lies on top, and the count
// stays. The committed buffer and the overflow region are judged separately, so one may be
// returned without the other.
void SectorReader::GiveBack(const ArenaSpan& span)
{
    if (span.m_arena == nullptr)
        return;
    ScopedLock lock(m_arenaLock);
    MemoryArena& arena = *span.m_arena;
    if (span.m_usedAfter != span.m_usedBefore && arena.GetUsed() == span.m_usedAfter)
        arena.SetUsed(span.m_usedBefore);
    if (span.m_overflowAfter != span.m_overflowBefore && arena.GetOverflowUsed() == span.m_overflowAfter)
        arena.SetOverflowUsed(span.m_overflowBefore);
}

// A request with missing pointers or a bad name fails without a log line. Failures before
// BeginSpan leave m_taken unwritten; after it, a failure stores an empty span there.
int32_t SectorReader::Open(const OpenRequest& request)
{
    if (request.m_file == nullptr || request.m_arena == nullptr || request.m_headerPage == nullptr ||
        !IsValidDatabaseName(request.m_name))
        return StreamThread::StatusReadError;
    char path[261];
    FormatString(path, sizeof(path), "Database\\%s.dx9.database", request.m_name);
    if (!request.m_file->Open(path)) {
        const uint32_t error = platform::Files::GetLastError();
        // No data folder at all: the one thing to say is where to start the game.
        if (error == platform::kFileErrorPathNotFound) {
            LogError("no data: %s has no \"Database\" folder; start the game in its data folder",
                     platform::Files::GetRoot().c_str());
            return StreamThread::StatusReadError;
        }
        return ReportFailure(request.m_name, StreamThread::StatusReadError, "%s",
                             platform::Files::DescribeError(error));
    }

    ArenaSpan span = BeginSpan(*request.m_arena);
    const int32_t status = ReadHeader(request, span);
    if (status != StreamThread::StatusDone) {
        GiveBack(span);
        span = ArenaSpan{};
    }
    if (request.m_taken != nullptr)
        *request.m_taken = span;
    return status;
}

// Writes the page address through m_headerPage as its last step, so the caller's pointer stays as
// it was when any earlier step fails.
int32_t SectorReader::ReadHeader(const OpenRequest& request, ArenaSpan& span)
{
    const char* name = request.m_name;
    FileReadStream& file = *request.m_file;
    uint8_t* page = TakeCommitted(span, DatabasePageSize, false);
    if (page == nullptr)
        return ReportFailure(name, StreamThread::StatusArenaFull, "no room for the header page (%d of %d bytes used)",
                             span.m_arena->GetUsed(), span.m_arena->GetSize());
    if (!ReadAt(file, 0, page, DatabasePageSize))
        return ReportFailure(name, StreamThread::StatusReadError, "the file ends inside the header page (%lld bytes)",
                             static_cast<long long>(file.Size()));

    DatabaseHeader header;
    std::memcpy(&header, page, sizeof(header));
    if (header.m_word0 != DatabaseHeaderWord0 || header.m_word1 != DatabaseHeaderWord1)
        return ReportFailure(name, StreamThread::StatusBadHeader,
                             "not a database of this version (its first words are %u and %u, expected %u and %u)",
                             header.m_word0, header.m_word1, DatabaseHeaderWord0, DatabaseHeaderWord1);

    if (header.m_sectorCount > SectorRecordsInFirstPage) {
        const uint64_t extra =
            RoundUp(uint64_t{header.m_sectorCount - SectorRecordsInFirstPage} * sizeof(SectorRecord), DatabasePageSize);
        // Allocated right behind page 0 (both 16-byte aligned), so the table stays contiguous.
        uint8_t* rest = TakeCommitted(span, extra, false);
        if (rest == nullptr)
            return ReportFailure(name, StreamThread::StatusArenaFull,
                                 "no room for the table of %u sectors (%d of %d bytes used)", header.m_sectorCount,
                                 span.m_arena->GetUsed(), span.m_arena->GetSize());
        // ReadSector finds a record by plain offset from the header page, so a gap between the two
        // blocks would make it read the wrong bytes. Another take from the arena in between would
        // cause one.
        if (rest != page + DatabasePageSize)
            return ReportFailure(name, StreamThread::StatusReadError, "the sector table cannot follow the header page");
        if (!ReadAt(file, DatabasePageSize, rest, extra))
            return ReportFailure(name, StreamThread::StatusReadError,
                                 "the file ends inside the table of %u sectors (%lld bytes)", header.m_sectorCount,
                                 static_cast<long long>(file.Size()));
    }
    *request.m_headerPage = page;
    return StreamThread::StatusDone;
}

int32_t SectorReader::ReadSector(const SectorRequest& request)
{
    if (request.m_file == nullptr || request.m_arena == nullptr || request.m_headerPage == nullptr ||
        request.m_placement == nullptr)
        return StreamThread::StatusReadError;
    DatabaseHeader header;
    std::memcpy(&header, request.m_headerPage, sizeof(header));
    if (request.m_sectorIndex < 0 || static_cast<uint32_t>(request.m_sectorIndex) >= header.m_sectorCount)
        return ReportFailure(request.m_name, StreamThread::StatusReadError, "no sector %d (it has %u)",
                             request.m_sectorIndex, header.m_sectorCount);

    SectorPlacement& placement = *request.m_placement;
    // Reset first so that pointers from an earlier load do not survive into a request that fails
    // before placement.
    placement = SectorPlacement{};
    ArenaSpan span = BeginSpan(*request.m_arena);
    bool placed = false;
    const int32_t status = PlaceSector(request, span, placed);
    // Once placed, a streamed sector's assets may be registered: what it took stays until
    // the database has unloaded them again.
    if (status != StreamThread::StatusDone && (!placed || request.m_progress == nullptr)) {
        GiveBack(span);
        placement.m_taken = ArenaSpan{};
    }
    return status;
}

// The order of steps matters: the directory is checked before the page data takes any room, and
// the placement is complete before m_placed is published, since another thread may read it from
// then on.
int32_t SectorReader::PlaceSector(const SectorRequest& request, ArenaSpan& span, bool& placed)
{
    const char* name = request.m_name;
    const int32_t index = request.m_sectorIndex;
    FileReadStream& file = *request.m_file;
    SectorRecord sector;
    std::memcpy(&sector,
                request.m_headerPage + sizeof(DatabaseHeader) + static_cast<size_t>(index) * sizeof(SectorRecord),
                sizeof(sector));

    const uint64_t recordBytes = uint64_t{sector.m_assetCount} * sizeof(AssetRecord);
    // Widened before adding one: a mask of 0xFFFFFFFF gives 4294967296 entries, where 32-bit
    // arithmetic would give 0.
    const uint64_t indexEntries = uint64_t{sector.m_indexMask} + 1;
    // Asset records and index entries lie back to back in one block padded to whole pages; the
    // compressed data follows that padding in the file.
    const uint64_t directoryBlock = RoundUp(recordBytes + indexEntries * sizeof(AssetIndexEntry), DatabasePageSize);
    uint8_t* directory = TakeCommitted(span, directoryBlock, false);
    if (directory == nullptr)
        return ReportFailure(
            name, StreamThread::StatusArenaFull, "no room for the directory of sector %d (%llu bytes; %d of %d used)",
            index, static_cast<unsigned long long>(directoryBlock), span.m_arena->GetUsed(), span.m_arena->GetSize());
    if (!ReadAt(file, sector.m_directoryOffset, directory, directoryBlock))
        return ReportFailure(name, StreamThread::StatusReadError,
                             "the file ends inside the directory of sector %d (%lld bytes, the directory ends at %llu)",
                             index, static_cast<long long>(file.Size()),
                             static_cast<unsigned long long>(sector.m_directoryOffset + directoryBlock));

    const uint64_t cpuBytes = uint64_t{sector.m_cpuPages} * DatabasePageSize;
    const uint64_t gpuBytes = uint64_t{sector.m_gpuPages} * DatabasePageSize;
    const auto* assets = reinterpret_cast<const AssetRecord*>(directory);
    const auto* entries = reinterpret_cast<const AssetIndexEntry*>(directory + recordBytes);
    for (uint32_t i = 0; i < sector.m_assetCount; ++i) {
        const AssetRecord& asset = assets[i];
        // Summed in 64 bits: an offset of 0xFFFFFFF0 and a size of 0x20 reach 0x100000010, where a
        // 32-bit sum would wrap to 0x10 and could pass.
        if (uint64_t{asset.m_cpuOffset} + asset.m_cpuSize > cpuBytes ||
            uint64_t{asset.m_gpuOffset} + asset.m_gpuSize > gpuBytes)
            return ReportFailure(name, StreamThread::StatusReadError,
                                 "the directory of sector %d is damaged (asset %u lies outside the sector's data)",
                                 index, i);
    }
    // An entry with key 0 names no asset, so its record number is not checked. In a sector without
    // assets, an entry with any other key is refused.
    for (uint64_t i = 0; i < indexEntries; ++i)
        if (entries[i].m_key != 0 && entries[i].m_record >= sector.m_assetCount)
            return ReportFailure(name, StreamThread::StatusReadError,
                                 "the directory of sector %d is damaged (its index names asset %u of %u)", index,
                                 entries[i].m_record, sector.m_assetCount);

    uint8_t* cpu = nullptr;
    if (cpuBytes > 0 && (cpu = TakeCommitted(span, cpuBytes, true)) == nullptr)
        return ReportFailure(
            name, StreamThread::StatusArenaFull, "no room for the CPU data of sector %d (%llu bytes; %d of %d used)",
            index, static_cast<unsigned long long>(cpuBytes), span.m_arena->GetUsed(), span.m_arena->GetSize());
    uint8_t* gpu = nullptr;
    if (gpuBytes > 0 && (gpu = TakeStaging(span, gpuBytes)) == nullptr)
        return ReportFailure(name, StreamThread::StatusOverflowFull,
                             "no room for the GPU data of sector %d in the overflow region (%llu bytes; %d of %d used)",
                             index, static_cast<unsigned long long>(gpuBytes), span.m_arena->GetOverflowUsed(),
                             span.m_arena->GetOverflowSize());

    SectorPlacement& placement = *request.m_placement;
    placement.m_assets = assets;
    placement.m_index = entries;
    placement.m_cpuData = cpu;
    placement.m_gpuStaging = gpu;
    placement.m_cpuSize = static_cast<uint32_t>(cpuBytes);
    placement.m_gpuSize = static_cast<uint32_t>(gpuBytes);
    placement.m_taken = span;
    placed = true;
    if (request.m_progress != nullptr)
        request.m_progress->m_placed.store(true, std::memory_order_release);

    const int32_t status =
        Inflate(name, index, file, sector.m_directoryOffset + directoryBlock, placement, request.m_progress);
    // A failed inflation decommits the staging pages here, for streamed sectors too; their range
    // in the arena is given back separately through the span. Inflate has ended its background
    // work by then.
    if (status != StreamThread::StatusDone && gpu != nullptr)
        platform::DecommitVirtualMemory(gpu, gpuBytes);
    return status;
}

// Works out the page order afresh from the two byte counts, so a run may start or stop mid-page.
// Two CPU and three GPU pages arrive as CPU, GPU, CPU, GPU, GPU. The count must not exceed what
// both totals still lack, or writes would pass the end of the pages; Inflate limits its output to
// that.
void SectorReader::Emit(const uint8_t* bytes, uint32_t count, const SectorPlacement& placement, uint32_t& cpuDone,
                        uint32_t& gpuDone)
{
    while (count > 0) {
        // Pages alternate CPU, GPU while both kinds remain; then the rest is the other kind's.
        const uint32_t pagesWritten = cpuDone / DatabasePageSize + gpuDone / DatabasePageSize;
        const bool cpuTurn = gpuDone == placement.m_gpuSize || (cpuDone < placement.m_cpuSize && pagesWritten % 2 == 0);
        uint32_t& done = cpuTurn ? cpuDone : gpuDone;
        uint8_t* target = cpuTurn ? placement.m_cpuData : placement.m_gpuStaging;
        const uint32_t total = cpuTurn ? placement.m_cpuSize : placement.m_gpuSize;
        // Bytes left in the current page, as the totals are whole pages: with 8192 in all and 1000
        // done, 7192 % 4096 leaves 3096. A result of 0 means a page boundary.
        const uint32_t inPage = (total - done) % DatabasePageSize;
        uint32_t piece = inPage == 0 ? DatabasePageSize : inPage;
        if (piece > count)
            piece = count;
        CopyOut(target + done, bytes, piece);
        done += piece;
        bytes += piece;
        count -= piece;
    }
    FinishCopies();
}

// Runs until both page totals are reached, not until the stream ends, because a chunk can extend
// past this sector's data.
int32_t SectorReader::Inflate(const char* name, int32_t sectorIndex, FileReadStream& file, uint64_t offset,
                              const SectorPlacement& placement, SectorProgress* progress)
{
    const uint32_t cpuBytes = placement.m_cpuSize;
    const uint32_t gpuBytes = placement.m_gpuSize;
    uint32_t cpuDone = 0;
    uint32_t gpuDone = 0;
    if (cpuBytes == 0 && gpuBytes == 0)
        return StreamThread::StatusDone;
    if (m_block == nullptr)
        return ReportFailure(name, StreamThread::StatusReadError, "no memory for the read buffers of sector %d",
                             sectorIndex);
    if (!m_codec.BeginDecompress())
        return ReportFailure(name, StreamThread::StatusReadError, "no memory to inflate sector %d", sectorIndex);

    // From here on errors break out of the loop instead of returning, so that the read, the
    // prefault and the codec are ended below in each case.
    int32_t status = StreamThread::StatusDone;
    int current = 0;
    m_readAhead.StartPrefault(placement.m_cpuData, cpuBytes, placement.m_gpuStaging, gpuBytes);
    m_readAhead.StartRead(file, offset, m_buffers[0], ChunkSize);
    bool reading = true;
    while (cpuDone < cpuBytes || gpuDone < gpuBytes) {
        // Zero means that the last chunk was short or the file had nothing left, while pages are
        // still missing. With 600 KB left in the file the chunks are 256, 256 and 88 KB, and a
        // fourth turn would fail here.
        const uint32_t got = reading ? m_readAhead.FinishRead() : 0;
        reading = false;
        if (got == 0) {
            status = ReportFailure(name, StreamThread::StatusReadError,
                                   "the file ends inside the data of sector %d (%lld bytes)", sectorIndex,
                                   static_cast<long long>(file.Size()));
            break;
        }
        offset += got;
        const int next = current ^ 1;
        // A short read was the end of the file.
        if (got == ChunkSize) {
            // Started before the current chunk is inflated, and into the other buffer, so the
            // codec's input is not overwritten while it is in use.
            m_readAhead.StartRead(file, offset, m_buffers[next], ChunkSize);
            reading = true;
        }
        m_codec.SetInput(m_buffers[current], got);

        // While both kinds remain, pages alternate every 4 KB: inflate a run into the scratch
        // buffer and deal its pages out. Once one kind is done the other's data is one block.
        bool damaged = false;
        while (cpuDone < cpuBytes || gpuDone < gpuBytes) {
            const bool interleaved = cpuDone < cpuBytes && gpuDone < gpuBytes;
            const uint32_t remaining = (cpuBytes - cpuDone) + (gpuBytes - gpuDone);
            uint8_t* target = interleaved ? m_scratch
                : cpuDone < cpuBytes      ? placement.m_cpuData + cpuDone
                                          : placement.m_gpuStaging + gpuDone;
            const uint32_t room = interleaved && remaining > ScratchSize ? ScratchSize : remaining;
            m_codec.SetOutput(target, room);
            uint32_t produced = 0;
            const bool more = m_codec.Process(&produced, nullptr, nullptr, nullptr);
            if (interleaved)
                Emit(m_scratch, produced, placement, cpuDone, gpuDone);
            else
                (cpuDone < cpuBytes ? cpuDone : gpuDone) += produced;
            // The codec stops with input left only at the end of the stream or on bad data.
            if (!more) {
                damaged = m_codec.GetInputAvailable() > 0;
                break;
            }
            // Used-up input ends the chunk only if the output had room to spare. A full output may
            // leave inflated bytes inside the codec, so the loop then asks again before fetching
            // more input.
            if (m_codec.GetInputAvailable() == 0 && produced < room)
                break;
        }
        // Input left over counts as damage only while pages are missing; once both kinds are
        // complete it may simply be what follows the sector in the file.
        if (damaged && (cpuDone < cpuBytes || gpuDone < gpuBytes)) {
            status =
                ReportFailure(name, StreamThread::StatusReadError, "the data of sector %d is damaged", sectorIndex);
            break;
        }
        // Published after the chunk's bytes were written and Emit's copies fenced, so a thread
        // that loads a count with acquire may read that many bytes of that kind.
        if (progress != nullptr) {
            progress->m_cpuBytesReady.store(cpuDone, std::memory_order_release);
            progress->m_gpuBytesReady.store(gpuDone, std::memory_order_release);
        }
        current = next;
    }
    // Nothing may write into the buffers or the sector's pages once the request has ended.
    if (reading)
        m_readAhead.FinishRead();
    m_readAhead.StopPrefault();
    m_codec.EndDecompress();
    return status;
}
