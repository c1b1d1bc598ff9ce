#pragma once

#include "platform/gpu/ResourceBase.h"
#include "platform/gpu/gl/Formats.h"
#include "platform/gpu/gl/Gpu.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

class GlVertexDeclaration : public GpuVertexDeclaration {
public:
    GlVertexDeclaration(std::shared_ptr<GlGpuShared> shared, std::vector<VertexElement> elements);
    const std::vector<VertexElement>& GetElements() const override { return m_elements; }
    void Release() override;

private:
    ~GlVertexDeclaration() override = default;
    std::shared_ptr<GlGpuShared> m_shared;
    std::vector<VertexElement> m_elements;
};

// A surface of the GL device (see GpuSurfaceBase): plain ones and the back buffer are
// renderbuffers.
class GlSurface : public GpuSurfaceBase {
public:
    GlSurface(std::shared_ptr<GlGpuShared> shared, Kind kind, const GpuSurfaceDesc& desc,
              GpuTexture* container = nullptr, uint32_t level = 0);

    bool IsDepth() const { return GpuIsDepthFormat(m_desc.format); }
    bool HasStencil() const;
    // Attaches it to the bound framebuffer at the attachment point.
    void Attach(GLenum target, GLenum attachment) const;

private:
    ~GlSurface() override;
    void Resized() override { Allocate(); }
    void Allocate();

    std::shared_ptr<GlGpuShared> m_shared;
    GLuint m_renderbuffer = 0;
};

// A 2D or cube texture. GL gives it storage when it is first bound, attached or uploaded, so a
// target no frame draws into costs no memory. Each face keeps a copy of its bytes in memory from its first lock
// (rows packed at the format's pitch), so a lock shows what was written before; unlocking
// sends the locked level to GL (and remakes the mips of an AUTOGENMIPMAP texture's level 0);
// a read-only lock and a SYSTEMMEM texture's lock send nothing (the latter's bytes reach GL
// through UpdateTexture, one region at a time).
class GlTexture : public GpuTextureBase {
public:
    GlTexture(std::shared_ptr<GlGpuShared> shared, GpuResourceType type, uint32_t width, uint32_t height,
              uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, const GlTextureFormat& glFormat);

    // The GL texture, its storage made first (the GL lock held).
    GLuint GetName() const;
    GLenum GetTarget() const { return m_type == GpuResourceType::CubeTexture ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    const GlTextureFormat& GetGlFormat() const { return m_glFormat; }

private:
    ~GlTexture() override;
    GpuSurfaceBase* MakeLevelSurface(uint32_t level, const GpuSurfaceDesc& desc) override;
    void LevelUnlocked(uint32_t face, uint32_t level) override;
    // Sends each written region of each level to GL.
    void RegionsWritten(const std::vector<GpuRect>& regions) override;

    void MakeStorage() const;

    std::shared_ptr<GlGpuShared> m_shared;
    GlTextureFormat m_glFormat;
    GLuint m_name = 0;
    mutable bool m_storageMade = false;
};

// A vertex or index buffer: a GL buffer and a copy of its bytes in memory. A lock hands out
// the copy; unlocking sends the locked range to GL, into fresh storage for a DISCARD lock
// (whatever draws still read keeps the old bytes; the rest of the buffer is undefined), in
// place otherwise (NOOVERWRITE promises the draws sent so far do not read the range).
// READONLY locks send nothing.
class GlBuffer : public GpuBufferBase {
public:
    GlBuffer(std::shared_ptr<GlGpuShared> shared, GpuResourceType type, uint32_t length, uint32_t usage,
             uint32_t format, uint32_t pool);

    GLuint GetName() const { return m_name; }
    // What GL holds of the range (tests).
    std::vector<uint8_t> ReadBack(uint32_t offset, uint32_t size);

private:
    ~GlBuffer() override;
    void Unlocked() override;

    std::shared_ptr<GlGpuShared> m_shared;
    GLuint m_name = 0;
};

// A compiled GLSL shader.
class GlShader : public GpuShader {
public:
    GlShader(std::shared_ptr<GlGpuShared> shared, bool pixel, GLuint name);
    bool IsPixelShader() const override { return m_pixel; }
    void Release() override;
    GLuint GetName() const { return m_name; }

private:
    ~GlShader() override;
    std::shared_ptr<GlGpuShared> m_shared;
    bool m_pixel;
    GLuint m_name;
};

// An event query on a GL fence.
class GlQuery : public GpuQuery {
public:
    explicit GlQuery(std::shared_ptr<GlGpuShared> shared) : m_shared(std::move(shared)) { }
    GpuResult Issue(uint32_t flags) override;
    GpuResult GetData(void* data, uint32_t size, uint32_t flags) override;
    void Release() override;

private:
    ~GlQuery() override;
    std::shared_ptr<GlGpuShared> m_shared;
    GLsync m_fence = nullptr;
};

} // namespace platform
