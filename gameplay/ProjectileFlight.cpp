/*
 * Moves launched shots and settles what they hit. Before each physics step, hits queued during the
 * last step are dealt with, bodies waiting for removal leave the world, and the active slots are
 * advanced. Linear and parabolic shots look for hits with a ray along their path; bodies report
 * contacts through callbacks, which queue them while the world is stepping and act at once
 * otherwise. These paths end in one impact routine that plays effects, sends area events and
 * retires the slot. Instant shots are settled within one call. Active flag and serial tie a queued
 * hit to its shot.
 */
#include "anim/ModelEntity.h"
#include "characters/CharacterEntity.h"
#include "characters/FlightCharacterEntity.h"
#include "characters/cameras/CameraBehaviorEntity.h"
#include "core/HeapScope.h"
#include "core/RegistryHandle.h"
#include "core/RegistryValue.h"
#include "engine/app/Engine.h"
#include "engine/entity/EntityHandle.h"
#include "engine/entity/GameNetworkChannel.h"
#include "engine/entity/StaticConfig.h"
#include "engine/events/EventArgs.h"
#include "engine/events/EventChannel.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/View.h"
#include "engine/services/AudioServices.h"
#include "engine/services/PhysicsServices.h"
#include "engine/services/RenderServices.h"
#include "gameplay/ProjectileManagerEntity.h"
#include "physics/ContactListener.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorldManager.h"
#include "platform/physics/Body.h"
#include "platform/physics/World.h"
#include "render/EffectList.h"
#include "render/RenderCommands.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const Vector WorldUp(0.0f, 1.0f, 0.0f, 0.0f);
// Replaces WorldUp when the look direction is close to vertical, because the cross product of two
// parallel vectors has no length and would give no right axis.
const Vector VerticalReference(-1.0f, 0.0f, 0.0f, 0.0f);

// The "Projectiles" debug switches among the start-up values, found once. Read on every shot,
// so held rather than looked up.
enum DebugSwitchIndex { RenderDebugRays, RenderDebugSphere };

// The order has to match DebugSwitchIndex, since its enumerators are the indexes into this array.
const RegistryHandle* const DebugSwitches[] = {
    StaticConfig::Find(ProjectileManagerEntity::DebugKey, "RenderDebugRays"),
    StaticConfig::Find(ProjectileManagerEntity::DebugKey, "RenderDebugSphere"),
};

// A switch that was not found, or that has no value, reads as off.
inline bool DebugSwitch(DebugSwitchIndex which)
{
    const RegistryHandle* handle = DebugSwitches[which];
    const RegistryValue* value = handle != nullptr ? handle->GetValue() : nullptr;
    return value != nullptr && value->GetBool();
}

void DrawLine(const Vector& from, const Vector& to, uint32_t r, uint32_t g, uint32_t b)
{
    RenderCommands::SetColor(r, g, b, 255);
    RenderCommands::DrawLine3D(from, to);
}

Entity* ProjectileFlightEntityOf(EntityHandle* handle)
{
    return handle != nullptr ? handle->GetEntity() : nullptr;
}

ModelEntity* ModelOf(EntityHandle* handle)
{
    return dynamic_cast<ModelEntity*>(ProjectileFlightEntityOf(handle));
}

Vector ToVector(const platform::kit::Vector4& v)
{
    return Vector(v.x, v.y, v.z, v.w);
}

platform::kit::Vector4 ToKit(const Vector& v)
{
    return {v.x, v.y, v.z, v.w};
}

Vector WorldPosition(Entity& entity)
{
    Matrix world;
    entity.GetWorldMatrix(world);
    return world.GetTranslation();
}

// Zeroes the caller's handle whether or not the list still knows the effect. As 0 means no effect,
// a second call for the same field does nothing, which Impact and Retire rely on when both end the
// same one.
void FinishEffect(int32_t& handle)
{
    if (handle == 0)
        return;
    if (Effect* effect = EffectList::Instance().Find(handle))
        effect->Stop();
    handle = 0;
}

void MoveEffect(int32_t handle, const Matrix& m)
{
    if (handle == 0)
        return;
    if (Effect* effect = EffectList::Instance().Find(handle))
        effect->SetTransform(m);
}

SoundManagerService* Sound()
{
    return SoundManagerService::Instance();
}

} // namespace

