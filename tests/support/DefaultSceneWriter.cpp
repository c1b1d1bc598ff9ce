#include "support/DefaultSceneWriter.h"

#include "support/DatabaseWriter.h"
#include "support/GlslShaderWriter.h"
#include "support/GraphicsAssetWriter.h"
#include "support/ParticleDocumentWriter.h"
#include "support/SceneWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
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

// A square A8R8G8B8 texture of the edge whose texel (x, y) is texel(x, y), a display colour
// (read as sRGB).
GraphicsAssetWriter::Texture Square(uint16_t edge, const std::function<uint32_t(uint32_t, uint32_t)>& texel)
{
    GraphicsAssetWriter::Texture texture;
    texture.m_width = edge;
    texture.m_height = edge;
    texture.m_format = GraphicsAssetWriter::SrgbArgb;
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

// One mesh in the material of 32-byte vertices (position, normal, texture coordinates) drawn
// as one triangle strip.
GraphicsAssetWriter::Mesh StripMesh(const char* material, const std::vector<uint8_t>& vertices,
                                    const std::vector<uint16_t>& indices, uint16_t vertexCount)
{
    GraphicsAssetWriter::Mesh mesh;
    mesh.m_material = material;
    mesh.m_declaration = {
        {0, 0, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_POSITION, 0},
        {0, 12, platform::GPU_DECLTYPE_FLOAT3, 0, platform::GPU_DECLUSAGE_NORMAL, 0},
        {0, 24, platform::GPU_DECLTYPE_FLOAT2, 0, platform::GPU_DECLUSAGE_TEXCOORD, 0},
    };
    mesh.m_vertexCount = vertexCount;
    mesh.m_indexCount = static_cast<uint16_t>(indices.size());
    mesh.m_indices.resize(indices.size() * 2);
    std::memcpy(mesh.m_indices.data(), indices.data(), mesh.m_indices.size());
    mesh.m_indicesInGpu = true;
    mesh.m_streams = {{vertices, 32, true}};
    return mesh;
}

// One mesh in the hull's material, in the bounds of a box of the half extent.
GraphicsAssetWriter::Model PlatedModel(const std::vector<uint8_t>& vertices, const std::vector<uint16_t>& indices,
                                       uint16_t vertexCount, float halfExtent)
{
    GraphicsAssetWriter::Model model;
    model.m_bounds = {0, 0, 0, halfExtent, halfExtent, halfExtent, halfExtent, 0};
    model.m_meshes = {StripMesh("HullPlating", vertices, indices, vertexCount)};
    return model;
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

    return PlatedModel(vertices, indices, next, halfExtent);
}

// Flat triangles, each of its own three vertices (position, normal, texture coordinates),
// joined into one triangle strip by repeated indices. Each starts at an even place of the
// strip, so that it turns clockwise seen from the side it looks to, as the box's faces do.
struct Strip
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint16_t next = 0;

    // The triangle, wound to look to the outside; uv gives each corner's texture coordinates.
    void Add(const Row& a, Row b, Row c, const Row& outside, const std::function<std::array<float, 2>(const Row&)>& uv)
    {
        const Row ab = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Row ac = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        Row normal = Normalized(Cross(ab, ac));
        if (normal[0] * outside[0] + normal[1] * outside[1] + normal[2] * outside[2] < 0.0f) {
            std::swap(b, c);
            normal = {-normal[0], -normal[1], -normal[2]};
        }
        if (!indices.empty()) {
            indices.push_back(indices.back());
            if (indices.size() % 2 == 0)
                indices.push_back(indices.back());
            indices.push_back(next);
        }
        for (const Row& corner : {a, b, c}) {
            const std::array<float, 2> at = uv(corner);
            const float vertex[8] = {corner[0], corner[1], corner[2], normal[0], normal[1], normal[2], at[0], at[1]};
            const auto* bytes = reinterpret_cast<const uint8_t*>(vertex);
            vertices.insert(vertices.end(), bytes, bytes + sizeof(vertex));
            indices.push_back(next++);
        }
    }
};

