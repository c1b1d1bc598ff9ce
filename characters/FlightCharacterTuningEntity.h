#pragma once

#include "characters/CharacterTuningEntity.h"

// The tuning values of a flight character kind.
class FlightCharacterTuningEntity : public CharacterTuningEntity {
public:
    FlightCharacterTuningEntity();
    ~FlightCharacterTuningEntity() override;

    const EntityTypeFactory* GetType() const override;
    // True for the flight and character tuning descriptors.
    bool IsA(const EntityTypeFactory* type) const override;
    void ConstructDataInPlace(void* address) override;

    // "JX.Data.Level.FlightCharacterTuningEntityData".
    static const EntityTypeFactory* TypeDescriptor();
};