// Builds a frame whose look axis points against the given normal. up needs no normalizing, because
// right and look are already unit vectors at right angles to each other.
Matrix ProjectileManagerEntity::ComputeImpactFrame(const Vector& normal, const Vector& point)
{
    const Vector look = Vector::Normalize(Vector::Negate(normal));
    // A normal of (0, 1, 0) gives look (0, -1, 0) and a dot product of -1. fabs turns this into 1,
    // so floors and ceilings are treated alike.
    const Vector reference = std::fabs(Vector::Dot(look, WorldUp)) > VerticalThreshold ? VerticalReference : WorldUp;
    const Vector right = Vector::Normalize(Vector::Cross(look, reference));
    const Vector up = Vector::Cross(right, look);
    return Matrix(right, up, look, point);
}

// Flight step.

void ProjectileManagerEntity::PreTickPhysics(float dt)
{
    // Queued contacts come first, so a shot that hit something in the last step is retired before
    // it can be moved again.
    DispatchQueuedContacts();
    HeapScope heap("Engine");
    // Held over the whole walk. Retire takes another one inside it, so ScopedPhysicsLock has to
    // allow nesting on one thread.
    ScopedPhysicsLock lock;
    RemovePendingBodies();
    for (int32_t p = 0; p < m_pools.GetSize(); ++p) {
        Pool& pool = m_pools[p];
        for (int32_t i = 0; i < pool.m_count; ++i)
            if (pool.m_records[i].IsActive())
                Step(pool.m_records[i], dt);
    }
}

// Steers the shot, adds gravity, finds the new position and any hit, checks the limits, and then
// passes the result to the effects and the body. The velocity has to be final before the ray and
// the transform are built from it.
void ProjectileManagerEntity::Step(Projectile& projectile, float dt)
{
    const ProjectileTypeDesc& type = *projectile.m_pProjectileDesc;
    const ProjectileSimulationType simulation = type.m_simulationType;
    projectile.m_age += dt;
    Vector v = projectile.m_velocity;
    if (projectile.m_target != nullptr)
        v = ComputeHomingVelocity(projectile, dt);
    // Only parabolic shots get gravity from here. With gravity (0, -10, 0) and dt 0.05 each step
    // adds (0, -0.5, 0) to the velocity. Without a physics service gravity stays zero.
    if (simulation == ProjectileSimulationType_Parabolic) {
        Vector gravity = Vector::ZeroVector;
        if (PhysicsWorldManagerService* physics = PhysicsWorldManagerService::Instance())
            physics->GetWorldGravity(gravity);
        v = Vector::Sum(v, Vector::Scale(Vector(gravity.x, gravity.y, gravity.z, 0.0f), dt));
    }
    Matrix m(WorldUp, v);
    projectile.m_velocity = v;
    const float speed = v.Length();
    // Adds up the length of the path, not the straight line from the launch point, so a curving
    // shot reaches m_MaxTravelDistance nearer to where it started.
    projectile.m_distance += speed * dt;

    bool counted = false;
    EntityHandle* hitHandle = nullptr;
    Vector hitPoint = Vector::ZeroVector;
    Vector hitNormal = Vector::ZeroVector;
    if (simulation == ProjectileSimulationType_Linear || simulation == ProjectileSimulationType_Parabolic) {
        // The ray covers just the path of this step: at speed 200 and dt 0.05 it runs 10 units,
        // and the next one starts where it ended. That leaves no gap for a fast shot to skip
        // through.
        const Vector from = projectile.m_position;
        const Vector to = Vector::Sum(from, Vector::Scale(v, dt));
        m.SetTranslationFromVector(to);
        projectile.m_position = to;
        if (DebugSwitch(RenderDebugRays))
            DrawLine(from, to, 255, 0, 0);
        float distance = 0.0f;
        void* body = nullptr;
        // A shot at rest has no direction to normalize and no path to test.
        if (speed > 0.0f &&
            SceneManager::Instance().CastRay(from, static_cast<int16_t>(CollisionLayer), Vector::Normalize(v), hitPoint,
                                             hitNormal, distance, speed * dt, &hitHandle, "All", &body)) {
            Entity* hit = ProjectileFlightEntityOf(hitHandle);
            // A hit counts only if it has a handle and is neither this manager, which owns the
            // bodies of its shots, nor the shooter. After any other hit the shot flies on from the
            // end of the ray.
            counted = hitHandle != nullptr && hit != this && hitHandle != projectile.m_pOwner;
            if (counted)
                if (auto* model = dynamic_cast<ModelEntity*>(hit)) {
                    // The model is told before Retire or Impact runs, because retiring ends the
                    // token passed here. Things that are not models get no callback, but still end
                    // the shot.
                    ProjectileContact contact;
                    contact.m_point = hitPoint;
                    contact.m_normal = hitNormal;
                    contact.m_speed = speed;
                    contact.m_body = projectile.m_body;
                    model->OnProjectileHit(GetOwnHandle(), projectile.GetToken(), contact, 0);
                }
        }
    } else if (projectile.m_body != nullptr) {
        // A simulated shot is where its body is.
        projectile.m_position = ToVector(projectile.m_body->GetPosition());
        projectile.m_position.w = 1.0f;
        m.SetTranslationFromVector(projectile.m_position);
    }

    // A comparison with NaN is false and an infinite limit is never reached, so a limit that is
    // not finite ends the shot on its first step. With a lifetime of 3, an age of exactly 3
    // already retires it.
    if (!std::isfinite(type.m_maxLifetime) || !std::isfinite(type.m_MaxTravelDistance) ||
        projectile.m_age >= type.m_maxLifetime || projectile.m_distance >= type.m_MaxTravelDistance)
        Retire(projectile);

    // If the shot was just retired, its handles are 0 and nothing is moved here.
    MoveEffect(projectile.m_trailEffect, m);
    MoveEffect(projectile.m_ribbon, m);
    if (projectile.m_trailSound != 0)
        if (SoundManagerService* sound = Sound())
            sound->SetSoundPosition(projectile.m_trailSound, m.GetTranslation());

    // A hit in the same step as the end of the lifetime still counts. Retire leaves the
    // description, owner and damage in the slot, and Impact reads them from there.
    if (counted) {
        Impact(projectile, hitNormal, hitHandle, hitPoint);
        return;
    }
    // The body of a retired shot has left the world or is waiting to, so it must not be driven any
    // more.
    if (projectile.m_body == nullptr || !projectile.IsActive())
        return;
    const platform::kit::Transform target = PhysicsObject::ToKitTransform(m);
    // The world moves a simulated body, so its position is handed back unchanged. Its linear
    // velocity and rotation are set from m_velocity on each step, which replaces what collisions
    // or damping did to them since the last one.
    if (simulation == ProjectileSimulationType_Simulated) {
        projectile.m_body->Activate();
        projectile.m_body->SetLinearVelocity(ToKit(Vector(v.x, v.y, v.z, 0.0f)));
        projectile.m_body->SetPositionAndRotation(projectile.m_body->GetPosition(), target.GetRotation());
    } else if (dt > 0.0f) {
        // The key frame needs the inverse of the step length, 50 for a dt of 0.02, which is why a
        // step of zero length is left out.
        platform::kit::ApplyHardKeyFrame(target.m_translation, target.GetRotation(), 1.0f / dt, projectile.m_body);
    }
}

