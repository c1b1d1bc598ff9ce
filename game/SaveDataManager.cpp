#include "game/SaveDataManager.h"

#include "core/Log.h"
#include "engine/app/Application.h"
#include "engine/app/GameLocale.h"
#include "game/BaseFolder.h"
#include "game/KTGame.h"
#include "game/ProfileDataJob.h"
#include "platform/os/Files.h"
#include "platform/os/LocalTime.h"
#include "platform/store/StorePlatform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int SaveDataManagerThreadIdealProcessor = 2;
// The workers print a line on a failure, which needs more than a bare 16 KB of stack.
constexpr uint32_t SaveDataManagerThreadStackSize = 64 * 1024;
constexpr uint64_t OwnerIdKey = 0x5A17C3E98B2D4F61ull;
constexpr int OwnerIdRotation = 23;
constexpr const char* NoTimeStamp = "--------------";

const char* const OperationNames[] = {"LoadSavefileHeaders", "SaveSavefile", "LoadSavefile", "DeleteSavefile"};

platform::FileSystem& FileSystem()
{
    return platform::Files::GetFileSystem();
}

// Whether a file or folder is there; an error other than a missing one counts as there, so
// that opening it reports what is wrong.
bool Exists(const std::string& path)
{
    uint64_t ticks = 0;
    if (FileSystem().GetLastWriteTime(path.c_str(), ticks))
        return true;
    const uint32_t error = platform::Files::GetLastError();
    return error != platform::kFileErrorFileNotFound && error != platform::kFileErrorPathNotFound;
}

std::string Join(const std::string& folder, const char* name, bool temporary)
{
    std::string path = folder + "/" + name;
    if (temporary)
        path += SaveDataManager::TemporarySuffix;
    return path;
}

// Removes a file; a missing one is fine.
bool RemoveIfThere(const std::string& path)
{
    if (FileSystem().Remove(path.c_str()))
        return true;
    return platform::Files::GetLastError() == platform::kFileErrorFileNotFound;
}

SaveDataHost g_defaultHost;

} // namespace

int32_t SaveDataHost::GetInputPrimaryUserIndex() const
{
    const KTGame* game = KTGame::Instance();
    return game != nullptr ? game->GetInputPrimaryUserIndex() : -1;
}

uint64_t SaveDataHost::GetUserId() const
{
    const platform::StorePlatform* store = GetApplicationPlatform().m_store;
    return store != nullptr ? store->GetUserId() : 0;
}

void SaveDataHost::QueuePause()
{
    if (KTGame* game = KTGame::Instance())
        game->QueuePause();
}

bool SaveDataHost::ShowIndicator(int32_t id, const char* text)
{
    return GameFlowServices::Instance().ShowSavingIndicator(id, text);
}

bool SaveDataHost::SetIndicatorAlpha(int32_t id, float alpha)
{
    return GameFlowServices::Instance().SetSavingIndicatorAlpha(id, alpha);
}

void SaveDataHost::ReleaseIndicator(int32_t id)
{
    GameFlowServices::Instance().ReleaseSavingIndicator(id);
}

uint32_t SaveDataManager::Worker::Run()
{
    return m_manager->RunOperation(m_operation);
}

void SaveDataManager::Worker::RequestStop()
{
    m_manager->m_stop[m_operation].store(true);
    m_manager->Signal();
}

SaveDataManager::SaveDataManager() : m_host(&g_defaultHost)
{
    for (int32_t i = 0; i < OperationCount; ++i)
        m_threads[i].Bind(this, static_cast<Operation>(i));
}

SaveDataManager::~SaveDataManager()
{
    JoinAll();
}

SaveDataManager& GetSaveDataManager()
{
    static SaveDataManager s_manager;
    return s_manager;
}

void SaveDataManager::SetHost(SaveDataHost* host)
{
    JoinAll();
    m_host = host != nullptr ? host : &g_defaultHost;
}

void SaveDataManager::SetBodyValidator(BodyValidator validator, void* context)
{
    JoinAll();
    m_validator = validator;
    m_validatorContext = context;
}

void SaveDataManager::Clear()
{
    JoinAll();
    std::lock_guard<std::mutex> guard(m_lock);
    for (FileEntry& body : m_bodies)
        body = FileEntry();
    for (SlotHeader& header : m_headers)
        header = SlotHeader();
    m_bodyCount = 0;
    m_headerCount = 0;
    m_status = StatusInProgress;
    m_pendingError = 0;
    m_userAction = ActionNone;
    m_headersNeedReload = true;
}

bool SaveDataManager::RegisterHeaderFile(const char* name, uint8_t* buffer, int32_t size)
{
    if (m_headerCount >= MaxSaveSlots || name == nullptr || std::strlen(name) >= FileNameSize || buffer == nullptr ||
        size < static_cast<int32_t>(OwnerIdSize))
        return false;
    JoinAll();
    FileEntry& file = m_headers[m_headerCount++].m_file;
    std::snprintf(file.m_name, sizeof(file.m_name), "%s", name);
    file.m_buffer = buffer;
    file.m_size = size;
    file.m_copy.assign(static_cast<size_t>(size), 0);
    file.m_read.assign(static_cast<size_t>(size), 0);
    m_headersNeedReload = true;
    return true;
}

