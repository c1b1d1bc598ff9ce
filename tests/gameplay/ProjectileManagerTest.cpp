/*
 * Exercises the projectile manager from loading its types to firing, recycling and querying them,
 * through the shared ProjectileTest fixture. The tests build a manager from type descriptors, fire
 * through FireProjectile (one muzzle matrix) or FireWeapon (a shooter's attachments), then inspect
 * the pool's records, the effect list and the recorded sounds. A pool keeps its shots in m_order,
 * newest first, and many checks rely on that order. ProjectileInventoryTest adds a shooter whose
 * inventory weapon stands in for the manager's own type. The sound recorder and the global effect
 * list outlive a single call, so tests copy handles or counts before the call under test.
 */
#include "tests/gameplay/ProjectileTestSupport.h"

#include "engine/events/LuaEventArgs.h"
#include "gameplay/ModelEffectBoneSource.h"
#include "platform/physics/Body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace inventory_documents;

// Serves both as an entity placement and as a muzzle position. The w of 1 marks a point;
// velocities in these tests carry a w of 0.
const Vector ProjectileManagerOrigin(0.0f, 0.0f, 0.0f, 1.0f);

// Index 0 belongs to the light type and index 1 to the heavy one, whatever the document holds.
// With no heavy type the list still has two entries and the second has no name, so code that
// indexes by kind stays valid.
TEST_F(ProjectileTest, TheRecordReadsTheLightThenTheHeavyType)
{
    struct Case
    {
        bool heavy;
        const char* heavyName;
    };
    for (const Case& c : {Case{true, "Missile"}, Case{false, ""}}) {
        SCOPED_TRACE(c.heavy);
        std::unique_ptr<EntityData> data =
            ReadRecord("Weapons", {ProjectileManagerEntityData::TypeName, "JX.Data.Level.EntityData"},
                       "00000037-0000-0000-0000-00000000a001", ProjectileManagerOrigin,
                       [&](DocumentWriter& doc, const Parts& parts) {
                           ProjectileSpec heavy;
                           heavy.name = "Missile";
                           heavy.simulation = "Simulated";
                           // The heavy type is written before the light one on purpose of the
                           // check: "Gun" must still land at index 0, which shows that the field
                           // name and not the document order picks the index.
                           if (c.heavy)
                               AddProjectileType(doc, parts[0], heavy, "HeavyShotProjectileType");
                           ProjectileSpec light;
                           light.name = "Gun";
                           AddProjectileType(doc, parts[0], light, "LightShotProjectileType");
                       });
        auto* record = dynamic_cast<ProjectileManagerEntityData*>(data.get());
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->m_types.GetSize(), 2) << "a missing type keeps its index";
        EXPECT_STREQ(record->m_types[0].m_Name, "Gun");
        EXPECT_STREQ(record->m_types[1].m_Name, c.heavyName);
    }
}

