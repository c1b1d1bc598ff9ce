#pragma once

#include "core/Array.h"
#include "core/EntityID.h"
#include "core/HashMap.h"
#include "core/Matrix.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/EntitySceneLink.h"
#include "engine/scene/SceneLights.h"
#include "engine/scene/SceneOctree.h"
#include "engine/scene/SceneRayCast.h"
#include "engine/scene/SceneTemplate.h"
#include "engine/services/SceneManagerService.h"

#include <cstdint>

class Entity;
class EntityTypeFactory;
class EventChannel;
class SceneAsset;
class Viewport;

// Case-insensitive text keys: HashNameNoCase and a case-blind comparison. The map keeps the
// pointer, so the text must outlive its entry.
struct NameNoCaseKeyTraits
{
    static uint32_t Hash(const char* key) { return HashNameNoCase(key); }
    static bool Equal(const char* a, const char* b);
};

// Where the scene finds the occluder and volume records of a model entity's render instance;
// the model classes' subsystem installs one (SceneManager::SetModelRecordSource). Without it
// models register no occluders or volumes.
class SceneModelRecordSource {
public:
    virtual ~SceneModelRecordSource() = default;
    // count consecutive occluder records of OccluderRecordSize bytes from first (0: none).
    virtual void GetOccluders(Entity* model, const void*& first, uint32_t& count) = 0;
    // The oriented-volume records of the model, appended to out.
    virtual void GetVolumes(Entity* model, PointerArray& out) = 0;
};

// The registry of live entities and the driver of their per-frame work: entities by id, by
// lookup name and in tick order; the three pause levels and the debug timing controls; the
// physics bracket; the render, occluder and volume registration; viewports; templates and
// the scene assets waiting to become entities.
class SceneManager final : public SceneManagerService, public EntitySceneLink {
public:
    // The single scene manager, built on first use.
    static SceneManager& Instance();

    static constexpr int32_t MaxViewports = 5;
    static constexpr uint32_t OccluderRecordSize = 160;
    static constexpr uint32_t PhysicsEventBlockSize = 128;
    static constexpr uint32_t SceneAssetAddedBlockSize = 128;
    static constexpr int32_t TickListCapacity = 1024;
    static constexpr int32_t LookupBuckets = 256;
    static constexpr int32_t IdBuckets = 1024;
    static constexpr int32_t IdGrowthHint = 128;
    static constexpr int32_t TemplateBuckets = 16;
    static constexpr int32_t TemplateEntityCapacity = 64;
    static constexpr int32_t TypedListCapacity = 128;
    static constexpr int32_t TypedListGrowBy = 64;
    static constexpr int32_t ModelVolumeCapacity = 16;
    static constexpr int32_t ModelVolumeGrowBy = 8;
    static constexpr int32_t PendingCapacity = 8;
    static constexpr int32_t PendingGrowBy = 4;
    static constexpr uint32_t MaxLights = 64;
    static constexpr const char* ChannelName = "SceneManager";
    static constexpr const char* CharacterTypeName = "JX.Data.Level.CharacterEntityData";
    static constexpr const char* ModelTypeName = "JX.Data.Level.ModelEntityData";

    // Tests only: a fresh manager (the old one is shut down and destroyed first).
    static void ResetForTests();

    ~SceneManager() override;
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // SceneManagerService.
    void Initialize() override;
    void Update() override;
    void PreTickPhysics() override;
    void PostTickPhysics() override;
    void EndFrame() override;
    void Pause(bool pause, bool firstFlag = false, bool secondFlag = false) override;
    bool IsPaused() const override { return m_uiPauseA != 0 || m_uiPauseB != 0 || m_gamePause != 0; }
    void AddEntity(EntityHandle* handle) override;
    Entity* RemoveEntity(EntityHandle* handle) override;
    void Shutdown() override;
    Viewport* GetFirstViewport() const override { return m_viewportCount > 0 ? m_viewports[0] : nullptr; }
    bool GetCurrentCameraMatrix(Matrix& out) const override;

    bool IsUIPaused() const { return m_uiPauseA != 0 || m_uiPauseB != 0; }
    // The test the frame uses: a UI level, the Registry value "SceneManager"/"Paused", or the
    // game pause without a pending single step.
    bool IsScenePaused() const;

