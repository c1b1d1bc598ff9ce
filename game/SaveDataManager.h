#pragma once

#include "core/Thread.h"
#include "engine/services/GameServices.h"
#include "game/SaveSlotFiles.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What the save-data manager asks of the game around it. The default answers from the game
// object, the store platform and the UI; tests install their own.
class SaveDataHost {
public:
    virtual ~SaveDataHost() = default;
    // The game pad index that drives the local player; -1 for none (also without a game).
    virtual int32_t GetInputPrimaryUserIndex() const;
    // The platform user's 64-bit id (0 without a store).
    virtual uint64_t GetUserId() const;
    // Queues "Pause" (the game's own handle, true) on the game's channel.
    virtual void QueuePause();
    // The saving indicator: a free UI text item given the id, shown on the root frame with the
    // localised text, right-aligned at the bottom right of the back buffer's safe rectangle.
    // False when the pool has no free item.
    virtual bool ShowIndicator(int32_t id, const char* text);
    // The item of that id given the alpha; false when there is no such item.
    virtual bool SetIndicatorAlpha(int32_t id, float alpha);
    // The item of that id back to its pool.
    virtual void ReleaseIndicator(int32_t id);
};

// Owns the five save slots of the platform user and runs each file operation on them (read
// the slot headers, save, load, delete) on a worker thread of its own; the main thread and the
// scripts start an operation and poll its status. It moves whole registered buffers between
// memory and the slot files and knows nothing of their contents beyond the owner id.
//
// A save is atomic (SaveSlotFiles writes it): the next operation on a slot first finishes or
// undoes what a broken save left, so a crash at any point leaves either the old save or the new
// one, never a mix.
class SaveDataManager : public SaveDataManagerService {
public:
    // The one manager, made on first use.
    static SaveDataManager& Instance();

    static constexpr int32_t MaxSaveSlots = SaveSlotFiles::MaxSlots;
    static constexpr int32_t MaxBodyFiles = SaveSlotFiles::MaxBodyFiles;
    static constexpr size_t FileNameSize = SaveSlotFiles::FileNameSize;
    static constexpr size_t TimeStampSize = 32;
    static constexpr size_t MaxPathLength = SaveSlotFiles::MaxPathLength;
    static constexpr const char* SlotFolderName = SaveSlotFiles::SlotFolderName;
    static constexpr const char* TemporarySuffix = SaveSlotFiles::TemporarySuffix;
    static constexpr uint32_t OwnerIdSize = SaveSlotFiles::OwnerIdSize;
    static constexpr int32_t SavingIndicatorId = 17012001;
    static constexpr const char* SavingIndicatorText = "$(SAVING)";
    static constexpr float SavingIndicatorSeconds = 1.0f;
    static constexpr float SavingIndicatorPulseRate = 2.0f;

    enum Status : int32_t {
        StatusInProgress = 0,
        StatusSuccess = 1,
        StatusCancel = 2,
        StatusGenericError = 3,
        StatusConfirmOverwrite = 4,
        StatusCancelled = 5,
        StatusInvalidUser = 6,
        StatusNoUser = 7,
        StatusInvalidSlot = 8,
        StatusNoExistingData = 9,
        StatusUserNotCreator = 10,
        StatusDeviceUnavailable = 11,
        StatusDevicesChangedUnavailable = 12,
        StatusInsufficientSpace = 13,
        StatusDataCorrupt = 14,
    };
    enum UserAction : int32_t { ActionNone = 0, ActionYes = 1, ActionNo = 2 };
    enum Operation : int32_t {
        OperationLoadHeaders = 0,
        OperationSave,
        OperationLoad,
        OperationDelete,
        OperationCount
    };

    // Checks a body the load has read, before anything is handed over: false makes it corrupt.
    using BodyValidator = bool (*)(void* context, int32_t bodyIndex, const uint8_t* bytes, int32_t size);

    SaveDataManager();
    // Joins every thread.
    ~SaveDataManager() override;
    SaveDataManager(const SaveDataManager&) = delete;
    SaveDataManager& operator=(const SaveDataManager&) = delete;

    // SaveDataManagerService: Clear joins every thread and forgets the registrations, the
    // slot headers and the status.
    void Clear() override;
    void SetReady() override { m_ready = true; }
    // The "Pause" of a storage loss and the saving indicator's pulse and timeout.
    void Update(float dt) override;
    void WaitUntilSettled() override;

    // Null puts back the default host.
    void SetHost(SaveDataHost* host);
    void SetBodyValidator(BodyValidator validator, void* context);

    // A slot header per call (at most MaxSaveSlots), a body file per call (at most
    // MaxBodyFiles); false past them, for a name of FileNameSize or more, or a bad buffer.
    bool RegisterHeaderFile(const char* name, uint8_t* buffer, int32_t size);
    bool RegisterBodyFile(const char* name, uint8_t* buffer, int32_t size);
    int32_t GetHeaderCount() const { return m_files.GetHeaderCount(); }

    void PerformLoadHeaders();
    void PerformSave();
    void PerformLoad();
    void PerformDelete();
    // A save with the saving indicator; with auto save disabled, success at once.
    void PerformAutoSave();
    // The current slot, else the newest slot with data (9, 14 or 10 when there is none, it is
    // corrupt or foreign), loaded on the load thread as "AutoLoadSavefile".
    void PerformAutoLoad();
    void PerformSaveProfile();
    void PerformLoadProfile();
    // Stops and joins every operation thread.
    void CancelOperation();

