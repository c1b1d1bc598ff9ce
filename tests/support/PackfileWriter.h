#pragma once

#include "platform/os/Packfile.h"

#include <cstdint>
#include <string>
#include <vector>

// Packfiles of the animation and physics kit, byte for byte:
//
//     PackfileWriter pack(platform::PackfileKindAnimation);
//     pack.AddChunk(platform::MakePackfileTag('S', 'K', 'E', 'L'), "skeleton");
//     std::vector<uint8_t> bytes = pack.Write();
class PackfileWriter {
public:
    explicit PackfileWriter(uint32_t contentKind) : m_contentKind(contentKind) { }

    void AddChunk(uint32_t tag, const std::vector<uint8_t>& bytes);
    void AddChunk(uint32_t tag, const std::string& text);
    // Header fields as written (the right ones unless set).
    void SetMagic(uint32_t magic) { m_magic = magic; }
    void SetVersion(uint16_t version) { m_version = version; }
    // The chunk count written instead of the real one (negative: the real one).
    void SetChunkCountOverride(int64_t count) { m_countOverride = count; }

    std::vector<uint8_t> Write() const;

private:
    struct Chunk
    {
        uint32_t m_tag;
        std::vector<uint8_t> m_bytes;
    };

    uint32_t m_contentKind;
    uint32_t m_magic = platform::PackfileMagic;
    uint16_t m_version = platform::PackfileVersion;
    int64_t m_countOverride = -1;
    std::vector<Chunk> m_chunks;
};
