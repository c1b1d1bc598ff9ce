#pragma once

#include "engine/services/RenderServices.h"
#include "render/EffectList.h"

// The engine's hold on the effect list.
class CodeEffectManager : public CodeEffectManagerService {
public:
    void Initialize() override { EffectList::Get().Init(); }
    void Update(float dt) override { EffectList::Get().Update(dt); }
    void EndFrame() override { EffectList::Get().EndFrame(); }
    void Shutdown() override { EffectList::Get().Shutdown(); }
};
