/*
 * Generates the benchmark's shaders, box geometry, per-mesh constants and particle quads by
 * formula alone, so equal indices and frame numbers give equal data to whoever draws them. The
 * shader bodies lack a version line and the declarations of vc, pc and oC0, which the user must
 * put in front.
 */
#include "bench/gl/GlFrameScene.h"

#include <cmath>

namespace glbench {

const char* const VertexShaderText =
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 8) in vec2 texcoord;\n"
    "out vec2 uv;\n"
    "void main()\n"
    "{\n"
    "    vec4 p = vec4(position, 1.0);\n"
    "    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));\n"
    "    uv = texcoord;\n"
    "}\n";
const char* const PixelShaderText = "uniform sampler2D s0;\n"
                                    "in vec2 uv;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    oC0 = texture(s0, uv) * pc[0];\n"
                                    "}\n";

// Each face has its own four vertices, so its texture coordinates run from 0 to 1. Bit 0 of the
// corner picks the sign on the next axis and u, bit 1 the axis after and v: corner 2 is (-1, 1)
// with uv (0, 1).
void BoxMesh(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const float side = face % 2 == 0 ? 1.0f : -1.0f;
        const auto base = static_cast<uint16_t>(vertices.size());
        for (int corner = 0; corner < 4; ++corner) {
            float p[3];
            p[axis] = side;
            p[(axis + 1) % 3] = corner & 1 ? 1.0f : -1.0f;
            p[(axis + 2) % 3] = corner & 2 ? 1.0f : -1.0f;
            vertices.push_back({p[0], p[1], p[2], static_cast<float>(corner & 1), static_cast<float>(corner >> 1)});
        }
        for (uint16_t index : {0, 1, 2, 2, 1, 3})
            indices.push_back(static_cast<uint16_t>(base + index));
    }
}

// Lays the meshes out in 25 columns and 20 rows, each turned about y by 0.1 radian more than the
// last. Mesh 37 is column 12, row 1, so x is 0 and y is -0.85. Depth is halved and centred on 0.5.
void MeshConstants(int i, float transform[16], float color[4])
{
    const float scale = 0.04f;
    const float x = static_cast<float>(i % 25) / 12.5f - 0.96f;
    const float y = static_cast<float>(i / 25) / 10.0f - 0.95f;
    const float angle = static_cast<float>(i) * 0.1f;
    const float c = std::cos(angle) * scale;
    const float s = std::sin(angle) * scale;
    const float rows[16] = {c, 0, s, x, 0, scale, 0, y, -s * 0.5f, 0, c * 0.5f, 0.5f, 0, 0, 0, 1};
    for (int k = 0; k < 16; ++k)
        transform[k] = rows[k];
    color[0] = static_cast<float>(i % 7) / 7.0f;
    color[1] = static_cast<float>(i % 5) / 5.0f;
    color[2] = static_cast<float>(i % 3) / 3.0f;
    color[3] = 1.0f;
}

// The buffer needs room for Particles * 4 vertices; corners go top left, top right, bottom left,
// bottom right, as QuadIndices expects.
void ParticleVertices(int frame, Vertex* out)
{
    for (int i = 0; i < Particles; ++i) {
        const float t = static_cast<float>(i) * 0.37f + static_cast<float>(frame) * 0.01f;
        const float x = std::sin(t) * 0.9f;
        const float y = std::cos(t * 1.3f) * 0.9f;
        const float r = 0.02f;
        out[i * 4 + 0] = {x - r, y + r, 0.1f, 0, 0};
        out[i * 4 + 1] = {x + r, y + r, 0.1f, 1, 0};
        out[i * 4 + 2] = {x - r, y - r, 0.1f, 0, 1};
        out[i * 4 + 3] = {x + r, y - r, 0.1f, 1, 1};
    }
}

// The highest index is 199 * 4 + 3 = 799, so 16 bits are enough; later batches need a base vertex.
std::vector<uint16_t> QuadIndices()
{
    std::vector<uint16_t> indices;
    for (int q = 0; q < ParticlesPerBatch; ++q)
        for (int index : {0, 1, 2, 2, 1, 3})
            indices.push_back(static_cast<uint16_t>(q * 4 + index));
    return indices;
}

} // namespace glbench
