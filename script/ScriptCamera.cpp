/*
 * Gives scripts control over camera behaviours and answers targeting queries. The camera functions
 * find a manager through an entity handle and do nothing without one; the enable functions share
 * SwitchBehavior, which decides whether a switch may happen. The targeting functions gather
 * candidates from the world services, filter them by the cosine of their angle to a direction, and
 * keep the nearest or best scored. The AI camera's target, the trigger lock and the last trigger
 * behaviour persist between calls in file-wide variables.
 */
#include "script/ScriptCamera.h"

#include "core/HeapScope.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityHandle.h"
#include "engine/scene/SceneManager.h"
#include "script/ScriptGlobalsMath.h"
#include "script/ScriptWorldServices.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr const char* MainCameraName = "MainCamera";
constexpr const char* TargetingHeap = "Overflow";
constexpr int16_t ReticuleRayLayer = 13;
constexpr int32_t TeamCount = 3;
constexpr float ReticuleSlack = 200.0f;
// The square of 25 units, compared with a squared length to avoid the root.
constexpr float LineOfSightSlackSquared = 625.0f;
constexpr float AICameraBlendTime = 0.3f;
constexpr int32_t ReticuleSlots = 4;

// The character the AI camera shows.
Entity* g_aiCameraTarget = nullptr;
bool g_triggerLock = false;
// A negative value means that no trigger behaviour is recorded.
int32_t g_lastCameraTrigger = -1;

Entity* EntityOf(const EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

ScriptCameraManager* ManagerOf(EntityHandle* handle)
{
    Entity* entity = EntityOf(handle);
    return entity != nullptr ? ScriptWorldServices::Instance().GetCameraManager(entity) : nullptr;
}

Vector PositionOf(const Entity* entity)
{
    Matrix world;
    return entity->GetWorldMatrix(world).GetTranslation();
}

Vector Between(const Vector& from, const Vector& to)
{
    // Setting w to 0 makes the result a direction, whatever w the two points carry.
    return Vector(to.x - from.x, to.y - from.y, to.z - from.z, 0.0f);
}

bool KindSelected(uint32_t mask, int32_t kind)
{
    // Kind 1 is bit 0 and kind 2 is bit 1, so mask 3 selects both and mask 2 only the second. A
    // kind of 0 would shift by a negative amount and must not be passed.
    return (mask & (1u << (kind - 1))) != 0;
}

// Calls visit (handle, stored position) for every entry of the scenario's lists of teams
// 0-2 but the own team (unless it is 0) and of the kinds 1-2 selected in the mask.
template <typename Visit>
void ForEachListedEnemy(const ScriptWorldServices& world, int32_t ownTeam, uint32_t kindMask, Visit visit)
{
    for (int32_t team = 0; team < TeamCount; ++team) {
        // Team 0 as the own team means no allegiance, so nothing is left out. For own team 1 the
        // lists of teams 0 and 2 are visited.
        if (ownTeam != 0 && team == ownTeam)
            continue;
        for (int32_t kind = 1; kind <= 2; ++kind) {
            if (!KindSelected(kindMask, kind))
                continue;
            for (int32_t i = 0; i < world.GetTeamListCount(team, kind); ++i) {
                Vector position;
                if (EntityHandle* entry = world.GetTeamListEntry(team, kind, i, position))
                    visit(entry, position);
            }
        }
    }
}

// Step 2 and 3 of every behaviour switch; region is the Region behaviour's entity.
void SwitchBehavior(bool enable, EntityHandle* managerHandle, int32_t type, EntityHandle* first, EntityHandle* second,
                    int32_t blendType, float blendTime, bool flag)
{
    ScriptCameraManager* manager = ManagerOf(managerHandle);
    if (manager == nullptr)
        return;
    const int32_t current = manager->GetCurrentBehaviorType();
    // Disabling acts only if the behaviour to be disabled is the current one, so a late call
    // cannot end a behaviour that has replaced it. Region goes back to the recorded trigger
    // behaviour if there is one; the others go back to the default type.
    if (!enable) {
        int32_t back = ScriptWorldServices::Instance().GetDefaultCameraType();
        if (type == ScriptCameraType::Region && g_lastCameraTrigger >= 0)
            back = g_lastCameraTrigger;
        if (current == type)
            manager->SetCurrentBehavior(back, flag, blendType, blendTime);
        return;
    }
    // Enabling the current behaviour again changes nothing, not even its targets. Region has
    // priority: while it is current, requests for other types are dropped, not queued, until it
    // has been disabled.
    if (current == type || (type != ScriptCameraType::Region && current == ScriptCameraType::Region))
        return;
    if (type == ScriptCameraType::Region) {
        Entity* region = EntityOf(first);
        if (region == nullptr)
            return;
        manager->SetRegionTargetFromEntity(region);
    }
    // The targets are set before the switch, so the behaviour has them when it becomes current.
    manager->SetBehaviorTargets(type, first, second);
    manager->SetCurrentBehavior(type, flag, blendType, blendTime);
}

// Origin and look direction of the "MainCamera" manager's camera.
bool MainCameraRay(Vector& origin, Vector& direction)
{
    // A missing camera entity gives a null handle, which ManagerOf turns into a null manager.
    ScriptCameraManager* manager = ManagerOf(SceneManager::Instance().GetEntityFromLookup(MainCameraName));
    Matrix camera;
    if (manager == nullptr || !manager->GetCameraMatrix(camera))
        return false;
    origin = camera.GetTranslation();
    direction = Vector::Normalize(camera.GetLook());
    return true;
}

} // namespace

