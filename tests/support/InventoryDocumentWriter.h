#pragma once

#include "core/EntityID.h"
#include "support/DocumentWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class DatabaseWriter;
class SceneWriter;

// Fields of the inventory's documents: projectile types, the common and kind fields of item
// records, and the inventory record's weapon sets, items and credits.
namespace inventory_documents {

using NodeId = DocumentWriter::NodeId;

constexpr const char* ItemTypeName = "JX.Data.Level.InventoryItemEntityData";
constexpr const char* FlightEngineTypeName = "JX.Data.Level.FlightEngineInventoryItemEntityData";
constexpr const char* ShieldTypeName = "JX.Data.Level.ShieldInventoryItemEntityData";
constexpr const char* WeaponTypeName = "JX.Data.Level.WeaponInventoryItemEntityData";
constexpr const char* DroidTypeName = "JX.Data.Level.DroidInventoryItemEntityData";
constexpr const char* InventoryTypeName = "JX.Data.Level.InventoryEntityData";
constexpr const char* ProjectileObjectType = "JX.Data.Level.ProjectileType";
constexpr const char* SoundObjectType = "JX.Data.Level.SoundEmitterData";

// The usual fields of a shot; the reader's defaults stand for the rest.
struct ProjectileSpec
{
    std::string name;
    std::string simulation = "Linear";
    int32_t instances = 8;
    float damage = 10.0f;
    float muzzleVelocity = 500.0f;
    float range = 1000.0f;
    float lifetime = 2.0f;
    float cost = 1.0f;
    float rateOfFire = 0.1f;
    std::string aoe = "None";
    float aoeDamage = 0.0f;
    float aoeRadius = 0.0f;
    bool tracking = false;
};

// A type object of the field name ("ProjectileType" of a weapon, the two shot types of a
// projectile manager) under parent with every field the reader takes; returns it.
NodeId AddProjectileType(DocumentWriter& doc, NodeId parent, const ProjectileSpec& spec,
                         const std::string& field = "ProjectileType");
// A sound object (emitter record fields) of the name under parent; returns it.
NodeId AddSound(DocumentWriter& doc, NodeId parent, const std::string& field, const std::string& eventName,
                float volume);

// The common item fields on the item part (the "BaseClass" object of ItemTypeName); an empty
// description is left out.
void AddItemCommon(DocumentWriter& doc, NodeId item, const std::string& displayName, const std::string& description,
                   int32_t cost);
void AddPreRequisite(DocumentWriter& doc, NodeId item, const std::string& type, const std::string& description);
// One bonus entry of an engine or droid.
void AddFlightCharacteristics(DocumentWriter& doc, NodeId kind, const std::string& name, float topSpeed,
                              float accelRate, float turnRate);
void AddRestriction(DocumentWriter& doc, NodeId weapon, const std::string& name, bool status);

struct WeaponSet
{
    std::string name;
    std::string light;
    std::string heavy;
    std::string explosive;
};

// The inventory record's fields on its part: sets, item ids, fitted ids (empty for none) and
// credits.
void AddInventoryFields(DocumentWriter& doc, NodeId inventory, const std::vector<WeaponSet>& sets,
                        const std::vector<std::string>& items, const std::string& engine, const std::string& shield,
                        const std::string& droid, int32_t credits);

} // namespace inventory_documents

// The player's inventory of the default data: "FCP_Inventory" with 1000 credits and the weapon
// sets "AttackWeapons", "AssaultWeapons" and "TurretWeapons", the five first-level weapons, one
// engine, one shield and one droid; beside it a second shield on sale.
class InventorySceneWriter {
public:
    static constexpr const char* InventoryName = "FCP_Inventory";
    static constexpr const char* SceneName = "InventoryScene";
    static constexpr int32_t Credits = 1000;
    // The shield on sale: no condition, not owned.
    static constexpr const char* ShopShieldName = "HeavyShield_Lv2";
    static constexpr int32_t ShopShieldCost = 300;
    static constexpr float ShopShieldBonus = 0.5f;

    // The entities as elements of a scene (items first, then the inventory).
    static void AddEntities(SceneWriter& scene);
    // A "Scene" asset of the name in the sector holding only those entities.
    static void Add(DatabaseWriter& database, int32_t sector);
    // The id text of the default entity of the name ("FCP_Inventory" or an item's name).
    static std::string IdOf(const std::string& name);
};
