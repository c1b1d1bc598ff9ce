/*
 * Tracks which entities are inside a volume by comparing the phantom's current overlaps with the
 * set from the previous update. Create builds the phantom and enables it, callbacks are set after
 * that, and Update is then called repeatedly to gather overlaps under the physics lock and report
 * the differences once the lock is released. The gathering uses one scratch list shared by all
 * triggers, guarded by a flag against nested updates. Entity handles are held as plain pointers,
 * and one whose entity is gone is skipped rather than reported.
 */
#include "physics/TriggerPhantom.h"

#include "core/HeapScope.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityChannel.h"
#include "engine/entity/EntityClassChannel.h"
#include "engine/entity/EntityHandle.h"
#include "engine/events/ChannelDefinition.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/events/EventSystem.h"
#include "physics/CollisionDebugCommands.h"
#include "physics/ContactListener.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorldManager.h"
#include "physics/VolumePhantoms.h"
#include "platform/physics/Phantoms.h"
#include "platform/physics/World.h"

#include <cmath>

namespace {

constexpr uint32_t RecordSize = 256;
constexpr uint32_t InsideColor = 0xFF00FF00u;

int32_t g_serial = 0;
// The scratch list's excluded owner: the owner of the phantom whose Update fills it.
const EntityHandle* g_excludedOwner = nullptr;
// Set while an Update walks the shared list and runs callbacks; an Update started from one of
// those sees it and uses a local list.
bool g_scratchInUse = false;

// The one overlap scratch list every Update fills in turn.
Array<EntityHandle*>& SharedScratch()
{
    // Built on first use and never freed, on the named heap rather than whichever one is current,
    // so the list outlives any single trigger.
    static Array<EntityHandle*>* s_scratch = [] {
        HeapScope scope("Engine");
        auto* list = new Array<EntityHandle*>();
        list->Init(TriggerPhantom::ScratchCapacity, TriggerPhantom::ScratchGrowBy);
        return list;
    }();
    return *s_scratch;
}

bool Contains(const Array<EntityHandle*>& list, const EntityHandle* handle)
{
    for (int32_t i = 0; i < list.GetSize(); ++i)
        if (list[i] == handle)
            return true;
    return false;
}

// The finite test comes first so that NaN and infinity also give the minimum: 0.005, -3 and NaN
// become 0.01, while 2 stays 2.
float ClampDimension(float value)
{
    return std::isfinite(value) && value >= TriggerPhantom::MinimumDimension ? value : TriggerPhantom::MinimumDimension;
}

// The owners of every collidable touching the phantom, once each, the excluded one left out.
class OverlapCollector final : public platform::kit::CdPointCollector {
public:
    explicit OverlapCollector(Array<EntityHandle*>& out) : m_out(out) { }
    void AddCdPoint(const platform::kit::CdPoint& point) override
    {
        EntityHandle* handle = GetCollidableOwnerHandle(point.m_cdBodyB);
        if (handle != nullptr && handle != g_excludedOwner)
            m_out.AddUnique(handle);
    }

private:
    Array<EntityHandle*>& m_out;
};

} // namespace

const ChannelDefinition* TriggerEntityChannel::Instance()
{
    static ChannelDefinition* s_definition = nullptr;
    return EntityClassChannel::Get(s_definition, []() -> ChannelDefinition* {
        auto* definition = new ChannelDefinition("TriggerEntityChannel", EntityChannel::Instance());
        definition->GetChannel()->AddEvent("Entered");
        definition->GetChannel()->AddEvent("Exited");
        return definition;
    });
}

TriggerPhantom::TriggerPhantom() : m_serial(++g_serial)
{
    m_inside.Init(ListCapacity, ListGrowBy);
    m_pending.Init(ListCapacity, ListGrowBy);
}

// The property goes before the release because ReleaseShapePhantom nulls m_phantom. That function
// takes the physics lock again, so the lock has to nest. No exits are reported here.
TriggerPhantom::~TriggerPhantom()
{
    if (m_phantom != nullptr) {
        ScopedPhysicsLock lock;
        m_phantom->RemoveProperty(TriggerPhantomProperty);
        ReleaseShapePhantom(m_phantom);
    }
    m_pending.Free();
    m_inside.Free();
}

