#pragma once

#include "ui/UIComponent.h"
#include "ui/UIHotSpot.h"
#include "ui/UISprite.h"
#include "ui/UITextItem.h"

// An item a player can point at and pick. The active flag is its highlighted state; the
// selectable and highlightable flags say whether it may be picked and highlighted (both
// count only while it is visible). Selectables start no action: callers act on what they
// report.
class UISelectable : public UIComponent {
public:
    explicit UISelectable(int32_t id = -1) : UIComponent(id) { }

    void Clear() override;
    void Draw() override;

    virtual void SetSelectable(bool selectable) { m_selectable = selectable; }
    virtual void SetHighlightable(bool highlightable) { m_highlightable = highlightable; }
    virtual bool IsGroup() const { return false; }
    // Hover: highlights the item while the point is in its hot spot, un-highlights it when it
    // leaves; false without a hot spot or while the item cannot be highlighted.
    virtual bool UpdateHighlight(float x, float y);
    virtual bool IsInHotSpot(float x, float y);
    // Activate's answer when the point is in the hot spot, else false.
    virtual bool Click(float x, float y);
    // True when highlighted and selectable.
    virtual bool Activate();
    // True when the item can be highlighted, or when it cannot and h is false; the active
    // flag follows h either way.
    virtual bool SetHighlighted(bool highlighted);

    bool IsSelectable() const { return IsVisible() && m_selectable; }
    bool IsHighlightable() const { return IsVisible() && m_highlightable; }
    UIHotSpot* GetHotSpot() const { return m_hotSpot; }

protected:
    UIHotSpot* m_hotSpot = nullptr;
    bool m_selectable = true;
    bool m_highlightable = true;
};

// A selectable whose pickable area is a rectangle of the frame.
class UISelectableRect : public UISelectable {
public:
    explicit UISelectableRect(int32_t id = -1) : UISelectable(id) { m_hotSpot = &m_rect; }

    // The hot spot (0, 0, width, height) on the item's frame; shows the item.
    void SetupUISelectableRect(float width, float height);

private:
    UIRectHotSpot m_rect;
};

// A selectable text: the hot spot is the laid-out text's box, the text's colour says whether
// it is highlighted, waiting or out of reach.
class UISelectableText : public UISelectable {
public:
    static constexpr ColorRGBA DefaultActive{255, 255, 0, 255};
    static constexpr ColorRGBA DefaultInactive{100, 100, 100, 255};
    static constexpr ColorRGBA DefaultDisabled{64, 64, 64, 255};

    explicit UISelectableText(int32_t id = -1) : UISelectable(id) { m_hotSpot = &m_rect; }

    void Clear() override;
    void Draw() override;
    void SetVisible(bool visible) override;
    void SetActive(bool active) override;
    void SetSelectable(bool selectable) override;
    void SetHighlightable(bool highlightable) override;
    bool SetHighlighted(bool highlighted) override;

    // Shows the item when a text is given.
    void SetupUISelectableText(const char* text, const ColorRGBA& active = DefaultActive,
                               const ColorRGBA& inactive = DefaultInactive,
                               const ColorRGBA& disabled = DefaultDisabled);
    void UpdateHotSpot();
    // Disabled while it cannot be highlighted, else active while highlighted, else inactive.
    void UpdateColour();
    UITextItem* GetTextItem() { return &m_text; }
    const ColorRGBA& GetActiveColor() const { return m_activeColor; }
    void SetActiveColor(const ColorRGBA& c) { m_activeColor = c; }
    const ColorRGBA& GetInactiveColor() const { return m_inactiveColor; }
    void SetInactiveColor(const ColorRGBA& c) { m_inactiveColor = c; }
    const ColorRGBA& GetDisabledColor() const { return m_disabledColor; }
    void SetDisabledColor(const ColorRGBA& c) { m_disabledColor = c; }

private:
    UIRectHotSpot m_rect;
    UITextItem m_text;
    ColorRGBA m_activeColor = DefaultActive;
    ColorRGBA m_inactiveColor = DefaultInactive;
    ColorRGBA m_disabledColor = DefaultDisabled;
};

// A selectable image: a normal and a highlighted image, or in colour mode one image tinted
// by the item's state.
class UISelectableSprite : public UISelectable {
public:
    static constexpr ColorRGBA DefaultHighlighted{255, 255, 255, 255};
    static constexpr ColorRGBA DefaultNormal{50, 50, 50, 255};
    static constexpr ColorRGBA DefaultDisabled{20, 20, 20, 255};

    explicit UISelectableSprite(int32_t id = -1) : UISelectable(id) { m_hotSpot = &m_rect; }

    void Clear() override;
    void Draw() override;
    void SetActive(bool active) override;
    void SetSelectable(bool selectable) override;
    void SetHighlightable(bool highlightable) override;
    bool SetHighlighted(bool highlighted) override;

    // A negative width or height extends the hot spot left or up from the position.
    void Setup(const Vector& position, AssetHandle normal, AssetHandle highlighted, float width, float height);
    // Colour mode: one texture tinted highlighted, normal or disabled.
    void SetupWithColors(const Vector& position, AssetHandle texture, float width, float height,
                         const ColorRGBA& highlighted, const ColorRGBA& normal, const ColorRGBA& disabled);
    void UpdateColour();
    UISprite& GetNormalImage() { return m_normal; }
    UISprite& GetHighlightedImage() { return m_highlighted; }

private:
    UIRectHotSpot m_rect;
    UISprite m_normal;
    UISprite m_highlighted;
    ColorRGBA m_highlightedColor = DefaultHighlighted;
    ColorRGBA m_normalColor = DefaultNormal;
    ColorRGBA m_disabledColor = DefaultDisabled;
    bool m_colorMode = false;
};