// Homing.

Vector ProjectileManagerEntity::ComputeHomingVelocity(Projectile& projectile, float dt)
{
    // Turns the velocity towards the target by a limited angle and keeps its speed. Where there is
    // nothing to steer by, the velocity comes back as it was, so Step can use the result without a
    // check.
    const ProjectileTypeDesc& type = *projectile.m_pProjectileDesc;
    const Vector velocity = projectile.m_velocity;
    Entity* target = ProjectileFlightEntityOf(projectile.m_target);
    if (!type.m_tracking || projectile.m_age <= type.m_trackingActivationDelay || target == nullptr ||
        velocity.LengthSquared() <= 0.0f)
        return velocity;
    const float speed = velocity.Length();
    const Vector d = Vector::Normalize(velocity);
    const Vector t = Vector::Normalize(Vector::Subtract(WorldPosition(*target), projectile.m_position));
    const float k = Vector::Dot(d, t);
    // k is the cosine of the angle to the target, so a smaller value means further off course.
    // With m_trackingCone at 0.5, a target more than 60 degrees off is lost. It is cleared for the
    // rest of the flight, as only a launch sets it.
    if (k < type.m_trackingCone) {
        projectile.m_target = nullptr;
        return velocity;
    }
    // Rounding can take the dot product of two unit vectors just above 1, where acos gives NaN.
    // Returning here also keeps angle above zero for the division below.
    if (k >= 1.0f)
        return velocity;
    // Steering fades in after the delay: ramp grows from 0 by HomingRampRate per second and stops
    // at 1.
    const float ramp = std::min((projectile.m_age - type.m_trackingActivationDelay) * HomingRampRate, 1.0f);
    const float angle = std::acos(k);
    const float step = type.m_trackingTurnRate * ramp * dt;
    // With turn rate 2, full ramp and dt 0.05 the step is 0.1 radians. For a target 0.4 off, f is
    // 0.25; for one closer than the step, f is 1 and the shot points straight at it. Lerp changes
    // the length, so the result is normalized before the speed is put back.
    const float f = step < angle ? step / angle : 1.0f;
    return Vector::Scale(Vector::Normalize(Vector::Lerp(d, t, f)), speed);
}

// Hitscan.

