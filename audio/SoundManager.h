#pragma once

#include "engine/services/AudioServices.h"

// The sound manager; it plays nothing yet and is no scene entity yet.
class SoundManager : public SoundManagerService {
public:
    void Initialize() override { m_initialized = true; }
    void Shutdown() override { m_initialized = false; }
    void MuteAllSounds(bool mute) override { m_muted = mute; }
    Entity* GetEntity() override { return nullptr; }
    EntityID GetEntityID() const override { return EntityID(); }

    bool IsInitialized() const { return m_initialized; }
    bool IsMuted() const { return m_muted; }

private:
    bool m_initialized = false;
    bool m_muted = false;
};
