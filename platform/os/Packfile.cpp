/*
 * Checks a packfile held in memory and keeps a private copy of its chunks for lookup by tag. Load
 * takes the header through the stream reader, has CheckChunks prove that the remaining bytes are
 * exactly the declared chunks, and only then copies them into a resource. FindChunk relies on that
 * proof and walks the copy without bounds checks. The live counts are atomic, while the reference
 * counts are plain integers.
 */
#include "platform/os/Packfile.h"

#include <atomic>
#include <cstring>
#include <new>

namespace platform {

namespace {

std::atomic<int32_t> g_liveResources{0};
std::atomic<int32_t> g_liveLoaders{0};

constexpr uint32_t Padded(uint32_t size)
{
    // Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. A size above 0xFFFFFFFC would wrap
    // to 0, which is why CheckChunks refuses it before calling this.
    return (size + 3u) & ~3u;
}

// Walks the chunks of a block that starts at the first chunk header; false when a chunk
// runs past the block or bytes follow the last one.
bool CheckChunks(const uint8_t* data, uint32_t size, uint32_t count)
{
    uint64_t position = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // position never passes size, so this subtraction cannot wrap.
        if (size - position < sizeof(PackfileChunkHeader))
            return false;
        PackfileChunkHeader chunk;
        std::memcpy(&chunk, data + position, sizeof(chunk));
        position += sizeof(chunk);
        if (chunk.m_size > 0xFFFFFFFCu || uint64_t{Padded(chunk.m_size)} > size - position)
            return false;
        position += Padded(chunk.m_size);
    }
    return position == size;
}

} // namespace

uint32_t PackfileStreamReader::Read(void* buffer, uint32_t count)
{
    const uint32_t n = count < GetRemaining() ? count : GetRemaining();
    if (n > 0)
        std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n;
}

PackfileResource::~PackfileResource()
{
    delete[] m_bytes;
    --g_liveResources;
}

void PackfileResource::RemoveReference()
{
    if (--m_referenceCount <= 0)
        delete this;
}

const uint8_t* PackfileResource::FindChunk(uint32_t tag, uint32_t* outSize, uint32_t index) const
{
    uint32_t position = 0;
    for (uint32_t i = 0; i < m_chunkCount; ++i) {
        PackfileChunkHeader chunk;
        std::memcpy(&chunk, m_bytes + position, sizeof(chunk));
        position += sizeof(chunk);
        // index drops only on a tag match: with index 1 the first match is passed over and the
        // second returned.
        if (chunk.m_tag == tag && index-- == 0) {
            if (outSize != nullptr)
                *outSize = chunk.m_size;
            return m_bytes + position;
        }
        position += Padded(chunk.m_size);
    }
    if (outSize != nullptr)
        *outSize = 0;
    return nullptr;
}

int32_t PackfileResource::GetLiveCount()
{
    return g_liveResources.load();
}

PackfileLoader::PackfileLoader()
{
    ++g_liveLoaders;
}

PackfileLoader::~PackfileLoader()
{
    for (int32_t i = 0; i < m_resourceCount; ++i)
        m_resources[i]->RemoveReference();
    --g_liveLoaders;
}

PackfileLoader* PackfileLoader::Create()
{
    return new (std::nothrow) PackfileLoader();
}

void PackfileLoader::RemoveReference()
{
    if (--m_referenceCount <= 0)
        delete this;
}

int32_t PackfileLoader::GetLiveCount()
{
    return g_liveLoaders.load();
}

PackfileResource* PackfileLoader::Load(PackfileStreamReader& stream)
{
    if (m_resourceCount >= MaxResources)
        return nullptr;
    PackfileHeader header;
    if (stream.Read(&header, sizeof(header)) != sizeof(header))
        return nullptr;
    if (header.m_magic != PackfileMagic || header.m_version != PackfileVersion || header.m_reserved != 0 ||
        header.m_chunkCount > PackfileMaxChunks)
        return nullptr;
    const uint32_t size = stream.GetRemaining();
    // The whole rest of the stream must be this one packfile. On failure the stream stays just
    // past the header.
    if (!CheckChunks(stream.GetCurrent(), size, header.m_chunkCount))
        return nullptr;

    auto* resource = new (std::nothrow) PackfileResource();
    if (resource == nullptr)
        return nullptr;
    ++g_liveResources;
    resource->m_bytes = new (std::nothrow) uint8_t[size > 0 ? size : 1];
    if (resource->m_bytes == nullptr) {
        // Drops the only reference, so the destructor runs: it takes back the live count added
        // above, and delete[] accepts the null block.
        resource->RemoveReference();
        return nullptr;
    }
    stream.Read(resource->m_bytes, size);
    resource->m_size = size;
    resource->m_contentKind = header.m_contentKind;
    resource->m_chunkCount = header.m_chunkCount;
    // The loader takes over the initial reference, so a caller that keeps the resource beyond the
    // loader must add its own.
    m_resources[m_resourceCount++] = resource;
    return resource;
}

} // namespace platform