    bool IsOperationComplete() const { return m_busy.load() == 0; }
    int32_t GetOperationStatus() const;
    void SetErrorStateUserActionYes() { SetUserAction(ActionYes); }
    void SetErrorStateUserActionNo() { SetUserAction(ActionNo); }
    bool IsAutoSaveEnabled() const { return m_autoSaveEnabled; }
    void EnableAutoSave(bool enabled) { m_autoSaveEnabled = enabled; }
    void SetSaveSlot(int32_t slot) { m_currentSlot = slot; }
    int32_t GetSaveSlot() const { return m_currentSlot; }
    bool HasSaveData(int32_t slot) const;
    bool IsCorrupt(int32_t slot) const;
    bool IsUserContent(int32_t slot) const;
    int32_t GetMaxSaveSlots() const { return MaxSaveSlots; }
    // The slot's save time as local date and time; fourteen '-' for a slot without data or
    // with corrupt data; empty for a slot at or beyond the header count.
    const char* GenerateTimeStampString(int32_t slot);
    // The slot's last-write time (100 ns ticks), 0 when it has none.
    uint64_t GetSlotTime(int32_t slot) const;
    bool IsReady() const { return m_ready; }
    float GetSavingIndicatorTimer() const;

    // Wakes a worker waiting for a primary user index.
    void NotifyInputPrimaryUserChanged();
    // Blocks until no operation is running.
    void WaitUntilIdle() const;

    // Maps a Win32 error number of a file operation to a status (0 for none).
    static int32_t StatusFromError(uint32_t error);
    // The slot folder's path and the owner id, as the slot files make them.
    static bool MakeSlotFolderPath(int32_t slot, std::string& path)
    {
        return SaveSlotFiles::MakeSlotFolderPath(slot, path);
    }
    static void EncodeOwnerId(uint64_t userId, uint8_t* out) { SaveSlotFiles::EncodeOwnerId(userId, out); }
    static uint64_t DecodeOwnerId(const uint8_t* in) { return SaveSlotFiles::DecodeOwnerId(in); }

private:
    // What the manager knows of a slot's header.
    struct SlotHeader
    {
        uint64_t m_lastWriteTime = 0;
        char m_timeStamp[TimeStampSize] = {};
        bool m_empty = true;
        bool m_corrupt = false;
        bool m_owned = true;
        bool m_unread = false;
    };
    class Worker : public Thread {
    public:
        Worker() = default;
        void Bind(SaveDataManager* manager, Operation operation)
        {
            m_manager = manager;
            m_operation = operation;
        }
        uint32_t Run() override;
        void RequestStop() override;

    private:
        SaveDataManager* m_manager = nullptr;
        Operation m_operation = OperationLoadHeaders;
    };
    // What a status handler leaves the thread to do next.
    enum class Next { Continue, Wait, Stop };

    void StartOperation(Operation operation, const char* name);
    void JoinAll();
    uint32_t RunOperation(Operation operation);
    Next HandleStatus(Operation operation, int32_t status, int32_t action, int32_t& stage);
    Next HandleCommonStatus(int32_t status, int32_t action, int32_t& stage);
    void RunStep(Operation operation, int32_t& stage);
    void SaveStep(int32_t& stage);
    void LoadStep(int32_t& stage);
    void DeleteStep(int32_t& stage);
    bool MakeHeadersCurrent();
    // Reports 6 or 8 and gives false when there is no user or the current slot is not one.
    bool CheckUserAndSlot();
    // Writes the slot and takes its new header as the slot's state.
    bool WriteSlot(int32_t slot, const std::string& folder);

    // Under the lock: raises the status (never lowers it) and clears the user action.
    void Report(int32_t status);
    void SetStatus(int32_t status);
    void SetUserAction(int32_t action);
    // Blocks until something a waiting worker listens for changes, or its stop.
    void WaitForChange(Operation operation, uint64_t seen);
    void Signal();

    SaveDataHost* m_host;
    BodyValidator m_validator = nullptr;
    void* m_validatorContext = nullptr;
    SaveSlotFiles m_files{[this](int32_t status) { Report(status); }};
    SlotHeader m_headers[MaxSaveSlots];
    Worker m_threads[OperationCount];
    std::atomic<bool> m_stop[OperationCount] = {};
    std::atomic<int32_t> m_busy{0};

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    // Raised by every event a waiting worker listens for.
    uint64_t m_signals = 0;
    // A worker waits in WaitForChange for m_signals to leave m_waitSeen.
    bool m_waiting = false;
    uint64_t m_waitSeen = 0;
    int32_t m_status = StatusInProgress;
    int32_t m_pendingError = 0;
    int32_t m_userAction = ActionNone;
    std::atomic<bool> m_operationRunning{false};
    bool m_pauseSent = false;

    std::atomic<bool> m_autoSaveEnabled{true};
    float m_indicatorTimer = -1.0f;
    float m_indicatorAlpha = 1.0f;
    float m_indicatorDirection = -1.0f;
    std::atomic<bool> m_headersNeedReload{true};
    bool m_overwritePromptPending = false;
    std::atomic<bool> m_overwriteConfirmed{false};
    std::atomic<int32_t> m_currentSlot{-1};
    std::atomic<bool> m_ready{false};
};
