#include "support/GameDatabaseWriter.h"

#include "support/DatabaseWriter.h"
#include "support/DefaultSceneWriter.h"
#include "support/FlightCraftPhysics.h"
#include "support/RegistryDocumentWriter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t TypeLua = 7;
constexpr uint32_t LuaVersion = 1;
constexpr uint32_t TypePhysics = 10;
constexpr uint32_t PhysicsVersion = 2;
constexpr uint32_t LuaNameSize = 64;
constexpr float CraftHalfExtent = 2.0f;
constexpr float StationHalfExtent = 14.0f;
constexpr float HullRadius = 1.0f;
constexpr uint32_t HullPhysicsKey = 0x2310;

constexpr const char* GlobalFuncs = R"(-- Functions every script of the level may call.
function Clamp(value, low, high)
    if value < low then return low end
    if value > high then return high end
    return value
end
)";

constexpr const char* GlobalVars = R"(-- The level's global values, advanced every frame.
LevelTime = 0
function TickGlobalVars(dt)
    LevelTime = LevelTime + dt
end
)";

} // namespace

void GameDatabaseWriter::AddLuaAsset(DatabaseWriter& database, int32_t sector, const std::string& name,
                                     const std::string& source)
{
    // The header: the name (64 bytes), the source's length and a run-time word; then the source.
    std::vector<uint8_t> bytes(LuaNameSize + 8 + source.size());
    std::memcpy(bytes.data(), name.data(), std::min<size_t>(name.size(), LuaNameSize - 1));
    const auto length = static_cast<uint32_t>(source.size());
    std::memcpy(bytes.data() + LuaNameSize, &length, sizeof(length));
    std::memcpy(bytes.data() + LuaNameSize + 8, source.data(), source.size());
    database.AddAsset(sector, TypeLua, LuaVersion, name, bytes);
}

void GameDatabaseWriter::AddLevelSector(SceneWriter& scene, uint32_t& serial, const char* name,
                                        const char* databaseName, int32_t page)
{
    const DocumentWriter::NodeId sector =
        scene.AddElement("JX.Data.Level.SectorEntityData", DefaultSceneWriter::Fields(name, {}, serial++, 0));
    scene.GetDocument().AddString(sector, "DatabaseName", databaseName);
    scene.GetDocument().AddInt32(sector, "SectorIndex", page);
}

DocumentWriter::NodeId GameDatabaseWriter::AddCheckpoint(SceneWriter& scene, uint32_t& serial, uint16_t page,
                                                         const char* name, const char* characterType,
                                                         const std::vector<float>& world)
{
    const DocumentWriter::NodeId checkpoint =
        scene.AddElement("JX.Data.Level.CheckpointEntityData", DefaultSceneWriter::Fields(name, world, serial++, page));
    scene.GetDocument().AddEnum(checkpoint, "CharacterType", characterType);
    return checkpoint;
}

void GameDatabaseWriter::AddFrontEnd(DatabaseWriter& database, int32_t sector)
{
    DefaultSceneWriter::Add(database, sector);
}

void GameDatabaseWriter::AddAttackWeapons(SceneWriter& scene, uint32_t& serial, uint16_t page)
{
    DocumentWriter& doc = scene.GetDocument();
    const DocumentWriter::NodeId manager = scene.AddElement(
        "JX.Data.Level.ProjectileManagerEntityData", DefaultSceneWriter::Fields(AttackWeaponsName, {}, serial++, page));
    auto sound = [&doc](DocumentWriter::NodeId parent, const char* field, const char* event) {
        const DocumentWriter::NodeId node = doc.AddObject(parent, field, "JX.Data.Level.SoundEmitterData");
        doc.AddAssetReference(node, "SoundAsset", "Default.Designer");
        doc.AddString(node, "DesignerEventName", event);
    };
    auto muzzle = [&doc](DocumentWriter::NodeId type) {
        const DocumentWriter::NodeId bone =
            doc.AddObject(type, "BoneAttachment", "JX.Data.Level.ProjectileTypeBoneAttachment");
        doc.AddString(bone, "BoneName", "Muzzle");
        doc.AddInt32(bone, "AttachmentIndex", -1);
    };

    const DocumentWriter::NodeId light =
        doc.AddObject(manager, "LightShotProjectileType", "JX.Data.Level.ProjectileType");
    doc.AddString(light, "Name", AttackLightShot);
    doc.AddInt32(light, "NumInstances", 16);
    doc.AddEnum(light, "SimulationType", "Linear");
    doc.AddSingle(light, "BaseDamage", 10.0f);
    doc.AddSingle(light, "BaseMuzzleVelocity", 400.0f);
    doc.AddSingle(light, "MaxTravelDistance", 1500.0f);
    doc.AddSingle(light, "MaxLifetime", 4.0f);
    doc.AddSingle(light, "Mass", 1.0f);
    doc.AddBoolean(light, "TrailEffect", true);
    doc.AddBoolean(light, "PlayHitEffectForNonChar", true);
    doc.AddAssetReference(light, "HitEffectsAsset", std::string(DefaultSceneWriter::EffectName) + ".PrtEmit");
    sound(light, "FireEffectSound", "Default/Blip");
    const DocumentWriter::NodeId hit = doc.AddObject(light, "HitEffectSound", "JX.Data.Level.ProjectileHitSound");
    doc.AddEnum(hit, "Surface", "Default");
    sound(hit, "Sound", "Default/Blip");
    muzzle(light);

    const DocumentWriter::NodeId heavy =
        doc.AddObject(manager, "HeavyShotProjectileType", "JX.Data.Level.ProjectileType");
    doc.AddString(heavy, "Name", AttackHeavyShot);
    doc.AddInt32(heavy, "NumInstances", 4);
    doc.AddEnum(heavy, "SimulationType", "Linear");
    doc.AddSingle(heavy, "BaseDamage", 40.0f);
    doc.AddSingle(heavy, "BaseMuzzleVelocity", 120.0f);
    doc.AddSingle(heavy, "MaxTravelDistance", 2000.0f);
    doc.AddSingle(heavy, "MaxLifetime", 8.0f);
    doc.AddSingle(heavy, "Mass", 5.0f);
    doc.AddBoolean(heavy, "TrackingProjectile", true);
    doc.AddEnum(heavy, "AOEType", "Damage");
    doc.AddSingle(heavy, "AOEDamage", 20.0f);
    doc.AddSingle(heavy, "AOERadius", 15.0f);
    doc.AddSingle(heavy, "Cost", 5.0f);
    doc.AddSingle(heavy, "RateOfFire", 1.0f);
    doc.AddBoolean(heavy, "PlayHitEffectForNonChar", true);
    doc.AddAssetReference(heavy, "HitEffectsAsset", std::string(DefaultSceneWriter::EffectName) + ".PrtEmit");
    sound(heavy, "TrailEffectSound", "Default/Hum");
    muzzle(heavy);
}

