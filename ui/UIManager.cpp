/*
 * Owns fixed pools of UI items and frames, hands them out by id, and updates and draws the frames
 * each tick. A slot is free while its id is FreeId: creating claims the first free one, and
 * releasing resets it and ends its tokens. Frames created without a parent go into m_rootFrames,
 * whose order is the draw order. Setup installs the releaser, the sort hook and the event
 * subscriptions; Uninitialize drops the subscriptions and empties the pools. The UI script runs
 * before the frames in each tick, and starting one with both assets present clears the screens
 * first.
 */
#include "ui/UIManager.h"

#include "core/DynamicEntityID.h"
#include "core/HeapScope.h"
#include "engine/app/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/database/AssetDatabase.h"
#include "engine/database/AssetTypeTable.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/services/ServiceTable.h"
#include "input/InputManager.h"
#include "ui/UIComponentPool.h"
#include "ui/UIMainCamera.h"

#include <algorithm>

namespace {

// Set from the end of Setup to the start of Uninitialize; frames re-sort the root list only
// while it is set.
bool g_uiSetUp = false;

EventChannel* GameChannel()
{
    GameApplication* game = GameApplication::Instance();
    return game != nullptr ? game->GetChannel() : nullptr;
}

} // namespace

const ChannelDefinition* UIManagerChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("UIManagerChannel", EntityChannel::Instance());
        // UINotification is the event Subscribe connects to OnUINotification, so the two names
        // must stay equal.
        if (EventChannel* channel = definition->GetChannel()) {
            channel->AddEvent("UIEnteredMenu");
            channel->AddEvent("UINotification");
        }
        return definition;
    });
}

VR_ENTITY_DESCRIPTOR(UIManager, void, "UIManagerEntity", IdentityOnly, nullptr)
VR_ENTITY_IS_A(UIManager)

UIManager& UIManager::Instance()
{
    return ServiceOf(&ServiceTable::m_uiManager, []() -> UIManager& {
        static UIManager manager;
        return manager;
    });
}

UIManager::UIManager()
{
    // Slots must carry FreeId before the first Create call, which looks for that id to find an
    // unused one.
    ResetPools();
}

UIManager::~UIManager()
{
    // Both hooks were given this object as their context in Setup, so they are removed before it
    // goes away.
    SetComponentReleaser(nullptr, nullptr);
    UIFrame::SetRootSortHook(nullptr, nullptr);
}

const ChannelDefinition* UIManager::GetChannelDefinition() const
{
    return UIManagerChannel::Instance();
}

const char* UIManager::GetLuaObjectName(const char* role) const
{
    return m_objectScript.GetLuaObjectName(role);
}

void UIManager::ReleaseThunk(void* context, UIComponent* component)
{
    static_cast<UIManager*>(context)->ReleaseComponent(component);
}

void UIManager::SortThunk(void* context, UIFrame* frame)
{
    (void)frame;
    // The whole list is sorted, whichever frame caused the call. Before Setup ends and once
    // Uninitialize starts the call does nothing, so the list is not reordered while it is being
    // built or torn down.
    if (g_uiSetUp)
        static_cast<UIManager*>(context)->SortRootFrames();
}

// --- lifecycle

void UIManager::Setup()
{
    // Subscribe reads m_channel, so it runs after Entity::Initialize. The flag is set last, which
    // keeps the sort hook idle until the pools and subscriptions are ready.
    EntityData data;
    DynamicEntityID::MakeDynamic(data.m_id);
    Entity::Initialize(data);
    SetFlag(FlagTicks | FlagTicksPaused, true);
    SetTickOrder(0.0f);
    ResetPools();
    SetComponentReleaser(&ReleaseThunk, this);
    UIFrame::SetRootSortHook(&SortThunk, this);
    Subscribe(true);
    g_uiSetUp = true;
}

