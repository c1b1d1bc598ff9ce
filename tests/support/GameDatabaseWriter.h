#pragma once

#include "support/SceneWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DatabaseWriter;

// The game database: sector 0 holds its Registry document (the start-up level and
// checkpoint) and the scene of the levels' sector entities; each further sector is the page
// of one level. Each page's scene is written by its own function, so that entities of other
// kinds can be added to a level's scene there.
//
//     page 1 "FrontEnd": the default scene, seen from the fixed-camera checkpoint "Checkpoint",
//                        and the menu: the UI's state machine "FrontEndStates" and script
//                        "FrontEnd" (tools/mission/FrontEnd.lua), its texts (the "Localize"
//                        asset "FrontEnd") and the script entity "FrontEnd_Script" that starts
//                        the UI script once the level runs; the menu's ambient sound
//                        (DefaultSoundWriter)
//     page 2 "Sector_1": the lit hull, the station "Station" (turned once by "StationTurner")
//                        with its hull's collision "StationHull" and its camera-only
//                        collision "StationCollision", the flight
//                        prototype's assets and tuning, the checkpoint
//                        "Objective1_Spawn" where it starts (a 10-unit box around it), the
//                        trigger "StartZone" (20 units) around it, the gate "Gate" ahead, the
//                        mission trigger "MissionStart", the collection "Beacons" of the
//                        collectibles "Beacon1" to "Beacon3", the particle emitter "Sparks"
//                        in front of the chase camera, the pickups "HealthPickup" and "Pickup" beside the
//                        spawn and their container "Pickups", the spawn points "SpawnPointA"
//                        and "SpawnPointB" (groups A and B), the marker "HullMarker" held on
//                        the hull by "HullAttach", the AI path "PatrolPath", the armament
//                        "Blaster", the scripts "GlobalFuncs" and "GlobalVars", the
//                        level's sound entities (DefaultSoundWriter), the player craft's
//                        object script (tools/mission/Player1.lua) and weapon-pod template,
//                        the AI craft "Raider1" to "Raider3" ahead of the spawn, the
//                        checkpoint "Objective2" on the way to them, and the HUD: the
//                        scenario manager "VR Scenario Manager", the radar and reticle
//                        textures, the text table "Sector_1_Text" (MISSION_START), and the
//                        UI's state machine ("UI_HUD" first, "UI_WinScreen") and object script
//                        (tools/mission/HudScript.lua); given its Lua source, also the level
//                        script, which starts the HUD: the
//                        "Lua" asset "Sector_1" run as the object script of the script
//                        entity "Sector_1_Script", and the mission: the "Lua" asset
//                        "Sector_1_Mission" on the script entity "Sector_1_MissionScript"
//                        with the "Localize" table of its texts
class GameDatabaseWriter {
public:
    static constexpr const char* DatabaseName = "Voidrunners";
    static constexpr const char* FrontEndName = "FrontEnd";
    static constexpr const char* Sector1Name = "Sector_1";
    static constexpr const char* Sector1Checkpoint = "Objective1_Spawn";
    // The checkpoint's place and heading: the craft starts facing the lit hull, the station
    // beyond it.
    static constexpr std::array<float, 3> SpawnAt = {2.5f, 0.5f, -6.0f};
    static constexpr std::array<float, 3> SpawnLook = {-3.7f, -0.5f, 6.0f};
    static constexpr const char* StartZoneName = "StartZone";
    static constexpr const char* CollectionName = "Beacons";
    static constexpr const char* TriggerTypeName = "JX.Data.Level.TriggerEntityData";
    static constexpr const char* SparksName = "Sparks";
    static constexpr const char* HealthPickupName = "HealthPickup";
    static constexpr const char* PickupName = "Pickup";
    static constexpr const char* HullMarkerName = "HullMarker";
    // The station ahead of the spawn (a box of the half extent), its hull's collision and the
    // larger collision only the chase camera meets.
    static constexpr const char* StationName = "Station";
    static constexpr const char* StationHullName = "StationHull";
    static constexpr const char* StationCollisionName = "StationCollision";
    static constexpr float StationHalfExtent = 14.0f;
    // How far the camera's box reaches past the station's faces.
    static constexpr float StationCameraMargin = 1.5f;
    // The radius of the flight craft's collision sphere.
    static constexpr float CraftRadius = 2.0f;
    // The front end's menu: the UI's state machine and script, its texts and the entity that
    // starts it.
    static constexpr const char* FrontEndStatesName = "FrontEndStates";
    static constexpr const char* FrontEndScriptName = "FrontEnd";
    static constexpr const char* FrontEndTextsName = "FrontEnd";
    static constexpr const char* FrontEndStarterName = "FrontEnd_Script";
    // The flight prototype's default tuning, in the Sector_1 page.
    static constexpr const char* CraftTuningName = "FCP_Tuning";
    // The sector of the Registry and the levels' sector entities, loaded with the database.
    static constexpr int32_t LevelsSector = 0;
    static constexpr int32_t FrontEndPage = 1;
    static constexpr int32_t Sector1Page = 2;
    // Sector_1's projectile manager (its name is the inventory's weapon set) and its two types.
    static constexpr const char* AttackWeaponsName = "AttackWeapons";
    static constexpr const char* AttackLightShot = "AttackLight";
    static constexpr const char* AttackHeavyShot = "AttackHeavy";
    // The light shot's tracer: its ribbon's half width and colour (A8R8G8B8, the alpha its
    // brightest part draws with).
    static constexpr float LightTrailHalfWidth = 0.1f;
    static constexpr uint32_t LightTrailColor = 0xE0FFC850u;
    // The heavy shot's trail: its half width and colour.
    static constexpr float HeavyTrailHalfWidth = 0.35f;
    static constexpr uint32_t HeavyTrailColor = 0xE080C0FFu;
    // The raiders' projectile manager, their light shot and its tracer's colour.
    static constexpr const char* RaiderWeaponsName = "RaiderWeapons";
    static constexpr const char* RaiderLightShot = "RaiderLight";
    static constexpr uint32_t RaiderTrailColor = 0xE0FF4040u;
    // Sector_1's HUD pieces.
    static constexpr const char* ScenarioManagerName = "VR Scenario Manager";
    static constexpr const char* HudStatesName = "HudStates";
    static constexpr const char* HudScriptName = "HudScript";
    static constexpr const char* RadarTextureName = "RadarBackground";
    static constexpr const char* ReticleTextureName = "Reticle";
    static constexpr const char* SecondaryReticleTextureName = "ReticleSecondary";
    // The HUD's text table and the mission's opening line in it.
    static constexpr const char* LocalizationTableName = "Sector_1_Text";
    static constexpr const char* MissionStartId = "MISSION_START";
    static constexpr const char16_t* MissionStartText = u"Mission start: clear the sector";
    static constexpr uint16_t RadarTextureEdge = 128;
    static constexpr uint16_t ReticleTextureEdge = 64;
    // Sector_1's AI craft "Raider1" to "Raider3", ahead of the player's spawn.
    static constexpr const char* RaiderName = "Raider1";
    static constexpr int32_t RaiderCount = 3;
    static constexpr const char* RaiderTuningName = "Raider_Tuning";
    // The checkpoint on the way to the raiders where the mission saves.
    static constexpr const char* Objective2Name = "Objective2";

