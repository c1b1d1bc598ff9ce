/*
 * Writes inventory test records into a DocumentWriter: weapons, an engine, shields, a droid and
 * the inventory that refers to them. The functions of inventory_documents add one object or group
 * of fields under a node the caller picks. InventorySceneWriter uses them for a fixed default set,
 * where both an entity's id and the references to it come from IdOf by name, so the two agree
 * without ids being passed around.
 */
#include "support/InventoryDocumentWriter.h"

#include "support/DatabaseWriter.h"
#include "support/SceneWriter.h"

#include <cstdio>

namespace inventory_documents {

// Writes the fields without comparing them with defaults, so an untouched spec still gives a full
// record: 8 instances, 10 damage, 500 muzzle velocity. SimulationType and AOEType are enum names
// and are not checked here.
NodeId AddProjectileType(DocumentWriter& doc, NodeId parent, const ProjectileSpec& spec, const std::string& field)
{
    const NodeId type = doc.AddObject(parent, field, ProjectileObjectType);
    doc.AddString(type, "Name", spec.name);
    doc.AddInt32(type, "NumInstances", spec.instances);
    doc.AddEnum(type, "SimulationType", spec.simulation);
    doc.AddSingle(type, "BaseDamage", spec.damage);
    doc.AddSingle(type, "BaseMuzzleVelocity", spec.muzzleVelocity);
    doc.AddSingle(type, "MaxTravelDistance", spec.range);
    doc.AddSingle(type, "MaxLifetime", spec.lifetime);
    doc.AddSingle(type, "Cost", spec.cost);
    doc.AddSingle(type, "RateOfFire", spec.rateOfFire);
    doc.AddEnum(type, "AOEType", spec.aoe);
    doc.AddSingle(type, "AOEDamage", spec.aoeDamage);
    doc.AddSingle(type, "AOERadius", spec.aoeRadius);
    doc.AddBoolean(type, "TrackingProjectile", spec.tracking);
    return type;
}

NodeId AddSound(DocumentWriter& doc, NodeId parent, const std::string& field, const std::string& eventName,
                float volume)
{
    const NodeId sound = doc.AddObject(parent, field, SoundObjectType);
    doc.AddString(sound, "DesignerEventName", eventName);
    doc.AddSingle(sound, "Volume", volume);
    return sound;
}

void AddItemCommon(DocumentWriter& doc, NodeId item, const std::string& displayName, const std::string& description,
                   int32_t cost)
{
    doc.AddString(item, "DisplayName", displayName);
    if (!description.empty())
        doc.AddString(item, "Description", description);
    doc.AddInt32(item, "Cost", cost);
}

void AddPreRequisite(DocumentWriter& doc, NodeId item, const std::string& type, const std::string& description)
{
    const NodeId condition =
        doc.AddObject(item, "InventoryItemPreRequisite", "JX.Data.Level.InventoryItemPreRequisite");
    doc.AddEnum(condition, "PreRequisite", type);
    doc.AddString(condition, "Description", description);
}

void AddFlightCharacteristics(DocumentWriter& doc, NodeId kind, const std::string& name, float topSpeed,
                              float accelRate, float turnRate)
{
    const NodeId entry = doc.AddObject(kind, "FlightCharacteristics", "JX.Data.Level.FlightCharacteristics");
    doc.AddString(entry, "CharacteristicsName", name);
    doc.AddSingle(entry, "TopSpeed", topSpeed);
    doc.AddSingle(entry, "AccelRate", accelRate);
    // One rate serves for the three axes: 1.5 is written as the vector 1.5, 1.5, 1.5.
    doc.AddVector3(entry, "TurnRate", turnRate, turnRate, turnRate);
}

void AddRestriction(DocumentWriter& doc, NodeId weapon, const std::string& name, bool status)
{
    const NodeId restriction = doc.AddObject(weapon, "WeaponSlotRestriction", "JX.Data.Level.WeaponSlotRestriction");
    doc.AddString(restriction, "RestrictionName", name);
    doc.AddBoolean(restriction, "Status", status);
}

// An empty set slot or fitted id leaves its field out rather than writing an empty id, whereas the
// item list is created even when items is empty. Fitted ids are not checked against the items, so
// a test can fit something the list does not hold.
void AddInventoryFields(DocumentWriter& doc, NodeId inventory, const std::vector<WeaponSet>& sets,
                        const std::vector<std::string>& items, const std::string& engine, const std::string& shield,
                        const std::string& droid, int32_t credits)
{
    for (const WeaponSet& set : sets) {
        const NodeId node = doc.AddObject(inventory, "CurrentWeaponSet", "JX.Data.Level.WeaponSet");
        doc.AddString(node, "SetName", set.name);
        if (!set.light.empty())
            doc.AddGuid(node, "LightShot", set.light);
        if (!set.heavy.empty())
            doc.AddGuid(node, "HeavyShot", set.heavy);
        if (!set.explosive.empty())
            doc.AddGuid(node, "ExplosiveShot", set.explosive);
    }
    const NodeId list = doc.AddEnumerable(inventory, "InventoryItemEntities");
    // The id is the value of the Guid element itself, hence SetString on the new node instead of
    // AddGuid with a field name.
    for (const std::string& item : items)
        doc.SetString(doc.AddObject(list, "Element", "System.Guid"), item);
    if (!engine.empty())
        doc.AddGuid(inventory, "CurrentFlightEngineEntity", engine);
    if (!shield.empty())
        doc.AddGuid(inventory, "CurrentShieldEntity", shield);
    if (!droid.empty())
        doc.AddGuid(inventory, "CurrentDroidEntity", droid);
    doc.AddInt32(inventory, "Credits", credits);
}

} // namespace inventory_documents

