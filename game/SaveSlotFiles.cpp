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

constexpr uint64_t OwnerIdKey = 0x5A17C3E98B2D4F61ull;
constexpr int OwnerIdRotation = 23;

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

} // namespace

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
    if (IsSavingOff())
        LogError("saves: slot %d (%s%d) is not saved or read: the user's folder failed at the start", slot,
                 SlotFolderName, slot + 1);
    else if (GetBaseFolder().empty())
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
        bool unreadable;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            hasData = !m_headers[slot].m_empty;
            unreadable = m_headers[slot].m_corrupt || m_headers[slot].m_unread;
        }
        // A slot that could not be read is asked about as damaged: an automatic save that
        // answers yes to an overwrite does not take it without the player choosing.
        if (unreadable && !m_overwriteConfirmed) {
            Report(StatusDataCorrupt);
            return;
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
    state.m_unread = false;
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
            header.m_unread = states[slot].m_unread;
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
        state.m_unread = true;
        // A slot already known to be corrupt is shown as such rather than failing the pass.
        if (!state.m_corrupt)
            ReportFileError(slot, "cannot be opened", path);
        return;
    }
    files.Close(fd);
    const int32_t status = ReadWholeFile(slot, path, file.m_read.data(), file.m_size, false);
    if (status != StatusInProgress) {
        state.m_unread = true;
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
        state.m_unread = false;
        std::memset(state.m_file.m_buffer, 0, static_cast<size_t>(state.m_file.m_size));
        ++m_signals;
        m_changed.notify_all();
    }
    stage = 1;
}
