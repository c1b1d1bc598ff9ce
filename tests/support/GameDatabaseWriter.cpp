/*
 * Builds a small game's database in code: a sector with the start-up registry and the list of
 * levels, a sector for the front end and one for the first level. Assets are added as byte arrays
 * or documents, and entities as elements of a scene document that goes to the database once it is
 * filled. A serial counter passes by reference through the helpers that fill a scene, so the order
 * of calls decides the entities' serials. Assets, entities and bones find one another by name or
 * id, so a rename must reach every reference.
 */
#include "support/GameDatabaseWriter.h"

#include "support/BuildPaths.h"
#include "support/DatabaseWriter.h"
#include "support/DefaultSceneWriter.h"
#include "support/DefaultSoundWriter.h"
#include "support/FlightCraftPhysics.h"
#include "support/GraphicsAssetWriter.h"
#include "support/PhysicsAssetWriter.h"
#include "support/RegistryDocumentWriter.h"
#include "support/StateMachineWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t TypeLua = 7;
constexpr uint32_t LuaVersion = 1;
constexpr uint32_t TypePhysics = 10;
constexpr uint32_t PhysicsVersion = 2;
// The size of the name field in a Lua asset's header: room for 63 characters and a terminator.
constexpr uint32_t LuaNameSize = 64;
// One number sizes both the craft's sphere and its model, so what is drawn and what collides stay
// in step.
constexpr float CraftHalfExtent = GameDatabaseWriter::CraftRadius;
// Sizes the pod's box and also places its bone: the hardpoint lies this far beyond the craft's
// side, so the pod's inner face just touches the box the craft is built in.
constexpr float PodHalfExtent = 0.4f;
constexpr const char* HardpointBone = "Hardpoint_L";
constexpr uint32_t TypeLocalize = 6;
constexpr uint32_t LocalizeVersion = 2;
constexpr uint32_t TypeSMachine = 15;
constexpr uint32_t StateMachineVersion = 1;
constexpr float HullRadius = 1.0f;
// The craft's own body takes the default key, 0x2300. The four keys here must differ from it and
// from one another, because the contents behind them differ.
constexpr uint32_t HullPhysicsKey = 0x2310;
constexpr float PickupRadius = 0.5f;
constexpr uint32_t PickupPhysicsKey = 0x2311;
constexpr uint32_t StationPhysicsKey = 0x2312;
constexpr uint32_t StationHullPhysicsKey = 0x2313;
// The station's place, and the turn about its own up axis StationTurner gives it.
constexpr std::array<float, 3> StationAt = {-6.0f, -4.0f, 40.0f};
constexpr std::array<float, 3> StationFacing = {0.4f, 0.0f, 1.0f};
// The StationTurner script below holds the same 0.4 as a literal, while TurnedStation uses this
// constant for the collision bodies. Change both together, or the drawn station and its hull stand
// at different angles.
constexpr float StationTurn = 0.4f;

// Clamp(5, 0, 3) gives 3, and a value within the bounds comes back unchanged. The low bound is
// tested first, so it wins for a small value even if the bounds are given the wrong way round.
constexpr const char* GlobalFuncs = R"(-- Functions every script of the level may call.
function Clamp(value, low, high)
    if value < low then return low end
    if value > high then return high end
    return value
end
)";

// LevelTime adds up the frame times handed to TickGlobalVars: it starts at 0, and two frames of
// 0.5 leave it at 1.
constexpr const char* GlobalVars = R"(-- The level's global values, advanced every frame.
LevelTime = 0
function TickGlobalVars(dt)
    LevelTime = LevelTime + dt
end
)";

// The object script of the station's script entity: on its first frame it finds the station
// by its lookup name and turns it about its own up axis, once, so that the picture of any
// later frame shows the same turn.
constexpr const char* StationTurner = R"(-- Turns the station a fixed angle about its own up axis.
StationTurner = {}
StationTurner.__index = StationTurner
function StationTurner:New() return setmetatable({}, self) end
function StationTurner:Initialize() self.turned = false end
function StationTurner:Tick(dt)
    if self.turned then return end
    local station = Engine.CastToModelEntity(Engine.GetSceneManager():GetEntityFromLookup("Station"))
    if station == nil then return end
    local placed, turn, world = Engine.Matrix(), Engine.Matrix(), Engine.Matrix()
    station:GetProposedWorldMatrix(placed)
    Engine.RotationY(turn, 0.4)
    Engine.Multiply(world, turn, placed)
    station:SetProposedWorldMatrix(world)
    self.turned = true
end
)";

// The station's world matrix once StationTurner has turned it: the rows right and look turned
// by StationTurn about its up row (RotationY(turn) x placed), its place kept.
std::vector<float> TurnedStation()
{
    // The two collision entities are written with this matrix because StationTurner turns the
    // model entity alone. The matrix is flat, four floats a row: right starts at 0, up at 4 and
    // look at 8.
    std::vector<float> m = DefaultSceneWriter::LookingAlong(StationAt, StationFacing);
    const float c = std::cos(StationTurn);
    const float s = std::sin(StationTurn);
    // Both old values are read before either is written; the new look needs the right row as it
    // was before the turn. With a turn of 0.4, c is about 0.921 and s about 0.389, so a right of 1
    // and a look of 0 become 0.921 and 0.389.
    for (int k = 0; k < 3; ++k) {
        const float right = m[static_cast<size_t>(k)];
        const float look = m[static_cast<size_t>(8 + k)];
        m[static_cast<size_t>(k)] = c * right - s * look;
        m[static_cast<size_t>(8 + k)] = s * right + c * look;
    }
    return m;
}

// A fixed box about the station's centre of the half extent: its hull (the station's own size)
// or its collision for the chase camera alone, a little larger, so that a camera grazing it
// stays clear of the faces drawn (nearer than the view's near plane they would be cut open).
std::vector<uint8_t> StationPhysicsAsset(float half, uint32_t cacheKey)
{
    PhysicsAssetWriter writer;
    const uint32_t system = writer.AddSystem("station");
    PhysicsAssetWriter::Body body;
    body.m_name = "Station";
    body.m_shape = writer.AddBox(half, half, half, 0.05f);
    // Mass 0 goes with motion type 2, the same pair FlightCraftPhysicsAsset uses for a fixed body.
    body.m_mass = 0.0f;
    body.m_motionType = 2u;
    body.m_gravityFactor = 0.0f;
    writer.AddBody(system, body);
    const std::vector<uint8_t> pack = writer.WritePackfile();
    // The header carries the packfile's length, so the packfile has to be written first. The two
    // are then laid end to end, header first, with no gap.
    const PhysicsAssetHeader header{static_cast<uint32_t>(pack.size()), cacheKey};
    std::vector<uint8_t> bytes(sizeof(header) + pack.size());
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::memcpy(bytes.data() + sizeof(header), pack.data(), pack.size());
    return bytes;
}

// The front end level's script: it starts the menu, the front end's UI script, once the level
// runs.
constexpr const char* FrontEndStarter = R"(-- Starts the front end's UI script on the level's first frame.
FrontEndStarter = {}
FrontEndStarter.__index = FrontEndStarter
function FrontEndStarter:New() return setmetatable({}, self) end
function FrontEndStarter:Initialize() self.started = false end
function FrontEndStarter:Tick(dt)
    if self.started then return end
    self.started = true
    Engine.GetUIManager():SetupUIScript("FrontEndStates", "FrontEnd")
end
)";