ProjectileManagerEntity::SpawnResult ProjectileManagerEntity::FireHitscan(const Resolved& resolved,
                                                                          const Matrix& muzzle, EntityHandle* shooter,
                                                                          Vector* aimPoint, EntityHandle* target,
                                                                          float lockValue)
{
    // Settles an instant shot within this call: it borrows an idle slot, adjusts the aim, casts a
    // ray that ignores the shooter, and reports the hit. The slot is idle again on return, so the
    // next shot may use it.
    if (resolved.m_index >= m_pools.GetSize() || m_pools[resolved.m_index].m_count == 0)
        return SpawnResult::Nothing;
    const ProjectileTypeDesc& type = *resolved.m_type;
    // A hitscan weapon through a pool of flying shots takes an idle slot, never a flying one.
    Pool& pool = m_pools[resolved.m_index];
    int32_t index = 0;
    while (index < pool.m_count && pool.m_order[index]->IsActive())
        ++index;
    if (index == pool.m_count)
        return SpawnResult::Nothing;
    Projectile& slot = *pool.m_order[index];
    slot.EndToken();
    // The bonuses are fractions: base damage 40 with a bonus of 0.25 becomes 50, and cost 10 with
    // an energy bonus of 0.2 becomes 8. The results go into the slot, so the shared description
    // stays unchanged.
    const float damageScale = 1.0f + resolved.m_damageBonus;
    slot.m_pProjectileDesc = &type;
    slot.m_adjustedDamage = type.m_BaseDamage * damageScale;
    slot.m_adjustedAOEDamage = type.m_fAOEDamage * damageScale;
    slot.m_adjustedPoisonDamage = type.m_PoisonDamage * damageScale;
    slot.m_adjustedCost = type.m_cost - type.m_cost * resolved.m_energyBonus;

    Vector aim = Vector::Normalize(muzzle.GetLook());
    // If ComputeAimDirection turns the target down, aim keeps the direction of the muzzle.
    if (target != nullptr && lockValue > 0.0f && type.m_aimAssist > 0.0f)
        ComputeAimDirection(target, muzzle, lockValue, type, &aim);
    const Vector start = muzzle.GetTranslation();
    // What is left of the ray. Each time the shooter is passed, range shrinks by as much as origin
    // moves forward, so origin plus aim times range stays the same end point and a miss still
    // gives the full distance.
    float range = type.m_MaxTravelDistance;
    Vector origin = start;
    Vector end = start;
    bool hit = false;
    {
        ScopedPhysicsLock lock;
        platform::kit::World* world = lock.GetWorld();
        platform::kit::WorldRayCastInput input;
        input.m_filterInfo = CollisionLayer;
        platform::kit::WorldRayCastOutput out;
        EntityHandle* hitHandle = nullptr;
        // The shot passes through its own shooter.
        while (world != nullptr && std::isfinite(range) && range > 0.0f) {
            input.m_from = ToKit(origin);
            input.m_to = ToKit(Vector::Sum(origin, Vector::Scale(aim, range)));
            world->CastRay(input, out);
            if (!out.HasHit())
                break;
            hitHandle = GetCollidableOwnerHandle(out.m_rootCollidable);
            const float distance = out.m_hitFraction * range;
            if (shooter != nullptr && hitHandle == shooter) {
                // With range 100 and the shooter hit at fraction 0.02, distance is 2. The next ray
                // starts 2 plus ShooterSkip further on, with 98 less ShooterSkip to go. The extra
                // skip takes the start off the surface just found.
                range -= distance + ShooterSkip;
                origin =
                    Vector::Sum(Vector::Sum(origin, Vector::Scale(aim, distance)), Vector::Scale(aim, ShooterSkip));
                continue;
            }
            hit = true;
            break;
        }
        if (hit) {
            // The fraction belongs to the last ray cast, so it is scaled by the remaining range
            // and measured from the moved origin.
            const float distance = out.m_hitFraction * range;
            const Vector point = Vector::Sum(origin, Vector::Scale(aim, distance));
            const Vector normal = ToVector(out.m_normal);
            Entity* entity = ProjectileFlightEntityOf(hitHandle);
            auto* model = dynamic_cast<ModelEntity*>(entity);
            // Hides the parameter of the same name: from here it says whether the thing hit is a
            // model other than the manager.
            const bool target = model != nullptr && entity != this;
            if (target) {
                // The slot is active only around the callback, so the receiver finds a live shot
                // behind the token and the flight step has nothing to move afterwards.
                slot.m_pOwner = shooter;
                slot.m_launchPosition = start;
                slot.m_age = GameNetworkChannel::Instance().GetTime();
                slot.m_active = 1;
                ProjectileContact contact;
                contact.m_point = point;
                contact.m_normal = Vector(normal.x, normal.y, normal.z, 0.0f);
                model->OnProjectileHit(GetOwnHandle(), slot.GetToken(), contact, 0);
                slot.m_active = 0;
                // The shot is over: what the hit handed out ends with it.
                slot.EndToken();
            }
            if (target || type.m_alwaysPlayHitEffect) {
                if (type.m_hitEffectsAsset != nullptr)
                    EffectList::Instance().Spawn(type.m_hitEffectsAsset,
                                                 ComputeImpactFrame(Vector::Negate(normal), point));
                PlaySurfaceSound(type, hitHandle, point);
            }
            end = point;
        }
    }
    // Also reached when there is no physics world or the range is not finite. Such a range counts
    // as 0, so the end point stays at the origin of the ray.
    if (!hit)
        end = Vector::Sum(origin, Vector::Scale(aim, std::isfinite(range) ? range : 0.0f));
    if (aimPoint != nullptr)
        *aimPoint = end;
    // Written on each shot, as 0 if there is no effect, so that the handle of an earlier shot does
    // not stay behind.
    slot.m_fireEffect =
        type.m_fireEffectsAsset != nullptr ? EffectList::Instance().Spawn(type.m_fireEffectsAsset, muzzle) : 0;
    PlayEmitter(type.m_fireSound, start);
    if (DebugSwitch(RenderDebugRays) || DebugSwitch(RenderDebugSphere))
        DrawLine(start, end, 255, 0, 0);
    return SpawnResult::Idle;
}

