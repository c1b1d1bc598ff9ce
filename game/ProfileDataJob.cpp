/*
 * Loads and saves the profile file on two worker threads, one for reading and one for writing, and
 * offers the same work as direct calls. SetBuffer comes first; a load then fills that buffer,
 * while a save writes a snapshot of it, so the caller may go on changing the buffer. m_busy counts
 * the runs under way, and each worker holds its last result for the status query. Once a file
 * could not be read or a damaged one could not be set aside, m_fileKept stops later saves from
 * replacing it.
 */
#include "game/ProfileDataJob.h"

#include "core/Log.h"
#include "engine/services/ServiceTable.h"
#include "game/BaseFolder.h"
#include "game/GameServiceTable.h"
#include "input/OptionsSerializer.h"
#include "platform/os/Files.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int ThreadIdealProcessor = 2;
// The threads print a line on a failure, which needs more than a bare minimum of stack.
constexpr uint32_t ThreadStackSize = 64 * 1024;

constexpr uint32_t FileNotFoundError = 2;

void Report(const std::string& path, const char* what)
{
    // Fetched before anything else can change the last error.
    const uint32_t error = platform::Files::GetLastError();
    LogError("profile: %s %s (%s, error %u)", path.c_str(), what, platform::Files::DescribeError(error), error);
}

// The profile's path, or false after a line saying why there is none.
bool ProfilePath(std::string& path)
{
    if (MakeBaseFolderPath(ProfileDataJob::FileName, ProfileDataJob::MaxPathLength, path))
        return true;
    const std::string folder = GetBaseFolder();
    // With saving off, the lack of a path is expected and is not logged.
    if (IsSavingOff())
        return false;
    if (folder.empty())
        LogError("profile: %s has no folder: neither the store, XDG_DATA_HOME nor HOME names one",
                 ProfileDataJob::FileName);
    else
        LogError("profile: %s/%s is longer than %zu characters; refused", folder.c_str(), ProfileDataJob::FileName,
                 ProfileDataJob::MaxPathLength);
    return false;
}

} // namespace

ProfileDataJob::ProfileDataJob() = default;

ProfileDataJob::~ProfileDataJob()
{
    Shutdown();
}

ProfileDataJob& ProfileDataJob::Instance()
{
    return ServiceOf(&GameServiceTable::m_profileWorker, []() -> ProfileDataJob& {
        static ProfileDataJob s_job;
        return s_job;
    });
}

void ProfileDataJob::SetBuffer(uint8_t* buffer, int32_t size)
{
    // The reader uses m_buffer and m_size without a lock, so the threads must have ended before
    // either changes.
    Shutdown();
    m_buffer = buffer;
    m_size = buffer != nullptr ? std::max(size, 0) : 0;
    m_dataLength.store(0);
}

void ProfileDataJob::PerformSaveProfile()
{
    // The copy is made before the count rises, while no write can be reading it and no load
    // is still filling the buffer.
    m_reader.Join();
    m_writer.Join();
    // A null buffer has size 0, so nothing is copied from it; the run still starts and ends as
    // failed.
    m_snapshotSize = std::min(m_size, BufferSize);
    if (m_snapshotSize > 0)
        std::memcpy(m_snapshot, m_buffer, static_cast<size_t>(m_snapshotSize));
    BeginRun();
    StartRun(m_writer, "WriteProfileSettings");
}

void ProfileDataJob::PerformLoadProfile()
{
    // Only the reader is waited for: a write still under way works from the snapshot, not from the
    // buffer cleared here.
    m_reader.Join();
    if (m_buffer != nullptr)
        std::memset(m_buffer, 0, static_cast<size_t>(m_size));
    m_dataLength.store(0);
    BeginRun();
    StartRun(m_reader, "ReadProfileSettings");
}

void ProfileDataJob::BeginRun()
{
    // Each run ends with its result stored before the count falls, so at 0 none is storing.
    if (m_busy.load() == 0)
        for (Worker* worker : {&m_reader, &m_writer})
            worker->m_result.store(StatusSucceeded);
    // Raised before the thread starts, so a status query right after the request already says
    // busy.
    m_busy.fetch_add(1);
}

void ProfileDataJob::StartRun(Worker& worker, const char* name)
{
    if (!worker.Start(ThreadIdealProcessor, Thread::PriorityNormal, ThreadStackSize, name)) {
        LogError("profile: the %s thread cannot be started", name);
        // Run will not be reached, so the run is ended here; otherwise the count would stay above
        // 0 and WaitUntilIdle would not return.
        EndRun(worker, false);
    }
}

