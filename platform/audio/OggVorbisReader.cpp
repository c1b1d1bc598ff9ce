/*
 * Decodes one Ogg Vorbis stream, held in a byte window of a file, to 16-bit PCM. Opening runs in
 * two passes over the window: the header packets are parsed and checked with libogg first, then
 * the window is rewound and handed to vorbisfile. From then on vorbisfile pulls its bytes through
 * the callbacks, which pass the reader itself as their source and so come back to its window
 * methods. These share one position, relative to the window's start, that must stay in step with
 * the descriptor's own offset.
 */
#include "platform/audio/OggVorbisReader.h"

#include "platform/audio/VorbisSetup.h"
#include "platform/os/Files.h"

// The header's own static callback tables are not used.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <new>

// Defined here, so the class's header needs only the forward declaration and no vorbisfile types.
struct OggVorbisReader::Decoder
{
    OggVorbis_File m_file{};
};

namespace {

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    if (size == 0)
        return 0;
    // Whole items, as fread counts them; a zero size has returned above, before this division.
    return static_cast<OggVorbisReader*>(source)->ReadWindow(buffer, size * count) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    return static_cast<OggVorbisReader*>(source)->SeekWindow(offset, whence) ? 0 : -1;
}

long TellCallback(void* source)
{
    return static_cast<long>(static_cast<OggVorbisReader*>(source)->TellWindow());
}

// The null entry is the close callback: ov_clear leaves the descriptor open, and Close() closes
// it.
constexpr ov_callbacks Callbacks = {&ReadCallback, &SeekCallback, nullptr, &TellCallback};

// The three header packets of the first logical stream come within this many bytes.
constexpr int64_t HeaderSearchBytes = 1 << 20;
constexpr long HeaderReadChunk = 4096;

// Reads the first stream's header packets from the window's start and checks its setup
// packet for what the decoder cannot take (it divides by a codebook's dimensions).
bool CheckHeaderPackets(OggVorbisReader& reader)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream;
    bool streamStarted = false;
    int32_t packets = 0;
    bool result = false;
    bool failed = false;
    while (!failed && packets < 3 && reader.TellWindow() < HeaderSearchBytes) {
        ogg_page page;
        const int got = ogg_sync_pageout(&sync, &page);
        // 0 asks for more bytes; a negative result means bytes were skipped to find a page, and
        // the next call tries again.
        if (got == 0) {
            char* buffer = ogg_sync_buffer(&sync, HeaderReadChunk);
            const size_t read = buffer != nullptr ? reader.ReadWindow(buffer, HeaderReadChunk) : 0;
            if (read == 0)
                break;
            ogg_sync_wrote(&sync, static_cast<long>(read));
            continue;
        }
        if (got < 0)
            continue;
        if (!streamStarted) {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamStarted = true;
        }
        // Pages of other streams interleaved with the first are passed over.
        if (ogg_page_serialno(&page) != stream.serialno || ogg_stream_pagein(&stream, &page) != 0)
            continue;
        ogg_packet packet;
        int out = 0;
        while (packets < 3 && (out = ogg_stream_packetout(&stream, &packet)) != 0) {
            // A gap in the packet sequence: the third packet counted might not be the setup
            // packet.
            if (out < 0) {
                failed = true;
                break;
            }
            if (++packets == 3)
                result = ReadVorbisSetup(packet.packet, static_cast<size_t>(packet.bytes), nullptr);
        }
    }
    // The stream state is uninitialised until a first page has been found.
    if (streamStarted)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return result && !failed;
}

} // namespace

OggVorbisReader::~OggVorbisReader()
{
    Close();
}

void OggVorbisReader::Close()
{
    if (m_decoder != nullptr) {
        // Before the descriptor is closed and while the decoder still exists, since ov_clear works
        // on its state.
        ov_clear(&m_decoder->m_file);
        delete m_decoder;
        m_decoder = nullptr;
    }
    if (m_fd >= 0)
        platform::Files::GetFileSystem().Close(m_fd);
    m_fd = -1;
    m_rate = 0;
    m_channels = 0;
    m_seconds = 0.0;
    m_failed = false;
}

