/*
 * Passes the engine's start, per-frame, end-of-frame and stop calls straight to the one effect
 * list, keeping no state of its own.
 */
#pragma once

#include "engine/services/RenderServices.h"
#include "render/EffectList.h"

// The engine's hold on the effect list.
class CodeEffectManager : public CodeEffectManagerService {
public:
    void Initialize() override { EffectList::Instance().Init(); }
    void Update(float dt) override { EffectList::Instance().Update(dt); }
    void EndFrame() override { EffectList::Instance().EndFrame(); }
    void Shutdown() override { EffectList::Instance().Shutdown(); }
};
