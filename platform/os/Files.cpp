/*
 * Turns names written with either slash and in any ASCII case into host paths under one root
 * folder, and opens, writes and replaces files through the installed FileSystem. Calls that take a
 * name go through ResolvePath: SplitName checks and cuts the name, then FindEntry matches one
 * component at a time against the real folder. WriteWholeFile, ReplaceFile and MakeFolders take
 * host paths and skip that step. The root sits behind a mutex, the installed file system is an
 * atomic pointer, and the error number is kept per thread, so a failure must be read on the thread
 * that met it.
 */
#include "platform/os/Files.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Success does not reset this, so the value means something only right after a call has reported
// failure.
thread_local uint32_t t_LastError = kFileErrorNone;
// Null stands for the host's file system; GetFileSystem makes that choice at each call.
std::atomic<FileSystem*> g_fileSystem{nullptr};

// A function-local static is built on first use, so the root can be set even from another file's
// static initialiser.
std::mutex& RootLock()
{
    static std::mutex lock;
    return lock;
}

std::string& RootFolder()
{
    static std::string root;
    return root;
}

// The working folder is read once, on the first call, and kept, so a later chdir does not move the
// root.
std::string StartFolder()
{
    static const std::string folder = [] {
        std::vector<char> buffer(4096);
        if (getcwd(buffer.data(), buffer.size()) == nullptr)
            return std::string(".");
        return std::string(buffer.data());
    }();
    return folder;
}

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(uint32_t error)
{
    t_LastError = error;
    return false;
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Finds the entry of folder whose name equals component without regard to ASCII case. An
// exact match wins; among several others the byte-wise smallest, so the choice is stable.
// Returns 1 found, 0 absent, -1 when the folder cannot be read (error set).
int FindEntry(const std::string& folder, const std::string& component, std::string& entry)
{
    struct stat info;
    // The exact spelling is tried first, which spares reading the whole folder. lstat looks at the
    // entry itself, so a link whose target is gone still counts as present.
    if (lstat((folder + "/" + component).c_str(), &info) == 0) {
        entry = component;
        return 1;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        // Here ENOENT means that the folder itself is missing, while ErrorFromErrno would report
        // it as a missing file.
        t_LastError = errno == ENOENT || errno == ENOTDIR ? kFileErrorPathNotFound : Files::ErrorFromErrno(errno);
        return -1;
    }
    bool found = false;
    while (const dirent* item = readdir(dir)) {
        if (strcasecmp(item->d_name, component.c_str()) != 0)
            continue;
        // readdir gives no fixed order, hence the comparison. With "Save.dat" and "SAVE.dat" on
        // disk and "save.dat" asked for, "SAVE.dat" wins because 'A' sorts before 'a'. Until found
        // is set, entry holds nothing worth comparing.
        if (!found || std::strcmp(item->d_name, entry.c_str()) < 0)
            entry = item->d_name;
        found = true;
    }
    closedir(dir);
    return found ? 1 : 0;
}

// Cuts a name into its components, dropping empty ones and ".": "Data\.\Maps//a.map" gives "Data",
// "Maps", "a.map". A ".." is refused rather than folded, even where it would stay inside, as in
// "a/../b". After a failure components may hold the parts read so far.
bool SplitName(const char* name, std::vector<std::string>& components)
{
    if (name == nullptr || name[0] == '\0')
        return Fail(kFileErrorPathNotFound);
    std::string text(name);
    // Done before the checks below, so that a leading '\' counts as absolute and a ".." between
    // backslashes is seen as a component.
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    // Absolute names, drive letters and stream names have no place under the root.
    if (text[0] == '/' || text.find(':') != std::string::npos)
        return Fail(kFileErrorAccessDenied);
    size_t start = 0;
    // With "a/" start reaches 2, the length, and one more round yields an empty component, which
    // is dropped. The step past the end then makes start 3 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string component = text.substr(start, end - start);
        if (component == "..")
            return Fail(kFileErrorAccessDenied);
        if (!component.empty() && component != ".")
            components.push_back(std::move(component));
        start = end + 1;
    }
    // A name such as "." or "./" leaves nothing, so the root itself cannot be named.
    if (components.empty())
        return Fail(kFileErrorPathNotFound);
    return true;
}

} // namespace

void Files::SetRoot(const char* hostFolder)
{
    std::lock_guard<std::mutex> guard(RootLock());
    RootFolder() = hostFolder != nullptr ? hostFolder : "";
}