TriggerPhantom* TriggerPhantom::FromObject(const platform::kit::WorldObject* object)
{
    if (object == nullptr || !object->HasProperty(TriggerPhantomProperty))
        return nullptr;
    return static_cast<TriggerPhantom*>(object->GetProperty(TriggerPhantomProperty).GetPointer());
}

void TriggerPhantom::AddPending(EntityHandle* entity)
{
    if (entity != nullptr)
        m_pending.AddUnique(entity);
}

// Starts with Remove, which also clears the callbacks and user data, so SetCallbacks has to be
// called after Create, not before.
void TriggerPhantom::Create(const Volume& volume, const Matrix& worldMatrix, EntityHandle* owner)
{
    Remove();
    m_volume.Assign(volume);
    m_volume.m_dimensions.x = ClampDimension(m_volume.m_dimensions.x);
    m_volume.m_dimensions.y = ClampDimension(m_volume.m_dimensions.y);
    m_volume.m_dimensions.z = ClampDimension(m_volume.m_dimensions.z);
    {
        ScopedPhysicsLock lock;
        // The serial fills the bits from 16 up and the layer the low ones: serial 3 gives 3 *
        // 65536 + 5 = 196613. The owner argument is null because the owner is kept in m_owner
        // instead.
        m_phantom =
            CreateShapePhantom(m_volume, &worldMatrix, nullptr, (static_cast<uint32_t>(m_serial) << 16) + TriggerLayer);
        if (m_phantom != nullptr) {
            platform::kit::PropertyValue value;
            value.SetPointer(this);
            m_phantom->SetProperty(TriggerPhantomProperty, value);
        }
    }
    m_owner = owner;
    SetEnabled(true);
}

void TriggerPhantom::SetCallbacks(Callback entered, Callback exited, void* userData)
{
    m_entered = entered;
    m_exited = exited;
    m_userData = userData;
}

void TriggerPhantom::SetEnabled(bool enabled)
{
    if ((m_inWorld != 0) == enabled || m_phantom == nullptr)
        return;
    ScopedPhysicsLock lock;
    if (enabled) {
        // The flag is set only when the world accepts the phantom, so a failed attempt can be
        // repeated with another SetEnabled(true).
        if (lock.GetWorld() != nullptr && lock.GetWorld()->AddPhantom(m_phantom))
            m_inWorld = 1;
        return;
    }
    if (m_phantom->GetWorld() != nullptr)
        m_phantom->GetWorld()->RemovePhantom(m_phantom);
    m_inWorld = 0;
    // These callbacks run with the physics lock held, unlike those in Update. The size is read
    // again on each pass, so a callback that calls Remove ends the loop.
    for (int32_t i = 0; i < m_inside.GetSize(); ++i) {
        EntityHandle* handle = m_inside[i];
        if (handle->GetEntity() == nullptr)
            continue;
        if (m_exited != nullptr)
            m_exited(*this, handle, m_userData);
        Report("TriggerExited", handle);
    }
    m_inside.Clear();
}

void TriggerPhantom::Remove()
{
    ScopedPhysicsLock lock;
    if (m_phantom != nullptr)
        m_phantom->RemoveProperty(TriggerPhantomProperty);
    ReleaseShapePhantom(m_phantom);
    m_inside.Clear();
    m_pending.Clear();
    m_inWorld = 0;
    m_owner = nullptr;
    m_userData = nullptr;
    m_entered = m_exited = nullptr;
}

void TriggerPhantom::SetTransform(const Matrix& worldMatrix)
{
    ScopedPhysicsLock lock;
    if (m_phantom != nullptr)
        m_phantom->SetTransform(PhysicsObject::ToKitTransform(worldMatrix));
}