void GameDatabaseWriter::AddSector1(DatabaseWriter& database, int32_t sector)
{
    DefaultSceneWriter::AddAssets(database, sector);
    // The flight prototype's body and model.
    DefaultSceneWriter::AddBoxModel(database, sector, "FCP_Model", CraftHalfExtent);
    database.AddAsset(sector, TypePhysics, PhysicsVersion, "FCP_Proxy", FlightCraftPhysicsAsset(CraftHalfExtent));
    database.AddAsset(sector, TypePhysics, PhysicsVersion, "Hull_Proxy",
                      FlightCraftPhysicsAsset(HullRadius, 0.0f, HullPhysicsKey));
    DefaultSceneWriter::AddBoxModel(database, sector, "Station", StationHalfExtent);
    AddLuaAsset(database, sector, "GlobalFuncs", GlobalFuncs);
    AddLuaAsset(database, sector, "GlobalVars", GlobalVars);

    SceneWriter scene;
    uint32_t serial = 1;
    const DocumentWriter::NodeId hull =
        DefaultSceneWriter::AddLitHull(scene, serial, static_cast<uint16_t>(Sector1Page));
    // The hull is the target: a fixed body the shots meet.
    scene.GetDocument().AddAssetReference(hull, "PhysicsAsset", "Hull_Proxy.Physics");
    scene.GetDocument().AddEnum(hull, "CollisionLayer", "EnvironmentFixed");
    AddAttackWeapons(scene, serial, static_cast<uint16_t>(Sector1Page));
    // The station the craft starts in front of.
    const DocumentWriter::NodeId station =
        scene.AddElement("JX.Data.Level.ModelEntityData",
                         DefaultSceneWriter::Fields(
                             "Station", DefaultSceneWriter::LookingAlong({-6.0f, -4.0f, 40.0f}, {0.4f, 0.0f, 1.0f}),
                             serial++, static_cast<uint16_t>(Sector1Page)));
    scene.GetDocument().AddAssetReference(station, "ModelAsset", "Station.Model");
    scene.GetDocument().AddColor(station, "Color0", 0xFFFFFFFFu);
    scene.GetDocument().AddColor(station, "Color1", 0xFFFFFFFFu);
    AddCheckpoint(scene, serial, static_cast<uint16_t>(Sector1Page), Sector1Checkpoint, "FlightCharacterPrototype",
                  DefaultSceneWriter::LookingAlong({2.5f, 0.5f, -6.0f}, {-0.3f, 0.0f, 1.0f}));
    scene.AddToDatabase(database, sector, "Sector_1_Scene");
}

void GameDatabaseWriter::Add(DatabaseWriter& database, const char* startLevel, const char* startCheckpoint)
{
    const int32_t levels = database.AddSector();
    RegistryDocumentWriter registry;
    const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
    registry.AddString(startup, "Level", startLevel);
    registry.AddString(startup, "Checkpoint", startCheckpoint);
    database.AddRegistryAsset(levels, DatabaseName, registry);

    SceneWriter scene;
    uint32_t serial = 1;
    AddLevelSector(scene, serial, FrontEndName, DatabaseName, FrontEndPage);
    AddLevelSector(scene, serial, Sector1Name, DatabaseName, Sector1Page);
    scene.AddToDatabase(database, levels, "Levels");

    const int32_t frontEnd = database.AddSector();
    AddFrontEnd(database, frontEnd);
    const int32_t sector1 = database.AddSector();
    AddSector1(database, sector1);
}