std::string Files::GetRoot()
{
    std::lock_guard<std::mutex> guard(RootLock());
    // The result is a copy made while the lock is held, so a later SetRoot cannot change it under
    // the caller.
    return RootFolder().empty() ? StartFolder() : RootFolder();
}

// Builds the path from the spelling found on disk. With root "/game" and a folder "Data" in it,
// "DATA\new.sav" becomes "/game/Data/new.sav" under Create, and fails with file not found under
// Existing if no such file is there. hostPath is written only on success.
bool Files::ResolvePath(const char* name, Resolve mode, std::string& hostPath)
{
    std::vector<std::string> components;
    if (!SplitName(name, components))
        return false;
    std::string path = GetRoot();
    for (size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        std::string entry;
        const int found = FindEntry(path, components[i], entry);
        if (found < 0)
            return false;
        // A missing folder is an error in both modes; just the last component may be absent, and
        // it then keeps the caller's spelling.
        if (found == 0) {
            if (!last)
                return Fail(kFileErrorPathNotFound);
            if (mode == Resolve::Existing)
                return Fail(kFileErrorFileNotFound);
            entry = components[i];
        }
        path += "/";
        path += entry;
        // A plain file in the middle of a path is reported here as a missing folder. The last
        // component is not checked, so a folder can be returned as the result; HostFiles::Open is
        // what refuses it.
        if (!last && !IsDirectory(path))
            return Fail(kFileErrorPathNotFound);
    }
    hostPath = std::move(path);
    return true;
}

FileSystem* Files::SetFileSystem(FileSystem* system)
{
    // Swaps in one atomic step. The result is null when the host's was in use, and passing that
    // null back restores it.
    return g_fileSystem.exchange(system);
}

FileSystem& Files::GetFileSystem()
{
    // Loaded once, so the pointer tested is the pointer used even if another thread installs a new
    // one.
    FileSystem* system = g_fileSystem.load();
    return system != nullptr ? *system : HostFileSystem();
}

int Files::OpenRead(const char* name)
{
    std::string path;
    if (!ResolvePath(name, Resolve::Existing, path))
        return -1;
    return GetFileSystem().Open(path.c_str(), FileSystem::Access::Read);
}

int Files::OpenWrite(const char* name)
{
    std::string path;
    if (!ResolvePath(name, Resolve::Create, path))
        return -1;
    return GetFileSystem().Open(path.c_str(), FileSystem::Access::Write);
}

bool Files::Seek(int fd, int origin, int64_t offset)
{
    return GetFileSystem().Seek(fd, origin, offset) >= 0;
}

bool Files::SaveFile(const char* name, const void* data, size_t size)
{
    std::string path;
    if (!ResolvePath(name, Resolve::Create, path))
        return false;
    // The suffix goes on the resolved path, which keeps both files in one folder: a rename cannot
    // cross file systems.
    const std::string temporary = path + ".tmp";
    const Bytes bytes = {data, size};
    return ReplaceFile(path.c_str(), temporary.c_str(), &bytes, 1);
}

namespace {

// Writes the pieces to an open descriptor, flushes and closes it; false with the error set.
bool WriteAndClose(FileSystem& system, int fd, const Files::Bytes* pieces, size_t count)
{
    // Once this turns false both loops stop, so nothing is written after a failure. A count of 0
    // or pieces of size 0 give an empty file that is still flushed.
    bool written = true;
    for (size_t i = 0; written && i < count; ++i) {
        const auto* data = static_cast<const uint8_t*>(pieces[i].m_data);
        size_t left = pieces[i].m_size;
        while (written && left > 0) {
            // A write may take less than asked: of 10 bytes it may take 4, and the next round
            // offers the remaining 6 from data + 4. For a negative result the error is the one the
            // file system has set.
            const int64_t put = system.Write(fd, data, left);
            // A write that takes nothing would never end.
            if (put == 0)
                t_LastError = kFileErrorDiskFull;
            written = put > 0;
            if (written) {
                data += put;
                left -= static_cast<size_t>(put);
            }
        }
    }
    written = written && system.Sync(fd);
    // Close may change the last error, so the value from the write or flush is kept across it.
    const uint32_t error = t_LastError;
    system.Close(fd);
    t_LastError = error;
    return written;
}

} // namespace

bool Files::WriteWholeFile(const char* hostPath, const Bytes* pieces, size_t count)
{
    // One reference serves the open, the writes and the close, so the descriptor goes back to the
    // file system that issued it.
    FileSystem& system = GetFileSystem();
    const int fd = system.Open(hostPath, FileSystem::Access::Write);
    return fd >= 0 && WriteAndClose(system, fd, pieces, count);
}