bool SaveDataManager::RegisterBodyFile(const char* name, uint8_t* buffer, int32_t size)
{
    if (m_bodyCount >= MaxBodyFiles || name == nullptr || std::strlen(name) >= FileNameSize || buffer == nullptr ||
        size < static_cast<int32_t>(OwnerIdSize))
        return false;
    JoinAll();
    FileEntry& file = m_bodies[m_bodyCount++];
    std::snprintf(file.m_name, sizeof(file.m_name), "%s", name);
    file.m_buffer = buffer;
    file.m_size = size;
    file.m_copy.assign(static_cast<size_t>(size), 0);
    file.m_read.assign(static_cast<size_t>(size), 0);
    return true;
}

// Operations

void SaveDataManager::PerformLoadHeaders()
{
    m_headersNeedReload = true;
    StartOperation(OperationLoadHeaders, OperationNames[OperationLoadHeaders]);
}

void SaveDataManager::PerformSave()
{
    StartOperation(OperationSave, OperationNames[OperationSave]);
}

void SaveDataManager::PerformLoad()
{
    StartOperation(OperationLoad, OperationNames[OperationLoad]);
}

void SaveDataManager::PerformDelete()
{
    StartOperation(OperationDelete, OperationNames[OperationDelete]);
}

void SaveDataManager::PerformAutoSave()
{
    if (!m_autoSaveEnabled) {
        JoinAll();
        std::lock_guard<std::mutex> guard(m_lock);
        m_pendingError = 0;
        m_userAction = ActionNone;
        m_pauseSent = false;
        m_overwritePromptPending = false;
        m_overwriteConfirmed = false;
        m_status = StatusSuccess;
        return;
    }
    if (m_host->ShowIndicator(SavingIndicatorId, SavingIndicatorText)) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_indicatorTimer = SavingIndicatorSeconds;
        m_indicatorAlpha = 1.0f;
        m_indicatorDirection = -1.0f;
    }
    StartOperation(OperationSave, OperationNames[OperationSave]);
}

void SaveDataManager::PerformAutoLoad()
{
    int32_t chosen = -1;
    bool corrupt = false;
    bool owned = true;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_currentSlot >= 0 && m_currentSlot < MaxSaveSlots) {
            chosen = m_currentSlot;
        } else {
            for (int32_t i = 0; i < m_headerCount; ++i) {
                const SlotHeader& header = m_headers[i];
                if (header.m_empty && !header.m_corrupt && header.m_owned)
                    continue;
                if (chosen < 0 || header.m_lastWriteTime > m_headers[chosen].m_lastWriteTime)
                    chosen = i;
            }
        }
        if (chosen >= 0 && chosen < m_headerCount) {
            corrupt = m_headers[chosen].m_corrupt;
            owned = m_headers[chosen].m_owned;
        }
    }
    if (chosen < 0) {
        Report(StatusNoExistingData);
        return;
    }
    if (corrupt) {
        Report(StatusDataCorrupt);
        return;
    }
    if (!owned) {
        Report(StatusUserNotCreator);
        return;
    }
    m_currentSlot = chosen;
    StartOperation(OperationLoad, "AutoLoadSavefile");
}

void SaveDataManager::PerformSaveProfile()
{
    ProfileDataJob::Instance().PerformSaveProfile();
}

void SaveDataManager::PerformLoadProfile()
{
    ProfileDataJob::Instance().PerformLoadProfile();
}

void SaveDataManager::CancelOperation()
{
    JoinAll();
}

void SaveDataManager::JoinAll()
{
    for (Worker& thread : m_threads)
        thread.Join();
}

void SaveDataManager::StartOperation(Operation operation, const char* name)
{
    if (m_host->GetInputPrimaryUserIndex() == -1)
        return;
    // Every slot operation is serialised: a delete never runs beside a save.
    JoinAll();
    m_busy.fetch_add(1);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_status = StatusInProgress;
        m_pendingError = 0;
        m_userAction = ActionNone;
        m_pauseSent = false;
        m_overwritePromptPending = false;
        m_overwriteConfirmed = false;
        ++m_signals;
    }
    // A save writes the buffers as they are now, whatever the game does to them meanwhile.
    if (operation == OperationSave) {
        for (int32_t i = 0; i < m_bodyCount; ++i)
            std::memcpy(m_bodies[i].m_copy.data(), m_bodies[i].m_buffer, m_bodies[i].m_copy.size());
        for (int32_t i = 0; i < m_headerCount; ++i) {
            FileEntry& file = m_headers[i].m_file;
            std::memcpy(file.m_copy.data(), file.m_buffer, file.m_copy.size());
        }
    }
    m_stop[operation].store(false);
    m_operationRunning.store(true);
    if (!m_threads[operation].Start(SaveDataManagerThreadIdealProcessor, Thread::PriorityNormal,
                                    SaveDataManagerThreadStackSize, name)) {
        LogError("saves: the %s thread cannot be started", name);
        Report(StatusGenericError);
        m_operationRunning.store(false);
        std::lock_guard<std::mutex> guard(m_lock);
        m_busy.fetch_sub(1);
        m_changed.notify_all();
    }
}

