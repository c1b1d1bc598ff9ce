#pragma once

#include "ui/UIComponent.h"
#include "ui/UISprite.h"
#include "ui/UITextItem.h"

// A short message queued on a notification group, shown while its display time runs.
class UINotification : public UIComponent {
public:
    explicit UINotification(int32_t id = -1) : UIComponent(id) { }

    // Counts the display time down while visible.
    void Update(float dt) override;
    virtual bool IsSprite() const = 0;

    float GetDisplayTime() const { return m_displayTime; }
    void SetDisplayTime(float seconds) { m_displayTime = seconds; }
    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }
    bool GetDeleteWhenDone() const { return m_deleteWhenDone; }
    void SetDeleteWhenDone(bool deleteWhenDone) { m_deleteWhenDone = deleteWhenDone; }
    bool GetExtraFlag() const { return m_extraFlag; }
    // The height the group stacks it by.
    virtual float GetStackHeight() = 0;

protected:
    // What Clear resets of every notification.
    void ClearNotification();
    void Start(float time, int32_t priority, bool extraFlag);

    float m_displayTime = 0.0f;
    int32_t m_priority = 0;
    bool m_extraFlag = false;
    bool m_deleteWhenDone = true;
};

// A text notification; its text item keeps its own copy of the text.
class UINotificationText : public UINotification {
public:
    explicit UINotificationText(int32_t id = -1) : UINotification(id) { }

    void Clear() override;
    void Draw() override;
    bool IsSprite() const override { return false; }
    float GetStackHeight() override;

    // Hidden until its group shows it.
    void SetupUINotificationText(const char* text, float time, int32_t priority = 0, bool extraFlag = false);
    UITextItem* GetTextItem() { return &m_text; }

private:
    UITextItem m_text;
};

// An image notification.
class UINotificationSprite : public UINotification {
public:
    explicit UINotificationSprite(int32_t id = -1) : UINotification(id) { }

    void Clear() override;
    void Draw() override;
    bool IsSprite() const override { return true; }
    // The image's height and a gap of 2.
    float GetStackHeight() override { return m_sprite.GetSpriteHeight() + 2.0f; }

    void SetupUINotificationSprite(const char* texture, float width, float height, float time, int32_t priority = 0,
                                   bool extraFlag = false);
    void SetupUINotificationSpriteWithTextureAsset(AssetHandle texture, float width, float height, float time,
                                                   int32_t priority = 0, bool extraFlag = false);
    UISprite* GetSprite() { return &m_sprite; }

private:
    UISprite m_sprite;
};