// The slot count comes from the requested instances and the simulation type: 0 and -4 are raised
// to 1, 3 stays 3, 5000 is cut to 1024, and a hitscan type gets one slot even when it asks for 8.
// Bodies are made together with the slots, except for hitscan.
TEST_F(ProjectileTest, PoolsAreSizedOnceWithOneBodyPerSlot)
{
    struct Case
    {
        ProjectileSimulationType simulation;
        int32_t instances;
        int32_t slots;
        bool bodies;
        // Compared with the whole captured stderr text, so an empty entry demands that building
        // the pool prints nothing.
        const char* warning;
    };
    const Case cases[] = {
        {ProjectileSimulationType_Linear, 0, 1, true, ""},
        {ProjectileSimulationType_Linear, -4, 1, true, ""},
        {ProjectileSimulationType_Linear, 3, 3, true, ""},
        {ProjectileSimulationType_Hitscan, 8, 1, false, ""},
        {ProjectileSimulationType_Simulated, 2, 2, true, ""},
        {ProjectileSimulationType_Linear, 5000, 1024, true,
         "ProjectileManagerEntity Pools: type Gun asks for 5000 instances; 1024 are built\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instances);
        ProjectileTypeDesc type = LinearType("Gun", c.instances);
        type.m_simulationType = c.simulation;
        // The capture spans only AddManager. It has to be closed by GetCapturedStderr before the
        // next pass opens another, as only one stderr capture can run at a time.
        testing::internal::CaptureStderr();
        ProjectileManagerEntity* manager = AddManager("Pools", {type});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        const ProjectileManagerEntity::Pool* pool = manager->GetPool(0);
        ASSERT_NE(pool, nullptr);
        ASSERT_EQ(pool->m_count, c.slots);
        // The clamped count is written back to the manager's copy of the type, so a request for
        // 5000 reads as 1024 afterwards and agrees with the pool.
        EXPECT_EQ(manager->GetType(0)->m_numInstances, c.slots);
        for (int32_t i = 0; i < pool->m_count; ++i) {
            const Projectile& slot = pool->m_records[i];
            EXPECT_FALSE(slot.IsActive());
            // A slot owns a resolvable token before it has ever been fired, so the token
            // identifies the slot and not a particular shot.
            EXPECT_EQ(ObjectTokenTable::Instance().Resolve(slot.GetToken(), ObjectType::Projectile), &slot);
            ASSERT_EQ(slot.m_body != nullptr, c.bodies);
            // A slot without a body already points at the manager's type while idle. The continue
            // keeps the body checks below from dereferencing null.
            if (slot.m_body == nullptr) {
                EXPECT_EQ(slot.m_pProjectileDesc, manager->GetType(0));
                continue;
            }
            EXPECT_EQ(slot.m_body->GetWorld(), nullptr) << "bodies enter the world when fired";
            EXPECT_EQ(slot.m_body->GetCollisionFilterInfo(), 13u);
            // Only Simulated shots are moved by the physics solver; Linear ones are keyframed,
            // meaning their motion is driven from outside it.
            EXPECT_EQ(slot.m_body->GetMotionType(),
                      c.simulation == ProjectileSimulationType_Simulated ? platform::kit::MotionType::Dynamic
                                                                         : platform::kit::MotionType::Keyframed);
            EXPECT_EQ(slot.m_body->GetQualityType(), platform::kit::CollidableQualityType::Critical);
            EXPECT_EQ(slot.m_body->GetMaxLinearVelocity(), 2000.0f);
            // Properties 6000 and 6002 lead from a body back to the manager's handle and to its
            // slot. The second is the slot's raw address, so records must stay where they are for
            // as long as their bodies exist.
            EXPECT_EQ(slot.m_body->GetProperty(6000).GetPointer(), HandleOf(manager));
            EXPECT_EQ(slot.m_body->GetProperty(6002).GetPointer(), &slot);
        }
        // Copied out before the manager is removed, because the pool is reached through that
        // manager. Afterwards the token must resolve to null instead of to a slot that is gone.
        const uint32_t token = pool->m_records[0].GetToken();
        RemoveEntity(manager);
        EXPECT_EQ(ObjectTokenTable::Instance().Resolve(token, ObjectType::Projectile), nullptr);
    }
}

// The argument buffer holds the 4-byte token, not a pointer, and GetProjectile turns it back into
// the slot on reading. The slot here was never fired, so idle slots make the trip too. BeginRead
// comes between writing and reading.
TEST_F(ProjectileTest, AProjectileTravelsInEventArgumentsAsItsToken)
{
    ProjectileManagerEntity* manager = AddManager("Weapons", {LinearType("Gun")});
    Projectile* slot = manager->GetPool(0)->m_order[0];
    LuaEventArgs args;
    args.AddProjectile(slot->GetToken());
    EXPECT_EQ(args.GetArgsSize(), 4u);
    args.BeginRead();
    EXPECT_EQ(args.GetProjectile(), slot);
}

// Three slots are filled and a fourth shot is fired. The fourth must take over the slot fired
// first, and what that slot was running has to end before the new shot attaches its own trail, or
// the old sound and effects would be left without an owner.
TEST_F(ProjectileTest, AFullPoolRecyclesTheOldestShotAndEndsItsEffectsAndSound)
{
    ProjectileTypeDesc type = LinearType("Gun", 3);
    type.m_trail = true;
    type.m_trailSound.m_soundAsset = &m_sounds.trail;
    type.m_trailEffectsAsset = EmptySystem();
    ProjectileManagerEntity* manager = AddManager("Weapons", {type});
    const Matrix muzzle = MuzzleAt(ProjectileManagerOrigin);
    std::vector<const Projectile*> fired;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(manager->FireProjectile("gun", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f)) << i;
        fired.push_back(Newest(manager, 0));
    }
    EXPECT_EQ(Flying(manager, 0).size(), 3u);
    // This refers to the slot, which the fourth shot overwrites. The ribbon, trail and sound ids
    // are therefore copied into locals now; read later, they would be those of the new shot.
    const Projectile& oldest = *fired[0];
    const int32_t ribbon = oldest.m_ribbon;
    const int32_t trail = oldest.m_trailEffect;
    const uint32_t sound = oldest.m_trailSound;
    ASSERT_NE(ribbon, 0);
    ASSERT_NE(trail, 0);
    ASSERT_TRUE(m_sound.IsPlaying(sound));

    // The result is false although a shot does leave, as the next check shows. A false return
    // therefore doesn't prove that nothing was fired.
    EXPECT_FALSE(manager->FireProjectile("Gun", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f));
    EXPECT_EQ(Newest(manager, 0), &oldest) << "the one fired first is reused";
    // Firing A, B, C leaves the order C, B, A. Reusing A moves it to the front and shifts the
    // others back by one: A, C, B, so index 1 is the third shot and index 2 the second.
    EXPECT_EQ(manager->GetPool(0)->m_order[1], fired[2]);
    EXPECT_EQ(manager->GetPool(0)->m_order[2], fired[1]);
    EXPECT_FALSE(m_sound.IsPlaying(sound));
    for (int32_t effect : {ribbon, trail}) {
        Effect* live = EffectList::Instance().Find(effect);
        ASSERT_NE(live, nullptr);
        // Both effects must still be in the list. An ordinary effect has to be finished by now,
        // while a TrailEffect is accepted in either state.
        EXPECT_TRUE(live->IsFinished() || dynamic_cast<TrailEffect*>(live) != nullptr);
    }
    EXPECT_NE(oldest.m_ribbon, ribbon) << "the new shot has a ribbon of its own";
    EXPECT_NE(oldest.m_trailSound, sound);
    EXPECT_FALSE(manager->FireProjectile("Nothing", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f));
}

