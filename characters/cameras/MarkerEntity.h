#pragma once

#include "characters/cameras/PlacedEntity.h"
#include "engine/entity/EntityClass.h"
#include "engine/entity/EntityData.h"

// A marker's record holds only the base record.
struct MarkerEntityData : EntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.MarkerEntityData";
};

// A named transform placed in a level: the world and proposed world matrices, both the
// record's world matrix at Initialize; the commit makes the proposed matrix the world one.
// The camera spline is a marker.
class MarkerEntity : public PlacedEntity {
public:
    // IsA: its own descriptor only.
    VR_ENTITY_TYPE_MEMBERS();

    void Initialize(const EntityData& data) override;
};