    // Lookups; null when nothing matches.
    EntityHandle* GetEntity(const EntityID& id) const;
    EntityHandle* GetEntityFromLookup(const char* name) const;
    // The i-th entity in tick order, as the id map holds its handle.
    EntityHandle* GetEntityHandleByIndex(int32_t i) const;
    int32_t GetEntityCount() const { return m_tickList.GetSize(); }
    // Empties out, then appends the handles of the entities of that type, in tick order.
    void GetEntitiesOfType(const EntityTypeFactory* type, PointerArray& out) const;
    int32_t GetNumCharacterEntities() const { return m_characters.GetSize(); }
    EntityHandle* GetCharacterEntityHandleByIndex(int32_t i) const;
    Entity* GetCharacterEntityByIndex(int32_t i) const;
    int32_t GetNumModelEntities() const { return m_models.GetSize(); }

    // Makes the second entity tick after the first: when the first's order is not below the
    // second's, the second moves to the first's order + 1 and its place in the tick list. A
    // second entity that is not in the tick list stays out of it, its order unchanged.
    void CreateDependency(EntityHandle* first, EntityHandle* second);
    void RemoveDependency(EntityHandle* first, EntityHandle* second)
    {
        (void)first;
        (void)second;
    }

    // Templates. A new template record, or null when the name is taken (any case).
    SceneTemplate* CreateTemplate(const char* name, const char* typeName);
    SceneTemplate* FindTemplate(const char* name) const;
    // A new entity from the template under the new name and a dynamic id, placed at world
    // when given; null when there is no such template or its factory makes nothing.
    EntityHandle* CreateEntityFromTemplate(const char* templateName, const char* newName,
                                           const Matrix* world = nullptr);
    // False when the handle is not a template entity.
    bool DestroyEntityFromTemplate(EntityHandle* handle);
    // Destroys every template entity, then every template.
    void DestroyAllTemplateEntities();
    int32_t GetTemplateEntityCount() const { return m_templateEntities.GetSize(); }

    // Scene assets. Queues a loaded scene (once); forgets one that goes before it was processed.
    void AddPendingScene(SceneAsset* scene);
    void RemovePendingScene(SceneAsset* scene);
    int32_t GetPendingSceneCount() const { return m_pendingScenes.GetSize(); }
    // Turns every pending scene into entities: created, initialised and added scene by scene,
    // then post-initialised scene by scene; then "SceneAssetAdded" is queued for each.
    void ProcessPendingScenes();

    // Render registration.
    void AddRenderInstances(const PointerArray& instances) override;
    void RemoveRenderInstances(const PointerArray& instances) override;
    bool IsEntityInOctree(EntityHandle* handle);
    void AddOccluders(uint32_t count, const void* first);
    void RemoveOccluders(uint32_t count, const void* first);
    // Model volume records (ModelVolumeRecord) by address, without duplicates; removal moves
    // the last entry into the freed place.
    void AddModelVolumes(const PointerArray& volumes);
    void RemoveModelVolumes(const PointerArray& volumes);
    int32_t GetModelVolumeCount() const { return m_modelVolumes.GetSize(); }
    SceneOctree& GetOctree() { return m_octree; }
    void SetModelRecordSource(SceneModelRecordSource* source) { m_modelRecords = source; }

    // EntitySceneLink: what entities need for their own render registration.
    EntityHandle* FindSceneEntity(const EntityID& id) override { return GetEntity(id); }
    void UpdateLightReceivers(EntityHandle* entity, const PointerArray& instances) override;
    void RemoveLightReceivers(EntityHandle* entity, const PointerArray& instances) override;
    // Draws each instance's bounds through the installed drawer (none: nothing is drawn).
    void DrawRenderInstanceBounds(const PointerArray& instances) override;
    // The drawer of one render instance's bounds, for every scene manager of the process; the
    // renderer installs its overlay's. Null removes it.
    using BoundsDrawer = void (*)(const RenderInstance& instance);
    static void InstallBoundsDrawer(BoundsDrawer drawer);

    // Sets the physics world's gravity.
    void SetGravity(const Vector& gravity);

