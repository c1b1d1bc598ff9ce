#pragma once

#include "core/Array.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityClass.h"
#include "engine/services/ManagerService.h"
#include "script/ObjectScript.h"
#include "ui/UICharacterStats.h"
#include "ui/UINotification.h"
#include "ui/UINotificationGroup.h"
#include "ui/UIRadar.h"
#include "ui/UIReticle.h"
#include "ui/UISelectable.h"
#include "ui/UISelectableGroup.h"
#include "ui/UISprite.h"
#include "ui/UITextItem.h"
#include "ui/UIVideo.h"

#include <cstdint>

class StateMachine;

// The channel of the UI manager: "UIManagerChannel" below "EntityChannel", with the events
// "UIEnteredMenu" and "UINotification".
class UIManagerChannel {
public:
    static const ChannelDefinition* Instance();
};

// The one owner of the user interface: every component lives in its fixed pools, found again
// by the id a script gives it; it ticks and draws the frame tree once a frame, and runs the
// UI's object script, whose state machine's states are the screens. It is the scene entity
// "UIManagerEntity".
class UIManager : public Entity {
public:
    // The process's UI manager, built on first use.
    static UIManager& Instance();

    // A pool slot is free while its id is this.
    static constexpr int32_t FreeId = -2;
    static constexpr int32_t FrameCount = 24;
    static constexpr int32_t TextItemCount = 228;
    static constexpr int32_t PersistentTextItemCount = 5;
    static constexpr int32_t SpriteCount = 384;
    static constexpr int32_t MaskableSpriteCount = 16;
    static constexpr int32_t SelectableTextCount = 16;
    static constexpr int32_t SelectableSpriteCount = 24;
    static constexpr int32_t SelectableRectCount = 50;
    static constexpr int32_t NotificationTextCount = 32;
    static constexpr int32_t NotificationSpriteCount = 2;
    static constexpr int32_t CharacterStatsCount = 3;
    static constexpr int32_t RootCapacity = 24;
    static constexpr int32_t RootGrowth = 12;
    static constexpr int32_t PrimaryNotifierId = 1000;
    static constexpr int32_t SecondaryNotifierId = 1001;
    static constexpr int32_t MultiplayerNotifierId = 1002;
    static constexpr int32_t VideoId = 1003;
    // The id of the text notifications the "UINotification" event posts.
    static constexpr int32_t PostedNotificationId = 1004;
    // The first id of the radar blips character tracking makes.
    static constexpr int32_t FirstTrackingId = 101;
    // The HUD frame the stats blocks hang under, and the blocks' ids.
    static constexpr int32_t HudFrameId = 1;
    static constexpr int32_t OwnTeamStatsId = 51;
    static constexpr int32_t FirstEnemyStatsId = 52;
    static constexpr int32_t OtherEnemyStatsId = 53;
    static constexpr const char* ScenarioManagerName = "VR Scenario Manager";

    // Kind tags of pooled components (what ReleaseFrame reads).
    enum Kind : int32_t {
        KindNone = -1,
        KindTextItem = 0,
        KindPersistentTextItem = 1,
        KindSelectableText = 2,
        KindMaskableSprite = 3,
        KindSprite = 5,
        KindSelectableSprite = 6,
        KindCharacterStats = 8,
        KindSelectableRect = 9,
    };

    UIManager();
    ~UIManager() override;

    // Once at start-up: the entity part (a fresh dynamic id, flags 0x1 | 0x2, tick order 0),
    // the pools reset, the event handlers subscribed. The engine then binds the handle and adds
    // the manager to the scene.
    virtual void Setup();
    // At shutdown: the script released, handlers gone, every item freed, the entity part
    // uninitialised and, when bound, the manager out of the scene.
    int32_t Uninitialize() override;
    // The manager as the engine's service table holds it.
    ManagerService& GetService() { return m_service; }

    // Entity.
    using Entity::Initialize;
    void Tick(float dt) override;
    void TickPaused(float dt) override;
    void PreUninitialize() override;
    const ChannelDefinition* GetChannelDefinition() const override;
    const char* GetLuaObjectName(const char* role) const override;
    // "UIManagerEntity": identity only, it creates nothing.
    VR_ENTITY_IDENTITY_MEMBERS();

