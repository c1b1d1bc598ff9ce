#include "support/DefaultSceneWriter.h"

#include "support/DatabaseWriter.h"
#include "support/GlslShaderWriter.h"
#include "support/GraphicsAssetWriter.h"
#include "support/ParticleDocumentWriter.h"
#include "support/SceneWriter.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TypePrtEmit = 19;
constexpr uint32_t TypePrtEff = 20;
constexpr uint32_t ParticleDocumentVersion = 1;

using Row = std::array<float, 3>;

Row Normalized(Row v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

Row Cross(const Row& a, const Row& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Rows right, up, look, position of a frame at the point looking along the direction, with
// world y as its rough up.
std::vector<float> LookAlong(const Row& position, const Row& direction)
{
    const Row look = Normalized(direction);
    const Row right = Normalized(Cross({0.0f, 1.0f, 0.0f}, look));
    const Row up = Cross(look, right);
    return {right[0], right[1], right[2], 0.0f, up[0],       up[1],       up[2],       0.0f,
            look[0],  look[1],  look[2],  0.0f, position[0], position[1], position[2], 1.0f};
}

// A frame turned by the angle (radians) about y, at the point.
std::vector<float> TurnedAbout(const Row& position, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c, 0.0f, -s, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, s, 0.0f, c, 0.0f, position[0], position[1], position[2], 1.0f};
}

// A square A8R8G8B8 texture of the edge whose texel (x, y) is texel(x, y).
GraphicsAssetWriter::Texture Square(uint16_t edge, const std::function<uint32_t(uint32_t, uint32_t)>& texel)
{
    GraphicsAssetWriter::Texture texture;
    texture.m_width = edge;
    texture.m_height = edge;
    texture.m_pixels.resize(size_t{edge} * edge * 4);
    for (uint32_t y = 0; y < edge; ++y) {
        for (uint32_t x = 0; x < edge; ++x) {
            const uint32_t word = texel(x, y);
            std::memcpy(texture.m_pixels.data() + (size_t{y} * edge + x) * 4, &word, 4);
        }
    }
    return texture;
}

// Grey hull plates: light panels with darker seams every 16 texels.
GraphicsAssetWriter::Texture Plating()
{
    return Square(64, [](uint32_t x, uint32_t y) {
        const bool seam = x % 16 == 0 || y % 16 == 0;
        const uint32_t shade = seam ? 0x60 : ((x / 16 + y / 16) % 2 == 0 ? 0xD8 : 0xC0);
        return 0xFF000000u | shade << 16 | shade << 8 | shade;
    });
}

// A round spark, white, its alpha falling off from the centre.
GraphicsAssetWriter::Texture Spark()
{
    return Square(32, [](uint32_t x, uint32_t y) {
        const float dx = (static_cast<float>(x) + 0.5f - 16.0f) / 16.0f;
        const float dy = (static_cast<float>(y) + 0.5f - 16.0f) / 16.0f;
        const float falloff = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
        const auto alpha = static_cast<uint32_t>(falloff * falloff * 255.0f + 0.5f);
        return alpha << 24 | 0x00FFFFFFu;
    });
}

// A box of half extent 1 as one triangle strip: four corners a face (position, normal,
// texture coordinates), the faces joined by repeated indices.
GraphicsAssetWriter::Model DefaultSceneWriterBox(float halfExtent)
{
    struct Face
    {
        Row normal;
        Row u;
        Row v;
    };
    const Face faces[6] = {
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint16_t next = 0;
    for (const Face& face : faces) {
        // Corners (-u -v), (-u +v), (+u -v), (+u +v): a strip whose first triangle turns
        // clockwise seen from outside.
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        if (next != 0) {
            indices.push_back(static_cast<uint16_t>(next - 1));
            indices.push_back(next);
        }
        for (const auto& corner : corners) {
            float vertex[8];
            for (int k = 0; k < 3; ++k) {
                vertex[k] = (face.normal[k] + corner[0] * face.u[k] + corner[1] * face.v[k]) * halfExtent;
                vertex[3 + k] = face.normal[k];
            }
            vertex[6] = (corner[0] + 1.0f) * 0.5f;
            vertex[7] = (1.0f - corner[1]) * 0.5f;
            const auto* bytes = reinterpret_cast<const uint8_t*>(vertex);
            vertices.insert(vertices.end(), bytes, bytes + sizeof(vertex));
            indices.push_back(next++);
        }
    }

    GraphicsAssetWriter::Mesh mesh;
    mesh.m_material = "HullPlating";
    mesh.m_declaration = {
        {0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0},
        {0, 12, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_NORMAL, 0},
        {0, 24, platform::GPU_DECLTYPE_FLOAT2, 0, platform::GPU_DECLUSAGE_TEXCOORD, 0},
    };
    mesh.m_vertexCount = next;
    mesh.m_indexCount = static_cast<uint16_t>(indices.size());
    mesh.m_indices.resize(indices.size() * 2);
    std::memcpy(mesh.m_indices.data(), indices.data(), mesh.m_indices.size());
    mesh.m_indicesInGpu = true;
    mesh.m_streams = {{vertices, 32, true}};

    GraphicsAssetWriter::Model model;
    model.m_bounds = {0, 0, 0, halfExtent, halfExtent, halfExtent, halfExtent, 0};
    model.m_meshes = {mesh};
    return model;
}

DocumentWriter SparkDefinition()
{
    using namespace particle_documents;
    const float lifetime = 1.5f;
    const auto fields = [lifetime](DocumentWriter& doc, NodeId root) {
        doc.AddAssetReference(root, "SParamsAsset", "SparkGlow.SParams");
        doc.AddSingle(root, "BirthRate", 0.02f);
        // Emits for as long as the game runs.
        doc.AddSingle(root, "EffectLifetime", 1.0e9f);
        doc.AddSingle(root, "ParticleLifetime", lifetime);
        doc.AddSingle(root, "Weight", 1.0f);
        doc.AddVector3(root, "InitialVelocity", 0.0f, 2.5f, 0.0f);
        doc.AddVector3(root, "RandomVelocity", 1.2f, 0.6f, 1.2f);
        doc.AddVector3(root, "Gravity", 0.0f, -2.0f, 0.0f);
    };
    const std::vector<Track> tracks = {
        Track("SizeKeyframeData", {{0.0f, Float("Size", 0.35f)}, {lifetime, Float("Size", 0.1f)}}),
        Track("ColorKeyframeData",
              {{0.0f, Int("Color", static_cast<int32_t>(0xFFFFD070u))},
               {lifetime, Int("Color", static_cast<int32_t>(0x00FF4010u))}}),
    };
    return Definition(fields, tracks);
}

} // namespace

void DefaultSceneWriter::AddAssets(DatabaseWriter& database, int32_t sector)
{
    using Writer = GraphicsAssetWriter;
    Writer::Add(database, sector, "HullPlates", Writer::Write(Plating()));
    Writer::Add(database, sector, "SparkDot", Writer::Write(Spark()));

    Writer::Material hull;
    hull.m_shader = GlslShaderWriter::MeshLitName;
    hull.m_samplers = {{0, 0, 0, "HullPlates"}};
    hull.m_pixelConstants = {{0.75f, 0.8f, 0.9f, 1.0f}};
    Writer::Add(database, sector, "HullPlating", Writer::Write(hull));
    Writer::Material glow;
    glow.m_shader = GlslShaderWriter::ParticleName;
    glow.m_alphaTest = 2; // blended
    glow.m_samplers = {{0, 0, 0, "SparkDot"}};
    glow.m_pixelConstants = {{1.0f, 1.0f, 1.0f, 1.0f}};
    Writer::Add(database, sector, "SparkGlow", Writer::Write(glow));

    AddBoxModel(database, sector, "Hull");

    database.AddDocument(sector, TypePrtEff, ParticleDocumentVersion, "Spark", SparkDefinition());
    DocumentWriter system("ParticleEmitter");
    const DocumentWriter::NodeId effects = system.AddEnumerable(system.Root(), "Effects");
    system.SetString(system.AddObject(effects, "Element", "JX.Utility.IntermediateAsset"), "Spark.PrtEff");
    database.AddDocument(sector, TypePrtEmit, ParticleDocumentVersion, EffectName, system);
}

void DefaultSceneWriter::AddBoxModel(DatabaseWriter& database, int32_t sector, const char* name, float halfExtent)
{
    GraphicsAssetWriter::Add(database, sector, name, GraphicsAssetWriter::Write(DefaultSceneWriterBox(halfExtent)));
}

void DefaultSceneWriter::AddBoxModelWithBones(DatabaseWriter& database, int32_t sector, const char* name,
                                              float halfExtent, const std::vector<Bone>& bones)
{
    GraphicsAssetWriter::Model model = DefaultSceneWriterBox(halfExtent);
    for (const Bone& bone : bones) {
        model.m_bones.push_back(bone.name);
        model.m_boneParents.push_back(-1);
        model.m_boneInverseBinds.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -bone.x, -bone.y, -bone.z, 1});
    }
    GraphicsAssetWriter::Add(database, sector, name, GraphicsAssetWriter::Write(model));
}

