/*
 * Keeps the scene's entities in a list sorted by tick order, with maps by id and by name beside
 * it, and drives their ticks, physics passes and end-of-frame calls. AddEntity and RemoveEntity
 * keep the list, the maps, the typed lists and the octree in step. Update ticks from a snapshot of
 * the list, so a tick may add, remove or reorder entities while the loop runs; PostTickPhysics and
 * EndFrame walk the live list by index instead. Change counts and two irregularity flags tell
 * Update whether the snapshot still stands and how carefully its entries must be read. The pause
 * state decides which tick rules apply and whether physics steps.
 */
#include "engine/scene/SceneManager.h"

#include "core/DynamicEntityID.h"
#include "core/HeapScope.h"
#include "core/Log.h"
#include "core/Registry.h"
#include "core/StringUtil.h"
#include "core/TestReset.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityData.h"
#include "engine/entity/EntityTypeFactory.h"
#include "engine/entity/EntityTypeRegistry.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SpawnPools.h"
#include "engine/scene/Viewport.h"
#include "engine/services/AudioServices.h"
#include "engine/services/EngineContext.h"
#include "engine/services/InputServices.h"
#include "engine/services/PhysicsServices.h"
#include "engine/services/ServiceTable.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

constexpr const char* EngineHeap = "Engine";
// All three bits are required: IsTickDue compares the masked flags with the whole mask, so an
// entity that lacks any one of them does not tick.
constexpr uint32_t TickFlags = Entity::FlagTicks | Entity::FlagEnabled | Entity::FlagTickAllowed;
// Tested before TickWhilePausedFlags, so an entity that meets both masks gets TickPaused rather
// than Tick.
constexpr uint32_t PausedTickFlags = Entity::FlagTicksPaused | Entity::FlagEnabled | Entity::FlagTickAllowed;
constexpr uint32_t TickWhilePausedFlags =
    Entity::FlagCanTickWhilePaused | Entity::FlagEnabled | Entity::FlagTickAllowed;
constexpr uint32_t AllInputDevices = 7;
// Entities fetched ahead of the one ticking.
constexpr int32_t TickPrefetchDistance = 16;

// With the half size below, the root reaches from -4850 to 5150 on each axis.
const Vector OctreeRootCentre{150.0f, 150.0f, 150.0f, 1.0f};
const Vector OctreeRootHalfSize{5000.0f, 5000.0f, 5000.0f, 0.0f};

// Process-wide rather than a member, so GetCurrentEntityHandle answers without reaching for a
// manager. ResetForTests clears it.
EntityHandle* g_currentEntityHandle = nullptr;
// Scene updates run in this process, across every scene manager.
uint32_t g_updateCount = 0;

// Inserts at index, moving the entries from index on up by one.
template <typename T> bool InsertAt(Array<T>& array, int32_t index, const T& value)
{
    // Add serves to gain one slot; the value it appends is overwritten below. The data pointer is
    // fetched only afterwards, because growing may move the storage.
    if (!array.Add(value))
        return false;
    T* data = array.GetData();
    const int32_t last = array.GetSize() - 1;
    // The ranges overlap, hence memmove, and the entries are moved as raw bytes, so T must be
    // trivially copyable. Inserting B at 1 in A C D: Add gives A C D B, last is 3, two entries
    // move to give A C C D, and B then goes into slot 1.
    std::memmove(static_cast<void*>(data + index + 1), data + index, static_cast<size_t>(last - index) * sizeof(T));
    data[index] = value;
    return true;
}

// Removes the first equal entry, moving the last one into its place.
template <typename T> void SceneManagerSwapRemove(Array<T>& array, const T& value)
{
    // The order of the array is not kept, so this must not be used on the tick list, whose binary
    // search needs sorted entries.
    const int32_t i = array.FindFrom(0, value);
    if (i < 0)
        return;
    array[i] = array[array.GetSize() - 1];
    array.RemoveAt(array.GetSize() - 1);
}

void TickEntity(Entity* entity, bool pausedForm, float dt)
{
    if (pausedForm)
        entity->TickPaused(dt);
    else
        entity->Tick(dt);
}

// Whether the entity's flags and tick interval call for a tick in this update, by the paused
// scene's rules when Paused; then its scaled elapsed time and whether it takes the paused form.
template <bool Paused>
bool IsTickDue(const Entity& entity, float now, float timeScale, float& elapsed, bool& pausedForm)
{
    // The flags are read once so that both masks are tested against the same state.
    const uint32_t flags = entity.GetFlags();
    pausedForm = false;
    if constexpr (Paused) {
        pausedForm = (flags & PausedTickFlags) == PausedTickFlags;
        if (!pausedForm && (flags & TickWhilePausedFlags) != TickWhilePausedFlags)
            return false;
    } else if ((flags & TickFlags) != TickFlags) {
        return false;
    }
    // An entity that is not yet due keeps its old timestamp, so its elapsed time goes on growing
    // from update to update. Last ticked at 9.9 with now at 10.0 and a scale of 0.5, it has 0.05
    // elapsed: enough for an interval of 0.04, too little for 0.06.
    elapsed = (now - entity.GetLastTickTimestamp()) * timeScale;
    // An elapsed time equal to the interval is due, so an interval of 0 ticks on every update
    // whose time has not gone backwards. Written as a negated "less than", the test also lets a
    // NaN through as due.
    return !(elapsed < entity.GetTickInterval());
}