    // Built-in items.
    UISelectableGroup* GetMenu() { return &m_menu; }
    UISelectableGroup* GetPopupMenu() { return &m_popupMenu; }
    UINotificationGroup* GetPrimaryNotifier() { return &m_notifiers[0]; }
    UINotificationGroup* GetSecondaryNotifier() { return &m_notifiers[1]; }
    UINotificationGroup* GetMultiplayerNotifier() { return &m_notifiers[2]; }
    // The HUD radar; the scenario hands it the entities it tracks (TrackEntity, then SetEntity
    // on the blip; StopTrackingEntity).
    UIRadar* GetRadar() { return &m_radar; }
    UIReticle* GetReticle() { return &m_reticle; }
    UIVideo* GetVideo() { return &m_video; }
    UIFrame* GetScreenFrame() { return &m_screenFrame; }
    // The object script's state machine; null before SetupUIScript or without one.
    StateMachine* GetStateMachine() const { return m_objectScript.GetStateMachine(); }
    ObjectScript& GetObjectScript() { return m_objectScript; }

    // Pools. Create takes the first free slot (null when none is free), Find the first slot
    // with the id (null when none), Release frees the slot found (nothing when none).
    UIFrame* CreateFrame(int32_t id, UIFrame* parent = nullptr);
    UIFrame* FindFrame(int32_t id);
    void ReleaseFrame(int32_t id);
    // Frees the frame with its subtree: pooled components under it, nested unowned frames.
    void ReleaseFrame(UIFrame* frame);
    // The persistent flag picks the 5-slot pool that UnInitScreens leaves alone.
    UITextItem* CreateTextItem(int32_t id, UIFrame* parent = nullptr, bool persistent = false);
    UITextItem* FindTextItem(int32_t id, bool persistent = false);
    void ReleaseTextItem(int32_t id, bool persistent = false);
    UISprite* CreateSprite(int32_t id, UIFrame* parent = nullptr);
    UISprite* FindSprite(int32_t id);
    void ReleaseSprite(int32_t id);
    // Its mask reference is its slot index + 1; ReleaseFrame and ReleaseAllItems free it.
    UIMaskableSprite* CreateMaskableSprite(int32_t id, UIFrame* parent = nullptr);
    UISelectableText* CreateSelectableText(int32_t id, UIFrame* parent = nullptr);
    UISelectableText* FindSelectableText(int32_t id);
    void ReleaseSelectableText(int32_t id);
    UISelectableSprite* CreateSelectableSprite(int32_t id, UIFrame* parent = nullptr);
    UISelectableSprite* FindSelectableSprite(int32_t id);
    void ReleaseSelectableSprite(int32_t id);
    UISelectableRect* CreateSelectableRect(int32_t id, UIFrame* parent = nullptr);
    UISelectableRect* FindSelectableRect(int32_t id);
    void ReleaseSelectableRect(int32_t id);
    UICharacterStats* CreateCharacterStats(int32_t id, UIFrame* parent = nullptr);
    UICharacterStats* FindCharacterStats(int32_t id);
    void ReleaseCharacterStats(int32_t id);
    // Back to the pool: detached, cleared, id -2, its frame's owner, inactive, kind -1.
    void ReleaseComponent(UIComponent* component);
    // Frees every pooled item; with destroy also their child lists and the built-in items'.
    void ReleaseAllItems(bool destroy);

    // A frame with a parent moves within it; a root frame to the end / start of the root list.
    void BringFrameToFront(UIFrame* frame);
    void SendFrameToBack(UIFrame* frame);
    // Drops root entries that gained a parent, then sorts the rest in depth order.
    void SortRootFrames();
    int32_t GetRootFrameCount() const { return m_rootFrames.GetSize(); }
    UIFrame* GetRootFrame(int32_t i) const { return m_rootFrames[i]; }

    // Frees the screens: input flushed (held keys kept), every item but the persistent text
    // items, character stats and notifications released, the built-in items cleared.
    void UnInitScreens();
    // Starts the UI script with the state-machine ("SMachine") and Lua assets of those names
    // (each may be null or unknown; the script then runs without it).
    void SetupUIScript(const char* stateMachineName, const char* luaName);
    void StartUIScript(AssetHandle stateMachine, AssetHandle lua);
    void PrintPools(bool verbose) { (void)verbose; }

