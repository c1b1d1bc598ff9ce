/*
 * Runs the save slot operations on worker threads, one at a time, and lets the game follow them
 * through a status. A Perform call resets the shared state and starts a worker; RunOperation then
 * alternates between steps, taken while the status is in progress, and HandleStatus, which decides
 * whether to go on, wait or stop. Answers come back through SetUserAction, and a counter of
 * signals wakes a waiting worker. The lock m_lock guards the status, the answer and that counter;
 * it is not recursive, so methods that take it must not be called with it held. Update, called
 * with the frame time, queues the pause and fades the saving indicator.
 */
#include "game/SaveDataManager.h"

#include "core/Log.h"
#include "engine/app/Application.h"
#include "engine/app/GameLocale.h"
#include "engine/services/ServiceTable.h"
#include "game/BaseFolder.h"
#include "game/GameServiceTable.h"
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
constexpr const char* NoTimeStamp = "--------------";

// Indexed by Operation, so the order must follow that enumeration.
const char* const OperationNames[] = {"LoadSavefileHeaders", "SaveSavefile", "LoadSavefile", "DeleteSavefile"};

// Used until SetHost gives another host, and again after SetHost(nullptr).
SaveDataHost g_defaultHost;

} // namespace

// Without a game the answer is -1, which StartOperation takes as no user and refuses to start.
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

// The flag is set before the signal: a worker woken first could still see it clear and go back to
// waiting.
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

// The workers use this object's lock and buffers, so they must have ended before its members go.
SaveDataManager::~SaveDataManager()
{
    JoinAll();
}

SaveDataManager& SaveDataManager::Instance()
{
    return ServiceOf(&GameServiceTable::m_saveData, []() -> SaveDataManager& {
        static SaveDataManager s_manager;
        return s_manager;
    });
}

// Workers call the host without taking the lock, so it may be changed only once none is running.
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

// The join comes before the lock because an ending worker takes the same lock; joining with it
// held would block both. The current slot number is kept.
void SaveDataManager::Clear()
{
    JoinAll();
    std::lock_guard<std::mutex> guard(m_lock);
    m_files.Clear();
    for (SlotHeader& header : m_headers)
        header = SlotHeader();
    m_status = StatusInProgress;
    m_pendingError = 0;
    m_userAction = ActionNone;
    m_headersNeedReload = true;
}

bool SaveDataManager::RegisterHeaderFile(const char* name, uint8_t* buffer, int32_t size)
{
    // Tested before the join, so a refused registration does not disturb a running operation.
    if (!m_files.CanRegisterHeader(name, buffer, size))
        return false;
    JoinAll();
    m_files.RegisterHeader(name, buffer, size);
    m_headersNeedReload = true;
    return true;
}

bool SaveDataManager::RegisterBodyFile(const char* name, uint8_t* buffer, int32_t size)
{
    if (!m_files.CanRegisterBody(name, buffer, size))
        return false;
    JoinAll();
    return m_files.RegisterBody(name, buffer, size);
}

// Operations

void SaveDataManager::PerformLoadHeaders()
{
    // Asks for fresh headers even if they were read before. This operation's own step only reports
    // success, after RunOperation has called MakeHeadersCurrent.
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
    // With autosave off, the state is set as if a save had succeeded, so a caller that polls the
    // status sees an end without a thread being started.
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
    // An indicator that cannot be shown does not stop the save. A shown one starts opaque and
    // fades down first.
    if (m_host->ShowIndicator(SavingIndicatorId, SavingIndicatorText)) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_indicatorTimer = SavingIndicatorSeconds;
        m_indicatorAlpha = 1.0f;
        m_indicatorDirection = -1.0f;
    }
    StartOperation(OperationSave, OperationNames[OperationSave]);
}