// Aim assist.

bool ProjectileManagerEntity::ComputeAimDirection(EntityHandle* target, const Matrix& muzzle, float weight,
                                                  const ProjectileTypeDesc& type, Vector* aim)
{
    // Projects the target onto the screen and accepts it only in a small box around the centre.
    // aim is written after the tests have passed, so a false result leaves it as it was.
    Entity* entity = ProjectileFlightEntityOf(target);
    if (entity == nullptr)
        return false;
    RendererService* renderer = RendererService::Instance();
    const float width = renderer != nullptr ? static_cast<float>(renderer->GetBackBufferWidth()) : 0.0f;
    const float height = renderer != nullptr ? static_cast<float>(renderer->GetBackBufferHeight()) : 0.0f;
    if (width <= 0.0f || height <= 0.0f)
        return false;
    // Projected coordinates run from -1 to 1 on both axes, so the pixel size is divided by width
    // and height separately. This keeps the box square on the screen at any aspect ratio.
    const float halfX = AimAssistPixels * type.m_aimAssist / width;
    const float halfY = AimAssistPixels * type.m_aimAssist / height;
    auto* camera = dynamic_cast<CameraBehaviorEntity*>(
        ProjectileFlightEntityOf(SceneManager::Instance().GetEntityFromLookup(CameraBehaviorEntity::MainCameraName)));
    const View* view = camera != nullptr ? camera->GetView() : nullptr;
    if (view == nullptr)
        return false;
    const Matrix& viewProjection = view->GetViewProjection();
    const Vector world = WorldPosition(*entity);
    const Vector projected = Matrix::TransformProjected(viewProjection, Vector(world.x, world.y, world.z, 1.0f));
    // The box spans the whole visible depth, 0 at the near plane to 1 at the far one (or
    // infinity); a depth box of +-0.5 would only let in targets within twice the near distance.
    if (std::fabs(projected.x) > halfX || std::fabs(projected.y) > halfY || projected.z < 0.0f || projected.z > 1.0f)
        return false;
    if (DebugSwitch(RenderDebugRays)) {
        // Maps -1 to 1 onto pixels: on a screen 1280 wide, a projected x of 0.5 becomes 960. y is
        // flipped, since it points up in projected space and down on the screen.
        const int32_t x = static_cast<int32_t>((projected.x + 1.0f) * 0.5f * width);
        const int32_t y = static_cast<int32_t>((1.0f - projected.y) * 0.5f * height);
        const int32_t hx = static_cast<int32_t>(AimAssistPixels * type.m_aimAssist);
        RenderCommands::SetColor(255, 128, 0, 255);
        RenderCommands::DrawLine2D(x - hx, y - hx, x + hx, y - hx);
        RenderCommands::DrawLine2D(x + hx, y - hx, x + hx, y + hx);
        RenderCommands::DrawLine2D(x + hx, y + hx, x - hx, y + hx);
        RenderCommands::DrawLine2D(x - hx, y + hx, x - hx, y - hx);
    }
    if (aim != nullptr) {
        // An assist of 0.8 and a weight of 0.5 give a blend weight of 0.4. Assist above 1 counts
        // as 1 here, although it still widens the box above.
        const float w = std::clamp(type.m_aimAssist, 0.0f, 1.0f) * weight;
        const Vector back = Matrix::TransformProjected(view->GetInverseViewProjection(), projected);
        const Vector toward = Vector::Subtract(back, muzzle.GetTranslation());
        *aim = Vector::Normalize(Vector::Lerp(*aim, toward, std::min(w, 1.0f)));
    }
    return true;
}

