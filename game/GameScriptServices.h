#pragma once

#include "ui/UIScriptServices.h"

// What the scripts ask of the game: sounds through the sound manager, the reticle's soft lock,
// times formatted by the user's conventions, the item catalogue and the level's particle
// emitters.
class GameScriptServices : public UIScriptServices {
public:
    void FormatTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds, int32_t format, char* out,
                    size_t size) override;
    void* GetInventoryDatabase() override;
    int32_t GetParticleEmitterCount() const override;
    EntityHandle* GetParticleEmitter(int32_t index) const override;
};
