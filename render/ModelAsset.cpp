/*
 * Builds the run-time record of a model from its CPU and GPU data and finds models and bones
 * afterwards. Load walks the CPU data with one growing offset through bones, smaller records,
 * volume shapes and mesh records, then plans the meshes one by one with a shared pair of cursors.
 * Device objects are made only once the plans of all meshes have succeeded, so a failed load has
 * none to release. The record points into the CPU data instead of copying most of it, so that data
 * must stay in place until Unload.
 */
#include "render/ModelAsset.h"

#include "engine/database/AssetDatabase.h"
#include "platform/gpu/System.h"
#include "render/GraphicsAssets.h"
#include "render/GraphicsDevice.h"

#include <cctype>

namespace {

GraphicsAssetTable<ModelAsset>& ModelAssetTable()
{
    static GraphicsAssetTable<ModelAsset> table;
    return table;
}

constexpr uint64_t Align = 16;

// Where one area's data lies: CPU or GPU bytes and the offset inside them.
struct DataPlace
{
    bool m_gpu = false;
    uint64_t m_offset = 0;
    uint32_t m_size = 0;
};

// Everything a mesh's fix-up needs, found and checked before any device object is made.
struct MeshPlan
{
    MeshAssetRecord m_record;
    uint64_t m_recordOffset = 0;
    uint64_t m_leadingBlock = 0;
    std::vector<platform::VertexElement> m_elements; // end marker included
    std::vector<MeshStreamRecord> m_streams;
    DataPlace m_indexData;
    std::vector<DataPlace> m_streamData;
};

// Two cursors over the CPU and the GPU data; every advance is checked against its area.
struct Cursors
{
    uint64_t m_cpu = 0;
    uint64_t m_gpu = 0;
    uint64_t m_cpuSize = 0;
    uint64_t m_gpuSize = 0;