// A square ARGB texture of the edge, each texel from the function of its centre's place in
// -1..1 (x right, y down).
GraphicsAssetWriter::Texture HudTexture(uint16_t edge, const std::function<uint32_t(float, float)>& texel)
{
    GraphicsAssetWriter::Texture texture;
    texture.m_width = edge;
    texture.m_height = edge;
    texture.m_format = GraphicsAssetWriter::SrgbArgb;
    // Four bytes a texel, rows packed with no padding, which is what the offset in the loop counts
    // on.
    texture.m_pixels.resize(size_t{edge} * edge * 4);
    for (uint32_t y = 0; y < edge; ++y) {
        for (uint32_t x = 0; x < edge; ++x) {
            // The half moves the sample to the texel's centre, which keeps the picture symmetric:
            // with an edge of 4, columns 0 to 3 give -0.75, -0.25, 0.25 and 0.75. Without it the
            // range would start at -1 and stop short of 1, and shapes would sit off the middle.
            const float u = (static_cast<float>(x) + 0.5f) / edge * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / edge * 2.0f - 1.0f;
            const uint32_t word = texel(u, v);
            // The word is copied in the machine's own byte order, so a little-endian machine
            // stores blue first and alpha last.
            std::memcpy(texture.m_pixels.data() + (size_t{y} * edge + x) * 4, &word, 4);
        }
    }
    return texture;
}

// The radar's background: a dark translucent disc with a teal rim and cross hairs.
GraphicsAssetWriter::Texture RadarBackground()
{
    // The order of the tests matters: the disc's edge is checked first, so the cross hairs end at
    // the rim and the corners stay clear. A point at r = 0.97 is on the opaque rim, and one at r =
    // 0.5 away from both axes gets the dark fill with alpha 0x8C, about 55 per cent.
    return HudTexture(GameDatabaseWriter::RadarTextureEdge, [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        if (r > 1.0f)
            return 0x00000000u;
        if (r > 0.95f || std::fabs(u) < 0.012f || std::fabs(v) < 0.012f)
            return 0xFF30A088u;
        return 0x8C0A2820u;
    });
}

// The primary reticle: a white ring with four gaps and a dot in the middle.
GraphicsAssetWriter::Texture Reticle()
{
    // The gaps cut the ring but not the dot, which is tested apart from them. The point (0.43,
    // 0.43) has r of about 0.61 and is white; (0.1, 0.6) has about the same r but lies within 0.15
    // of the vertical axis, so it is clear.
    return HudTexture(GameDatabaseWriter::ReticleTextureEdge, [](float u, float v) {
        const float r = std::sqrt(u * u + v * v);
        const bool gap = std::fabs(u) < 0.15f || std::fabs(v) < 0.15f;
        return (r > 0.55f && r < 0.68f && !gap) || r < 0.08f ? 0xFFFFFFFFu : 0x00000000u;
    });
}

// The secondary reticle: four white corner marks.
GraphicsAssetWriter::Texture SecondaryReticle()
{
    // Taking absolute values folds the four quarters into one, so a single corner is described.
    // Its mark is an L of two bars, one upright and one level, which overlap in the square from
    // 0.75 to 0.95.
    return HudTexture(GameDatabaseWriter::ReticleTextureEdge, [](float u, float v) {
        const float au = std::fabs(u);
        const float av = std::fabs(v);
        const bool corner = (au > 0.75f && au < 0.95f && av > 0.6f && av < 0.95f) ||
            (av > 0.75f && av < 0.95f && au > 0.6f && au < 0.95f);
        return corner ? 0xFFFFFFFFu : 0x00000000u;
    });
}

// A "Volume" object of the shape and full extents on the part.
void AddVolume(DocumentWriter& doc, DocumentWriter::NodeId part, const char* field, const char* shape, float x, float y,
               float z)
{
    const DocumentWriter::NodeId volume = doc.AddObject(part, field, "JX.Data.Common.Volume");
    doc.AddEnum(volume, "Shape", shape);
    doc.AddVector3(volume, "Dimensions", x, y, z);
}

// An element whose record is the chain of parts (most derived first) over the base record;
// returns the parts in that order.
std::vector<DocumentWriter::NodeId> AddChain(SceneWriter& scene, const std::vector<const char*>& chain,
                                             const SceneWriter::EntityFields& fields)
{
    // The first type becomes the element itself, and each further one is nested in the one before
    // it under "BaseClass". For a mission trigger over a trigger, parts[0] is the mission trigger
    // and parts[1] the trigger, so callers pick the part a field belongs to by its place in the
    // chain. The chain must not be empty, as its first entry is read unchecked.
    DocumentWriter& doc = scene.GetDocument();
    std::vector<DocumentWriter::NodeId> parts{scene.AddBareElement(chain[0])};
    for (size_t i = 1; i < chain.size(); ++i)
        parts.push_back(doc.AddObject(parts.back(), "BaseClass", chain[i]));
    // The innermost object holds the encoded record with the entity's fields. It is not among the
    // parts returned, so callers fill the types they named and no more.
    const DocumentWriter::NodeId base = doc.AddObject(parts.back(), "BaseClass", "JX.Data.Level.EntityData");
    doc.AddByteArray(base, "Data", SceneWriter::EncodeEntityRecord(fields));
    return parts;
}