SceneWriter::EntityFields DefaultSceneWriter::Fields(const char* name, std::vector<float> world, uint32_t serial,
                                                     uint16_t page)
{
    SceneWriter::EntityFields entity;
    entity.id = EntityID(serial, 0x0DEF, 0x5CE7, page);
    entity.name = name;
    entity.lookup = 1;
    entity.world = std::move(world);
    return entity;
}

std::vector<float> DefaultSceneWriter::LookingAlong(const std::array<float, 3>& position,
                                                    const std::array<float, 3>& direction)
{
    return LookAlong(position, direction);
}

DocumentWriter::NodeId DefaultSceneWriter::AddLitHull(SceneWriter& scene, uint32_t& serial, uint16_t page)
{
    DocumentWriter& doc = scene.GetDocument();
    auto fields = [&serial, page](const char* name, std::vector<float> world) {
        return Fields(name, std::move(world), serial++, page);
    };
    const DocumentWriter::NodeId info = scene.AddElement("JX.Data.Level.LevelInfoEntityData", fields("LevelInfo", {}));
    doc.AddColor(info, "AmbientColor", 0xFF303848u);
    // Fog motes need a texture of their own; the scene has none.
    doc.AddBoolean(info, "FogEnabled", false);

    const DocumentWriter::NodeId sun = scene.AddElement("JX.Data.Level.DirectionalLightEntityData",
                                                        fields("Sun", LookAlong({0, 0, 0}, {-0.6f, -0.8f, 0.5f})));
    doc.AddColor(sun, "Color", 0xFFFFF4E0u);
    doc.AddSingle(sun, "Intensity", 1.1f);
    doc.AddEnum(sun, "CastLight", "All");

    const DocumentWriter::NodeId model =
        scene.AddElement("JX.Data.Level.ModelEntityData", fields("Hull", TurnedAbout({-1.2f, 0.0f, 0.0f}, 0.6f)));
    doc.AddAssetReference(model, "ModelAsset", "Hull.Model");
    doc.AddColor(model, "Color0", 0xFFFFFFFFu);
    doc.AddColor(model, "Color1", 0xFFFFFFFFu);
    return model;
}

