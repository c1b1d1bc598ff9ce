/*
 * Writes small asset databases into a temporary folder, loads sector 0 of them through
 * AssetDatabase and checks what the asset types keep beside the raw bytes. The fixture owns the
 * folder, the arena the sector is loaded into and the key look-up; the tests build a list of
 * SectorAsset rows, hand it to DatabaseWriter and load the result synchronously, so records can be
 * examined as soon as LoadSector returns. A row's position in the list is also its asset number in
 * the sector, which the numbered handles and the expected stderr lines rely on. Handles stay
 * useful after an unload only as look-up keys, to show that the records behind them are gone.
 */
#include "support/AssetTestSupport.h"

#include "anim/AnimAsset.h"
#include "core/IntermediateDocument.h"
#include "core/MemoryArena.h"
#include "core/Registry.h"
#include "engine/database/AssetPackfileCache.h"
#include "engine/database/DocumentAsset.h"
#include "engine/scene/SceneManager.h"
#include "physics/PhysicsAsset.h"
#include "platform/os/Files.h"
#include "platform/os/Packfile.h"
#include "platform/os/VirtualMemory.h"
#include "render/MaterialAsset.h"
#include "render/ParticleAssets.h"
#include "script/LuaAsset.h"
#include "support/AudioBankWriter.h"
#include "support/DatabaseWriter.h"
#include "support/GraphicsAssetWriter.h"
#include "support/PackfileWriter.h"
#include "support/RegistryDocumentWriter.h"
#include "ui/FontAsset.h"
#include "ui/LocalizeAsset.h"

#include <cstdio>
#include <filesystem>
#include <stdlib.h>

namespace {

using namespace asset_bytes;

// One row of a sector to be written. The tests fill it by position, so the field order matters,
// and gpu has a default so that rows without graphics data can leave it out.
struct SectorAsset
{
    uint32_t type;
    uint32_t version;
    std::string name;
    std::vector<uint8_t> cpu;
    std::vector<uint8_t> gpu = {};
};

// Graphics bytes as a sector entry; without a graphics device their loads make nothing.
SectorAsset Graphics(const std::string& name, const GraphicsAssetWriter::Bytes& bytes)
{
    return {bytes.m_type, bytes.m_version, name, bytes.m_cpu, bytes.m_gpu};
}

// Gives a test its own root folder, an arena and a key look-up. The database and the look-up
// pointer are process-wide, so SetUp replaces them and TearDown puts them back; otherwise state
// would pass from one test to the next.
class AssetSectorTest : public AssetTypesTest {
protected:
    void SetUp() override
    {
        AssetTypesTest::SetUp();
        // mkdtemp overwrites the X characters with the name it chose, so this has to be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/assetsector-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        platform::Files::SetRoot(m_folder.c_str());
        AssetDatabase::ResetForTests();
        // The call returns the look-up that was installed before, which TearDown needs: m_lookup
        // is a member and dies with the fixture, so the global pointer must not keep pointing at
        // it.
        m_previousLookup = SetAssetKeyLookup(&m_lookup);
        m_buffer = platform::AllocateVirtualMemory(BufferSize);
        // GPU data is staged in the overflow region.
        m_overflow = platform::ReserveVirtualMemory(BufferSize);
        m_arena.Init(m_buffer, BufferSize, m_overflow, BufferSize);
    }

    void TearDown() override
    {
        // The reset comes before the memory is released because a sector still loaded, for example
        // after a failed ASSERT, has its assets in the arena over these buffers.
        AssetDatabase::ResetForTests();
        SetAssetKeyLookup(m_previousLookup);
        platform::ReleaseVirtualMemory(m_buffer, BufferSize);
        platform::ReleaseVirtualMemory(m_overflow, BufferSize);
        platform::Files::SetRoot(nullptr);
        // With an error_code, remove_all reports a failure through the argument instead of
        // throwing out of TearDown.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        AssetTypesTest::TearDown();
    }