// Installs a binding observer for its lifetime, then puts back the one it replaced.
class ScopedBindingObserver {
public:
    explicit ScopedBindingObserver(EntityHandle::BindingObserver observer)
        : m_outer(EntityHandle::ExchangeBindingObserver(observer))
    { }
    // Restoring the outer observer rather than clearing it lets these scopes nest.
    ~ScopedBindingObserver() { EntityHandle::ExchangeBindingObserver(m_outer); }
    // A copy would put the outer observer back a second time, perhaps over one installed since.
    ScopedBindingObserver(const ScopedBindingObserver&) = delete;
    ScopedBindingObserver& operator=(const ScopedBindingObserver&) = delete;

private:
    EntityHandle::BindingObserver m_outer;
};

void SendPhysicsEvent(EventChannel* channel, const char* name, float dt)
{
    // The channel is null when the constructor could not create it; the physics step then goes on
    // without events.
    if (channel == nullptr)
        return;
    // The whole block is sent although only dt is packed into it, so it is zeroed first to give
    // receivers defined bytes after the float.
    alignas(16) uint8_t block[SceneManager::PhysicsEventBlockSize] = {};
    EventArgsWriter writer(block, sizeof(block));
    EventArgs::PackFloat(writer, dt);
    channel->SendEvent(name, block, sizeof(block));
}

} // namespace

bool NameNoCaseKeyTraits::Equal(const char* a, const char* b)
{
    // Names that compare equal here must also have equal hashes, or the map would miss them.
    // strcasecmp accepts no null, which is why the lookups by name test their argument first.
    return strcasecmp(a, b) == 0;
}

// Owns the one manager. It stands apart from Instance so that ResetForTests can see whether a
// manager exists without building one.
struct SceneManagerHolder
{
    std::unique_ptr<SceneManager> m_manager;

    static SceneManagerHolder& Get()
    {
        static SceneManagerHolder holder;
        return holder;
    }
};

SceneManager& SceneManager::Instance()
{
    return ServiceOf(&ServiceTable::m_sceneManager, []() -> SceneManager& {
        SceneManagerHolder& holder = SceneManagerHolder::Get();
        // The pointer is tested on each run rather than set once with the static, so a manager can
        // be built again after ResetForTests has emptied the holder.
        if (!holder.m_manager) {
            HeapScope scope(EngineHeap);
            holder.m_manager.reset(new SceneManager());
        }
        return *holder.m_manager;
    });
}

namespace {
// The initialiser does the work: it registers the reset during static initialisation, and the
// value itself is not needed.
[[maybe_unused]] const bool g_testResetRegistered =
    RegisterTestReset(TestResetRank::Scene, &SceneManager::ResetForTests);
} // namespace

void SceneManager::ResetForTests()
{
    SceneManagerHolder& holder = SceneManagerHolder::Get();
    if (holder.m_manager) {
        // The table entry is dropped while the pointer still names a live manager; the holder
        // destroys it at the end of this block.
        DropService(&ServiceTable::m_sceneManager, holder.m_manager.get());
        holder.m_manager->Shutdown();
        // The event system may have been rebuilt since; only our own channel is released.
        EventSystem& events = EventSystem::Instance();
        // Compared before it is used: this pointer may name a channel that went with an earlier
        // event system, so it is released only if the present system knows it under our name.
        EventChannel* channel = holder.m_manager->m_channel;
        if (channel != nullptr && events.FindChannel(ChannelName) == channel)
            events.ReleaseChannel(channel);
        holder.m_manager.reset();
    }
    g_currentEntityHandle = nullptr;
}

EntityHandle* GetCurrentEntityHandle()
{
    return g_currentEntityHandle;
}

SceneManager::SceneManager()
{
    m_viewportMap.Init(8, -1);
    m_lookupMap.Init(LookupBuckets, -1);
    m_idMap.Init(IdBuckets, IdGrowthHint, 1.0f);
    m_tickList.Init(TickListCapacity, -1, Array<EntityHandle*>::NoLimit);
    m_tickSnapshot.Init(TickListCapacity, -1);
    m_templateMap.Init(TemplateBuckets, TemplateBuckets, 1.0f);
    m_templateEntities.Init(TemplateEntityCapacity, TemplateEntityCapacity);
    // The two typed lists start without room; Initialize gives them their working capacity.
    m_characters.Init(0, TypedListGrowBy);
    m_models.Init(0, TypedListGrowBy);
    m_modelVolumes.Init(ModelVolumeCapacity, ModelVolumeGrowBy);
    m_pendingScenes.Init(PendingCapacity, PendingGrowBy);
    m_renderScratch.Init(32, -1);
    m_rayHits.Init(SceneRayCast::HitListCapacity, -1);

    // m_channel belongs to the event system, so this manager's reset is hooked to that system's.
    EventSystem::AddResetHookForTests(&SceneManager::ResetForTests);
    m_channel = EventSystem::Instance().CreateChannel(ChannelName, nullptr);
    if (m_channel != nullptr) {
        // The names here must match the ones PreTickPhysics and PostTickPhysics pass to
        // SendPhysicsEvent.
        m_channel->AddEvent("PreTickPhysics");
        m_channel->AddEvent("PostTickPhysics");
        m_channel->AddEvent("SceneAssetAdded");
        m_channel->AddEvent("TemplateEntityCreated");
    }
    // Done last, so that entities reach the manager through the link only once its containers are
    // set up.
    Entity::SetSceneLink(this);
}

