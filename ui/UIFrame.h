#pragma once

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/TokenedObject.h"

#include <cstdint>

class UIComponent;

// A colour of four byte components; default-constructed it is opaque white.
struct ColorRGBA
{
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

// A 2-D node of the UI tree: a local transform whose translation is the position in screen
// pixels (x right, y down) and whose z orders siblings, a cached world transform, a size, a
// fill colour, an optional clip, a visible flag and children kept in depth order (z, then the
// attach sequence). Drawing a frame draws its owner, then its children.
class UIFrame : public TokenedObject {
public:
    static constexpr uint16_t NoSequence = 0xFFFF;
    static constexpr uint8_t FlagWorldValid = 0x01;
    static constexpr uint8_t FlagVisible = 0x02;
    // The parent's owner ticks and draws this frame itself (a notifier its notices, a notice
    // its text or image): the parent's passes skip it. Cleared when the frame is detached.
    static constexpr uint8_t FlagOwnerDrawn = 0x04;
    static constexpr int32_t ChildCapacity = 15;
    static constexpr int32_t ChildGrowth = 8;

    // Called when a frame without a parent changes depth: the root list's owner re-sorts.
    using RootSortHook = void (*)(void* context, UIFrame* frame);
    static void SetRootSortHook(RootSortHook hook, void* context);

    UIFrame();
    ~UIFrame();
    UIFrame(const UIFrame&) = delete;
    UIFrame& operator=(const UIFrame&) = delete;

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    UIFrame* GetParent() const { return m_parent; }
    void GetSize(float& width, float& height) const
    {
        width = m_width;
        height = m_height;
    }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    const ColorRGBA& GetColor() const { return m_color; }
    UIComponent* GetOwner() const { return m_owner; }
    void SetOwner(UIComponent* owner) { m_owner = owner; }
    uint16_t GetSequence() const { return m_sequence; }
    // The sequence of a frame without a parent (the root list's owner numbers its frames).
    void SetRootSequence(uint16_t sequence)
    {
        if (m_parent == nullptr)
            m_sequence = sequence;
    }
    bool GetClip() const { return m_clip; }
    uint8_t GetFlags() const { return m_flags; }
    int32_t GetChildCount() const { return m_children.GetSize(); }
    UIFrame* GetChild(int32_t i) const { return m_children[i]; }

    // True when this frame and every ancestor are visible. Inline: every item's draw asks.
    bool IsVisible() const
    {
        for (const UIFrame* frame = this; frame != nullptr; frame = frame->m_parent)
            if ((frame->m_flags & FlagVisible) == 0)
                return false;
        return true;
    }
    // This frame's flag only, not the children's.
    void SetVisible(bool visible)
    {
        m_flags = static_cast<uint8_t>(visible ? m_flags | FlagVisible : m_flags & ~FlagVisible);
    }
    void SetSize(float width, float height);
    void SetClip(bool clip) { m_clip = clip; }
    // Each value kept as its low byte.
    void SetColor(int32_t r, int32_t g, int32_t b, int32_t a);
    void SetLocalPosition(float x, float y, float z);
    // The local translation (w 1).
    Vector GetPosition() const { return m_local.GetTranslation(); }

    // Attaches child here (detaching it from another parent first) and returns its sequence
    // number; attaching it again returns the same one. -1, nothing changed, for null, for this
    // frame and for any of its ancestors (the tree walks would never end).
    int32_t AttachFrame(UIFrame* child);
    void DetachFrame(UIFrame* child);
    // Move a child to the end / the start of the list; the depth order returns with the next
    // attach or depth change here.
    void BringToFront(UIFrame* child);
    void SendToBack(UIFrame* child);

    // Sets the translation row; a new z re-sorts the parent's children (or, without a parent,
    // asks the root hook); the subtree's world matrices are invalidated.
    void SetLocalTranslation(const Vector& v);
    // Inline while valid: every drawn item asks for its translation.
    const Matrix& GetWorldMatrix() { return (m_flags & FlagWorldValid) != 0 ? m_world : UpdateWorldMatrix(); }
    // The world matrix's translation row, read in place (the draw pass asks it of every frame).
    Vector GetWorldTranslation()
    {
        const Matrix& world = GetWorldMatrix();
        return Vector(world.m[3][0], world.m[3][1], world.m[3][2], world.m[3][3]);
    }
    // Clears the world-valid flag here and on every descendant.
    void Invalidate();
    // True when an ancestor (or this frame) clips with a positive size and its world
    // rectangle leaves the point out.
    bool IsPointClipped(float x, float y);

    // Attaches the child as one that this frame's owner ticks and draws itself
    // (FlagOwnerDrawn); the sequence number as AttachFrame gives it.
    int32_t AttachOwnerDrawnFrame(UIFrame* child);

    // The owner's Update, then each child's pass (but an owner-drawn child's); visibility is
    // not consulted.
    void UpdatePass(float dt);
    // Fill, owner, children (but owner-drawn ones), with the clip around them (clips do not
    // nest).
    void DrawPass();

    // The children move up to this frame's parent (or are orphaned without one); the list
    // empties and the sequence counter returns to 0.
    void DetachAllChildren();
    // DetachAllChildren, then the unset state: identity matrices, no colour, no owner, no
    // size, no clip, hidden.
    void Reset();
    // Frees the child list (after DetachAllChildren).
    void FreeChildren();

    // Whether a comes before b in depth order.
    static bool DepthLess(const UIFrame* a, const UIFrame* b);
    float GetDepth() const { return m_local.m[3][2]; }

private:
    // DrawPass below a parent already found visible.
    void DrawTree();
    // Multiplies the world matrix anew (with the parent's) and marks it valid.
    const Matrix& UpdateWorldMatrix();
    void SortChildren();
    void Orphan();
    int32_t IndexOf(const UIFrame* child) const;

    // What the draw pass reads of every frame first, then the world matrix (whose translation
    // it reads last), then the local one: a drawn frame touches its first two cache lines.
    uint8_t m_flags = FlagWorldValid;
    bool m_clip = false;
    ColorRGBA m_color{0, 0, 0, 0};
    // The children the passes visit (those not owner-drawn): none, and they leave the child
    // list unread (a text item's one child is its text's frame, which it draws itself).
    uint16_t m_passChildren = 0;
    float m_width = 0.0f;
    float m_height = 0.0f;
    UIComponent* m_owner = nullptr;
    UIFrame* m_parent = nullptr;
    Array<UIFrame*> m_children;
    Matrix m_world;
    int32_t m_id = -1;
    uint16_t m_nextSequence = 0;
    uint16_t m_sequence = NoSequence;
    Matrix m_local;
};