    // Ray casts against the physics world, answered in entities (a physics object's
    // property 6000). Each fails (false) for a point with a NaN component. Casts on layer 11
    // hit the layers that layerNames names.
    //
    // Closest hit between the points: fraction along from->to and the normal; the entity and
    // the physics object (null for a phantom) are written only when outEntity is given. False
    // with the outputs untouched when nothing is hit.
    bool CastRay(const Vector& from, const Vector& to, int16_t layer, float& outFraction, Vector& outNormal,
                 EntityHandle** outEntity = nullptr, const char* layerNames = nullptr,
                 void** outPhysicsObject = nullptr);
    // Closest hit from start along direction (its length scales the distance) up to
    // maxDistance; a miss leaves outDistance at the float 0x7F7FFFEE.
    bool CastRay(const Vector& start, int16_t layer, const Vector& direction, Vector& outHitPoint, Vector& outNormal,
                 float& outDistance, float maxDistance, EntityHandle** outEntity = nullptr,
                 const char* layerNames = nullptr, void** outPhysicsObject = nullptr);
    // Lists every entity along the segment once, at its nearest hit, nearest first; true when
    // the world reported any hit at all. Restarts GetNextRayHit.
    bool CastRayToEntityList(const Vector& start, const Vector& direction, float length, const char* layerNames);
    // The next entity of the list with its hit; null, outputs untouched, past the end.
    EntityHandle* GetNextRayHit(Vector& outHitPoint, float& outDistance);
    // The line of sight from -> to between two entities (the pair's keys): the answer of the
    // batch run after the previous physics step (a cast at once the first time). A miss leaves
    // fraction, normal and entity as the caller preset them; the hit point is from + (to -
    // from) x fraction either way. False only for coordinates that are not numbers or without
    // physics.
    bool CastRayMt(const Vector& from, const Vector& to, const void* requester, const void* target, Vector& outHitPoint,
                   Vector& outNormal, float& outFraction, EntityHandle*& outEntity);

    // Lights. AddLight enters a light by its kind (false, nothing entered, once MaxLights
    // are registered) and rebuilds its receivers; RemoveLight takes it out of every list and
    // out of the light sets of the scene's render instances.
    bool AddLight(Light* light);
    void RemoveLight(Light* light);
    // The interior lights when a model volume holds the point, else the exterior ones: their
    // count, and (when not 0) their entries in out.
    uint32_t GetLightsAt(const Vector& point, Light* const*& out) const;
    static bool IsPointInVolume(const Vector& point, const ModelVolumeRecord& volume);
    // The first exterior light whose entity id is the level's time-of-day light id; null
    // without a level info or while its id is null.
    Light* GetTimeOfDayLight() const;
    // The "TimeOfDayLight" id of the current level info, null when no level defines one (the
    // level info keeps it current).
    void SetLevelTimeOfDayLight(const EntityID* id) { m_levelTimeOfDayLight = id; }
    const EntityID* GetLevelTimeOfDayLight() const { return m_levelTimeOfDayLight; }
    // The "AmbientColor" of the current level info, null when no level defines one (the
    // level info keeps it current); lighting blocks start each frame from it.
    void SetLevelAmbientColor(const Vector* color) { m_levelAmbientColor = color; }
    const Vector* GetLevelAmbientColor() const { return m_levelAmbientColor; }
    uint32_t GetLightCount() const { return m_allLightCount; }
    uint32_t GetInteriorLightCount() const { return m_interiorLightCount; }
    uint32_t GetExteriorLightCount() const { return m_exteriorLightCount; }

    // Viewports: null at MaxViewports or for a name in use (case-sensitive).
    Viewport* CreateViewport(const char* name);
    Viewport* FindViewport(const char* name) const;
    int32_t GetViewportCount() const { return static_cast<int32_t>(m_viewportCount); }
    // The viewport of index i in creation order, or null.
    Viewport* GetViewport(int32_t i) const
    {
        return i >= 0 && i < static_cast<int32_t>(m_viewportCount) ? m_viewports[i] : nullptr;
    }

    EventChannel* GetChannel() const { return m_channel; }
    float GetSceneTimeScale() const { return m_sceneTimeScale; }
    bool IsSingleStepPending() const { return m_singleStep != 0; }
    bool AreTimingControlsActive() const { return m_timingControlsActive != 0; }
    bool IsGamePaused() const { return m_gamePause != 0; }

private:
    friend struct SceneManagerHolder;
    SceneManager();

    void UpdateTimingControls();
    template <bool Paused> void TickSnapshot(uint32_t bindings);
    // The binding observer of the plain way: a tick bound or unbound a handle.
    static void EndPlainTicks(void* manager);
    void AddLookupName(EntityHandle* handle, Entity* entity);
    // Counts a change of the tick list; it ends the plain way through an update's ticks.
    void NoteTickListChange();
    // Inserts at the binary-search place: after every entity of equal or lower order; false
    // when the list cannot grow.
    bool InsertInTickList(EntityHandle* handle, float order);
    void RegisterModelRecords(Entity* model, bool add);
    void CreateSceneEntities(SceneAsset* scene);
    void InitializeSceneEntities(SceneAsset* scene);
    void AddSceneEntities(SceneAsset* scene);
    void PostInitializeSceneEntities(SceneAsset* scene);
    // Takes an entity out of the scene, uninitialises and destroys it.
    void DestroyTemplateEntity(EntityHandle* handle);
    bool IsCharacter(const Entity* entity);
    bool IsModel(const Entity* entity);
    // Room in the snapshot for every entry of the tick list; false when the heap has none.
    bool ReserveTickSnapshot();

