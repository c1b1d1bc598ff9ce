/*
 * Implements timed notices that wrap a text item or a sprite. Setup starts the timer and hangs the
 * wrapped item's frame under the notice's own, Draw forwards to the item while visible, and Clear
 * takes the pair apart so the notice can be set up again.
 */
#include "ui/UINotification.h"

void UINotification::Update(float dt)
{
    // A hidden notice keeps its full time while it waits. The result may drop below zero: 0.25
    // left and a step of 0.5 give -0.25.
    if (IsVisible() && m_displayTime > 0.0f)
        m_displayTime -= dt;
}

void UINotification::Start(float time, int32_t priority, bool extraFlag)
{
    m_priority = priority;
    m_extraFlag = extraFlag;
    m_displayTime = time;
    // Each setup turns this back on, so a caller who wants to keep the notice must switch it off
    // afterwards.
    m_deleteWhenDone = true;
}

void UINotification::ClearNotification()
{
    m_frame.SetColor(0, 0, 0, 0);
    m_frame.SetSize(0.0f, 0.0f);
    m_displayTime = 0.0f;
    m_priority = 0;
    m_extraFlag = false;
    m_deleteWhenDone = true;
}

void UINotificationText::SetupUINotificationText(const char* text, float time, int32_t priority, bool extraFlag)
{
    Start(time, priority, extraFlag);
    m_frame.AttachOwnerDrawnFrame(m_text.GetFrame());
    m_text.SetupUITextItem(text);
    SetVisible(false);
}

void UINotificationText::Draw()
{
    if (IsVisible())
        m_text.Draw();
}

float UINotificationText::GetStackHeight()
{
    return m_text.GetTextHeight();
}

void UINotificationText::Clear()
{
    // Undoes the attachment made in setup before the text item itself is cleared.
    m_frame.DetachFrame(m_text.GetFrame());
    m_text.Clear();
    ClearNotification();
}

void UINotificationSprite::SetupUINotificationSpriteWithTextureAsset(AssetHandle texture, float width, float height,
                                                                     float time, int32_t priority, bool extraFlag)
{
    Start(time, priority, extraFlag);
    m_frame.AttachOwnerDrawnFrame(m_sprite.GetFrame());
    m_sprite.Setup(Vector(0.0f, 0.0f, 0.0f, 1.0f), texture, ColorRGBA{}, width, height);
}

void UINotificationSprite::SetupUINotificationSprite(const char* texture, float width, float height, float time,
                                                     int32_t priority, bool extraFlag)
{
    SetupUINotificationSpriteWithTextureAsset(UISprite::FindTexture(texture), width, height, time, priority, extraFlag);
}

void UINotificationSprite::Draw()
{
    if (IsVisible())
        m_sprite.Draw();
}

void UINotificationSprite::Clear()
{
    m_frame.DetachFrame(m_sprite.GetFrame());
    m_sprite.Clear();
    ClearNotification();
}
