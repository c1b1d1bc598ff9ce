/*
 * Keeps save slots on disk through temporaries and renames, and reads them back with an ownership
 * check. Registration records the game's buffers and sizes two private copies for each; TakeCopies
 * snapshots the buffers, and Write then works from the snapshots alone. Headers are indexed by
 * slot, while the bodies are shared by all slots. Write calls Recover before it makes new
 * temporaries, because leftovers on disk are the only record of a save that stopped halfway.
 * Failures pass through the file layer's last error, so that error must be read before another
 * file call replaces it.
 */
#include "game/SaveSlotFiles.h"

#include "core/Log.h"
#include "game/BaseFolder.h"
#include "game/SaveDataManager.h"
#include "platform/os/Files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Changing this key or the rotation makes ids already on disk decode to other users, so TestOwner
// would answer 0 for existing files.
constexpr uint64_t OwnerIdKey = 0x5A17C3E98B2D4F61ull;
constexpr int OwnerIdRotation = 23;

platform::FileSystem& FileSystem()
{
    return platform::Files::GetFileSystem();
}

// Removes a file; a missing one is fine.
bool RemoveIfThere(const std::string& path)
{
    if (FileSystem().Remove(path.c_str()))
        return true;
    // Reads the error of the Remove just above, so no other file call may come between the two.
    return platform::Files::GetLastError() == platform::kFileErrorFileNotFound;
}

// Keeps the caller's pointer, so the buffer must outlive the registration. It returns true each
// time so that the callers can chain it after their check.
bool Register(SaveSlotFiles::File& file, const char* name, uint8_t* buffer, int32_t size)
{
    std::snprintf(file.m_name, sizeof(file.m_name), "%s", name);
    file.m_buffer = buffer;
    file.m_size = size;
    // The copy's length is fixed here and TakeCopy uses it as its byte count, so it must match the
    // buffer's size.
    file.m_copy.assign(static_cast<size_t>(size), 0);
    file.m_read.assign(static_cast<size_t>(size), 0);
    return true;
}

bool Registrable(const char* name, const uint8_t* buffer, int32_t size)
{
    // A name of 31 characters fits with its terminator; one of 32 is refused. The size test also
    // stops negative sizes before Register casts them to size_t, and guarantees room for the id
    // that TestOwner reads from the start of a file.
    return name != nullptr && std::strlen(name) < SaveSlotFiles::FileNameSize && buffer != nullptr &&
        size >= static_cast<int32_t>(SaveSlotFiles::OwnerIdSize);
}

void TakeCopy(SaveSlotFiles::File& file)
{
    std::memcpy(file.m_copy.data(), file.m_buffer, file.m_copy.size());
}

} // namespace

// Registrations

bool SaveSlotFiles::CanRegisterHeader(const char* name, const uint8_t* buffer, int32_t size) const
{
    return m_headerCount < MaxSlots && Registrable(name, buffer, size);
}

bool SaveSlotFiles::CanRegisterBody(const char* name, const uint8_t* buffer, int32_t size) const
{
    return m_bodyCount < MaxBodyFiles && Registrable(name, buffer, size);
}

bool SaveSlotFiles::RegisterHeader(const char* name, uint8_t* buffer, int32_t size)
{
    // The check runs first and short-circuits, so a refused call does not use up an entry. The
    // order of calls decides the slot: the first header registered belongs to slot 0, the next to
    // slot 1.
    return CanRegisterHeader(name, buffer, size) && Register(m_headers[m_headerCount++], name, buffer, size);
}

bool SaveSlotFiles::RegisterBody(const char* name, uint8_t* buffer, int32_t size)
{
    return CanRegisterBody(name, buffer, size) && Register(m_bodies[m_bodyCount++], name, buffer, size);
}

void SaveSlotFiles::Clear()
{
    // Assigning a fresh File also drops the game's pointers and releases both copies, so nothing
    // here refers to the caller's memory afterwards.
    for (File& body : m_bodies)
        body = File();
    for (File& header : m_headers)
        header = File();
    m_bodyCount = 0;
    m_headerCount = 0;
}

void SaveSlotFiles::TakeCopies()
{
    for (int32_t i = 0; i < m_bodyCount; ++i)
        TakeCopy(m_bodies[i]);
    for (int32_t i = 0; i < m_headerCount; ++i)
        TakeCopy(m_headers[i]);
}

// Paths