// Tears down in the reverse direction: sorting is switched off, the script is released, and events
// are disconnected before the pools are emptied, so no notification can claim a slot during the
// teardown. Subscribe reads m_channel again here, hence its place before Entity::Uninitialize.
int32_t UIManager::Uninitialize()
{
    g_uiSetUp = false;
    m_objectScript.Release();
    Subscribe(false);
    UnInitScreens();
    ReleaseAllItems(true);
    const int32_t result = Entity::Uninitialize();
    EntityHandle* handle = nullptr;
    // The map is asked again and the entity compared, so a handle that by now belongs to another
    // entity is left alone.
    if (EntityHandleMap::Instance().Find(m_id, &handle) && handle->GetEntity() == this) {
        SceneManager::Instance().RemoveEntity(handle);
        EntityHandle::ClearHandle(m_id);
    }
    return result;
}

// The two halves must list the same events and methods: one added only to the first half would
// stay connected after Uninitialize. A channel that does not exist is skipped.
void UIManager::Subscribe(bool on)
{
    EventChannel* game = GameChannel();
    EventChannel* scene = SceneManager::Instance().GetChannel();
    EventChannel* own = m_channel;
    if (on) {
        if (game != nullptr) {
            game->Subscribe("LevelLoaded", this, &UIManager::OnLevelLoaded);
            game->Subscribe("CreateAvatar", this, &UIManager::OnCreateAvatar);
        }
        if (scene != nullptr)
            scene->Subscribe("TemplateEntityCreated", this, &UIManager::OnTemplateEntityCreated);
        if (own != nullptr)
            own->Subscribe("UINotification", this, &UIManager::OnUINotification);
        return;
    }
    if (game != nullptr) {
        game->Unsubscribe("LevelLoaded", this, &UIManager::OnLevelLoaded);
        game->Unsubscribe("CreateAvatar", this, &UIManager::OnCreateAvatar);
    }
    if (scene != nullptr)
        scene->Unsubscribe("TemplateEntityCreated", this, &UIManager::OnTemplateEntityCreated);
    if (own != nullptr)
        own->Unsubscribe("UINotification", this, &UIManager::OnUINotification);
}

void UIManager::OnUINotification(const char* text, int32_t priority, int32_t b, int32_t c, int32_t d, float displayTime,
                                 int32_t f, int32_t g, int32_t h)
{
    (void)b, (void)c, (void)d, (void)f, (void)g, (void)h;
    // Written as a negated comparison so that a NaN display time is rejected along with zero and
    // negative ones.
    if (text == nullptr || text[0] == '\0' || !(displayTime > 0.0f))
        return;
    // Posted notifications all share one id, which Create allows because it does not look for
    // duplicates. They can therefore not be told apart by id, only by pointer.
    UINotificationText* note = Create(m_notificationTexts, PostedNotificationId, nullptr, KindNone);
    if (note == nullptr)
        return;
    note->SetupUINotificationText(text, displayTime, priority, false);
    // When the group does not take the note, nothing else would give the slot back, so it is
    // released here.
    if (!m_notifiers[0].AddItem(note, true)) {
        ReleaseComponent(note);
        return;
    }
    m_notifiers[0].HandDefaults(*note);
}

// Marks slots as free by overwriting their ids, without detaching frames or calling
// ReleaseComponent, so it suits pools that are not in use. Ending the tokens makes references to
// earlier occupants read as gone.
void UIManager::ResetPools()
{
    auto reset = [](auto& pool) {
        for (auto& item : pool.m_items) {
            item.SetupUIComponent(FreeId, false);
            item.SetKind(KindNone);
            item.EndToken();
            item.GetFrame()->EndToken();
        }
    };
    reset(m_textItems);
    reset(m_persistentTextItems);
    reset(m_sprites);
    reset(m_maskableSprites);
    reset(m_selectableTexts);
    reset(m_selectableSprites);
    reset(m_selectableRects);
    reset(m_notificationTexts);
    reset(m_notificationSprites);
    reset(m_characterStats);
    for (UIFrame& frame : m_frames) {
        frame.SetId(FreeId);
        frame.EndToken();
    }
    m_rootFrames.Clear();
    // The order fixes which index is which: index 0, where OnUINotification posts, is the primary
    // group.
    const int32_t ids[] = {PrimaryNotifierId, SecondaryNotifierId, MultiplayerNotifierId};
    for (int32_t i = 0; i < 3; ++i)
        m_notifiers[i].SetupUIComponent(ids[i]);
    m_video.SetupUIComponent(VideoId);
    m_screenFrame.Reset();
    m_screenFrame.SetVisible(true);
}

