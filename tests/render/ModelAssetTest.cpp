/*
 * Builds models with the fixture's writer, loads them, and compares pointers, buffers and device
 * calls with what was written. The writer also reports the offsets at which it placed things, and
 * the tests add these to the handle to get the expected addresses. Counts of live buffers and
 * declarations show that unloading gives back what loading created, and that a damaged model
 * creates nothing.
 */
#include "render/ModelAsset.h"

#include "GraphicsAssetFixture.h"

namespace {

using ModelAssetWriter = GraphicsAssetWriter;
using ModelAssetCallList = std::vector<std::string>;

// Makes a recognisable run of bytes: Bytes(3, 10) is 10, 13, 16. The cast wraps values past 255.
// Different seeds keep the parts of a mesh apart when they are compared.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 3);
    return bytes;
}

// The cast holds because the tests run on the headless device, whose buffers are of this type. The
// result refers into the buffer, so it must not be used after the model is unloaded.
const std::vector<uint8_t>& BufferBytes(const platform::GpuBuffer* buffer)
{
    return static_cast<const platform::HeadlessBuffer*>(buffer)->GetBytes();
}

std::string Id(const platform::GpuResource* resource)
{
    return platform::DescribeGpuObject(resource);
}

class ModelAssetTest : public GraphicsAssetFixture {
protected:
    // A mesh of two streams (12- and 8-byte vertices) and 4 strip indices.
    static ModelAssetWriter::Mesh TwoStreamMesh(bool indicesInGpu, bool firstInGpu, bool secondInGpu, uint8_t seed)
    {
        ModelAssetWriter::Mesh mesh;
        mesh.m_material = "Stone";
        mesh.m_leadingBlock = Bytes(20, seed);
        // The element types fit the strides below: three floats take 12 bytes in stream 0 and two
        // floats take 8 bytes in stream 1.
        mesh.m_declaration = {{0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0},
                              {1, 0, platform::GPU_DECLTYPE_FLOAT2, 0, platform::GPU_DECLUSAGE_TEXCOORD, 0}};
        mesh.m_vertexCount = 4;
        mesh.m_indexCount = 4;
        // The 16-bit indices 0, 1, 2 and 3 with the low byte first, which makes 8 bytes in all.
        mesh.m_indices = {0, 0, 1, 0, 2, 0, 3, 0};
        mesh.m_indicesInGpu = indicesInGpu;
        // Stream 0 is exactly 4 vertices of 12 bytes, but stream 1 has 36 bytes where 4 vertices
        // of 8 need 32. A loader that worked out the size from count and stride would lose the
        // last four bytes.
        mesh.m_streams = {{Bytes(48, seed + 1), 12, firstInGpu}, {Bytes(36, seed + 2), 8, secondInGpu}};
        return mesh;
    }
};

TEST_F(ModelAssetTest, ArraysArePlacedAsWritten)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> bones;
        uint32_t records76Offset;
    };
    // One bone moves the 76-byte records on by 128 bytes, from 64 to 192.
    const Case cases[] = {
        {"no bones: the 76-byte records at byte 64 without alignment", {}, 64},
        {"one bone", {"Root"}, 64 + 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelAssetWriter::Model model;
        model.m_bones = c.bones;
        model.m_records76 = 1;
        // The two blocks have different counts, so the second is found at the right place only if
        // the size of the first was worked out correctly.
        model.m_blocks = {{{}, 3, 2}, {{}, 1, 1}};
        model.m_meshes = {TwoStreamMesh(false, false, false, 10)};
        ModelAssetWriter::ModelLayout layout;
        const ModelAssetWriter::Bytes bytes = ModelAssetWriter::Write(model, &layout);
        const AssetHandle handle = Load(bytes);
        // The handle is the address of the loaded CPU data, so a written offset plus this base is
        // the address the asset must return.
        const auto* base = static_cast<const uint8_t*>(handle);

        const ModelAsset* asset = ModelAsset::Find(handle);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->GetRecords76(), base + c.records76Offset);
        EXPECT_EQ(asset->GetBoneCount(), c.bones.size());
        ASSERT_EQ(asset->GetElementBlocks().size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            // Comparing addresses instead of contents shows that the asset points into the loaded
            // data and holds no copy.
            EXPECT_EQ(asset->GetElementBlocks()[i].m_record, base + layout.m_blocks[i].m_record);
            EXPECT_EQ(asset->GetElementBlocks()[i].m_triangles, base + layout.m_blocks[i].m_triangles);
            EXPECT_EQ(asset->GetElementBlocks()[i].m_vectors, base + layout.m_blocks[i].m_vectors);
        }
        EXPECT_EQ(asset->GetMeshRecords(), base + layout.m_meshRecords);
        ASSERT_EQ(asset->GetMeshCount(), 1u);
        EXPECT_EQ(asset->GetMesh(0)->GetLeadingBlock(), base + layout.m_meshes[0].m_leadingBlock);
        EXPECT_EQ(asset->GetMesh(0)->GetLeadingBlockSize(), 20u);
        // Nothing that the loader worked out may be patched back into the data.
        EXPECT_EQ(CpuBytesOf(handle), bytes.m_cpu) << "sizes and run-time words stay as read";
        UnloadAsset(handle);
    }
}

