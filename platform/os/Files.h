#pragma once

#include "platform/os/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// File error numbers, as the Win32 error codes the engine tests for.
enum FileError : uint32_t {
    kFileErrorNone = 0,
    kFileErrorFileNotFound = 2,
    kFileErrorPathNotFound = 3,
    kFileErrorTooManyOpenFiles = 4,
    kFileErrorAccessDenied = 5,
    kFileErrorInvalidHandle = 6,
    kFileErrorOutOfMemory = 8,
    kFileErrorWriteProtect = 19,
    kFileErrorSharingViolation = 32,
    kFileErrorFileExists = 80,
    kFileErrorInvalidParameter = 87,
    kFileErrorDiskFull = 112,
    kFileErrorInvalidName = 123,
    kFileErrorDirectoryNotEmpty = 145,
    kFileErrorAlreadyExists = 183,
    kFileErrorFilenameTooLong = 206,
    kFileErrorIoDevice = 1117,
    kFileErrorDeviceNotConnected = 1167,
};

// The one path layer between the engine's file names and the host file system. Names use
// '\' or '/' as separators and are matched case-insensitively, component by component,
// under the root folder. Absolute names and ".." components are refused, so no name leads
// outside the root. Files themselves are opened, read and written through the installed
// FileSystem. Failures set the calling thread's last error.
class Files {
public:
    // One piece of the bytes ReplaceFile writes.
    struct Bytes
    {
        const void* m_data;
        size_t m_size;
    };

    enum class Resolve {
        // Every component must exist.
        Existing,
        // Every folder must exist; the last component may be new.
        Create,
    };

    // Sets the root folder; null or empty restores the folder the process started in.
    static void SetRoot(const char* hostFolder);
    static std::string GetRoot();

    // The host path of a name under the root; false with the error set when it has none.
    static bool ResolvePath(const char* name, Resolve mode, std::string& hostPath);

    // Installs the file system every file goes through (null: the host's) and returns the
    // one installed before. Change it only while no file is open.
    static FileSystem* SetFileSystem(FileSystem* system);
    static FileSystem& GetFileSystem();

    // Opens an existing regular file for reading. Returns a file descriptor, or -1 with the
    // error set (a folder, FIFO or device gives access denied).
    static int OpenRead(const char* name);
    // Creates a file for writing, replacing an existing one. Returns a descriptor or -1.
    static int OpenWrite(const char* name);

    // Moves a descriptor's file pointer by offset from origin (0 the start, 1 the current
    // position, 2 the end); false with the error set for another origin or a system error.
    static bool Seek(int fd, int origin, int64_t offset);

    // Writes a whole file so that a failure at any point leaves the old one as it was: the
    // bytes go to "<name>.tmp" beside it, are flushed to the disk, and that file is then
    // renamed over the name. False with the error set; the temporary file is removed.
    static bool SaveFile(const char* name, const void* data, size_t size);
    // Writes the pieces as the whole file at a host path (created or emptied) and flushes it
    // to the disk; false with the error set (a write that takes nothing is a full disk).
    static bool WriteWholeFile(const char* hostPath, const Bytes* pieces, size_t count);
    // The same on host paths, with the temporary path given: no allocation, so a crash
    // handler may call it.
    static bool ReplaceFile(const char* hostPath, const char* temporaryHostPath, const Bytes* pieces, size_t count);

    // Makes a host folder and its missing parents through the installed file system; an
    // existing folder is fine. False with the error set.
    static bool MakeFolders(const std::string& hostPath);

    // The calling thread's last file error.
    static uint32_t GetLastError();
    static void SetLastError(uint32_t error);
    // The file error for an errno value.
    static uint32_t ErrorFromErrno(int error);
    // A few words for a file error, for a diagnostic line.
    static const char* DescribeError(uint32_t error);
};

} // namespace platform
