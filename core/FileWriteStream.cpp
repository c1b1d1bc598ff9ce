/*
 * Writes a file through a handle that is -1 while nothing is open. Open closes any earlier file
 * before taking a new handle, Write pushes bytes until all are taken or the file system stops
 * accepting them, and PadToAlignment builds on Tell and Write to fill up with zeros. The
 * destructor closes whatever is still open.
 */
#include "core/FileWriteStream.h"

#include "platform/os/Files.h"

namespace {
// As long as the largest padding piece, so a single Write never reads past its end.
constexpr uint8_t kZeroBlock[FileWriteStream::kPadPieceSize] = {};
} // namespace

FileWriteStream::~FileWriteStream()
{
    Close();
}

bool FileWriteStream::Open(const char* path)
{
    Close();
    m_ownsHandle = true;
    m_lastCount = 0;
    m_handle = platform::Files::OpenWrite(path);
    return m_handle >= 0;
}

void FileWriteStream::Close()
{
    if (m_handle >= 0 && m_ownsHandle)
        platform::Files::GetFileSystem().Close(m_handle);
    m_handle = -1;
}

uint32_t FileWriteStream::Write(const void* buffer, uint32_t count)
{
    uint32_t total = 0;
    if (m_handle >= 0) {
        platform::FileSystem& files = platform::Files::GetFileSystem();
        const auto* in = static_cast<const uint8_t*>(buffer);
        // Continues after a partial write from the first byte not yet taken; zero or an error ends
        // it, leaving a total below count.
        while (total < count) {
            const int64_t put = files.Write(m_handle, in + total, count - total);
            if (put <= 0)
                break;
            total += static_cast<uint32_t>(put);
        }
    }
    m_lastCount = total;
    return total;
}

bool FileWriteStream::Seek(int origin, int64_t offset)
{
    return m_handle >= 0 && platform::Files::Seek(m_handle, origin, offset);
}

uint32_t FileWriteStream::PadToAlignment(uint32_t alignment)
{
    if (alignment == 0)
        return 0;
    const uint32_t position = Tell();
    const uint32_t remainder = position % alignment;
    // At position 20 with alignment 16 the remainder is 4 and the pad 12; at position 32 nothing
    // is added.
    const uint32_t pad = remainder == 0 ? 0 : alignment - remainder;
    uint32_t written = 0;
    while (written < pad) {
        const uint32_t left = pad - written;
        const uint32_t piece = left < kPadPieceSize ? left : kPadPieceSize;
        // Each piece goes through Write, so LastCount afterwards tells the size of the last piece,
        // not of the whole padding.
        const uint32_t put = Write(kZeroBlock, piece);
        if (put == 0)
            break;
        written += put;
    }
    return written;
}

uint32_t FileWriteStream::Tell() const
{
    // The all-ones value marks a closed stream, since the unsigned result has no room for -1.
    if (m_handle < 0)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(platform::Files::GetFileSystem().Seek(m_handle, kSeekCurrent, 0));
}