// Status

int32_t SaveDataManager::GetOperationStatus() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_status;
}

void SaveDataManager::Report(int32_t status)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (status <= m_status)
        return;
    m_status = status;
    m_userAction = ActionNone;
    ++m_signals;
    m_changed.notify_all();
}

void SaveDataManager::SetStatus(int32_t status)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_status = status;
    ++m_signals;
    m_changed.notify_all();
}

void SaveDataManager::SetUserAction(int32_t action)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_userAction = action;
    ++m_signals;
    m_changed.notify_all();
}

void SaveDataManager::Signal()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_signals;
    m_changed.notify_all();
}

void SaveDataManager::NotifyInputPrimaryUserChanged()
{
    Signal();
}

void SaveDataManager::WaitForChange(Operation operation, uint64_t seen)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_waiting = true;
    m_waitSeen = seen;
    m_changed.notify_all();
    m_changed.wait(guard, [&] { return m_signals != seen || m_stop[operation].load(); });
    m_waiting = false;
}

void SaveDataManager::WaitUntilIdle() const
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_busy.load() == 0; });
}

void SaveDataManager::WaitUntilSettled()
{
    {
        // A worker that waits with nothing new to wake it waits for the main thread.
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return m_busy.load() == 0 || (m_waiting && m_signals == m_waitSeen); });
    }
    ProfileDataJob::Instance().WaitUntilIdle();
}

int32_t SaveDataManager::StatusFromError(uint32_t error)
{
    switch (error) {
    case 0:
        return StatusInProgress;
    case 20:
    case 21:
    case 1110:
    case 1167:
    case 1617:
        return StatusDeviceUnavailable;
    case 1223:
        return StatusCancel;
    case 1392:
    case 1393:
        return StatusDataCorrupt;
    default:
        return StatusGenericError;
    }
}

void SaveDataManager::ReportFileError(int32_t slot, const char* what, const std::string& path)
{
    const uint32_t error = platform::Files::GetLastError();
    // Only the file's own name: the folders above it may carry the user's id.
    const size_t slash = path.rfind('/');
    const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    LogError("saves: slot %d (%s%d): %s %s (%s, error %u)", slot, SlotFolderName, slot + 1, name, what,
             platform::Files::DescribeError(error), error);
    // A failure that left no error number is still a failure.
    const int32_t status = StatusFromError(error);
    Report(status == StatusInProgress ? StatusGenericError : status);
}

// Paths

bool SaveDataManager::MakeSlotFolderPath(int32_t slot, std::string& path)
{
    path.clear();
    if (slot < 0 || slot >= MaxSaveSlots)
        return false;
    char name[FileNameSize];
    std::snprintf(name, sizeof(name), "%s%d", SlotFolderName, slot + 1);
    return MakeBaseFolderPath(name, MaxPathLength, path);
}

bool SaveDataManager::SlotFolder(int32_t slot, std::string& folder)
{
    if (MakeSlotFolderPath(slot, folder)) {
        // The longest path of the slot: a temporary of its longest file name.
        size_t longest = std::strlen(m_headers[slot].m_file.m_name);
        for (int32_t i = 0; i < m_bodyCount; ++i)
            longest = std::max(longest, std::strlen(m_bodies[i].m_name));
        if (folder.size() + 1 + longest + std::strlen(TemporarySuffix) <= MaxPathLength)
            return true;
    }
    if (GetBaseFolder().empty())
        LogError("saves: slot %d (%s%d) has no folder: neither the store, XDG_DATA_HOME nor HOME names one", slot,
                 SlotFolderName, slot + 1);
    else
        LogError("saves: slot %d (%s%d): its files' paths are longer than %zu characters; refused", slot,
                 SlotFolderName, slot + 1, MaxPathLength);
    Report(StatusGenericError);
    return false;
}

