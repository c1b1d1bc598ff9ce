/*
 * Stands between the platform file layer and the host file system, failing, shortening or delaying
 * chosen calls and passing on the rest. Tests fill the rule lists, and each operation that can
 * fail looks for a matching fault before it reaches the host. Open ties a descriptor to its path
 * and byte counts, which Read, Write and Sync use until Close drops them. One mutex guards the
 * rules, counts and call log; it is let go around host opens, reads and writes, and while an open
 * is held.
 */
#include "support/FakeFiles.h"

#include "platform/os/Files.h"

#include <algorithm>

namespace {

// A plain text suffix, not a whole path component: "a.txt" also matches "data.txt". The size test
// comes first so the unsigned subtraction cannot wrap.
bool EndsWith(const std::string& path, const std::string& end)
{
    return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
}

std::string LastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Calls are forwarded to the host file system itself, not to the one replaced here, so nested
// fakes do not apply each other's rules.
FakeFiles::FakeFiles() : m_host(platform::HostFileSystem()), m_previous(platform::Files::SetFileSystem(this))
{ }

FakeFiles::~FakeFiles()
{
    // Wakes held opens before the previous file system comes back.
    ReleaseOpens();
    platform::Files::SetFileSystem(m_previous);
}

// Faults stay until Clear, and the earliest added match wins. Only reads and writes look at
// afterBytes; other operations fail from the first call.
void FakeFiles::Fail(Operation operation, const std::string& pathEnd, uint32_t error, uint64_t afterBytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_faults.push_back({operation, pathEnd, error, afterBytes});
}

void FakeFiles::LimitWrites(const std::string& pathEnd, size_t bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_writeLimits.emplace_back(pathEnd, bytes);
}

void FakeFiles::SetFreeBytes(const std::string& pathEnd, int64_t bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_freeBytes.emplace_back(pathEnd, bytes);
}

void FakeFiles::HoldOpens(const std::string& pathEnd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_held.push_back(pathEnd);
}

void FakeFiles::ReleaseOpens()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Emptied under the lock because waiting opens test this list under the same lock, so none
        // can miss the change.
        m_held.clear();
    }
    m_released.notify_all();
}

bool FakeFiles::IsHoldingAnOpen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_waiting > 0;
}

// Also lets held opens go. Tracked descriptors stay, so files already open keep their byte counts
// and a fault added later counts from those.
void FakeFiles::Clear()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_faults.clear();
        m_writeLimits.clear();
        m_freeBytes.clear();
        m_held.clear();
        m_calls.clear();
    }
    m_released.notify_all();
}

std::vector<std::string> FakeFiles::GetCalls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

// The pointer leads into m_faults, so it is good only while the lock is held and no fault is added
// or cleared.
const FakeFiles::Fault* FakeFiles::FindFault(Operation operation, const std::string& path) const
{
    for (const Fault& fault : m_faults)
        if (fault.operation == operation && EndsWith(path, fault.pathEnd))
            return &fault;
    return nullptr;
}

// With afterBytes 10 and calls of 8 bytes, the first passes 8, the second is cut to 2, and the
// third, with 10 done, sets the error and returns -1.
int64_t FakeFiles::Allowance(Operation operation, const OpenFile& file, uint64_t done, size_t count) const
{
    const Fault* fault = FindFault(operation, file.path);
    if (fault == nullptr || done + count <= fault->afterBytes)
        return static_cast<int64_t>(count);
    if (done < fault->afterBytes)
        return static_cast<int64_t>(fault->afterBytes - done);
    platform::Files::SetLastError(fault->error);
    return -1;
}

void FakeFiles::Record(const std::string& call)
{
    m_calls.push_back(call);
}

int FakeFiles::Open(const char* hostPath, Access access)
{
    const std::string path = hostPath;
    std::unique_lock<std::mutex> guard(m_lock);
    // Logged before any wait, so a held open already shows in GetCalls.
    Record("Open " + LastComponent(path));
    auto held = [&] {
        return std::any_of(m_held.begin(), m_held.end(), [&](const std::string& end) { return EndsWith(path, end); });
    };
    if (held()) {
        ++m_waiting;
        // Waiting gives up the mutex, which lets ReleaseOpens and other file calls proceed; the
        // condition is tested again with it held.
        m_released.wait(guard, [&] { return !held(); });
        --m_waiting;
    }
    // Looked up after the wait, so a fault added while the open was held still applies.
    if (const Fault* fault = FindFault(Operation::Open, path)) {
        platform::Files::SetLastError(fault->error);
        return -1;
    }
    guard.unlock();
    const int fd = m_host.Open(hostPath, access);
    if (fd >= 0) {
        guard.lock();
        // Replaces the whole entry, so a descriptor number used again starts with zero counts.
        m_files[fd] = OpenFile{path};
    }
    return fd;
}