// The event goes to the entity's channel, not the owner's. Both are tested here because the
// callback that ran just before may have called Remove or ended the entity.
void TriggerPhantom::Report(const char* event, EntityHandle* entity) const
{
    Entity* target = entity->GetEntity();
    if (m_owner != nullptr && target != nullptr)
        QueueHandles(target->GetChannel(), event, entity, m_owner);
}

void TriggerPhantom::QueueHandles(EventChannel* channel, const char* event, EntityHandle* first, EntityHandle* second)
{
    if (channel == nullptr)
        return;
    void* record = channel->QueueEvent(event, RecordSize);
    if (record == nullptr)
        return;
    // The writer gets the same size that was queued, and readers must unpack the handles in this
    // order. A record that was refused returns above, so nothing is committed for it.
    EventArgsWriter writer(record, RecordSize);
    EventArgs::PackPointer(writer, first);
    EventArgs::PackPointer(writer, second);
    EventSystem::Instance().CommitQueuedEvent();
}

void TriggerPhantom::Update()
{
    // A callback that updates another phantom gets a list of its own, so the shared one is
    // never refilled while this update walks it.
    Array<EntityHandle*> nested;
    const bool shared = !g_scratchInUse;
    if (!shared)
        nested.Init(ScratchCapacity, ScratchGrowBy);
    Array<EntityHandle*>& scratch = shared ? SharedScratch() : nested;
    {
        ScopedPhysicsLock lock;
        scratch.Clear();
        // Saved and put back so that the exclusion lasts only for this query.
        const EntityHandle* excluded = g_excludedOwner;
        g_excludedOwner = m_owner;
        if (m_phantom != nullptr && m_inWorld != 0) {
            OverlapCollector collector(scratch);
            m_phantom->GetPenetrationsInWorldOrder(collector);
        }
        g_excludedOwner = excluded;
    }
    // An entity that is only pending enters now and exits at the next Update, unless it is added
    // again before then.
    for (int32_t i = 0; i < m_pending.GetSize(); ++i)
        scratch.AddUnique(m_pending[i]);
    // Emptied before the callbacks run, so an AddPending made by one of them is kept for the next
    // Update.
    m_pending.Clear();
    g_scratchInUse = g_scratchInUse || shared;
    for (int32_t i = 0; i < scratch.GetSize(); ++i) {
        EntityHandle* handle = scratch[i];
        if (handle->GetEntity() == nullptr || Contains(m_inside, handle))
            continue;
        // Added before the callback, which therefore already finds the entity in GetInside.
        m_inside.Add(handle);
        if (m_entered != nullptr)
            m_entered(*this, handle, m_userData);
        Report("TriggerEntered", handle);
    }
    for (int32_t i = 0; i < m_inside.GetSize();) {
        EntityHandle* handle = m_inside[i];
        if (handle->GetEntity() == nullptr || Contains(scratch, handle)) {
            ++i;
            continue;
        }
        if (m_exited != nullptr)
            m_exited(*this, handle, m_userData);
        Report("TriggerExited", handle);
        // The callback may have emptied the list (a Remove).
        if (i < m_inside.GetSize()) {
            // The last entry fills the gap and i stays put, so the moved entry is tested next.
            // With A, B, C inside and only B in scratch, A exits and leaves C, B; C exits and
            // leaves B, which stays.
            m_inside[i] = m_inside[m_inside.GetSize() - 1];
            m_inside.RemoveAt(m_inside.GetSize() - 1);
        }
    }
    // Only the update that claimed the shared list frees it; a nested one leaves the flag for the
    // outer.
    if (shared)
        g_scratchInUse = false;
}

void TriggerPhantom::DebugDraw(uint32_t argb, CollisionDebugCommands& commands) const
{
    if (m_phantom == nullptr)
        return;
    commands.SetColor(m_inside.GetSize() == 0 ? argb : InsideColor);
    // The box is drawn for every shape, spheres included; dimensions of 2, 4, 6 give half extents
    // of 1, 2, 3.
    commands.DrawWireBox(Vector::ZeroVector, Vector::Scale(m_volume.m_dimensions, 0.5f),
                         PhysicsObject::ToMatrix(m_phantom->GetTransform()));
}