// Impact.

void ProjectileManagerEntity::Impact(Projectile& projectile, const Vector& normal, EntityHandle* hit,
                                     const Vector& point)
{
    // The common end of ray hits and body contacts. The callers have already ruled out the
    // shooter; no such test is made here.
    const ProjectileTypeDesc& type = *projectile.m_pProjectileDesc;
    const Matrix frame = ComputeImpactFrame(normal, point);
    if (type.m_hitEffectsAsset != nullptr) {
        const bool character = dynamic_cast<CharacterEntity*>(ProjectileFlightEntityOf(hit)) != nullptr;
        // The first flag wins over the second, which lets the effect through only if the thing hit
        // is not a character. A null handle counts as not a character.
        if (type.m_alwaysPlayHitEffect || (type.m_playHitEffectForNonChar && !character))
            EffectList::Instance().Spawn(type.m_hitEffectsAsset, frame);
    }
    if (type.m_removeEffectOnHit)
        FinishEffect(projectile.m_trailEffect);
    FinishEffect(projectile.m_ribbon);
    if (projectile.m_trailSound != 0) {
        if (SoundManagerService* sound = Sound())
            sound->StopSound(projectile.m_trailSound);
        projectile.m_trailSound = 0;
    }
    PlaySurfaceSound(type, hit, point);

    // Damage goes to the model channel and EMP to the flight character channel. Any other type
    // leaves area null, and no event is sent.
    const ChannelDefinition* area = nullptr;
    if (type.m_aoeType == ProjectileAOEType_Damage)
        area = ModelEntityChannel::Instance();
    else if (type.m_aoeType == ProjectileAOEType_EMP)
        area = FlightCharacterEntityChannel::Instance();
    EventChannel* channel = area != nullptr ? area->GetChannel() : nullptr;
    if (channel != nullptr) {
        // The values are packed without names, so the order owner, point, radius, damage has to
        // match what the receivers unpack. The block starts zeroed because all of it is sent, not
        // just the part written.
        alignas(16) uint8_t block[AreaEventSize] = {};
        EventArgsWriter writer(block, sizeof(block));
        EventArgs::PackPointer(writer, projectile.m_pOwner);
        EventArgs::PackVector(writer, point);
        EventArgs::PackFloat(writer, type.m_aoeRadius);
        EventArgs::PackFloat(writer, projectile.m_adjustedAOEDamage);
        channel->SendEvent(type.m_aoeType == ProjectileAOEType_Damage ? "ExplosionEffect" : "FireEMPEffect", block,
                           sizeof(block));
    }
    Retire(projectile);
}

void ProjectileManagerEntity::PlaySurfaceSound(const ProjectileTypeDesc& type, EntityHandle* hit, const Vector& point)
{
    // Surface 1 is the default, both for hits on things that are not models and for surfaces with
    // no entry of their own. With entries 1, 4, 1, a hit on 4 plays the second, a hit on 1 the
    // first and a hit on 7 the last. With no match and no default there is no sound.
    int32_t material = 1;
    if (ModelEntity* model = ModelOf(hit))
        material = model->GetCollisionSurfaceMaterial();
    const ProjectileHitSound* chosen = nullptr;
    const ProjectileHitSound* lastDefault = nullptr;
    for (int32_t i = 0; i < type.m_numHitSounds && chosen == nullptr; ++i) {
        const ProjectileHitSound& entry = type.m_hitSounds[i];
        if (entry.m_surface == material)
            chosen = &entry;
        else if (entry.m_surface == 1)
            lastDefault = &entry;
    }
    if (chosen == nullptr) {
        for (int32_t i = 0; i < type.m_numHitSounds; ++i)
            if (type.m_hitSounds[i].m_surface == 1)
                lastDefault = &type.m_hitSounds[i];
        chosen = lastDefault;
    }
    if (chosen != nullptr)
        PlayEmitter(chosen->m_sound, point);
}

// Retirement.