// A fighter of the box's size, nose along +z: a fuselage of diamond section tapering to the
// nose, swept wings, twin tail fins, in flat faces.
GraphicsAssetWriter::Model Fighter(float halfExtent)
{
    const float k = halfExtent / 2.0f;
    auto at = [k](float x, float y, float z) { return Row{x * k, y * k, z * k}; };
    struct Triangle
    {
        Row a, b, c;
        Row outside; // the side its face looks to
    };
    std::vector<Triangle> triangles;
    // Both windings of a thin part, each looking to its side.
    auto twoSided = [&triangles](const Row& a, const Row& b, const Row& c, const Row& side) {
        triangles.push_back({a, b, c, side});
        triangles.push_back({a, b, c, {-side[0], -side[1], -side[2]}});
    };
    const Row nose = at(0.0f, 0.0f, 2.0f);
    const Row middle[4] = {at(0.0f, 0.7f, -0.4f), at(0.6f, 0.0f, -0.4f), at(0.0f, -0.45f, -0.4f),
                           at(-0.6f, 0.0f, -0.4f)};
    const Row rear[4] = {at(0.0f, 0.5f, -2.0f), at(0.5f, 0.0f, -2.0f), at(0.0f, -0.35f, -2.0f), at(-0.5f, 0.0f, -2.0f)};
    const Row sides[4] = {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const Row side = Normalized({sides[i][0] + sides[j][0], sides[i][1] + sides[j][1], 0.0f});
        triangles.push_back({nose, middle[i], middle[j], {side[0], side[1], 0.3f}});
        triangles.push_back({middle[i], rear[i], middle[j], side});
        triangles.push_back({middle[j], rear[i], rear[j], side});
    }
    triangles.push_back({rear[0], rear[1], rear[2], {0.0f, 0.0f, -1.0f}});
    triangles.push_back({rear[0], rear[2], rear[3], {0.0f, 0.0f, -1.0f}});
    for (const float x : {1.0f, -1.0f}) {
        // Wedge wings, thick at the root and thin at the tip, drooping towards it; their
        // trailing edge faces the chase camera.
        const Row frontTop = at(0.5f * x, 0.1f, 0.4f);
        const Row frontBottom = at(0.5f * x, -0.1f, 0.4f);
        const Row backTop = at(0.45f * x, 0.18f, -1.7f);
        const Row backBottom = at(0.45f * x, -0.18f, -1.7f);
        const Row tipBack = at(2.0f * x, -0.35f, -1.9f);
        const Row tipFront = at(1.9f * x, -0.35f, -1.3f);
        triangles.push_back({frontTop, backTop, tipBack, {0.0f, 1.0f, 0.0f}});
        triangles.push_back({frontTop, tipBack, tipFront, {0.0f, 1.0f, 0.0f}});
        triangles.push_back({frontBottom, backBottom, tipBack, {0.0f, -1.0f, 0.0f}});
        triangles.push_back({frontBottom, tipBack, tipFront, {0.0f, -1.0f, 0.0f}});
        triangles.push_back({backTop, backBottom, tipBack, {0.0f, 0.0f, -1.0f}});
        triangles.push_back({frontTop, frontBottom, tipFront, {0.0f, 0.0f, 1.0f}});
        // Twin fins canted outwards.
        twoSided(at(0.25f * x, 0.45f, -1.1f), at(0.75f * x, 1.25f, -2.1f), at(0.25f * x, 0.4f, -2.0f),
                 {x, -0.5f, 0.0f});
    }

    Strip strip;
    const auto planar = [k](const Row& corner) {
        return std::array<float, 2>{corner[0] / (4.0f * k) + 0.5f, 0.5f - corner[2] / (4.0f * k)};
    };
    for (const Triangle& t : triangles)
        strip.Add(t.a, t.b, t.c, t.outside, planar);
    return PlatedModel(strip.vertices, strip.indices, strip.next, halfExtent);
}

