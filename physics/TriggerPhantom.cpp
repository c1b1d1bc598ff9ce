#include "physics/TriggerPhantom.h"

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

#include <algorithm>

namespace {

constexpr uint32_t RecordSize = 256;
constexpr uint32_t InsideColor = 0xFF00FF00u;

int32_t g_serial = 0;

bool Contains(const std::vector<EntityHandle*>& list, const EntityHandle* handle)
{
    return std::find(list.begin(), list.end(), handle) != list.end();
}

// The owners of every collidable touching the phantom, once each, the excluded one left out.
class OverlapCollector final : public platform::kit::CdPointCollector {
public:
    OverlapCollector(std::vector<EntityHandle*>& out, const EntityHandle* excluded) : m_out(out), m_excluded(excluded)
    { }
    void AddCdPoint(const platform::kit::CdPoint& point) override
    {
        EntityHandle* handle = GetCollidableOwnerHandle(point.m_cdBodyB);
        if (handle != nullptr && handle != m_excluded && !Contains(m_out, handle))
            m_out.push_back(handle);
    }

private:
    std::vector<EntityHandle*>& m_out;
    const EntityHandle* m_excluded;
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
{ }

TriggerPhantom::~TriggerPhantom() = default;

void TriggerPhantom::Create(const Volume& volume, const Matrix& worldMatrix, EntityHandle* owner)
{
    Remove();
    m_volume.Assign(volume);
    m_volume.m_dimensions.x = std::max(m_volume.m_dimensions.x, MinimumDimension);
    m_volume.m_dimensions.y = std::max(m_volume.m_dimensions.y, MinimumDimension);
    m_volume.m_dimensions.z = std::max(m_volume.m_dimensions.z, MinimumDimension);
    {
        ScopedPhysicsLock lock;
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
        if (lock.GetWorld() != nullptr && lock.GetWorld()->AddPhantom(m_phantom))
            m_inWorld = 1;
        return;
    }
    if (m_phantom->GetWorld() != nullptr)
        m_phantom->GetWorld()->RemovePhantom(m_phantom);
    m_inWorld = 0;
    const std::vector<EntityHandle*> inside = std::move(m_inside);
    m_inside.clear();
    for (EntityHandle* handle : inside) {
        if (handle->GetEntity() == nullptr)
            continue;
        if (m_exited != nullptr)
            m_exited(*this, handle, m_userData);
        Report("TriggerExited", handle);
    }
}

void TriggerPhantom::Remove()
{
    ScopedPhysicsLock lock;
    ReleaseShapePhantom(m_phantom);
    m_inside.clear();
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

void TriggerPhantom::Report(const char* event, EntityHandle* entity) const
{
    Entity* target = entity->GetEntity();
    if (m_owner == nullptr || target == nullptr || target->GetChannel() == nullptr)
        return;
    void* record = target->GetChannel()->QueueEvent(event, RecordSize);
    if (record == nullptr)
        return;
    EventArgsWriter writer(record, RecordSize);
    EventArgs::PackPointer(writer, entity);
    EventArgs::PackPointer(writer, m_owner);
    EventSystem::Instance().CommitQueuedEvent();
}

void TriggerPhantom::Update()
{
    std::vector<EntityHandle*> overlapping;
    {
        ScopedPhysicsLock lock;
        if (m_phantom != nullptr && m_inWorld != 0) {
            OverlapCollector collector(overlapping, m_owner);
            m_phantom->GetPenetrations(collector);
        }
    }
    for (EntityHandle* handle : overlapping) {
        if (handle->GetEntity() == nullptr || Contains(m_inside, handle))
            continue;
        m_inside.push_back(handle);
        if (m_entered != nullptr)
            m_entered(*this, handle, m_userData);
        Report("TriggerEntered", handle);
    }
    for (size_t i = 0; i < m_inside.size();) {
        EntityHandle* handle = m_inside[i];
        if (handle->GetEntity() == nullptr || Contains(overlapping, handle)) {
            ++i;
            continue;
        }
        if (m_exited != nullptr)
            m_exited(*this, handle, m_userData);
        Report("TriggerExited", handle);
        m_inside[i] = m_inside.back();
        m_inside.pop_back();
    }
}

void TriggerPhantom::DebugDraw(uint32_t argb, CollisionDebugCommands& commands) const
{
    if (m_phantom == nullptr)
        return;
    commands.SetColor(m_inside.empty() ? argb : InsideColor);
    commands.DrawWireBox(Vector::ZeroVector, Vector::Scale(m_volume.m_dimensions, 0.5f),
                         PhysicsObject::ToMatrix(m_phantom->GetTransform()));
}