// The target handle is stored only from a lock of 1.0 upwards: 0.0 and 0.99 leave it null, 1.0 and
// 1.5 keep it. The shot is fired in each case; a partial lock costs the homing, not the shot.
TEST_F(ProjectileTest, OnlyAFullLockKeepsTheHomingTarget)
{
    ProjectileManagerEntity* manager = AddManager("Weapons", {LinearType("Gun")});
    ModelEntity* hull = AddHull("Hull", Vector(0.0f, 0.0f, 100.0f, 1.0f));
    const Matrix muzzle = MuzzleAt(ProjectileManagerOrigin);
    for (float lock : {0.0f, 0.99f, 1.0f, 1.5f}) {
        SCOPED_TRACE(lock);
        manager->FireProjectile("Gun", &muzzle, 0, nullptr, nullptr, HandleOf(hull), lock);
        EXPECT_EQ(Newest(manager, 0)->m_target, lock >= 1.0f ? HandleOf(hull) : nullptr);
    }
}

// Checks what a launch copies into the slot: position from the muzzle matrix, velocity along its
// direction, damage and cost from the type when there is no shooter to adjust them. The body
// enters the physics world at this point.
TEST_F(ProjectileTest, ShotsTakeTheMuzzleAndTheShootersSpeed)
{
    ProjectileTypeDesc type = LinearType("Gun");
    type.m_fireSound.m_soundAsset = &m_sounds.fire;
    type.m_fireEffectsAsset = EmptySystem();
    ProjectileManagerEntity* manager = AddManager("Weapons", {type});
    // The direction vector has length 2, yet the velocity checked below is 300, the type's muzzle
    // speed. The length of the direction must not scale the speed to 600.
    const Matrix muzzle = MuzzleAt(Vector(1.0f, 2.0f, 3.0f, 1.0f), Vector(0.0f, 0.0f, 2.0f, 0.0f));
    // The third argument is the fire sound flag: 1 plays the sound at the muzzle, while the second
    // shot below passes 0 and leaves the play count at 1.
    ASSERT_TRUE(manager->FireProjectile("Gun", &muzzle, 1, nullptr, nullptr, nullptr, 0.0f));
    const Projectile* shot = Newest(manager, 0);
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(shot->m_velocity, Vector(0.0f, 0.0f, 300.0f, 0.0f), 1e-3f));
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(shot->m_position, Vector(1.0f, 2.0f, 3.0f, 1.0f), 1e-5f));
    EXPECT_NE(shot->m_fireEffect, 0);
    EXPECT_EQ(shot->m_adjustedDamage, 10.0f);
    EXPECT_EQ(shot->m_adjustedCost, 1.0f);
    ASSERT_NE(shot->m_body, nullptr);
    EXPECT_NE(shot->m_body->GetWorld(), nullptr);
    ASSERT_EQ(m_sound.CountPlays(&m_sounds.fire), 1);
    EXPECT_TRUE(Vector::IsApproximatelyEqualTo(m_sound.m_played[0].position, Vector(1.0f, 2.0f, 3.0f, 1.0f), 1e-5f));
    manager->FireProjectile("Gun", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f);
    EXPECT_EQ(m_sound.CountPlays(&m_sounds.fire), 1) << "the flag off plays no fire sound";
}