void ProjectileManagerEntity::Retire(Projectile& projectile)
{
    // May run twice for the same shot: by then the body is out of the world or marked, and the
    // handles are 0. The fire effect is left to play on.
    if (projectile.m_body != nullptr) {
        platform::kit::World* world = projectile.m_body->GetWorld();
        if (world != nullptr && world->IsStepping()) {
            // The world cannot lose a body inside its step: it leaves at the next flight step.
            projectile.m_removePending = 1;
        } else if (world != nullptr) {
            // The body leaves the world, but the slot keeps its pointer, so Spawn can add the same
            // body again.
            ScopedPhysicsLock lock;
            world->RemoveEntity(projectile.m_body);
        }
    }
    projectile.m_active = 0;
    projectile.EndToken();
    FinishEffect(projectile.m_trailEffect);
    FinishEffect(projectile.m_ribbon);
    if (projectile.m_trailSound != 0) {
        if (SoundManagerService* sound = Sound())
            sound->StopSound(projectile.m_trailSound);
        projectile.m_trailSound = 0;
    }
}

void ProjectileManagerEntity::RemovePendingBodies()
{
    for (int32_t p = 0; p < m_pools.GetSize(); ++p) {
        Pool& pool = m_pools[p];
        for (int32_t i = 0; i < pool.m_count; ++i) {
            Projectile& slot = pool.m_records[i];
            if (slot.m_removePending == 0 || slot.m_body == nullptr)
                continue;
            platform::kit::World* world = slot.m_body->GetWorld();
            // The mark stays while the world is stepping, so the body is tried again on the next
            // call.
            if (world != nullptr && world->IsStepping())
                continue;
            // A slot that is active again needs its body in the world, so only the mark is
            // cleared.
            if (world != nullptr && !slot.IsActive())
                world->RemoveEntity(slot.m_body);
            slot.m_removePending = 0;
        }
    }
}

// Contacts.

void ProjectileManagerEntity::FilterContact(EntityHandle* other, platform::kit::ContactPointAddedEvent& event)
{
    // Rejects contacts between a shot and its owner, so a shot does not bump into its shooter on
    // the way out. The record is reached through the property that BuildPool put on the body.
    const platform::kit::Collidable* first = event.m_bodyA;
    if (first == nullptr || GetCollidableOwnerHandle(first) != GetOwnHandle())
        first = event.m_bodyB;
    const platform::kit::WorldObject* object = first != nullptr ? first->GetRootCollidable()->GetOwner() : nullptr;
    if (object == nullptr || !object->HasProperty(ProjectileProperty))
        return;
    const auto* projectile = static_cast<const Projectile*>(object->GetProperty(ProjectileProperty).GetPointer());
    if (projectile != nullptr && other != nullptr && other == projectile->m_pOwner)
        event.m_status = platform::kit::ContactPointAccept::Reject;
}

void ProjectileManagerEntity::OnContactPoint(EntityHandle* other,
                                             const platform::kit::ContactPointConfirmedEvent& event)
{
    // The step's contacts of a shot come through the manager's own queue, which knows whether
    // the slot still holds the same shot.
    if (IsDeliveringRecordedContacts())
        return;
    const platform::kit::Collidable* first = event.m_collidableA;
    if (first == nullptr || GetCollidableOwnerHandle(first) != GetOwnHandle())
        first = event.m_collidableB;
    const platform::kit::WorldObject* object = first != nullptr ? first->GetRootCollidable()->GetOwner() : nullptr;
    if (object == nullptr || !object->HasProperty(ProjectileProperty) || event.m_contactPoint == nullptr)
        return;
    auto* projectile = static_cast<Projectile*>(object->GetProperty(ProjectileProperty).GetPointer());
    // The first contact retires the shot, so further ones reported for it stop here.
    if (projectile == nullptr || !projectile->IsActive() || other == projectile->m_pOwner)
        return;
    // Step last placed the trail before the body moved on, so it is brought up to date before the
    // shot ends.
    if (projectile->m_trailEffect != 0 && projectile->m_body != nullptr)
        MoveEffect(projectile->m_trailEffect, PhysicsObject::ToMatrix(projectile->m_body->GetTransform()));
    Impact(*projectile, ToVector(event.m_contactPoint->m_separatingNormal), other,
           ToVector(event.m_contactPoint->m_position));
}

ProjectileManagerEntity::BodyContactListener& ProjectileManagerEntity::ContactListenerInstance()
{
    // Never destroyed: bodies of other entities may hold it to the end.
    static BodyContactListener* s_listener = new BodyContactListener();
    return *s_listener;
}

