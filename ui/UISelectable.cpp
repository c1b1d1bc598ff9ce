/*
 * Turns pointer positions into highlight and pick answers, and keeps the look of text and image
 * items in step with their flags. UpdateHighlight tests the hot spot and passes a change through
 * SetHighlighted to the virtual SetActive, where those items recolour themselves. Click and
 * Activate only read that state, so an item must be highlighted before a pick can succeed. A
 * hidden item counts as neither highlightable nor selectable.
 */
#include "ui/UISelectable.h"

#include <algorithm>

void UISelectable::Clear()
{
    m_frame.SetColor(0, 0, 0, 0);
    m_frame.SetSize(0.0f, 0.0f);
    if (m_hotSpot)
        m_hotSpot->Reset();
    m_selectable = true;
    m_highlightable = true;
}

void UISelectable::Draw()
{
    if (IsVisible() && m_hotSpot)
        m_hotSpot->Draw();
}

bool UISelectable::SetHighlighted(bool highlighted)
{
    const bool result = IsHighlightable() || !highlighted;
    if (highlighted != IsActive())
        SetActive(highlighted);
    return result;
}

bool UISelectable::UpdateHighlight(float x, float y)
{
    if (m_hotSpot == nullptr || !IsHighlightable())
        return false;
    const bool inside = m_hotSpot->Contains(x, y);
    if (inside == IsActive())
        return inside;
    return SetHighlighted(inside);
}

bool UISelectable::IsInHotSpot(float x, float y)
{
    return IsHighlightable() && m_hotSpot != nullptr && m_hotSpot->Contains(x, y);
}

bool UISelectable::Click(float x, float y)
{
    return IsInHotSpot(x, y) && Activate();
}

bool UISelectable::Activate()
{
    return IsActive() && m_selectable;
}

void UISelectableRect::SetupUISelectableRect(float width, float height)
{
    m_rect.Attach(&m_frame);
    m_rect.SetRect(0.0f, 0.0f, width, height);
    SetVisible(true);
}

void UISelectableText::SetupUISelectableText(const char* text, const ColorRGBA& active, const ColorRGBA& inactive,
                                             const ColorRGBA& disabled)
{
    m_frame.AttachFrame(m_text.GetFrame());
    m_text.SetupUITextItem(text);
    m_activeColor = active;
    m_inactiveColor = inactive;
    m_disabledColor = disabled;
    UpdateHotSpot();
    UpdateColour();
    // Comes last because IsHighlightable needs visibility: this recolours again, so the text
    // leaves the disabled colour that a still hidden item gets one line above. A null text hides
    // the item and leaves it in that colour.
    SetVisible(text != nullptr);
}

void UISelectableText::UpdateHotSpot()
{
    // The rectangle takes its corners from this layout and does not follow later edits, so a text
    // changed through GetTextItem needs this call again.
    m_text.GetVisualText().Layout();
    const VisualText::Bounds bounds = m_text.GetVisualText().GetTextBounds();
    m_rect.Attach(&m_frame);
    m_rect.SetRect(bounds.m_left, bounds.m_top, bounds.m_right, bounds.m_bottom);
}

void UISelectableText::UpdateColour()
{
    // The colour setters in the header only store, so a new colour shows after the next call of
    // this.
    const ColorRGBA& c = !IsHighlightable() ? m_disabledColor : IsActive() ? m_activeColor : m_inactiveColor;
    m_text.SetColor(c.r, c.g, c.b, c.a);
}

void UISelectableText::SetVisible(bool visible)
{
    UISelectable::SetVisible(visible);
    UpdateColour();
}

void UISelectableText::SetActive(bool active)
{
    UISelectable::SetActive(active);
    UpdateColour();
}

void UISelectableText::SetSelectable(bool selectable)
{
    UISelectable::SetSelectable(selectable);
    UpdateColour();
}

void UISelectableText::SetHighlightable(bool highlightable)
{
    UISelectable::SetHighlightable(highlightable);
    UpdateColour();
}

