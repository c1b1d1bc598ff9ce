/*
 * Collects tagged chunks and writes them out behind a 16-byte header, low byte first.
 */
#include "support/PackfileWriter.h"

#include <cstring>

namespace {

void PackfileWriterPutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

void PackfileWriter::AddChunk(uint32_t tag, const std::vector<uint8_t>& bytes)
{
    m_chunks.push_back({tag, bytes});
}

void PackfileWriter::AddChunk(uint32_t tag, const std::string& text)
{
    AddChunk(tag, std::vector<uint8_t>(text.begin(), text.end()));
}

// Header fields are written as set, unchecked, so a file with a wrong magic, version or chunk
// count can be made. The writer itself stays unchanged and can be written again.
std::vector<uint8_t> PackfileWriter::Write() const
{
    std::vector<uint8_t> out;
    PackfileWriterPutU32(out, m_magic);
    out.push_back(static_cast<uint8_t>(m_version));
    out.push_back(static_cast<uint8_t>(m_version >> 8));
    out.push_back(0);
    out.push_back(0);
    PackfileWriterPutU32(out, m_contentKind);
    PackfileWriterPutU32(
        out, m_countOverride >= 0 ? static_cast<uint32_t>(m_countOverride) : static_cast<uint32_t>(m_chunks.size()));
    for (const Chunk& chunk : m_chunks) {
        PackfileWriterPutU32(out, chunk.m_tag);
        // The size leaves out the padding: 5 bytes are recorded as 5 and followed by 3 zeros.
        PackfileWriterPutU32(out, static_cast<uint32_t>(chunk.m_bytes.size()));
        out.insert(out.end(), chunk.m_bytes.begin(), chunk.m_bytes.end());
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    return out;
}