void DefaultSceneWriter::Add(DatabaseWriter& database, int32_t sector)
{
    AddAssets(database, sector);
    SceneWriter scene;
    DocumentWriter& doc = scene.GetDocument();
    uint32_t serial = 1;
    AddLitHull(scene, serial, 1);
    auto fields = [&serial](const char* name, std::vector<float> world) {
        return Fields(name, std::move(world), serial++, 1);
    };

    const DocumentWriter::NodeId sparks = scene.AddElement("JX.Data.Level.PointLightEntityData",
                                                           fields(EffectName, TurnedAbout({1.8f, -0.5f, 0.0f}, 0.0f)));
    doc.AddColor(sparks, "Color", 0xFFFF9040u);
    doc.AddSingle(sparks, "Intensity", 1.5f);
    doc.AddSingle(sparks, "InnerRadius", 0.5f);
    doc.AddSingle(sparks, "OuterRadius", 5.0f);
    doc.AddEnum(sparks, "CastLight", "All");

    const DocumentWriter::NodeId checkpoint = scene.AddElement(
        "JX.Data.Level.CheckpointEntityData", fields(CameraName, LookAlong({0.6f, 1.7f, -4.6f}, {-0.4f, -1.7f, 4.6f})));
    doc.AddEnum(checkpoint, "CharacterType", "FixedCamera");
    scene.AddToDatabase(database, sector, SceneName);
}
