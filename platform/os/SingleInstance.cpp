/*
 * Holds a name for one process at a time through an flock on a file, tried once in the constructor
 * without waiting. The lock belongs to the open descriptor, so closing it is the release, and a
 * file left behind blocks nobody.
 */
#include "platform/os/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

bool IsSafeCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.';
}

std::string RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        struct stat info;
        if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
            return runtime;
    }
    return "/tmp";
}

} // namespace

std::string SingleInstance::LockFilePath(const std::string& mutexName)
{
    std::string name = "vr-";
    // Replacing '/' keeps the file directly in the folder. Different names can share a lock: "a b"
    // and "a/b" both give vr-a_b.lock.
    for (char c : mutexName)
        name += IsSafeCharacter(c) ? c : '_';
    return RuntimeFolder() + "/" + name + ".lock";
}

SingleInstance::SingleInstance(const std::string& mutexName)
{
    // An unnamed lock is private to its creator and never exists already.
    if (mutexName.empty())
        return;
    const std::string path = LockFilePath(mutexName);
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and holding the
    // lock on.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_creationError = ERROR_ACCESS_DENIED;
        return;
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        close(fd);
        m_creationError = error == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED;
        return;
    }
    m_fd = fd;
}

SingleInstance::~SingleInstance()
{
    Close();
}

void SingleInstance::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform
