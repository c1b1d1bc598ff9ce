// The save-data manager: scripts start the save, load, delete, header and profile operations,
// poll them and answer their questions.

%{
#include "game/ProfileDataJob.h"
#include "game/SaveDataManager.h"
%}

// Every operation starter answers 0; the outcome is read by polling.
class SaveDataManager {
public:
    ~SaveDataManager();
    bool IsOperationComplete() const;
    %extend {
        bool IsProfileOperationComplete() const
        {
            (void)$self;
            return ProfileDataJob::Instance().IsProfileOperationComplete();
        }
        int PerformLoadHeaders()
        {
            $self->PerformLoadHeaders();
            return 0;
        }
        int PerformSaveProfile()
        {
            $self->PerformSaveProfile();
            return 0;
        }
        int PerformLoadProfile()
        {
            $self->PerformLoadProfile();
            return 0;
        }
        int PerformAutoSave()
        {
            $self->PerformAutoSave();
            return 0;
        }
        int PerformAutoLoad()
        {
            $self->PerformAutoLoad();
            return 0;
        }
        int CancelOperation()
        {
            $self->CancelOperation();
            return 0;
        }
    }
    int GetOperationStatus() const;
    %extend {
        // 0 while the profile job runs, then what it ended with: 1, or 3 after a failure.
        int GetProfileOperationStatus() const
        {
            (void)$self;
            return ProfileDataJob::Instance().GetProfileOperationStatus();
        }
    }
    void SetErrorStateUserActionYes();
    void SetErrorStateUserActionNo();
    bool IsAutoSaveEnabled() const;
    void EnableAutoSave(bool enabled);
    %extend {
        int PerformSave()
        {
            $self->PerformSave();
            return 0;
        }
        int PerformLoad()
        {
            $self->PerformLoad();
            return 0;
        }
        int PerformDelete()
        {
            $self->PerformDelete();
            return 0;
        }
    }
    // The slot readers answer a slot outside 0..4 with false or an empty text.
    char const* GenerateTimeStampString(int slot);
    void SetSaveSlot(int slot);
    bool HasSaveData(int slot);
    bool IsCorrupt(int slot);
    bool IsUserContent(int slot);
    int GetMaxSaveSlots();
    %extend {
        int GetStatusInProgress()
        {
            (void)$self;
            return SaveDataManager::StatusInProgress;
        }
        int GetStatusSuccess()
        {
            (void)$self;
            return SaveDataManager::StatusSuccess;
        }
        int GetStatusCancel()
        {
            (void)$self;
            return SaveDataManager::StatusCancel;
        }
        int GetStatusGenericError()
        {
            (void)$self;
            return SaveDataManager::StatusGenericError;
        }
        int GetStatusConfirmOverwrite()
        {
            (void)$self;
            return SaveDataManager::StatusConfirmOverwrite;
        }
        int GetStatusNoExistingData()
        {
            (void)$self;
            return SaveDataManager::StatusNoExistingData;
        }
        int GetStatusUserNotCreator()
        {
            (void)$self;
            return SaveDataManager::StatusUserNotCreator;
        }
        int GetStatusDeviceUnavailable()
        {
            (void)$self;
            return SaveDataManager::StatusDeviceUnavailable;
        }
        int GetStatusDevicesChangedUnavailable()
        {
            (void)$self;
            return SaveDataManager::StatusDevicesChangedUnavailable;
        }
        int GetStatusInsufficientSpace()
        {
            (void)$self;
            return SaveDataManager::StatusInsufficientSpace;
        }
        int GetStatusDataCorrupt()
        {
            (void)$self;
            return SaveDataManager::StatusDataCorrupt;
        }
    }
};
