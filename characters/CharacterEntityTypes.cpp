/*
 * Names the descriptors of the character classes, links the cameras to the characters and returns
 * the number of types, the cameras' included.
 */
#include "characters/CharacterEntityTypes.h"

#include "characters/CharacterCameraLink.h"
#include "characters/CharacterEntity.h"
#include "characters/CharacterTuningEntity.h"
#include "characters/FCPAttachmentEMPEntity.h"
#include "characters/FCPAttachmentWeaponEntity.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/FlightCharacterPrototypeEntity.h"
#include "characters/FlightCharacterPrototypeTuningEntity.h"
#include "characters/FlightCharacterTuningEntity.h"
#include "characters/GroundCharacterEntity.h"
#include "characters/TestCharacterPrototypeEntity.h"
#include "characters/TestCharacterPrototypeTuningEntity.h"
#include "characters/cameras/CameraEntityTypes.h"

int32_t CharacterEntityTypes::Catalogue()
{
    // The array is read only for its length, so the TypeDescriptor calls that fill it are what
    // matter. A new character class needs an entry here to be counted.
    const EntityTypeFactory* types[] = {
        CharacterEntity::TypeDescriptor(),
        GroundCharacterEntity::TypeDescriptor(),
        FlightCharacterEntity::TypeDescriptor(),
        TestCharacterPrototypeEntity::TypeDescriptor(),
        FlightCharacterPrototypeEntity::TypeDescriptor(),
        FCPAttachmentWeaponEntity::TypeDescriptor(),
        FCPAttachmentEMPEntity::TypeDescriptor(),
        CharacterTuningEntity::TypeDescriptor(),
        FlightCharacterTuningEntity::TypeDescriptor(),
        TestCharacterPrototypeTuningEntity::TypeDescriptor(),
        FlightCharacterPrototypeTuningEntity::TypeDescriptor(),
    };
    CharacterCameraLink::Register();
    // The size is worked out from the array, so it follows the list: the eleven entries plus, say,
    // five from the cameras would return 16.
    return static_cast<int32_t>(sizeof(types) / sizeof(types[0])) + CameraEntityTypes::Catalogue();
}
