/*
 * Carries out save, load and delete as small numbered stages on the worker threads, plus the pass
 * that brings the slot headers up to date. Each step method does the work of one stage per call
 * and keeps its place in the caller's stage variable; outcomes travel through Report rather than a
 * return value. File contents go through the read buffers of m_files before they reach the game's
 * registered buffers, and those copies and the slot states are written under m_lock.
 */
#include "game/SaveDataManager.h"

#include "core/Log.h"
#include "platform/os/Files.h"

#include <algorithm>
#include <cstring>

// The steps of the slot operations and the header pass, on the worker threads.

bool SaveDataManager::MakeHeadersCurrent()
{
    // Without a primary user the pass ends before it touches the disk, and the reload flag keeps
    // its value.
    if (m_host->GetInputPrimaryUserIndex() == -1) {
        Report(StatusInvalidUser);
        return false;
    }
    if (!m_headersNeedReload.load())
        return true;
    // Results gather in a local array, so the disk work runs without m_lock and m_headers changes
    // in one go. A slot whose folder is absent or whose recovery fails keeps its initial state
    // here and a zero-filled read buffer.
    SaveSlotFiles::SlotState states[MaxSaveSlots];
    for (int32_t slot = 0; slot < m_files.GetHeaderCount(); ++slot) {
        SaveSlotFiles::File& file = m_files.Header(slot);
        std::fill(file.m_read.begin(), file.m_read.end(), 0);
        std::string folder;
        if (!m_files.SlotFolder(slot, folder))
            return false;
        if (!SaveSlotFiles::Exists(folder))
            continue;
        if (!m_files.Recover(slot, folder))
            continue;
        m_files.ReadSlotState(slot, folder, m_host->GetUserId(), states[slot]);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int32_t slot = 0; slot < m_files.GetHeaderCount(); ++slot) {
            SlotHeader& header = m_headers[slot];
            const SaveSlotFiles::File& file = m_files.Header(slot);
            header.m_empty = states[slot].m_empty;
            header.m_corrupt = states[slot].m_corrupt;
            header.m_owned = states[slot].m_owned;
            header.m_unread = states[slot].m_unread;
            header.m_lastWriteTime = states[slot].m_lastWriteTime;
            std::memcpy(file.m_buffer, file.m_read.data(), file.m_read.size());
        }
        // The counter is raised under the lock together with the new states, so a waiting worker
        // that compares it with the value it saw earlier notices the change.
        ++m_signals;
        m_changed.notify_all();
    }
    m_headersNeedReload = false;
    // Errors reported for single slots do not end the pass: the other slots are still published
    // and the reload flag is cleared, but the raised status makes the result false.
    return GetOperationStatus() == StatusInProgress;
}