// An infinite muzzle speed would put non-finite values into the physics body, so the shot is
// refused and no slot may be left active. A null muzzle matrix also has to come back as false.
TEST_F(ProjectileTest, ANonFiniteShotFiresNothing)
{
    ProjectileTypeDesc type = LinearType("Gun");
    type.m_muzzleVelocity = std::numeric_limits<float>::infinity();
    ProjectileManagerEntity* manager = AddManager("Weapons", {type});
    const Matrix muzzle = MuzzleAt(ProjectileManagerOrigin);
    EXPECT_FALSE(manager->FireProjectile("Gun", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f));
    EXPECT_TRUE(Flying(manager, 0).empty());
    EXPECT_FALSE(manager->FireProjectile("Gun", nullptr, 0, nullptr, nullptr, nullptr, 0.0f));
}

// FireWeapon launches one shot per attachment and returns how many left. Only the first of them
// gets the homing target and the fire sound, so three muzzles give one homing shot and one sound,
// while the owner is set on all three.
TEST_F(ProjectileTest, FireWeaponFiresFromEveryMuzzleWithTheTargetAndSoundOnTheFirst)
{
    // Eight slots leave room for the three shots and the later multi-target one, so recycling
    // can't disturb the order checked here.
    ProjectileTypeDesc type = LinearType("Gun", 8);
    type.m_fireSound.m_soundAsset = &m_sounds.fire;
    type.m_numBoneAttachments = 3;
    for (int32_t i = 0; i < 3; ++i)
        StringCopy(type.m_boneAttachments[i].m_boneName, "Muzzle", ProjectileTypeBoneAttachment::BoneNameSize);
    ProjectileManagerEntity* manager = AddManager("Weapons", {type});
    FlightCharacterEntity* craft = AddShooter();
    ModelEntity* hull = AddHull("Hull", Vector(0.0f, 0.0f, 100.0f, 1.0f));
    ASSERT_NE(craft, nullptr);

    EXPECT_EQ(manager->FireWeapon("Gun", HandleOf(craft), 4, nullptr, HandleOf(hull), 1.0f), 3);
    const std::vector<const Projectile*> flying = Flying(manager, 0);
    ASSERT_EQ(flying.size(), 3u);
    // The list runs from newest to oldest, which puts the first shot at the last index, 2.
    EXPECT_EQ(flying[2]->m_target, HandleOf(hull)) << "the first shot";
    EXPECT_EQ(flying[1]->m_target, nullptr);
    EXPECT_EQ(flying[0]->m_target, nullptr);
    for (const Projectile* shot : flying)
        EXPECT_EQ(shot->m_pOwner, HandleOf(craft));
    EXPECT_EQ(m_sound.CountPlays(&m_sounds.fire), 1);

    // A missing shooter or an unknown type name yields a count of 0, not an error.
    EXPECT_EQ(manager->FireWeapon("Gun", nullptr, 4, nullptr, nullptr, 0.0f), 0) << "no shooter";
    EXPECT_EQ(manager->FireWeapon("Nothing", HandleOf(craft), 4, nullptr, nullptr, 0.0f), 0);
    // One target among null handles gives one shot. The call takes no lock value, and the shot
    // still keeps its target.
    EXPECT_EQ(manager->FireWeapon_MultiTarget("Gun", HandleOf(craft), nullptr, HandleOf(hull), nullptr, nullptr), 1);
    EXPECT_EQ(Newest(manager, 0)->m_target, HandleOf(hull));
}

// A craft whose model has no bones fires from its own placement, along its look axis.
TEST_F(ProjectileTest, AMuzzleBoneTheShooterLacksIsItsWorldMatrix)
{
    ProjectileTypeDesc type = LinearType("Gun", 8);
    type.m_numBoneAttachments = 1;
    StringCopy(type.m_boneAttachments[0].m_boneName, "Muzzle", ProjectileTypeBoneAttachment::BoneNameSize);
    ProjectileManagerEntity* manager = AddManager("Weapons", {type});
    FlightCharacterEntity* craft = AddShooter(Vector(3.0f, 4.0f, 5.0f, 1.0f));
    ASSERT_EQ(manager->FireWeapon("Gun", HandleOf(craft), 1, nullptr, nullptr, 0.0f), 1);
    const Projectile* shot = Newest(manager, 0);
    ASSERT_NE(shot, nullptr);
    Matrix world;
    craft->GetWorldMatrix(world);
    // Vector from the craft's position to the launch point. A positive dot product with the look
    // axis puts the launch point in front; the exact distance is deliberately left open.
    const Vector from = Vector::Subtract(shot->m_launchPosition, world.GetTranslation());
    EXPECT_GT(Vector::Dot(from, Vector::Normalize(world.GetLook())), 0.0f) << "ahead of the craft";
    // Both vectors are normalised, so a dot product of 1 means the same direction whatever the
    // muzzle speed is.
    EXPECT_NEAR(Vector::Dot(Vector::Normalize(shot->m_launchVelocity), Vector::Normalize(world.GetLook())), 1.0f,
                1e-4f);
}

