#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The animation and physics kit's packfiles: a little-endian, pointer-free container.
// A header, then chunkCount chunks, each a tagged block padded with zeros to 4 bytes:
//
//     PackfileHeader { "VRPK", version 1, 0, content kind, chunk count }
//     PackfileChunkHeader { tag, size } + size bytes + padding, chunk count times
//
// Nothing may follow the last chunk's padding.

constexpr uint32_t MakePackfileTag(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
        static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

struct PackfileHeader
{
    uint32_t m_magic;
    uint16_t m_version;
    uint16_t m_reserved;
    uint32_t m_contentKind;
    uint32_t m_chunkCount;
};
static_assert(sizeof(PackfileHeader) == 16);
static_assert(offsetof(PackfileHeader, m_version) == 4);
static_assert(offsetof(PackfileHeader, m_contentKind) == 8);
static_assert(offsetof(PackfileHeader, m_chunkCount) == 12);

struct PackfileChunkHeader
{
    uint32_t m_tag;
    uint32_t m_size;
};
static_assert(sizeof(PackfileChunkHeader) == 8);

constexpr uint32_t PackfileMagic = MakePackfileTag('V', 'R', 'P', 'K');
constexpr uint16_t PackfileVersion = 1;
// Content kinds.
constexpr uint32_t PackfileKindAnimation = MakePackfileTag('A', 'N', 'I', 'M');
constexpr uint32_t PackfileKindPhysics = MakePackfileTag('P', 'H', 'Y', 'S');
// Chunks far beyond what an asset holds are taken as damage.
constexpr uint32_t PackfileMaxChunks = 4096;

// Reads a caller's block in place; the block must outlive the reader.
class PackfileStreamReader {
public:
    PackfileStreamReader(const void* data, uint32_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) { }

    // Copies up to count bytes; the number copied.
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t GetRemaining() const { return m_size - m_position; }
    const uint8_t* GetCurrent() const { return m_data + m_position; }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
};

// A loaded packfile: its own copy of the chunks. Reference counted; deleted when the last
// reference goes (its loader holds one).
class PackfileResource {
public:
    uint32_t GetContentKind() const { return m_contentKind; }
    uint32_t GetChunkCount() const { return m_chunkCount; }
    // The index-th chunk (from 0) with the tag and its size; null when there is none.
    const uint8_t* FindChunk(uint32_t tag, uint32_t* outSize, uint32_t index = 0) const;

    void AddReference() { ++m_referenceCount; }
    void RemoveReference();
    int32_t GetReferenceCount() const { return m_referenceCount; }

    // Resources alive in the process (for leak checks).
    static int32_t GetLiveCount();

private:
    friend class PackfileLoader;
    PackfileResource() = default;
    ~PackfileResource();

    uint8_t* m_bytes = nullptr; // the chunks as read, from the first chunk header on
    uint32_t m_size = 0;
    uint32_t m_contentKind = 0;
    uint32_t m_chunkCount = 0;
    int32_t m_referenceCount = 1;
};

// Loads packfiles and owns what it loaded. Reference counted from 1; the last
// RemoveReference deletes it and drops its references on its resources.
class PackfileLoader {
public:
    static constexpr int32_t MaxResources = 8;

    static PackfileLoader* Create();

    // Reads one packfile from the stream; the resource belongs to the loader. Null when the
    // data is not a well-formed packfile or the loader holds MaxResources already.
    PackfileResource* Load(PackfileStreamReader& stream);

    void AddReference() { ++m_referenceCount; }
    void RemoveReference();
    int32_t GetReferenceCount() const { return m_referenceCount; }

    // Loaders alive in the process (for leak checks).
    static int32_t GetLiveCount();

private:
    PackfileLoader();
    ~PackfileLoader();

    PackfileResource* m_resources[MaxResources] = {};
    int32_t m_resourceCount = 0;
    int32_t m_referenceCount = 1;
};

} // namespace platform
