#pragma once

#include "characters/FlightCharacterTuningEntity.h"

// The tuning values of the flight prototype character.
class FlightCharacterPrototypeTuningEntity : public FlightCharacterTuningEntity {
public:
    FlightCharacterPrototypeTuningEntity();
    ~FlightCharacterPrototypeTuningEntity() override;

    const EntityTypeFactory* GetType() const override;
    // True for its own, the flight and the character tuning descriptors.
    bool IsA(const EntityTypeFactory* type) const override;
    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.FlightCharacterPrototypeTuningEntityData".
    static const EntityTypeFactory* TypeDescriptor();
};
