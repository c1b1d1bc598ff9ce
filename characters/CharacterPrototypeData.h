#pragma once

#include "anim/AnimatedModelEntityData.h"
#include "characters/CharacterEntityData.h"

// The ground prototype's record: the character record whose reset names the prototype's
// model, proxy, state machine and scripts.
struct TestCharacterPrototypeEntityData : public CharacterEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.TestCharacterPrototypeEntityData";

    TestCharacterPrototypeEntityData();
    void Reset() override;
};

// The flight prototype's record: the character record whose reset names the prototype's
// assets, the "VNX" ones while the level flag is set.
struct FlightCharacterPrototypeEntityData : public FlightCharacterEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.FlightCharacterPrototypeEntityData";

    FlightCharacterPrototypeEntityData();
    void Reset() override;

    // The flag the game sets while its level "Sector_12" runs.
    static bool GetLevelFlag();
    static void SetLevelFlag(bool on);
};

// The records of the flight prototype's attachments: animated models with a default model.
struct FCPAttachmentWeaponEntityData : public AnimatedModelEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.FCPAttachmentWeaponEntityData";

    FCPAttachmentWeaponEntityData();
    void Reset() override;
};

struct FCPAttachmentEMPEntityData : public AnimatedModelEntityData
{
    static constexpr const char* TypeName = "JX.Data.Level.FCPAttachmentEMPEntityData";

    FCPAttachmentEMPEntityData();
    void Reset() override;
};
