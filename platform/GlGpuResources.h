#pragma once

#include "platform/GlGpu.h"
#include "platform/GlGpuFormats.h"
#include "platform/GpuTextureLevels.h"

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

class GlTexture;

// A surface of the GL device: a level of a texture (sharing its references), a renderbuffer
// (a plain render target, a depth-stencil surface or the back buffer, which its device owns)
// or a "NULL" target without memory.
class GlSurface : public GpuSurface {
public:
    enum class Kind { TextureLevel, Renderbuffer, BackBuffer, Null };
    GlSurface(std::shared_ptr<GlGpuShared> shared, Kind kind, const GpuSurfaceDesc& desc,
              GlTexture* container = nullptr, uint32_t level = 0);

    GpuResourceType GetType() const override { return GpuResourceType::Surface; }
    uint32_t GetUsage() const override { return m_desc.usage; }
    uint32_t GetPool() const override { return m_desc.pool; }
    GpuResult SetPrivateData(const GpuGuid& guid, const void* data, uint32_t size) override
    {
        return m_privateData.Set(guid, data, size);
    }
    GpuResult GetPrivateData(const GpuGuid& guid, void* data, uint32_t& size) const override
    {
        return m_privateData.Get(guid, data, size);
    }
    uint32_t AddRef() override;
    uint32_t Release() override;
    void GetDesc(GpuSurfaceDesc& desc) const override { desc = m_desc; }

    Kind GetKind() const { return m_kind; }
    bool IsDepth() const { return GpuIsDepthFormat(m_desc.format); }
    bool HasStencil() const;
    // Attaches it to the bound framebuffer at the attachment point.
    void Attach(GLenum target, GLenum attachment) const;
    // References held besides the device's own (back buffer only).
    uint32_t GetOutsideReferences() const { return m_refs > 0 ? m_refs - 1 : 0; }
    // Gives the back buffer new storage of the size.
    void Resize(uint32_t width, uint32_t height);
    // Destroys a back buffer (its device going) or a texture level (its texture going).
    void Destroy();

private:
    ~GlSurface() override;
    void Allocate();

    std::shared_ptr<GlGpuShared> m_shared;
    Kind m_kind;
    GpuSurfaceDesc m_desc;
    GlTexture* m_container;
    uint32_t m_level;
    GLuint m_renderbuffer = 0;
    uint32_t m_refs = 1;
    HeadlessPrivateData m_privateData;
};

// A 2D or cube texture. Each face keeps a copy of its bytes in memory from its first lock
// (rows packed at the format's pitch), so a lock shows what was written before; unlocking
// sends the locked level to GL (and remakes the mips of an AUTOGENMIPMAP texture's level 0).
class GlTexture : public GpuTexture, public GpuTextureLevels {
public:
    GlTexture(std::shared_ptr<GlGpuShared> shared, GpuResourceType type, uint32_t width, uint32_t height,
              uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, const GlTextureFormat& glFormat);

    GpuResourceType GetType() const override { return m_type; }
    uint32_t GetUsage() const override { return m_usage; }
    uint32_t GetPool() const override { return m_pool; }
    GpuResult SetPrivateData(const GpuGuid& guid, const void* data, uint32_t size) override
    {
        return m_privateData.Set(guid, data, size);
    }
    GpuResult GetPrivateData(const GpuGuid& guid, void* data, uint32_t& size) const override
    {
        return m_privateData.Get(guid, data, size);
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override;
    uint32_t GetWidth() const override { return m_width; }
    uint32_t GetHeight() const override { return m_height; }
    uint32_t GetLevelCount() const override { return m_levels; }
    uint32_t GetFormat() const override { return m_format; }
    GpuResult GetLevelDesc(uint32_t level, GpuSurfaceDesc& desc) const override;
    GpuResult GetSurfaceLevel(uint32_t level, GpuSurface** out) override;
    GpuResult LockRect(uint32_t face, uint32_t level, GpuLockedRect& out) override;
    GpuResult UnlockRect(uint32_t face, uint32_t level) override;

    GLuint GetName() const { return m_name; }
    GLenum GetTarget() const { return m_type == GpuResourceType::CubeTexture ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    const GlTextureFormat& GetGlFormat() const { return m_glFormat; }

private:
    ~GlTexture() override;

    std::shared_ptr<GlGpuShared> m_shared;
    GlTextureFormat m_glFormat;
    GLuint m_name = 0;
    uint32_t m_refs = 1;
    std::vector<GlSurface*> m_surfaces;
    HeadlessPrivateData m_privateData;
};

// A vertex or index buffer: a GL buffer and a copy of its bytes in memory. A lock hands out
// the copy; unlocking sends the locked range to GL, into fresh storage for a DISCARD lock
// (whatever draws still read keeps the old bytes; the rest of the buffer is undefined), in
// place otherwise (NOOVERWRITE promises the draws sent so far do not read the range).
// READONLY locks send nothing.
class GlBuffer : public GpuBuffer {
public:
    GlBuffer(std::shared_ptr<GlGpuShared> shared, GpuResourceType type, uint32_t length, uint32_t usage,
             uint32_t format, uint32_t pool);

    GpuResourceType GetType() const override { return m_type; }
    uint32_t GetUsage() const override { return m_usage; }
    uint32_t GetPool() const override { return m_pool; }
    GpuResult SetPrivateData(const GpuGuid& guid, const void* data, uint32_t size) override
    {
        return m_privateData.Set(guid, data, size);
    }
    GpuResult GetPrivateData(const GpuGuid& guid, void* data, uint32_t& size) const override
    {
        return m_privateData.Get(guid, data, size);
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override;
    uint32_t GetLength() const override { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t GetFormat() const override { return m_format; }
    GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    GpuResult Unlock() override;

    GLuint GetName() const { return m_name; }
    // What GL holds of the range (tests).
    std::vector<uint8_t> ReadBack(uint32_t offset, uint32_t size);

private:
    ~GlBuffer() override;

    std::shared_ptr<GlGpuShared> m_shared;
    GpuResourceType m_type;
    uint32_t m_usage;
    uint32_t m_format;
    uint32_t m_pool;
    GLuint m_name = 0;
    uint32_t m_refs = 1;
    bool m_locked = false;
    uint32_t m_lockOffset = 0;
    uint32_t m_lockSize = 0;
    uint32_t m_lockFlags = 0;
    std::vector<uint8_t> m_bytes;
    HeadlessPrivateData m_privateData;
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