int64_t FakeFiles::Read(int fd, void* buffer, size_t count)
{
    std::unique_lock<std::mutex> guard(m_lock);
    auto file = m_files.find(fd);
    if (file == m_files.end())
        return m_host.Read(fd, buffer, count);
    const int64_t allowed = Allowance(Operation::Read, file->second, file->second.bytesRead, count);
    if (allowed < 0)
        return -1;
    guard.unlock();
    const int64_t got = m_host.Read(fd, buffer, static_cast<size_t>(allowed));
    guard.lock();
    // Only bytes really transferred count towards afterBytes; end of file and host errors add
    // nothing. The entry is looked up again since the lock was released meanwhile.
    if (got > 0)
        m_files[fd].bytesRead += static_cast<uint64_t>(got);
    return got;
}

int64_t FakeFiles::Write(int fd, const void* buffer, size_t count)
{
    std::unique_lock<std::mutex> guard(m_lock);
    auto file = m_files.find(fd);
    if (file == m_files.end())
        return m_host.Write(fd, buffer, count);
    int64_t allowed = Allowance(Operation::Write, file->second, file->second.bytesWritten, count);
    if (allowed < 0)
        return -1;
    // The smallest matching limit wins, on top of the fault's allowance. With afterBytes 10 and a
    // limit of 4, writes of 20 bytes put 4, 4 and 2, then fail.
    for (const auto& [end, limit] : m_writeLimits)
        if (EndsWith(file->second.path, end))
            allowed = std::min<int64_t>(allowed, static_cast<int64_t>(limit));
    guard.unlock();
    const int64_t put = m_host.Write(fd, buffer, static_cast<size_t>(allowed));
    guard.lock();
    if (put > 0)
        m_files[fd].bytesWritten += static_cast<uint64_t>(put);
    return put;
}

int64_t FakeFiles::Seek(int fd, int origin, int64_t offset)
{
    // Moves no counter: afterBytes measures bytes transferred, not the position in the file.
    return m_host.Seek(fd, origin, offset);
}

int64_t FakeFiles::Size(int fd)
{
    return m_host.Size(fd);
}

bool FakeFiles::Sync(int fd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto file = m_files.find(fd);
    const std::string path = file != m_files.end() ? file->second.path : std::string();
    Record("Sync " + LastComponent(path));
    if (const Fault* fault = FindFault(Operation::Sync, path)) {
        platform::Files::SetLastError(fault->error);
        return false;
    }
    return m_host.Sync(fd);
}

void FakeFiles::Close(int fd)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto file = m_files.find(fd);
        if (file != m_files.end()) {
            Record("Close " + LastComponent(file->second.path));
            // Dropped before the host closes the descriptor, because the host may then give the
            // same number to another open, whose new entry must not be erased.
            m_files.erase(file);
        }
    }
    m_host.Close(fd);
}

bool FakeFiles::Rename(const char* fromHostPath, const char* toHostPath)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Record("Rename " + LastComponent(fromHostPath) + " " + LastComponent(toHostPath));
    // A fault returns before the host is called, so the files on disk keep their names.
    if (const Fault* fault = FindFault(Operation::Rename, fromHostPath)) {
        platform::Files::SetLastError(fault->error);
        return false;
    }
    return m_host.Rename(fromHostPath, toHostPath);
}

bool FakeFiles::Remove(const char* hostPath)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Record("Remove " + LastComponent(hostPath));
    if (const Fault* fault = FindFault(Operation::Remove, hostPath)) {
        platform::Files::SetLastError(fault->error);
        return false;
    }
    return m_host.Remove(hostPath);
}

// The caller holds the lock, which is not recursive. Recording comes first so that failed calls
// are listed too.
bool FakeFiles::Faulted(Operation operation, const std::string& call, const std::string& path)
{
    Record(call + " " + LastComponent(path));
    const Fault* fault = FindFault(operation, path);
    if (fault == nullptr)
        return false;
    platform::Files::SetLastError(fault->error);
    return true;
}

bool FakeFiles::CreateFolder(const char* hostPath)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !Faulted(Operation::CreateFolder, "CreateFolder", hostPath) && m_host.CreateFolder(hostPath);
}

bool FakeFiles::SyncFolder(const char* hostPath)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !Faulted(Operation::SyncFolder, "SyncFolder", hostPath) && m_host.SyncFolder(hostPath);
}

bool FakeFiles::RemoveFolder(const char* hostPath)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !Faulted(Operation::RemoveFolder, "RemoveFolder", hostPath) && m_host.RemoveFolder(hostPath);
}

int64_t FakeFiles::GetFreeBytes(const char* hostPath)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A fault takes precedence over a set answer, and among set answers the earliest added match
    // wins. These queries are not logged.
    if (const Fault* fault = FindFault(Operation::GetFreeBytes, hostPath)) {
        platform::Files::SetLastError(fault->error);
        return -1;
    }
    for (const auto& [end, bytes] : m_freeBytes)
        if (EndsWith(hostPath, end))
            return bytes;
    return m_host.GetFreeBytes(hostPath);
}

bool FakeFiles::GetLastWriteTime(const char* hostPath, uint64_t& ticks)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (const Fault* fault = FindFault(Operation::GetLastWriteTime, hostPath)) {
        platform::Files::SetLastError(fault->error);
        return false;
    }
    return m_host.GetLastWriteTime(hostPath, ticks);
}