namespace {

using namespace inventory_documents;

// One row of the default weapon table. The name is both the entity's name and the key that IdOf
// looks up; shot is written as ShotType.
struct DefaultWeapon
{
    const char* name;
    const char* displayName;
    const char* shot;
    ProjectileSpec projectile;
};

// Specs start from the ProjectileSpec defaults and set what differs, so changing a default there
// changes weapons here. The chain gun sets its name and a rate of 0.08 and keeps 8 instances and
// 10 damage. AddEntities writes the weapons in row order.
std::vector<DefaultWeapon> DefaultWeapons()
{
    ProjectileSpec chainGun;
    chainGun.name = "ChainGun";
    chainGun.rateOfFire = 0.08f;
    ProjectileSpec heatSeeker;
    heatSeeker.name = "HeatSeekingMissile";
    heatSeeker.damage = 40.0f;
    heatSeeker.muzzleVelocity = 200.0f;
    heatSeeker.cost = 10.0f;
    heatSeeker.rateOfFire = 0.5f;
    heatSeeker.tracking = true;
    ProjectileSpec railGun;
    railGun.name = "RailGun";
    // The two Hitscan weapons lower instances from 8 to 1; their muzzle velocity, range and
    // lifetime keep the defaults and are still written.
    railGun.simulation = "Hitscan";
    railGun.instances = 1;
    railGun.damage = 60.0f;
    railGun.cost = 15.0f;
    railGun.rateOfFire = 1.0f;
    ProjectileSpec howitzer;
    howitzer.name = "HowitzerBeam";
    howitzer.simulation = "Hitscan";
    howitzer.instances = 1;
    howitzer.damage = 25.0f;
    howitzer.cost = 5.0f;
    howitzer.rateOfFire = 0.25f;
    ProjectileSpec emp;
    emp.name = "EMPMissile";
    emp.damage = 5.0f;
    emp.muzzleVelocity = 250.0f;
    emp.cost = 20.0f;
    emp.rateOfFire = 1.0f;
    emp.aoe = "EMP";
    emp.aoeRadius = 30.0f;
    return {
        {"ChainGun_Lv1", "Chain Gun", "LightShot", chainGun},
        {"HeatSeekingMissile_Lv1", "Heat-Seeking Missile", "HeavyShot", heatSeeker},
        {"RailGun_Lv1", "Rail Gun", "HeavyShot", railGun},
        {"HowitzerBeam_Lv1", "Howitzer Beam", "LightShot", howitzer},
        {"EMPMissile_Lv1", "EMP Missile", "HeavyShot", emp},
    };
}

// An entity and the references to it match as long as both use the same name. For a name that IdOf
// does not list, the id is set from an empty text.
SceneWriter::EntityFields Fields(const std::string& name)
{
    SceneWriter::EntityFields fields;
    fields.id.SetFromString(InventorySceneWriter::IdOf(name).c_str());
    fields.name = name;
    fields.lookup = 1;
    return fields;
}

// A kind element with its common part; returns the kind node.
NodeId AddItem(SceneWriter& scene, const char* typeName, const std::string& name, const std::string& displayName,
               const std::string& description, int32_t cost)
{
    DocumentWriter& doc = scene.GetDocument();
    const NodeId kind = scene.AddElement(typeName, Fields(name));
    // The common fields go on a nested BaseClass object, while fields of the kind, such as
    // ShieldBonus, belong on the kind node that is returned.
    AddItemCommon(doc, doc.AddObject(kind, "BaseClass", ItemTypeName), displayName, description, cost);
    return kind;
}

} // namespace