    using HandleArray = Array<EntityHandle*>;

    Viewport* m_viewports[MaxViewports] = {};
    uint32_t m_viewportCount = 0;
    StringHashMap<Viewport*> m_viewportMap;
    HashMap<const char*, EntityHandle*, NameNoCaseKeyTraits> m_lookupMap;
    HashMap<const EntityID*, EntityHandle*, EntityIDKeyTraits> m_idMap;
    HandleArray m_tickList;
    // Each handle of the update with its entity as the snapshot was taken, or null for an
    // entity on another heap than the update's. The entity stands for the handle's own while
    // no handle changed its entity since (EntityHandle counts those changes), so the tick
    // reads no handle.
    struct TickEntry
    {
        EntityHandle* handle;
        Entity* entity;
    };
    // One entry by every rule a tick of the update may have called for: removals, rebound
    // handles, orphans and the entity's own heap.
    template <bool Paused> void TickEntryCarefully(const TickEntry& entry, uint32_t bindings);
    Array<TickEntry> m_tickSnapshot;
    // Changes made to the tick list, and the counts and heap the snapshot was taken at.
    uint32_t m_tickListChanges = 0;
    uint32_t m_snapshotTickListChanges = 0;
    uint32_t m_snapshotBindings = 0;
    uint8_t m_snapshotHeap = 0;
    bool m_snapshotValid = false;
    // The update's time, the scene's time scale and the clamp of dt, as the update began. The
    // tick loops read them here after each tick rather than keep them in registers, which
    // every call would make them save and restore.
    struct TickClock
    {
        float now;
        float timeScale;
        float cap;
    };
    TickClock m_tickClock{};
    // Where the plain way through the update's snapshot ends: its count, until a tick changes
    // the tick list or a handle's binding, then 0 (the loop reads it after every tick).
    int32_t m_plainEnd = 0;
    // The number of the update running or last run (process-wide, so no handle's mark from
    // an earlier manager matches).
    uint32_t m_updateNumber = 0;
    // What the careful tick loop reads once per entity: RemovedDuringUpdate, an entity left the
    // scene since the update began; ListHasOrphans, the tick list may hold a handle whose id is
    // not in the id map (a handle added twice and removed once, or placed by CreateDependency),
    // until then every tick-list handle is the id map's handle for its id.
    static constexpr uint8_t RemovedDuringUpdate = 1;
    static constexpr uint8_t ListHasOrphans = 2;
    uint8_t m_tickIrregular = 0;
    HashMap<const char*, SceneTemplate*, NameNoCaseKeyTraits> m_templateMap;
    HandleArray m_templateEntities;
    HandleArray m_characters;
    HandleArray m_models;
    PointerArray m_modelVolumes;
    SceneOctree m_octree;
    Array<SceneAsset*> m_pendingScenes;
    int32_t m_timingControlsActive = 0;
    int32_t m_uiPauseA = 0;
    int32_t m_uiPauseB = 0;
    int32_t m_gamePause = 0;
    int32_t m_singleStep = 0;
    EventChannel* m_channel = nullptr;
    float m_sceneTimeScale = 1.0f;

    SceneModelRecordSource* m_modelRecords = nullptr;
    const EntityTypeFactory* m_characterType = nullptr;
    const EntityTypeFactory* m_modelType = nullptr;
    // Set once an entity was left out for want of room: only the first is said.
    bool m_refusedEntity = false;
    // The render instances of one entity; valid until the next operation that collects them.
    PointerArray m_renderScratch;

    Array<SceneRayHit> m_rayHits;
    int32_t m_nextRayHit = -1;

    Light* m_allLights[MaxLights] = {};
    uint32_t m_allLightCount = 0;
    Light* m_interiorLights[MaxLights] = {};
    uint32_t m_interiorLightCount = 0;
    Light* m_exteriorLights[MaxLights] = {};
    uint32_t m_exteriorLightCount = 0;
    const EntityID* m_levelTimeOfDayLight = nullptr;
    const Vector* m_levelAmbientColor = nullptr;
};

// The handle of the entity the scene is ticking (null when its id is not in the scene); set
// before each tick and left as it is afterwards.
EntityHandle* GetCurrentEntityHandle();