// Three attachments are configured but only one shot results from the indices -1, 2 and 9. The
// return value counts the shots launched, not the attachments listed, and an unusable index is
// skipped without stopping the rest.
TEST_F(ProjectileTest, AnEmptyAttachmentSlotFiresNothingFromIt)
{
    ProjectileTypeDesc type = LinearType("Gun", 8);
    type.m_numBoneAttachments = 3;
    type.m_boneAttachments[0].m_attachmentIndex = -1;
    type.m_boneAttachments[1].m_attachmentIndex = 2;
    type.m_boneAttachments[2].m_attachmentIndex = 9;
    ProjectileManagerEntity* manager = AddManager("Weapons", {type});
    FlightCharacterEntity* craft = AddShooter();
    EXPECT_EQ(manager->FireWeapon("Gun", HandleOf(craft), 4, nullptr, nullptr, 0.0f), 1);
}

TEST_F(ProjectileTest, ABeamIsDrawnOnlyToAGivenAimPoint)
{
    ProjectileTypeDesc type = LinearType("Gun");
    type.m_beam = true;
    type.m_numBoneAttachments = 1;
    ProjectileManagerEntity* manager = AddManager("Weapons", {type});
    FlightCharacterEntity* craft = AddShooter();
    // The effect list is a shared singleton, so the test compares against a count taken after
    // setup instead of expecting an absolute number.
    const int32_t before = EffectList::Instance().GetNodesInUse();
    // Without an aim point the beam has no end to be drawn to, so the node count stays as it was.
    // The second call passes a point and adds exactly one node.
    manager->FireWeapon("Gun", HandleOf(craft), 1, nullptr, nullptr, 0.0f);
    EXPECT_EQ(EffectList::Instance().GetNodesInUse(), before);
    Vector aim(0.0f, 0.0f, 50.0f, 1.0f);
    manager->FireWeapon("Gun", HandleOf(craft), 1, &aim, nullptr, 0.0f);
    EXPECT_EQ(EffectList::Instance().GetNodesInUse(), before + 1);
}

// A flight character with an inventory: its weapon replaces the manager's type and its droid's
// bonuses adjust damage and cost.
class ProjectileInventoryTest : public ProjectileTest {
protected:
    // The inventory refers to the weapon and the droid by these ids, so they have to match the ids
    // the items are created with. They are fixed, which means ArmedCraft is meant to be called
    // once per test.
    static constexpr const char* WeaponId = "00000037-0000-0000-0000-00000000e001";
    static constexpr const char* DroidId = "00000037-0000-0000-0000-00000000e002";
    static constexpr const char* InventoryId = "00000037-0000-0000-0000-00000000e003";

    // Creates the shooter, a weapon, a droid and an inventory that names both, then attaches the
    // inventory to the shooter. The tests pass the manager's own name as setName, which ties the
    // weapon set to that manager. The simulation argument lets a test equip a weapon whose type
    // differs from that of the pool it fires through.
    FlightCharacterEntity* ArmedCraft(const std::string& setName, const std::string& simulation)
    {
        FlightCharacterEntity* craft = AddShooter();
        ProjectileSpec spec;
        spec.name = "Blaster";
        spec.simulation = simulation;
        spec.damage = 20.0f;
        spec.cost = 4.0f;
        Add<WeaponInventoryItemEntity>("Blaster", {WeaponTypeName, ItemTypeName, "JX.Data.Level.EntityData"}, WeaponId,
                                       ProjectileManagerOrigin, [&](DocumentWriter& doc, const Parts& parts) {
                                           // The parts follow the list of type names given to Add:
                                           // parts[0] takes the weapon's own fields and parts[1]
                                           // those common to items.
                                           AddItemCommon(doc, parts[1], "Blaster", "", 0);
                                           AddProjectileType(doc, parts[0], spec);
                                           // As a light shot the weapon answers for the manager's
                                           // first type, "Gun". Nothing then answers for the
                                           // second, "Missile".
                                           doc.AddEnum(parts[0], "ShotType", "LightShot");
                                       });
        Add<DroidInventoryItemEntity>("Droid", {DroidTypeName, ItemTypeName, "JX.Data.Level.EntityData"}, DroidId,
                                      ProjectileManagerOrigin, [&](DocumentWriter& doc, const Parts& parts) {
                                          AddItemCommon(doc, parts[1], "Droid", "", 0);
                                          // The energy bonus lowers the cost and the damage bonus
                                          // raises the damage: 4 * (1 - 0.25) = 3 and 20 * (1 +
                                          // 0.5) = 30.
                                          doc.AddSingle(parts[0], "EnergyBonus", 0.25f);
                                          doc.AddSingle(parts[0], "DamageBonus", 0.5f);
                                      });
        auto* inventory = Add<InventoryEntity>(
            "Inventory", {InventoryTypeName, "JX.Data.Level.EntityData"}, InventoryId, ProjectileManagerOrigin,
            [&](DocumentWriter& doc, const Parts& parts) {
                AddInventoryFields(doc, parts[0], {{setName, WeaponId, "", ""}}, {WeaponId}, "", "", DroidId, 0);
            });
        // Comes last because the handle exists only once the inventory entity has been created.
        craft->SetInventoryEntity(HandleOf(inventory));
        return craft;
    }
};

