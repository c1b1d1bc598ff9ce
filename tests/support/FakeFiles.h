#pragma once

#include "platform/os/FileSystem.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A file system for tests, installed while it lives: every call goes on to the host's, except
// those it is told to fail the way a missing file, a refused access, a full disk, a short
// write, a failed fsync (of a file or a folder), a failed rename, a folder that cannot be
// made or removed, a free-space or last-write-time query would. A pathEnd of "" matches
// every path. Files and folders are matched by the end of their host path. It must outlive every thread that uses it.
class FakeFiles final : public platform::FileSystem {
public:
    enum class Operation {
        Open,
        Read,
        Write,
        Sync,
        Rename,
        Remove,
        CreateFolder,
        SyncFolder,
        RemoveFolder,
        GetFreeBytes,
        GetLastWriteTime,
    };

    FakeFiles();
    ~FakeFiles() override;
    FakeFiles(const FakeFiles&) = delete;
    FakeFiles& operator=(const FakeFiles&) = delete;

    // Calls of the operation on matching files fail with the error (for Rename, the file
    // renamed from). Reads and writes let the first afterBytes of each open file through,
    // the call that reaches them returning the part that fits.
    void Fail(Operation operation, const std::string& pathEnd, uint32_t error, uint64_t afterBytes = 0);
    // Writes to matching files take at most bytes per call: short, yet successful.
    void LimitWrites(const std::string& pathEnd, size_t bytes);
    // Free-space queries of matching paths answer bytes.
    void SetFreeBytes(const std::string& pathEnd, int64_t bytes);
    // Opens of matching files wait until ReleaseOpens.
    void HoldOpens(const std::string& pathEnd);
    void ReleaseOpens();
    // Whether an open is waiting now.
    bool IsHoldingAnOpen() const;
    // Forgets every fault and the calls seen.
    void Clear();

    // "Open <file>", "Sync <file>", "Close <file>", "Rename <file> <file>", "Remove <file>",
    // "CreateFolder <folder>", "SyncFolder <folder>", "RemoveFolder <folder>", with the last component of each path,
    // failed calls included, in order.
    std::vector<std::string> GetCalls() const;

    int Open(const char* hostPath, Access access) override;
    int64_t Read(int fd, void* buffer, size_t count) override;
    int64_t Write(int fd, const void* buffer, size_t count) override;
    int64_t Seek(int fd, int origin, int64_t offset) override;
    int64_t Size(int fd) override;
    bool Sync(int fd) override;
    void Close(int fd) override;
    bool Rename(const char* fromHostPath, const char* toHostPath) override;
    bool Remove(const char* hostPath) override;
    bool CreateFolder(const char* hostPath) override;
    bool SyncFolder(const char* hostPath) override;
    bool RemoveFolder(const char* hostPath) override;
    int64_t GetFreeBytes(const char* hostPath) override;
    bool GetLastWriteTime(const char* hostPath, uint64_t& ticks) override;

private:
    struct Fault
    {
        Operation operation;
        std::string pathEnd;
        uint32_t error;
        uint64_t afterBytes;
    };
    struct OpenFile
    {
        std::string path;
        uint64_t bytesRead = 0;
        uint64_t bytesWritten = 0;
    };

    // The fault of the operation for the path, or null. Caller holds the lock.
    const Fault* FindFault(Operation operation, const std::string& path) const;
    // Bytes of a read or write that may pass (count when there is no fault); -1 with the
    // error set when none may.
    int64_t Allowance(Operation operation, const OpenFile& file, uint64_t done, size_t count) const;
    void Record(const std::string& call);
    // Records the call; false with the error set when the operation fails for the path.
    bool Faulted(Operation operation, const std::string& call, const std::string& path);

    platform::FileSystem& m_host;
    platform::FileSystem* m_previous;
    mutable std::mutex m_lock;
    std::condition_variable m_released;
    std::vector<Fault> m_faults;
    std::vector<std::pair<std::string, size_t>> m_writeLimits;
    std::vector<std::pair<std::string, int64_t>> m_freeBytes;
    std::vector<std::string> m_held;
    int m_waiting = 0;
    std::map<int, OpenFile> m_files;
    std::vector<std::string> m_calls;
};