SceneManager::~SceneManager()
{
    // Another manager may have taken over the link since; only our own is cleared.
    if (EntitySceneLink::Instance() == this)
        Entity::SetSceneLink(nullptr);
    // After Shutdown the count is 0 and nothing is deleted twice. This loop matters when the
    // manager is destroyed without it.
    for (uint32_t i = 0; i < m_viewportCount; ++i)
        delete m_viewports[i];
}

void SceneManager::Initialize()
{
    HeapScope scope(EngineHeap);
    GetRegistry();
    m_octree.Initialize(OctreeRootCentre, OctreeRootHalfSize);
    m_characters.Init(TypedListCapacity, TypedListGrowBy);
    m_models.Init(TypedListCapacity, TypedListGrowBy);
}

void SceneManager::Shutdown()
{
    // Viewports are owned and deleted here. Entities are not: only the records of them go, and the
    // entities themselves are neither uninitialised nor destroyed.
    for (uint32_t i = 0; i < m_viewportCount; ++i) {
        delete m_viewports[i];
        m_viewports[i] = nullptr;
    }
    m_viewportCount = 0;
    m_viewportMap.FreeBuckets();
    m_lookupMap.FreeBuckets();
    m_idMap.FreeBuckets();
    m_tickList.Free();
    m_tickSnapshot.Free();
    // m_snapshotValid stays as it was, so it is this change of the count that keeps a later Update
    // from reusing the freed snapshot.
    NoteTickListChange();
    m_templateMap.FreeBuckets();
    m_templateEntities.Free();
    m_characters.Free();
    m_models.Free();
    m_modelVolumes.Free();
    m_octree.Destroy();
    m_pendingScenes.Free();
    m_rayHits.Free();
    m_nextRayHit = -1;
    // Resetting the counts is enough to empty the light lists, since entries past a count are not
    // part of them.
    m_allLightCount = m_interiorLightCount = m_exteriorLightCount = 0;
}

// Entities.

void SceneManager::NoteTickListChange()
{
    // Update compares this count with the one its snapshot was taken at. Zeroing m_plainEnd as
    // well stops a plain loop that is already running, as soon as the present tick returns.
    ++m_tickListChanges;
    m_plainEnd = 0;
}

bool SceneManager::InsertInTickList(EntityHandle* handle, float order)
{
    int32_t lo = 0;
    int32_t hi = m_tickList.GetSize();
    // Entries before lo have an order not above the new one, entries from hi on have a higher one.
    // For orders 1 2 2 5 and a new 2: mid 2 moves lo to 3, mid 3 moves hi to 3, and the new entry
    // lands at 3, behind both equals. Entities of equal order thus tick in the order they were
    // added.
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // The order is read through the handle, so a listed handle must still have its entity
        // here. It also has to be the order the entry was sorted by: changing it on a listed
        // entity calls for moving the entry, as CreateDependency does.
        if (m_tickList[mid]->GetEntity()->GetTickOrder() > order)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (!InsertAt(m_tickList, lo, handle))
        return false;
    NoteTickListChange();
    return true;
}

// The snapshot also holds TickPrefetchDistance empty entries after the last, so that the tick
// loop looks ahead without a bound.
bool SceneManager::ReserveTickSnapshot()
{
    const int32_t needed = m_tickList.GetSize() + TickPrefetchDistance;
    if (m_tickSnapshot.GetCapacity() >= needed)
        return true;
    // Sized by the tick list's capacity rather than its present size, so the snapshot grows about
    // as rarely as the list does. With a list capacity of 1024, the entry that brings the list to
    // 1009 needs 1025 places and asks for 1040, which lasts until the list itself grows.
    m_tickSnapshot.SetCapacity(m_tickList.GetCapacity() + TickPrefetchDistance);
    // The capacity is read back because the heap may have refused the request.
    return m_tickSnapshot.GetCapacity() >= needed;
}

bool SceneManager::IsCharacter(const Entity* entity)
{
    // The type is looked up until it is found and kept from then on. An entity tested before the
    // type is registered counts as no character.
    if (m_characterType == nullptr) {
        EntityTypeFactory* type = nullptr;
        if (EntityTypeRegistry::Find(CharacterTypeName, type))
            m_characterType = type;
    }
    return m_characterType != nullptr && entity->IsA(m_characterType);
}