// With an armed shooter, the type name only chooses the weapon slot and the descriptor comes from
// the inventory. An empty heavy slot gives null and does not fall back to the manager's "Missile",
// so it can't be fired and its cost is 0. With no shooter, the manager's own type is used.
TEST_F(ProjectileInventoryTest, TheEquippedWeaponAndTheDroidsBonusesDecideTheShot)
{
    ProjectileManagerEntity* manager = AddManager("AttackWeapons", {LinearType("Gun"), LinearType("Missile")});
    FlightCharacterEntity* craft = ArmedCraft("AttackWeapons", "Linear");
    const ProjectileTypeDesc* desc = manager->GetProjectileDesc("Gun", HandleOf(craft));
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->m_Name, "Blaster");
    EXPECT_EQ(manager->GetProjectileDesc("Missile", HandleOf(craft)), nullptr) << "no heavy weapon equipped";
    EXPECT_EQ(manager->GetProjectileDesc("Gun", nullptr), manager->GetType(0));

    const Matrix muzzle = MuzzleAt(ProjectileManagerOrigin);
    ASSERT_TRUE(manager->FireProjectile("Gun", &muzzle, 0, HandleOf(craft), nullptr, nullptr, 0.0f));
    const Projectile* shot = Newest(manager, 0);
    // Compares addresses: the shot refers to the very descriptor the lookup returned, so that
    // descriptor has to outlive the shot.
    EXPECT_EQ(shot->m_pProjectileDesc, desc);
    EXPECT_FLOAT_EQ(shot->m_adjustedCost, 3.0f) << "75 percent of the cost";
    EXPECT_FLOAT_EQ(shot->m_adjustedDamage, 30.0f);
    EXPECT_FALSE(manager->FireProjectile("Missile", &muzzle, 0, HandleOf(craft), nullptr, nullptr, 0.0f));
    EXPECT_FLOAT_EQ(manager->GetProjectileCost("Gun", HandleOf(craft)), 3.0f);
    EXPECT_FLOAT_EQ(manager->GetProjectileDamage("Gun", HandleOf(craft)), 30.0f);
    EXPECT_EQ(manager->GetProjectileCost("Missile", HandleOf(craft)), 0.0f);
}

// A hitscan pool's slot has no physics body, and a linear shot needs one to fly. The mismatch
// comes from the inventory weapon replacing the type after the pool was built, so it has to be
// caught on firing, with the slot left idle.
TEST_F(ProjectileInventoryTest, ALinearWeaponThroughAHitscanSlotFiresNothing)
{
    ProjectileTypeDesc hitscan = LinearType("Gun");
    hitscan.m_simulationType = ProjectileSimulationType_Hitscan;
    hitscan.m_numBoneAttachments = 1;
    ProjectileManagerEntity* manager = AddManager("AttackWeapons", {hitscan});
    FlightCharacterEntity* craft = ArmedCraft("AttackWeapons", "Linear");
    const Matrix muzzle = MuzzleAt(ProjectileManagerOrigin);
    EXPECT_FALSE(manager->FireProjectile("Gun", &muzzle, 0, HandleOf(craft), nullptr, nullptr, 0.0f));
    EXPECT_FALSE(manager->GetPool(0)->m_order[0]->IsActive());
}

// The reverse mismatch: a hitscan weapon fired through a linear pool. A full pool normally
// recycles its oldest shot, but here the only slot is in flight and the hitscan shot is refused
// instead of cutting that flight short.
TEST_F(ProjectileInventoryTest, AHitscanWeaponThroughAPoolOfFlyingShotsTakesOnlyAnIdleSlot)
{
    ProjectileManagerEntity* manager = AddManager("AttackWeapons", {LinearType("Gun", 1)});
    FlightCharacterEntity* craft = ArmedCraft("AttackWeapons", "Hitscan");
    const Matrix muzzle = MuzzleAt(ProjectileManagerOrigin);
    // Fired without a shooter, so this shot uses the manager's linear type and occupies the single
    // slot.
    ASSERT_TRUE(manager->FireProjectile("Gun", &muzzle, 0, nullptr, nullptr, nullptr, 0.0f));
    const Projectile* flying = Newest(manager, 0);
    EXPECT_FALSE(manager->FireProjectile("Gun", &muzzle, 0, HandleOf(craft), nullptr, nullptr, 0.0f));
    EXPECT_TRUE(flying->IsActive());
    EXPECT_EQ(flying->m_pProjectileDesc, manager->GetType(0)) << "the flying shot keeps its type";
}