// Picks the slot on the calling thread, before a worker exists. A valid current slot wins;
// otherwise the newest slot is taken, where damaged slots and those of another user count too, so
// that their state is reported rather than passed over.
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
            for (int32_t i = 0; i < m_files.GetHeaderCount(); ++i) {
                const SlotHeader& header = m_headers[i];
                if (header.m_empty && !header.m_corrupt && header.m_owned)
                    continue;
                // With write times 50 in slot 0 and 80 in slot 2, slot 2 is chosen. Equal times
                // keep the lower slot.
                if (chosen < 0 || header.m_lastWriteTime > m_headers[chosen].m_lastWriteTime)
                    chosen = i;
            }
        }
        if (chosen >= 0 && chosen < m_files.GetHeaderCount()) {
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

// Returns with no slot worker running. No status is set here, so the last one a worker gave stays
// readable.
void SaveDataManager::CancelOperation()
{
    JoinAll();
}

// Must not be called with m_lock held, since a worker needs the lock to finish.
void SaveDataManager::JoinAll()
{
    for (Worker& thread : m_threads)
        thread.Join();
}

void SaveDataManager::StartOperation(Operation operation, const char* name)
{
    // Without a primary user nothing starts, and the status of the previous operation stays as it
    // was.
    if (m_host->GetInputPrimaryUserIndex() == -1)
        return;
    // Every slot operation is serialised: a delete never runs beside a save.
    JoinAll();
    // Raised before the thread starts, so WaitUntilIdle cannot see an idle manager between the
    // request and the worker's first step.
    m_busy.fetch_add(1);
    {
        // The previous worker has ended, so its answer, prompt and pending error are dropped here
        // and cannot be taken for this operation's.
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
    if (operation == OperationSave)
        m_files.TakeCopies();
    // A stop left over from an earlier run would end the new loop before its first step.
    m_stop[operation].store(false);
    m_operationRunning.store(true);
    if (!m_threads[operation].Start(SaveDataManagerThreadIdealProcessor, Thread::PriorityNormal,
                                    SaveDataManagerThreadStackSize, name)) {
        LogError("saves: the %s thread cannot be started", name);
        // No worker will run its closing steps, so the error, the running flag and the busy count
        // are settled here. Report takes the lock itself and therefore comes before the guard.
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

// Only raises the status: with 5 standing, a report of 3 is dropped and one of 7 replaces it. The
// numeric order of the status constants is thus their precedence. The answer is cleared so that a
// reply to an earlier question is not taken for this one.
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

// Sets the status unconditionally, which Report cannot do; this is how a question is closed and
// the status goes back to in progress. The user's answer is left in place.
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

// A worker waiting for a user wakes and asks the host again; the status itself does not change
// here.
void SaveDataManager::NotifyInputPrimaryUserChanged()
{
    Signal();
}

// The value of seen must come from the same locked read as the status that led to the wait. If
// seen is 7 and an answer raises the counter to 8 before the wait begins, the wait returns at once
// and the answer is not lost.
void SaveDataManager::WaitForChange(Operation operation, uint64_t seen)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_waiting = true;
    m_waitSeen = seen;
    // Wakes WaitUntilSettled, which looks for a worker that has begun to wait.
    m_changed.notify_all();
    m_changed.wait(guard, [&] { return m_signals != seen || m_stop[operation].load(); });
    m_waiting = false;
}

void SaveDataManager::WaitUntilIdle() const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The count is lowered under this lock and followed by a notify, so the last change cannot
    // slip past the wait.
    m_changed.wait(guard, [&] { return m_busy.load() == 0; });
}

void SaveDataManager::WaitUntilSettled()
{
    {
        // A worker that waits with nothing new to wake it waits for the main thread.
        std::unique_lock<std::mutex> guard(m_lock);
        // The waiting flag alone is not enough: after a signal it stays set until the worker gets
        // the lock back. Comparing the counters tells that gap from a real wait.
        m_changed.wait(guard, [&] { return m_busy.load() == 0 || (m_waiting && m_signals == m_waitSeen); });
    }
    ProfileDataJob::Instance().WaitUntilIdle();
}

// Error 0 gives the in-progress status, meaning no failure. For example, 21 gives device
// unavailable, 1393 gives corrupt data, and an unlisted 5 gives the generic error.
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

// The thread body

uint32_t SaveDataManager::RunOperation(Operation operation)
{
    // The stage lives for one run and is passed by reference, so the steps and the status handling
    // can both move it.
    int32_t stage = 0;
    while (!m_stop[operation].load()) {
        int32_t status;
        int32_t action;
        uint64_t seen;
        {
            // Status, answer and counter are read together, so the decision below and the wait
            // after it refer to the same moment.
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
            // Reached only when MakeHeadersCurrent returns true; otherwise this round takes no
            // step and the loop looks at the state again.
            RunStep(operation, stage);
        }
        int32_t pending;
        {
            // The pending error is taken and cleared in one locked step, then reported after the
            // lock is released because Report locks again.
            std::lock_guard<std::mutex> guard(m_lock);
            pending = m_pendingError;
            m_pendingError = 0;
        }
        if (pending != 0)
            Report(pending);
    }
    // Cleared before the busy count falls, so whoever sees the manager idle also sees no operation
    // running.
    m_operationRunning.store(false);
    std::lock_guard<std::mutex> guard(m_lock);
    m_busy.fetch_sub(1);
    ++m_signals;
    m_changed.notify_all();
    return 0;
}

// Handles the questions only a save asks and hands the rest to HandleCommonStatus. The stage
// decides what corrupt data means: at the slot check it is a question about overwriting, at other
// stages it follows the common rule.
SaveDataManager::Next SaveDataManager::HandleStatus(Operation operation, int32_t status, int32_t action, int32_t& stage)
{
    if (operation != OperationSave)
        return HandleCommonStatus(status, action, stage);
    // The save's slot check asks about an unreadable slot as about an overwrite.
    constexpr int32_t SlotCheckStage = 1;
    if (status == StatusConfirmOverwrite || (status == StatusDataCorrupt && stage == SlotCheckStage)) {
        if (action == ActionYes) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_overwritePromptPending = false;
                m_overwriteConfirmed = true;
            }
            SetStatus(StatusInProgress);
            // Moves past the check that asked, from stage 1 to 2 for a corrupt slot, so that the
            // same question does not come up again.
            ++stage;
            return Next::Continue;
        }
        if (action == ActionNo) {
            m_overwriteConfirmed = false;
            SetStatus(StatusCancel);
            return Next::Stop;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        // Marks that a question is open. The guard is released on return, before WaitForChange
        // takes the lock again.
        m_overwritePromptPending = true;
        return Next::Wait;
    }
    if (status == StatusInsufficientSpace) {
        // Any answer ends the save as cancelled; there is no retry from this status.
        if (action == ActionNone)
            return Next::Wait;
        SetStatus(StatusCancel);
        return Next::Stop;
    }
    return HandleCommonStatus(status, action, stage);
}

// Decides for statuses shared by the operations. Stop ends the run, Wait sleeps until the next
// signal, and Continue goes round the loop with the status back in progress.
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
        // Once a user is there, the run resumes at the same stage.
        if (m_host->GetInputPrimaryUserIndex() == -1)
            return Next::Wait;
        SetStatus(StatusInProgress);
        return Next::Continue;
    case StatusInvalidSlot: {
        int32_t empty = -1;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The first empty slot becomes the current one and the stage moves on. With none empty
            // the worker waits, and looks again after each signal.
            for (int32_t i = 0; i < m_files.GetHeaderCount() && empty < 0; ++i)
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
            // Answers are not considered until Update has queued the pause and set the flag; its
            // signal wakes the worker for another look.
            if (m_operationRunning.load() && !m_pauseSent)
                return Next::Wait;
        }
        if (action == ActionYes) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // A new loss after the retry pauses the game again.
                m_pauseSent = false;
            }
            // A retry starts over: the headers are asked for again and the stage returns to 0,
            // since what was read before may no longer hold.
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
        // A status not listed above holds the worker until a signal or a stop request arrives.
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
    // Deletion is the remaining operation, so a newly added one would land here unless it gets its
    // own case.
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
    // The slot must lie below the fixed maximum and below the number of registered headers, as the
    // header array is indexed with it.
    if (m_currentSlot < 0 || m_currentSlot >= MaxSaveSlots || m_currentSlot >= m_files.GetHeaderCount()) {
        Report(StatusInvalidSlot);
        return false;
    }
    return true;
}

