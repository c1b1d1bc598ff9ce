#pragma once

#include "characters/FlightCharacterTuningEntity.h"
#include "engine/entity/EntityClass.h"

class EntityHandle;

// The tuning values of the flight prototype character. One initialised with
// "DefaultTunings" becomes the default of flight prototypes that name no tuning.
class FlightCharacterPrototypeTuningEntity : public FlightCharacterTuningEntity {
public:
    static constexpr const char* KindName = "FlightCharacterPrototypeTuning";

    FlightCharacterPrototypeTuningEntity();
    ~FlightCharacterPrototypeTuningEntity() override;

    void Initialize(const EntityData& data) override;
    // "JX.Data.Level.FlightCharacterPrototypeTuningEntityData".
    // IsA: true for its own, the flight and the character tuning descriptors.
    VR_ENTITY_TYPE_MEMBERS();

    // The handle of the last default tuning initialised, or null.
    static EntityHandle* GetDefaultTuning();
    // Tests only: no default tuning.
    static void ResetDefaultTuningForTests();
};
