#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The host file operations under the path layer: every file the engine opens, reads, writes
// or replaces goes through the installed file system (Files::SetFileSystem), so tests can put
// a fault-injecting one in its place. Paths are host paths; descriptors are the host's.
// Each failure sets the calling thread's last file error (Files::GetLastError) to a Win32
// error number. The host's calls are async-signal-safe, since the crash file is written
// through them from a signal handler.
class FileSystem {
public:
    enum class Access {
        Read,
        // Creates the file or empties an existing one.
        Write,
    };
    // Origins of Seek.
    static constexpr int SeekBegin = 0;
    static constexpr int SeekCurrent = 1;
    static constexpr int SeekEnd = 2;

    virtual ~FileSystem() = default;

    // Opens a regular file; a folder, FIFO, device or socket is refused with access denied,
    // without waiting for another side to open it. A descriptor, or -1.
    virtual int Open(const char* hostPath, Access access) = 0;
    // Up to count bytes; 0 at the end, -1 on an error. A short count is not an error.
    virtual int64_t Read(int fd, void* buffer, size_t count) = 0;
    // Up to count bytes; -1 on an error. A short count is not an error: write the rest again.
    virtual int64_t Write(int fd, const void* buffer, size_t count) = 0;
    // The new position, or -1 for another origin or a host error.
    virtual int64_t Seek(int fd, int origin, int64_t offset) = 0;
    // The file's size, or -1.
    virtual int64_t Size(int fd) = 0;
    // Flushes the file's bytes to the disk.
    virtual bool Sync(int fd) = 0;
    virtual void Close(int fd) = 0;
    // Moves a file over another in one step, replacing it.
    virtual bool Rename(const char* fromHostPath, const char* toHostPath) = 0;
    virtual bool Remove(const char* hostPath) = 0;
    // Makes one folder (its parent must exist); a folder already there is success. A file or
    // other non-folder in the way gives already exists.
    virtual bool CreateFolder(const char* hostPath) = 0;
    // Flushes a folder's entries to the disk, so that a rename into it survives a crash.
    virtual bool SyncFolder(const char* hostPath) = 0;
    // Removes an empty folder; a missing one gives file not found.
    virtual bool RemoveFolder(const char* hostPath) = 0;
    // The bytes an unprivileged user may still write on the file system holding the path;
    // -1 on an error.
    virtual int64_t GetFreeBytes(const char* hostPath) = 0;
    // The last-write time of a file or folder in 100 ns ticks since 1601-01-01 UTC (the
    // Win32 file time); false with the error set (file not found when it is missing).
    virtual bool GetLastWriteTime(const char* hostPath, uint64_t& ticks) = 0;
};

// The host's file system (POSIX calls); the one installed unless a test replaces it.
FileSystem& HostFileSystem();

} // namespace platform
