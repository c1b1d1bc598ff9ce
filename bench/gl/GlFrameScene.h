#pragma once

#include <cstdint>
#include <vector>

// The frame both sides of the GL device benchmark draw: meshes (each a box in its own
// vertex and index buffers, with its own texture), drawn in mesh order as a renderer's
// sorted list holds them, each with its own transform and colour; then particle quads
// written into one dynamic vertex buffer each frame and drawn, blended, in batches.
namespace glbench {

constexpr uint32_t Size = 256;
constexpr int MeshKinds = 4;
constexpr int Meshes = 500;
constexpr int Particles = 2000;
constexpr int ParticlesPerBatch = 200;

struct Vertex
{
    float x, y, z, u, v;
};

// The shaders' GLSL bodies (the device's form: registers vc, pc and sampler s0).
extern const char* const VertexShaderText;
extern const char* const PixelShaderText;

// A box of 24 vertices and 36 indices around the origin.
void BoxMesh(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices);
// The transform rows (4 registers) and colour (1 register) of mesh i.
void MeshConstants(int i, float transform[16], float color[4]);
// The vertices of the particles in frame, 4 each.
void ParticleVertices(int frame, Vertex* out);
// Quad indices for ParticlesPerBatch quads.
std::vector<uint16_t> QuadIndices();

} // namespace glbench