    // Character tracking on the HUD. Puts a flight character on the radar and, for a human
    // player without a stats item given, a stats block under the HUD frame; the local player
    // and anything else are left alone. Returns the stats item (or null).
    UICharacterStats* TrackCharacter(EntityHandle* handle, UICharacterStats* stats = nullptr);
    UICharacterStats* TrackCharacter(EntityHandle* handle, int32_t statsId, UIFrame* parent);
    // Stops the radar tracking the character; with release, frees its stats block.
    void StopTrackingCharacter(EntityHandle* handle, bool release = false);
    void StopTrackingCharacter(int32_t statsId);
    void StopTrackingCharacter(UICharacterStats* stats);
    // Every character of the scene, then the scenario's tracked entities, on the radar from
    // id 101.
    void TrackAllCharacters();
    int32_t GetNextTrackingId() const { return m_nextTrackingId; }

    // Event handlers.
    void OnLevelLoaded(EntityHandle* game);
    void OnCreateAvatar(EntityHandle* character);
    void OnTemplateEntityCreated(EntityHandle* entity);

    // True while "VR Scenario Manager" (looked up at the last "LevelLoaded") exists and a
    // scenario answers the world services; without one every team is 0.
    bool HasScenarioManager() const;
    // The team of an entity in the scenario, 0 without one.
    int32_t FindTeam(EntityHandle* handle) const;

private:
    template <typename T, int32_t N> struct Pool
    {
        T m_items[N];
    };

    void ResetPools();
    template <typename T, int32_t N> T* Create(Pool<T, N>& pool, int32_t id, UIFrame* parent, int32_t kind);
    template <typename T, int32_t N> static T* Find(Pool<T, N>& pool, int32_t id);
    template <typename T, int32_t N> void Release(Pool<T, N>& pool, int32_t id);
    template <typename T, int32_t N> void ReleaseUsed(Pool<T, N>& pool, bool destroy);
    void RemoveRoot(UIFrame* frame);
    void UpdateFrames(float dt);
    // "UINotification" (text, priority, three unused words, display time, three unused words):
    // the text, its tokens localised, queued on the primary notifier as a notification of its
    // own from the pool, which goes back when it is done, placed and aligned by the notifier's
    // defaults. Nothing for an empty text, a display time not above 0 or a full pool.
    void OnUINotification(const char* text, int32_t priority, int32_t b, int32_t c, int32_t d, float displayTime,
                          int32_t f, int32_t g, int32_t h);
    void Subscribe(bool on);
    // Tracks the character's stats block of a human player (52, then 53) or the own team's.
    UICharacterStats* StatsBlockFor(bool ownTeam);
    UICharacterStats* CreateStatsBlock(int32_t id, float y, int32_t side);
    bool IsHudState() const;

    static void ReleaseThunk(void* context, UIComponent* component);
    static void SortThunk(void* context, UIFrame* frame);

    class Service : public ManagerService {
    public:
        explicit Service(UIManager& owner) : m_owner(owner) { }
        void Setup() override { m_owner.Setup(); }
        void Uninitialize() override { m_owner.Uninitialize(); }
        Entity* GetEntity() override { return &m_owner; }

    private:
        UIManager& m_owner;
    };

    Service m_service{*this};
    ObjectScript m_objectScript;
    Array<UIFrame*> m_rootFrames;
    UIFrame m_frames[FrameCount];
    Pool<UITextItem, TextItemCount> m_textItems;
    Pool<UITextItem, PersistentTextItemCount> m_persistentTextItems;
    Pool<UISprite, SpriteCount> m_sprites;
    Pool<UIMaskableSprite, MaskableSpriteCount> m_maskableSprites;
    Pool<UISelectableText, SelectableTextCount> m_selectableTexts;
    Pool<UISelectableSprite, SelectableSpriteCount> m_selectableSprites;
    Pool<UISelectableRect, SelectableRectCount> m_selectableRects;
    Pool<UINotificationText, NotificationTextCount> m_notificationTexts;
    Pool<UINotificationSprite, NotificationSpriteCount> m_notificationSprites;
    Pool<UICharacterStats, CharacterStatsCount> m_characterStats;
    UIRadar m_radar;
    UIReticle m_reticle;
    UISelectableGroup m_menu;
    UISelectableGroup m_popupMenu;
    UINotificationGroup m_notifiers[3];
    UIVideo m_video;
    UIFrame m_screenFrame;
    // The scenario manager's handle token (0: none).
    uint32_t m_scenarioManager = 0;
    uint16_t m_rootSequence = 0;
    int32_t m_nextTrackingId = FirstTrackingId;
};
