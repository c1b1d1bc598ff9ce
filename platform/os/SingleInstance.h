#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Last error of creation when another live process already holds the name.
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
// Last error of creation when the lock could not be made at all.
constexpr uint32_t ERROR_ACCESS_DENIED = 5;

// A named, process-wide lock in place of a named mutex: an flock'd file named after
// the name (characters other than letters, digits, '-', '_' and '.' become '_'),
// in XDG_RUNTIME_DIR or else /tmp. The first creator holds it until Close, its
// destruction or its process's death; a later creator holds nothing and reads
// ERROR_ALREADY_EXISTS from GetCreationError. An empty name locks nothing.
class SingleInstance {
public:
    explicit SingleInstance(const std::string& mutexName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // 0 when this object holds the lock, ERROR_ALREADY_EXISTS when another holder
    // exists, ERROR_ACCESS_DENIED when the lock file could not be opened.
    uint32_t GetCreationError() const { return m_creationError; }
    bool IsHeld() const { return m_fd >= 0; }
    // Releases the lock (the file stays); safe to call twice.
    void Close();

    // The lock file used for a name.
    static std::string LockFilePath(const std::string& mutexName);

private:
    int m_fd = -1;
    uint32_t m_creationError = 0;
};

} // namespace platform