void ProjectileManagerEntity::BodyContactListener::OnContactPointConfirmed(
    platform::kit::ContactPointConfirmedEvent& event)
{
    // Contacts outside the step job reach the manager through the game's listener at once.
    const platform::kit::RigidBody* body = event.m_callbackFiredOn;
    // Inside the step a hit is only queued, because the world cannot lose a body then and Impact
    // ends in Retire.
    if (!platform::kit::World::IsInStepJob() || event.m_contactPoint == nullptr || body == nullptr)
        return;
    // The listener sits on the shot's body, or on the body it touched.
    const platform::kit::Collidable* other =
        event.m_collidableA == body->GetCollidable() ? event.m_collidableB : event.m_collidableA;
    const platform::kit::Collidable* shot = body->GetCollidable();
    if (!body->HasProperty(ProjectileProperty)) {
        const platform::kit::WorldObject* object = other != nullptr ? other->GetRootCollidable()->GetOwner() : nullptr;
        if (object == nullptr || !object->HasProperty(ProjectileProperty))
            return;
        // The callback came from the touched body, so the two are exchanged; from here on shot is
        // the side with the record.
        std::swap(shot, other);
    }
    const platform::kit::WorldObject* object = shot->GetRootCollidable()->GetOwner();
    auto* projectile = static_cast<Projectile*>(object->GetProperty(ProjectileProperty).GetPointer());
    auto* manager = dynamic_cast<ProjectileManagerEntity*>(ProjectileFlightEntityOf(GetCollidableOwnerHandle(shot)));
    if (manager != nullptr)
        manager->QueueContact(projectile, GetCollidableOwnerHandle(other), ToVector(event.m_contactPoint->m_position),
                              ToVector(event.m_contactPoint->m_separatingNormal));
}

void ProjectileManagerEntity::QueueContact(Projectile* projectile, EntityHandle* other, const Vector& point,
                                           const Vector& normal)
{
    if (projectile == nullptr || other == projectile->m_pOwner)
        return;
    // Step jobs fill the queue and the flight step empties it, so both take this lock. The serial
    // is stored because the slot may hold another shot by then. Contacts beyond
    // ContactQueueCapacity are dropped.
    std::lock_guard<std::mutex> guard(m_contactLock);
    if (m_contactCount >= ContactQueueCapacity)
        return;
    m_contacts[m_contactCount++] = QueuedContact{projectile, projectile->m_serial, other, point, normal};
}

void ProjectileManagerEntity::DispatchQueuedContacts()
{
    // The queue is copied out under the lock and worked off without it. A std::mutex must not be
    // locked twice by one thread, so an impact may not run while it is held.
    QueuedContact contacts[ContactQueueCapacity];
    int32_t count = 0;
    {
        std::lock_guard<std::mutex> guard(m_contactLock);
        count = m_contactCount;
        std::copy(m_contacts, m_contacts + count, contacts);
        m_contactCount = 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        Projectile& projectile = *contacts[i].m_projectile;
        // If a contact was queued with serial 7 and the slot now holds serial 8, it belongs to an
        // earlier shot and is dropped. The active test drops the second contact of a shot that the
        // first one retired.
        if (!projectile.IsActive() || projectile.m_serial != contacts[i].m_serial)
            continue;
        if (projectile.m_trailEffect != 0 && projectile.m_body != nullptr)
            MoveEffect(projectile.m_trailEffect, PhysicsObject::ToMatrix(projectile.m_body->GetTransform()));
        Impact(projectile, contacts[i].m_normal, contacts[i].m_other, contacts[i].m_point);
    }
}

// Countermeasures.

void ProjectileManagerEntity::OnFireCMEffect(EntityHandle* entity, float unused, float radius)
{
    (void)unused;
    // Shots homing on this entity lose it if they are within radius. They are not retired, but fly
    // on with the velocity they have.
    Entity* target = ProjectileFlightEntityOf(entity);
    if (target == nullptr)
        return;
    const Vector centre = WorldPosition(*target);
    for (int32_t p = 0; p < m_pools.GetSize(); ++p) {
        Pool& pool = m_pools[p];
        for (int32_t i = 0; i < pool.m_count; ++i) {
            Projectile& projectile = pool.m_records[i];
            if (!projectile.IsActive() || projectile.m_target != entity)
                continue;
            // m_position of a simulated shot dates from the last flight step and the body may have
            // moved since, so the body is asked instead.
            Vector position = projectile.m_position;
            if (projectile.m_body != nullptr &&
                projectile.m_pProjectileDesc->m_simulationType == ProjectileSimulationType_Simulated)
                position = ToVector(projectile.m_body->GetPosition());
            // Comparing squares saves a square root. With radius 10, a shot exactly 10 away
            // compares 100 with 100 and loses its target too.
            if (Vector::Subtract(position, centre).LengthSquared() <= radius * radius)
                projectile.m_target = nullptr;
        }
    }
}