// The position in the table makes the id: FCP_Inventory at 0 gives
// 00000001-1a7e-4c00-9000-000000000001, RailGun_Lv1 at 3 starts with 00000004 and HeavyShield_Lv2
// at 9 with 0000000a. Inserting a name in the middle shifts the ids after it, so new names belong
// at the end. The match is exact, and an unlisted name gives an empty string.
std::string InventorySceneWriter::IdOf(const std::string& name)
{
    const char* const names[] = {InventoryName,      "ChainGun_Lv1",   "HeatSeekingMissile_Lv1", "RailGun_Lv1",
                                 "HowitzerBeam_Lv1", "EMPMissile_Lv1", "StandardEngine_Lv1",     "StandardShield_Lv1",
                                 "RepairDroid_Lv1",  ShopShieldName};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
        if (name == names[i]) {
            char text[EntityID::TextSize];
            std::snprintf(text, sizeof(text), "%08x-1a7e-4c00-9000-000000000001", static_cast<unsigned>(i + 1));
            return text;
        }
    }
    return std::string();
}

// The inventory can refer to items in whatever order they are written, since IdOf works from the
// names alone.
void InventorySceneWriter::AddEntities(SceneWriter& scene)
{
    DocumentWriter& doc = scene.GetDocument();
    for (const DefaultWeapon& weapon : DefaultWeapons()) {
        const NodeId kind = AddItem(scene, WeaponTypeName, weapon.name, weapon.displayName, "", 0);
        AddProjectileType(doc, kind, weapon.projectile);
        doc.AddEnum(kind, "ShotType", weapon.shot);
    }
    const NodeId engine =
        AddItem(scene, FlightEngineTypeName, "StandardEngine_Lv1", "Standard Engine", "The stock flight engine.", 0);
    AddFlightCharacteristics(doc, engine, "FlightCharacterTuning", 0.0f, 0.0f, 0.0f);
    const NodeId shield =
        AddItem(scene, ShieldTypeName, "StandardShield_Lv1", "Standard Shield", "The stock shield.", 0);
    doc.AddSingle(shield, "ShieldBonus", 0.0f);
    const NodeId droid = AddItem(scene, DroidTypeName, "RepairDroid_Lv1", "Repair Droid", "Mends the hull.", 0);
    doc.AddString(droid, "SpecialAbility", "Repair");
    doc.AddString(droid, "SpecialAbilityDescription", "Restores part of the hull.");
    // On sale in the shop, owned by nobody at the start.
    const NodeId shopShield =
        AddItem(scene, ShieldTypeName, ShopShieldName, "Heavy Shield", "Takes more punishment.", ShopShieldCost);
    doc.AddSingle(shopShield, "ShieldBonus", ShopShieldBonus);

    const NodeId inventory = scene.AddElement(InventoryTypeName, Fields(InventoryName));
    // The explosive slot is empty in these sets, so ExplosiveShot is not written. A weapon may
    // serve several sets, as the chain gun does here.
    const std::vector<WeaponSet> sets = {
        {"AttackWeapons", IdOf("ChainGun_Lv1"), IdOf("HeatSeekingMissile_Lv1"), ""},
        {"AssaultWeapons", IdOf("ChainGun_Lv1"), IdOf("RailGun_Lv1"), ""},
        {"TurretWeapons", IdOf("HowitzerBeam_Lv1"), IdOf("EMPMissile_Lv1"), ""},
    };
    // HeavyShield_Lv2 is missing from this list, which is what leaves it unowned although its
    // record is in the scene. The fitted engine, shield and droid are listed.
    const std::vector<std::string> items = {
        IdOf("ChainGun_Lv1"),   IdOf("HeatSeekingMissile_Lv1"), IdOf("RailGun_Lv1"),        IdOf("HowitzerBeam_Lv1"),
        IdOf("EMPMissile_Lv1"), IdOf("StandardEngine_Lv1"),     IdOf("StandardShield_Lv1"), IdOf("RepairDroid_Lv1"),
    };
    AddInventoryFields(doc, inventory, sets, items, IdOf("StandardEngine_Lv1"), IdOf("StandardShield_Lv1"),
                       IdOf("RepairDroid_Lv1"), Credits);
}

// Builds a fresh scene on each call. To put these entities beside others in one scene, call
// AddEntities on that scene's writer instead.
void InventorySceneWriter::Add(DatabaseWriter& database, int32_t sector)
{
    SceneWriter scene;
    AddEntities(scene);
    scene.AddToDatabase(database, sector, SceneName);
}
