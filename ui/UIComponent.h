#pragma once

#include "core/TokenedObject.h"
#include "ui/UIFrame.h"

// The base of every UI item: it embeds one frame and is that frame's owner once set up.
class UIComponent : public TokenedObject {
public:
    explicit UIComponent(int32_t id = -1) : m_id(id) { }
    virtual ~UIComponent();
    UIComponent(const UIComponent&) = delete;
    UIComponent& operator=(const UIComponent&) = delete;

    // Detaches every child of the frame and frees the child list.
    virtual void Shutdown();
    // Back to the unset state.
    virtual void Clear() = 0;
    virtual void SetVisible(bool visible) { m_frame.SetVisible(visible); }
    virtual void SetActive(bool active) { m_active = active; }
    // Items that are ticked and drawn override these; the frame's passes call them.
    virtual void Update(float dt) { (void)dt; }
    virtual void Draw() { }

    int32_t GetId() const { return m_id; }
    UIFrame* GetFrame() { return &m_frame; }
    const UIFrame* GetFrame() const { return &m_frame; }
    bool IsVisible() const { return m_frame.IsVisible(); }
    bool IsActive() const { return m_active; }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    void* GetContent() const { return m_content; }
    void SetContent(void* content) { m_content = content; }

    // Sets the id, makes the component its frame's owner and calls SetActive.
    void SetupUIComponent(int32_t id, bool active = true);
    void SetPosition(float x, float y, float z) { m_frame.SetLocalTranslation(Vector(x, y, z, 1.0f)); }
    Vector GetPosition() const { return m_frame.GetPosition(); }
    Vector GetWorldPosition() { return m_frame.GetWorldTranslation(); }

protected:
    UIFrame m_frame;
    void* m_content = nullptr;
    int32_t m_id;
    int32_t m_kind = -1;
    bool m_active = true;
};
