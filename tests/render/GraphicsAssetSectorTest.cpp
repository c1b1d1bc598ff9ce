/*
 * Checks that load and unload routines of textures, shaders, materials and models create and give
 * back their device objects in balance. One test sends four linked assets through a written
 * database sector, from AssetDatabase to the per-type Find lookups, then to a draw and an unload.
 * The other calls the routines from AssetTypeTable directly, loading twice on the same bytes
 * before one unload. Both judge the result by the live object counts of the headless system, which
 * the fixture creates afresh for each test.
 */
#include "render/MaterialAsset.h"
#include "render/ModelAsset.h"
#include "render/Shader.h"
#include "render/TextureAsset.h"

#include "GraphicsAssetFixture.h"

#include <cstring>

namespace {

using GraphicsAssetSectorWriter = GraphicsAssetWriter;

class GraphicsAssetSectorTest : public GraphicsAssetFixture { };

// One sector holding a cube texture, a shader, a material using both and a model using
// the material, loaded, drawn and unloaded through the asset database.
TEST_F(GraphicsAssetSectorTest, ASectorOfGraphicsAssetsLoadsDrawsAndUnloadsCleanly)
{
    GraphicsAssetSectorWriter::Texture texture;
    texture.m_width = 4;
    texture.m_kind = 6;
    // Six faces of 64 bytes each, 384 in all; 64 bytes are 4 x 4 texels of four bytes.
    texture.m_pixels.assign(6 * 64, 0x77);
    GraphicsAssetSectorWriter::Shader shader;
    shader.m_vertex = {std::vector<uint8_t>(24, 1)};
    shader.m_pixel = {std::vector<uint8_t>(24, 2)};
    shader.m_vertexTable = {1};
    shader.m_pixelTable = {1};
    GraphicsAssetSectorWriter::Material material;
    // Assets refer to each other by name: these strings must match the names in the assets array
    // below, or the links cannot be found.
    material.m_shader = "Lit";
    material.m_samplers = {{0, 1, 1, "Sky"}};
    material.m_vertexConstants = {{1, 1, 1, 1}};
    GraphicsAssetSectorWriter::Mesh mesh;
    mesh.m_material = "Stone";
    // One three-float position at offset 0 takes 12 bytes, which is the stream's stride; three
    // vertices make its 36 bytes.
    mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}};
    mesh.m_vertexCount = 3;
    mesh.m_indexCount = 3;
    // The bytes of the 16-bit indices 0, 1, 2, low byte first.
    mesh.m_indices = {0, 0, 1, 0, 2, 0};
    mesh.m_indicesInGpu = true;
    mesh.m_streams = {{std::vector<uint8_t>(36, 9), 12, true}};
    GraphicsAssetSectorWriter::Model model;
    model.m_bones = {"Hull"};
    model.m_meshes = {mesh};

    // The written bytes are kept after the sector is built, because the loop below compares them
    // with what the database holds. Each asset is listed after the ones it names.
    const std::pair<const char*, GraphicsAssetSectorWriter::Bytes> assets[] = {
        {"Sky", GraphicsAssetSectorWriter::Write(texture)},
        {"Lit", GraphicsAssetSectorWriter::Write(shader)},
        {"Stone", GraphicsAssetSectorWriter::Write(material)},
        {"Ship", GraphicsAssetSectorWriter::Write(model)},
    };
    DatabaseWriter db;
    const int32_t sector = db.AddSector();
    for (const auto& [name, bytes] : assets)
        GraphicsAssetSectorWriter::Add(db, sector, name, bytes);
    ASSERT_TRUE(LoadDatabase(db, "Hangar"));

    for (const auto& [name, bytes] : assets) {
        SCOPED_TRACE(name);
        const auto* cpu = static_cast<const uint8_t*>(AssetDatabase::Instance().FindAsset(name, bytes.m_type));
        ASSERT_NE(cpu, nullptr);
        // The load routines must leave the CPU bytes unchanged, so links between assets cannot be
        // patched into them.
        EXPECT_EQ(std::memcmp(cpu, bytes.m_cpu.data(), bytes.m_cpu.size()), 0) << "the CPU bytes are as written";
    }
    const AssetHandle sky = AssetDatabase::Instance().FindAsset("Sky", GraphicsAssetSectorWriter::TypeTexture);
    const AssetHandle stone = AssetDatabase::Instance().FindAsset("Stone", GraphicsAssetSectorWriter::TypeSParams);
    const AssetHandle ship = AssetDatabase::Instance().FindAsset("Ship", GraphicsAssetSectorWriter::TypeModel);
    ASSERT_NE(TextureAsset::Find(sky), nullptr);
    EXPECT_EQ(TextureAsset::Find(sky)->GetTexture()->GetType(), platform::GpuResourceType::CubeTexture);
    EXPECT_EQ(static_cast<const platform::HeadlessTexture*>(TextureAsset::Find(sky)->GetTexture())->GetBytes(),
              texture.m_pixels)
        << "the pixels outlive the staging pages";
    const ModelAsset* loaded = ModelAsset::Find(ship);
    ASSERT_NE(loaded, nullptr);
    // The bone was written as Hull, so the lookup has to ignore case.
    EXPECT_EQ(ModelAsset::FindBoneIndex(ship, "HULL"), 0);
    const MeshAsset* drawn = loaded->GetMesh(0);
    // The mesh named its material by string; after the load it holds the same handle the database
    // returns for Stone.
    ASSERT_EQ(drawn->GetMaterial(), stone);

    // Apply binds the shader and textures and Draw issues the geometry, so the device state is
    // checked after both have run.
    MaterialAsset::Apply(drawn->GetMaterial());
    drawn->Draw();
    EXPECT_EQ(Gpu().GetTexture(0), TextureAsset::Find(sky)->GetTexture());
    EXPECT_EQ(Gpu().GetVertexShader(), Shader::Find(MaterialAsset::Find(stone)->GetShader())->GetVertexShader(0));
    ASSERT_EQ(Gpu().GetDraws().size(), 1u);
    EXPECT_EQ(Gpu().GetDraws()[0].primitiveCount, 1u);
    EXPECT_EQ(static_cast<const platform::HeadlessBuffer*>(drawn->GetIndexBuffer())->GetBytes(), mesh.m_indices);

    // The handles refer to unloaded data from here on. They are passed to Find as keys, and each
    // lookup must come back null.
    AssetDatabase::Instance().UnloadSector("Hangar");
    EXPECT_EQ(ModelAsset::Find(ship), nullptr);
    EXPECT_EQ(MaterialAsset::Find(stone), nullptr);
    EXPECT_EQ(TextureAsset::Find(sky), nullptr);
    EXPECT_EQ(m_system->GetLiveTextureCount(), 0);
    EXPECT_EQ(m_system->GetLiveShaderCount(), 0);
    EXPECT_EQ(m_system->GetLiveBufferCount(), 0);
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
}