bool Files::ReplaceFile(const char* hostPath, const char* temporaryHostPath, const Bytes* pieces, size_t count)
{
    FileSystem& system = GetFileSystem();
    const int fd = system.Open(temporaryHostPath, FileSystem::Access::Write);
    if (fd < 0)
        return false;
    // The rename comes after the flush and the close have been done, so the final name does not
    // come to stand for half-written data.
    if (WriteAndClose(system, fd, pieces, count) && system.Rename(temporaryHostPath, hostPath))
        return true;
    // The first failure is the one reported.
    const uint32_t error = t_LastError;
    system.Remove(temporaryHostPath);
    t_LastError = error;
    return false;
}

// Makes the parents before the children, since a folder cannot be made in a missing one.
bool Files::MakeFolders(const std::string& hostPath)
{
    if (hostPath.empty()) {
        t_LastError = kFileErrorInvalidName;
        return false;
    }
    FileSystem& system = GetFileSystem();
    // Each prefix ending before a '/' in turn, then the whole path.
    for (size_t at = hostPath.find('/', 1);; at = hostPath.find('/', at + 1)) {
        // For "/a/b" the search from index 1 skips the leading slash and gives "/a", then the
        // whole path. A prefix that ends in '/' comes from a doubled or trailing slash and is
        // passed over, as its folder was made a round earlier. At npos substr takes the whole
        // string.
        const std::string prefix = hostPath.substr(0, at);
        if (!prefix.empty() && prefix.back() != '/' && !system.CreateFolder(prefix.c_str()))
            return false;
        if (at == std::string::npos)
            return true;
    }
}

uint32_t Files::GetLastError()
{
    return t_LastError;
}

void Files::SetLastError(uint32_t error)
{
    t_LastError = error;
}

// Returns string literals, so the caller frees nothing and may keep the pointer.
const char* Files::DescribeError(uint32_t error)
{
    switch (error) {
    case kFileErrorFileNotFound:
        return "file not found";
    case kFileErrorPathNotFound:
        return "folder not found";
    case kFileErrorAccessDenied:
        return "access denied";
    case kFileErrorTooManyOpenFiles:
        return "too many open files";
    case kFileErrorInvalidName:
        return "not a valid file name";
    case kFileErrorDiskFull:
        return "disk full";
    case kFileErrorAlreadyExists:
        return "a file is in the way";
    case kFileErrorWriteProtect:
        return "read-only file system";
    case kFileErrorFilenameTooLong:
        return "name too long";
    case kFileErrorDirectoryNotEmpty:
        return "folder not empty";
    case kFileErrorDeviceNotConnected:
        return "device not connected";
    default:
        // Codes without a case of their own, such as a sharing violation or an invalid handle, end
        // here too.
        return "input or output error";
    }
}

// Several errno values share one result, so the mapping cannot be turned back. Pass errno before
// another call can change it.
uint32_t Files::ErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return kFileErrorNone;
    case ENOENT:
        // ENOENT does not tell a missing file from a missing folder on the way; FindEntry settles
        // that for itself.
        return kFileErrorFileNotFound;
    case ENOTDIR:
        return kFileErrorPathNotFound;
    case EACCES:
    case EPERM:
    // EISDIR comes from opening a folder for writing and ENXIO from opening a FIFO for writing
    // that has no reader. Both get the error that Open gives for anything but a regular file.
    case EISDIR:
    case ENXIO:
        return kFileErrorAccessDenied;
    case EROFS:
        return kFileErrorWriteProtect;
    case EMFILE:
    case ENFILE:
        return kFileErrorTooManyOpenFiles;
    case EBADF:
        return kFileErrorInvalidHandle;
    case ENOMEM:
        return kFileErrorOutOfMemory;
    case EBUSY:
    case ETXTBSY:
        return kFileErrorSharingViolation;
    case EEXIST:
        return kFileErrorAlreadyExists;
    case EIO:
        return kFileErrorIoDevice;
    case ENODEV:
        return kFileErrorDeviceNotConnected;
    case ENOSPC:
    case EDQUOT:
        return kFileErrorDiskFull;
    case ENAMETOOLONG:
        return kFileErrorFilenameTooLong;
    case ENOTEMPTY:
        return kFileErrorDirectoryNotEmpty;
    default:
        return kFileErrorInvalidParameter;
    }
}

} // namespace platform