// Each query looks the type up by name and returns one value, or a fixed fallback for an unknown
// name: zero or false, except the target filter, which gives 15. A hitscan type reports a muzzle
// speed of -1, so callers can tell it from an unknown type's 0.
TEST_F(ProjectileTest, QueriesAnswerForTheTypeOrTheirNoneValue)
{
    ProjectileTypeDesc gun = LinearType("Gun");
    gun.m_costOnCharge = 6.0f;
    gun.m_fAOEDamage = 3.0f;
    gun.m_PoisonDamage = 2.0f;
    gun.m_rateOfFire = 0.25f;
    gun.m_buttonChargeTime = 1.5f;
    gun.m_bBonePerTarget = 1;
    gun.m_targetFilter = ProjectileTargetFilter_Air;
    ProjectileTypeDesc ray = LinearType("Ray");
    ray.m_simulationType = ProjectileSimulationType_Hitscan;
    ray.m_targetFilter = ProjectileTargetFilter_Ground;
    ProjectileManagerEntity* manager = AddManager("Weapons", {gun, ray});
    struct Case
    {
        const char* name;
        // The rows below are filled by position, so reordering these fields would shift the
        // expected numbers without a compile error.
        float speed, range, cost, costOnCharge, damage, aoe, poison, rate, charge;
        bool multi;
        int32_t filter;
    };
    const Case cases[] = {
        {"gun", 300.0f, 1000.0f, 1.0f, 6.0f, 10.0f, 3.0f, 2.0f, 0.25f, 1.5f, true, 2},
        {"Ray", -1.0f, 1000.0f, 1.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.1f, 0.0f, false, 1},
        {"None", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager->GetProjectileMuzzleSpeed(c.name, nullptr), c.speed);
        EXPECT_EQ(manager->GetProjectileMaxTravelDistance(c.name, nullptr), c.range);
        EXPECT_EQ(manager->GetProjectileCost(c.name, nullptr), c.cost);
        EXPECT_EQ(manager->GetProjectileCostOnCharge(c.name, nullptr), c.costOnCharge);
        EXPECT_EQ(manager->GetProjectileDamage(c.name, nullptr), c.damage);
        EXPECT_EQ(manager->GetProjectileAOEDamage(c.name, nullptr), c.aoe);
        EXPECT_EQ(manager->GetProjectilePoisonDamage(c.name, nullptr), c.poison);
        // Compared with a small tolerance, unlike the exact comparisons around it.
        EXPECT_FLOAT_EQ(manager->GetProjectileRateOfFire(c.name, nullptr), c.rate);
        EXPECT_EQ(manager->GetProjectileButtonChargeTime(c.name, nullptr), c.charge);
        EXPECT_EQ(manager->IsProjectileMultiTarget(c.name, nullptr), c.multi);
        EXPECT_EQ(manager->GetProjectileTargetFilterType(c.name, nullptr), c.filter);
    }
    EXPECT_EQ(manager->GetProjectileTypeIndex("RAY"), 1);
    // A null name is accepted and reported as not found.
    EXPECT_EQ(manager->GetProjectileTypeIndex(nullptr), -1);
}

