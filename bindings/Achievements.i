// The store's achievements, unlocked by their API names, and the placed sound emitters.

%{
#include "audio/SoundEmitterEntity.h"
#include "game/AchievementManager.h"

namespace EngineCommands {

AchievementManager* AchievementManager_Instance()
{
    return &AchievementManager::Instance();
}

} // namespace EngineCommands
%}

class AchievementManager {
public:
    ~AchievementManager();
    %extend {
        bool IsInitialized() const { return const_cast<AchievementManager*>($self)->IsInitialized(); }
        // False for a nil or unknown name (the letter case counts), one unlocked already, or
        // an unlock that could not be queued.
        bool UnlockAchievement(char const* name) { return name != nullptr && $self->UnlockAchievement(name); }
        // Asks for the user's statistics only until they have arrived.
        void LoadAchievementData()
        {
            if (!$self->IsInitialized())
                $self->LoadAchievementData();
        }
    }
};

class SoundEmitterEntity : public Entity {
public:
    ~SoundEmitterEntity();
    %extend {
        void Start() { $self->Start(); }
    }
    void Stop();
    unsigned int GetSoundHandle() const;
    %extend {
        // Pauses or resumes the sound the emitter plays; nothing without one.
        void Pause(bool pause) { $self->DisableTick(pause); }
    }
};

namespace EngineCommands {
AchievementManager* AchievementManager_Instance();
}
