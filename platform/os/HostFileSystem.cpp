/*
 * Carries out the FileSystem operations with POSIX calls and hands out one shared object for them.
 * Open yields a plain descriptor, which the reading, writing, seeking and flushing calls take
 * until Close; the object itself keeps no state between calls. A failing system call has its errno
 * turned into the thread's last file error before -1 or false is returned. Opens, reads, writes
 * and flushes interrupted by a signal are started again, so callers do not see EINTR from them.
 */
#include "platform/os/FileSystem.h"
#include "platform/os/Files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// The error of errno as the last file error; -1 (or false) for the caller to return.
int64_t HostFileSystemFail()
{
    // errno must still be that of the failed call, so nothing that could change it may run in
    // between.
    Files::SetLastError(Files::ErrorFromErrno(errno));
    return -1;
}

// The form for methods that return bool, made to follow a test as in "call == 0 || Refuse()".
bool Refuse()
{
    HostFileSystemFail();
    return false;
}

class HostFiles final : public FileSystem {
public:
    // Returns a descriptor in blocking mode on a regular file, emptied when opened for writing, or
    // -1 with the error set and nothing left open.
    int Open(const char* hostPath, Access access) override
    {
        // Non-blocking, so a FIFO without a writer (or a device) cannot hold the caller in
        // open; what is not a regular file is refused once it is open.
        const int flags = (access == Access::Read ? O_RDONLY : O_WRONLY | O_CREAT) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        int fd;
        do {
            fd = open(hostPath, flags, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return static_cast<int>(HostFileSystemFail());
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            Files::SetLastError(kFileErrorAccessDenied);
            return -1;
        }
        const int status = fcntl(fd, F_GETFL);
        // The file is emptied here and not by O_TRUNC in the open, so that it happens after the
        // check for a regular file. O_NONBLOCK served the open alone and is taken off again.
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
            (access == Access::Write && ftruncate(fd, 0) != 0)) {
            // The error is recorded before close, which may overwrite errno.
            HostFileSystemFail();
            close(fd);
            return -1;
        }
        // Only a hint to read ahead; its result is ignored because reading works without it.
        if (access == Access::Read)
            posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return fd;
    }

    // May return fewer bytes than asked, and 0 at the end of the file.
    int64_t Read(int fd, void* buffer, size_t count) override
    {
        for (;;) {
            const ssize_t got = read(fd, buffer, count);
            if (got >= 0)
                return got;
            if (errno != EINTR)
                return HostFileSystemFail();
        }
    }

    int64_t Write(int fd, const void* buffer, size_t count) override
    {
        for (;;) {
            const ssize_t put = write(fd, buffer, count);
            // A short count is passed on as it is; the caller has to offer the rest again, as
            // WriteAndClose does.
            if (put >= 0)
                return put;
            if (errno != EINTR)
                return HostFileSystemFail();
        }
    }

    int64_t Seek(int fd, int origin, int64_t offset) override
    {
        static constexpr int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
        // Checked before origin is used as an index into the table above.
        if (origin < SeekBegin || origin > SeekEnd) {
            Files::SetLastError(kFileErrorInvalidParameter);
            return -1;
        }
        const off_t position = lseek(fd, offset, kWhence[origin]);
        // A success gives the new position from the start of the file, not just zero.
        return position < 0 ? HostFileSystemFail() : position;
    }

    int64_t Size(int fd) override
    {
        struct stat info;
        return fstat(fd, &info) != 0 ? HostFileSystemFail() : info.st_size;
    }

    // ReplaceFile relies on this between its last write and the rename.
    bool Sync(int fd) override
    {
        int result;
        do {
            result = fsync(fd);
        } while (result != 0 && errno == EINTR);
        return result == 0 || Refuse();
    }

    void Close(int fd) override { close(fd); }

    bool Rename(const char* fromHostPath, const char* toHostPath) override
    {
        return rename(fromHostPath, toHostPath) == 0 || Refuse();
    }

    bool Remove(const char* hostPath) override { return unlink(hostPath) == 0 || Refuse(); }

    bool CreateFolder(const char* hostPath) override
    {
        // Tries to create first and looks afterwards, so a folder that another process makes at
        // the same moment still counts as success. Mode 0700 gives access to the owner alone.
        if (mkdir(hostPath, 0700) == 0)
            return true;
        if (errno != EEXIST)
            return Refuse();
        // EEXIST is also given for a plain file of that name, so the kind has to be checked. A
        // link to a folder passes, because stat follows it.
        struct stat info;
        if (stat(hostPath, &info) == 0 && S_ISDIR(info.st_mode))
            return true;
        Files::SetLastError(kFileErrorAlreadyExists);
        return false;
    }

    // Flushes the folder's own entries, such as a name just created or renamed in it; fsync on a
    // file does not have to cover its name.
    bool SyncFolder(const char* hostPath) override
    {
        int fd;
        do {
            fd = open(hostPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return Refuse();
        // Sync has already stored its error with Files, so the close that follows cannot disturb
        // it.
        const bool synced = Sync(fd);
        close(fd);
        return synced;
    }

    bool RemoveFolder(const char* hostPath) override { return rmdir(hostPath) == 0 || Refuse(); }

    int64_t GetFreeBytes(const char* hostPath) override
    {
        struct statvfs info;
        if (statvfs(hostPath, &info) != 0)
            return HostFileSystemFail();
        // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of
        // 4096 give 4096000 bytes. Both are widened first so the product is made in 64 bits.
        return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
    }

    bool GetLastWriteTime(const char* hostPath, uint64_t& ticks) override
    {
        // Seconds from 1601-01-01 to 1970-01-01.
        constexpr uint64_t EpochDifference = 11644473600ull;
        struct stat info;
        if (stat(hostPath, &info) != 0)
            return Refuse();
        // Ticks are 100 ns long, so a second holds 10000000 and nanoseconds are divided by 100.
        // One second and 500 ns after the start of 1970 gives 11644473601 * 10000000 + 5 =
        // 116444736010000005.
        ticks = (static_cast<uint64_t>(info.st_mtim.tv_sec) + EpochDifference) * 10000000ull +
            static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
        return true;
    }
};

// constinit has it initialised at compile time, so static constructors in other files can already
// use it.
constinit HostFiles g_host;

} // namespace

FileSystem& HostFileSystem()
{
    return g_host;
}

} // namespace platform
