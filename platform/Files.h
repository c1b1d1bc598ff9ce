#pragma once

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
};

// The one path layer between the engine's file names and the host file system. Names use
// '\' or '/' as separators and are matched case-insensitively, component by component,
// under the root folder. Absolute names and ".." components are refused, so no name leads
// outside the root. Failures set the calling thread's last error.
class Files {
public:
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

    // Opens an existing file for reading with a sequential-access hint. Returns a file
    // descriptor, or -1 with the error set (a folder gives access denied).
    static int OpenRead(const char* name);
    // Creates a file for writing, replacing an existing one. Returns a descriptor or -1.
    static int OpenWrite(const char* name);

    // Moves a descriptor's file pointer by offset from origin (0 the start, 1 the current
    // position, 2 the end); false with the error set for another origin or a system error.
    static bool Seek(int fd, int origin, int64_t offset);

    // The calling thread's last file error.
    static uint32_t GetLastError();
    static void SetLastError(uint32_t error);
    // The file error for an errno value.
    static uint32_t ErrorFromErrno(int error);
};

} // namespace platform