    // Size in bytes of the buffer and of the overflow region alike, 262144 each. Allocation, arena
    // and release have to agree on it, so a test that needs a larger sector should change it here.
    static constexpr int32_t BufferSize = 256 * 1024;
    std::string m_folder;
    DatabaseKeyLookup m_lookup;
    AssetKeyLookup* m_previousLookup = nullptr;
    void* m_buffer = nullptr;
    void* m_overflow = nullptr;
    MemoryArena m_arena;
};

// Builds a packfile of the given kind with a single DATA chunk that holds the text. The kind must
// suit the asset type that wraps it: animation for Anim, physics for Physics.
std::vector<uint8_t> PackWith(uint32_t kind, const std::string& text)
{
    PackfileWriter pack(kind);
    pack.AddChunk(platform::MakePackfileTag('D', 'A', 'T', 'A'), text);
    return pack.Write();
}

// Loads a sector with many asset types side by side, looks up the record or side effect that types
// with routines should leave, then unloads and expects those to be gone. The checks between load
// and unload reach assets by their number in the list.
TEST_F(AssetSectorTest, OneAssetOfEachTypeLoadsInSideRecordsAndUnloadsCleanly)
{
    // Taken before the load, so the check after the unload compares with the count at the start
    // and does not depend on that being zero.
    const int32_t loaders = platform::PackfileLoader::GetLiveCount();
    AudioProjectWriter project("Cockpit.fev");
    project.AddCategory("ui");
    // AddGroup runs first and its result places the event under "Alarms". The event is later found
    // by the path "alarms/warning", which shows that the look-up ignores case.
    project.AddEvent(project.AddGroup(AudioProjectWriter::Top, "Alarms"), "Warning", 0);
    AudioBankWriter bank;
    bank.AddSubSound(8000, 1, 8, std::vector<uint8_t>(800, 0x80));
    RegistryDocumentWriter registry;
    registry.AddInt(registry.AddKey(registry.RootKey(), "AssetSectorTest"), "Loaded", 42);
    DocumentWriter machine("StateMachine");
    machine.AddString(machine.Root(), "Initial", "Idle");
    GraphicsAssetWriter::Texture texture;
    texture.m_width = 4;
    texture.m_height = 4;
    // A 4 by 4 texture has 16 pixels, so 64 bytes give each pixel four.
    texture.m_pixels.assign(64, 0x33);
    GraphicsAssetWriter::Shader shader;
    shader.m_vertex = {std::vector<uint8_t>(24, 1)};
    shader.m_vertexTable = {1};
    GraphicsAssetWriter::Material material;
    // Shader and sampler are given by asset name. "Lit" and "Rock" are assets of the same sector,
    // and the load is expected to turn the names into their handles.
    material.m_shader = "Lit";
    material.m_samplers = {{0, 1, 1, "Rock"}};
    GraphicsAssetWriter::Mesh mesh;
    mesh.m_material = "Stone";
    mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}};
    mesh.m_indices = {0, 0, 1, 0, 2, 0};
    // A FLOAT3 position takes 12 bytes, so the 36 bytes of this stream hold three vertices.
    mesh.m_streams = {{std::vector<uint8_t>(36, 9), 12, true}};
    GraphicsAssetWriter::Model model;
    model.m_meshes = {mesh};

    // The order is fixed by the checks below, which use handles[0] for "Walk" up to handles[19]
    // for "Stone"; a new row belongs at the end, or the numbers must move with it. "Walk" and
    // "Crate" share the packfile key 77 on purpose, so that a cache common to both types would
    // show. "Guard" and "Notes" carry the same document under two types.
    std::vector<SectorAsset> assets = {
        {TypeAnim, 2, "Walk", Anim(0, 77, PackWith(platform::PackfileKindAnimation, "walk"))},
        {TypeDesigner, 2, "Cockpit", Designer(project.Write())},
        {TypeFont, 1, "Hud", Document(asset_documents::Font(2, 0, {{'A', 14, {{'V', -2}}}}))},
        {TypeLocalize, 2, "English", Localize({{"Greeting", u"Hello"}})},
        {TypeLua, 1, "Turret", Lua("Turret", "Turret = {}")},
        {TypePhysics, 2, "Crate", Physics(77, PackWith(platform::PackfileKindPhysics, "crate"))},
        {TypeRegistry, 1, "Settings", {}},
        {TypeSMachine, 1, "Guard", Document(machine)},
        {TypeWav, 5, "Beep", Wav(0x2, "beep.wav", bank.Write())},
        {TypeWav, 5, "Music", Wav(0x5, "music.wav", {})},
        {TypeXml, 1, "Notes", Document(machine)},
        {TypePrtEff, 1, "Sparks",
         Document(asset_documents::ParticleEffect({0.5f, 3.0f, 2.0f, "Billboard", "Screen", {}}))},
        {TypePrtEmit, 1, "SparkShower", Document(asset_documents::ParticleEmitter({"Sparks.PrtEff", "Gone.PrtEff"}))},
        // Types without routines keep their bytes as they are.
        {0, 0, "Nothing", std::vector<uint8_t>(24, 0x5A)},
        {2, 1, "Gait", std::vector<uint8_t>(40, 0x6B)},
        {3, 0, "Index", std::vector<uint8_t>(8, 0x7C)},
        {8, 0, "Paint", std::vector<uint8_t>(16, 0x8D)},
        Graphics("Rock", GraphicsAssetWriter::Write(texture)),
        Graphics("Lit", GraphicsAssetWriter::Write(shader)),
        Graphics("Stone", GraphicsAssetWriter::Write(material)),
        Graphics("Hull", GraphicsAssetWriter::Write(model)),
    };
    DatabaseWriter writer;
    const int32_t sector = writer.AddSector();
    for (const SectorAsset& asset : assets) {
        // The registry row has no bytes of its own, because its content comes from the
        // RegistryDocumentWriter. For the same reason the byte comparison after the load passes
        // over it.
        if (asset.type == TypeRegistry)
            writer.AddRegistryAsset(sector, asset.name, registry);
        else
            writer.AddAsset(sector, asset.type, asset.version, asset.name, asset.cpu, asset.gpu);
    }
    std::vector<DatabaseFileWriter::SectorLayout> layout;
    writer.Write(&layout);
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Assets"));

    ASSERT_TRUE(AssetDatabase::Instance().LoadSector("Assets", &m_arena, true));
    std::vector<AssetHandle> handles;
    for (const SectorAsset& asset : assets) {
        AssetHandle handle = AssetDatabase::Instance().FindAsset(asset.name.c_str(), asset.type);
        ASSERT_NE(handle, nullptr) << asset.name;
        handles.push_back(handle);
        // Records have to live beside the asset: the loaded bytes must hash the same as the bytes
        // that were written, so a load routine that patched pointers or values in place would fail
        // here.
        if (!asset.cpu.empty()) {
            EXPECT_EQ(HashBytes(handle, asset.cpu.size()), HashBytes(asset.cpu.data(), asset.cpu.size()))
                << asset.name << ": the load wrote into the asset's bytes";
        }
    }

    const AnimBinding* binding = AnimAsset::GetBinding(handles[0]);
    ASSERT_NE(binding, nullptr);
    ASSERT_NE(PhysicsAsset::GetResource(handles[5]), nullptr);
    // Both assets were written with key 77. One shared cache would give the second asset the
    // resource of the first.
    EXPECT_NE(binding->m_resource, PhysicsAsset::GetResource(handles[5])) << "the two caches are apart";
    ASSERT_EQ(m_sound.m_projects.size(), 1u);
    EXPECT_EQ(m_sound.m_projects[0], FmodEventAsset::Get(handles[1]));
    EXPECT_EQ(FmodEventAsset::FindEventIndex(m_sound.m_projects[0], "alarms/warning"), 0);
    ASSERT_NE(FontAsset::Get(handles[2]), nullptr);
    // The font was written with one glyph, 'A', of height 14, so the tallest cell is 14.
    EXPECT_FLOAT_EQ(FontAsset::Get(handles[2])->m_tallestCellHeight, 14.0f);
    // The key was written as "Greeting" and is asked for in lower case, so the look-up must not
    // depend on case.
    EXPECT_EQ(std::u16string(LocalizeAsset::Find(handles[3], "greeting")), u"Hello");
    // What gets registered as the table is the asset's own address, so it has to leave the list
    // before the sector's memory goes.
    EXPECT_EQ(m_localization.m_tables, std::vector<void*>{handles[3]});
    EXPECT_EQ(m_scripts.m_calls, std::vector<std::string>{"Load Turret Turret = {}"});
    RegistryValue* value = GetRegistry().FindValue("AssetSectorTest", "Loaded");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetInt(), 42);
    uint32_t size = 0;
    // The document is handed out as a pointer into the asset and not as a copy: it starts after a
    // 12-byte header, and its size is the asset's size less those 12 bytes. It is therefore valid
    // only while the sector is loaded.
    EXPECT_EQ(DocumentAsset::GetDocument(handles[7], TypeSMachine, &size),
              static_cast<const uint8_t*>(handles[7]) + 12);
    EXPECT_EQ(size, assets[7].cpu.size() - 12);
    ASSERT_EQ(m_sound.m_sounds.size(), 2u);
    // "Beep" carries its sound bank in the asset and gets a sub-sound from it. "Music" was written
    // without a bank and is streamed instead, from a path made from its name: "music.wav" becomes
    // "Audio/music.fsb".
    EXPECT_NE(SoundAsset::Get(handles[8])->m_subSound, nullptr);
    SoundAsset* music = SoundAsset::Get(handles[9]);
    EXPECT_STREQ(music->m_streamPath, "Audio/music.fsb");
    EXPECT_TRUE(music->m_streamedFile);
    EXPECT_NE(DocumentAsset::GetDocument(handles[10], TypeXml, nullptr), nullptr);
    ASSERT_NE(ParticleSystemAsset::Get(handles[11]), nullptr);
    EXPECT_EQ(ParticleSystemAsset::Get(handles[11])->m_maxParticleCount, 4);
    const ParticleEmitterAsset* emitter = ParticleEmitterAsset::Get(handles[12]);
    ASSERT_NE(emitter, nullptr);
    // The count includes the reference that could not be resolved. "Gone.PrtEff" keeps its place
    // as a null entry, so code that walks the effects has to check each pointer.
    ASSERT_EQ(emitter->m_effectCount, 2);
    EXPECT_EQ(emitter->m_effects[0], handles[11]) << "a reference into the sector being registered";
    EXPECT_EQ(emitter->m_effects[1], nullptr) << "an unresolved reference stays null";
    const MaterialAsset* stone = MaterialAsset::Find(handles[19]);
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->GetShader(), handles[18]);
    ASSERT_EQ(stone->GetSamplers().size(), 1u);
    EXPECT_EQ(stone->GetSamplers()[0].m_texture, handles[17]);

    AssetDatabase::Instance().UnloadSector("Assets");
    // From here on the handles and the music pointer are only compared or used as keys and must
    // not be read through, since what they pointed to went with the sector.
    EXPECT_EQ(AnimAsset::GetBinding(handles[0]), nullptr);
    EXPECT_EQ(AssetPackfileCache::Animation().Find(77), nullptr);
    EXPECT_EQ(AssetPackfileCache::Physics().Find(77), nullptr);
    // Dropping the last asset that uses a packfile has to destroy its loader too, not just the
    // cache entry.
    EXPECT_EQ(platform::PackfileLoader::GetLiveCount(), loaders);
    EXPECT_TRUE(m_sound.m_projects.empty());
    EXPECT_TRUE(m_sound.m_sounds.empty());
    EXPECT_EQ(m_sound.m_forgotten, std::vector<SoundAsset*>{music}) << "a streamed file is forgotten";
    EXPECT_EQ(m_sound.GetProjectCount(), 0);
    EXPECT_EQ(m_sound.GetSoundCount(), 0);
    EXPECT_TRUE(m_localization.m_tables.empty());
    EXPECT_EQ(m_scripts.m_calls.back(), "Release Turret locked");
    // Asks for each handle under each type number, so a record filed under the wrong type would
    // also be found.
    for (AssetHandle handle : handles) {
        for (uint32_t type = 0; type < AssetTypeTable::TypeCount; ++type)
            EXPECT_EQ(DocumentAsset::Find(handle, type), nullptr);
        EXPECT_EQ(FmodEventAsset::Get(handle), nullptr);
        EXPECT_EQ(SoundAsset::Get(handle), nullptr);
        EXPECT_EQ(LuaAsset::GetName(handle), nullptr);
        EXPECT_EQ(LocalizeAsset::GetCount(handle), 0);
        EXPECT_EQ(MaterialAsset::Find(handle), nullptr);
    }
    // Reading through value is still allowed here because the value belongs to the registry, which
    // keeps what a Settings asset merged into it after that asset is unloaded.
    EXPECT_EQ(value->GetInt(), 42) << "Registry values stay";
}

