#include "game/UIFlow.h"

#include "core/MathUtil.h"
#include "engine/app/Engine.h"
#include "engine/services/ManagerService.h"
#include "engine/services/RenderServices.h"
#include "game/KTGame.h"
#include "ui/UIManager.h"
#include "ui/UITextItem.h"

#include <algorithm>

UIManager* GetRunningUIManager()
{
    ManagerService* service = ManagerService::OfUIManager();
    return service != nullptr ? dynamic_cast<UIManager*>(service->GetEntity()) : nullptr;
}

SafeRect GetRunningSafeRect()
{
    const RendererService* renderer = RendererService::Instance();
    return renderer != nullptr ? SafeRectOf(renderer->GetBackBufferWidth(), renderer->GetBackBufferHeight())
                               : SafeRect{0, 0, 0, 0};
}

void GameFlowServices::StopUIScript()
{
    if (UIManager* ui = GetRunningUIManager())
        ui->StartUIScript(nullptr, nullptr);
}

bool GameFlowServices::ShowSavingIndicator(int32_t id, const char* text)
{
    UIManager* ui = GetRunningUIManager();
    UITextItem* item = ui != nullptr ? ui->CreateTextItem(id, ui->GetScreenFrame()) : nullptr;
    if (item == nullptr)
        return false;
    item->SetupUITextItem(text);
    item->SetColor(255, 255, 255, 255);
    // Its last line ends at the safe rectangle's bottom right corner.
    item->SetAlignment(HAlignRight, VAlignBottom);
    const SafeRect safe = GetRunningSafeRect();
    item->SetPosition(static_cast<float>(safe.m_right), static_cast<float>(safe.m_bottom), 0.0f);
    return true;
}

bool GameFlowServices::SetSavingIndicatorAlpha(int32_t id, float alpha)
{
    UIManager* ui = GetRunningUIManager();
    UITextItem* item = ui != nullptr ? ui->FindTextItem(id) : nullptr;
    if (item == nullptr)
        return false;
    const ColorRGBA color = item->GetColor();
    item->SetColor(color.r, color.g, color.b, TruncateToInt32(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f));
    return true;
}

void GameFlowServices::ReleaseSavingIndicator(int32_t id)
{
    if (UIManager* ui = GetRunningUIManager())
        ui->ReleaseTextItem(id);
}
