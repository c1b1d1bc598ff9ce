#pragma once

#include "ui/UINotification.h"

#include <vector>

// A queue of notifications: the first shows until its display time runs out, then goes (back
// to its pool when it deletes itself when done) and the next one starts, in the same update.
// Up to the number to display are stacked below the first. Waiting ones are ordered by
// priority, larger first; those on screen keep their places. It is a notification itself, so
// scripts can hand a group wherever a notification goes; it stacks as nothing.
class UINotificationGroup : public UINotification {
public:
    static constexpr size_t InitialCapacity = 16;

    explicit UINotificationGroup(int32_t id = -1);

    void Clear() override;
    void Update(float dt) override;
    void Draw() override;
    bool IsSprite() const override { return false; }
    float GetStackHeight() override { return 0.0f; }

    // Inserts the notification before the first waiting one of lower priority and hides it;
    // with attach its frame hangs under the group's. False for null and for a group: groups
    // are the manager's own and never run out, so none is queued.
    bool AddItem(UINotification* notification, bool attach);
    UINotification* GetCurrentNotification() const { return m_list.empty() ? nullptr : m_list.front(); }
    int32_t GetNumNotifications() const { return static_cast<int32_t>(m_list.size()); }
    // Null outside the list.
    UINotification* GetNotification(int32_t index) const;
    void SetNumToDisplay(int32_t count) { m_numToDisplay = count; }
    int32_t GetNumToDisplay() const { return m_numToDisplay; }
    // The defaults a script sets for the texts posted to the group; the queue itself does not
    // apply them (HandDefaults does).
    void SetDefaultTextArea(float width, float height)
    {
        m_textArea[0] = width;
        m_textArea[1] = height;
    }
    void SetDefaultTextAlignment(int32_t horizontal, int32_t vertical)
    {
        m_textAlignment[0] = horizontal;
        m_textAlignment[1] = vertical;
    }
    void SetDefaultNotificationPosition(float x, float y, float z) { m_defaultPosition = Vector(x, y, z, 0.0f); }
    // Gives a text notification the default position (under the group's frame), text area and
    // alignment: a pooled one keeps whatever its last use left otherwise.
    void HandDefaults(UINotificationText& note) const;

private:
    std::vector<UINotification*> m_list;
    Vector m_defaultPosition = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    float m_textArea[2] = {0.0f, 0.0f};
    int32_t m_textAlignment[2] = {0, 0};
    int32_t m_numToDisplay = 1;
};