// Grey-blue shades, dim to bright along u (a mote picks one by its texture coordinates).
GraphicsAssetWriter::Texture MoteShades()
{
    return Square(8, [](uint32_t x, uint32_t) {
        const uint32_t shade = 0x50 + x * 0x18;
        return 0xFF000000u | (shade * 7 / 8) << 16 | (shade * 7 / 8) << 8 | shade;
    });
}

// Tetrahedral motes, radius min to max, at the places where(random) gives, each in a shade
// of MoteShades; as many meshes as the 16-bit indices need, in bounds of the half extents
// about the centre. The random sequence is fixed: the same data every time.
GraphicsAssetWriter::Model Motes(int32_t count, float minRadius, float maxRadius, const Row& centre, const Row& half,
                                 const std::function<Row(const std::function<float()>&)>& where)
{
    uint32_t state = 0x9E3779B9u;
    const std::function<float()> random = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    constexpr int32_t MotesPerMesh = 2500;
    const Row corners[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    GraphicsAssetWriter::Model model;
    model.m_bounds = {centre[0], centre[1], centre[2], std::max({half[0], half[1], half[2]}),
                      half[0],   half[1],   half[2],   0};
    Strip strip;
    for (int32_t i = 0; i < count; ++i) {
        const Row at = where(random);
        const float radius = minRadius + (maxRadius - minRadius) * random();
        const float u = (std::floor(random() * 8.0f) + 0.5f) / 8.0f;
        Row points[4];
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k)
                points[c][k] = at[k] + corners[c][k] * radius * 0.577f;
        for (int face = 0; face < 4; ++face) {
            // The face opposite corner `face` looks away from it.
            const Row& a = points[(face + 1) % 4];
            const Row& b = points[(face + 2) % 4];
            const Row& c = points[(face + 3) % 4];
            strip.Add(a, b, c, {-corners[face][0], -corners[face][1], -corners[face][2]}, [u](const Row&) {
                return std::array<float, 2>{u, 0.5f};
            });
        }
        if ((i + 1) % MotesPerMesh == 0 || i + 1 == count) {
            model.m_meshes.push_back(StripMesh("DustMote", strip.vertices, strip.indices, strip.next));
            strip = Strip();
        }
    }
    return model;
}

void AddBones(GraphicsAssetWriter::Model& model, const std::vector<DefaultSceneWriter::Bone>& bones)
{
    for (const DefaultSceneWriter::Bone& bone : bones) {
        model.m_bones.push_back(bone.name);
        model.m_boneParents.push_back(-1);
        model.m_boneInverseBinds.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -bone.x, -bone.y, -bone.z, 1});
    }
}

// Sparks rising and falling, emitted for effectLifetime seconds.
DocumentWriter SparkDefinition(float effectLifetime)
{
    using namespace particle_documents;
    const float lifetime = 1.5f;
    const auto fields = [lifetime, effectLifetime](DocumentWriter& doc, NodeId root) {
        doc.AddAssetReference(root, "SParamsAsset", "SparkGlow.SParams");
        doc.AddSingle(root, "BirthRate", 0.02f);
        doc.AddSingle(root, "EffectLifetime", effectLifetime);
        doc.AddSingle(root, "ParticleLifetime", lifetime);
        doc.AddSingle(root, "Weight", 1.0f);
        doc.AddVector3(root, "InitialVelocity", 0.0f, 2.5f, 0.0f);
        doc.AddVector3(root, "RandomVelocity", 1.2f, 0.6f, 1.2f);
        doc.AddVector3(root, "Gravity", 0.0f, -2.0f, 0.0f);
    };
    const std::vector<Track> tracks = {
        Track("SizeKeyframeData", {{0.0f, Float("Size", 0.35f)}, {lifetime, Float("Size", 0.1f)}}),
        Track("ColorKeyframeData",
              {{0.0f, Int("Color", static_cast<int32_t>(GraphicsAssetWriter::Linear(0xFFFFD070u)))},
               {lifetime, Int("Color", static_cast<int32_t>(GraphicsAssetWriter::Linear(0x00FF4010u)))}}),
    };
    return Definition(fields, tracks);
}