bool OggVorbisReader::Open(const char* path, uint32_t offset, uint32_t length)
{
    Close();
    if (path == nullptr)
        return false;
    m_fd = platform::Files::OpenRead(path);
    if (m_fd < 0)
        return false;
    const int64_t fileSize = platform::Files::GetFileSystem().Size(m_fd);
    // Summed in 64 bits, so a large offset plus length cannot wrap. Offset 100 and length 50 give
    // end 150; a file of 149 bytes is then refused.
    const int64_t end = length != 0 ? int64_t{offset} + length : fileSize;
    if (fileSize < 0 || end > fileSize || end <= int64_t{offset}) {
        Close();
        return false;
    }
    m_start = offset;
    m_size = end - offset;
    m_position = 0;
    if (!SeekWindow(0, SEEK_SET) || !CheckHeaderPackets(*this)) {
        Close();
        return false;
    }
    m_decoder = new (std::nothrow) Decoder();
    // The header check has moved the position, and vorbisfile must start at the first page.
    if (m_decoder == nullptr || !SeekWindow(0, SEEK_SET) ||
        ov_open_callbacks(this, &m_decoder->m_file, nullptr, 0, Callbacks) != 0) {
        // A failed ov_open_callbacks has already cleared its own state, so the decoder goes here
        // and Close() finds none to pass to ov_clear.
        delete m_decoder;
        m_decoder = nullptr;
        Close();
        return false;
    }
    const vorbis_info* info = ov_info(&m_decoder->m_file, -1);
    const double seconds = ov_time_total(&m_decoder->m_file, -1);
    // One logical stream only: the setup of a chained one was not checked.
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0 || !(seconds > 0.0) ||
        ov_streams(&m_decoder->m_file) != 1) {
        Close();
        return false;
    }
    m_rate = static_cast<uint32_t>(info->rate);
    m_channels = static_cast<uint16_t>(info->channels);
    m_seconds = seconds;
    return true;
}

size_t OggVorbisReader::Read(int16_t* out, size_t frames)
{
    if (m_decoder == nullptr || out == nullptr)
        return 0;
    const size_t frameBytes = size_t{m_channels} * sizeof(int16_t);
    size_t done = 0;
    while (done < frames) {
        int section = 0;
        // One call may give fewer frames than asked, hence the loop. The output is little-endian,
        // 2 bytes a sample, signed. In stereo a frame is 4 bytes, so 4096 bytes add 1024 frames.
        const long got = ov_read(&m_decoder->m_file, reinterpret_cast<char*>(out + done * m_channels),
                                 static_cast<int>((frames - done) * frameBytes), 0, 2, 1, &section);
        // A hole is an interruption in the data that decoding can pass, so it does not count as
        // failure.
        if (got == OV_HOLE)
            continue;
        // Stays set until Close(). Frames decoded before the damage are still returned.
        if (got < 0)
            m_failed = true;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got) / frameBytes;
    }
    return done;
}

bool OggVorbisReader::Rewind()
{
    return m_decoder != nullptr && !m_failed && ov_pcm_seek(&m_decoder->m_file, 0) == 0;
}

size_t OggVorbisReader::ReadWindow(void* buffer, size_t bytes)
{
    // Reads stop at the window's end even when the file goes on: with size 100 and position 90, a
    // request for 4096 gets 10.
    const auto left = static_cast<size_t>(std::max<int64_t>(0, m_size - m_position));
    const size_t wanted = std::min(bytes, left);
    size_t done = 0;
    while (done < wanted) {
        const int64_t got =
            platform::Files::GetFileSystem().Read(m_fd, static_cast<char*>(buffer) + done, wanted - done);
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    m_position += static_cast<int64_t>(done);
    return done;
}

bool OggVorbisReader::SeekWindow(int64_t offset, int whence)
{
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target = m_position + offset;
    else if (whence == SEEK_END)
        target = m_size + offset;
    else if (whence != SEEK_SET)
        return false;
    // The end itself is a valid target, which vorbisfile seeks to when it measures the data. With
    // start 100 and size 50, SEEK_END and -10 give target 40, byte 140 of the file.
    if (target < 0 || target > m_size ||
        platform::Files::GetFileSystem().Seek(m_fd, platform::FileSystem::SeekBegin, m_start + target) < 0)
        return false;
    // Moved only once the file's seek has succeeded.
    m_position = target;
    return true;
}
