/*
 * Makes sure the camera entity types have their descriptors in place before anything looks them
 * up. Catalogue asks each class in its table for its descriptor, and those calls do the work; the
 * table itself is only used for its length.
 */
#include "characters/cameras/CameraEntityTypes.h"

#include "characters/cameras/CameraBehaviorEntity.h"
#include "characters/cameras/CameraEntity.h"
#include "characters/cameras/CameraSplineEntity.h"
#include "characters/cameras/CameraTriggerEntity.h"
#include "characters/cameras/CameraTuningEntity.h"
#include "characters/cameras/MarkerEntity.h"

int32_t CameraEntityTypes::Catalogue()
{
    // The array is local and not static, so the TypeDescriptor calls run whenever Catalogue runs.
    // A class left out of this list is not built from here.
    const EntityTypeFactory* types[] = {
        CameraBehaviorEntity::TypeDescriptor(),
        CameraEntity::TypeDescriptor(),
        CameraTuningEntity::TypeDescriptor(),
        AimingCameraTuningEntity::TypeDescriptor(),
        ClimbCameraTuningEntity::TypeDescriptor(),
        CombatCameraTuningEntity::TypeDescriptor(),
        CombatCamera2TuningEntity::TypeDescriptor(),
        FlightCameraTuningEntity::TypeDescriptor(),
        FlyCameraTuningEntity::TypeDescriptor(),
        FollowCamera3DTuningEntity::TypeDescriptor(),
        TargetCameraTuningEntity::TypeDescriptor(),
        CameraSplineEntity::TypeDescriptor(),
        CameraTriggerEntity::TypeDescriptor(),
        CameraRegionEntity::TypeDescriptor(),
        MarkerEntity::TypeDescriptor(),
    };
    // Counted from the array, so the result follows the list when a line is added; the fifteen
    // entries above give 15.
    return static_cast<int32_t>(sizeof(types) / sizeof(types[0]));
}