// One burst of a craft's explosion: count particles at once flying out at up to speed,
// growing from size to endSize while their colour runs through the keys over the lifetime.
DocumentWriter BurstDefinition(int32_t count, float lifetime, float speed, float size, float endSize,
                               const std::vector<std::pair<float, uint32_t>>& colors)
{
    using namespace particle_documents;
    const auto fields = [=](DocumentWriter& doc, NodeId root) {
        doc.AddAssetReference(root, "SParamsAsset", "SparkGlow.SParams");
        doc.AddSingle(root, "BirthRate", -static_cast<float>(count));
        doc.AddSingle(root, "EffectLifetime", 0.1f);
        doc.AddSingle(root, "ParticleLifetime", lifetime);
        doc.AddSingle(root, "Weight", 1.0f);
        doc.AddVector3(root, "RandomVelocity", speed, speed, speed);
        doc.AddVector3(root, "RandomPosition", 0.5f, 0.5f, 0.5f);
    };
    std::vector<Key> colorKeys;
    for (const auto& [share, color] : colors)
        colorKeys.push_back({share * lifetime, Int("Color", static_cast<int32_t>(GraphicsAssetWriter::Linear(color)))});
    const std::vector<Track> tracks = {
        Track("SizeKeyframeData", {{0.0f, Float("Size", size)}, {lifetime, Float("Size", endSize)}}),
        Track("ColorKeyframeData", colorKeys),
    };
    return Definition(fields, tracks);
}

// The glow that rides a heavy shot: a large bright particle every 1/40 s, left behind where
// the shot was and shrinking and fading out within a quarter second.
DocumentWriter HeavyGlowDefinition()
{
    using namespace particle_documents;
    const float lifetime = 0.25f;
    const auto fields = [lifetime](DocumentWriter& doc, NodeId root) {
        doc.AddAssetReference(root, "SParamsAsset", "SparkGlow.SParams");
        doc.AddSingle(root, "BirthRate", 0.025f);
        doc.AddSingle(root, "EffectLifetime", 1.0e9f);
        doc.AddSingle(root, "ParticleLifetime", lifetime);
        doc.AddSingle(root, "Weight", 1.0f);
        doc.AddVector3(root, "RandomPosition", 0.2f, 0.2f, 0.2f);
    };
    const std::vector<Track> tracks = {
        Track("SizeKeyframeData", {{0.0f, Float("Size", 3.5f)}, {lifetime, Float("Size", 0.8f)}}),
        Track("ColorKeyframeData",
              {{0.0f, Int("Color", static_cast<int32_t>(GraphicsAssetWriter::Linear(0xFFF0F8FFu)))},
               {0.4f * lifetime, Int("Color", static_cast<int32_t>(GraphicsAssetWriter::Linear(0xC080C0FFu)))},
               {lifetime, Int("Color", static_cast<int32_t>(GraphicsAssetWriter::Linear(0x002040FFu)))}}),
    };
    return Definition(fields, tracks);
}