bool SceneManager::IsModel(const Entity* entity)
{
    if (m_modelType == nullptr) {
        EntityTypeFactory* type = nullptr;
        if (EntityTypeRegistry::Find(ModelTypeName, type))
            m_modelType = type;
    }
    return m_modelType != nullptr && entity->IsA(m_modelType);
}

void SceneManager::AddLookupName(EntityHandle* handle, Entity* entity)
{
    // An entry under an equal name (any case) is replaced, key and all, so the last entity
    // added under a name wins.
    m_lookupMap.Remove(entity->GetName());
    // The key is the entity's own name text, not a copy. Without the removal above, the entry
    // could keep pointing at the name of the entity it used to stand for.
    m_lookupMap.Set(entity->GetName(), handle);
}

void SceneManager::RegisterModelRecords(Entity* model, bool add)
{
    if (m_modelRecords == nullptr)
        return;
    const void* first = nullptr;
    uint32_t count = 0;
    // The source is asked again on removal instead of the records being remembered, so it must
    // report the same ones as when the model was added, or some would stay registered.
    m_modelRecords->GetOccluders(model, first, count);
    if (add)
        AddOccluders(count, first);
    else
        RemoveOccluders(count, first);
    PointerArray volumes(8);
    m_modelRecords->GetVolumes(model, volumes);
    if (add)
        AddModelVolumes(volumes);
    else
        RemoveModelVolumes(volumes);
}

void SceneManager::AddEntity(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    if (entity == nullptr)
        return;
    HeapScope scope(EngineHeap);
    // An entity the scene cannot record in its tick list, the update's snapshot and its id map
    // stays out whole (the full heap has said so), so that every entity ticked can be found by
    // its id and no update has to grow the snapshot.
    const bool listed = InsertInTickList(handle, entity->GetTickOrder());
    // The steps run in this order so that a failure leaves at most the tick list entry to undo;
    // spare snapshot room can stay. The map's key is the address of the handle's own id, so the
    // handle must outlive its entry.
    if (!listed || !ReserveTickSnapshot() || m_idMap.Set(&handle->GetID(), handle) == nullptr) {
        if (listed) {
            m_tickList.RemoveAt(m_tickList.FindFrom(0, handle));
            NoteTickListChange();
        }
        if (!m_refusedEntity)
            LogError("Scene: entity \"%s\" and any after it that find no room are not added", entity->GetName());
        m_refusedEntity = true;
        return;
    }
    if (entity->GetLookupFlag() != 0)
        AddLookupName(handle, entity);
    // AddUnique keeps a handle that is added twice to one entry here, although the tick list then
    // holds it twice.
    if (IsCharacter(entity))
        m_characters.AddUnique(handle);
    if (IsModel(entity)) {
        m_models.AddUnique(handle);
        RegisterModelRecords(entity, true);
    }
    // The scratch array is shared with RemoveEntity and IsEntityInOctree, so it is cleared before
    // each collection and its contents must be used up before the next one.
    m_renderScratch.Clear();
    entity->GetRenderInstances(m_renderScratch);
    AddRenderInstances(m_renderScratch);
}

Entity* SceneManager::RemoveEntity(EntityHandle* handle)
{
    // The handle must still have its entity, since the name, type and render instances to
    // unregister are read from it. The entity is handed back alive; destroying it is left to the
    // caller.
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    if (entity == nullptr)
        return nullptr;
    HeapScope scope(EngineHeap);
    // The lookup flag and the name must be the ones the entity had in AddEntity, or its entry
    // stays behind.
    if (entity->GetLookupFlag() != 0)
        m_lookupMap.Remove(entity->GetName());
    m_idMap.Remove(&handle->GetID());
    m_renderScratch.Clear();
    entity->GetRenderInstances(m_renderScratch);
    RemoveRenderInstances(m_renderScratch);
    RemoveLightReceivers(handle, m_renderScratch);
    const int32_t place = m_tickList.FindFrom(0, handle);
    if (place >= 0) {
        m_tickList.RemoveAt(place);
        NoteTickListChange();
        // A handle added twice still has an entry at or after this place, while its id has just
        // left the map. From now on ticks must fetch the current handle through the map.
        if (m_tickList.FindFrom(place, handle) >= 0)
            m_tickIrregular |= ListHasOrphans;
    }
    // The snapshot of a running update still holds this handle; the mark makes TickEntryCarefully
    // pass over it.
    handle->SetRemovedInUpdate(m_updateNumber);
    m_tickIrregular |= RemovedDuringUpdate;
    // The last character moves into the freed place, so an index kept from before may now name
    // another character.
    if (IsCharacter(entity))
        SceneManagerSwapRemove(m_characters, handle);
    if (IsModel(entity)) {
        SceneManagerSwapRemove(m_models, handle);
        RegisterModelRecords(entity, false);
    }
    return entity;
}

EntityHandle* SceneManager::GetEntity(const EntityID& id) const
{
    return m_idMap.Find(&id, nullptr);
}

EntityHandle* SceneManager::GetEntityFromLookup(const char* name) const
{
    return name != nullptr ? m_lookupMap.Find(name, nullptr) : nullptr;
}