void SaveDataManager::EncodeOwnerId(uint64_t userId, uint8_t* out)
{
    uint64_t value = userId ^ OwnerIdKey;
    value = (value << OwnerIdRotation) | (value >> (64 - OwnerIdRotation));
    for (uint32_t i = 0; i < OwnerIdSize; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t SaveDataManager::DecodeOwnerId(const uint8_t* in)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < OwnerIdSize; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    value = (value >> OwnerIdRotation) | (value << (64 - OwnerIdRotation));
    return value ^ OwnerIdKey;
}

// The thread body

uint32_t SaveDataManager::RunOperation(Operation operation)
{
    int32_t stage = 0;
    while (!m_stop[operation].load()) {
        int32_t status;
        int32_t action;
        uint64_t seen;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            status = m_status;
            action = m_userAction;
            seen = m_signals;
        }
        if (status != StatusInProgress) {
            const Next next = HandleStatus(operation, status, action, stage);
            if (next == Next::Stop)
                break;
            if (next == Next::Wait)
                WaitForChange(operation, seen);
        } else if (MakeHeadersCurrent()) {
            RunStep(operation, stage);
        }
        int32_t pending;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            pending = m_pendingError;
            m_pendingError = 0;
        }
        if (pending != 0)
            Report(pending);
    }
    m_operationRunning.store(false);
    std::lock_guard<std::mutex> guard(m_lock);
    m_busy.fetch_sub(1);
    ++m_signals;
    m_changed.notify_all();
    return 0;
}

SaveDataManager::Next SaveDataManager::HandleStatus(Operation operation, int32_t status, int32_t action, int32_t& stage)
{
    if (operation != OperationSave)
        return HandleCommonStatus(status, action, stage);
    if (status == StatusConfirmOverwrite) {
        if (action == ActionYes) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_overwritePromptPending = false;
                m_overwriteConfirmed = true;
            }
            SetStatus(StatusInProgress);
            ++stage;
            return Next::Continue;
        }
        if (action == ActionNo) {
            m_overwriteConfirmed = false;
            SetStatus(StatusCancel);
            return Next::Stop;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_overwritePromptPending = true;
        return Next::Wait;
    }
    if (status == StatusInsufficientSpace) {
        if (action == ActionNone)
            return Next::Wait;
        SetStatus(StatusCancel);
        return Next::Stop;
    }
    return HandleCommonStatus(status, action, stage);
}

SaveDataManager::Next SaveDataManager::HandleCommonStatus(int32_t status, int32_t action, int32_t& stage)
{
    switch (status) {
    case StatusSuccess:
    case StatusCancel:
    case StatusGenericError:
        // A generic error is left as it is, so that the failure stays visible.
        return Next::Stop;
    case StatusCancelled:
        SetStatus(StatusCancel);
        return Next::Stop;
    case StatusInvalidUser:
    case StatusNoUser:
        if (m_host->GetInputPrimaryUserIndex() == -1)
            return Next::Wait;
        SetStatus(StatusInProgress);
        return Next::Continue;
    case StatusInvalidSlot: {
        int32_t empty = -1;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (int32_t i = 0; i < m_headerCount && empty < 0; ++i)
                if (m_headers[i].m_empty)
                    empty = i;
        }
        if (empty < 0)
            return Next::Wait;
        m_currentSlot = empty;
        SetStatus(StatusInProgress);
        ++stage;
        return Next::Continue;
    }
    case StatusUserNotCreator:
    case StatusDataCorrupt:
    case StatusDeviceUnavailable:
        if (status == StatusDeviceUnavailable) {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_operationRunning.load() && !m_pauseSent)
                return Next::Wait;
        }
        if (action == ActionYes) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // A new loss after the retry pauses the game again.
                m_pauseSent = false;
            }
            m_headersNeedReload = true;
            stage = 0;
            SetStatus(StatusInProgress);
            return Next::Continue;
        }
        if (action == ActionNo) {
            SetStatus(StatusCancel);
            return Next::Stop;
        }
        return Next::Wait;
    default:
        return Next::Wait;
    }
}

void SaveDataManager::RunStep(Operation operation, int32_t& stage)
{
    switch (operation) {
    case OperationLoadHeaders:
        Report(StatusSuccess);
        break;
    case OperationSave:
        SaveStep(stage);
        break;
    case OperationLoad:
        LoadStep(stage);
        break;
    default:
        DeleteStep(stage);
        break;
    }
}

bool SaveDataManager::CheckUserAndSlot()
{
    if (m_host->GetInputPrimaryUserIndex() == -1) {
        Report(StatusInvalidUser);
        return false;
    }
    if (m_currentSlot < 0 || m_currentSlot >= MaxSaveSlots || m_currentSlot >= m_headerCount) {
        Report(StatusInvalidSlot);
        return false;
    }
    return true;
}

