/*
 * Compresses and expands deflate data through zlib, in one call or piece by piece. The one-call
 * pair uses a local z_stream, so it leaves an open streamed job alone. A streamed job runs on
 * m_stream: a Begin call, then SetInput, SetOutput and Process as often as needed, then the
 * matching End call. m_mode records which job is open and so which zlib functions may touch the
 * stream.
 */
#include "core/ZlibCodec.h"

#include <cstdlib>
#include <cstring>

namespace {
voidpf ZlibAlloc(voidpf, uInt items, uInt size)
{
    // Tests for overflow before multiplying: with a 32-bit size_t, 65536 items of 65536 bytes are
    // refused because 65536 exceeds 65535, where the product would wrap to 0.
    if (size != 0 && items > SIZE_MAX / size)
        return Z_NULL;
    return std::malloc(static_cast<size_t>(items) * size);
}

void ZlibFree(voidpf, voidpf address)
{
    std::free(address);
}

void PrepareStream(z_stream& stream)
{
    std::memset(&stream, 0, sizeof(stream));
    stream.zalloc = ZlibAlloc;
    stream.zfree = ZlibFree;
    stream.opaque = Z_NULL;
}

constexpr int kZlibWindowBits = 15;
constexpr int kMemoryLevel = 8;
} // namespace

ZlibCodec::ZlibCodec() : ZlibCodec(kZlibWindowBits)
{ }

ZlibCodec::ZlibCodec(int windowBits) : m_windowBits(windowBits)
{
    PrepareStream(m_stream);
}

ZlibCodec::~ZlibCodec()
{
    // A job left open still owns zlib's internal state. The mode leaves kIdle only after a
    // successful init, so there is a state to free.
    if (m_mode == kCompressing)
        deflateEnd(&m_stream);
    else if (m_mode == kDecompressing)
        inflateEnd(&m_stream);
}

int ZlibCodec::MapLevel(int level)
{
    static constexpr int kLevels[4] = {1, 3, 6, 9};
    return level >= 1 && level <= 4 ? kLevels[level - 1] : 0;
}

bool ZlibCodec::InitInflate(z_stream& stream) const
{
    return inflateInit2(&stream, m_windowBits) == Z_OK;
}

bool ZlibCodec::InitDeflate(z_stream& stream, int level) const
{
    return deflateInit2(&stream, MapLevel(level), Z_DEFLATED, m_windowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

void ZlibCodec::ResetStream()
{
    PrepareStream(m_stream);
    m_mode = kIdle;
    m_finish = false;
}

uint32_t ZlibCodec::Compress(const void* source, uint32_t size, void* destination, int level)
{
    z_stream stream;
    PrepareStream(stream);
    if (!InitDeflate(stream, level))
        return 0;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = size;
    stream.next_out = static_cast<Bytef*>(destination);
    // The destination must have room for size bytes. Stored data cannot fit: 100 bytes in zlib
    // format need 2 for the header, 5 for the block and 4 for the checksum, 111 in all, so the
    // result is 0.
    stream.avail_out = size;
    const int result = deflate(&stream, Z_FINISH);
    const uint32_t produced = static_cast<uint32_t>(stream.total_out);
    deflateEnd(&stream);
    // Output that did not fit in the source's size is no usable stream.
    return result == Z_STREAM_END ? produced : 0;
}

uint32_t ZlibCodec::Decompress(void* destination, uint32_t capacity, const void* source, uint32_t size)
{
    z_stream stream;
    PrepareStream(stream);
    if (!InitInflate(stream))
        return 0;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = size;
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = capacity;
    inflate(&stream, Z_FINISH);
    const uint32_t produced = static_cast<uint32_t>(stream.total_out);
    inflateEnd(&stream);
    return produced;
}

bool ZlibCodec::BeginDecompress()
{
    if (m_mode != kIdle)
        return false;
    if (!InitInflate(m_stream)) {
        ResetStream();
        return false;
    }
    m_mode = kDecompressing;
    return true;
}

uint64_t ZlibCodec::EndDecompress()
{
    if (m_mode != kDecompressing)
        return 0;
    // Read before ResetStream, which zeroes the counters.
    const uint64_t total = m_stream.total_out;
    inflateEnd(&m_stream);
    ResetStream();
    return total;
}

bool ZlibCodec::BeginCompress(int level)
{
    if (m_mode != kIdle)
        return false;
    if (!InitDeflate(m_stream, level)) {
        ResetStream();
        return false;
    }
    m_mode = kCompressing;
    return true;
}

uint64_t ZlibCodec::EndCompress()
{
    if (m_mode != kCompressing)
        return 0;
    // Counts only what Process has written. deflateEnd drops pending output, so Process must reach
    // the end of the stream first.
    const uint64_t total = m_stream.total_out;
    deflateEnd(&m_stream);
    ResetStream();
    return total;
}

void ZlibCodec::SetOutput(void* buffer, uint32_t size)
{
    m_stream.next_out = static_cast<Bytef*>(buffer);
    m_stream.avail_out = buffer != nullptr ? size : 0;
}

uint32_t ZlibCodec::GetOutputAvailable() const
{
    return m_stream.avail_out;
}

void ZlibCodec::SetInput(const void* buffer, uint32_t size)
{
    // A null buffer while compressing marks the end of the input: Process then passes Z_FINISH
    // until the stream is reset. Before BeginCompress it would only empty the input.
    if (m_mode == kCompressing && buffer == nullptr) {
        m_stream.next_in = Z_NULL;
        m_stream.avail_in = 0;
        m_finish = true;
        return;
    }
    m_stream.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    m_stream.avail_in = buffer != nullptr ? size : 0;
}

uint32_t ZlibCodec::GetInputAvailable() const
{
    return m_stream.avail_in;
}

bool ZlibCodec::Process(uint32_t* produced, uint32_t* consumed, uint64_t* totalProduced, uint64_t* totalConsumed)
{
    // zlib counts these fields down, so 4096 before and 1000 after means 3096 bytes in this call.
    const uInt outBefore = m_stream.avail_out;
    const uInt inBefore = m_stream.avail_in;
    int result = Z_STREAM_ERROR;
    if (m_mode == kDecompressing)
        result = inflate(&m_stream, Z_NO_FLUSH);
    else if (m_mode == kCompressing)
        result = deflate(&m_stream, m_finish ? Z_FINISH : Z_NO_FLUSH);
    if (produced != nullptr)
        *produced = outBefore - m_stream.avail_out;
    if (consumed != nullptr)
        *consumed = inBefore - m_stream.avail_in;
    if (totalProduced != nullptr)
        *totalProduced = m_stream.total_out;
    if (totalConsumed != nullptr)
        *totalConsumed = m_stream.total_in;
    // The call that reaches the end of the stream returns false too, as does one made with no job
    // open.
    return result == Z_OK;
}