bool UISelectableText::SetHighlighted(bool highlighted)
{
    const bool result = UISelectable::SetHighlighted(highlighted);
    // The base calls SetActive only when the flag changes; recolouring here also picks up a colour
    // replaced while the flag stayed the same.
    UpdateColour();
    return result;
}

void UISelectableText::Draw()
{
    UISelectable::Draw();
    if (IsVisible())
        m_text.Draw();
}

void UISelectableText::Clear()
{
    UISelectable::Clear();
    m_frame.DetachFrame(m_text.GetFrame());
    m_text.Clear();
    m_activeColor = DefaultActive;
    m_inactiveColor = DefaultInactive;
    m_disabledColor = DefaultDisabled;
}

void UISelectableSprite::Setup(const Vector& position, AssetHandle normal, AssetHandle highlighted, float width,
                               float height)
{
    m_frame.AttachFrame(m_highlighted.GetFrame());
    m_frame.AttachFrame(m_normal.GetFrame());
    m_frame.SetLocalTranslation(position);
    const Vector origin(0.0f, 0.0f, 0.0f, 1.0f);
    if (normal)
        m_normal.Setup(origin, normal, m_normalColor, width, height);
    if (highlighted)
        m_highlighted.Setup(origin, highlighted, m_highlightedColor, width, height);
    SetVisible(true);
    m_rect.Attach(&m_frame);
    // A width of -40 and a height of 20 give the rectangle (-40, 0, 0, 20): min and max keep the
    // smaller value first whichever way the image extends.
    m_rect.SetRect(std::min(width, 0.0f), std::min(height, 0.0f), std::max(width, 0.0f), std::max(height, 0.0f));
    // Visibility changes do not retint a sprite, so the tint is picked after the item is shown;
    // while hidden it would get the disabled one.
    UpdateColour();
}

void UISelectableSprite::SetupWithColors(const Vector& position, AssetHandle texture, float width, float height,
                                         const ColorRGBA& highlighted, const ColorRGBA& normal,
                                         const ColorRGBA& disabled)
{
    // Colours and mode go in before Setup, which hands the normal colour to the sprite and ends in
    // UpdateColour. Only Clear turns the mode off, so a later plain Setup stays in it.
    m_highlightedColor = highlighted;
    m_normalColor = normal;
    m_disabledColor = disabled;
    m_colorMode = true;
    Setup(position, texture, nullptr, width, height);
}

void UISelectableSprite::UpdateColour()
{
    ColorRGBA tint = m_disabledColor;
    // Outside colour mode the normal image keeps its normal tint even while the item is
    // highlighted, because Draw then shows the other image.
    if (IsHighlightable())
        tint = m_colorMode && IsActive() ? m_highlightedColor : m_normalColor;
    m_normal.SetColor(tint);
}

void UISelectableSprite::Draw()
{
    UISelectable::Draw();
    if (!IsVisible())
        return;
    if (IsActive() && !m_colorMode)
        m_highlighted.Draw();
    else
        m_normal.Draw();
}

void UISelectableSprite::SetActive(bool active)
{
    UISelectable::SetActive(active);
    UpdateColour();
}

void UISelectableSprite::SetSelectable(bool selectable)
{
    UISelectable::SetSelectable(selectable);
    UpdateColour();
}

void UISelectableSprite::SetHighlightable(bool highlightable)
{
    UISelectable::SetHighlightable(highlightable);
    UpdateColour();
}

bool UISelectableSprite::SetHighlighted(bool highlighted)
{
    UISelectable::SetHighlighted(highlighted);
    UpdateColour();
    return highlighted;
}

void UISelectableSprite::Clear()
{
    UISelectable::Clear();
    m_frame.DetachFrame(m_highlighted.GetFrame());
    m_frame.DetachFrame(m_normal.GetFrame());
    m_normal.Clear();
    m_highlighted.Clear();
    m_highlightedColor = DefaultHighlighted;
    m_normalColor = DefaultNormal;
    m_disabledColor = DefaultDisabled;
    m_colorMode = false;
}