void SaveDataManager::SaveStep(int32_t& stage)
{
    const int32_t slot = m_currentSlot;
    if (stage == 0) {
        if (slot < 0 || slot >= MaxSaveSlots || slot >= m_headerCount) {
            Report(StatusInvalidSlot);
            return;
        }
        std::string folder;
        if (!SlotFolder(slot, folder))
            return;
        // The whole size, on the file system the slot lies on: the new files sit beside the
        // old ones until they replace them.
        int64_t needed = m_headers[slot].m_file.m_size;
        for (int32_t i = 0; i < m_bodyCount; ++i)
            needed += m_bodies[i].m_size;
        std::string existing = folder;
        while (!Exists(existing) && existing.rfind('/') != std::string::npos && existing.rfind('/') > 0)
            existing.resize(existing.rfind('/'));
        const int64_t free = FileSystem().GetFreeBytes(existing.c_str());
        if (free < 0) {
            ReportFileError(slot, "has no free-space answer for", existing);
            m_stop[OperationSave].store(true);
            return;
        }
        if (free < needed) {
            LogError("saves: slot %d (%s%d): %lld more bytes are needed on the disk", slot, SlotFolderName, slot + 1,
                     static_cast<long long>(needed - free));
            Report(StatusInsufficientSpace);
            return;
        }
        stage = 1;
        return;
    }
    if (stage == 1) {
        if (slot < 0 || slot >= MaxSaveSlots || slot >= m_headerCount) {
            Report(StatusInvalidSlot);
            return;
        }
        bool hasData;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            hasData = !m_headers[slot].m_empty;
        }
        if (hasData && !m_overwriteConfirmed) {
            Report(StatusConfirmOverwrite);
            return;
        }
        stage = 2;
        return;
    }
    if (stage == 2) {
        if (!CheckUserAndSlot())
            return;
        std::string folder;
        if (!SlotFolder(slot, folder) || !WriteSlot(slot, folder))
            return;
        stage = 3;
        return;
    }
    Report(StatusSuccess);
}

bool SaveDataManager::WriteTemporary(int32_t slot, const std::string& folder, const FileEntry& file)
{
    const std::string path = Join(folder, file.m_name, true);
    const platform::Files::Bytes bytes = {file.m_copy.data(), file.m_copy.size()};
    if (platform::Files::WriteWholeFile(path.c_str(), &bytes, 1))
        return true;
    ReportFileError(slot, "cannot be written", path);
    return false;
}

bool SaveDataManager::WriteSlot(int32_t slot, const std::string& folder)
{
    if (!platform::Files::MakeFolders(folder)) {
        ReportFileError(slot, "cannot be made", folder);
        return false;
    }
    if (!RecoverSlot(slot, folder))
        return false;
    const FileEntry& header = m_headers[slot].m_file;
    bool written = true;
    for (int32_t i = 0; written && i < m_bodyCount; ++i)
        written = WriteTemporary(slot, folder, m_bodies[i]);
    // The header's temporary goes last: once it is whole, the save may be committed.
    written = written && WriteTemporary(slot, folder, header);
    if (written && !FileSystem().SyncFolder(folder.c_str())) {
        ReportFileError(slot, "cannot be flushed to the disk", folder);
        written = false;
    }
    if (!written) {
        RemoveTemporaries(slot, folder);
        return false;
    }
    for (int32_t i = 0; i < m_bodyCount; ++i) {
        const std::string from = Join(folder, m_bodies[i].m_name, true);
        const std::string to = Join(folder, m_bodies[i].m_name, false);
        if (!FileSystem().Rename(from.c_str(), to.c_str())) {
            ReportFileError(slot, "cannot replace the old file", from);
            // Before the first rename the old save is whole: undo. After it, the header's
            // temporary stays as the mark the next operation completes the save from.
            if (i == 0)
                RemoveTemporaries(slot, folder);
            return false;
        }
    }
    const std::string from = Join(folder, header.m_name, true);
    const std::string to = Join(folder, header.m_name, false);
    if (!FileSystem().Rename(from.c_str(), to.c_str())) {
        ReportFileError(slot, "cannot replace the old file", from);
        return false;
    }
    if (!FileSystem().SyncFolder(folder.c_str())) {
        // The new save is in place but may not survive a power loss: said, not hidden.
        ReportFileError(slot, "is saved but cannot be flushed to the disk", folder);
        return false;
    }
    uint64_t ticks = 0;
    FileSystem().GetLastWriteTime(to.c_str(), ticks);
    std::lock_guard<std::mutex> guard(m_lock);
    SlotHeader& state = m_headers[slot];
    state.m_empty = false;
    state.m_corrupt = false;
    state.m_owned = true;
    state.m_lastWriteTime = ticks;
    // The header pass of this save handed the old header to the game's buffer: it gets the
    // header now on the disk.
    std::memcpy(state.m_file.m_buffer, state.m_file.m_copy.data(), state.m_file.m_copy.size());
    return true;
}

void SaveDataManager::RemoveTemporaries(int32_t slot, const std::string& folder)
{
    // The header's first: without it, what is left is never taken for a commit.
    const uint32_t error = platform::Files::GetLastError();
    RemoveIfThere(Join(folder, m_headers[slot].m_file.m_name, true));
    for (int32_t i = 0; i < m_bodyCount; ++i)
        RemoveIfThere(Join(folder, m_bodies[i].m_name, true));
    platform::Files::SetLastError(error);
}

