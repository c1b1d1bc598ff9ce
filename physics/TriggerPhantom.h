#pragma once

#include "core/Array.h"
#include "core/Matrix.h"
#include "core/Volume.h"

#include <cstdint>

class ChannelDefinition;
class CollisionDebugCommands;
class EntityHandle;
class EventChannel;

namespace platform::kit {
class ShapePhantom;
class WorldObject;
} // namespace platform::kit

// The kit property under which a trigger volume's phantom keeps its TriggerPhantom.
constexpr uint32_t TriggerPhantomProperty = 6001;

// "TriggerEntityChannel" under "EntityChannel", with "Entered" and "Exited" (the trigger's
// handle, then the entity's): the one definition of the trigger entities and the camera
// trigger.
class TriggerEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A non-solid volume on the "Trigger" layer that reports which entities are inside it: each
// Update diffs the entities whose bodies overlap it (and those whose own queries touched it
// since the last update) against the previous set, calls the entered callbacks, then the
// exited ones, and with an owner queues "TriggerEntered" and "TriggerExited" (entity, owner)
// on each such entity's channel. The owner's own bodies never count.
class TriggerPhantom {
public:
    using Callback = void (*)(TriggerPhantom& phantom, EntityHandle* entity, void* userData);
    static constexpr float MinimumDimension = 0.01f;
    static constexpr uint32_t TriggerLayer = 5;
    static constexpr int32_t ListCapacity = 5;
    static constexpr int32_t ListGrowBy = 5;
    static constexpr int32_t ScratchCapacity = 25;
    static constexpr int32_t ScratchGrowBy = 25;

    // Takes the next serial; the lists start empty on the current heap.
    TriggerPhantom();
    // Takes a phantom still in the world out of it first, so that no kit object names a
    // freed record.
    ~TriggerPhantom();
    TriggerPhantom(const TriggerPhantom&) = delete;
    TriggerPhantom& operator=(const TriggerPhantom&) = delete;

    // A phantom of the volume (each dimension below 0.01, or not finite, becomes 0.01; the
    // shape as given) at the matrix, carrying this record under its property, in the world.
    void Create(const Volume& volume, const Matrix& worldMatrix, EntityHandle* owner);
    void SetCallbacks(Callback entered, Callback exited, void* userData);
    void SetEnteredCallback(Callback entered) { m_entered = entered; }
    // Adds the phantom to the world, or takes it out and reports every entity inside as gone.
    void SetEnabled(bool enabled);
    // Out of the world and released, the inside list emptied without reports.
    void Remove();
    void SetTransform(const Matrix& worldMatrix);
    // The per-tick diff: entries, in the order found, before exits. The owners skip it while
    // triggers are locked.
    void Update();
    // Counts the entity at the next Update (its own query touched the phantom); once each.
    void AddPending(EntityHandle* entity);
    // Queues the event on the channel in a 256-byte record of the two handles; a record the
    // queue refuses is dropped. Nothing for a null channel.
    static void QueueHandles(EventChannel* channel, const char* event, EntityHandle* first, EntityHandle* second);
    // The record a kit object carries under its property, or null.
    static TriggerPhantom* FromObject(const platform::kit::WorldObject* object);
    // A wire box of half the volume at the phantom (green while something is inside).
    void DebugDraw(uint32_t argb, CollisionDebugCommands& commands) const;

    const Array<EntityHandle*>& GetInside() const { return m_inside; }
    const Array<EntityHandle*>& GetPending() const { return m_pending; }
    platform::kit::ShapePhantom* GetPhantom() const { return m_phantom; }
    bool IsInWorld() const { return m_inWorld != 0; }
    EntityHandle* GetOwner() const { return m_owner; }
    void* GetUserData() const { return m_userData; }
    int32_t GetSerial() const { return m_serial; }
    const Volume& GetVolume() const { return m_volume; }

private:
    void Report(const char* event, EntityHandle* entity) const;

    platform::kit::ShapePhantom* m_phantom = nullptr;
    int32_t m_serial = 0;
    int32_t m_inWorld = 0;
    EntityHandle* m_owner = nullptr;
    Array<EntityHandle*> m_inside;
    Array<EntityHandle*> m_pending;
    // Pointer-sized: the owners pass their handle or a record of their own.
    void* m_userData = nullptr;
    Callback m_entered = nullptr;
    Callback m_exited = nullptr;
    Volume m_volume;
};