void UIManager::Tick(float dt)
{
    m_objectScript.Tick(dt, !IsNetworkAuthority());
    UpdateFrames(dt);
    // Groups without a parent run after the root frames and the screen frame, and so draw over
    // them. TickPaused leaves this loop out, so these groups neither advance nor draw during a
    // pause.
    for (UINotificationGroup& notifier : m_notifiers) {
        if (notifier.GetFrame()->GetParent() == nullptr) {
            notifier.Update(dt);
            notifier.Draw();
        }
    }
}

void UIManager::TickPaused(float dt)
{
    m_objectScript.Tick(dt, !IsNetworkAuthority());
    UpdateFrames(dt);
}

void UIManager::PreUninitialize()
{
    // The script is stopped here but released later, in Uninitialize.
    m_objectScript.Stop();
}

void UIManager::UpdateFrames(float dt)
{
    // Updating finishes for the whole list before drawing begins. The size is read again at each
    // step because an update may change the list, and a frame that has gained a parent since it
    // was listed is skipped until SortRootFrames removes it.
    for (int32_t i = 0; i < m_rootFrames.GetSize(); ++i)
        if (m_rootFrames[i]->GetParent() == nullptr)
            m_rootFrames[i]->UpdatePass(dt);
    for (int32_t i = 0; i < m_rootFrames.GetSize(); ++i)
        if (m_rootFrames[i]->GetParent() == nullptr)
            m_rootFrames[i]->DrawPass();
    if (m_screenFrame.GetParent() == nullptr) {
        m_screenFrame.UpdatePass(dt);
        m_screenFrame.DrawPass();
    }
}

// --- the UI script

void UIManager::SetupUIScript(const char* stateMachineName, const char* luaName)
{
    AssetDatabase& assets = AssetDatabase::Instance();
    // A null name gives a null handle, which StartUIScript accepts; the screens are then left as
    // they are.
    AssetHandle machine =
        stateMachineName != nullptr ? assets.FindAsset(stateMachineName, AssetTypeTable::TypeSMachine) : nullptr;
    AssetHandle lua = luaName != nullptr ? assets.FindAsset(luaName, AssetTypeTable::TypeLua) : nullptr;
    StartUIScript(machine, lua);
}

void UIManager::StartUIScript(AssetHandle stateMachine, AssetHandle lua)
{
    // The running script is stopped and released before the new one is attached to the same
    // m_objectScript.
    m_objectScript.Stop();
    m_objectScript.Release();
    // The old screens are cleared before Start, so that items the new script creates are not swept
    // away with them.
    if (stateMachine != nullptr && lua != nullptr)
        UnInitScreens();
    {
        HeapScope scope("UI", "UIManager");
        m_objectScript.Attach(GetOwnHandle(), stateMachine);
    }
    ObjectScriptDesc desc;
    desc.m_objectScriptAsset = lua;
    m_objectScript.Start(desc);
}

void UIManager::UnInitScreens()
{
    InputManager::Instance().FlushInput(true);
    // With false, persistent texts, character stats and notifications are not swept from their
    // pools. A persistent text below a released frame still goes, because ReleaseFrame releases
    // its children.
    ReleaseAllItems(false);
    m_menu.Clear();
    m_popupMenu.Clear();
    m_radar.Clear();
    m_reticle.Clear();
    m_video.Clear();
    m_rootFrames.Clear();
    // Tracking ids start over, so numbers handed out before this point may come up again.
    m_nextTrackingId = FirstTrackingId;
}