// A load over a record that a sector left without its unload replaces it and releases its
// device objects; the unload then leaves nothing behind.
TEST_F(GraphicsAssetSectorTest, ALoadOverARecordLeftWithoutItsUnloadReleasesItsDeviceObjects)
{
    GraphicsAssetSectorWriter::Texture texture;
    texture.m_width = 4;
    texture.m_height = 4;
    texture.m_pixels.assign(64, 0x11);
    GraphicsAssetSectorWriter::Shader shader;
    shader.m_vertex = {std::vector<uint8_t>(24, 1)};
    shader.m_pixel = {std::vector<uint8_t>(24, 2)};
    GraphicsAssetSectorWriter::Mesh mesh;
    mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0}};
    mesh.m_indices = {0, 0, 1, 0, 2, 0};
    mesh.m_streams = {{std::vector<uint8_t>(36, 9), 12, false}};
    GraphicsAssetSectorWriter::Model model;
    model.m_meshes = {mesh};

    // The loop takes a copy because the elements of an initializer list are const. The copy's
    // vectors stay in place for both loads and the unload, so the pointers in data remain valid.
    for (GraphicsAssetSectorWriter::Bytes bytes :
         {GraphicsAssetSectorWriter::Write(texture), GraphicsAssetSectorWriter::Write(shader),
          GraphicsAssetSectorWriter::Write(model)}) {
        SCOPED_TRACE(bytes.m_type);
        const AssetData data{bytes.m_cpu.data(), static_cast<uint32_t>(bytes.m_cpu.size()), bytes.m_gpu.data(),
                             static_cast<uint32_t>(bytes.m_gpu.size())};
        const AssetTypeInfo* type = AssetTypeTable::Get(bytes.m_type);
        type->m_load(data);
        const int textures = m_system->GetLiveTextureCount();
        const int shaders = m_system->GetLiveShaderCount();
        const int buffers = m_system->GetLiveBufferCount();
        const int declarations = m_system->GetLiveDeclarationCount();
        // Guards against an empty check: a load that created nothing would pass all the
        // comparisons below.
        EXPECT_GT(textures + shaders + buffers + declarations, 0);
        // The same data gives the same handle, so this load meets the record of the first. If the
        // old objects were kept, the counts would grow, for a texture from one to two.
        type->m_load(data);
        EXPECT_EQ(m_system->GetLiveTextureCount(), textures);
        EXPECT_EQ(m_system->GetLiveShaderCount(), shaders);
        EXPECT_EQ(m_system->GetLiveBufferCount(), buffers);
        EXPECT_EQ(m_system->GetLiveDeclarationCount(), declarations);
        // One unload has to balance two loads, since the second load replaced the record instead
        // of adding another.
        type->m_unload(data);
        EXPECT_EQ(m_system->GetLiveTextureCount() + m_system->GetLiveShaderCount() + m_system->GetLiveBufferCount() +
                      m_system->GetLiveDeclarationCount(),
                  0);
    }
}

} // namespace
