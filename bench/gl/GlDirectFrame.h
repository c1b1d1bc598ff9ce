#pragma once

#include "platform/gpu/gl/Api.h"

#include <cstdint>

namespace glbench {

// The GL device benchmark's baseline: the same frame as GL calls made straight, on the
// buffers and textures the device made (their GL names) and a program of the same shaders,
// into a framebuffer of its own with a vertex array for each mesh.
struct DirectNames
{
    GLuint meshVertices[4] = {};
    GLuint meshIndices[4] = {};
    GLuint textures[4] = {};
    GLuint particleTexture = 0;
    GLuint particleVertices = 0;
    GLuint quadIndices = 0;
};

class DirectFrame {
public:
    // With a context current; false when the program does not build.
    bool Init(const platform::GlApi& gl, const DirectNames& names);
    void Draw(int frame);

private:
    const platform::GlApi* m_gl = nullptr;
    DirectNames m_names;
    GLuint m_program = 0;
    GLint m_vc = -1;
    GLint m_pc = -1;
    GLuint m_framebuffer = 0;
    GLuint m_meshArrays[4] = {};
    GLuint m_particleArray = 0;
    GLuint m_sampler = 0;
};

} // namespace glbench
