#pragma once

#include "engine/services/RenderServices.h"

// Effects spawned by code; there are none yet.
class CodeEffectManager : public CodeEffectManagerService {
public:
    void Initialize() override { }
    void Update(float) override { }
    void EndFrame() override { }
    void Shutdown() override { }
};