// Writes the particle system of the name from the particle definitions of the names.
void AddSystem(DatabaseWriter& database, int32_t sector, const char* name, const std::vector<const char*>& parts)
{
    DocumentWriter system("ParticleEmitter");
    const DocumentWriter::NodeId effects = system.AddEnumerable(system.Root(), "Effects");
    for (const char* part : parts)
        system.SetString(system.AddObject(effects, "Element", "JX.Utility.IntermediateAsset"),
                         std::string(part) + ".PrtEff");
    database.AddDocument(sector, TypePrtEmit, ParticleDocumentVersion, name, system);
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
    hull.m_pixelConstants = {{Writer::Linear(0.75f), Writer::Linear(0.8f), Writer::Linear(0.9f), 1.0f}};
    Writer::Add(database, sector, "HullPlating", Writer::Write(hull));
    Writer::Material glow;
    glow.m_shader = GlslShaderWriter::ParticleName;
    glow.m_alphaTest = 2; // blended
    glow.m_samplers = {{0, 0, 0, "SparkDot"}};
    glow.m_pixelConstants = {{1.0f, 1.0f, 1.0f, 1.0f}};
    Writer::Add(database, sector, "SparkGlow", Writer::Write(glow));

    AddBoxModel(database, sector, "Hull");

    // The station's sparks emit for as long as the game runs.
    database.AddDocument(sector, TypePrtEff, ParticleDocumentVersion, "Spark", SparkDefinition(1.0e9f));
    AddSystem(database, sector, EffectName, {"Spark"});

    // A craft's explosion: a short white flash, then hot sparks flying out and cooling.
    database.AddDocument(
        sector, TypePrtEff, ParticleDocumentVersion, "ExplosionFlash",
        BurstDefinition(6, 0.5f, 3.0f, 3.0f, 9.0f, {{0.0f, 0xFFFFFFF0u}, {0.5f, 0xC0FFC060u}, {1.0f, 0x00FF6020u}}));
    database.AddDocument(
        sector, TypePrtEff, ParticleDocumentVersion, "ExplosionSparks",
        BurstDefinition(60, 1.4f, 25.0f, 1.2f, 0.4f,
                        {{0.0f, 0xFFFFF0C0u}, {0.25f, 0xF0FFB040u}, {0.6f, 0x90FF6010u}, {1.0f, 0x00501008u}}));
    AddSystem(database, sector, ExplosionName, {"ExplosionFlash", "ExplosionSparks"});

    // A heavy shot's glow, and its blast: a blue-white flash and a ring of sparks flying out.
    database.AddDocument(sector, TypePrtEff, ParticleDocumentVersion, "HeavyGlowHead", HeavyGlowDefinition());
    AddSystem(database, sector, HeavyGlowName, {"HeavyGlowHead"});
    database.AddDocument(
        sector, TypePrtEff, ParticleDocumentVersion, "HeavyBlastFlash",
        BurstDefinition(5, 0.6f, 4.0f, 4.0f, 14.0f, {{0.0f, 0xFFF0F8FFu}, {0.4f, 0xC080C0FFu}, {1.0f, 0x002040FFu}}));
    database.AddDocument(
        sector, TypePrtEff, ParticleDocumentVersion, "HeavyBlastSparks",
        BurstDefinition(40, 1.2f, 30.0f, 1.4f, 0.4f,
                        {{0.0f, 0xFFE0F0FFu}, {0.3f, 0xE060B0FFu}, {0.7f, 0x803070F0u}, {1.0f, 0x00102060u}}));
    AddSystem(database, sector, HeavyBlastName, {"HeavyBlastFlash", "HeavyBlastSparks"});

    // Where a light shot strikes: a short spray of the same sparks, gone within two seconds.
    database.AddDocument(sector, TypePrtEff, ParticleDocumentVersion, "LightHitSpark", SparkDefinition(0.3f));
    AddSystem(database, sector, LightHitName, {"LightHitSpark"});
}

void DefaultSceneWriter::AddBoxModel(DatabaseWriter& database, int32_t sector, const char* name, float halfExtent)
{
    GraphicsAssetWriter::Add(database, sector, name, GraphicsAssetWriter::Write(DefaultSceneWriterBox(halfExtent)));
}

void DefaultSceneWriter::AddBoxModelWithBones(DatabaseWriter& database, int32_t sector, const char* name,
                                              float halfExtent, const std::vector<Bone>& bones)
{
    GraphicsAssetWriter::Model model = DefaultSceneWriterBox(halfExtent);
    AddBones(model, bones);
    GraphicsAssetWriter::Add(database, sector, name, GraphicsAssetWriter::Write(model));
}

void DefaultSceneWriter::AddFighterModel(DatabaseWriter& database, int32_t sector, const char* name, float halfExtent,
                                         const std::vector<Bone>& bones)
{
    GraphicsAssetWriter::Model model = Fighter(halfExtent);
    AddBones(model, bones);
    GraphicsAssetWriter::Add(database, sector, name, GraphicsAssetWriter::Write(model));
}