// Queries and the frame step

bool SaveDataManager::HasSaveData(int32_t slot) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Slots out of range count as having no data; the queries below likewise answer false or 0 for
    // them.
    return slot >= 0 && slot < m_files.GetHeaderCount() && !m_headers[slot].m_empty;
}

bool SaveDataManager::IsCorrupt(int32_t slot) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return slot >= 0 && slot < m_files.GetHeaderCount() && m_headers[slot].m_corrupt;
}

bool SaveDataManager::IsUserContent(int32_t slot) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return slot >= 0 && slot < m_files.GetHeaderCount() && m_headers[slot].m_owned;
}

uint64_t SaveDataManager::GetSlotTime(int32_t slot) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return slot >= 0 && slot < m_files.GetHeaderCount() ? m_headers[slot].m_lastWriteTime : 0;
}

// The text is written into the slot's own buffer, so strings of different slots can be used side
// by side, while a second call for the same slot overwrites the first.
const char* SaveDataManager::GenerateTimeStampString(int32_t slot)
{
    if (slot < 0 || slot >= m_files.GetHeaderCount())
        return "";
    uint64_t ticks;
    bool shown;
    {
        // The time and flags are copied under the lock, because a worker may be changing the
        // header; the formatting then runs without it.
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
    // Two terminated halves joined by a space always fit the whole: for a size of 40, 19 + 1 + 19
    // characters and the terminator make 40.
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

// The host is called with the lock held, so a host must not call back into a manager method that
// takes it.
void SaveDataManager::Update(float dt)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The pause is queued once per loss. Setting the flag and signalling lets the waiting worker
    // go on to accept an answer.
    if (m_status == StatusDeviceUnavailable && m_operationRunning.load() && !m_pauseSent) {
        m_host->QueuePause();
        m_pauseSent = true;
        ++m_signals;
        m_changed.notify_all();
    }
    // Exactly -1 marks that no indicator is showing; the value is assigned, never reached by
    // counting, so the comparison is exact.
    if (m_indicatorTimer == -1.0f)
        return;
    // Also serves as a test that the indicator still exists; if the host refuses, tracking ends
    // without a release.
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
    // The alpha swings between 0 and 1 and turns round at each end. At 0.1 with a fall of 0.2 it
    // would be -0.1, so it is held at 0 and rises from the next frame.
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