// --- pools

template <typename T, int32_t N> T* UIManager::Create(Pool<T, N>& pool, int32_t id, UIFrame* parent, int32_t kind)
{
    for (T& item : pool.m_items) {
        if (item.GetId() != FreeId)
            continue;
        item.SetupUIComponent(id);
        item.SetKind(kind);
        if (parent != nullptr)
            parent->AttachFrame(item.GetFrame());
        return &item;
    }
    return nullptr;
}

template <typename T, int32_t N> T* UIManager::Find(Pool<T, N>& pool, int32_t id)
{
    // Without this test, searching for FreeId would return an unused slot.
    if (id == FreeId)
        return nullptr;
    for (T& item : pool.m_items)
        if (item.GetId() == id)
            return &item;
    return nullptr;
}

template <typename T, int32_t N> void UIManager::Release(Pool<T, N>& pool, int32_t id)
{
    if (T* item = Find(pool, id))
        ReleaseComponent(item);
}

template <typename T, int32_t N> void UIManager::ReleaseUsed(Pool<T, N>& pool, bool destroy)
{
    for (T& item : pool.m_items) {
        if (item.GetId() != FreeId)
            ReleaseComponent(&item);
        // Shutdown also runs on free slots, since a slot may keep resources from an earlier use.
        if (destroy)
            item.Shutdown();
    }
}

void UIManager::ReleaseComponent(UIComponent* component)
{
    if (component == nullptr)
        return;
    UIFrame* frame = component->GetFrame();
    // Detached first, so the old parent does not keep a frame that will soon belong to another
    // item.
    if (UIFrame* parent = frame->GetParent())
        parent->DetachFrame(frame);
    component->Clear();
    // The next user starts from the unset state, not from where the last one left it.
    component->SetPosition(0.0f, 0.0f, 0.0f);
    component->SetVisible(false);
    component->SetupUIComponent(FreeId, false);
    component->SetKind(KindNone);
    // The slot serves another item next: what scripts kept of this one reads as gone.
    component->EndToken();
    frame->EndToken();
}

UIFrame* UIManager::CreateFrame(int32_t id, UIFrame* parent)
{
    for (UIFrame& frame : m_frames) {
        if (frame.GetId() != FreeId)
            continue;
        frame.SetId(id);
        frame.SetVisible(true);
        if (parent != nullptr) {
            parent->AttachFrame(&frame);
        } else if (m_rootFrames.FindFrom(0, &frame) < 0) {
            if (m_rootFrames.GetCapacity() == 0) {
                HeapScope scope("UI", "UIManager");
                m_rootFrames.Init(RootCapacity, RootGrowth);
            }
            HeapScope scope("UI", "UIManager");
            m_rootFrames.Add(&frame);
            // The counter records creation order among root frames and starts again at 0 in
            // ReleaseAllItems.
            frame.SetRootSequence(m_rootSequence++);
        }
        return &frame;
    }
    return nullptr;
}

UIFrame* UIManager::FindFrame(int32_t id)
{
    if (id == FreeId)
        return nullptr;
    for (UIFrame& frame : m_frames)
        if (frame.GetId() == id)
            return &frame;
    return nullptr;
}

void UIManager::ReleaseFrame(int32_t id)
{
    if (UIFrame* frame = FindFrame(id))
        ReleaseFrame(frame);
}