bool SaveSlotFiles::MakeSlotFolderPath(int32_t slot, std::string& path)
{
    // Cleared before the slot check, so a slot out of range leaves no old path behind.
    path.clear();
    if (slot < 0 || slot >= MaxSlots)
        return false;
    char name[FileNameSize];
    // Folder numbers start at one: slot 0 gives Voidrunners1 and slot 4 gives Voidrunners5.
    std::snprintf(name, sizeof(name), "%s%d", SlotFolderName, slot + 1);
    return MakeBaseFolderPath(name, MaxPathLength, path);
}

bool SaveSlotFiles::SlotFolder(int32_t slot, std::string& folder)
{
    // This call also range-checks the slot, which is what makes indexing m_headers below valid.
    // When only the length test fails, folder still holds a path, so callers must go by the
    // result.
    if (MakeSlotFolderPath(slot, folder)) {
        // The longest path of the slot: a temporary of its longest file name.
        size_t longest = std::strlen(m_headers[slot].m_name);
        for (int32_t i = 0; i < m_bodyCount; ++i)
            longest = std::max(longest, std::strlen(m_bodies[i].m_name));
        // For example, a folder of 240 characters and a longest name of 12 need 240 + 1 + 12 + 4 =
        // 257, which passes; a name of 16 needs 261 and is refused.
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
    m_report(SaveDataManager::StatusGenericError);
    return false;
}

std::string SaveSlotFiles::Join(const std::string& folder, const char* name, bool temporary)
{
    std::string path = folder + "/" + name;
    if (temporary)
        path += TemporarySuffix;
    return path;
}

bool SaveSlotFiles::Exists(const std::string& path)
{
    // The time itself is discarded; the query only serves to probe for the file without opening
    // it.
    uint64_t ticks = 0;
    if (FileSystem().GetLastWriteTime(path.c_str(), ticks))
        return true;
    const uint32_t error = platform::Files::GetLastError();
    return error != platform::kFileErrorFileNotFound && error != platform::kFileErrorPathNotFound;
}

// The owner id

void SaveSlotFiles::EncodeOwnerId(uint64_t userId, uint8_t* out)
{
    uint64_t value = userId ^ OwnerIdKey;
    // The 23 bits pushed out at the top come back at the bottom through the right shift by 41, so
    // no bit is lost and DecodeOwnerId can undo it.
    value = (value << OwnerIdRotation) | (value >> (64 - OwnerIdRotation));
    // Shifting out one byte at a time, lowest first, gives the same file contents whatever the
    // byte order of the machine.
    for (uint32_t i = 0; i < OwnerIdSize; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Undoes EncodeOwnerId in reverse order: assemble the bytes, rotate right by 23, then XOR with the
// key.
uint64_t SaveSlotFiles::DecodeOwnerId(const uint8_t* in)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < OwnerIdSize; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    value = (value >> OwnerIdRotation) | (value << (64 - OwnerIdRotation));
    return value ^ OwnerIdKey;
}

// Writes, recoveries and removals

bool SaveSlotFiles::WriteTemporary(int32_t slot, const std::string& folder, const File& file)
{
    const std::string path = Join(folder, file.m_name, true);
    // Writes the snapshot rather than m_buffer, so changes the game makes after TakeCopies cannot
    // end up in the file.
    const platform::Files::Bytes bytes = {file.m_copy.data(), file.m_copy.size()};
    if (platform::Files::WriteWholeFile(path.c_str(), &bytes, 1))
        return true;
    ReportFileError(slot, "cannot be written", path);
    return false;
}

bool SaveSlotFiles::Write(int32_t slot, const std::string& folder, uint64_t& ticks)
{
    if (!platform::Files::MakeFolders(folder)) {
        ReportFileError(slot, "cannot be made", folder);
        return false;
    }
    // Old leftovers must be settled first. Writing new body temporaries beside an old header
    // temporary would hide the missing one by which Recover knows that renames had begun.
    if (!Recover(slot, folder))
        return false;
    const File& header = m_headers[slot];
    bool written = true;
    for (int32_t i = 0; written && i < m_bodyCount; ++i)
        written = WriteTemporary(slot, folder, m_bodies[i]);
    // The header's temporary goes last: once it is whole, the save may be committed.
    written = written && WriteTemporary(slot, folder, header);
    // The temporaries' folder entries are flushed before the first rename, so the old files are
    // not replaced until the new ones can be found after a power loss.
    if (written && !FileSystem().SyncFolder(folder.c_str())) {
        ReportFileError(slot, "cannot be flushed to the disk", folder);
        written = false;
    }
    if (!written) {
        RemoveTemporaries(slot, folder);
        return false;
    }
    // The header's temporary must outlast the bodies'. If the second of three bodies fails to
    // rename, the first temporary is gone and the header's remains, so Recover later renames the
    // other two and then the header.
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
    // The time query's result is not checked: the save is complete by now, and a missing time does
    // not turn it into a failure.
    ticks = 0;
    FileSystem().GetLastWriteTime(to.c_str(), ticks);
    return true;
}

void SaveSlotFiles::RemoveTemporaries(int32_t slot, const std::string& folder)
{
    // The header's first: without it, what is left is never taken for a commit.
    const uint32_t error = platform::Files::GetLastError();
    RemoveIfThere(Join(folder, m_headers[slot].m_name, true));
    for (int32_t i = 0; i < m_bodyCount; ++i)
        RemoveIfThere(Join(folder, m_bodies[i].m_name, true));
    // Restores the error found on entry, so that temporaries missing during the cleanup do not
    // replace it.
    platform::Files::SetLastError(error);
}

// Goes by which temporaries are left. Without the header's, the save never reached its commit;
// with it and every body's, no rename took place and the old files are whole; with it and a body's
// missing, that body was already renamed, so the rest must follow. Returning true also covers a
// folder with nothing to recover.
bool SaveSlotFiles::Recover(int32_t slot, const std::string& folder)
{
    const File& header = m_headers[slot];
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
        // Bodies renamed earlier have no temporary and are skipped, so a recovery that fails
        // halfway can simply be run again.
        if (Exists(from) && !FileSystem().Rename(from.c_str(), Join(folder, m_bodies[i].m_name, false).c_str())) {
            ReportFileError(slot, "cannot complete the last save", from);
            return false;
        }
    }
    // Comes after the bodies because this rename removes the mark; done sooner, a later failure
    // would leave a mix of old and new files that nothing could detect.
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

bool SaveSlotFiles::Remove(int32_t slot, const std::string& folder)
{
    // Temporaries go before the real files, otherwise a leftover header temporary could make
    // Recover rename files back into a deleted slot.
    RemoveTemporaries(slot, folder);
    // The bodies first, the header last: a half-deleted slot never looks whole.
    for (int32_t i = 0; i < m_bodyCount; ++i) {
        const std::string path = Join(folder, m_bodies[i].m_name, false);
        if (!RemoveIfThere(path)) {
            ReportFileError(slot, "cannot be deleted", path);
            return false;
        }
    }
    const std::string header = Join(folder, m_headers[slot].m_name, false);
    if (!RemoveIfThere(header)) {
        ReportFileError(slot, "cannot be deleted", header);
        return false;
    }
    // A folder that is already gone counts as removed, so deleting a slot twice succeeds.
    if (!FileSystem().RemoveFolder(folder.c_str()) &&
        platform::Files::GetLastError() != platform::kFileErrorFileNotFound) {
        ReportFileError(slot, "cannot be removed", folder);
        return false;
    }
    return true;
}

// Reads

int32_t SaveSlotFiles::TestOwner(const std::string& path, uint64_t userId)
{
    platform::FileSystem& files = FileSystem();
    const int fd = files.Open(path.c_str(), platform::FileSystem::Access::Read);
    if (fd < 0)
        return -1;
    uint8_t id[OwnerIdSize] = {};
    size_t got = 0;
    int64_t piece = 0;
    // A read may return fewer bytes than asked for, so it repeats until the id is whole, the file
    // ends or an error occurs.
    while (got < OwnerIdSize) {
        piece = files.Read(fd, id + got, OwnerIdSize - got);
        if (piece <= 0)
            break;
        got += static_cast<size_t>(piece);
    }
    // Kept across Close, since callers look at the last error when the result is -1.
    const uint32_t error = platform::Files::GetLastError();
    files.Close(fd);
    platform::Files::SetLastError(error);
    // The last piece tells the two failures apart: negative means the read failed, zero means the
    // file ended before eight bytes.
    if (got < OwnerIdSize)
        return piece < 0 ? -1 : -2;
    return DecodeOwnerId(id) == userId ? 1 : 0;
}

// Accepts only a file of exactly size bytes. StatusInProgress doubles as the success value and
// keeps the loop going; after a failure the buffer may be partly filled.
int32_t SaveSlotFiles::ReadWholeFile(int32_t slot, const std::string& path, uint8_t* buffer, int32_t size,
                                     bool missingIsCorrupt)
{
    platform::FileSystem& files = FileSystem();
    const int fd = files.Open(path.c_str(), platform::FileSystem::Access::Read);
    if (fd < 0) {
        if (missingIsCorrupt && platform::Files::GetLastError() == platform::kFileErrorFileNotFound) {
            LogError("saves: slot %d (%s%d): %s is missing", slot, SlotFolderName, slot + 1,
                     path.c_str() + path.rfind('/') + 1);
            return SaveDataManager::StatusDataCorrupt;
        }
        ReportFileError(slot, "cannot be opened", path);
        return SaveDataManager::StatusGenericError;
    }
    const int64_t fileSize = files.Size(fd);
    int32_t status = SaveDataManager::StatusInProgress;
    if (fileSize > size) {
        LogError("saves: slot %d (%s%d): %s is longer than %d bytes", slot, SlotFolderName, slot + 1,
                 path.c_str() + path.rfind('/') + 1, size);
        status = SaveDataManager::StatusGenericError;
    }
    size_t got = 0;
    const auto wanted = static_cast<size_t>(size);
    while (status == SaveDataManager::StatusInProgress && got < wanted) {
        const int64_t piece = files.Read(fd, buffer + got, wanted - got);
        if (piece < 0) {
            ReportFileError(slot, "cannot be read", path);
            status = SaveDataManager::StatusGenericError;
        } else if (piece == 0) {
            LogError("saves: slot %d (%s%d): %s is shorter than %d bytes", slot, SlotFolderName, slot + 1,
                     path.c_str() + path.rfind('/') + 1, size);
            status = SaveDataManager::StatusGenericError;
        } else {
            got += static_cast<size_t>(piece);
        }
    }
    files.Close(fd);
    return status;
}

// The order matters: HeaderFilePass looks at the m_corrupt that OwnershipPass sets to decide
// whether a failed open is reported.
void SaveSlotFiles::ReadSlotState(int32_t slot, const std::string& folder, uint64_t userId, SlotState& state)
{
    OwnershipPass(slot, folder, userId, state);
    HeaderFilePass(slot, folder, state);
}

void SaveSlotFiles::OwnershipPass(int32_t slot, const std::string& folder, uint64_t userId, SlotState& state)
{
    const std::string header = Join(folder, m_headers[slot].m_name, false);
    // Without a header the slot keeps its defaults of empty, owned and not corrupt, even if body
    // files are there.
    if (!Exists(header))
        return;
    bool owned = true;
    bool corrupt = false;
    // One bad file decides for the slot. Results 1, 0, 1 give not owned but not corrupt; 1, -2
    // give both not owned and corrupt.
    auto test = [&](const std::string& path) {
        const int32_t result = TestOwner(path, userId);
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

void SaveSlotFiles::HeaderFilePass(int32_t slot, const std::string& folder, SlotState& state)
{
    File& file = m_headers[slot];
    const std::string path = Join(folder, file.m_name, false);
    if (!Exists(path))
        return;
    platform::FileSystem& files = FileSystem();
    // Opened once just as a trial, because ReadWholeFile would report a failed open even for a
    // slot already known to be corrupt.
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
    if (status != SaveDataManager::StatusInProgress) {
        state.m_unread = true;
        // Wipes whatever a failed read left, so no partial header can be taken for a real one.
        std::fill(file.m_read.begin(), file.m_read.end(), 0);
        m_report(status);
        return;
    }
    files.GetLastWriteTime(path.c_str(), state.m_lastWriteTime);
    // Cleared only after a complete read; a header that is there but unreadable leaves both
    // m_empty and m_unread true.
    state.m_empty = false;
}

void SaveSlotFiles::ReportFileError(int32_t slot, const char* what, const std::string& path)
{
    // Taken before anything else, as logging might change it; callers likewise report straight
    // after the call that failed.
    const uint32_t error = platform::Files::GetLastError();
    // Only the file's own name: the folders above it may carry the user's id.
    const size_t slash = path.rfind('/');
    const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    LogError("saves: slot %d (%s%d): %s %s (%s, error %u)", slot, SlotFolderName, slot + 1, name, what,
             platform::Files::DescribeError(error), error);
    // A failure that left no error number is still a failure.
    const int32_t status = SaveDataManager::StatusFromError(error);
    m_report(status == SaveDataManager::StatusInProgress ? SaveDataManager::StatusGenericError : status);
}
