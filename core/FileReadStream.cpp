/*
 * Reads a file through a handle that is -1 while nothing is open, which each operation checks
 * before touching the file system. Open converts the path and takes the handle; Read, Skip and
 * Seek then move the position, which the file system keeps and Tell asks for. Close gives the
 * handle back and is also run by the destructor and by a repeated Open, so one object can serve
 * several files in turn.
 */
#include "core/FileReadStream.h"

#include "platform/os/Files.h"

#include <cstring>

namespace {
// Copies the path with every '/' made '\', at most size - 1 characters, always terminated.
// Returns false when the path did not fit.
bool CopyPathWithBackslashes(char* destination, const char* source, size_t size)
{
    // Needs a size of at least 1, since the terminator is always written. With size 4, "a/bc" is
    // cut to "a\b" and the result is false, because source[3] is still 'c'.
    size_t i = 0;
    for (; i + 1 < size && source[i] != '\0'; ++i)
        destination[i] = source[i] == '/' ? '\\' : source[i];
    destination[i] = '\0';
    return source[i] == '\0';
}
} // namespace

FileReadStream::~FileReadStream()
{
    Close();
}

bool FileReadStream::Open(const char* path)
{
    // Must come before m_ownsHandle is set, as Close uses the old value to decide about the old
    // handle.
    Close();
    m_ownsHandle = true;
    m_lastCount = 0;
    if (path == nullptr) {
        platform::Files::SetLastError(platform::kFileErrorPathNotFound);
        return false;
    }
    char copy[kMaxPath + 1];
    // A cut path would name some other file.
    if (!CopyPathWithBackslashes(copy, path, sizeof(copy))) {
        platform::Files::SetLastError(platform::kFileErrorFilenameTooLong);
        return false;
    }
    m_handle = platform::Files::OpenRead(copy);
    return m_handle >= 0;
}

void FileReadStream::Close()
{
    if (m_handle >= 0 && m_ownsHandle)
        platform::Files::GetFileSystem().Close(m_handle);
    m_handle = -1;
}

uint32_t FileReadStream::Read(void* buffer, uint32_t count)
{
    uint32_t total = 0;
    if (m_handle >= 0) {
        platform::FileSystem& files = platform::Files::GetFileSystem();
        auto* out = static_cast<uint8_t*>(buffer);
        // One call may deliver less than asked, so 100 bytes can arrive as 60 and then 40. End of
        // file and an error both end the loop; the caller sees just a short count.
        while (total < count) {
            const int64_t got = files.Read(m_handle, out + total, count - total);
            if (got <= 0)
                break;
            total += static_cast<uint32_t>(got);
        }
    }
    m_lastCount = total;
    return total;
}

bool FileReadStream::Skip(int64_t count)
{
    return Seek(kSeekCurrent, count);
}

bool FileReadStream::Seek(int origin, int64_t offset)
{
    return m_handle >= 0 && platform::Files::Seek(m_handle, origin, offset);
}

int64_t FileReadStream::Tell() const
{
    if (m_handle < 0)
        return -1;
    return platform::Files::GetFileSystem().Seek(m_handle, kSeekCurrent, 0);
}

int64_t FileReadStream::Size() const
{
    if (m_handle < 0)
        return 0;
    const int64_t size = platform::Files::GetFileSystem().Size(m_handle);
    // A negative result from the file system is reported as an empty file.
    return size > 0 ? size : 0;
}
