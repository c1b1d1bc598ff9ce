// Writes the seed corpora of the fuzz targets over the game's data and user files, each into
// <folder>/<target>-corpus: make_fuzz_seeds <folder>.
#include "SeedFile.h"
#include "physics/RagdollTestSupport.h"
#include "support/AnimChannelWriter.h"
#include "support/AnimPackfileWriter.h"
#include "support/AnimTreeWriter.h"
#include "support/AssetTestSupport.h"
#include "support/AudioBankWriter.h"
#include "support/DefaultSceneWriter.h"
#include "support/DefaultSoundWriter.h"
#include "support/GameDatabaseWriter.h"
#include "support/GraphicsAssetWriter.h"
#include "support/OggVorbisWriter.h"
#include "support/OptionsStreamWriter.h"
#include "support/ParticleDocumentWriter.h"
#include "support/PhysicsAssetWriter.h"
#include "support/RegistryDocumentWriter.h"
#include "support/SaveFileWriter.h"
#include "support/SceneWriter.h"
#include "support/StateMachineWriter.h"
#include "support/TheoraMovieWriter.h"
#include "support/VScriptWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The target picks the folder and the name the file in it, so a name has to be unique only within
// its target. The bytes must not be empty: main counts an empty seed as a failure.
struct Seed
{
    const char* target;
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Bank()
{
    // The two sub-sounds differ in each of their numbers, and the second takes 64 plain bytes in
    // place of a generated tone.
    AudioBankWriter bank;
    bank.AddSubSound(22050, 1, 16, AudioBankWriter::Tone(22050, 440.0f, 0.01f, 0.5f));
    bank.AddSubSound(11025, 2, 8, std::vector<uint8_t>(64, 0x80));
    return bank.Write();
}

std::vector<uint8_t> Project()
{
    AudioProjectWriter project("Weapons");
    project.AddCategory("sfx");
    // The id of "Guns" is kept because it is used twice: as the parent of "Light", which holds the
    // event "Fire", and as the direct owner of "Hum". Events so sit at two depths of the group
    // tree.
    const AudioProjectWriter::GroupId guns = project.AddGroup(AudioProjectWriter::Top, "Guns");
    project.AddEvent(project.AddGroup(guns, "Light"), "Fire", 0, {"Pitch"});
    AudioEventSpec spec;
    spec.m_mode = 0x10;
    spec.m_looping = true;
    // One wave is named plainly and the other with a folder before it, so both forms of a name are
    // in the seed.
    spec.m_waves = {"Hum", "Sub/Blip"};
    spec.m_parameters = {{"Speed", -1.0f, 2.0f}};
    project.AddEvent(guns, "Hum", spec);
    return project.Write();
}

// The 13 settings every options stream has from version 2 on.
OptionsStreamWriter& Settings(OptionsStreamWriter& stream)
{
    // The calls pass no names, so a setting is known only by its place. Adding, dropping or
    // swapping one shifts the meaning of those after it. The stream is returned so that the caller
    // can go on writing.
    return stream.Int(0)
        .Float(0.8f)
        .Float(0.8f)
        .Float(0.8f)
        .Float(0.4f)
        .Float(0.2f)
        .Int(1)
        .Int(1280)
        .Int(720)
        .Int(60)
        .Int(2)
        .Int(4)
        .Int(2);
}

// Version 2, then version 6: the settings, the pointer sensitivity and three binding texts
// for every action group.
std::vector<uint8_t> Options(int32_t version)
{
    OptionsStreamWriter stream(version);
    Settings(stream);
    // The texts number 3 + 3 * 59 = 180, which is three for each of 60 action groups. Any version
    // other than 6 gets the settings alone.
    if (version == 6)
        stream.Float(0.5f).Texts("Key_W", 3).Texts("Mouse_Left", 3 * 59);
    return stream.Bytes();
}

std::vector<save_files::Record> Records()
{
    // The third record gives only its name and leaves the rest at the defaults. Counters are set
    // on the first record alone, so records with and without them stand side by side.
    std::vector<save_files::Record> records = {
        {"Tutorial3_Turret", 120}, {"Sector1StoryMission1", 45}, {"Sector1StoryMission2"}};
    records[0].counters[0] = 1;
    records[0].counters[1] = 1;
    return records;
}

std::vector<uint8_t> Save(const save_files::Inventory& inventory)
{
    // The header and the body are built apart and joined with nothing between them. Both are given
    // the same leading 0 and the same mission name, which have to be changed together.
    std::vector<uint8_t> bytes = save_files::Header(0, "Sector1StoryMission1", 120);
    const std::vector<uint8_t> body =
        save_files::Body(0, "Sector1StoryMission1", Records(), save_files::InventoryBlob(inventory));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// A ship of two systems: a list of a box and a moved sphere hinged to a cylinder, and a mesh
// anchored to the world.
std::vector<uint8_t> Ship()
{
    PhysicsAssetWriter w;
    const uint32_t ship = w.AddSystem("ship");
    const uint32_t dock = w.AddSystem("dock", false);
    const uint32_t box = w.AddBox(2.0f, 1.0f, 4.0f, 0.1f);
    const uint32_t moved = w.AddConvexTranslate(w.AddSphere(0.5f), {0.0f, 1.5f, 0.0f});
    // 0.7071 is both the sine and the cosine of 45 degrees, so read as x, y, z, w this is a turn
    // of 90 degrees about y. Its squared length is 0.99998, close enough to a unit quaternion.
    const float turn[4] = {0.0f, 0.7071f, 0.0f, 0.7071f};
    // The box is used again here, so the list below reaches the same shape twice: directly and
    // through this transform.
    const uint32_t turned = w.AddConvexTransform(box, turn, {1.0f, 0.0f, 0.0f});
    // One Body value is filled again for each AddBody, and a field not set anew keeps its last
    // value. The dock and the crane so still carry the turret's mass of 5, and moving a block
    // changes what the later ones inherit.
    PhysicsAssetWriter::Body body;
    body.m_name = "Hull";
    body.m_shape = w.AddList({box, moved, turned});
    body.m_mass = 50.0f;
    w.AddBody(ship, body);
    body.m_name = "Turret";
    body.m_shape = w.AddCylinder({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.3f, 0.05f);
    body.m_mass = 5.0f;
    w.AddBody(ship, body);
    body.m_name = "Dock";
    // The mesh is a single triangle: three corners and the three indices that join them.
    body.m_shape = w.AddMesh({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, {0, 1, 2}, 0.0f);
    body.m_motionType = 2;
    w.AddBody(dock, body);
    body.m_name = "Crane";
    body.m_shape = w.AddCapsule({0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, 0.2f);
    body.m_motionType = 0;
    w.AddBody(dock, body);
    PhysicsAssetWriter::Constraint hinge;
    hinge.m_kind = 2;
    // Bodies are numbered in the order they were added, across both systems: Hull 0, Turret 1,
    // Dock 2, Crane 3. The hinge joins the turret to the hull.
    hinge.m_bodyA = 1;
    hinge.m_bodyB = 0;
    w.AddConstraint(ship, hinge);
    PhysicsAssetWriter::Constraint anchor;
    // Body 3 is the crane, though it is only the second body of its own system. The kind and the
    // second body stay at their defaults.
    anchor.m_bodyA = 3;
    w.AddConstraint(dock, anchor);
    return w.WritePackfile();
}

// Two chains, a moving and a still animation over the first with bindings, and mappers both
// ways between the chains.
std::vector<uint8_t> Skeletons()
{
    AnimPackfileWriter w;
    AnimPackfileWriter::Skeleton arm = AnimPackfileWriter::Chain("arm", 3, 1.0f);
    // The first chain alone gets a float slot, which the float track of the moving animation needs
    // as its target.
    arm.m_floatSlots = {{"grip", 0.5f}};
    w.AddSkeleton(arm);
    w.AddSkeleton(AnimPackfileWriter::Chain("rig", 3, 0.5f));
    AnimPackfileWriter::Animation swing = AnimPackfileWriter::Still(1.0f, 3, 3);
    // With three tracks and three frames, key 4 = 1 * 3 + 1 is the middle track of the middle
    // frame, so the animation moves there and returns.
    swing.m_keys[4].m_translation.y = 0.5f;
    swing.m_floatTrackCount = 1;
    // One float track over three frames needs three keys, and the motion is likewise sized to
    // three.
    swing.m_floatKeys = {0.0f, 0.5f, 1.0f};
    swing.m_motion.resize(3);
    w.AddAnimation(swing);
    w.AddAnimation(AnimPackfileWriter::Still(0.5f, 2, 2));
    w.AddBinding({0, 0, 0, {0, 1, 2}, {0}});
    // The second animation has two tracks, so two entries are given: bone 2, and -1, which is no
    // bone's index.
    w.AddBinding({1, 0, 1, {2, -1}, {}});
    AnimPackfileWriter::Mapper down{0, 1, {}};
    AnimPackfileWriter::Mapper up{1, 0, {}};
    // Each bone maps to the one of the same number, in both directions. The bound of 3 has to
    // match the length of both chains above.
    for (int16_t bone = 0; bone < 3; ++bone) {
        down.m_mappings.push_back({bone, bone, {}});
        up.m_mappings.push_back({bone, bone, {}});
    }
    w.AddMapper(down);
    w.AddMapper(up);
    return w.Write();
}

// A track-set "Anim" asset: a channel of each kind and one of a kind without keys.
std::vector<uint8_t> Tracks()
{
    // The tracks vary in more than kind: they hold one, two or three keys, and "Target" has its
    // only key at 0.5 instead of at the start.
    AnimChannelWriter channels;
    channels.AddFloat("FOV", {{0.0f, 1.0f}, {2.0f, 1.2f}, {3.0f, 0.8f}});
    channels.AddVector("Colour", {{0.0f, {1.0f, 0.0f, 0.0f, 1.0f}}, {1.0f, {0.0f, 1.0f, 0.0f, 1.0f}}});
    channels.AddVector("Target", {{0.5f, {0.0f, 2.0f, 0.0f, 0.0f}}}, 2);
    AnimChannelWriter::TransformKey turned;
    turned.m_rotation = {0.0f, 0.7071f, 0.0f, 0.7071f};
    turned.m_translation = {1.0f, 2.0f, 3.0f, 0.0f};
    // The first key is left at the default transform, so the channel runs from there to the turned
    // and moved one.
    channels.AddTransform("Camera", {{0.0f, {}}, {1.0f, turned}});
    channels.AddHeaderOnly(7, 0, "Marker");
    // The count is read from the writer after the last channel is added, so it follows when a
    // channel is put in or taken out above.
    return asset_bytes::Anim(static_cast<uint32_t>(channels.GetCount()), 0, channels.Write());
}

// One node of each kind, connected, with strings used twice.
std::vector<uint8_t> Graph()
{
    VScriptWriter w;
    // Both sides of the condition hold the same literal, so one string has two users.
    w.AddCondition(30, 3, w.LiteralString(1, "same"), w.LiteralString(2, "same"));
    // The second input takes its value from node 40, which is added only further down. Nodes may
    // therefore be named before they exist in the writer.
    w.AddAction(10, "PlaySound", {w.LiteralInt(1, 7), w.Connected(2, VScriptWriter::Int, 40, 1)}, true);
    w.AddEvent(20, "", "TriggerEntity", "Entered", {w.LiteralEntityID(1, "")});
    w.AddSendEvent(11, "00000005-0000-0000-0000-000000000001", "Open", {w.LiteralFloat(1, 2.5f)}, true);
    // No node has the number 99, so this input is connected to nothing that can be found. A reader
    // has to cope with such a link.
    w.AddOperation(40, 1, w.LiteralInt(1, 0), w.Connected(2, VScriptWriter::Int, 99, 1), w.LiteralInt(3, 2));
    w.AddAction(12, "Wait",
                {w.LiteralVector(1, 1.0f, 2.0f, 3.0f, 0.0f), w.RegistryValue(2, VScriptWriter::Float, "Game/Speed"),
                 w.EntityRegistry(3, VScriptWriter::Bool, "00000005-0000-0000-0000-000000000002", "Open"),
                 w.LiteralAsset(4, "Hum.Wav"), w.LiteralBool(5, true)});
    // These links make one path, 20 to 30 to 10 to 12. Node 40 is tied in only through the value
    // that node 10 takes from it, and node 11 is on no link at all.
    w.Connect(20, "Out", 30, "In");
    w.Connect(30, "True", 10, "In");
    w.Connect(10, "Out", 12, "In");
    return w.Write();
}

// A clip through blends, a switch and a sequence into the output.
std::vector<uint8_t> Tree()
{
    AnimTreeWriter w;
    DocumentWriter& d = w.Document();
    // Nodes are referred to by the order in which they are added, as the numbers at the line ends
    // show. A node put in earlier shifts all those after it, and each InputFrom has to be changed
    // to match.
    w.Anim("Walk.Anim", 3); // 0
    w.Anim("Run.Anim", 0); // 1
    // The variable n is reused for each element, so the fields of one have to be written before
    // the next is added. This blend takes both clips, nodes 0 and 1.
    DocumentWriter::NodeId n = w.AddElement("SingleBlendNodeData"); // 2
    d.AddString(n, "VariableName", "blend");
    d.AddInt32(n, "InputFromA", 0);
    d.AddInt32(n, "InputFromB", 1);
    d.AddSingle(n, "Weight", 0.25f);
    n = w.AddElement("SpeedModifierNodeData"); // 3
    d.AddString(n, "VariableName", "speed");
    d.AddInt32(n, "InputFrom", 2);
    d.AddSingle(n, "Speed", 2.0f);
    n = w.AddElement("SwitchNodeData"); // 4
    d.AddSingleArray(n, "Weight", {0.25f, 1.0f, 0.5f});
    // The inputs are as many as the weights, three each. Clip 0 is reached straight from here and
    // also through the blend behind node 3, so a node can have more than one user. The -1 names no
    // node.
    d.AddInt32Array(n, "InputFrom", {0, 3, -1});
    d.AddInt32(n, "Default", -1);
    d.AddString(n, "QueryVariable", "choice");
    n = w.AddElement("SequenceNodeData"); // 5
    // The sequence takes the switch, a missing input and clip 1, so an absent input also stands
    // between two present ones.
    d.AddInt32Array(n, "InputFrom", {4, -1, 1});
    d.AddUInt32(n, "StartInput", 1);
    d.AddInt32(n, "LoopCount", 2);
    d.AddSingle(n, "BlendTime", 0.5f);
    n = w.AddElement("EventNodeData"); // 6
    d.AddInt32(n, "EventFrame", 10);
    d.AddInt32(n, "InputFrom", 5);
    d.AddString(n, "EventName", "Step");
    w.PassThrough("MotionExtractionNodeData", 6); // 7
    w.Output(7, 1);
    return w.WriteAsset("Walker");
}

// Idle (entry) and Run joined both ways, a state without a script and a link to nowhere.
std::vector<uint8_t> Machine()
{
    // The ids are set up first because states list their outgoing links by id before any link has
    // been added.
    const char* idle = "00000001-0000-0000-0000-000000000001";
    const char* run = "00000001-0000-0000-0000-000000000002";
    const char* toRun = "00000002-0000-0000-0000-000000000001";
    const char* toIdle = "00000002-0000-0000-0000-000000000002";
    const char* nowhere = "00000002-0000-0000-0000-000000000003";
    StateMachineWriter w;
    w.AddState({"Idle", idle, true, "IdleScript.Lua", {toRun, nowhere}});
    w.AddState({"Run", run, false, "RunScript.Lua", {toIdle}});
    // This state has no script and no outgoing links, and none of the links below leads to it.
    w.AddState({"Hide", "00000001-0000-0000-0000-000000000003", false, "", {}});
    w.AddLink({"ToRun", toRun, run});
    w.AddLink({"ToIdle", toIdle, idle});
    // The link's target ends in 9 while the states end in 1, 2 and 3, so "Idle" owns a link that
    // leads to no state.
    w.AddLink({"Nowhere", nowhere, "00000001-0000-0000-0000-000000000009"});
    return w.WriteAsset();
}

// The graphics target's input: the type's place among texture, shader, material and model,
// the CPU data's size, the CPU data, then the GPU data.
std::vector<uint8_t> Graphics(uint8_t type, const GraphicsAssetWriter::Bytes& bytes)
{
    // The target takes its first byte modulo 4, so types 0 to 3 pick themselves. The size that
    // follows is the exact length of the CPU data, which puts the split between the two parts
    // where the writer had it.
    std::vector<uint8_t> out = {type};
    asset_bytes::PutU32(out, static_cast<uint32_t>(bytes.m_cpu.size()));
    asset_bytes::Append(out, bytes.m_cpu);
    asset_bytes::Append(out, bytes.m_gpu);
    return out;
}

std::vector<uint8_t> Texture()
{
    GraphicsAssetWriter::Texture texture;
    texture.m_width = 4;
    texture.m_height = 4;
    texture.m_levels = 3;
    // The three levels hold 4 x 4, 2 x 2 and 1 x 1 pixels. That is 16 + 4 + 1 = 21 pixels, and at
    // 4 bytes each the data is 84 bytes long.
    texture.m_pixels.assign(4 * (16 + 4 + 1), 0x7F);
    return Graphics(0, GraphicsAssetWriter::Write(texture));
}

std::vector<uint8_t> ShaderAsset()
{
    GraphicsAssetWriter::Shader shader;
    // The programs are filler letters, not real shader code, and their different lengths tell them
    // apart.
    shader.m_vertex = {std::vector<uint8_t>(40, 'v'), std::vector<uint8_t>(24, 'w')};
    shader.m_pixel = {std::vector<uint8_t>(32, 'p')};
    shader.m_dimensionA = 2;
    shader.m_dimensionB = 2;
    // Each table has 2 * 2 = 4 entries, one for each pair of the dimensions. The highest entry
    // equals the number of programs: 2 for the vertex table, 1 for the pixel table.
    shader.m_vertexTable = {2, 0, 1, 2};
    shader.m_pixelTable = {0, 1, 1, 0};
    return Graphics(1, GraphicsAssetWriter::Write(shader));
}

std::vector<uint8_t> Material()
{
    GraphicsAssetWriter::Material material;
    material.m_shader = "Lit";
    material.m_alphaTest = 1;
    // The two samplers differ in every field, and the constants below come in unequal numbers, one
    // for the vertex side and two for the pixel side, so swapped lists would show.
    material.m_samplers = {{0, 1, 1, "Stone"}, {1, 0, 3, "Moss"}};
    material.m_vertexConstants = {{1.0f, 2.0f, 3.0f, 4.0f}};
    material.m_pixelConstants = {{0.5f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    return Graphics(2, GraphicsAssetWriter::Write(material));
}

// Two bones, element blocks and two meshes of two streams, one with its data in the GPU part.
std::vector<uint8_t> Model()
{
    GraphicsAssetWriter::Mesh mesh;
    mesh.m_material = "Stone";
    mesh.m_leadingBlock.assign(20, 3);
    // Position comes from stream 0 and the texture coordinate from stream 1, both at offset 0, so
    // each stream carries one element.
    mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0},
                          {1, 0, platform::GPU_DECLTYPE_FLOAT2, 0, platform::GPU_DECLUSAGE_TEXCOORD, 0}};
    mesh.m_vertexCount = 4;
    mesh.m_indexCount = 4;
    // These are four 16-bit indices, low byte first: 0, 1, 2 and 3. That agrees with the index
    // count of 4, and each one is below the vertex count.
    mesh.m_indices = {0, 0, 1, 0, 2, 0, 3, 0};
    // The sizes follow from the four vertices: 48 / 12 = 4 for three floats each, and 32 / 8 = 4
    // for two floats each.
    mesh.m_streams = {{std::vector<uint8_t>(48, 1), 12, false}, {std::vector<uint8_t>(32, 2), 8, false}};
    GraphicsAssetWriter::Model model;
    model.m_bones = {"Root", "Arm"};
    // Each bone has one parent entry. The root has -1, and the arm names bone 0, which comes
    // before it.
    model.m_boneParents = {-1, 0};
    model.m_records76 = 1;
    model.m_blocks = {{{}, 3, 2}, {{}, 1, 1}};
    // The list takes copies of the mesh, so the two lines below move data to the GPU part for the
    // second one only. Its first stream stays with the CPU data, which leaves that mesh split over
    // both parts.
    model.m_meshes = {mesh, mesh};
    model.m_meshes[1].m_indicesInGpu = true;
    model.m_meshes[1].m_streams[1].m_inGpu = true;
    return Graphics(3, GraphicsAssetWriter::Write(model));
}

// The front end's lit hull, a level sector, the craft tuning and a checkpoint.
std::vector<uint8_t> FrontScene()
{
    // The hull, the sector, the tuning and the checkpoint all go into one scene, and each helper
    // is passed the same serial variable in turn.
    SceneWriter scene;
    uint32_t serial = 1;
    DefaultSceneWriter::AddLitHull(scene, serial, 1);
    GameDatabaseWriter::AddLevelSector(scene, serial, "Sector_1", "Voidrunners", 0);
    GameDatabaseWriter::AddCraftTuning(scene, serial, 1);
    GameDatabaseWriter::AddCheckpoint(scene, serial, 1, "Start", "JX.Data.Level.FlightCharacterEntityData",
                                      DefaultSceneWriter::LookingAlong({0.0f, 1.0f, -10.0f}, {0.0f, 0.0f, 1.0f}));
    return scene.WritePayload();
}

// A trigger with its volume, a collection naming entities, a patrol path and a marker held
// by an attach entity.
std::vector<uint8_t> PlacedScene()
{
    SceneWriter scene;
    DocumentWriter& doc = scene.GetDocument();
    uint32_t serial = 1;
    // The serial is captured by reference and goes up with each call, so every entity gets a
    // different one: "Zone" 1, "Marker" 2, and so on to "Script" 6. They all stand at the same
    // place.
    const auto fields = [&serial](const char* name) {
        return DefaultSceneWriter::Fields(
            name, DefaultSceneWriter::LookingAlong({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}), serial++, 2);
    };
    const DocumentWriter::NodeId zone = scene.AddElement("JX.Data.Level.TriggerEntityData", fields("Zone"));
    const DocumentWriter::NodeId volume = doc.AddObject(zone, "Volume", "JX.Data.Common.Volume");
    doc.AddEnum(volume, "Shape", "Box");
    doc.AddVector3(volume, "Dimensions", 20.0f, 20.0f, 20.0f);
    // The marker's fields are kept in a variable because its id is needed again after the entity
    // has been added.
    const SceneWriter::EntityFields marker = fields("Marker");
    scene.AddElement("JX.Data.Level.MarkerEntityData", marker);
    // The id is written once as text and used three times: as the collection's only element, as
    // the attached entity and as the source of the attachment. The last two so name the same
    // marker.
    char text[EntityID::TextSize];
    marker.id.GetString(text);
    const DocumentWriter::NodeId collection = scene.AddElement("JX.Data.Level.CollectionEntityData", fields("Set"));
    doc.AddGuid(doc.AddEnumerable(collection, "Nodes"), "Element", text);
    doc.AddString(collection, "Description", "A set");
    doc.AddInt32(collection, "GoalPoints", 30);
    const DocumentWriter::NodeId attach = scene.AddElement("JX.Data.Level.AttachEntityData", fields("Attach"));
    doc.AddEnum(attach, "AttachType", "FullTransform");
    doc.AddGuid(doc.AddEnumerable(attach, "AttachedEntities"), "Element", text);
    doc.AddGuid(attach, "SourceEntity", text);
    const DocumentWriter::NodeId path = scene.AddElement("JX.Data.Level.AIPathEntityData", fields("Path"));
    // The nine numbers are three vertices of three coordinates each.
    doc.AddVector3Array(doc.AddObject(path, "Path", "JX.Data.Common.Spline"), "Vertices",
                        {-30.0f, 0.0f, 0.0f, 0.0f, 0.0f, 30.0f, 30.0f, 0.0f, 0.0f});
    doc.AddSingle(path, "NodeRadius", 5.0f);
    doc.AddColor(path, "EditorColor", 0xFF20C0FFu);
    const DocumentWriter::NodeId script = scene.AddElement("JX.Data.Level.ScriptEntityData", fields("Script"));
    doc.AddAssetReference(script, "ObjectScriptAsset", "Mission.Lua");
    return scene.WritePayload();
}

// The assets target's input: the type's place among "PrtEmit", "PrtEff", "Registry" and
// "Lua", then the asset's CPU data.
std::vector<uint8_t> AssetInput(uint8_t type, const std::vector<uint8_t>& cpu)
{
    // No size is stored, unlike in the graphics input: there is only one part, and it runs to the
    // end.
    std::vector<uint8_t> out = {type};
    asset_bytes::Append(out, cpu);
    return out;
}

// An effect with the scalar fields set and a track of each kind, one looping, one with its
// keys' times in a base-class part and the grid one with its dimensions.
std::vector<uint8_t> Effect()
{
    using namespace particle_documents;
    // The lines below pick tracks out by their place in this list, where 2 is the UV track and 3
    // the grid track. A track added before them would move those settings to the wrong one.
    std::vector<Track> tracks = {
        Track("SizeKeyframeData", {{0.0f, Float("Size", 1.0f)}, {1.0f, Float("Size", 3.0f)}}, 2.0f),
        Track("ColorKeyframeData", {{0.0f, Int("Color", static_cast<int32_t>(0x80FF3300u))}}),
        Track("UVKeyframeData", {{0.0f, UV(0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f)}}),
        Track("UVGridKeyframeData", {{0.0f, Int("Frame", 1)}, {0.5f, Int("Frame", 2)}}),
        Track("TextureKeyframeData", {{0.0f, Asset("Texture", "Spark.Texture")}}),
        Track("SpawnEmitterKeyframeData", {{0.25f, Asset("ParticleEmitter", "Smoke.PrtEmit")}}),
        Track("VelocityKeyframeData", {{0.0f, Vector4("Velocity", 1.0f, 2.0f, 3.0f, 0.0f)}}, 0.0f, "Step"),
        Track("RotationSpeedKeyframeData", {{0.0f, Float("Speed", 4.0f)}, {2.0f, Float("Speed", 0.0f)}}),
    };
    tracks[2].keysWithBaseClass = true;
    tracks[3].grid = {4, 2};
    const DocumentWriter doc = Definition(
        [](DocumentWriter& d, NodeId root) {
            d.AddAssetReference(root, "SParamsAsset", "Sparks.SParams");
            d.AddAssetReference(root, "ModelAsset", "Shard.Model");
            d.AddSingle(root, "BirthRate", 0.05f);
            d.AddSingle(root, "EffectLifetime", 2.0f);
            d.AddSingle(root, "ParticleLifetime", 0.5f);
            d.AddVector3(root, "InitialVelocity", 0.0f, 1.0f, 0.0f);
            d.AddVector3Array(root, "StartPositions", {1, 2, 3, 4, 5, 6});
            d.AddUInt32Array(root, "RandomStartFrame", {3, 9});
            d.AddBoolean(root, "LocalSimulation", true);
            d.AddEnum(root, "EffectType", "Triboard");
            d.AddEnum(root, "EffectAlignment", "Normal");
        },
        tracks);
    return AssetInput(1, asset_bytes::Document(doc));
}

// Sub-keys two deep with a value of each type.
std::vector<uint8_t> RegistryAsset()
{
    RegistryDocumentWriter reg;
    const RegistryDocumentWriter::NodeId game = reg.AddKey(reg.RootKey(), "Game");
    const RegistryDocumentWriter::NodeId options = reg.AddKey(game, "Options");
    reg.AddBoolWord(options, "Subtitles", 1);
    reg.AddInt(options, "Difficulty", 2);
    reg.AddUInt(game, "Seed", 77u);
    reg.AddFloat(options, "SoundVolume", 0.8f);
    reg.AddString(game, "Start", "Sector1StoryMission1");
    reg.AddVector(game, "Gravity", 0.0f, -9.8f, 0.0f, 0.0f);
    reg.AddMatrix(game, "Frame", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    const std::vector<uint8_t> document = reg.Write();
    std::vector<uint8_t> cpu;
    asset_bytes::PutU32(cpu, static_cast<uint32_t>(document.size()));
    asset_bytes::PutU32(cpu, 0);
    asset_bytes::PutU32(cpu, 0);
    asset_bytes::Append(cpu, document);
    return AssetInput(2, cpu);
}

std::vector<Seed> Seeds()
{
    const save_files::Inventory fitted{{"Default", "Heavy"}, 3, 5000, 2500};
    TheoraMovieWriter::Movie sound = TheoraMovieWriter::Small(16, 16, 3);
    sound.m_soundtrack = OggVorbisWriter::Tone(TheoraMovieWriter::SoundtrackRate, 440.0f, 0.1f, 0.5f);
    return {
        {"vorbis", "mono.ogg", OggVorbisWriter::Encode(8000, 1, OggVorbisWriter::Tone(8000, 440.0f, 0.2f, 0.5f))},
        {"vorbis", "stereo.ogg", OggVorbisWriter::Encode(11025, 2, OggVorbisWriter::Tone(11025, 220.0f, 0.1f, 0.5f))},
        {"movie", "small.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Small(16, 16, 3))},
        {"movie", "busy.ogv", TheoraMovieWriter::Encode(TheoraMovieWriter::Busy(32, 16, 4))},
        {"movie", "soundtrack.ogv", TheoraMovieWriter::Encode(sound)},
        {"sound", "default.project", DefaultSoundWriter::Project()},
        {"sound", "weapons.project", Project()},
        {"sound", "tones.bank", Bank()},
        {"options", "version2.options", Options(2)},
        {"options", "version6.options", Options(6)},
        {"inventory", "empty.inventory", save_files::InventoryBlob({})},
        {"inventory", "fitted.inventory", save_files::InventoryBlob(fitted)},
        {"save", "fresh.save", Save({})},
        {"save", "played.save", Save(fitted)},
        {"localize", "menu.localize", asset_bytes::Localize({{"Menu_Start", u"Start"}, {"Menu_Quit", u"Quit"}})},
        {"localize", "odd.localize", asset_bytes::Localize({{"A", u"$(B) and more"}, {"B", u""}, {"a", u"later"}})},
        {"font", "small.font",
         asset_bytes::Document(asset_documents::Font(1, 0, {{'A', 12, {{'V', -2}}}, {'b', 14, {}}}))},
        {"font", "plain.font", asset_bytes::Document(asset_documents::Font(0, 1, {{'x', 9, {}}}))},
        {"packfile", "box.packfile", PhysicsAssetWriter::OneBox(2.0f).WritePackfile()},
        {"packfile", "ship.packfile", Ship()},
        {"packfile", "ragdoll.packfile", ragdolltest::RagdollWriter().WritePackfile()},
        {"packfile", "skeletons.packfile", Skeletons()},
        {"anim", "skeletons.anim", asset_bytes::Anim(0, 7, Skeletons())},
        {"anim", "tracks.anim", Tracks()},
        {"vscript", "every-kind.vscript", Graph()},
        {"animtree", "walker.animtree", Tree()},
        {"smachine", "three-states.smachine", Machine()},
        {"scene", "front.scene", FrontScene()},
        {"scene", "placed.scene", PlacedScene()},
        {"graphics", "texture.graphics", Texture()},
        {"graphics", "shader.graphics", ShaderAsset()},
        {"graphics", "material.graphics", Material()},
        {"graphics", "model.graphics", Model()},
        {"assets", "emitter.assets",
         AssetInput(0,
                    asset_bytes::Document(asset_documents::ParticleEmitter({"Sparks.PrtEff", "Smoke.PrtEff"}, 50.0f)))},
        {"assets", "effect.assets", Effect()},
        {"assets", "registry.assets", RegistryAsset()},
        {"assets", "mission.assets",
         AssetInput(3,
                    asset_bytes::Lua("Mission",
                                     "Mission = {}\nMission.__index = Mission\n"
                                     "function Mission:Tick(dt) self.t = (self.t or 0) + dt return "
                                     "self.t > 1 and 'done' or nil end\n"))},
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const Seed& seed : Seeds()) {
        const std::filesystem::path path =
            std::filesystem::path(argv[1]) / (std::string(seed.target) + "-corpus") / seed.name;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        if (seed.bytes.empty() || !WriteSeedFile(path, seed.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