bool SaveDataManager::RecoverSlot(int32_t slot, const std::string& folder)
{
    const FileEntry& header = m_headers[slot].m_file;
    const std::string mark = Join(folder, header.m_name, true);
    bool bodyTemporaryGone = false;
    for (int32_t i = 0; i < m_bodyCount; ++i)
        if (!Exists(Join(folder, m_bodies[i].m_name, true)))
            bodyTemporaryGone = true;
    if (!Exists(mark) || !bodyTemporaryGone) {
        RemoveTemporaries(slot, folder);
        return true;
    }
    // The renames had begun: finish them.
    for (int32_t i = 0; i < m_bodyCount; ++i) {
        const std::string from = Join(folder, m_bodies[i].m_name, true);
        if (Exists(from) && !FileSystem().Rename(from.c_str(), Join(folder, m_bodies[i].m_name, false).c_str())) {
            ReportFileError(slot, "cannot complete the last save", from);
            return false;
        }
    }
    if (!FileSystem().Rename(mark.c_str(), Join(folder, header.m_name, false).c_str())) {
        ReportFileError(slot, "cannot complete the last save", mark);
        return false;
    }
    if (!FileSystem().SyncFolder(folder.c_str())) {
        ReportFileError(slot, "cannot be flushed to the disk", folder);
        return false;
    }
    return true;
}

int32_t SaveDataManager::TestOwner(const std::string& path) const
{
    platform::FileSystem& files = FileSystem();
    const int fd = files.Open(path.c_str(), platform::FileSystem::Access::Read);
    if (fd < 0)
        return -1;
    uint8_t id[OwnerIdSize] = {};
    size_t got = 0;
    int64_t piece = 0;
    while (got < OwnerIdSize) {
        piece = files.Read(fd, id + got, OwnerIdSize - got);
        if (piece <= 0)
            break;
        got += static_cast<size_t>(piece);
    }
    const uint32_t error = platform::Files::GetLastError();
    files.Close(fd);
    platform::Files::SetLastError(error);
    if (got < OwnerIdSize)
        return piece < 0 ? -1 : -2;
    return DecodeOwnerId(id) == m_host->GetUserId() ? 1 : 0;
}

int32_t SaveDataManager::ReadWholeFile(int32_t slot, const std::string& path, uint8_t* buffer, int32_t size,
                                       bool missingIsCorrupt)
{
    platform::FileSystem& files = FileSystem();
    const int fd = files.Open(path.c_str(), platform::FileSystem::Access::Read);
    if (fd < 0) {
        if (missingIsCorrupt && platform::Files::GetLastError() == platform::kFileErrorFileNotFound) {
            LogError("saves: slot %d (%s%d): %s is missing", slot, SlotFolderName, slot + 1,
                     path.c_str() + path.rfind('/') + 1);
            return StatusDataCorrupt;
        }
        ReportFileError(slot, "cannot be opened", path);
        return StatusGenericError;
    }
    const int64_t fileSize = files.Size(fd);
    int32_t status = StatusInProgress;
    if (fileSize > size) {
        LogError("saves: slot %d (%s%d): %s is longer than %d bytes", slot, SlotFolderName, slot + 1,
                 path.c_str() + path.rfind('/') + 1, size);
        status = StatusGenericError;
    }
    size_t got = 0;
    const auto wanted = static_cast<size_t>(size);
    while (status == StatusInProgress && got < wanted) {
        const int64_t piece = files.Read(fd, buffer + got, wanted - got);
        if (piece < 0) {
            ReportFileError(slot, "cannot be read", path);
            status = StatusGenericError;
        } else if (piece == 0) {
            LogError("saves: slot %d (%s%d): %s is shorter than %d bytes", slot, SlotFolderName, slot + 1,
                     path.c_str() + path.rfind('/') + 1, size);
            status = StatusGenericError;
        } else {
            got += static_cast<size_t>(piece);
        }
    }
    files.Close(fd);
    return status;
}

// Headers

bool SaveDataManager::MakeHeadersCurrent()
{
    if (m_host->GetInputPrimaryUserIndex() == -1) {
        Report(StatusInvalidUser);
        return false;
    }
    if (!m_headersNeedReload.load())
        return true;
    SlotState states[MaxSaveSlots];
    for (int32_t slot = 0; slot < m_headerCount; ++slot) {
        FileEntry& file = m_headers[slot].m_file;
        std::fill(file.m_read.begin(), file.m_read.end(), 0);
        std::string folder;
        if (!SlotFolder(slot, folder))
            return false;
        if (!Exists(folder))
            continue;
        if (!RecoverSlot(slot, folder))
            continue;
        OwnershipPass(slot, folder, states[slot]);
        HeaderFilePass(slot, folder, states[slot]);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int32_t slot = 0; slot < m_headerCount; ++slot) {
            SlotHeader& header = m_headers[slot];
            header.m_empty = states[slot].m_empty;
            header.m_corrupt = states[slot].m_corrupt;
            header.m_owned = states[slot].m_owned;
            header.m_lastWriteTime = states[slot].m_lastWriteTime;
            std::memcpy(header.m_file.m_buffer, header.m_file.m_read.data(), header.m_file.m_read.size());
        }
        ++m_signals;
        m_changed.notify_all();
    }
    m_headersNeedReload = false;
    return GetOperationStatus() == StatusInProgress;
}

