#pragma once

#include "core/Matrix.h"
#include "core/Volume.h"

#include <cstdint>
#include <vector>

class ChannelDefinition;
class CollisionDebugCommands;
class EntityHandle;

namespace platform::kit {
class ShapePhantom;
} // namespace platform::kit

// The kit property under which a trigger volume's phantom keeps its TriggerPhantom.
constexpr uint32_t TriggerPhantomProperty = 6001;

// "TriggerEntityChannel" under "EntityChannel", with "Entered" and "Exited" (the trigger's
// handle, then the entity's).
class TriggerEntityChannel {
public:
    static const ChannelDefinition* Instance();
};

// A non-solid volume on the "Trigger" layer that reports which entities are inside it: each
// Update diffs the entities whose bodies overlap it against the previous set, calls the
// entered callbacks, then the exited ones, and with an owner queues "TriggerEntered" and
// "TriggerExited" (entity, owner) on each such entity's channel.
class TriggerPhantom {
public:
    using Callback = void (*)(TriggerPhantom& phantom, EntityHandle* entity, void* userData);
    static constexpr float MinimumDimension = 0.01f;
    static constexpr uint32_t TriggerLayer = 5;

    TriggerPhantom();
    ~TriggerPhantom();
    TriggerPhantom(const TriggerPhantom&) = delete;
    TriggerPhantom& operator=(const TriggerPhantom&) = delete;

    // A phantom of the volume (each dimension at least 0.01) at the matrix, in the world.
    void Create(const Volume& volume, const Matrix& worldMatrix, EntityHandle* owner);
    void SetCallbacks(Callback entered, Callback exited, void* userData);
    // Adds the phantom to the world, or takes it out and reports every entity inside as gone.
    void SetEnabled(bool enabled);
    // Out of the world and released, the inside list emptied without reports.
    void Remove();
    void SetTransform(const Matrix& worldMatrix);
    void Update();
    // A wire box of half the volume at the phantom (green while something is inside).
    void DebugDraw(uint32_t argb, CollisionDebugCommands& commands) const;

    const std::vector<EntityHandle*>& GetInside() const { return m_inside; }
    platform::kit::ShapePhantom* GetPhantom() const { return m_phantom; }
    int32_t GetSerial() const { return m_serial; }
    const Volume& GetVolume() const { return m_volume; }

private:
    void Report(const char* event, EntityHandle* entity) const;

    platform::kit::ShapePhantom* m_phantom = nullptr;
    int32_t m_serial = 0;
    int32_t m_inWorld = 0;
    EntityHandle* m_owner = nullptr;
    std::vector<EntityHandle*> m_inside;
    void* m_userData = nullptr;
    Callback m_entered = nullptr;
    Callback m_exited = nullptr;
    Volume m_volume;
};