TEST_F(ModelAssetTest, MeshDataComesFromTheAreaEachFlagNames)
{
    ModelAssetWriter::Model model;
    // The flags of the second mesh are the reverse of the first, so indices, stream 0 and stream 1
    // are each read once from the GPU area and once from the CPU area. The seeds 10 and 90 keep
    // the vertex data of the two meshes apart.
    model.m_meshes = {TwoStreamMesh(true, false, true, 10), TwoStreamMesh(false, true, false, 90)};
    ModelAssetWriter::ModelLayout layout;
    const ModelAssetWriter::Bytes bytes = ModelAssetWriter::Write(model, &layout);
    const AssetHandle handle = Load(bytes);
    const ModelAsset* asset = ModelAsset::Find(handle);
    ASSERT_NE(asset, nullptr);
    ASSERT_EQ(asset->GetMeshCount(), 2u);

    for (uint32_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        const ModelAssetWriter::Mesh& written = model.m_meshes[m];
        const MeshAsset* mesh = asset->GetMesh(m);
        ASSERT_NE(mesh->GetIndexBuffer(), nullptr);
        EXPECT_EQ(BufferBytes(mesh->GetIndexBuffer()), written.m_indices);
        ASSERT_EQ(mesh->GetStreams().size(), 2u);
        for (size_t s = 0; s < 2; ++s) {
            ASSERT_NE(mesh->GetStreams()[s].m_buffer, nullptr);
            // This also checks the size, so the 36 bytes of stream 1 must arrive in full.
            EXPECT_EQ(BufferBytes(mesh->GetStreams()[s].m_buffer), written.m_streams[s].m_data);
            EXPECT_EQ(mesh->GetStreams()[s].m_stride, written.m_streams[s].m_stride);
        }
        ASSERT_NE(mesh->GetDeclaration(), nullptr);
        EXPECT_EQ(mesh->GetDeclaration()->GetElements().size(), 2u);
        EXPECT_EQ(mesh->GetDeclaration()->GetElements()[1].usage, platform::GPU_DECLUSAGE_TEXCOORD);
    }
    const MeshAsset* first = asset->GetMesh(0);
    // The first four calls belong to the first mesh: its declaration, then the index buffer, then
    // one vertex buffer per stream. The sizes 8, 48 and 36 are those of the written data.
    EXPECT_EQ(ModelAssetCallList(Calls().begin(), Calls().begin() + 4),
              (ModelAssetCallList{"CreateVertexDeclaration", "CreateIndexBuffer 8 usage 8 format 101 pool 1",
                                  "CreateVertexBuffer 48 usage 8 pool 1", "CreateVertexBuffer 36 usage 8 pool 1"}));
    EXPECT_EQ(first->GetIndexBuffer()->GetFormat(), platform::GPU_FORMAT_INDEX16);

    UnloadAsset(handle);
    // Buffers filled from either area belong to the model and must go when it is unloaded.
    EXPECT_EQ(m_system->GetLiveBufferCount(), 0);
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
}

TEST_F(ModelAssetTest, DrawSetsTheStreamsAndDrawsAStrip)
{
    ModelAssetWriter::Model model;
    model.m_meshes = {TwoStreamMesh(false, false, false, 1)};
    const AssetHandle handle = Load(ModelAssetWriter::Write(model));
    const MeshAsset* mesh = ModelAsset::Find(handle)->GetMesh(0);
    // Drops the creation calls, so the list below holds only what Draw issues.
    m_system->ClearCalls();
    mesh->Draw();
    // The last number of each stream call is its stride, 12 or 8. In the draw call, 5 is the
    // triangle strip type, 4 the vertex count and 2 the triangle count: a strip of 4 indices gives
    // 4 - 2 = 2 triangles.
    EXPECT_EQ(Calls(),
              (ModelAssetCallList{"SetVertexDeclaration " + platform::DescribeGpuObject(mesh->GetDeclaration()),
                                  "SetStreamSource 0 " + Id(mesh->GetStreams()[0].m_buffer) + " 0 12",
                                  "SetStreamSource 1 " + Id(mesh->GetStreams()[1].m_buffer) + " 0 8",
                                  "SetIndices " + Id(mesh->GetIndexBuffer()), "DrawIndexedPrimitive 5 0 0 4 0 2"}));
    ASSERT_EQ(Gpu().GetDraws().size(), 1u) << "the device accepted the draw";
}