    // Sector_1's level script: the Lua asset (and its class) and the script entity running it.
    static constexpr const char* LevelScriptName = "Sector_1";
    static constexpr const char* LevelScriptEntityName = "Sector_1_Script";
    // The mission's script (tools/mission/Sector_1_Mission.lua: the Lua asset and its class),
    // the script entity running it and the "Localize" table of its texts.
    static constexpr const char* MissionScriptName = "Sector_1_Mission";
    static constexpr const char* MissionScriptEntityName = "Sector_1_MissionScript";
    static constexpr const char* MissionTextName = "Sector_1_MissionText";

    // The whole database, its start-up level and checkpoint as given. Without the HUD, Sector_1
    // has no scenario manager, so its level start creates "Player1" at the checkpoint itself;
    // with it, the level script spawns "Player1" at its first frame. Sector_1 has a level script
    // when its source is not empty.
    static void Add(DatabaseWriter& database, const char* startLevel = Sector1Name,
                    const char* startCheckpoint = Sector1Checkpoint, bool withHud = true,
                    const std::string& levelScript = "");

    // The pieces, for tests that build a database of their own.
    static void AddLevelSector(SceneWriter& scene, uint32_t& serial, const char* name, const char* databaseName,
                               int32_t page);
    // The flight prototype's default tuning (its handling), named CraftTuningName.
    static void AddCraftTuning(SceneWriter& scene, uint32_t& serial, uint16_t page);
    static DocumentWriter::NodeId AddCheckpoint(SceneWriter& scene, uint32_t& serial, uint16_t page, const char* name,
                                                const char* characterType, const std::vector<float>& world);
    // The text of tools/mission/<name>.lua, where the build found the sources; empty when it
    // cannot be read.
    static std::string MissionScript(const char* name);
    // A "Lua" asset whose chunk is named after the asset.
    static void AddLuaAsset(DatabaseWriter& database, int32_t sector, const std::string& name,
                            const std::string& source);
    // A "Localize" asset of the keys and their texts (ASCII, stored as UTF-16).
    static void AddLocalizeAsset(DatabaseWriter& database, int32_t sector, const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& texts);

private:
    // "AttackWeapons": a Linear gun with a ribbon, hit effect and sounds, and a tracking missile
    // with its trail; "RaiderWeapons": the raiders' Linear gun.
    static void AddAttackWeapons(SceneWriter& scene, uint32_t& serial, uint16_t page);
    static void AddFrontEnd(DatabaseWriter& database, int32_t sector);
    static void AddSector1(DatabaseWriter& database, int32_t sector, bool withHud, const std::string& levelScript);
    // The player craft's state machine, object script (tools/mission/Player1.lua) and pod model.
    static void AddPlayerScripts(DatabaseWriter& database, int32_t sector);
    // The placed entities: emitter, pickups and their container, spawn points, the marker
    // held on the hull (of the id), the AI path and the armament.
    static void AddSector1Placed(SceneWriter& scene, uint32_t& serial, const EntityID& hullId);
    // The HUD: the scenario manager, the HUD textures and text table, the UI's state machine
    // and its script.
    static void AddSector1Hud(DatabaseWriter& database, int32_t sector, SceneWriter& scene, uint32_t& serial);
    static void AddSector1Volumes(DatabaseWriter& database, int32_t sector, SceneWriter& scene, uint32_t& serial,
                                  const std::vector<float>& spawn);
    // "Raider1" to "Raider3": AI craft on the flight prototype's model and body, awake from
    // the start, some way ahead of the spawn and facing it, flown by their decision script
    // "Raider", sharing a tuning of their own.
    static void AddRaiders(DatabaseWriter& database, int32_t sector, SceneWriter& scene, uint32_t& serial);
    // The mission's script entity, its Lua asset and the table of its texts.
    static void AddMission(DatabaseWriter& database, int32_t sector, SceneWriter& scene, uint32_t& serial);
};
