#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

class Entity;
class EntityHandle;

// Camera and targeting functions of the script module "Engine". The first entity handle of
// the camera functions is the camera manager; a missing manager or entity does nothing.

enum CameraBlendType : int32_t { CameraBlendNone = 0, CameraBlendFiltered = 1, CameraBlendLinear = 2 };

namespace ScriptCameraType {
constexpr int32_t Fly = 0;
constexpr int32_t Region = 3;
constexpr int32_t Cut = 4;
constexpr int32_t Combat = 5;
constexpr int32_t Combat2 = 6;
constexpr int32_t Climb = 8;
constexpr int32_t Editor = 10;
constexpr int32_t Flight = 11;
constexpr int32_t FlightAI = 12;
} // namespace ScriptCameraType

namespace ScriptGlobals {

void DoCameraCut(EntityHandle* manager, const char* cameraEntityName, EntityHandle* target,
                 int32_t blendInType = CameraBlendNone, float blendInTime = 0.0f,
                 int32_t blendOutType = CameraBlendNone, float blendOutTime = 0.0f, float duration = -1.0f,
                 bool placeCamera = false, bool flag = true, const Matrix* matrix = nullptr);
void EnableCombatCamera(bool enable, EntityHandle* manager, EntityHandle* target, int32_t blendType = CameraBlendNone,
                        float blendTime = 0.0f, bool flag = true);
void EnableCombatCamera2(bool enable, EntityHandle* manager, EntityHandle* first, EntityHandle* second,
                         int32_t blendType = CameraBlendNone, float blendTime = 0.0f, bool flag = true);
void EnableClimbCamera(bool enable, EntityHandle* manager, EntityHandle* first, EntityHandle* second,
                       int32_t blendType = CameraBlendNone, float blendTime = 0.0f, bool flag = true);
void EnableRegionCamera(bool enable, EntityHandle* manager, EntityHandle* region, int32_t blendType, float blendTime,
                        bool flag);
// The process-wide trigger lock: while it is set, trigger volumes skip their updates.
void SetTriggerLock(bool locked);
bool IsTriggerLocked();
// The camera type the last camera trigger switched to, -1 before any; EnableRegionCamera
// returns to it when it leaves the region camera (to the default type while it is -1).
void SetLastCameraTriggerBehavior(int32_t type);
int32_t GetLastCameraTriggerBehavior();

// Switches "MainCamera" between the player's Flight camera and the AI camera on the next
// character.
void ToggleAICamera();
// Forgets the AI camera's remembered character (tests and level changes).
void ResetAICameraTarget();

// The closest scene character strictly within the radius, or null; ties keep the earlier.
Entity* GetClosestCharacterEntityByType(const Vector& position, float radius);
// The closest enabled enemy ahead (cosine against the look row at least minimumCosine);
// outDistance gets the distance to the closest enemy in any direction.
EntityHandle* GetClosestEnemyInFrontOfMe(EntityHandle* handle, float minimumCosine, float& outDistance);
EntityHandle* GetClosestEnemyInFiringCone(EntityHandle* handle, int32_t ownTeam, uint32_t kindMask,
                                          float maximumDistance, const Vector& localDirection, float minimumCosine,
                                          float& outDistance);
EntityHandle* GetEnemyUnderReticule(EntityHandle* handle, float range, float minimumCosine);
// Four enemy handles, best first, null where fewer.
void GetEnemiesUnderReticule(EntityHandle* handle, uint32_t kindMask, float maximumDistance, float minimumCosine,
                             EntityHandle* out[4]);
// Writes the target's current position; true when a projectile of that speed can intercept.
bool GetTargetAimPoint(EntityHandle* shooter, EntityHandle* target, float maximumRange, float projectileSpeed,
                       Vector& outPoint);

} // namespace ScriptGlobals
