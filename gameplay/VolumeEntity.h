#pragma once

#include "characters/cameras/PlacedEntity.h"
#include "core/Matrix.h"
#include "core/Volume.h"
#include "physics/TriggerPhantom.h"

#include <cstdint>

// A placed entity that owns a trigger volume: the phantom is made where the entity is placed,
// goes with the entity, is enabled with it, and is updated each tick unless triggers are
// locked, so entities also hear "TriggerEntered" and "TriggerExited".
class VolumeEntity : public PlacedEntity {
public:
    static constexpr uint32_t HelperColor = 0xFFFF0000u;

    int32_t Uninitialize() override;
    void Enable(bool on) override;

    TriggerPhantom& GetPhantom() { return m_phantom; }

protected:
    // Places the entity and its phantom of the volume at the matrix; the callbacks get the
    // entity's own handle.
    void CreateVolume(const Volume& volume, const Matrix& world, TriggerPhantom::Callback entered,
                      TriggerPhantom::Callback exited);
    // The phantom's update unless triggers are locked, then its drawing when helpers are shown.
    void UpdateVolume(bool drawHelpers);

    TriggerPhantom m_phantom;
};