void UIManager::ReleaseFrame(UIFrame* frame)
{
    if (frame == nullptr)
        return;
    // Runs backwards because releasing a child detaches it and shortens the list. One release may
    // remove several children, so the index is checked against the current count: if 5 children
    // shrink to 2 while i is 4, indices 3 and 2 are passed over.
    for (int32_t i = frame->GetChildCount() - 1; i >= 0; --i) {
        if (i >= frame->GetChildCount())
            continue;
        UIFrame* child = frame->GetChild(i);
        UIComponent* owner = child->GetOwner();
        // A child without an owner is a plain frame and is released with its own subtree; the
        // others are frames inside items and go back through their item.
        if (owner == nullptr) {
            ReleaseFrame(child);
        } else if (owner->GetKind() == KindPersistentTextItem) {
            if (UITextItem* item = Find(m_persistentTextItems, owner->GetId()))
                ReleaseComponent(item);
        } else if (owner->GetKind() >= KindTextItem) {
            ReleaseComponent(owner);
        }
    }
    // The frame leaves both its parent and the root list before the slot is marked free; otherwise
    // the next user would still be drawn in the old place.
    if (UIFrame* parent = frame->GetParent())
        parent->DetachFrame(frame);
    RemoveRoot(frame);
    frame->Reset();
    frame->SetId(FreeId);
    frame->EndToken();
}

void UIManager::RemoveRoot(UIFrame* frame)
{
    const int32_t index = m_rootFrames.FindFrom(0, frame);
    if (index >= 0)
        m_rootFrames.RemoveAt(index);
}

UITextItem* UIManager::CreateTextItem(int32_t id, UIFrame* parent, bool persistent)
{
    // The two pools are searched separately, so one id may exist in both. Find and Release need
    // the same persistent flag the item was created with.
    return persistent ? Create(m_persistentTextItems, id, parent, KindPersistentTextItem)
                      : Create(m_textItems, id, parent, KindTextItem);
}

UITextItem* UIManager::FindTextItem(int32_t id, bool persistent)
{
    return persistent ? Find(m_persistentTextItems, id) : Find(m_textItems, id);
}

void UIManager::ReleaseTextItem(int32_t id, bool persistent)
{
    if (persistent)
        Release(m_persistentTextItems, id);
    else
        Release(m_textItems, id);
}

// Each pooled item kind's Create, Find and Release of its pool.
#define VR_UI_POOL_CALLS(Name, Type, pool, kind)                                                                       \
    Type* UIManager::Create##Name(int32_t id, UIFrame* parent)                                                         \
    {                                                                                                                  \
        return Create(pool, id, parent, kind);                                                                         \
    }                                                                                                                  \
    Type* UIManager::Find##Name(int32_t id)                                                                            \
    {                                                                                                                  \
        return Find(pool, id);                                                                                         \
    }                                                                                                                  \
    void UIManager::Release##Name(int32_t id)                                                                          \
    {                                                                                                                  \
        Release(pool, id);                                                                                             \
    }

// The kind given here is stored in the item, and ReleaseFrame reads it later to decide how to
// release a child.
VR_UI_POOL_CALLS(Sprite, UISprite, m_sprites, KindSprite)
VR_UI_POOL_CALLS(SelectableText, UISelectableText, m_selectableTexts, KindSelectableText)
VR_UI_POOL_CALLS(SelectableSprite, UISelectableSprite, m_selectableSprites, KindSelectableSprite)
VR_UI_POOL_CALLS(SelectableRect, UISelectableRect, m_selectableRects, KindSelectableRect)
VR_UI_POOL_CALLS(CharacterStats, UICharacterStats, m_characterStats, KindCharacterStats)

#undef VR_UI_POOL_CALLS

UIMaskableSprite* UIManager::CreateMaskableSprite(int32_t id, UIFrame* parent)
{
    UIMaskableSprite* sprite = Create(m_maskableSprites, id, parent, KindMaskableSprite);
    if (sprite != nullptr) {
        // The slot may have served another sprite, so its mask is cleared. The reference is the
        // slot's index plus one: the first slot gets 1, the fifth gets 5, so no two slots share a
        // value and 0 is not used.
        sprite->SetMask(nullptr);
        sprite->SetMaskReference(static_cast<int32_t>(sprite - m_maskableSprites.m_items) + 1);
    }
    return sprite;
}