    // Hands out the next size bytes of the chosen area. When they do not fit, neither the cursor
    // nor the place changes.
    bool Take(bool gpu, uint32_t size, DataPlace& place)
    {
        uint64_t& cursor = gpu ? m_gpu : m_cpu;
        if (!GraphicsAssets::Fits(cursor, size, gpu ? m_gpuSize : m_cpuSize))
            return false;
        place = DataPlace{gpu, cursor, size};
        cursor += size;
        return true;
    }
};

// The declaration's elements up to and including the end marker; false when no end marker
// lies within its size.
bool ReadDeclaration(const uint8_t* cpu, uint64_t offset, uint32_t size, std::vector<platform::VertexElement>& out)
{
    // A trailing part of an element is not counted. The caller must already have checked that size
    // bytes lie inside the data, since the copy below does not.
    const uint64_t count = size / sizeof(platform::VertexElement);
    for (uint64_t i = 0; i < count && i < platform::kMaxVertexElements; ++i) {
        platform::VertexElement element;
        std::memcpy(&element, cpu + offset + i * sizeof(element), sizeof(element));
        out.push_back(element);
        if (element.stream == platform::GPU_DECL_END.stream && element.type == platform::GPU_DECLTYPE_UNUSED)
            return true;
    }
    return false;
}

// Finds where one mesh's data lies without making anything. The data of successive meshes follows
// on from one another, so calls must go in record order with the same cursors; after a failure the
// cursors may have moved and the plan may be half filled.
bool PlanMesh(const AssetData& data, uint64_t recordOffset, Cursors& cursors, MeshPlan& plan)
{
    if (!GraphicsAssets::ReadRecord(data.m_cpu, data.m_cpuSize, recordOffset, plan.m_record))
        return false;
    const MeshAssetRecord& record = plan.m_record;
    plan.m_recordOffset = recordOffset;
    cursors.m_cpu = GraphicsAssets::AlignUp(cursors.m_cpu, Align);
    cursors.m_gpu = GraphicsAssets::AlignUp(cursors.m_gpu, Align);

    plan.m_leadingBlock = cursors.m_cpu;
    // For a leading block of 5 bytes at 512, the declaration starts at 528. If that takes 40 bytes
    // it ends at 568 and the stream records start at 576; two of them end at 600, so the next CPU
    // data begins at 608.
    const uint64_t declaration = GraphicsAssets::AlignUp(plan.m_leadingBlock + record.m_leadingBlockSize, Align);
    // The leading block lies before the declaration, so the declaration's check covers it as well.
    if (!GraphicsAssets::Fits(declaration, record.m_declarationSize, data.m_cpuSize) ||
        !ReadDeclaration(data.m_cpu, declaration, record.m_declarationSize, plan.m_elements))
        return false;
    const uint64_t streams = GraphicsAssets::AlignUp(declaration + record.m_declarationSize, Align);
    const uint64_t streamBytes = uint64_t{record.m_streamCount} * sizeof(MeshStreamRecord);
    if (!GraphicsAssets::Fits(streams, streamBytes, data.m_cpuSize))
        return false;
    for (uint32_t i = 0; i < record.m_streamCount; ++i) {
        MeshStreamRecord stream;
        // The result needs no test, as the check above covers all the stream records.
        GraphicsAssets::ReadRecord(data.m_cpu, data.m_cpuSize, streams + i * sizeof(stream), stream);
        plan.m_streams.push_back(stream);
    }
    cursors.m_cpu = GraphicsAssets::AlignUp(streams + streamBytes, Align);

    // The top bit chooses the area and the rest is the size: 0x80000600 means 1536 bytes in the
    // GPU data. The flag has to be masked off before the size is used.
    const bool indexInGpu = (record.m_indexDataSize & MeshAsset::IndexDataInGpu) != 0;
    if (!cursors.Take(indexInGpu, record.m_indexDataSize & ~MeshAsset::IndexDataInGpu, plan.m_indexData))
        return false;
    for (const MeshStreamRecord& stream : plan.m_streams) {
        // Both cursors are aligned whichever area the stream uses; one that is already aligned
        // does not move.
        cursors.m_cpu = GraphicsAssets::AlignUp(cursors.m_cpu, Align);
        cursors.m_gpu = GraphicsAssets::AlignUp(cursors.m_gpu, Align);
        DataPlace place;
        if (!cursors.Take(stream.m_inGpuData == 1, stream.m_dataSize, place))
            return false;
        plan.m_streamData.push_back(place);
    }
    return true;
}

const uint8_t* Bytes(const AssetData& data, const DataPlace& place)
{
    return (place.m_gpu ? data.m_gpu : data.m_cpu) + place.m_offset;
}

// The field may fill all its bytes without a terminator, so the loop stops at either end. The name
// must then end at the same place: a field "Hip" does not match "hips", because name[3] is still
// 's'. The casts matter because tolower is undefined for negative char values.
bool SameNameNoCase(const char* field, size_t fieldSize, const char* name)
{
    size_t i = 0;
    for (; i < fieldSize && field[i] != '\0'; ++i)
        if (name[i] == '\0' ||
            std::tolower(static_cast<unsigned char>(field[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return name[i] == '\0';
}

} // namespace

// Stays outside the unnamed namespace because MeshAsset names this global struct as its friend,
// which is what lets Build write the private fields.
struct MeshAssetBuilder
{
    static void Build(const AssetData& data, const MeshPlan& plan, MeshAsset& mesh);
};

// The mesh fix-up: material, declaration, buffers, then their data.
void MeshAssetBuilder::Build(const AssetData& data, const MeshPlan& plan, MeshAsset& mesh)
{
    const MeshAssetRecord& record = plan.m_record;
    mesh.m_material = GraphicsAssets::FindByKey(record.m_materialKey);
    // This and the leading block point into the asset's CPU data; nothing is copied.
    mesh.m_record = data.m_cpu + plan.m_recordOffset;
    mesh.m_leadingBlock = data.m_cpu + plan.m_leadingBlock;
    mesh.m_leadingBlockSize = record.m_leadingBlockSize;
    mesh.m_vertexCount = record.m_vertexCount;
    mesh.m_indexCount = record.m_indexCount;
    GraphicsDevice::CreateVertexDeclaration(plan.m_elements.data(), &mesh.m_declaration);

    GraphicsDevice::CreateIndexBuffer(plan.m_indexData.m_size, platform::GPU_USAGE_WRITEONLY, MeshAsset::IndexFormat16,
                                      &mesh.m_indexBuffer);
    mesh.m_streams.resize(plan.m_streams.size());
    for (size_t i = 0; i < plan.m_streams.size(); ++i) {
        mesh.m_streams[i].m_stride = plan.m_streams[i].m_stride;
        GraphicsDevice::CreateVertexBuffer(plan.m_streams[i].m_dataSize, platform::GPU_USAGE_WRITEONLY,
                                           &mesh.m_streams[i].m_buffer);
    }

    // A buffer that is still null after its creation call gets no upload, and the load carries on
    // with the other buffers.
    if (mesh.m_indexBuffer)
        GraphicsDevice::UploadTextureData(mesh.m_indexBuffer, Bytes(data, plan.m_indexData), plan.m_indexData.m_size);
    for (size_t i = 0; i < plan.m_streams.size(); ++i)
        if (mesh.m_streams[i].m_buffer)
            GraphicsDevice::UploadTextureData(mesh.m_streams[i].m_buffer, Bytes(data, plan.m_streamData[i]),
                                              plan.m_streamData[i].m_size);
}

void ModelAsset::Load(const AssetData& data)
{
    // A record left at this address by a sector that went without its unload.
    Unload(data);
    ModelAssetHeader header;
    if (!GraphicsAssets::ReadRecord(data.m_cpu, data.m_cpuSize, 0, header)) {
        AssetDatabase::ReportLoadFailure("it is shorter than a model header");
        return;
    }
    const uint64_t size = data.m_cpuSize;
    // Held locally until the last step, so each early return below frees the record and the table
    // never sees a partial one.
    auto record = std::make_unique<ModelAsset>();
    record->m_bounds.m_centre =
        Vector(header.m_boundsCentre[0], header.m_boundsCentre[1], header.m_boundsCentre[2], 1.0f);
    record->m_bounds.m_halfExtents =
        Vector(header.m_boundsHalfExtents[0], header.m_boundsHalfExtents[1], header.m_boundsHalfExtents[2], 0.0f);

    uint64_t cursor = sizeof(ModelAssetHeader);
    // Offsets are not checked at this point. The cursor only grows, so the later comparisons with
    // the data size cover the bones and the records after them before anything is read through
    // these pointers. The products are widened to 64 bits so that a large count cannot wrap round.
    if (header.m_boneCount != 0) {
        cursor = GraphicsAssets::AlignUp(cursor, Align);
        record->m_bones = data.m_cpu + cursor;
        record->m_boneCount = header.m_boneCount;
        cursor += uint64_t{header.m_boneCount} * sizeof(ModelBoneRecord);
    }
    record->m_records76 = data.m_cpu + cursor;
    record->m_record76Count = header.m_record76Count;
    cursor += uint64_t{header.m_record76Count} * Record76Size;
    if (header.m_record48Count != 0)
        cursor = GraphicsAssets::AlignUp(cursor, Align);
    for (uint32_t i = 0; i < header.m_record48Count; ++i) {
        ModelRecord48 entry;
        if (!GraphicsAssets::ReadRecord(data.m_cpu, size, cursor, entry)) {
            AssetDatabase::ReportLoadFailure("its volume shapes run past its data");
            return;
        }
        ElementBlock block;
        block.m_record = data.m_cpu + cursor;
        cursor += sizeof(entry);
        block.m_triangles = data.m_cpu + cursor;
        // Triangles take 6 bytes and vectors 16. With 5 triangles at offset 1024 the data ends at
        // 1054, so the vectors start at 1056; 4 of them move the cursor to 1120, still aligned for
        // the next record.
        cursor = GraphicsAssets::AlignUp(cursor + uint64_t{entry.m_triangleCount} * 6, Align);
        block.m_vectors = data.m_cpu + cursor;
        cursor += uint64_t{entry.m_vectorCount} * 16;
        // Catches triangles or vectors that run past the end before the block is stored in the
        // record.
        if (cursor > size) {
            AssetDatabase::ReportLoadFailure("its volume shapes run past its data");
            return;
        }
        record->m_elementBlocks.push_back(block);
        ModelVolumeShape shape;
        shape.m_centre = Vector(entry.m_centre[0], entry.m_centre[1], entry.m_centre[2], 1.0f);
        shape.m_halfExtents = Vector(entry.m_halfExtents[0], entry.m_halfExtents[1], entry.m_halfExtents[2], 0.0f);
        // The hull views the same bytes in place as tree nodes and planes, with the triangle count
        // as its node count and the vector count as its plane count.
        shape.m_hull.m_nodes = reinterpret_cast<const PlaneTreeNode*>(block.m_triangles);
        shape.m_hull.m_nodeCount = static_cast<int32_t>(entry.m_triangleCount);
        shape.m_hull.m_planes = reinterpret_cast<const Vector*>(block.m_vectors);
        shape.m_hull.m_planeCount = static_cast<int32_t>(entry.m_vectorCount);
        record->m_volumeShapes.push_back(shape);
    }
    if (header.m_meshCount != 0)
        cursor = GraphicsAssets::AlignUp(cursor, Align);
    const uint64_t meshRecords = cursor;
    cursor += uint64_t{header.m_meshCount} * sizeof(MeshAssetRecord);
    // Comes before the plans are allocated, so a mesh count too large for the data cannot cause a
    // huge allocation.
    if (cursor > size) {
        AssetDatabase::ReportLoadFailure("its meshes run past its data");
        return;
    }
    record->m_meshRecords = data.m_cpu + meshRecords;

    Cursors cursors;
    // Mesh data on the CPU side starts right behind the last mesh record, while the GPU cursor
    // starts at 0. Without GPU data its size counts as 0, so a mesh that places bytes there fails
    // to plan.
    cursors.m_cpu = cursor;
    cursors.m_cpuSize = size;
    cursors.m_gpuSize = data.m_gpu ? data.m_gpuSize : 0;
    std::vector<MeshPlan> plans(header.m_meshCount);
    for (uint32_t i = 0; i < header.m_meshCount; ++i)
        if (!PlanMesh(data, meshRecords + uint64_t{i} * sizeof(MeshAssetRecord), cursors, plans[i])) {
            AssetDatabase::ReportLoadFailure("a mesh of it runs past its data or has no declaration end");
            return;
        }

    // Sized once before building, so the meshes do not move while their buffers are being made.
    record->m_meshes.resize(plans.size());
    for (size_t i = 0; i < plans.size(); ++i)
        MeshAssetBuilder::Build(data, plans[i], record->m_meshes[i]);
    ModelAssetTable().Add(data.m_cpu, std::move(record));
}

void ModelAsset::Unload(const AssetData& data)
{
    // Remove hands over ownership, so the record can no longer be found while its device objects
    // are released, and it is freed on return. Finding no record is normal, since Load also calls
    // this for a new address.
    std::unique_ptr<ModelAsset> record = ModelAssetTable().Remove(data.m_cpu);
    if (!record)
        return;
    for (MeshAsset& mesh : record->m_meshes)
        mesh.ReleaseDeviceObjects();
}

ModelAsset* ModelAsset::Find(AssetHandle model)
{
    return model ? ModelAssetTable().Find(model) : nullptr;
}

// Gives the position in the bone array, or -1 for a model that is not loaded, a null name or no
// match. Case is ignored, and if two bones share a name the first one wins.
int32_t ModelAsset::FindBoneIndex(AssetHandle model, const char* name)
{
    const ModelAsset* record = Find(model);
    if (record == nullptr || name == nullptr)
        return -1;
    for (uint32_t i = 0; i < record->m_boneCount; ++i) {
        const auto* bone = reinterpret_cast<const char*>(record->m_bones + i * sizeof(ModelBoneRecord));
        if (SameNameNoCase(bone + offsetof(ModelBoneRecord, m_name), ModelBoneRecord::NameSize, name))
            return static_cast<int32_t>(i);
    }
    return -1;
}