// Sectors still loaded when the device shuts down are unloaded later: the declarations
// went with the device and are not released again.
TEST_F(ModelAssetTest, AModelUnloadedAfterTheDeviceShutDownReleasesItsBuffersOnly)
{
    ModelAssetWriter::Model model;
    model.m_meshes = {TwoStreamMesh(false, false, false, 1), TwoStreamMesh(true, true, true, 2)};
    const AssetHandle handle = Load(ModelAssetWriter::Write(model));
    ASSERT_NE(ModelAsset::Find(handle), nullptr);
    // The two meshes have equal declarations, yet each creates its own.
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 2);
    GraphicsDevice::Shutdown();
    // Shutting the device down takes the declarations while the model is still loaded, so the
    // model's pointers to them must not be used after this.
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
    UnloadAsset(handle);
    // The buffers are still the model's to release, even with the device gone.
    EXPECT_EQ(m_system->GetLiveBufferCount(), 0);
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
}

TEST_F(ModelAssetTest, FindBoneIndexComparesWithoutCaseWithinTheNameField)
{
    const std::string longName(62, 'x');
    ModelAssetWriter::Model model;
    // "root" repeats "Root" apart from case, and the lookup must return the first of them, 0 and
    // not 2. The last name has 64 characters, of which the first 62 take part: the 62 x's alone
    // find bone 3, but with "y" added nothing matches.
    model.m_bones = {"Root", "Spine", "root", longName + "yz"};
    const AssetHandle handle = Load(ModelAssetWriter::Write(model));
    const struct
    {
        std::string name;
        // The index in m_bones, or -1 for no match. "Spin" and "Spine2" both fail against "Spine",
        // so neither a prefix nor a longer name is accepted.
        int32_t index;
    } cases[] = {
        {"root", 0}, {"SPINE", 1}, {"Spin", -1}, {"Spine2", -1}, {longName, 3}, {longName + "y", -1}, {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelAsset::FindBoneIndex(handle, c.name.c_str()), c.index) << c.name;
    // A null handle gives the same -1 as an unknown name.
    EXPECT_EQ(ModelAsset::FindBoneIndex(nullptr, "Root"), -1);
}

// Each case breaks one thing in a copy of a good model. The model must be checked in full before
// the first device object is made, since even damage at the very end may not leave a declaration
// or buffer behind.
TEST_F(ModelAssetTest, DamagedModelsLoadEmptyAndMakeNothing)
{
    ModelAssetWriter::Model good;
    good.m_blocks = {{{}, 2, 1}};
    good.m_meshes = {TwoStreamMesh(true, false, true, 1)};

    ModelAssetWriter::Model noEndMarker = good;
    noEndMarker.m_meshes[0].m_endMarker = false;
    ModelAssetWriter::Bytes shortGpu = ModelAssetWriter::Write(good);
    shortGpu.m_gpu.resize(shortGpu.m_gpu.size() - 1);
    ModelAssetWriter::Model cpuIndices = good;
    // Indices and stream 0 now both come from the CPU area, which then loses its last byte;
    // shortGpu above does the same to the GPU area.
    cpuIndices.m_meshes[0].m_indicesInGpu = false;
    ModelAssetWriter::Bytes shortCpu = ModelAssetWriter::Write(cpuIndices);
    shortCpu.m_cpu.resize(shortCpu.m_cpu.size() - 1);
    ModelAssetWriter::ModelLayout layout;
    ModelAssetWriter::Bytes manyMeshes = ModelAssetWriter::Write(good, &layout);
    // Changes one byte inside the 64-byte header after writing, so the header no longer agrees
    // with the single mesh that follows.
    manyMeshes.m_cpu[48] = 0xFF;
    ModelAssetWriter::Bytes hugeBlock = ModelAssetWriter::Write(good, &layout);
    // Byte 3 is the top byte of a 32-bit word stored low byte first, so 0x10 there adds
    // 0x10000000, about 268 million, to the word at offset 36 of the block's record.
    hugeBlock.m_cpu[layout.m_blocks[0].m_record + 36 + 3] = 0x10;
    ModelAssetWriter::Bytes shortHeader = ModelAssetWriter::Write(good);
    // One byte less than the header, which ends at byte 64, where the records of a model without
    // bones begin.
    shortHeader.m_cpu.resize(63);

    for (const ModelAssetWriter::Bytes& bytes :
         {ModelAssetWriter::Write(noEndMarker), shortGpu, shortCpu, manyMeshes, hugeBlock, shortHeader}) {
        const AssetHandle handle = Load(bytes);
        EXPECT_EQ(ModelAsset::Find(handle), nullptr);
    }
    // Checked once after the loop, so it covers the six loads together.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(m_system->GetLiveBufferCount(), 0);
    EXPECT_EQ(m_system->GetLiveDeclarationCount(), 0);
}

} // namespace