void SaveDataManager::OwnershipPass(int32_t slot, const std::string& folder, SlotState& state)
{
    const std::string header = Join(folder, m_headers[slot].m_file.m_name, false);
    if (!Exists(header))
        return;
    bool owned = true;
    bool corrupt = false;
    auto test = [&](const std::string& path) {
        const int32_t result = TestOwner(path);
        corrupt = corrupt || result < 0;
        owned = owned && result == 1;
    };
    test(header);
    for (int32_t i = 0; i < m_bodyCount; ++i) {
        const std::string body = Join(folder, m_bodies[i].m_name, false);
        if (Exists(body))
            test(body);
    }
    state.m_owned = owned;
    state.m_corrupt = corrupt;
}

void SaveDataManager::HeaderFilePass(int32_t slot, const std::string& folder, SlotState& state)
{
    FileEntry& file = m_headers[slot].m_file;
    const std::string path = Join(folder, file.m_name, false);
    if (!Exists(path))
        return;
    platform::FileSystem& files = FileSystem();
    const int fd = files.Open(path.c_str(), platform::FileSystem::Access::Read);
    if (fd < 0) {
        // A slot already known to be corrupt is shown as such rather than failing the pass.
        if (!state.m_corrupt)
            ReportFileError(slot, "cannot be opened", path);
        return;
    }
    files.Close(fd);
    const int32_t status = ReadWholeFile(slot, path, file.m_read.data(), file.m_size, false);
    if (status != StatusInProgress) {
        std::fill(file.m_read.begin(), file.m_read.end(), 0);
        Report(status);
        return;
    }
    files.GetLastWriteTime(path.c_str(), state.m_lastWriteTime);
    state.m_empty = false;
}

// Load and delete

void SaveDataManager::LoadStep(int32_t& stage)
{
    const int32_t slot = m_currentSlot;
    if (stage == 0) {
        if (!CheckUserAndSlot())
            return;
        std::string folder;
        if (!SlotFolder(slot, folder) || !RecoverSlot(slot, folder))
            return;
        const char* headerName = m_headers[slot].m_file.m_name;
        const std::string header = Join(folder, headerName, false);
        if (!Exists(header)) {
            LogError("saves: slot %d (%s%d): %s is missing", slot, SlotFolderName, slot + 1, headerName);
            Report(StatusDataCorrupt);
            return;
        }
        stage = 1;
        bool owned = true;
        for (int32_t i = -1; i < m_bodyCount; ++i) {
            const std::string path = i < 0 ? header : Join(folder, m_bodies[i].m_name, false);
            if (i >= 0 && !Exists(path))
                continue;
            const int32_t result = TestOwner(path);
            // A body's fault is said by its read; the header is read only here.
            if (result == -1 && i < 0)
                ReportFileError(slot, "cannot be read", path);
            else if (result == -2 && i < 0) {
                LogError("saves: slot %d (%s%d): %s is shorter than its owner id", slot, SlotFolderName, slot + 1,
                         headerName);
                Report(StatusDataCorrupt);
            }
            if (result < 0)
                return;
            owned = owned && result == 1;
        }
        if (!owned) {
            LogError("saves: slot %d (%s%d) belongs to another user", slot, SlotFolderName, slot + 1);
            stage = 0;
            Report(StatusUserNotCreator);
        }
        return;
    }
    if (stage == 1) {
        if (!CheckUserAndSlot())
            return;
        std::string folder;
        if (!SlotFolder(slot, folder))
            return;
        for (int32_t i = 0; i < m_bodyCount; ++i) {
            FileEntry& body = m_bodies[i];
            const std::string path = Join(folder, body.m_name, false);
            const int32_t status = ReadWholeFile(slot, path, body.m_read.data(), body.m_size, true);
            if (status != StatusInProgress) {
                Report(status);
                return;
            }
            if (DecodeOwnerId(body.m_read.data()) != m_host->GetUserId()) {
                LogError("saves: slot %d (%s%d): %s belongs to another user", slot, SlotFolderName, slot + 1,
                         body.m_name);
                Report(StatusUserNotCreator);
                return;
            }
            if (m_validator != nullptr && !m_validator(m_validatorContext, i, body.m_read.data(), body.m_size)) {
                LogError("saves: slot %d (%s%d): %s is damaged", slot, SlotFolderName, slot + 1, body.m_name);
                Report(StatusDataCorrupt);
                return;
            }
        }
        // Only a whole, checked load reaches the game's buffers.
        std::lock_guard<std::mutex> guard(m_lock);
        for (int32_t i = 0; i < m_bodyCount; ++i)
            std::memcpy(m_bodies[i].m_buffer, m_bodies[i].m_read.data(), m_bodies[i].m_read.size());
        stage = 2;
        return;
    }
    Report(StatusSuccess);
}