// A "Localize" table: the entry count, then per entry the id, its terminator and a pad byte to
// an even offset, and the UTF-16 text with its terminator.
std::vector<uint8_t> LocalizeTable(const std::vector<std::pair<std::string, std::u16string>>& entries)
{
    // The first four bytes are kept for the entry count; the entries are appended behind them.
    std::vector<uint8_t> out(4);
    const auto count = static_cast<uint32_t>(entries.size());
    std::memcpy(out.data(), &count, sizeof(count));
    for (const auto& [id, text] : entries) {
        out.insert(out.end(), id.begin(), id.end());
        out.push_back(0);
        // Offsets count from the start of the table. A first id "AB" ends with its terminator at
        // offset 7, so one pad byte moves the text to 8; "ABC" ends at 8 and needs none. Text
        // units are two bytes each, so the next entry starts at an even offset again.
        if (out.size() % 2 != 0)
            out.push_back(0);
        for (char16_t c : text) {
            // Low byte first, whatever the machine's own order is.
            out.push_back(static_cast<uint8_t>(c & 0xFF));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

} // namespace

std::string GameDatabaseWriter::MissionScript(const char* name)
{
    // A file that cannot be opened gives an empty string and no error. AddPlayerScripts tests for
    // that, while the other callers add whatever comes back. Binary mode keeps the line ends as
    // they are in the file.
    std::ifstream file(std::string(VR_MISSION_FOLDER) + "/" + name + ".lua", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void GameDatabaseWriter::AddLuaAsset(DatabaseWriter& database, int32_t sector, const std::string& name,
                                     const std::string& source)
{
    // The header: the name (64 bytes), the source's length and a run-time word; then the source.
    std::vector<uint8_t> bytes(LuaNameSize + 8 + source.size());
    // A name of 64 characters or more is cut to 63 in the header. The bytes start out zero, so the
    // name is terminated either way, and the asset itself is still added under the full name.
    std::memcpy(bytes.data(), name.data(), std::min<size_t>(name.size(), LuaNameSize - 1));
    const auto length = static_cast<uint32_t>(source.size());
    // The length lands at offset 64, the run-time word at 68 stays zero and the source starts at
    // 72. No terminator follows the source, so the length is what marks its end.
    std::memcpy(bytes.data() + LuaNameSize, &length, sizeof(length));
    std::memcpy(bytes.data() + LuaNameSize + 8, source.data(), source.size());
    database.AddAsset(sector, TypeLua, LuaVersion, name, bytes);
}

void GameDatabaseWriter::AddLevelSector(SceneWriter& scene, uint32_t& serial, const char* name,
                                        const char* databaseName, int32_t page)
{
    // The entity itself is written with page 0, the last argument of Fields. The page passed in
    // goes into SectorIndex instead and tells where the level's own sector is.
    const DocumentWriter::NodeId sector =
        scene.AddElement("JX.Data.Level.SectorEntityData", DefaultSceneWriter::Fields(name, {}, serial++, 0));
    scene.GetDocument().AddString(sector, "DatabaseName", databaseName);
    scene.GetDocument().AddInt32(sector, "SectorIndex", page);
}

// Returns the checkpoint's node so that the caller can give it a volume; without that step it has
// none.
DocumentWriter::NodeId GameDatabaseWriter::AddCheckpoint(SceneWriter& scene, uint32_t& serial, uint16_t page,
                                                         const char* name, const char* characterType,
                                                         const std::vector<float>& world)
{
    const DocumentWriter::NodeId checkpoint =
        scene.AddElement("JX.Data.Level.CheckpointEntityData", DefaultSceneWriter::Fields(name, world, serial++, page));
    scene.GetDocument().AddEnum(checkpoint, "CharacterType", characterType);
    return checkpoint;
}

void GameDatabaseWriter::AddCraftTuning(SceneWriter& scene, uint32_t& serial, uint16_t page)
{
    DocumentWriter& doc = scene.GetDocument();
    // The nesting runs from the prototype tuning through the flight and character tunings to the
    // entity record. Each value must go on the node of its own type: DefaultTunings on the
    // character part, the name, speeds and rates on the flight part.
    const DocumentWriter::NodeId tuning =
        scene.AddBareElement("JX.Data.Level.FlightCharacterPrototypeTuningEntityData");
    const DocumentWriter::NodeId flight =
        doc.AddObject(tuning, "BaseClass", "JX.Data.Level.FlightCharacterTuningEntityData");
    const DocumentWriter::NodeId character =
        doc.AddObject(flight, "BaseClass", "JX.Data.Level.CharacterTuningEntityData");
    const DocumentWriter::NodeId entity = doc.AddObject(character, "BaseClass", SceneWriter::EntityDataType);
    doc.AddByteArray(entity, "Data",
                     SceneWriter::EncodeEntityRecord(DefaultSceneWriter::Fields(CraftTuningName, {}, serial++, page)));
    doc.AddBoolean(character, "DefaultTunings", true);
    // The same name as in the entity's record, so the tuning can be told apart from the raiders',
    // which carry a name of their own in both places.
    doc.AddString(flight, "CharacteristicsName", CraftTuningName);
    doc.AddSingle(flight, "IdleSpeed", 0.0f);
    doc.AddSingle(flight, "TopSpeed", 60.0f);
    doc.AddSingle(flight, "AccelRate", 30.0f);
    doc.AddSingle(flight, "BrakeRate", 60.0f);
    doc.AddSingle(flight, "DecelRate", 15.0f);
    doc.AddVector3(flight, "TurnRate", 90.0f, 90.0f, 90.0f);
}

void GameDatabaseWriter::AddLocalizeAsset(DatabaseWriter& database, int32_t sector, const std::string& name,
                                          const std::vector<std::pair<std::string, std::string>>& texts)
{
    std::vector<std::pair<std::string, std::u16string>> entries;
    // Each char becomes one UTF-16 unit, which is right for plain ASCII. A character of several
    // UTF-8 bytes would turn into several units, so such a text belongs in a char16_t literal, as
    // in AddSector1Hud.
    for (const auto& [key, text] : texts)
        entries.emplace_back(key, std::u16string(text.begin(), text.end()));
    database.AddAsset(sector, TypeLocalize, LocalizeVersion, name, LocalizeTable(entries));
}

namespace {

// The options screen's lines, on the front end and under the pause menu.
const std::vector<std::pair<std::string, std::string>> OptionsTexts = {
    {"OPTIONS_SOUND", "Sound volume"},
    {"OPTIONS_MUSIC", "Music volume"},
    {"OPTIONS_INTERFACE", "Interface volume"},
    {"OPTIONS_POINTER", "Pointer sensitivity"},
    {"OPTIONS_INVERT", "Invert pitch"},
    {"OPTIONS_PAD", "Pad configuration"},
    {"OPTIONS_RESOLUTION", "Resolution"},
    {"OPTIONS_ON", "on"},
    {"OPTIONS_OFF", "off"},
    {"OPTIONS_BACK", "Back"},
};

} // namespace

void GameDatabaseWriter::AddFrontEnd(DatabaseWriter& database, int32_t sector)
{
    DefaultSceneWriter::Add(database, sector);

    // The menu's one screen, entered when its script starts.
    StateMachineWriter machine;
    // The true marks the state the machine starts in. The last list holds the ids of links leading
    // out, and is empty as this menu has one state.
    machine.AddState({"UI_FrontEnd", "0000f0e0-0000-0000-0000-000000000001", true, "", {}});
    database.AddDocument(sector, TypeSMachine, StateMachineVersion, FrontEndStatesName, machine.Document());
    // The three sources become one Lua chunk in this order, so what the first two define is in
    // place when the menu's own code runs. Nothing is put between them: each file must end so that
    // the next can follow, for instance with a newline.
    AddLuaAsset(database, sector, FrontEndScriptName,
                MissionScript("MenuInput") + MissionScript("OptionsMenu") + MissionScript(FrontEndScriptName));
    std::vector<std::pair<std::string, std::string>> texts = {{"MENU_START", "Start"},
                                                              {"MENU_CONTINUE", "Continue"},
                                                              {"MENU_OPTIONS", "Options"},
                                                              {"MENU_QUIT", "Quit"},
                                                              {"LOAD_FAILED", "The saved game could not be loaded."},
                                                              {"NO_SAVED_GAME", "No saved game."},
                                                              {"LEVEL_LOAD_FAILED", "The level could not be loaded."}};
    // The options lines are shared with the HUD's table, so a new options entry is added once and
    // reaches both screens.
    texts.insert(texts.end(), OptionsTexts.begin(), OptionsTexts.end());
    AddLocalizeAsset(database, sector, FrontEndTextsName, texts);
    // The asset is named without a suffix, and the entity below refers to it as
    // "FrontEndStarter.Lua", name and type together. The same pattern joins the models, bodies and
    // state machines to their users.
    AddLuaAsset(database, sector, "FrontEndStarter", FrontEndStarter);

    // The entity that starts the menu, in a scene of its own beside the default one (its
    // serials follow that scene's).
    SceneWriter scene;
    const DocumentWriter::NodeId starter =
        scene.AddElement("JX.Data.Level.ScriptEntityData",
                         DefaultSceneWriter::Fields(FrontEndStarterName, {}, 100, static_cast<uint16_t>(FrontEndPage)));
    scene.GetDocument().AddAssetReference(starter, "ObjectScriptAsset", "FrontEndStarter.Lua");
    // The starter above took 100 as a literal, so the counter goes on from 101; starting it at 100
    // would give two entities the same serial.
    uint32_t serial = 101;
    DefaultSoundWriter::AddMenuEntities(scene, serial, static_cast<uint16_t>(FrontEndPage));
    // Added last, once the menu's sound entities are in the scene as well.
    scene.AddToDatabase(database, sector, "FrontEnd_Scene");
}

void GameDatabaseWriter::AddAttackWeapons(SceneWriter& scene, uint32_t& serial, uint16_t page)
{
    DocumentWriter& doc = scene.GetDocument();
    // The projectile types hang on this manager entity, so the scene gets one element for the
    // player's two kinds of shot and another for the raiders' one.
    const DocumentWriter::NodeId manager = scene.AddElement(
        "JX.Data.Level.ProjectileManagerEntityData", DefaultSceneWriter::Fields(AttackWeaponsName, {}, serial++, page));
    // The events are looked up by name in one sound asset, "Default.Designer", so another sound
    // needs another event name and no new reference.
    auto sound = [&doc](DocumentWriter::NodeId parent, const char* field, const char* event) {
        const DocumentWriter::NodeId node = doc.AddObject(parent, field, "JX.Data.Level.SoundEmitterData");
        doc.AddAssetReference(node, "SoundAsset", "Default.Designer");
        doc.AddString(node, "DesignerEventName", event);
    };
    auto muzzle = [&doc](DocumentWriter::NodeId type) {
        // Shots leave from the bone of this name, which AddSector1 gives to the craft's model. The
        // raiders fly the same model, so it serves their guns too.
        const DocumentWriter::NodeId bone =
            doc.AddObject(type, "BoneAttachment", "JX.Data.Level.ProjectileTypeBoneAttachment");
        doc.AddString(bone, "BoneName", "Muzzle");
        doc.AddInt32(bone, "AttachmentIndex", -1);
    };

    // A light gun's shot of the name: fired with the sound, leaving a tracer of the colour.
    const auto lightShot = [&](DocumentWriter::NodeId owner, const char* name, uint32_t color, const char* fireSound) {
        // The shot is added to the owner passed in, which lets the player's and the raiders'
        // managers share these values and differ in name, colour and fire sound. A change to
        // damage or speed here alters both sides.
        const DocumentWriter::NodeId light =
            doc.AddObject(owner, "LightShotProjectileType", "JX.Data.Level.ProjectileType");
        doc.AddString(light, "Name", name);
        doc.AddInt32(light, "NumInstances", 16);
        doc.AddEnum(light, "SimulationType", "Linear");
        doc.AddSingle(light, "BaseDamage", 10.0f);
        // At 400 a second the shot covers its 1500 in 3.75 seconds, just inside the lifetime of 4,
        // so the distance is what ends its flight. Raising the distance above 1600 would make the
        // lifetime the limit.
        doc.AddSingle(light, "BaseMuzzleVelocity", 400.0f);
        doc.AddSingle(light, "MaxTravelDistance", 1500.0f);
        doc.AddSingle(light, "MaxLifetime", 4.0f);
        doc.AddSingle(light, "Mass", 1.0f);
        doc.AddSingle(light, "Cost", 1.0f);
        // A tracer: a thin line, bright for 0.15 s, gone 0.35 s later.
        doc.AddBoolean(light, "TrailEffect", true);
        doc.AddSingle(light, "TrailRadius", LightTrailHalfWidth);
        // The constant is an ordinary ARGB word and passes through Linear before it is stored; the
        // heavy trail does the same, so the colours stay comparable.
        doc.AddColor(light, "TrailColor", GraphicsAssetWriter::Linear(color));
        doc.AddSingle(light, "TrailDuration", 0.15f);
        doc.AddSingle(light, "TrailFadeDuration", 0.35f);
        doc.AddBoolean(light, "PlayHitEffectForNonChar", true);
        doc.AddAssetReference(light, "HitEffectsAsset", std::string(DefaultSceneWriter::LightHitName) + ".PrtEmit");
        sound(light, "FireEffectSound", fireSound);
        // The sound sits one level deeper than the others: a hit sound names a surface and holds
        // the emitter under "Sound".
        const DocumentWriter::NodeId hit = doc.AddObject(light, "HitEffectSound", "JX.Data.Level.ProjectileHitSound");
        doc.AddEnum(hit, "Surface", "Default");
        sound(hit, "Sound", "Default/Blip");
        muzzle(light);
    };
    lightShot(manager, AttackLightShot, LightTrailColor, DefaultSoundWriter::BurstEvent);

    const DocumentWriter::NodeId heavy =
        doc.AddObject(manager, "HeavyShotProjectileType", "JX.Data.Level.ProjectileType");
    doc.AddString(heavy, "Name", AttackHeavyShot);
    doc.AddInt32(heavy, "NumInstances", 4);
    doc.AddEnum(heavy, "SimulationType", "Linear");
    doc.AddSingle(heavy, "BaseDamage", 40.0f);
    // Here the lifetime is the limit: 120 a second for 8 seconds makes 960, less than half of the
    // 2000 allowed.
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
    // A thick blue trail.
    doc.AddBoolean(heavy, "TrailEffect", true);
    doc.AddSingle(heavy, "TrailRadius", HeavyTrailHalfWidth);
    doc.AddColor(heavy, "TrailColor", GraphicsAssetWriter::Linear(HeavyTrailColor));
    doc.AddSingle(heavy, "TrailDuration", 0.3f);
    doc.AddSingle(heavy, "TrailFadeDuration", 0.6f);
    // A glow rides the shot and goes out where it strikes; the blast shows on whatever it hits,
    // craft or not.
    doc.AddAssetReference(heavy, "TrailEffectsAsset", std::string(DefaultSceneWriter::HeavyGlowName) + ".PrtEmit");
    doc.AddBoolean(heavy, "RemoveEffectOnHit", true);
    doc.AddBoolean(heavy, "AlwaysPlayHitEffect", true);
    doc.AddAssetReference(heavy, "HitEffectsAsset", std::string(DefaultSceneWriter::HeavyBlastName) + ".PrtEmit");
    sound(heavy, "TrailEffectSound", "Default/Hum");
    muzzle(heavy);

    // The raiders' guns: the light shot's flight and damage, a red tracer and a sound of their
    // own.
    const DocumentWriter::NodeId raiders = scene.AddElement(
        "JX.Data.Level.ProjectileManagerEntityData", DefaultSceneWriter::Fields(RaiderWeaponsName, {}, serial++, page));
    lightShot(raiders, RaiderLightShot, RaiderTrailColor, DefaultSoundWriter::RaiderBurstEvent);
}

void GameDatabaseWriter::AddPlayerScripts(DatabaseWriter& database, int32_t sector)
{
    // The craft's state machine (one idle state), which starts its scripts.
    StateMachineWriter machine;
    // The raiders use this machine too, as "FCP.SMachine", so a change to its states reaches them
    // as well as the player.
    machine.AddState({"Idle", "00000049-0000-0000-0000-00000000f001", true, "", {}});
    database.AddDocument(sector, TypeSMachine, StateMachineVersion, "FCP", machine.Document());
    // Named as the "template:WeaponPod" entity in AddSector1 expects it, which refers to
    // "WeaponPod.Model".
    DefaultSceneWriter::AddBoxModel(database, sector, "WeaponPod", PodHalfExtent);
    const std::string source = MissionScript("Player1");
    // With no script file to read, the asset is left out altogether, not added empty, and the
    // level is still built.
    if (!source.empty())
        AddLuaAsset(database, sector, "FCP_CharacterEntity_Object", source);
}

// Adds the models, bodies and scripts first, then fills one scene with the entities that name them
// and adds that scene at the end. withHud brings the HUD's assets and the scenario manager; a
// level script that is not empty brings its own entity and the mission; the raiders come in either
// case. Both switches add entities midway, so the serials of whatever follows, such as the
// station's hull, depend on them. Look entities up by name, not by a fixed serial.
void GameDatabaseWriter::AddSector1(DatabaseWriter& database, int32_t sector, bool withHud,
                                    const std::string& levelScript)
{
    DefaultSceneWriter::AddAssets(database, sector);
    // The flight prototype's body and model.
    // A fighter in the box the body fills. Shots leave from the muzzle at the craft's centre
    // (the root, so a missing bone answers the same); the weapon pod rides on the left
    // hardpoint.
    DefaultSceneWriter::AddFighterModel(
        database, sector, "FCP_Model", CraftHalfExtent,
        {{"Muzzle", 0.0f, 0.0f, 0.0f}, {HardpointBone, -CraftHalfExtent - PodHalfExtent, 0.0f, 0.0f}});
    // Built with the default mass of 80, so this body moves; the hull and the pickup below pass 0
    // and are fixed.
    database.AddAsset(sector, TypePhysics, PhysicsVersion, "FCP_Proxy", FlightCraftPhysicsAsset(CraftHalfExtent));
    AddPlayerScripts(database, sector);
    database.AddAsset(sector, TypePhysics, PhysicsVersion, "Hull_Proxy",
                      FlightCraftPhysicsAsset(HullRadius, 0.0f, HullPhysicsKey));
    database.AddAsset(sector, TypePhysics, PhysicsVersion, "Pickup_Proxy",
                      FlightCraftPhysicsAsset(PickupRadius, 0.0f, PickupPhysicsKey));
    // StationName also has to match two literals: "Station.Model", by which the entity refers to
    // this model, and the "Station" that the StationTurner script looks up. If they part, the
    // station loses its model or is not turned.
    DefaultSceneWriter::AddBoxModel(database, sector, StationName, StationHalfExtent);
    // Built larger than the model by StationCameraMargin on each side, for the camera alone. The
    // body after it has the model's exact size and is the one the craft meets.
    database.AddAsset(sector, TypePhysics, PhysicsVersion, "Station_Proxy",
                      StationPhysicsAsset(StationHalfExtent + StationCameraMargin, StationPhysicsKey));
    database.AddAsset(sector, TypePhysics, PhysicsVersion, "StationHull_Proxy",
                      StationPhysicsAsset(StationHalfExtent, StationHullPhysicsKey));
    AddLuaAsset(database, sector, "GlobalFuncs", GlobalFuncs);
    AddLuaAsset(database, sector, "GlobalVars", GlobalVars);
    AddLuaAsset(database, sector, "StationTurner", StationTurner);

    SceneWriter scene;
    uint32_t serial = 1;
    // The lit hull's entities are the level info, the sun and the hull, in that order.
    const EntityID hullId = DefaultSceneWriter::Fields("Hull", {}, serial + 2, Sector1Page).id;
    const DocumentWriter::NodeId hull =
        DefaultSceneWriter::AddLitHull(scene, serial, static_cast<uint16_t>(Sector1Page));
    // The hull is the target: a fixed body the shots meet.
    scene.GetDocument().AddAssetReference(hull, "PhysicsAsset", "Hull_Proxy.Physics");
    scene.GetDocument().AddEnum(hull, "CollisionLayer", "EnvironmentFixed");
    AddAttackWeapons(scene, serial, static_cast<uint16_t>(Sector1Page));
    // The station the craft starts in front of.
    const DocumentWriter::NodeId station = scene.AddElement(
        "JX.Data.Level.ModelEntityData",
        DefaultSceneWriter::Fields(StationName, DefaultSceneWriter::LookingAlong(StationAt, StationFacing), serial++,
                                   static_cast<uint16_t>(Sector1Page)));
    scene.GetDocument().AddAssetReference(station, "ModelAsset", "Station.Model");
    scene.GetDocument().AddColor(station, "Color0", 0xFFFFFFFFu);
    scene.GetDocument().AddColor(station, "Color1", 0xFFFFFFFFu);
    const DocumentWriter::NodeId turner =
        scene.AddElement("JX.Data.Level.ScriptEntityData",
                         DefaultSceneWriter::Fields("StationTurner", {}, serial++, static_cast<uint16_t>(Sector1Page)));
    scene.GetDocument().AddAssetReference(turner, "ObjectScriptAsset", "StationTurner.Lua");
    AddCraftTuning(scene, serial, static_cast<uint16_t>(Sector1Page));
    // The weapon pod the player's object script fits at level start.
    const DocumentWriter::NodeId pod = scene.AddElement(
        "JX.Data.Level.ModelEntityData",
        DefaultSceneWriter::Fields("template:WeaponPod", {}, serial++, static_cast<uint16_t>(Sector1Page)));
    scene.GetDocument().AddAssetReference(pod, "ModelAsset", "WeaponPod.Model");
    // Kept in a variable because the start zone in AddSector1Volumes takes the same matrix, which
    // puts the player inside that zone from the start.
    const std::vector<float> spawn = DefaultSceneWriter::LookingAlong(SpawnAt, SpawnLook);
    const DocumentWriter::NodeId checkpoint = AddCheckpoint(scene, serial, static_cast<uint16_t>(Sector1Page),
                                                            Sector1Checkpoint, "FlightCharacterPrototype", spawn);
    // Full extents, so the box reaches 5 to each side of its middle.
    AddVolume(scene.GetDocument(), checkpoint, "Volume", "Box", 10.0f, 10.0f, 10.0f);
    // The mission's save point, on the way from the spawn to the raiders.
    const DocumentWriter::NodeId objective2 =
        AddCheckpoint(scene, serial, static_cast<uint16_t>(Sector1Page), Objective2Name, "FlightCharacterPrototype",
                      DefaultSceneWriter::LookingAlong({0.0f, 0.5f, 140.0f}, {0.0f, 0.0f, 1.0f}));
    AddVolume(scene.GetDocument(), objective2, "Volume", "Box", 20.0f, 20.0f, 20.0f);
    // Passes the counter on by reference, so the entities added after this call continue where it
    // stopped.
    AddSector1Volumes(database, sector, scene, serial, spawn);
    AddSector1Placed(scene, serial, hullId);
    DefaultSoundWriter::AddLevelEntities(scene, serial, static_cast<uint16_t>(Sector1Page));
    // An empty script means a level without the script entity. The same test further down leaves
    // out the mission, so the two come and go together.
    if (!levelScript.empty()) {
        AddLuaAsset(database, sector, LevelScriptName, levelScript);
        const DocumentWriter::NodeId script = scene.AddElement(
            "JX.Data.Level.ScriptEntityData",
            DefaultSceneWriter::Fields(LevelScriptEntityName, {}, serial++, static_cast<uint16_t>(Sector1Page)));
        scene.GetDocument().AddAssetReference(script, "ObjectScriptAsset", std::string(LevelScriptName) + ".Lua");
    }
    if (withHud)
        AddSector1Hud(database, sector, scene, serial);
    AddRaiders(database, sector, scene, serial);
    // Tied to the level script and not to the HUD: a level built with a script but without a HUD
    // still gets the mission's script and texts.
    if (!levelScript.empty())
        AddMission(database, sector, scene, serial);
    DefaultSceneWriter::AddSpace(database, sector, scene, serial, static_cast<uint16_t>(Sector1Page));
    // The station's hull, where the turned station stands: a fixed body on the layer that meets
    // the craft (and the fixed environment) alone, so the shots and the sight lines pass it as
    // before. Its camera-only box, a little larger, keeps the chase camera clear of its faces
    // (the camera's sweep meets it).
    const DocumentWriter::NodeId stationHull = scene.AddElement(
        "JX.Data.Level.CollisionEntityData",
        DefaultSceneWriter::Fields(StationHullName, TurnedStation(), serial++, static_cast<uint16_t>(Sector1Page)));
    // The hull and the camera box get equal matrices from two calls of TurnedStation, so they
    // share a centre and differ in size and layer alone.
    scene.GetDocument().AddAssetReference(stationHull, "PhysicsAsset", "StationHull_Proxy.Physics");
    scene.GetDocument().AddEnum(stationHull, "CollisionLayer", "CollisionVolumeLayer");
    const DocumentWriter::NodeId stationCollision =
        scene.AddElement("JX.Data.Level.CollisionEntityData",
                         DefaultSceneWriter::Fields(StationCollisionName, TurnedStation(), serial++,
                                                    static_cast<uint16_t>(Sector1Page)));
    scene.GetDocument().AddAssetReference(stationCollision, "PhysicsAsset", "Station_Proxy.Physics");
    scene.GetDocument().AddEnum(stationCollision, "CollisionLayer", "CameraOnly");
    // Has to stay the last step, after the final entity is in the document.
    scene.AddToDatabase(database, sector, "Sector_1_Scene");
}

void GameDatabaseWriter::AddSector1Hud(DatabaseWriter& database, int32_t sector, SceneWriter& scene, uint32_t& serial)
{
    // These three names are the link between the pictures and whatever shows them; the textures
    // are drawn by the functions above, at the edges set in GameDatabaseWriter.
    GraphicsAssetWriter::Add(database, sector, RadarTextureName, GraphicsAssetWriter::Write(RadarBackground()));
    GraphicsAssetWriter::Add(database, sector, ReticleTextureName, GraphicsAssetWriter::Write(Reticle()));
    GraphicsAssetWriter::Add(database, sector, SecondaryReticleTextureName,
                             GraphicsAssetWriter::Write(SecondaryReticle()));

    // The screens: the UI script starts in "UI_HUD"; a won match leads on to "UI_WinScreen", which
    // the UI script shows and leaves for the front end.
    StateMachineWriter machine;
    // The last list names a link by the id ending in 3. That link, "Won", is added below and leads
    // to the id ending in 2, the win screen. Ids must agree across the three calls, as nothing
    // here checks them.
    machine.AddState(
        {"UI_HUD", "0000a11d-0000-0000-0000-000000000001", true, "", {"0000a11d-0000-0000-0000-000000000003"}});
    machine.AddState({"UI_WinScreen", "0000a11d-0000-0000-0000-000000000002", false, "", {}});
    machine.AddLink({"Won", "0000a11d-0000-0000-0000-000000000003", "0000a11d-0000-0000-0000-000000000002"});
    database.AddDocument(sector, TypeSMachine, StateMachineVersion, HudStatesName, machine.Document());
    // Joined in the same order as for the front end, with the HUD's own script last, so the pause
    // menu works with the same input and options code.
    AddLuaAsset(database, sector, HudScriptName,
                MissionScript("MenuInput") + MissionScript("OptionsMenu") + MissionScript(HudScriptName));
    // Held as UTF-16 from the start, since LocalizeTable takes it so; the shared options lines are
    // plain char strings and are widened one by one below.
    std::vector<std::pair<std::string, std::u16string>> texts = {
        {MissionStartId, MissionStartText}, {"HUD_HULL", u"Hull"},       {"HUD_SHIELD", u"Shield"},
        {"HUD_HULL_LOW", u"Hull critical"}, {"HUD_LOCKING", u"Lock"},    {"HUD_LOCKED", u"Locked"},
        {"PAUSE_TITLE", u"Paused"},         {"PAUSE_RESUME", u"Resume"}, {"PAUSE_FRONT_END", u"Quit to the front end"},
        {"PAUSE_OPTIONS", u"Options"},      {"PAUSE_QUIT", u"Quit"},     {"WIN_TITLE", u"Mission complete"}};
    for (const auto& [key, text] : OptionsTexts)
        texts.emplace_back(key, std::u16string(text.begin(), text.end()));
    database.AddAsset(sector, TypeLocalize, LocalizeVersion, LocalizationTableName, LocalizeTable(texts));

    // The scenario manager is a script entity two types down. It needs no values beyond its
    // record, so the parts returned are not kept.
    AddChain(
        scene,
        {"JX.Data.Level.VRScenarioManagerData", "JX.Data.Level.ScenarioManagerData", "JX.Data.Level.ScriptEntityData"},
        DefaultSceneWriter::Fields(ScenarioManagerName, {}, serial++, static_cast<uint16_t>(Sector1Page)));
}

void GameDatabaseWriter::AddRaiders(DatabaseWriter& database, int32_t sector, SceneWriter& scene, uint32_t& serial)
{
    // One script asset serves all the raiders, each of which names it as "Raider.Lua".
    AddLuaAsset(database, sector, "Raider", MissionScript("Raider"));
    DocumentWriter& doc = scene.GetDocument();
    // Their handling: slower than the player's craft, turning as fast.
    const auto page = static_cast<uint16_t>(Sector1Page);
    // Kept in a variable because its id is needed twice: in the tuning's own record, and as text
    // in each raider's TuningObject.
    const SceneWriter::EntityFields tuningFields = DefaultSceneWriter::Fields(RaiderTuningName, {}, serial++, page);
    const std::vector<DocumentWriter::NodeId> tuning =
        AddChain(scene, {"JX.Data.Level.FlightCharacterTuningEntityData", "JX.Data.Level.CharacterTuningEntityData"},
                 tuningFields);
    doc.AddString(tuning[0], "CharacteristicsName", RaiderTuningName);
    // Against the player's craft, the idle speed is 10 instead of 0 and the top speed 40 instead
    // of 60; the acceleration, braking, slowing and turning rates are equal. A raider is thus set
    // to keep moving but can be outrun.
    doc.AddSingle(tuning[0], "IdleSpeed", 10.0f);
    doc.AddSingle(tuning[0], "TopSpeed", 40.0f);
    doc.AddSingle(tuning[0], "AccelRate", 30.0f);
    doc.AddSingle(tuning[0], "BrakeRate", 60.0f);
    doc.AddSingle(tuning[0], "DecelRate", 15.0f);
    doc.AddVector3(tuning[0], "TurnRate", 90.0f, 90.0f, 90.0f);
    char tuningId[EntityID::TextSize];
    // Written once ahead of the loop, since the raiders share this one tuning entity.
    tuningFields.id.GetString(tuningId);

    // Spread out ahead of the spawn, each facing it.
    const std::array<std::array<float, 3>, RaiderCount> places = {
        {{60.0f, 10.0f, 400.0f}, {-70.0f, -5.0f, 420.0f}, {10.0f, 30.0f, 460.0f}}};
    for (int32_t i = 0; i < RaiderCount; ++i) {
        // The look direction is the spawn's place less this one. For the first raider that is (2.5
        // - 60, 0.5 - 10, -6 - 400) = (-57.5, -9.5, -406). The spawn is written out in numbers
        // there, so moving SpawnAt means changing them too.
        const std::array<float, 3>& at = places[static_cast<size_t>(i)];
        // The names run from Raider1, one above the index.
        const std::string name = "Raider" + std::to_string(i + 1);
        const std::vector<DocumentWriter::NodeId> parts = AddChain(
            scene,
            {"JX.Data.Level.FlightCharacterEntityData", "JX.Data.Level.CharacterEntityData",
             "JX.Data.Level.ModelEntityData"},
            DefaultSceneWriter::Fields(
                name.c_str(), DefaultSceneWriter::LookingAlong(at, {2.5f - at[0], 0.5f - at[1], -6.0f - at[2]}),
                serial++, page));
        // The parts follow the chain: 0 is the flight character, 1 the character and 2 the model
        // entity. The kind of player, mass and scripts go on the character, the model and body on
        // the model entity.
        doc.AddEnum(parts[1], "PlayerType", "AI");
        doc.AddSingle(parts[1], "Mass", 80.0f);
        doc.AddAssetReference(parts[1], "StateMachineAsset", "FCP.SMachine");
        doc.AddAssetReference(parts[1], "AIDecisionScriptAsset", "Raider.Lua");
        doc.AddGuid(parts[1], "TuningObject", tuningId);
        // The same model and body as the player's craft, so a change to either changes the raiders
        // as well.
        doc.AddAssetReference(parts[2], "ModelAsset", "FCP_Model.Model");
        doc.AddAssetReference(parts[2], "PhysicsAsset", "FCP_Proxy.Physics");
        doc.AddEnum(parts[2], "CollisionLayer", "CharacterProxy");
    }
}

void GameDatabaseWriter::AddMission(DatabaseWriter& database, int32_t sector, SceneWriter& scene, uint32_t& serial)
{
    AddLuaAsset(database, sector, MissionScriptName, MissionScript(MissionScriptName));
    // The attack text says "all three", which holds while RaiderCount and the places in AddRaiders
    // give three raiders. A different number needs a new text here.
    AddLocalizeAsset(database, sector, MissionTextName,
                     {{"MISSION_ATTACK", "Raiders inbound: destroy all three"},
                      {"MISSION_SAVED", "Checkpoint reached: progress saved"},
                      {"MISSION_KILL", "Raider destroyed"},
                      {"MISSION_WON", "All raiders destroyed: mission complete"},
                      {"MISSION_FAILED", "Craft lost: back to the checkpoint"},
                      {"MISSION_CHECKPOINT", "Checkpoint"},
                      {"OBJECTIVE_RAIDERS", "Objective: destroy the raiders"},
                      {"OBJECTIVE_DONE", "Objective complete: the sector is clear"},
                      {"DEBRIEF_KILLS", "Raiders destroyed"},
                      {"DEBRIEF_CREDITS", "Credits earned"},
                      {"DEBRIEF_XP", "XP earned"},
                      {"DEBRIEF_TIME", "Time"}});
    // The entity carries no place of its own, just the script to run; the empty braces leave the
    // world matrix to the default.
    const DocumentWriter::NodeId script = scene.AddElement(
        "JX.Data.Level.ScriptEntityData",
        DefaultSceneWriter::Fields(MissionScriptEntityName, {}, serial++, static_cast<uint16_t>(Sector1Page)));
    scene.GetDocument().AddAssetReference(script, "ObjectScriptAsset", std::string(MissionScriptName) + ".Lua");
}

void GameDatabaseWriter::AddSector1Volumes(DatabaseWriter& database, int32_t sector, SceneWriter& scene,
                                           uint32_t& serial, const std::vector<float>& spawn)
{
    DocumentWriter& doc = scene.GetDocument();
    const auto page = static_cast<uint16_t>(Sector1Page);
    // Stands on the spawn itself, with a box of 20 against the spawn checkpoint's 10, so the zone
    // encloses the checkpoint's volume.
    const DocumentWriter::NodeId zone =
        scene.AddElement(TriggerTypeName, DefaultSceneWriter::Fields(StartZoneName, spawn, serial++, page));
    AddVolume(doc, zone, "Volume", "Box", 20.0f, 20.0f, 20.0f);

    // A gate across the way ahead, its side A towards the station.
    const DocumentWriter::NodeId gate = scene.AddElement(
        "JX.Data.Level.TriggerGateEntityData",
        DefaultSceneWriter::Fields("Gate", DefaultSceneWriter::LookingAlong({0.0f, 0.5f, 20.0f}, {0.0f, 0.0f, -1.0f}),
                                   serial++, page));
    // The gate is one object holding two trigger volumes, A and B, each with a "Volume" of its own
    // inside. Both are 30 wide and high and 4 deep.
    const DocumentWriter::NodeId halves = doc.AddObject(gate, "TriggerGate", "JX.Data.Common.TriggerGate");
    AddVolume(doc, doc.AddObject(halves, "TriggerVolumeA", "JX.Data.Common.TriggerVolume"), "Volume", "Box", 30.0f,
              30.0f, 4.0f);
    AddVolume(doc, doc.AddObject(halves, "TriggerVolumeB", "JX.Data.Common.TriggerVolume"), "Volume", "Box", 30.0f,
              30.0f, 4.0f);
    // The raiders are written with the player type "AI", so the filter leaves them out and the
    // gate answers to the player.
    doc.AddEnum(gate, "PlayerTypeFilter", "Human");

    const std::vector<DocumentWriter::NodeId> mission = AddChain(
        scene, {"JX.Data.Level.MissionTriggerEntityData", TriggerTypeName},
        DefaultSceneWriter::Fields(
            "MissionStart", DefaultSceneWriter::LookingAlong({0.0f, 0.5f, 60.0f}, {0.0f, 0.0f, 1.0f}), serial++, page));
    // The id and name belong to the mission trigger, parts entry 0; the volume goes on entry 1,
    // the plain trigger beneath it, where the start zone also has its own.
    doc.AddUInt32(mission[0], "MissionId", 1);
    doc.AddString(mission[0], "Name", "Sector1StoryMission1");
    AddVolume(doc, mission[1], "Volume", "Box", 20.0f, 20.0f, 20.0f);

    // Three beacons on the way to the gate, and the collection of them.
    DefaultSceneWriter::AddBoxModel(database, sector, "Beacon", 0.5f);
    // Filled while the beacons are added, because the collection refers to them by id and is
    // written after them.
    std::vector<EntityID> beacons;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Beacon" + std::to_string(i + 1);
        // The x values come out as -4, 0 and 4, a row of beacons across the way at z = 8, ahead of
        // the gate at z = 20.
        const SceneWriter::EntityFields fields = DefaultSceneWriter::Fields(
            name.c_str(),
            DefaultSceneWriter::LookingAlong({-4.0f + 4.0f * static_cast<float>(i), 0.5f, 8.0f}, {0.0f, 0.0f, 1.0f}),
            serial++, page);
        beacons.push_back(fields.id);
        const std::vector<DocumentWriter::NodeId> parts =
            AddChain(scene,
                     {"JX.Data.Level.CollectibleEntityData", "JX.Data.Level.AnimatedModelEntityData",
                      "JX.Data.Level.ModelEntityData"},
                     fields);
        // Entry 2 is the model entity, the last type of the chain; the model is named there and
        // not on the collectible.
        doc.AddAssetReference(parts[2], "ModelAsset", "Beacon.Model");
    }
    const DocumentWriter::NodeId collection = scene.AddElement(
        "JX.Data.Level.CollectionEntityData", DefaultSceneWriter::Fields(CollectionName, {}, serial++, page));
    const DocumentWriter::NodeId nodes = doc.AddEnumerable(collection, "Nodes");
    // Each id is turned into text in a buffer of the size EntityID asks for, since the document
    // takes ids as strings.
    for (const EntityID& id : beacons) {
        char text[EntityID::TextSize];
        id.GetString(text);
        doc.AddGuid(nodes, "Element", text);
    }
    doc.AddString(collection, "Description", "Beacons of Sector 1");
    doc.AddInt32(collection, "GoalPoints", 30);
}

void GameDatabaseWriter::AddSector1Placed(SceneWriter& scene, uint32_t& serial, const EntityID& hullId)
{
    DocumentWriter& doc = scene.GetDocument();
    constexpr auto page = static_cast<uint16_t>(Sector1Page);
    // Every call takes the next serial, so the order of the calls below decides the ids. Entities
    // made with it face along positive z.
    auto fields = [&serial](const char* name, const std::array<float, 3>& at) {
        return DefaultSceneWriter::Fields(name, DefaultSceneWriter::LookingAlong(at, {0.0f, 0.0f, 1.0f}), serial++,
                                          page);
    };
    auto text = [](const EntityID& id) {
        char buffer[EntityID::TextSize];
        id.GetString(buffer);
        return std::string(buffer);
    };

    // The sparks, on from the level's start, on the middle of the station's top face.
    const DocumentWriter::NodeId sparks =
        scene.AddElement("JX.Data.Level.ParticleEmitterEntityData",
                         fields(SparksName, {StationAt[0], StationAt[1] + StationHalfExtent + 0.5f, StationAt[2]}));
    // The emitter is placed half a unit above the station's top face: the station's own height,
    // plus its half extent, plus 0.5.
    doc.AddAssetReference(sparks, "EmitterAsset", std::string(DefaultSceneWriter::EffectName) + ".PrtEmit");

    // A health pickup and a pickup on either side of the spawn, and the container of both. The
    // health pickup is a fixed body a craft collects by touching it.
    const SceneWriter::EntityFields health = fields(HealthPickupName, {6.0f, 0.5f, -6.0f});
    const std::vector<DocumentWriter::NodeId> healthParts =
        AddChain(scene,
                 {"JX.Data.Level.HealthPickupEntityData", "JX.Data.Level.PickupEntityData",
                  "JX.Data.Level.ScriptedAnimatedModelEntityData", "JX.Data.Level.AnimatedModelEntityData",
                  "JX.Data.Level.ModelEntityData"},
                 health);
    // The health value belongs to the health pickup at entry 0, the respawn time to the pickup at
    // entry 1, and the body to the model entity at entry 4. Adding or removing a type in the chain
    // moves these numbers.
    doc.AddSingle(healthParts[0], "HealthPoints", 25.0f);
    doc.AddSingle(healthParts[1], "RespawnTime", 10.0f);
    doc.AddAssetReference(healthParts[4], "PhysicsAsset", "Pickup_Proxy.Physics");
    doc.AddEnum(healthParts[4], "CollisionLayer", "EnvironmentFixed");
    const SceneWriter::EntityFields pickup = fields(PickupName, {-1.0f, 0.5f, -6.0f});
    // This chain stops above the model entity, so there is no part for a model or body, unlike the
    // health pickup.
    const std::vector<DocumentWriter::NodeId> pickupParts =
        AddChain(scene, {"JX.Data.Level.PickupEntityData", "JX.Data.Level.ScriptedAnimatedModelEntityData"}, pickup);
    doc.AddSingle(pickupParts[0], "RespawnTime", 10.0f);
    const DocumentWriter::NodeId container =
        scene.AddElement("JX.Data.Level.EntityContainerEntityData", fields("Pickups", {0.0f, 0.0f, 0.0f}));
    const DocumentWriter::NodeId nodes = doc.AddEnumerable(container, "Nodes");
    // The container holds ids, not the pickups themselves, so both sets of fields had to be made
    // before this point. They lie at x = 6 and x = -1, 3.5 to either side of the spawn's 2.5.
    doc.AddGuid(nodes, "Element", text(health.id));
    doc.AddGuid(nodes, "Element", text(pickup.id));

    // Spawn points of groups A and B.
    const char* groups[2][2] = {{"SpawnPointA", "SpawnGroup_A"}, {"SpawnPointB", "SpawnGroup_B"}};
    // The index gives x = -10 for group A and 10 for group B, both at z = -20, behind the spawn.
    for (int i = 0; i < 2; ++i) {
        const std::vector<DocumentWriter::NodeId> parts =
            AddChain(scene, {"JX.Data.Level.SpawnPointEntityData", "JX.Data.Level.ModelEntityData"},
                     fields(groups[i][0], {-10.0f + 20.0f * static_cast<float>(i), 0.0f, -20.0f}));
        doc.AddEnum(parts[0], "SpawnGroupId", groups[i][1]);
    }

    // A marker above the hull, held on it by an attach entity.
    const SceneWriter::EntityFields marker = fields(HullMarkerName, {-1.2f, 1.5f, 0.0f});
    // The marker's fields are kept so that the attach entity can name its id.
    scene.AddElement("JX.Data.Level.MarkerEntityData", marker);
    const DocumentWriter::NodeId attach =
        scene.AddElement("JX.Data.Level.AttachEntityData", fields("HullAttach", {0.0f, 0.0f, 0.0f}));
    doc.AddEnum(attach, "AttachType", "FullTransform");
    // The marker is what gets attached, and the source is the hull, by the id AddSector1 worked
    // out before adding it. Swapping the two would make the hull follow the marker.
    doc.AddGuid(doc.AddEnumerable(attach, "AttachedEntities"), "Element", text(marker.id));
    doc.AddGuid(attach, "SourceEntity", text(hullId));

    // A patrol path around the station.
    const DocumentWriter::NodeId path =
        scene.AddElement("JX.Data.Level.AIPathEntityData", fields("PatrolPath", {-6.0f, 0.0f, 40.0f}));
    // Twelve numbers, three to a vertex, make a diamond of four points 30 from the middle. They
    // are centred on zero and the path entity shares the station's x and z, so they circle the
    // station when taken from the entity's place.
    doc.AddVector3Array(doc.AddObject(path, "Path", "JX.Data.Common.Spline"), "Vertices",
                        {-30.0f, 0.0f, 0.0f, 0.0f, 0.0f, 30.0f, 30.0f, 0.0f, 0.0f, 0.0f, 0.0f, -30.0f});
    doc.AddSingle(path, "NodeRadius", 5.0f);
    doc.AddSingle(path, "TetherDistance", 60.0f);
    doc.AddColor(path, "EditorColor", 0xFF20C0FFu);

    // An armament the craft could pick up.
    const std::vector<DocumentWriter::NodeId> armament = AddChain(
        scene,
        {"JX.Data.Level.ArmamentEntityData", "JX.Data.Level.AnimatedModelEntityData", "JX.Data.Level.ModelEntityData"},
        fields("Blaster", {4.0f, 0.5f, 4.0f}));
    // Both values belong to the armament itself, entry 0. No model is given on the model part, so
    // the entity has a name and a place but no picture.
    doc.AddString(armament[0], "DisplayName", "Blaster");
    doc.AddBoolean(armament[0], "EnabledForAllClasses", true);
}

void GameDatabaseWriter::Add(DatabaseWriter& database, const char* startLevel, const char* startCheckpoint,
                             bool withHud, const std::string& levelScript)
{
    // The sectors must be added in this order: levels, front end, first level. AddLevelSector
    // writes the constants FrontEndPage and Sector1Page into the level list, while the real
    // indexes come from these AddSector calls, so a sector put in between needs the constants
    // changed.
    const int32_t levels = database.AddSector();
    RegistryDocumentWriter registry;
    // The "Startup" key says which level and checkpoint the game opens with. The names are stored
    // as given, so they should match the level names added below and a checkpoint in that level.
    const RegistryDocumentWriter::NodeId startup = registry.AddKey(registry.RootKey(), "Startup");
    registry.AddString(startup, "Level", startLevel);
    registry.AddString(startup, "Checkpoint", startCheckpoint);
    database.AddRegistryAsset(levels, DatabaseName, registry);

    // A scene of its own for the level list, with a counter of its own; the first level's scene
    // starts again at 1 with its own page.
    SceneWriter scene;
    uint32_t serial = 1;
    AddLevelSector(scene, serial, FrontEndName, DatabaseName, FrontEndPage);
    AddLevelSector(scene, serial, Sector1Name, DatabaseName, Sector1Page);
    scene.AddToDatabase(database, levels, "Levels");

    const int32_t frontEnd = database.AddSector();
    AddFrontEnd(database, frontEnd);
    const int32_t sector1 = database.AddSector();
    // The HUD and script choices affect this sector alone; the front end and the level list come
    // out the same whatever is passed.
    AddSector1(database, sector1, withHud, levelScript);
}