// The asset key as the log lines print it: lower-case hexadecimal, padded to eight digits. With
// the ending zero that takes 9 of the 16 characters.
std::string Key(const std::string& name, uint32_t type)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", DatabaseWriter::AssetKey(name, type));
    return text;
}

// An asset cut to no bytes sits at the address of the asset after it: it has no address of
// its own, and no look-up of either finds the other's record, whichever document type each is.
TEST_F(AssetSectorTest, AnEmptyAssetSharesNoRecordWithTheAssetAfterIt)
{
    const std::vector<uint8_t> effect =
        Document(asset_documents::ParticleEffect({0.5f, 3.0f, 2.0f, "Billboard", "Screen", {}}));
    const std::vector<uint8_t> emitter = Document(asset_documents::ParticleEmitter({"Sparks.PrtEff"}));
    const std::vector<uint8_t> font = Document(asset_documents::Font(2, 0, {{'A', 14, {}}}));
    DocumentWriter machine("StateMachine");
    machine.AddString(machine.Root(), "Initial", "Idle");
    // Each cut asset stands right before a full one of another type, for example "Cut" (PrtEff)
    // before "Shower" (PrtEmit), so a record found by address alone would surface under the wrong
    // type. The last two rows do have bytes but no usable document: "Overlong" declares a length
    // of 0xFFFF, 65535, with nothing after its 12-byte header, while "Garbled" declares 4 and has
    // 4 bytes that are no document.
    const std::vector<SectorAsset> assets = {
        {TypePrtEff, 1, "Sparks", effect},
        {TypePrtEff, 1, "Cut", {}},
        {TypePrtEmit, 1, "Shower", emitter},
        {TypePrtEmit, 1, "CutShower", {}},
        {TypePrtEff, 1, "Smoke", effect},
        {TypeFont, 1, "CutFont", {}},
        {TypeSMachine, 1, "Guard", Document(machine)},
        {TypeSMachine, 1, "CutGuard", {}},
        {TypeFont, 1, "Hud", font},
        {TypeXml, 1, "CutNotes", {}},
        {TypePrtEff, 1, "Flare", effect},
        {TypePrtEff, 1, "Overlong", {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {TypeFont, 1, "Garbled", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'j', 'u', 'n', 'k'}},
    };
    DatabaseWriter writer;
    const int32_t sector = writer.AddSector();
    for (const SectorAsset& asset : assets)
        writer.AddAsset(sector, asset.type, asset.version, asset.name, asset.cpu, asset.gpu);
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Assets"));

    testing::internal::CaptureStderr();
    // An asset that does not load does not fail its sector: seven of the thirteen are refused here
    // and LoadSector still returns true.
    ASSERT_TRUE(AssetDatabase::Instance().LoadSector("Assets", &m_arena, true));
    const std::string said = testing::internal::GetCapturedStderr();
    // One line for each asset that did not load, naming the database, the asset and why.
    EXPECT_EQ(said,
              "voidrunners: database Assets sector 0: asset 1 (PrtEff, key " + Key("Cut", TypePrtEff) +
                  ") not loaded: it has no data\n"
                  "voidrunners: database Assets sector 0: asset 3 (PrtEmit, key " +
                  Key("CutShower", TypePrtEmit) +
                  ") not loaded: it has no data\n"
                  "voidrunners: database Assets sector 0: asset 5 (Font, key " +
                  Key("CutFont", TypeFont) +
                  ") not loaded: it has no data\n"
                  "voidrunners: database Assets sector 0: asset 7 (SMachine, key " +
                  Key("CutGuard", TypeSMachine) +
                  ") not loaded: it has no data\n"
                  "voidrunners: database Assets sector 0: asset 9 (XML, key " +
                  Key("CutNotes", TypeXml) +
                  ") not loaded: it has no data\n"
                  "voidrunners: database Assets sector 0: asset 11 (PrtEff, key " +
                  Key("Overlong", TypePrtEff) +
                  ") not loaded: its document runs past its data\n"
                  "voidrunners: database Assets sector 0: asset 12 (Font, key " +
                  Key("Garbled", TypeFont) + ") not loaded: its document is malformed\n");
    AssetDatabase& database = AssetDatabase::Instance();
    for (const SectorAsset& asset : assets) {
        SCOPED_TRACE(asset.name);
        AssetHandle handle = database.FindAsset(asset.name.c_str(), asset.type);
        // These two have an address, since they have data, so they are told apart by name: the
        // handle may be valid, yet no record may exist for it.
        if (asset.name == "Overlong" || asset.name == "Garbled") {
            EXPECT_EQ(DocumentAsset::Find(handle, asset.type), nullptr);
            continue;
        }
        if (asset.cpu.empty()) {
            EXPECT_EQ(handle, nullptr) << "an empty asset has no address";
            continue;
        }
        ASSERT_NE(handle, nullptr);
        // Looks under all five document types used here and expects a record under the asset's own
        // type alone. For "Smoke" that is PrtEff, although the empty "CutShower" before it is a
        // PrtEmit.
        for (uint32_t type : {TypeFont, TypeSMachine, TypeXml, TypePrtEff, TypePrtEmit}) {
            EXPECT_EQ(DocumentAsset::Find(handle, type) != nullptr, type == asset.type) << "type " << type;
        }
    }
    const AssetHandle shower = database.FindAsset("Shower", TypePrtEmit);
    EXPECT_EQ(ParticleSystemAsset::Get(shower), nullptr) << "an emitter is no effect";
    ASSERT_NE(ParticleEmitterAsset::Get(shower), nullptr);
    EXPECT_EQ(ParticleEmitterAsset::Get(shower)->m_effects[0], database.FindAsset("Sparks", TypePrtEff));
    EXPECT_EQ(ParticleEmitterAsset::Get(database.FindAsset("Smoke", TypePrtEff)), nullptr);
    EXPECT_EQ(FontAsset::Get(database.FindAsset("Guard", TypeSMachine)), nullptr);
    ASSERT_NE(FontAsset::Get(database.FindAsset("Hud", TypeFont)), nullptr);
    EXPECT_NE(ParticleSystemAsset::Get(database.FindAsset("Flare", TypePrtEff)), nullptr);

    // Every record goes with the sector, each by its own unload.
    std::vector<AssetHandle> handles;
    // Collected before the unload, because afterwards the database can no longer turn these names
    // into handles. The empty assets give null, and the loop below does not look those up.
    for (const SectorAsset& asset : assets)
        handles.push_back(database.FindAsset(asset.name.c_str(), asset.type));
    database.UnloadSector("Assets");
    for (AssetHandle handle : handles)
        for (uint32_t type = 0; type < AssetTypeTable::TypeCount; ++type)
            EXPECT_EQ(handle != nullptr ? DocumentAsset::Find(handle, type) : nullptr, nullptr);
}

// Damaged bytes of every asset type, past what the database itself checks: each asset says in
// one line that it did not load, naming its database, number, type and key, and why. A scene's
// document and the plain documents are read after the load: they say so at that read, once.
TEST_F(AssetSectorTest, EachDamagedAssetSaysOnceWhyItDidNotLoad)
{
    // A document header with a length of 4, followed by four bytes that do not parse. The length
    // is right, so the size check passes and only reading the content can fail.
    const std::vector<uint8_t> garbled = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'j', 'u', 'n', 'k'};
    const std::vector<uint8_t> junk = {'n', 'o', ' ', 'p', 'a', 'c', 'k', 'f', 'i', 'l', 'e'};
    AudioBankWriter bank;
    bank.AddSubSound(8000, 1, 8, std::vector<uint8_t>(800, 0x80));
    std::vector<uint8_t> shortSound = Wav(0x2, "beep.wav", bank.Write());
    // Half of the asset is dropped while its header still states the full size of the sound data.
    shortSound.resize(shortSound.size() / 2);
    // A table that counts one string. Its key "Greeting" is ended, but the text "Hi" follows in
    // 16-bit units without the zero that should close it, so a reader would run off the end.
    std::vector<uint8_t> unterminated = {1, 0, 0, 0};
    for (char c : std::string("Greeting"))
        unterminated.push_back(static_cast<uint8_t>(c));
    unterminated.insert(unterminated.end(), {0, 0, 'H', 0, 'i', 0});

    GraphicsAssetWriter::Texture texture;
    texture.m_width = 4;
    texture.m_height = 4;
    texture.m_pixels.assign(64, 0x33);
    GraphicsAssetWriter::Bytes pixelless = GraphicsAssetWriter::Write(texture);
    // The header still describes 4 by 4 pixels, but the graphics bytes it refers to are gone.
    pixelless.m_gpu.clear();
    GraphicsAssetWriter::Shader shader;
    shader.m_alignment = 3;
    shader.m_vertex = {std::vector<uint8_t>(24, 1)};
    shader.m_vertexTable = {1};
    GraphicsAssetWriter::Material material;
    material.m_vertexConstants = {{1, 2, 3, 4}};
    GraphicsAssetWriter::Bytes cutMaterial = GraphicsAssetWriter::Write(material);
    // Takes away the last 8 bytes, so the vertex constant that the header counts is no longer
    // there in full.
    cutMaterial.m_cpu.resize(cutMaterial.m_cpu.size() - 8);
    GraphicsAssetWriter::Mesh mesh;
    mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}};
    mesh.m_endMarker = false;
    GraphicsAssetWriter::Model model;
    model.m_meshes = {mesh};

    // A damaged asset with the reason its log line must give. readLater marks documents whose
    // fault shows only when their owner reads them, so their line is expected after the load and
    // not during it.
    struct Damaged
    {
        SectorAsset asset;
        std::string why;
        bool readLater = false;
    };
    // Where a type has two rows, they reach different checks. "Gait" has a name without an ending
    // zero, while "Stride" has a proper name, "S", and fails on its nodes. The scene "Overlong"
    // declares 0x03E8, 1000 bytes, and has one, which the load itself notices; the scene "Garbled"
    // has a correct length and passes until it is read.
    const std::vector<Damaged> cases = {
        {{TypeAnim, 2, "Stub", {1, 2, 3, 4, 5, 6, 7, 8}}, "it is shorter than an animation header"},
        {{TypeAnim, 2, "Walk", Anim(0, 78, junk)}, "its packfile is malformed"},
        {{AssetTypeTable::TypeAnimTree, 1, "Gait", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'G', 'a', 'i', 't'}},
         "its name does not end inside its data"},
        {{AssetTypeTable::TypeAnimTree, 1, "Stride", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'j', 'u', 'n', 'k', 'S', 0}},
         "its nodes are malformed"},
        {{TypeDesigner, 2, "Cockpit", Designer(junk)}, "its event project is malformed"},
        {{TypeFont, 1, "Hud", garbled}, "its document is malformed"},
        {{TypeLocalize, 2, "English", unterminated}, "its strings run past its data"},
        {{TypeLocalize, 2, "French", {200, 0, 0, 0, 'k', 0, 0, 0}}, "its string count is more than its data holds"},
        {{TypeLua, 1, "Turret", {'T', 'u', 'r'}}, "it is shorter than a script header"},
        {Graphics("Hull", GraphicsAssetWriter::Write(model)),
         "a mesh of it runs past its data or has no declaration end"},
        {{TypePhysics, 2, "Crate", Physics(79, junk)}, "its packfile is malformed"},
        {{TypeRegistry, 1, "Settings", garbled}, "its document is malformed"},
        {{AssetTypeTable::TypeScene, 1, "Overlong", {0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '<'}},
         "its document runs past its data"},
        {{AssetTypeTable::TypeScene, 1, "Garbled", garbled}, "its document is malformed", true},
        {Graphics("Lit", GraphicsAssetWriter::Write(shader)), "its alignment is not a power of two"},
        {Graphics("Stone", cutMaterial), "its samplers and constants run past its data"},
        {{TypeSMachine, 1, "Guard", garbled}, "its document is malformed", true},
        {Graphics("Rock", pixelless), "its pixels run past its data"},
        {{TypeWav, 5, "Beep", shortSound}, "its sound data runs past its data"},
        {{TypeXml, 1, "Notes", garbled}, "its document is malformed", true},
        {{TypePrtEmit, 1, "Shower", garbled}, "its document is malformed"},
        {{TypePrtEff, 1, "Sparks", {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}, "its document runs past its data"},
    };
    DatabaseWriter writer;
    const int32_t sector = writer.AddSector();
    for (const Damaged& c : cases)
        writer.AddAsset(sector, c.asset.type, c.asset.version, c.asset.name, c.asset.cpu, c.asset.gpu);
    ASSERT_TRUE(writer.WriteDatabase(m_folder, "Damaged"));
    // Builds the expected line for row i. The row number serves as the asset number because the
    // rows are added to a single sector in this order.
    auto lineOf = [&cases](size_t i) {
        const uint32_t type = cases[i].asset.type;
        return "voidrunners: database Damaged sector 0: asset " + std::to_string(i) + " (" +
            AssetTypeTable::Get(type)->m_name + ", key " + Key(cases[i].asset.name, type) +
            ") not loaded: " + cases[i].why + "\n";
    };
    std::string atLoad;
    std::string atRead;
    // Both texts keep the order of the rows. For atRead that is scene, SMachine, XML, so the reads
    // below have to happen in that order as well.
    for (size_t i = 0; i < cases.size(); ++i)
        (cases[i].readLater ? atRead : atLoad) += lineOf(i);

    AssetDatabase& database = AssetDatabase::Instance();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(database.LoadSector("Damaged", &m_arena, true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), atLoad);

    // The scene manager reads the scene, the owners of the plain documents read theirs, twice.
    testing::internal::CaptureStderr();
    SceneManager::Instance().ProcessPendingScenes();
    // The second round must fail like the first but add nothing to stderr, since a damaged
    // document is reported once and not at each read.
    for (int read = 0; read < 2; ++read)
        for (uint32_t type : {TypeSMachine, TypeXml}) {
            // The record exists in spite of the damage, because the load checks only that the
            // document's length fits the data and leaves parsing to Read.
            const DocumentAssetRecord* record =
                DocumentAsset::Find(database.FindAsset(type == TypeXml ? "Notes" : "Guard", type), type);
            ASSERT_NE(record, nullptr);
            IntermediateDocument document;
            EXPECT_FALSE(DocumentAsset::Read(*record, document));
        }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), atRead);
    // Failures at load and at read go into the same count: "Overlong" was refused by the load and
    // "Garbled" by the scene manager.
    EXPECT_EQ(database.GetFailedLoadCount(AssetTypeTable::TypeScene), 2);
    EXPECT_EQ(database.GetFailedLoadCount(AssetTypeTable::TypeTexture), 1);

    // Nothing of them was kept, and nothing is said when they go.
    EXPECT_EQ(AnimAsset::GetBinding(database.FindAsset("Walk", TypeAnim)), nullptr);
    EXPECT_EQ(PhysicsAsset::GetResource(database.FindAsset("Crate", TypePhysics)), nullptr);
    EXPECT_EQ(MaterialAsset::Find(database.FindAsset("Stone", AssetTypeTable::TypeSParams)), nullptr);
    EXPECT_EQ(SoundAsset::Get(database.FindAsset("Beep", TypeWav)), nullptr);
    EXPECT_EQ(LocalizeAsset::GetCount(database.FindAsset("English", TypeLocalize)), 0);
    // Captured separately, so that an unload routine complaining about an asset that never got a
    // record would be noticed.
    testing::internal::CaptureStderr();
    database.UnloadSector("Damaged");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
