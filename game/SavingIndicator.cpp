/*
 * Puts the saving text on screen, fades it and returns it to the pool, looking up the running UI
 * manager and the item by id on each call, so no pointer is kept that could outlive the UI.
 */
#include "game/SavingIndicator.h"

#include "core/MathUtil.h"
#include "engine/services/RenderServices.h"
#include "game/UIFlow.h"
#include "ui/UIManager.h"
#include "ui/UITextItem.h"

#include <algorithm>

bool SavingIndicator::Show(int32_t id, const char* text)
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

bool SavingIndicator::SetAlpha(int32_t id, float alpha)
{
    UIManager* ui = GetRunningUIManager();
    UITextItem* item = ui != nullptr ? ui->FindTextItem(id) : nullptr;
    if (item == nullptr)
        return false;
    const ColorRGBA color = item->GetColor();
    // Clamps first, then adds 0.5 so that truncation rounds to the nearest step: 0.5 becomes 128
    // and 1.0 becomes 255. The colour channels are kept.
    item->SetColor(color.r, color.g, color.b, TruncateToInt32(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f));
    return true;
}

void SavingIndicator::Release(int32_t id)
{
    if (UIManager* ui = GetRunningUIManager())
        ui->ReleaseTextItem(id);
}