void UIManager::ReleaseAllItems(bool destroy)
{
    // Frames go first and take the items below them along; the pool sweeps after this catch items
    // that hang under no pooled frame. Nested frames are already free when the loop reaches them.
    for (UIFrame& frame : m_frames) {
        if (frame.GetId() != FreeId)
            ReleaseFrame(&frame);
        if (destroy)
            frame.FreeChildren();
    }
    ReleaseUsed(m_sprites, destroy);
    ReleaseUsed(m_selectableSprites, destroy);
    ReleaseUsed(m_maskableSprites, destroy);
    ReleaseUsed(m_textItems, destroy);
    ReleaseUsed(m_selectableRects, destroy);
    if (destroy) {
        ReleaseUsed(m_persistentTextItems, true);
        ReleaseUsed(m_characterStats, true);
        // The groups let go of their notifications before the pools holding those items are
        // released and shut down.
        for (UINotificationGroup& notifier : m_notifiers)
            notifier.Clear();
        ReleaseUsed(m_notificationTexts, true);
        ReleaseUsed(m_notificationSprites, true);
    }
    ReleaseUsed(m_selectableTexts, destroy);
    if (destroy) {
        HeapScope scope("UI", "UIManager");
        m_rootFrames.Free();
        m_menu.Shutdown();
        m_popupMenu.Shutdown();
        for (UINotificationGroup& notifier : m_notifiers)
            notifier.Shutdown();
        m_radar.Shutdown();
        m_reticle.Shutdown();
        m_video.Shutdown();
        m_screenFrame.FreeChildren();
    }
    m_rootSequence = 0;
}

// --- root frames

void UIManager::BringFrameToFront(UIFrame* frame)
{
    // A child is reordered among its siblings, a root in m_rootFrames, where the last frame is
    // drawn last and so on top. Only the position in the list changes, so a later SortRootFrames
    // may move the frame again.
    if (frame == nullptr)
        return;
    if (UIFrame* parent = frame->GetParent()) {
        parent->BringToFront(frame);
        return;
    }
    const int32_t index = m_rootFrames.FindFrom(0, frame);
    if (index < 0)
        return;
    m_rootFrames.RemoveAt(index);
    m_rootFrames.Add(frame);
}

void UIManager::SendFrameToBack(UIFrame* frame)
{
    if (frame == nullptr)
        return;
    if (UIFrame* parent = frame->GetParent()) {
        parent->SendToBack(frame);
        return;
    }
    const int32_t index = m_rootFrames.FindFrom(0, frame);
    if (index < 0)
        return;
    UIFrame** data = m_rootFrames.GetData();
    // Moves the frame to the start and shifts those before it by one: A B C D with index 2 becomes
    // C A B D.
    std::rotate(data, data + index, data + index + 1);
}

void UIManager::SortRootFrames()
{
    // Drops frames that have gained a parent, which would otherwise sit in the list beside their
    // own root. Going backwards keeps RemoveAt from making the loop skip an element.
    for (int32_t i = m_rootFrames.GetSize() - 1; i >= 0; --i)
        if (m_rootFrames[i]->GetParent() != nullptr)
            m_rootFrames.RemoveAt(i);
    UIFrame** data = m_rootFrames.GetData();
    // A stable sort keeps frames that compare equal in their present order, so they do not swap
    // places from one sort to the next.
    std::stable_sort(data, data + m_rootFrames.GetSize(), &UIFrame::DepthLess);
}

// --- level

void UIManager::OnLevelLoaded(EntityHandle* game)
{
    (void)game;
    for (UINotificationGroup& notifier : m_notifiers)
        notifier.Clear();
    // Keeps a token instead of a pointer, so a later lookup can tell when the entity is gone; it
    // is 0 when the level has no such entity.
    m_scenarioManager = TokenOfHandle(SceneManager::Instance().GetEntityFromLookup(ScenarioManagerName));
}
