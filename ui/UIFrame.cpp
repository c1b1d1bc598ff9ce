/*
 * Maintains the tree of UI frames and walks it to update and draw. Parents and children hold plain
 * pointers to each other, so attaching, detaching and destruction always change both sides. World
 * matrices are computed on demand: a move clears the valid flag on the whole subtree, and the next
 * read multiplies up through the parents. m_passChildren counts the children that the passes visit
 * and has to follow each change of the list or of the owner-drawn flag.
 */
#include "ui/UIFrame.h"

#include "core/HeapScope.h"
#include "core/MathUtil.h"
#include "render/RenderCommands.h"
#include "ui/UIComponent.h"

#include <algorithm>

namespace {

// One hook serves all frames without a parent.
UIFrame::RootSortHook g_rootSortHook = nullptr;
void* g_rootSortContext = nullptr;

} // namespace

void UIFrame::SetRootSortHook(RootSortHook hook, void* context)
{
    g_rootSortHook = hook;
    g_rootSortContext = context;
}

UIFrame::UIFrame()
{
    // Both matrices are identity, which matches the world-valid flag a new frame starts with.
    m_local.SetIdentity();
    m_world.SetIdentity();
}

UIFrame::~UIFrame()
{
    // Leaving the parent first means DetachAllChildren finds none, so the children are orphaned
    // instead of moving up.
    if (m_parent != nullptr)
        m_parent->DetachFrame(this);
    DetachAllChildren();
    FreeChildren();
}

void UIFrame::SetSize(float width, float height)
{
    m_width = width;
    m_height = height;
}