// "ray" and "Ray" differ only in case, so index 1 answers for both and index 2 can't be reached by
// name. The whole name has to match: the prefix "Ra" and the longer "Rays" both give -1.
TEST_F(ProjectileTest, TypeNamesMatchWithoutCaseAndTheFirstMatchWins)
{
    ProjectileManagerEntity* manager =
        AddManager("Weapons", {LinearType("Gun"), LinearType("ray"), LinearType("Ray"), LinearType("Rail")});
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {
        {"Gun", 0}, {"gUN", 0}, {"Ray", 1}, {"RAY", 1}, {"ray", 1}, {"rail", 3}, {"Ra", -1}, {"Rays", -1}, {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(manager->GetProjectileTypeIndex(c.name), c.index) << c.name;
}

// Every start appends to lists held by the manager, so two starts give two sounds and two effects,
// and one stop ends and clears them all. The lists are shared between types, which the second half
// shows by mixing "Quiet" and "Gun".
TEST_F(ProjectileTest, ChargeEffectsCollectUntilStopped)
{
    ProjectileTypeDesc type = LinearType("Gun");
    type.m_numBoneAttachments = 1;
    type.m_chargeSound.m_soundAsset = &m_sounds.charge;
    type.m_chargeEffectAsset = EmptySystem();
    type.m_chargeDoneSound.m_soundAsset = &m_sounds.chargeDone;
    type.m_chargeDoneEffectAsset = EmptySystem();
    type.m_fireOngoingSound.m_soundAsset = &m_sounds.ongoing;
    // Copied after the fields above are set, so "Quiet" keeps the same charge sound and effects
    // and differs only in its name and the sounds cleared below.
    ProjectileTypeDesc quiet = type;
    StringCopy(quiet.m_Name, "Quiet", sizeof(quiet.m_Name));
    quiet.m_chargeDoneSound.m_soundAsset = nullptr;
    quiet.m_fireOngoingKOSound.m_soundAsset = nullptr;
    ProjectileManagerEntity* manager = AddManager("Weapons", {type, quiet});
    FlightCharacterEntity* craft = AddShooter();

    manager->StartChargeEffects("Gun", HandleOf(craft));
    manager->StartChargeEffects("Gun", HandleOf(craft));
    ASSERT_EQ(manager->GetChargeSounds().GetSize(), 2);
    ASSERT_EQ(manager->GetChargeEffects().GetSize(), 2);
    // The handles are saved first because stopping empties the lists, and the loop below still has
    // to look each one up.
    const uint32_t sounds[] = {manager->GetChargeSounds()[0], manager->GetChargeSounds()[1]};
    const int32_t effects[] = {manager->GetChargeEffects()[0], manager->GetChargeEffects()[1]};
    manager->StopChargeEffects("Gun", HandleOf(craft));
    EXPECT_EQ(manager->GetChargeSounds().GetSize(), 0);
    EXPECT_EQ(manager->GetChargeEffects().GetSize(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(m_sound.IsPlaying(sounds[i]));
        Effect* effect = EffectList::Instance().Find(effects[i]);
        EXPECT_TRUE(effect == nullptr || effect->IsFinished());
    }

    manager->StartChargeEffects("Quiet", HandleOf(craft));
    const uint32_t charge = manager->GetChargeSounds()[0];
    manager->StartChargeDoneEffects("Quiet", HandleOf(craft));
    EXPECT_TRUE(m_sound.IsPlaying(charge)) << "no charge-done sound: the charge sound plays on";
    // Gun has a charge-done sound, so starting it silences the running charge sound, even though
    // that one was started for "Quiet".
    manager->StartChargeDoneEffects("Gun", HandleOf(craft));
    EXPECT_FALSE(m_sound.IsPlaying(charge));
    EXPECT_EQ(manager->GetChargeSounds().GetSize(), 1) << "the list keeps its entries";
    // Only Gun's call added an entry; the earlier one for "Quiet" had no sound to record.
    EXPECT_EQ(manager->GetChargeDoneSounds().GetSize(), 1);
    // Stopping needs neither a type name nor a shooter: with both null, the charge-done lists are
    // emptied as well.
    manager->StopChargeEffects(nullptr, nullptr);
    EXPECT_EQ(manager->GetChargeDoneSounds().GetSize(), 0);
    EXPECT_EQ(manager->GetChargeDoneEffects().GetSize(), 0);

    // A sound that starts returns a non-zero handle. A type without a key-off sound returns 0,
    // which therefore means that nothing is playing.
    EXPECT_NE(manager->PlayOngoingFireSound("Gun", HandleOf(craft)), 0u);
    EXPECT_EQ(manager->PlayOngoingFireKeyOffSound("Quiet", HandleOf(craft)), 0u);
}

// For an entity without a skeleton the bone lookup answers NoSkeleton, a result of its own that
// lets the caller choose another placement. The lookup by index takes the -1 of a failed name
// search and simply returns false, so the two can be chained without a check in between.
TEST_F(ProjectileTest, TrackedEffectsFollowEntitiesWithoutTheBoneByTheirWorldMatrix)
{
    FlightCharacterEntity* craft = AddShooter();
    ModelEntity* hull = AddHull("Hull", ProjectileManagerOrigin, 1, false);
    ModelEffectBoneSource& bones = ModelEffectBoneSource::Instance();
    Matrix out = Matrix::Identity;
    EXPECT_EQ(bones.GetBoneMatrix(*craft, "Muzzle", out), EffectBoneSource::Result::NoSkeleton);
    EXPECT_EQ(bones.GetBoneMatrix(*hull, "Muzzle", out), EffectBoneSource::Result::NoSkeleton);
    EXPECT_EQ(bones.FindBoneIndex(*hull, "Muzzle"), -1);
    EXPECT_FALSE(bones.GetBoneMatrixByIndex(*hull, -1, out));
}

} // namespace