EntityHandle* SceneManager::GetEntityHandleByIndex(int32_t i) const
{
    if (i < 0 || i >= m_tickList.GetSize())
        return nullptr;
    // Going through the id map gives null for a listed handle whose id is no longer in the map.
    return GetEntity(m_tickList[i]->GetID());
}

void SceneManager::GetEntitiesOfType(const EntityTypeFactory* type, PointerArray& out) const
{
    out.Clear();
    for (int32_t i = 0; i < m_tickList.GetSize(); ++i) {
        Entity* entity = m_tickList[i]->GetEntity();
        if (entity != nullptr && entity->IsA(type))
            out.Add(m_tickList[i]);
    }
}

EntityHandle* SceneManager::GetCharacterEntityHandleByIndex(int32_t i) const
{
    return i >= 0 && i < m_characters.GetSize() ? m_characters[i] : nullptr;
}

Entity* SceneManager::GetCharacterEntityByIndex(int32_t i) const
{
    EntityHandle* handle = GetCharacterEntityHandleByIndex(i);
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

void SceneManager::CreateDependency(EntityHandle* first, EntityHandle* second)
{
    Entity* a = first != nullptr ? first->GetEntity() : nullptr;
    Entity* b = second != nullptr ? second->GetEntity() : nullptr;
    // Equal orders do not count as "before", so they are separated too: with both at 5, the second
    // moves to 6. No link between the two is stored; the order is changed once, here.
    if (a == nullptr || b == nullptr || a->GetTickOrder() < b->GetTickOrder())
        return;
    // An entity that does not tick is neither moved nor added.
    const int32_t place = m_tickList.FindFrom(0, second);
    if (place < 0)
        return;
    HeapScope scope(EngineHeap);
    // Taken out before its order changes, so the list is sorted at the time of the search below.
    m_tickList.RemoveAt(place);
    const float order = a->GetTickOrder() + 1.0f;
    b->SetTickOrder(order);
    int32_t index = 0;
    // Passing equal orders puts the entity behind them, the same place InsertInTickList would
    // choose.
    while (index < m_tickList.GetSize() && m_tickList[index]->GetEntity()->GetTickOrder() <= order)
        ++index;
    InsertAt(m_tickList, index, second);
    NoteTickListChange();
    if (GetEntity(second->GetID()) == nullptr)
        m_tickIrregular |= ListHasOrphans;
}

// Frame.

bool SceneManager::IsScenePaused() const
{
    if (m_uiPauseA != 0 || m_uiPauseB != 0)
        return true;
    const RegistryValue* paused = GetRegistry().FindValue(ChannelName, "Paused");
    if (paused != nullptr && paused->GetBool())
        return true;
    // A pending single step lets a game-paused scene run. It is set in UpdateTimingControls at the
    // start of Update and cleared in PostTickPhysics, so the ticks and both physics calls of that
    // frame see the scene as running.
    return m_gamePause == 1 && m_singleStep == 0;
}

void SceneManager::UpdateTimingControls()
{
    InputManagerService* input = InputManagerService::Instance();
    // The last condition leaves a pause alone that came from Pause() rather than from these
    // controls: the buttons take no part until the controls have been active in an unpaused game.
    if (m_uiPauseA != 0 || m_uiPauseB != 0 || input == nullptr ||
        input->GetNumAttachedDevices(InputManagerService::DeviceKindPad) == 0 ||
        (m_gamePause != 0 && m_timingControlsActive == 0))
        return;

    const RegistryValue* value = GetRegistry().GetHandle("\\Cheats\\Enable_TimingControls");
    if (value != nullptr && value->GetBool()) {
        m_timingControlsActive = 1;
        InputActionRegistryService* actions = InputActionRegistryService::Instance();
        if (actions == nullptr)
            return;
        if (actions->IsActionPressed("TestButton_DPadUp_Button", AllInputDevices, 0, false)) {
            m_gamePause = m_gamePause != 0 ? 0 : 1;
            if (m_gamePause != 0)
                input->StopAllForceEffects();
        }
        // Stepping also works from a running game: this frame still runs because of the pending
        // step, and the pause holds from the next.
        if (actions->IsActionPressed("TestButton_DPadDown_Button", AllInputDevices, 0, false)) {
            input->StopAllForceEffects();
            m_gamePause = 1;
            m_singleStep = 1;
        }
    } else if (m_timingControlsActive != 0) {
        // Switching the controls off also lifts the game pause, which could otherwise outlast the
        // buttons that end it.
        m_timingControlsActive = 0;
        m_gamePause = 0;
        m_singleStep = 0;
    }
}

void SceneManager::Update()
{
    EngineContext& engine = EngineContext::Current();
    const float now = engine.GetCurrentTime();
    // The clamp follows the engine's time scale: a clamp of 0.1 at a scale of 0.5 caps dt at 0.05.
    const float cap = engine.GetDeltaClamp() * engine.GetTimeScale();
    HeapScope scope(EngineHeap);

    // Comes before the pause test below, so that a button press takes effect in this same update.
    UpdateTimingControls();

    // The snapshot of the last update serves again while the tick list, every handle's entity
    // and the update's heap are as they were; otherwise it is taken afresh.
    const uint32_t bindings = EntityHandle::GetBindingChanges();
    // Read inside the heap scope, so this is the heap the plain ticks will allocate from.
    const uint8_t heap = CurrentHeapId();
    // AddEntity keeps the snapshot's room for the whole tick list.
    if (!m_snapshotValid || m_snapshotTickListChanges != m_tickListChanges || m_snapshotBindings != bindings ||
        m_snapshotHeap != heap) {
        const int32_t count = m_tickList.GetSize();
        m_tickSnapshot.Clear();
        for (int32_t i = 0; i < count; ++i) {
            Entity* entity = m_tickList[i]->GetEntity();
            // The null for an entity on another heap sends its entry to TickEntryCarefully, which
            // switches heaps around the tick.
            m_tickSnapshot.Add(
                TickEntry{m_tickList[i], entity != nullptr && entity->GetHeapId() == heap ? entity : nullptr});
        }
        for (int32_t i = 0; i < TickPrefetchDistance; ++i)
            m_tickSnapshot.Add(TickEntry{nullptr, nullptr});
        // A refused Add leaves the size short, and the snapshot is then taken again by the next
        // update. Three entities make 19 entries with the 16 empty ones.
        m_snapshotValid = m_tickSnapshot.GetSize() == count + TickPrefetchDistance;
        m_snapshotTickListChanges = m_tickListChanges;
        m_snapshotBindings = bindings;
        m_snapshotHeap = heap;
    }
    // An entity that leaves the scene during the update is marked on its handle with the
    // update's number and not ticked afterwards.
    m_updateNumber = ++g_updateCount;
    // Only the removal bit belongs to a single update; ListHasOrphans carries over to later ones.
    m_tickIrregular &= ~RemovedDuringUpdate;
    m_tickClock = TickClock{now, m_sceneTimeScale, cap};

    // Asked once per update: a tick that pauses or resumes the scene does not change the rules for
    // the entities after it.
    if (IsScenePaused())
        TickSnapshot<true>(bindings);
    else
        TickSnapshot<false>(bindings);
}

// The snapshot's ticks, with the paused scene's rules when Paused: two loops, so that the
// usual one tests nothing of the paused form. Most updates go the plain way all through: no
// tick changes the tick list or a handle's entity, so each entry stands as the snapshot took
// it and the loop tests nothing of what a tick may change. A tick that changes either ends the
// plain way at once (m_plainEnd); the rest of the update goes the careful way.
template <bool Paused> void SceneManager::TickSnapshot(uint32_t bindings)
{
    const int32_t count = m_tickSnapshot.GetSize() - TickPrefetchDistance;
    int32_t i = 0;
    // A list that may hold orphans, or a scene time scale other than 1, goes the careful way
    // throughout.
    if ((m_tickIrregular & ListHasOrphans) == 0 && m_tickClock.timeScale == 1.0f) {
        // The storage stays where it is until the tick list changes, which ends this way.
        const TickEntry* const entries = m_tickSnapshot.GetData();
        m_plainEnd = count;
        // Lives only as long as the plain loop. The careful loop needs no notice, since it
        // compares the binding count for each entry.
        const ScopedBindingObserver observer({&SceneManager::EndPlainTicks, this});
        // The end is read anew on each pass, and i carries over to the careful loop. If entry 40
        // of 100 adds an entity, m_plainEnd becomes 0, i goes to 41 and the careful loop takes 41
        // to 99. The new entity is not in the snapshot and has its first chance to tick in the
        // next update.
        for (; i < m_plainEnd; ++i) {
            // Past the last entity the look-ahead meets the empty entries: a null prefetch does
            // nothing.
            Entity::PrefetchForTick(entries[i + TickPrefetchDistance].entity);
            const TickEntry& entry = entries[i];
            Entity* entity = entry.entity;
            // No entity, or one on another heap.
            if (entity == nullptr) [[unlikely]] {
                TickEntryCarefully<Paused>(entry, bindings);
                continue;
            }
            float elapsed = 0.0f;
            bool pausedForm = false;
            // The scale is 1 on this way.
            if (!IsTickDue<Paused>(*entity, m_tickClock.now, 1.0f, elapsed, pausedForm))
                continue;
            // Without orphans the listed handle is the id map's own, so no lookup is needed.
            g_currentEntityHandle = entry.handle;
            entity->SetLastTickTimestamp(m_tickClock.now);
            // The timestamp has already moved to now, so time beyond the cap is dropped and not
            // made up later: 0.5 elapsed under a cap of 0.1 ticks with 0.1.
            TickEntity(entity, pausedForm, std::min(elapsed, m_tickClock.cap));
        }
    }
    for (; i < count; ++i) {
        // A tick that added an entity may have moved the snapshot's storage.
        const TickEntry* entries = m_tickSnapshot.GetData();
        Entity::PrefetchForTick(entries[i + TickPrefetchDistance].entity);
        TickEntryCarefully<Paused>(entries[i], bindings);
    }
}

void SceneManager::EndPlainTicks(void* manager)
{
    static_cast<SceneManager*>(manager)->m_plainEnd = 0;
}

template <bool Paused> void SceneManager::TickEntryCarefully(const TickEntry& entry, uint32_t bindings)
{
    const uint8_t irregular = m_tickIrregular;
    // RemoveEntity leaves the handle bound, so the binding count below would not show a removal;
    // the mark does. The flag is tested first to avoid reading the handle in an update without
    // removals.
    if ((irregular & RemovedDuringUpdate) != 0 && entry.handle->GetRemovedInUpdate() == m_updateNumber)
        return;
    // A tick that bound or unbound a handle makes the handles the authority again, as they are
    // for the entities the snapshot left out.
    Entity* entity = entry.entity;
    if (entity == nullptr || EntityHandle::GetBindingChanges() != bindings)
        entity = entry.handle->GetEntity();
    if (entity == nullptr)
        return;
    float elapsed = 0.0f;
    bool pausedForm = false;
    if (!IsTickDue<Paused>(*entity, m_tickClock.now, m_tickClock.timeScale, elapsed, pausedForm))
        return;
    EntityHandle* current = entry.handle;
    if ((irregular & ListHasOrphans) != 0)
        current = GetEntity(entry.handle->GetID());
    g_currentEntityHandle = current;
    entity->SetLastTickTimestamp(m_tickClock.now);
    const float dt = std::min(elapsed, m_tickClock.cap);
    // Most entities live on the update's heap; switching costs more than many ticks.
    if (entity->GetHeapId() == m_snapshotHeap) {
        TickEntity(entity, pausedForm, dt);
    } else {
        // Allocations made during the tick go to the entity's own heap; the scope gives the
        // update's heap back afterwards.
        HeapScope entityScope(entity->GetHeapId());
        TickEntity(entity, pausedForm, dt);
    }
}

void SceneManager::PreTickPhysics()
{
    if (IsScenePaused())
        return;
    const float dt = EngineContext::Current().GetDeltaSeconds();
    PhysicsWorldManagerService* physics = PhysicsWorldManagerService::Instance();
    if (physics == nullptr)
        return;
    // Runs even without a world, unlike the event and the step below.
    physics->UpdateCollisionDebugDisplay(dt);
    if (!physics->HasWorld())
        return;
    // Sent before the step, so that what receivers change in the world can still count in it.
    SendPhysicsEvent(m_channel, "PreTickPhysics", dt);
    // PostTickPhysics completes this step with FinishStep, so the two calls belong together in a
    // frame.
    physics->Step();
}

void SceneManager::PostTickPhysics()
{
    if (IsScenePaused()) {
        for (int32_t i = 0; i < m_tickList.GetSize(); ++i) {
            Entity* entity = m_tickList[i]->GetEntity();
            if (entity != nullptr && entity->CanTickWhilePaused() && !entity->isAttachedToParent())
                entity->PostTickPhysics();
        }
        return;
    }
    // The single step is used up here, after Update and PreTickPhysics have seen it. If a UI level
    // or the Registry value holds the scene, the return above leaves it pending.
    m_singleStep = 0;
    const float dt = EngineContext::Current().GetDeltaSeconds();
    PhysicsWorldManagerService* physics = PhysicsWorldManagerService::Instance();
    // Without a world there is no step and no "PostTickPhysics"; the batched rays still run.
    if (physics != nullptr && physics->HasWorld()) {
        // The step is finished before the event and the queued rays, so both meet the world as the
        // step left it.
        physics->FinishStep();
        SendPhysicsEvent(m_channel, "PostTickPhysics", dt);
    }
    if (physics != nullptr) {
        physics->RunQueuedRayCasts();
        if (physics->HasBroadPhaseBorder())
            physics->FreezeEscapedBodies();
    }
    // The size and the entry are read afresh on each pass because an entity's PostTickPhysics may
    // change the list.
    for (int32_t i = 0; i < m_tickList.GetSize(); ++i) {
        Entity* entity = m_tickList[i]->GetEntity();
        if (entity != nullptr && !entity->isAttachedToParent())
            entity->PostTickPhysics();
    }
}

void SceneManager::EndFrame()
{
    // Runs whether or not the scene is paused, and for attached entities too, which
    // PostTickPhysics passes over.
    for (int32_t i = 0; i < m_tickList.GetSize(); ++i)
        if (Entity* entity = m_tickList[i]->GetEntity())
            entity->EndFrame();
}

// Pause.

void SceneManager::Pause(bool pause, bool firstFlag, bool secondFlag)
{
    InputManagerService* input = InputManagerService::Instance();
    if (pause && input != nullptr)
        input->StopAllForceEffects();
    // Without a flag only the game pause changes, and the sound manager is not asked to pause or
    // resume.
    if (!secondFlag && !firstFlag) {
        m_gamePause = pause ? 1 : 0;
        return;
    }
    int32_t mode = 0;
    // The second flag wins when both are given, and m_uiPauseB then keeps its value.
    if (secondFlag) {
        m_uiPauseA = pause ? 1 : 0;
    } else {
        m_uiPauseB = pause ? 1 : 0;
        mode = 1;
    }
    SoundManagerService* sound = SoundManagerService::Instance();
    if (sound == nullptr)
        return;
    const int32_t depth = sound->GetPauseDepth();
    // Already in the requested state: nothing to ask.
    if ((pause && depth != 0) || (!pause && depth <= 0))
        return;
    sound->PostPauseRequest(pause ? SoundManagerService::PauseRequestPause : SoundManagerService::PauseRequestResume,
                            0.0f, mode);
}

// Render registration.

namespace {

SceneManager::BoundsDrawer g_boundsDrawer = nullptr;

} // namespace

void SceneManager::InstallBoundsDrawer(BoundsDrawer drawer)
{
    g_boundsDrawer = drawer;
}

void SceneManager::DrawRenderInstanceBounds(const PointerArray& instances)
{
    // The drawer is tested on each pass, so one that uninstalls itself ends the loop. Null entries
    // are skipped.
    for (int32_t i = 0; g_boundsDrawer != nullptr && i < instances.GetSize(); ++i)
        if (const auto* instance = static_cast<const RenderInstance*>(instances[i]))
            g_boundsDrawer(*instance);
}

void SceneManager::AddRenderInstances(const PointerArray& instances)
{
    // PointerArray is untyped and the cast checks nothing, so the entries must really be
    // RenderInstance pointers.
    for (int32_t i = 0; i < instances.GetSize(); ++i)
        m_octree.AddRenderable(static_cast<RenderInstance*>(instances[i]));
}

void SceneManager::RemoveRenderInstances(const PointerArray& instances)
{
    for (int32_t i = 0; i < instances.GetSize(); ++i)
        m_octree.RemoveRenderable(static_cast<RenderInstance*>(instances[i]));
}

bool SceneManager::IsEntityInOctree(EntityHandle* handle)
{
    Entity* entity = handle != nullptr ? handle->GetEntity() : nullptr;
    if (entity == nullptr)
        return false;
    // Overwrites the shared scratch array, so this must not be called while another operation is
    // still reading it.
    m_renderScratch.Clear();
    entity->GetRenderInstances(m_renderScratch);
    for (int32_t i = 0; i < m_renderScratch.GetSize(); ++i)
        if (m_octree.Contains(m_renderScratch[i]))
            return true;
    return false;
}

void SceneManager::AddOccluders(uint32_t count, const void* first)
{
    const auto* record = static_cast<const uint8_t*>(first);
    // A null first adds nothing, whatever the count. The records lie 160 bytes apart, so the third
    // starts at byte 320.
    for (uint32_t i = 0; record != nullptr && i < count; ++i)
        m_octree.AddOccluder(record + static_cast<size_t>(i) * OccluderRecordSize);
}

void SceneManager::RemoveOccluders(uint32_t count, const void* first)
{
    const auto* record = static_cast<const uint8_t*>(first);
    // Uses the same arithmetic as AddOccluders, so the same first gives the octree the addresses
    // it was given on adding.
    for (uint32_t i = 0; record != nullptr && i < count; ++i)
        m_octree.RemoveOccluder(record + static_cast<size_t>(i) * OccluderRecordSize);
}

void SceneManager::AddModelVolumes(const PointerArray& volumes)
{
    for (int32_t i = 0; i < volumes.GetSize(); ++i)
        m_modelVolumes.AddUnique(volumes[i]);
}

void SceneManager::RemoveModelVolumes(const PointerArray& volumes)
{
    for (int32_t i = 0; i < volumes.GetSize(); ++i)
        SceneManagerSwapRemove(m_modelVolumes, volumes[i]);
}

void SceneManager::SetGravity(const Vector& gravity)
{
    // Without a physics service the value is dropped; it is not kept for a service that appears
    // later.
    if (PhysicsWorldManagerService* physics = PhysicsWorldManagerService::Instance())
        physics->SetWorldGravity(gravity);
}

// Viewports.

Viewport* SceneManager::CreateViewport(const char* name)
{
    if (name == nullptr || m_viewportCount >= MaxViewports || FindViewport(name) != nullptr)
        return nullptr;
    HeapScope scope(EngineHeap);
    auto* viewport = new Viewport();
    viewport->Initialize(nullptr, name);
    m_viewports[m_viewportCount++] = viewport;
    // Keyed by the viewport's own name rather than the caller's text, which may not live as long.
    m_viewportMap.Set(viewport->GetName(), viewport);
    return viewport;
}

Viewport* SceneManager::FindViewport(const char* name) const
{
    return name != nullptr ? m_viewportMap.Find(name, nullptr) : nullptr;
}

bool SceneManager::GetCurrentCameraMatrix(Matrix& out) const
{
    // The viewport created first supplies the current camera. Without one, out is left untouched.
    Viewport* main = GetFirstViewport();
    if (main == nullptr)
        return false;
    out = main->GetView().GetCameraMatrix();
    return true;
}