void UIFrame::SetColor(int32_t r, int32_t g, int32_t b, int32_t a)
{
    m_color = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

void UIFrame::SetLocalPosition(float x, float y, float z)
{
    SetLocalTranslation(Vector(x, y, z, 1.0f));
}

// The sequence settles equal depths, because std::sort does not keep the order of equal elements.
bool UIFrame::DepthLess(const UIFrame* a, const UIFrame* b)
{
    if (a->GetDepth() != b->GetDepth())
        return a->GetDepth() < b->GetDepth();
    return a->m_sequence < b->m_sequence;
}

void UIFrame::SortChildren()
{
    std::sort(m_children.GetData(), m_children.GetData() + m_children.GetSize(), &DepthLess);
}

int32_t UIFrame::IndexOf(const UIFrame* child) const
{
    for (int32_t i = 0; i < m_children.GetSize(); ++i)
        if (m_children[i] == child)
            return i;
    return -1;
}

void UIFrame::SetLocalTranslation(const Vector& v)
{
    const float oldDepth = GetDepth();
    m_local.m[3][0] = v.x;
    m_local.m[3][1] = v.y;
    m_local.m[3][2] = v.z;
    m_local.m[3][3] = 1.0f;
    // Moves in x and y alone skip the sort, and so leave an order made by BringToFront or
    // SendToBack in place.
    if (GetDepth() != oldDepth) {
        if (m_parent != nullptr)
            m_parent->SortChildren();
        else if (g_rootSortHook != nullptr)
            g_rootSortHook(g_rootSortContext, this);
    }
    Invalidate();
}

const Matrix& UIFrame::UpdateWorldMatrix()
{
    // The parent's GetWorldMatrix may recompute in turn, so stale ancestors are brought up to date
    // on the way.
    if (m_parent != nullptr)
        Matrix::Multiply(m_world, m_local, m_parent->GetWorldMatrix());
    else
        m_world = m_local;
    m_flags |= FlagWorldValid;
    return m_world;
}

void UIFrame::Invalidate()
{
    m_flags &= static_cast<uint8_t>(~FlagWorldValid);
    for (int32_t i = 0; i < m_children.GetSize(); ++i)
        m_children[i]->Invalidate();
}

int32_t UIFrame::AttachFrame(UIFrame* child)
{
    if (child == nullptr)
        return -1;
    // Starts at this frame itself, so attaching a frame to itself is refused by the same test.
    for (const UIFrame* frame = this; frame != nullptr; frame = frame->m_parent)
        if (frame == child)
            return -1;
    if (child->m_parent != nullptr && child->m_parent != this)
        child->m_parent->DetachFrame(child);
    // A child that is already here keeps its sequence and its owner-drawn flag.
    if (IndexOf(child) >= 0)
        return child->m_sequence;
    if (m_children.GetCapacity() == 0) {
        HeapScope scope("UI", "UIFrame");
        m_children.Init(ChildCapacity, ChildGrowth);
    }
    HeapScope scope("UI", "UIFrame");
    if (!m_children.Add(child))
        return -1;
    // A frame comes without the owner-drawn flag (its detach cleared it).
    ++m_passChildren;
    child->m_flags &= static_cast<uint8_t>(~FlagWorldValid);
    child->m_parent = this;
    // The sequence has to be set before the sort, which compares it.
    child->m_sequence = m_nextSequence++;
    SortChildren();
    child->Invalidate();
    return child->m_sequence;
}

int32_t UIFrame::AttachOwnerDrawnFrame(UIFrame* child)
{
    const int32_t sequence = AttachFrame(child);
    // AttachFrame has counted the new child as one the passes visit, so that is taken back. The
    // flag test keeps a repeated call from lowering the count twice.
    if (sequence >= 0 && (child->m_flags & FlagOwnerDrawn) == 0) {
        child->m_flags |= FlagOwnerDrawn;
        --m_passChildren;
    }
    return sequence;
}

void UIFrame::Orphan()
{
    m_flags &= static_cast<uint8_t>(~FlagOwnerDrawn);
    m_parent = nullptr;
    m_sequence = NoSequence;
    Invalidate();
}

void UIFrame::DetachFrame(UIFrame* child)
{
    const int32_t index = IndexOf(child);
    if (index < 0)
        return;
    m_children.RemoveAt(index);
    // The flag must be read before Orphan clears it, or the count would drop for a child it never
    // included.
    if ((child->m_flags & FlagOwnerDrawn) == 0)
        --m_passChildren;
    child->Orphan();
}

void UIFrame::BringToFront(UIFrame* child)
{
    const int32_t index = IndexOf(child);
    if (index < 0)
        return;
    m_children.RemoveAt(index);
    m_children.Add(child);
}

void UIFrame::SendToBack(UIFrame* child)
{
    const int32_t index = IndexOf(child);
    if (index < 0)
        return;
    UIFrame** data = m_children.GetData();
    // Moves one entry to the front and keeps the others in order: index 2 of a, b, c, d gives c,
    // a, b, d.
    std::rotate(data, data + index, data + index + 1);
}

bool UIFrame::IsPointClipped(float x, float y)
{
    for (UIFrame* frame = this; frame != nullptr; frame = frame->m_parent) {
        if (!frame->m_clip || frame->m_width <= 0.0f || frame->m_height <= 0.0f)
            continue;
        const Vector at = frame->GetWorldTranslation();
        // The edges count as inside: a frame at 10 with width 20 accepts x from 10 to 30.
        if (x < at.x || x > at.x + frame->m_width || y < at.y || y > at.y + frame->m_height)
            return true;
    }
    return false;
}

void UIFrame::UpdatePass(float dt)
{
    if (m_owner != nullptr)
        m_owner->Update(dt);
    if (m_passChildren == 0)
        return;
    // The size is read again in each round, so a list that shrinks during a child's update is not
    // overrun.
    for (int32_t i = 0; i < m_children.GetSize(); ++i)
        if ((m_children[i]->m_flags & FlagOwnerDrawn) == 0)
            m_children[i]->UpdatePass(dt);
}

void UIFrame::DrawPass()
{
    // The ancestors are checked once here; below, DrawTree tests each frame's own flag, as it gets
    // there through visible parents.
    if (m_parent == nullptr || m_parent->IsVisible())
        DrawTree();
}

void UIFrame::DrawTree()
{
    if ((m_flags & FlagVisible) == 0)
        return;
    const bool fill = m_color.a != 0 && m_width > 0.0f && m_height > 0.0f;
    if (m_clip || fill) {
        const Vector at = GetWorldTranslation();
        const auto x = TruncateToInt32(at.x);
        const auto y = TruncateToInt32(at.y);
        const auto width = TruncateToInt32(m_width);
        const auto height = TruncateToInt32(m_height);
        if (m_clip) {
            // Sizes are cut to whole pixels first, so a clipping frame 0.5 wide draws nothing, its
            // owner and children included.
            if (width == 0 || height == 0)
                return;
            RenderCommands::SetScissorRect(x, y, width, height);
        }
        if (fill) {
            RenderCommands::SetColor(m_color.r, m_color.g, m_color.b, m_color.a);
            RenderCommands::FillRect(x, y, width, height);
            // Back to white, so the fill colour does not carry over into what the owner and
            // children draw.
            RenderCommands::SetColor(255, 255, 255, 255);
        }
    }
    // The first line of each child is asked for one draw ahead: children live inside their
    // owners (a text item's frames lie far apart), so they are seldom in the cache.
    if (m_passChildren > 0)
        __builtin_prefetch(m_children[0]);
    if (m_owner != nullptr)
        m_owner->Draw();
    for (int32_t i = 0; m_passChildren > 0 && i < m_children.GetSize(); ++i) {
        if (i + 1 < m_children.GetSize())
            __builtin_prefetch(m_children[i + 1]);
        if ((m_children[i]->m_flags & FlagOwnerDrawn) == 0)
            m_children[i]->DrawTree();
    }
    if (m_clip)
        RenderCommands::SetScissorRect(0, 0, -1, -1);
}

void UIFrame::DetachAllChildren()
{
    // Kept in a local because DetachFrame clears m_parent. This frame leaves its parent too, and
    // does not return to it.
    UIFrame* former = m_parent;
    if (former != nullptr)
        former->DetachFrame(this);
    while (m_children.GetSize() > 0) {
        // Taking from the front hands the children over in their order, so those of equal depth
        // keep it under new sequences. Orphan drops the owner-drawn flag, so the new parent's
        // passes visit them.
        UIFrame* child = m_children.RemoveAt(0);
        child->Orphan();
        if (former != nullptr)
            former->AttachFrame(child);
    }
    // The loop bypasses DetachFrame, which would have kept the count.
    m_passChildren = 0;
    m_nextSequence = 0;
}

void UIFrame::FreeChildren()
{
    HeapScope scope("UI", "UIFrame");
    // The children's parent pointers are not touched here, so any still attached would go on
    // pointing at this frame.
    m_children.Free();
    m_passChildren = 0;
}

void UIFrame::Reset()
{
    DetachAllChildren();
    m_local.SetIdentity();
    m_world.SetIdentity();
    m_color = {0, 0, 0, 0};
    m_owner = nullptr;
    m_width = 0.0f;
    m_height = 0.0f;
    m_clip = false;
    // Set last, since detaching from a parent clears the world-valid flag; with identity matrices
    // the flag holds again.
    m_flags = FlagWorldValid;
}