void DefaultSceneWriter::AddSpace(DatabaseWriter& database, int32_t sector, SceneWriter& scene, uint32_t& serial,
                                  uint16_t page)
{
    using Writer = GraphicsAssetWriter;
    Writer::Add(database, sector, "MoteShades", Writer::Write(MoteShades()));
    Writer::Material mote;
    mote.m_shader = GlslShaderWriter::MeshUnlitName;
    mote.m_samplers = {{0, 0, 0, "MoteShades"}};
    mote.m_pixelConstants = {{1.0f, 1.0f, 1.0f, 1.0f}};
    Writer::Add(database, sector, "DustMote", Writer::Write(mote));

    const Row centre = {SpaceCentre[0], SpaceCentre[1], SpaceCentre[2]};
    const Row dust = {DustHalfExtents[0], DustHalfExtents[1], DustHalfExtents[2]};
    Writer::Add(database, sector, "Dust",
                Writer::Write(Motes(DustMotes, 0.12f, 0.3f, centre, dust, [&](const std::function<float()>& random) {
                    Row at;
                    for (int k = 0; k < 3; ++k)
                        at[k] = centre[k] + dust[k] * (2.0f * random() - 1.0f);
                    return at;
                })));
    const Row shell = {StarDistance, StarDistance, StarDistance};
    Writer::Add(database, sector, "Stars",
                Writer::Write(Motes(Stars, 10.0f, 18.0f, centre, shell, [&](const std::function<float()>& random) {
                    Row direction;
                    float length = 0.0f;
                    do {
                        for (int k = 0; k < 3; ++k)
                            direction[k] = 2.0f * random() - 1.0f;
                        length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                           direction[2] * direction[2]);
                    } while (length < 0.1f || length > 1.0f);
                    return Row{centre[0] + direction[0] / length * StarDistance,
                               centre[1] + direction[1] / length * StarDistance,
                               centre[2] + direction[2] / length * StarDistance};
                })));
    for (const char* name : {"Dust", "Stars"}) {
        const DocumentWriter::NodeId model =
            scene.AddElement("JX.Data.Level.ModelEntityData", Fields(name, {}, serial++, page));
        scene.GetDocument().AddAssetReference(model, "ModelAsset", std::string(name) + ".Model");
        scene.GetDocument().AddColor(model, "Color0", 0xFFFFFFFFu);
        scene.GetDocument().AddColor(model, "Color1", 0xFFFFFFFFu);
    }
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
    doc.AddColor(info, "AmbientColor", GraphicsAssetWriter::Linear(AmbientColor));
    // Fog motes need a texture of their own; the scene has none.
    doc.AddBoolean(info, "FogEnabled", false);

    const DocumentWriter::NodeId sun =
        scene.AddElement("JX.Data.Level.KeyFillLightEntityData",
                         fields(SunName, LookAlong({0, 0, 0}, {SunDirection[0], SunDirection[1], SunDirection[2]})));
    doc.AddColor(sun, "Color", GraphicsAssetWriter::Linear(SunColor));
    doc.AddSingle(sun, "Intensity", SunIntensity);
    doc.AddColor(sun, "FillColor", GraphicsAssetWriter::Linear(FillColor));
    doc.AddSingle(sun, "FillIntensity", FillIntensity);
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
    doc.AddColor(sparks, "Color", GraphicsAssetWriter::Linear(0xFFFF9040u));
    doc.AddSingle(sparks, "Intensity", 1.5f);
    doc.AddSingle(sparks, "InnerRadius", 0.5f);
    doc.AddSingle(sparks, "OuterRadius", 5.0f);
    doc.AddEnum(sparks, "CastLight", "All");

    const DocumentWriter::NodeId checkpoint = scene.AddElement(
        "JX.Data.Level.CheckpointEntityData", fields(CameraName, LookAlong({0.6f, 1.7f, -4.6f}, {-0.4f, -1.7f, 4.6f})));
    doc.AddEnum(checkpoint, "CharacterType", "FixedCamera");
    scene.AddToDatabase(database, sector, SceneName);
}
