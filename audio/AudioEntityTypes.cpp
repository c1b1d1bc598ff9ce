/*
 * Asks each sound entity class for its type descriptor and returns their number, taken from the
 * size of the local array.
 */
#include "audio/AudioEntityTypes.h"

#include "audio/SoundEmitterEntity.h"
#include "audio/SoundEntities.h"

int32_t AudioEntityTypes::Catalogue()
{
    const EntityTypeFactory* types[] = {
        SoundEmitterEntity::TypeDescriptor(),
        SoundGroupEntity::TypeDescriptor(),
        SoundMixGroupEntity::TypeDescriptor(),
        SoundReverbConfigEntity::TypeDescriptor(),
    };
    return static_cast<int32_t>(sizeof(types) / sizeof(types[0]));
}