namespace ScriptGlobals {

void DoCameraCut(EntityHandle* managerHandle, const char* cameraEntityName, EntityHandle* target, int32_t blendInType,
                 float blendInTime, int32_t blendOutType, float blendOutTime, float duration, bool placeCamera,
                 bool flag, const Matrix* matrix)
{
    ScriptCameraManager* manager = ManagerOf(managerHandle);
    if (manager == nullptr || cameraEntityName == nullptr)
        return;
    const int32_t current = manager->GetCurrentBehaviorType();
    // The editor and fly cameras are not interrupted by a scripted cut.
    if (current == ScriptCameraType::Editor || current == ScriptCameraType::Fly)
        return;
    Entity* camera = EntityOf(SceneManager::Instance().GetEntityFromLookup(cameraEntityName));
    if (camera == nullptr)
        return;
    if (placeCamera) {
        Matrix placement;
        if (matrix != nullptr)
            placement = *matrix;
        // A matrix from the caller wins over the camera of viewport 0. If neither is available the
        // cut camera stays where it is, and the cut still happens.
        if (matrix != nullptr || ScriptWorldServices::Instance().GetViewportCameraMatrix(0, placement))
            camera->SetProposedWorldMatrix(placement);
    }
    // The blend back out is stored with the cut for its end, while the blend in belongs to the
    // switch on the next line. The configuration has to be in place before that switch.
    manager->ConfigureCut(cameraEntityName, duration, flag, blendOutType, blendOutTime, target);
    manager->SetCurrentBehavior(ScriptCameraType::Cut, flag, blendInType, blendInTime);
}

void EnableCombatCamera(bool enable, EntityHandle* manager, EntityHandle* target, int32_t blendType, float blendTime,
                        bool flag)
{
    SwitchBehavior(enable, manager, ScriptCameraType::Combat, target, nullptr, blendType, blendTime, flag);
}

void EnableCombatCamera2(bool enable, EntityHandle* manager, EntityHandle* first, EntityHandle* second,
                         int32_t blendType, float blendTime, bool flag)
{
    SwitchBehavior(enable, manager, ScriptCameraType::Combat2, first, second, blendType, blendTime, flag);
}

void EnableClimbCamera(bool enable, EntityHandle* manager, EntityHandle* first, EntityHandle* second, int32_t blendType,
                       float blendTime, bool flag)
{
    SwitchBehavior(enable, manager, ScriptCameraType::Climb, first, second, blendType, blendTime, flag);
}

void EnableRegionCamera(bool enable, EntityHandle* manager, EntityHandle* region, int32_t blendType, float blendTime,
                        bool flag)
{
    // When enabling, a region handle without an entity cancels the switch.
    SwitchBehavior(enable, manager, ScriptCameraType::Region, region, nullptr, blendType, blendTime, flag);
}

void SetTriggerLock(bool locked)
{
    // The switch functions in this namespace do not read the lock, so setting it does not hold
    // them back.
    g_triggerLock = locked;
}

bool IsTriggerLocked()
{
    return g_triggerLock;
}

void SetLastCameraTriggerBehavior(int32_t type)
{
    // Read when the Region behaviour is disabled, as the behaviour to return to; a negative type
    // restores the return to the default.
    g_lastCameraTrigger = type;
}

int32_t GetLastCameraTriggerBehavior()
{
    return g_lastCameraTrigger;
}

void ToggleAICamera()
{
    SceneManager& scene = SceneManager::Instance();
    EntityHandle* managerHandle = scene.GetEntityFromLookup(MainCameraName);
    ScriptCameraManager* manager = ManagerOf(managerHandle);
    if (manager == nullptr)
        return;
    EntityHandle* playerHandle = ScriptWorldServices::Instance().GetLocalPlayerCharacter();
    Entity* player = EntityOf(playerHandle);
    // A toggle during the AI view returns to the player but keeps the remembered character, so the
    // next toggle moves on to the one after it.
    if (manager->GetCurrentBehaviorType() == ScriptCameraType::FlightAI) {
        manager->SetBehaviorTargets(ScriptCameraType::Flight, playerHandle, nullptr);
        manager->SetTarget(playerHandle);
        manager->SetCurrentBehavior(ScriptCameraType::Flight, true, CameraBlendNone, AICameraBlendTime);
        return;
    }
    const int32_t count = scene.GetNumCharacterEntities();
    EntityHandle* pick = nullptr;
    // The search starts behind the remembered character, or at the front if there is none. With
    // characters A, player, B and A remembered, the loop skips A, passes over the player and picks
    // B.
    bool pastRemembered = g_aiCameraTarget == nullptr;
    for (int32_t i = 0; i < count && pick == nullptr; ++i) {
        EntityHandle* handle = scene.GetCharacterEntityHandleByIndex(i);
        Entity* character = EntityOf(handle);
        if (!pastRemembered) {
            pastRemembered = character == g_aiCameraTarget;
            continue;
        }
        if (character != nullptr && character != player)
            pick = handle;
    }
    // Nothing followed the remembered character, or it is no longer in the list, so the choice
    // wraps to the front. In the example B is followed by A again. If the player holds index 0,
    // index 1 is taken, and a player who is alone gives no pick.
    if (pick == nullptr && count > 0) {
        pick = scene.GetCharacterEntityHandleByIndex(0);
        if (EntityOf(pick) == player)
            pick = count > 1 ? scene.GetCharacterEntityHandleByIndex(1) : nullptr;
    }
    g_aiCameraTarget = EntityOf(pick);
    if (g_aiCameraTarget == nullptr)
        return;
    manager->SetBehaviorTargets(ScriptCameraType::FlightAI, pick, nullptr);
    manager->SetTarget(pick);
    manager->SetCurrentBehavior(ScriptCameraType::FlightAI, false, CameraBlendNone, AICameraBlendTime);
}

void ResetAICameraTarget()
{
    // The next toggle then searches from the first character. Nothing here follows the old
    // pointer, it is only compared, but a new character at the same address would match it.
    g_aiCameraTarget = nullptr;
}

Entity* GetClosestCharacterEntityByType(const Vector& position, float radius)
{
    HeapScope heap(TargetingHeap);
    SceneManager& scene = SceneManager::Instance();
    // Squared distances are compared, which spares the root. The test is strict, so a character
    // exactly at the radius is left out, while one standing at the position itself is found at
    // distance 0.
    float best = radius * radius;
    Entity* closest = nullptr;
    for (int32_t i = 0; i < scene.GetNumCharacterEntities(); ++i) {
        Entity* character = scene.GetCharacterEntityByIndex(i);
        if (character == nullptr)
            continue;
        const float d2 = Between(position, PositionOf(character)).LengthSquared();
        if (d2 < best) {
            best = d2;
            closest = character;
        }
    }
    return closest;
}

EntityHandle* GetClosestEnemyInFrontOfMe(EntityHandle* handle, float minimumCosine, float& outDistance)
{
    HeapScope heap(TargetingHeap);
    ScriptWorldServices& world = ScriptWorldServices::Instance();
    Entity* self = EntityOf(handle);
    if (self == nullptr || !world.HasScenario())
        return nullptr;
    const int32_t team = world.FindTeam(handle);
    // A character without a team has no enemies here, and outDistance keeps the caller's value.
    if (team == 0)
        return nullptr;
    Matrix matrix;
    self->GetWorldMatrix(matrix);
    const Vector from = matrix.GetTranslation();
    const Vector look = matrix.GetLook();
    bool anyCandidate = false;
    float nearest = FLT_MAX;
    float bestDistance = FLT_MAX;
    EntityHandle* best = nullptr;
    for (int32_t i = 0; i < world.GetRegisteredCount(); ++i) {
        int32_t otherTeam = 0;
        EntityHandle* other = world.GetRegistered(i, otherTeam);
        Entity* enemy = EntityOf(other);
        if (enemy == nullptr || otherTeam == team)
            continue;
        // Set before the enabled and network checks. If enemies exist but none passes them,
        // outDistance therefore becomes FLT_MAX; with no enemies at all it is left untouched.
        anyCandidate = true;
        if (!enemy->IsEnabled() || !world.HasLiveNetworkVariable(enemy))
            continue;
        const Vector offset = Between(from, PositionOf(enemy));
        const float d = offset.Length();
        // The reported distance ignores the angle, so it may belong to an enemy behind the
        // character and differ from that of the result.
        if (d < nearest)
            nearest = d;
        // Dividing by the distance turns the dot product into a cosine for a look vector of unit
        // length; a minimum of 0.5 accepts up to 60 degrees to each side. The first test keeps a
        // zero distance out of the division.
        if (d > 0.0f && Vector::Dot(look, offset) / d >= minimumCosine && d < bestDistance) {
            bestDistance = d;
            best = other;
        }
    }
    if (anyCandidate)
        outDistance = nearest;
    return best;
}

EntityHandle* GetClosestEnemyInFiringCone(EntityHandle* handle, int32_t ownTeam, uint32_t kindMask,
                                          float maximumDistance, const Vector& localDirection, float minimumCosine,
                                          float& outDistance)
{
    HeapScope heap(TargetingHeap);
    ScriptWorldServices& world = ScriptWorldServices::Instance();
    Entity* self = EntityOf(handle);
    if (self == nullptr)
        return nullptr;
    // From here on FLT_MAX tells the caller that no listed enemy was measured; without an own
    // entity the value is not written.
    outDistance = FLT_MAX;
    if (!world.HasScenario())
        return nullptr;
    const Vector from = PositionOf(self);
    const Vector direction = GetFacingDirection(handle, localDirection);
    float bestDistance = FLT_MAX;
    EntityHandle* best = nullptr;
    ForEachListedEnemy(world, ownTeam, kindMask, [&](EntityHandle* entry, const Vector& position) {
        // The position stored in the list is used, not the entity's own matrix.
        const Vector offset = Between(from, position);
        const float d = offset.Length();
        if (d < outDistance)
            outDistance = d;
        // Multiplying by the distance replaces a division, so distance 0 needs no special case. At
        // distance 100 and cosine 0.9 the dot product must reach 90. Neither the cone nor
        // maximumDistance limits outDistance, which was updated above.
        if (Vector::Dot(offset, direction) >= d * minimumCosine && d < maximumDistance && d < bestDistance) {
            bestDistance = d;
            best = entry;
        }
    });
    return best;
}

EntityHandle* GetEnemyUnderReticule(EntityHandle* handle, float range, float minimumCosine)
{
    HeapScope heap(TargetingHeap);
    ScriptWorldServices& world = ScriptWorldServices::Instance();
    Entity* self = EntityOf(handle);
    if (self == nullptr || !world.HasScenario())
        return nullptr;
    const int32_t team = world.FindTeam(handle);
    Vector origin;
    Vector direction;
    if (!MainCameraRay(origin, direction))
        return nullptr;
    Vector hitPoint;
    Vector normal;
    float hitDistance = 0.0f;
    EntityHandle* hit = nullptr;
    if (!SceneManager::Instance().CastRay(origin, ReticuleRayLayer, direction, hitPoint, normal, hitDistance, range,
                                          &hit)) {
        // A miss must count as distance 0, because the search limit further down is built from it.
        hitDistance = 0.0f;
        hit = nullptr;
    }
    // A direct hit wins at once, with no angle or enabled check, but only if it is a registered
    // entity of another team. For a character of team 0 each registered entity qualifies.
    for (int32_t i = 0; hit != nullptr && i < world.GetRegisteredCount(); ++i) {
        int32_t otherTeam = 0;
        if (world.GetRegistered(i, otherTeam) == hit && (team == 0 || otherTeam != team))
            return hit;
    }
    // The search reaches a little past what the ray struck, but not past the range. With range
    // 1000, a hit at 500 gives 700, a hit at 900 gives 1000, and a miss gives 200.
    const float limit = std::fmin(hitDistance + ReticuleSlack, range);
    float best = limit * limit;
    EntityHandle* winner = nullptr;
    for (int32_t i = 0; i < world.GetRegisteredCount(); ++i) {
        int32_t otherTeam = 0;
        EntityHandle* other = world.GetRegistered(i, otherTeam);
        Entity* enemy = EntityOf(other);
        if (enemy == nullptr || enemy == self || (team != 0 && otherTeam == team) || !enemy->IsEnabled())
            continue;
        const Vector offset = Between(origin, PositionOf(enemy));
        const float d2 = offset.LengthSquared();
        // The cheap distance test comes first, so the normalisation runs only for enemies that
        // could still win.
        if (d2 < best && Vector::Dot(Vector::Normalize(offset), direction) > minimumCosine) {
            best = d2;
            winner = other;
        }
    }
    return winner;
}

void GetEnemiesUnderReticule(EntityHandle* handle, uint32_t kindMask, float maximumDistance, float minimumCosine,
                             EntityHandle* out[4])
{
    HeapScope heap(TargetingHeap);
    // The slots are cleared before the first early return, so the caller gets four nulls when the
    // query cannot run.
    for (int32_t i = 0; i < ReticuleSlots; ++i)
        out[i] = nullptr;
    ScriptWorldServices& world = ScriptWorldServices::Instance();
    Entity* self = EntityOf(handle);
    if (self == nullptr || !world.HasScenario())
        return;
    const int32_t ownTeam = world.FindTeam(handle);
    Vector origin;
    Vector look;
    if (!MainCameraRay(origin, look))
        return;
    float scores[ReticuleSlots];
    // Each slot starts with the score of an enemy at maximum distance on the edge of the cone. For
    // cosine 0.9 and distance 1000 that is 1100, so an enemy in the centre of the view still
    // enters at 1050: the limit applies to the score, not to the plain distance.
    for (float& score : scores)
        score = (2.0f - minimumCosine) * maximumDistance;
    SceneManager& scene = SceneManager::Instance();
    ForEachListedEnemy(world, ownTeam, kindMask, [&](EntityHandle* entry, const Vector& position) {
        if (entry == handle)
            return;
        Vector hitPoint;
        Vector normal = Vector::ZeroVector;
        float fraction = 1.0f;
        EntityHandle* blocker = nullptr;
        // An obstacle rules the enemy out unless it is attached to that enemy or was struck within
        // 25 units of the enemy's position. The allowance keeps an enemy whose stored position
        // lies just behind or inside other geometry.
        if (scene.CastRayMt(origin, position, handle, entry, hitPoint, normal, fraction, blocker) &&
            blocker != nullptr && blocker != entry) {
            Entity* blocking = EntityOf(blocker);
            const bool attached = blocking != nullptr && blocking->GetParentHandle() == entry;
            if (!attached && Between(position, hitPoint).LengthSquared() > LineOfSightSlackSquared)
                return;
        }
        const Vector offset = Between(origin, position);
        const float cosine = Vector::Dot(Vector::Normalize(offset), look);
        if (cosine <= minimumCosine)
            return;
        // Lower is better, and being off centre costs distance: at 500 units and cosine 0.9 the
        // score is 550, which loses to 540 units straight ahead. The factor runs from 1 in the
        // centre to 2 at a right angle.
        const float score = offset.Length() * (2.0f - cosine);
        for (int32_t slot = 0; slot < ReticuleSlots; ++slot) {
            if (score >= scores[slot])
                continue;
            // Shifting from the back keeps each entry from being overwritten before it is copied;
            // the fourth one drops out. Equal scores leave the earlier entry in front.
            for (int32_t later = ReticuleSlots - 1; later > slot; --later) {
                scores[later] = scores[later - 1];
                out[later] = out[later - 1];
            }
            scores[slot] = score;
            out[slot] = entry;
            break;
        }
    });
}

bool GetTargetAimPoint(EntityHandle* shooter, EntityHandle* target, float maximumRange, float projectileSpeed,
                       Vector& outPoint)
{
    HeapScope heap(TargetingHeap);
    Entity* from = EntityOf(shooter);
    Entity* to = EntityOf(target);
    if (from == nullptr || to == nullptr)
        return false;
    // Starts at zero, so a target for which no velocity is written counts as standing still.
    Vector velocity = Vector::ZeroVector;
    ScriptWorldServices::Instance().GetVelocity(to, velocity);
    velocity.w = 0.0f;
    const float speed = velocity.Length();
    const Vector targetPosition = PositionOf(to);
    // A negative projectile speed asks for no interception test. In that case, and for a target
    // that hardly moves, the present position is returned without a look at the range.
    if (projectileSpeed < 0.0f || speed < 0.001f) {
        outPoint = targetPosition;
        return true;
    }
    const Vector offset = Between(PositionOf(from), targetPosition);
    // A projectile speed of 0 has to stop here, because it is the divisor below.
    if (offset.Length() > maximumRange || projectileSpeed == 0.0f)
        return false;
    const Vector n = Vector::Normalize(offset);
    // The cross product of two unit vectors has the sine of their angle as its length: 1 for a
    // target crossing the line of fire, 0 for one moving along it.
    const float sine = Vector::Cross(Vector::Normalize(velocity), n).Length();
    // This is the sine of the lead angle the shot would need. A target crossing at speed 10
    // against a projectile speed of 20 gives 0.5; above 1 the target moves sideways faster than
    // the projectile can follow, and no angle exists.
    const float r = speed / projectileSpeed * sine;
    if (std::fabs(r) > 1.0f)
        return false;
    outPoint = targetPosition;
    // Compares the speeds left along the line of fire. In the crossing example that is about 17.3
    // against 0, which succeeds; for a target moving along the line at 10, a projectile speed of 8
    // fails. The point is already written in either case, so callers must go by the result.
    return std::sqrt(1.0f - r * r) * projectileSpeed > std::sqrt(std::fmax(0.0f, 1.0f - sine * sine)) * speed;
}

} // namespace ScriptGlobals