// Stage 0 checks the space, stage 1 asks about existing data, stage 2 writes and the next call
// reports success. A check that fails leaves the stage as it is. The slot is read once per call,
// so one stage works on a single slot even if the current slot is changed meanwhile.
void SaveDataManager::SaveStep(int32_t& stage)
{
    const int32_t slot = m_currentSlot;
    if (stage == 0) {
        if (slot < 0 || slot >= MaxSaveSlots || slot >= m_files.GetHeaderCount()) {
            Report(StatusInvalidSlot);
            return;
        }
        std::string folder;
        if (!m_files.SlotFolder(slot, folder))
            return;
        // The whole size, on the file system the slot lies on: the new files sit beside the
        // old ones until they replace them.
        int64_t needed = m_files.Header(slot).m_size;
        for (int32_t i = 0; i < m_files.GetBodyCount(); ++i)
            needed += m_files.Body(i).m_size;
        std::string existing = folder;
        // The slot folder may not exist yet, so the path is cut back to its nearest existing
        // parent: with only /data present, /data/saves/one becomes /data/saves and then /data. The
        // last condition keeps a path from being cut to nothing.
        while (!SaveSlotFiles::Exists(existing) && existing.rfind('/') != std::string::npos && existing.rfind('/') > 0)
            existing.resize(existing.rfind('/'));
        const int64_t free = platform::Files::GetFileSystem().GetFreeBytes(existing.c_str());
        // A negative answer means the space is unknown, not that it is short, so the save's stop
        // flag is raised instead of reporting insufficient space.
        if (free < 0) {
            m_files.ReportFileError(slot, "has no free-space answer for", existing);
            m_stop[OperationSave].store(true);
            return;
        }
        // Exactly enough is accepted. With a header of 1000 bytes and two bodies of 50000, 101000
        // are needed; 100000 free fails and logs 1000 more.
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
        if (slot < 0 || slot >= MaxSaveSlots || slot >= m_files.GetHeaderCount()) {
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
        // One confirmation covers both questions: once m_overwriteConfirmed is set, neither
        // damaged nor existing data holds the save back.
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
        if (!m_files.SlotFolder(slot, folder) || !WriteSlot(slot, folder))
            return;
        stage = 3;
        return;
    }
    Report(StatusSuccess);
}

// The disk work finishes before m_lock is taken, and a failed write leaves the slot's state and
// the game's header buffer untouched.
bool SaveDataManager::WriteSlot(int32_t slot, const std::string& folder)
{
    uint64_t ticks = 0;
    if (!m_files.Write(slot, folder, ticks))
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    SlotHeader& state = m_headers[slot];
    state.m_empty = false;
    state.m_corrupt = false;
    state.m_owned = true;
    state.m_unread = false;
    state.m_lastWriteTime = ticks;
    // The header pass of this save handed the old header to the game's buffer: it gets the
    // header now on the disk.
    const SaveSlotFiles::File& header = m_files.Header(slot);
    std::memcpy(header.m_buffer, header.m_copy.data(), header.m_copy.size());
    return true;
}

// Stage 0 recovers the slot and checks who owns its files, stage 1 reads and checks the bodies,
// and the next call reports success.
void SaveDataManager::LoadStep(int32_t& stage)
{
    const int32_t slot = m_currentSlot;
    if (stage == 0) {
        if (!CheckUserAndSlot())
            return;
        std::string folder;
        if (!m_files.SlotFolder(slot, folder) || !m_files.Recover(slot, folder))
            return;
        const char* headerName = m_files.Header(slot).m_name;
        const std::string header = SaveSlotFiles::Join(folder, headerName, false);
        if (!SaveSlotFiles::Exists(header)) {
            LogError("saves: slot %d (%s%d): %s is missing", slot, SlotFolderName, slot + 1, headerName);
            Report(StatusDataCorrupt);
            return;
        }
        // Moved on before the loop so that an unreadable body, which returns without a report,
        // leads to stage 1, where reading it yields the status.
        stage = 1;
        bool owned = true;
        // Index -1 stands for the header: with two bodies the loop runs over -1, 0 and 1. A
        // foreign file does not end it, so a later unreadable file returns before the ownership
        // verdict.
        for (int32_t i = -1; i < m_files.GetBodyCount(); ++i) {
            const std::string path = i < 0 ? header : SaveSlotFiles::Join(folder, m_files.Body(i).m_name, false);
            if (i >= 0 && !SaveSlotFiles::Exists(path))
                continue;
            const int32_t result = SaveSlotFiles::TestOwner(path, m_host->GetUserId());
            // A body's fault is said by its read; the header is read only here.
            if (result == -1 && i < 0)
                m_files.ReportFileError(slot, "cannot be read", path);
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
        if (!m_files.SlotFolder(slot, folder))
            return;
        for (int32_t i = 0; i < m_files.GetBodyCount(); ++i) {
            SaveSlotFiles::File& body = m_files.Body(i);
            const std::string path = SaveSlotFiles::Join(folder, body.m_name, false);
            const int32_t status = m_files.ReadWholeFile(slot, path, body.m_read.data(), body.m_size, true);
            if (status != StatusInProgress) {
                Report(status);
                return;
            }
            // Ownership is tested again on the bytes just read, since these are what the game will
            // receive, not what stage 0 looked at.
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
        // A separate loop from the reading one: if the third of three bodies fails its check, the
        // first two have changed only their read buffers. The header's buffer is not written by a
        // load.
        for (int32_t i = 0; i < m_files.GetBodyCount(); ++i) {
            const SaveSlotFiles::File& body = m_files.Body(i);
            std::memcpy(body.m_buffer, body.m_read.data(), body.m_read.size());
        }
        stage = 2;
        return;
    }
    Report(StatusSuccess);
}

// Deletes in stage 0 and reports success on the next call. If the removal fails, the slot's state
// and header buffer stay as they were.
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
    if (!m_files.SlotFolder(slot, folder))
        return;
    if (!m_files.Remove(slot, folder))
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The slot now counts as empty and owned, so a later save to it needs no confirmation.
        SlotHeader& state = m_headers[slot];
        state.m_lastWriteTime = 0;
        state.m_empty = true;
        state.m_corrupt = false;
        state.m_owned = true;
        state.m_unread = false;
        std::memset(m_files.Header(slot).m_buffer, 0, static_cast<size_t>(m_files.Header(slot).m_size));
        ++m_signals;
        m_changed.notify_all();
    }
    stage = 1;
}