void ProfileDataJob::EndRun(Worker& worker, bool succeeded)
{
    worker.m_result.store(succeeded ? StatusSucceeded : StatusFailed);
    m_busy.fetch_sub(1);
    m_busy.notify_all();
}

uint32_t ProfileDataJob::Worker::Run()
{
    bool succeeded = false;
    if (m_write)
        succeeded =
            m_job.m_snapshotSize > 0 && !m_job.IsFileKept() && WriteProfileFile(m_job.m_snapshot, m_job.m_snapshotSize);
    else if (m_job.m_buffer != nullptr) {
        int32_t bytesRead = 0;
        succeeded = m_job.ReadCheckedProfile(m_job.m_buffer, m_job.m_size, bytesRead) == ReadSucceeded;
        // Stored before EndRun, so a caller that sees the idle status also sees the length of this
        // load.
        m_job.m_dataLength.store(bytesRead);
    }
    m_job.EndRun(*this, succeeded);
    return 0;
}

int32_t ProfileDataJob::GetProfileOperationStatus() const
{
    if (m_busy.load() != 0)
        return StatusBusy;
    const bool failed = m_reader.m_result.load() == StatusFailed || m_writer.m_result.load() == StatusFailed;
    return failed ? StatusFailed : StatusSucceeded;
}

void ProfileDataJob::WaitUntilIdle() const
{
    // A wake-up may only mean that one of several runs has ended: when the count goes from 2 to 1,
    // the loop waits again, now on 1.
    for (int32_t busy = m_busy.load(); busy != 0; busy = m_busy.load())
        m_busy.wait(busy);
}

void ProfileDataJob::Shutdown()
{
    m_reader.Join();
    m_writer.Join();
}

void ProfileDataJob::RaiseBusyCount()
{
    // Marks work done outside the two workers as busy too. Each raise needs its LowerBusyCount, or
    // the status stays busy.
    m_busy.fetch_add(1);
}

void ProfileDataJob::LowerBusyCount()
{
    m_busy.fetch_sub(1);
    m_busy.notify_all();
}

void ProfileDataJob::Join()
{
    Shutdown();
}

int32_t ProfileDataJob::ReadProfileDataFile(int32_t length, uint8_t* buffer, int32_t& bytesRead)
{
    return ReadCheckedProfile(buffer, length, bytesRead);
}

bool ProfileDataJob::WriteProfileDataFile(int32_t length, const uint8_t* buffer)
{
    return !IsFileKept() && WriteProfileFile(buffer, length);
}

int32_t ProfileDataJob::ReadCheckedProfile(uint8_t* buffer, int32_t size, int32_t& bytesRead)
{
    FileState state = FileState::Missing;
    const int32_t result = ReadProfileFile(buffer, size, &bytesRead, &state);
    std::string path;
    if (state == FileState::Unreadable) {
        // The exchange lets the message through once, however often the load is repeated. The flag
        // is set even if no path can be made.
        if (!m_fileKept.exchange(true) && ProfilePath(path))
            LogError("profile: %s is kept as it is: the settings of this run will not be saved", path.c_str());
        return result;
    }
    // Content is checked only after a successful read. A missing or empty file is not damaged: it
    // stays where it is and a later save may replace it.
    const bool damaged = state == FileState::Longer ||
        (result == ReadSucceeded && !OptionsSerializer::IsWellFormed(buffer, static_cast<size_t>(bytesRead)));
    if (!damaged || !ProfilePath(path))
        return result;
    // The read itself succeeded, so the buffer holds the bad content; it is cleared so that the
    // caller gets zeros and a length of 0 with ReadFailed.
    std::memset(buffer, 0, static_cast<size_t>(size));
    bytesRead = 0;
    const std::string aside = path + DamagedSuffix;
    // Renaming frees the profile's path, so later saves can write a new file. If it fails, the
    // flag below blocks them, as a save would overwrite the only copy.
    if (platform::Files::GetFileSystem().Rename(path.c_str(), aside.c_str())) {
        LogError("profile: %s is damaged (not a profile this game writes); kept as %s, the settings start "
                 "from their defaults",
                 path.c_str(), aside.c_str());
    } else {
        const uint32_t error = platform::Files::GetLastError();
        m_fileKept.store(true);
        LogError("profile: %s is damaged (not a profile this game writes) and cannot be set aside (%s, error %u); "
                 "it is kept as it is and the settings of this run will not be saved",
                 path.c_str(), platform::Files::DescribeError(error), error);
    }
    return ReadFailed;
}