void SaveDataManager::DeleteStep(int32_t& stage)
{
    const int32_t slot = m_currentSlot;
    if (stage != 0) {
        Report(StatusSuccess);
        return;
    }
    if (!CheckUserAndSlot())
        return;
    std::string folder;
    if (!SlotFolder(slot, folder))
        return;
    RemoveTemporaries(slot, folder);
    for (int32_t i = -1; i < m_bodyCount; ++i) {
        const std::string path = Join(folder, i < 0 ? m_headers[slot].m_file.m_name : m_bodies[i].m_name, false);
        // The bodies first, the header last: a half-deleted slot never looks whole.
        if (i < 0)
            continue;
        if (!RemoveIfThere(path)) {
            ReportFileError(slot, "cannot be deleted", path);
            return;
        }
    }
    const std::string header = Join(folder, m_headers[slot].m_file.m_name, false);
    if (!RemoveIfThere(header)) {
        ReportFileError(slot, "cannot be deleted", header);
        return;
    }
    if (!FileSystem().RemoveFolder(folder.c_str()) &&
        platform::Files::GetLastError() != platform::kFileErrorFileNotFound) {
        ReportFileError(slot, "cannot be removed", folder);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        SlotHeader& state = m_headers[slot];
        state.m_lastWriteTime = 0;
        state.m_empty = true;
        state.m_corrupt = false;
        state.m_owned = true;
        std::memset(state.m_file.m_buffer, 0, static_cast<size_t>(state.m_file.m_size));
        ++m_signals;
        m_changed.notify_all();
    }
    stage = 1;
}

// Queries and the frame step

bool SaveDataManager::HasSaveData(int32_t slot) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return slot >= 0 && slot < m_headerCount && !m_headers[slot].m_empty;
}

bool SaveDataManager::IsCorrupt(int32_t slot) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return slot >= 0 && slot < m_headerCount && m_headers[slot].m_corrupt;
}

bool SaveDataManager::IsUserContent(int32_t slot) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return slot >= 0 && slot < m_headerCount && m_headers[slot].m_owned;
}

uint64_t SaveDataManager::GetSlotTime(int32_t slot) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return slot >= 0 && slot < m_headerCount ? m_headers[slot].m_lastWriteTime : 0;
}

const char* SaveDataManager::GenerateTimeStampString(int32_t slot)
{
    if (slot < 0 || slot >= m_headerCount)
        return "";
    uint64_t ticks;
    bool shown;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ticks = m_headers[slot].m_lastWriteTime;
        shown = !m_headers[slot].m_empty && !m_headers[slot].m_corrupt;
    }
    char* text = m_headers[slot].m_timeStamp;
    platform::SystemTime local;
    if (!shown || !platform::FileTimeToLocalTime(ticks, local)) {
        std::snprintf(text, TimeStampSize, "%s", NoTimeStamp);
        return text;
    }
    char date[TimeStampSize / 2] = {};
    char time[TimeStampSize / 2] = {};
    GameLocale::FormatDate(local.m_year, local.m_month, local.m_day, date, sizeof(date));
    GameLocale::FormatTime(local.m_hour, local.m_minute, local.m_second, 0, GameLocale::TimeFormat_HHMMSS_Clock, time,
                           sizeof(time));
    std::snprintf(text, TimeStampSize, "%s %s", date, time);
    return text;
}

float SaveDataManager::GetSavingIndicatorTimer() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_indicatorTimer;
}

void SaveDataManager::Update(float dt)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_status == StatusDeviceUnavailable && m_operationRunning.load() && !m_pauseSent) {
        m_host->QueuePause();
        m_pauseSent = true;
        ++m_signals;
        m_changed.notify_all();
    }
    if (m_indicatorTimer == -1.0f)
        return;
    if (!m_host->SetIndicatorAlpha(SavingIndicatorId, m_indicatorAlpha)) {
        m_indicatorTimer = -1.0f;
        return;
    }
    m_indicatorTimer -= dt;
    if (m_indicatorTimer < 0.0f) {
        m_host->ReleaseIndicator(SavingIndicatorId);
        m_indicatorTimer = -1.0f;
        return;
    }
    m_indicatorAlpha += SavingIndicatorPulseRate * dt * m_indicatorDirection;
    if (m_indicatorAlpha >= 1.0f) {
        m_indicatorAlpha = 1.0f;
        m_indicatorDirection = -1.0f;
    } else if (m_indicatorAlpha <= 0.0f) {
        m_indicatorAlpha = 0.0f;
        m_indicatorDirection = 1.0f;
    }
    m_host->SetIndicatorAlpha(SavingIndicatorId, m_indicatorAlpha);
}
