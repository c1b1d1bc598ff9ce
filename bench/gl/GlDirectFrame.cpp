/*
 * Builds a program, an offscreen target, vertex arrays and a sampler once, then draws the scene's
 * meshes and blended particles with plain GL calls. Init must succeed before Draw, which uses the
 * function table and object names it stored. The buffers and textures in DirectNames are borrowed,
 * and Draw refills the particle vertex buffer on each call.
 */
#include "bench/gl/GlDirectFrame.h"

#include "bench/gl/GlFrameScene.h"

#include <string>
#include <vector>

namespace glbench {

namespace {

GLuint Compile(const platform::GlApi& gl, GLenum kind, const std::string& text)
{
    const GLuint shader = gl.glCreateShader(kind);
    const char* source = text.c_str();
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled == GL_TRUE ? shader : 0;
}

// The attribute pointers and index buffer binding are recorded in the vertex array bound at the
// call, so the caller binds that first. Locations 0 and 8 match the shader's inputs; a Vertex is
// 20 bytes, with u at byte 12.
void Attributes(const platform::GlApi& gl, GLuint vertices, GLuint indices)
{
    gl.glBindBuffer(GL_ARRAY_BUFFER, vertices);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    gl.glVertexAttribPointer(8, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(8);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
}

} // namespace

bool DirectFrame::Init(const platform::GlApi& gl, const DirectNames& names)
{
    // Only the pointer is kept, so the function table must outlive this object.
    m_gl = &gl;
    m_names = names;
    // The define renames the shared shader's main, so the wrapper can run it and then adjust its
    // position. Depth goes from 0..w to GL's -w..w: with w 1, z 0.1 becomes -0.8.
    const std::string vertex = std::string("#version 330 core\nuniform vec4 vc[256];\n#define main vr_main\n") +
        VertexShaderText +
        "\n#undef main\nvoid main()\n{\n    vr_main();\n    gl_Position.y = -gl_Position.y;\n"
        "    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n}\n";
    const std::string pixel =
        std::string("#version 330 core\nuniform vec4 pc[224];\nlayout(location = 0) out vec4 oC0;\n") + PixelShaderText;
    const GLuint vs = Compile(gl, GL_VERTEX_SHADER, vertex);
    const GLuint ps = Compile(gl, GL_FRAGMENT_SHADER, pixel);
    if (vs == 0 || ps == 0)
        return false;
    m_program = gl.glCreateProgram();
    gl.glAttachShader(m_program, vs);
    gl.glAttachShader(m_program, ps);
    gl.glLinkProgram(m_program);
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
        return false;
    m_vc = gl.glGetUniformLocation(m_program, "vc");
    m_pc = gl.glGetUniformLocation(m_program, "pc");
    gl.glUseProgram(m_program);
    // glUniform1i writes to the program in use, hence glUseProgram first.
    gl.glUniform1i(gl.glGetUniformLocation(m_program, "s0"), 0);

    GLuint renderbuffers[2];
    gl.glGenRenderbuffers(2, renderbuffers);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, Size, Size);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_DEPTH24_STENCIL8, Size, Size);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glGenFramebuffers(1, &m_framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);

    gl.glGenVertexArrays(4, m_meshArrays);
    for (int i = 0; i < MeshKinds; ++i) {
        gl.glBindVertexArray(m_meshArrays[i]);
        Attributes(gl, names.meshVertices[i], names.meshIndices[i]);
    }
    gl.glGenVertexArrays(1, &m_particleArray);
    gl.glBindVertexArray(m_particleArray);
    Attributes(gl, names.particleVertices, names.quadIndices);
    gl.glBindVertexArray(0);

    gl.glGenSamplers(1, &m_sampler);
    gl.glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return true;
}

void DirectFrame::Draw(int frame)
{
    const platform::GlApi& gl = *m_gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.glViewport(0, 0, Size, Size);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    // glClear obeys the depth mask, and the particle pass of the previous call left depth writes
    // off.
    gl.glDepthMask(GL_TRUE);
    gl.glEnable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    gl.glClearDepth(1.0);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.glUseProgram(m_program);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindSampler(0, m_sampler);
    for (int i = 0; i < Meshes; ++i) {
        // Meshes of one kind are consecutive, 125 each: i 124 gives kind 0, i 125 gives kind 1.
        // Binding happens only where a run starts, at 0, 125, 250 and 375.
        const int kind = i * MeshKinds / Meshes;
        if (i == kind * Meshes / MeshKinds) {
            gl.glBindVertexArray(m_meshArrays[kind]);
            gl.glBindTexture(GL_TEXTURE_2D, m_names.textures[kind]);
        }
        float transform[16];
        float color[4];
        MeshConstants(i, transform, color);
        gl.glUniform4fv(m_vc, 4, transform);
        gl.glUniform4fv(m_pc, 1, color);
        gl.glDrawElementsBaseVertex(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, 0);
    }

    static std::vector<Vertex> vertices(Particles * 4);
    ParticleVertices(frame, vertices.data());
    gl.glBindVertexArray(m_particleArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_names.particleVertices);
    const auto bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex));
    // Respecifying the storage with null lets the driver supply fresh memory instead of waiting
    // for draws that still read the old contents.
    gl.glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    gl.glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices.data());
    gl.glBindTexture(GL_TEXTURE_2D, m_names.particleTexture);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // Particles are still tested against mesh depth but do not write it, so overlapping quads all
    // add their colour.
    gl.glDepthMask(GL_FALSE);
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float color[4] = {1.0f, 0.8f, 0.5f, 0.5f};
    gl.glUniform4fv(m_vc, 4, transform);
    gl.glUniform4fv(m_pc, 1, color);
    // Ten batches share the indices of 200 quads; the base vertex moves on by 800 each time.
    for (int batch = 0; batch < Particles / ParticlesPerBatch; ++batch)
        gl.glDrawElementsBaseVertex(GL_TRIANGLES, ParticlesPerBatch * 6, GL_UNSIGNED_SHORT, nullptr,
                                    batch * ParticlesPerBatch * 4);
    // Waits until the GPU is done, so the time of a call includes the drawing.
    gl.glFinish();
}

} // namespace glbench