int32_t ProfileDataJob::ReadProfileFile(uint8_t* buffer, int32_t size, int32_t* bytesRead, FileState* state)
{
    FileState ignored = FileState::Missing;
    FileState& found = state != nullptr ? *state : ignored;
    // Set up front, so that each early return counts as unreadable unless a more exact state is
    // found.
    found = FileState::Unreadable;
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (buffer == nullptr || size <= 0)
        return ReadFailed;
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::string path;
    if (!ProfilePath(path))
        return ReadFailed;

    platform::FileSystem& files = platform::Files::GetFileSystem();
    const int fd = files.Open(path.c_str(), platform::FileSystem::Access::Read);
    if (fd < 0) {
        // No profile yet is a first start: the defaults serve, with nothing to say.
        if (platform::Files::GetLastError() != FileNotFoundError)
            Report(path, "cannot be opened");
        else
            found = FileState::Missing;
        return ReadFailed;
    }
    size_t got = 0;
    const auto wanted = static_cast<size_t>(size);
    bool failed = false;
    // One read may give fewer bytes than asked: with 100 wanted, pieces of 60 and 40 fill the
    // buffer. A piece of 0 is the end of the file.
    while (got < wanted) {
        const int64_t piece = files.Read(fd, buffer + got, wanted - got);
        if (piece < 0) {
            failed = true;
            break;
        }
        if (piece == 0)
            break;
        got += static_cast<size_t>(piece);
    }
    // One byte more tells a file longer than the buffer.
    uint8_t more = 0;
    // Tried only when the buffer is full. With a buffer of 100 and a file of 101 bytes, the extra
    // read gets 1 and the state becomes Longer, though the result is still ReadSucceeded;
    // ReadCheckedProfile is what turns that into a failure.
    const bool longer = !failed && got == wanted && files.Read(fd, &more, 1) > 0;
    // Reported before the file is closed, as closing may change the last error.
    if (failed)
        Report(path, "cannot be read");
    files.Close(fd);
    if (!failed && got == 0) {
        LogError("profile: %s is empty", path.c_str());
        found = FileState::Empty;
        failed = true;
    }
    if (failed) {
        // Clears a part read before the error, so a failed read leaves only zeros.
        std::memset(buffer, 0, wanted);
        return ReadFailed;
    }
    if (bytesRead != nullptr)
        *bytesRead = static_cast<int32_t>(got);
    found = longer ? FileState::Longer : FileState::Read;
    return ReadSucceeded;
}

bool ProfileDataJob::WriteProfileFile(const uint8_t* buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0)
        return false;
    std::string path;
    if (!ProfilePath(path))
        return false;
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!platform::Files::MakeFolders(folder)) {
        Report(folder, "cannot be made");
        return false;
    }
    // The new content goes to a second file in the same folder and then takes the old one's name,
    // so the old profile stays whole until the rename.
    const std::string temporary = path + ".tmp";
    const platform::Files::Bytes bytes = {buffer, static_cast<size_t>(size)};
    platform::FileSystem& files = platform::Files::GetFileSystem();
    // The folder is flushed before the rename too, so that a folder that cannot be flushed
    // is found while the old file is still the one in place.
    const char* failure = nullptr;
    // The steps run in order and the first that fails ends the chain, so the rename happens only
    // after the content is written and the folder flushed.
    if (!platform::Files::WriteWholeFile(temporary.c_str(), &bytes, 1))
        failure = "cannot be written";
    else if (!files.SyncFolder(folder.c_str()))
        failure = "cannot be flushed to the disk";
    else if (!files.Rename(temporary.c_str(), path.c_str()))
        failure = "cannot replace the old file";
    if (failure != nullptr) {
        Report(path, failure);
        // Removing the temporary file may change the last error, so the error of the failed step
        // is put back for the caller.
        const uint32_t error = platform::Files::GetLastError();
        files.Remove(temporary.c_str());
        platform::Files::SetLastError(error);
        return false;
    }
    if (!files.SyncFolder(folder.c_str())) {
        // The new file is in place but may not survive a power loss: a failure, said as such.
        Report(folder, "holds the new profile but cannot be flushed to the disk");
        return false;
    }
    return true;
}
