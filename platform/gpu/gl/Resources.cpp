/*
 * Holds the GL side of the device's resources: surfaces, textures, buffers, shaders and fences.
 * Textures and buffers keep their bytes in client memory, and the unlock calls copy what was
 * written to GL. Each piece of GL work runs under a GlLock and is skipped when no context is
 * current, so a resource can outlive its device. Objects the device may have bound are reported
 * through Forget before they are deleted. Uploads finish with EndWork, so that other threads'
 * contexts can see them.
 */
#include "platform/gpu/gl/Resources.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Once the device has gone there are no bindings left to clear.
void GlGpuShared::Forget(const void* object)
{
    if (device)
        device->ForgetObject(object);
}

GlVertexDeclaration::GlVertexDeclaration(std::shared_ptr<GlGpuShared> shared, std::vector<VertexElement> elements)
    : m_shared(std::move(shared)), m_elements(std::move(elements))
{ }

// The device must drop its pointer before the memory goes. The lock covers both steps, so no other
// thread can draw with the declaration in between.
void GlVertexDeclaration::Release()
{
    GlLock lock(m_shared);
    m_shared->Forget(this);
    delete this;
}

// The base class is initialised first and takes a copy of shared, so moving it into m_shared
// afterwards is sound. The same holds for textures and buffers.
GlSurface::GlSurface(std::shared_ptr<GlGpuShared> shared, Kind kind, const GpuSurfaceDesc& desc, GpuTexture* container,
                     uint32_t level)
    : GpuSurfaceBase(shared, kind, desc, container, level), m_shared(std::move(shared))
{
    Allocate();
}

GlSurface::~GlSurface()
{
    GlLock lock(m_shared);
    // Texture levels never get a renderbuffer, so there is nothing to delete for them here; their
    // texture owns the memory.
    if (m_renderbuffer != 0 && lock.IsCurrent())
        m_shared->gl.glDeleteRenderbuffers(1, &m_renderbuffer);
}

// Gives plain surfaces and the back buffer their own renderbuffer. Called again, it keeps the name
// and replaces the storage with one of the size and format now in m_desc.
void GlSurface::Allocate()
{
    GlLock lock(m_shared);
    if ((m_kind != Kind::Plain && m_kind != Kind::BackBuffer) || !lock.IsCurrent())
        return;
    GlTextureFormat format;
    // A format with no GL form leaves the renderbuffer name at 0.
    if (!GlTextureFormatOf(m_desc.format, m_shared->srgbDecode, format))
        return;
    const GlApi& gl = m_shared->gl;
    if (m_renderbuffer == 0)
        gl.glGenRenderbuffers(1, &m_renderbuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
    // A multisample type of 0 asks for ordinary single-sample storage, so one call serves both
    // cases.
    gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(m_desc.multiSampleType),
                                        format.internalFormat, static_cast<GLsizei>(m_desc.width),
                                        static_cast<GLsizei>(m_desc.height));
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// A format with no GL form counts as having no stencil.
bool GlSurface::HasStencil() const
{
    GlTextureFormat format;
    return GlTextureFormatOf(m_desc.format, format) && format.stencil;
}

// Attaches to the framebuffer now bound to target, so the caller must hold the lock and have bound
// it. A surface without storage passes renderbuffer 0, which detaches whatever was there.
void GlSurface::Attach(GLenum target, GLenum attachment) const
{
    const GlApi& gl = m_shared->gl;
    if (m_kind == Kind::TextureLevel) {
        const auto* texture = static_cast<const GlTexture*>(m_container);
        const GLenum face =
            texture->GetTarget() == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
        // GetName makes the texture's storage if this is its first use, so the level exists before
        // it is attached. For a cube map it is the +X face that is attached.
        gl.glFramebufferTexture2D(target, attachment, face, texture->GetName(), static_cast<GLint>(m_level));
        return;
    }
    gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, m_renderbuffer);
}

// Makes only the name and its parameters; the memory waits until GetName is first called. Without
// a current context the name stays 0 and no storage is ever made.
GlTexture::GlTexture(std::shared_ptr<GlGpuShared> shared, GpuResourceType type, uint32_t width, uint32_t height,
                     uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, const GlTextureFormat& glFormat)
    : GpuTextureBase(shared, type, width, height, levels, usage, format, pool), m_shared(std::move(shared)),
      m_glFormat(glFormat)
{
    GlLock lock(m_shared);
    if (!lock.IsCurrent())
        return;
    const GlApi& gl = m_shared->gl;
    const GLenum target = GetTarget();
    gl.glGenTextures(1, &m_name);
    gl.glBindTexture(target, m_name);
    gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL would otherwise expect a full mip chain: a 256x256 texture with 3 levels needs a maximum
    // level of 2, or it is incomplete when sampled with mipmaps, as a full chain has 9.
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(m_levels - 1));
    const GLenum swizzles[] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        gl.glTexParameteri(target, swizzles[i], m_glFormat.swizzle[i]);
    gl.glBindTexture(target, 0);
}

// Every use of the texture in GL should go through here rather than read m_name, since this is
// what makes the storage.
GLuint GlTexture::GetName() const
{
    if (!m_storageMade && m_name != 0)
        MakeStorage();
    return m_name;
}

// Specifies every level of every face at once, so that the texture is complete even if only some
// levels are ever uploaded. It leaves no texture bound to the target, so callers bind only after
// it has run.
void GlTexture::MakeStorage() const
{
    // Called under the GL lock by whatever first binds, attaches or uploads the texture.
    m_storageMade = true;
    const GlApi& gl = m_shared->gl;
    const GLenum target = GetTarget();
    gl.glBindTexture(target, m_name);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> zeros;
    for (uint32_t face = 0; face < GetFaceCount(); ++face) {
        // GL numbers the six cube faces consecutively from +X, so face 5 is -Z.
        const GLenum faceTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
        for (uint32_t level = 0; level < m_levels; ++level) {
            const auto w = static_cast<GLsizei>(GpuLevelSize(m_width, level));
            const auto h = static_cast<GLsizei>(GpuLevelSize(m_height, level));
            if (m_glFormat.compressed) {
                const auto size = static_cast<GLsizei>(GpuTextureDataSize(m_format, w, h, 1, 1));
                // Compressed levels start as zero bytes; the others get memory whose content is
                // undefined until something is uploaded or drawn.
                zeros.assign(static_cast<size_t>(size), 0);
                gl.glCompressedTexImage2D(faceTarget, static_cast<GLint>(level), m_glFormat.internalFormat, w, h, 0,
                                          size, zeros.data());
            } else {
                gl.glTexImage2D(faceTarget, static_cast<GLint>(level), static_cast<GLint>(m_glFormat.internalFormat), w,
                                h, 0, m_glFormat.format, m_glFormat.type, nullptr);
            }
        }
    }
    gl.glBindTexture(target, 0);
    // Another thread's context sees the storage once this one's commands are sent.
    if (m_shared->device)
        m_shared->device->EndWork();
}

GlTexture::~GlTexture()
{
    GlLock lock(m_shared);
    if (m_name != 0 && lock.IsCurrent())
        m_shared->gl.glDeleteTextures(1, &m_name);
}

GpuSurfaceBase* GlTexture::MakeLevelSurface(uint32_t level, const GpuSurfaceDesc& desc)
{
    return new GlSurface(m_shared, GlSurface::Kind::TextureLevel, desc, this, level);
}

// Sends the whole level from m_bytes, however small the part that was locked.
void GlTexture::LevelUnlocked(uint32_t face, uint32_t level)
{
    GlLock lock(m_shared);
    if (!lock.IsCurrent())
        return;
    const GlApi& gl = m_shared->gl;
    const GLenum target = GetTarget();
    const GLenum faceTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
    const auto w = static_cast<GLsizei>(GpuLevelSize(m_width, level));
    const auto h = static_cast<GLsizei>(GpuLevelSize(m_height, level));
    const uint8_t* bits = m_bytes.data() + OffsetOf(face, level);
    // The argument is evaluated first, so on a first upload the storage is made, and the target
    // unbound, before this bind.
    gl.glBindTexture(target, GetName());
    // Rows lie in m_bytes without padding. At GL's default alignment of 4, a row of 5 bytes would
    // be read as 8 and the image would slant.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (m_glFormat.compressed)
        gl.glCompressedTexSubImage2D(faceTarget, static_cast<GLint>(level), 0, 0, w, h, m_glFormat.internalFormat,
                                     static_cast<GLsizei>(GpuTextureDataSize(m_format, w, h, 1, 1)), bits);
    else
        gl.glTexSubImage2D(faceTarget, static_cast<GLint>(level), 0, 0, w, h, m_glFormat.format, m_glFormat.type, bits);
    // Only a new top level changes the generated ones. GL needs all six faces of a cube map to be
    // there for this, which MakeStorage has seen to.
    if (level == 0 && (m_usage & GPU_USAGE_AUTOGENMIPMAP) != 0 && m_levels > 1 && !m_glFormat.compressed)
        gl.glGenerateMipmap(target);
    gl.glBindTexture(target, 0);
    if (m_shared->device)
        m_shared->device->EndWork();
}

// Uploads just the given rectangles, in every face and level, from m_bytes. Regions are in
// top-level pixels and are scaled down for each level. Compressed textures are left alone, as the
// offsets here count single pixels.
void GlTexture::RegionsWritten(const std::vector<GpuRect>& regions)
{
    GlLock lock(m_shared);
    if (!lock.IsCurrent() || m_glFormat.compressed)
        return;
    GpuFormatBlock block;
    GpuFormatBlockOf(m_format, block);
    const GlApi& gl = m_shared->gl;
    const GLenum target = GetTarget();
    gl.glBindTexture(target, GetName());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (uint32_t face = 0; face < GetFaceCount(); ++face) {
        const GLenum faceTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
        for (uint32_t level = 0; level < m_levels; ++level) {
            const auto w = static_cast<int32_t>(GpuLevelSize(m_width, level));
            const auto h = static_cast<int32_t>(GpuLevelSize(m_height, level));
            const uint8_t* bits = m_bytes.data() + OffsetOf(face, level);
            // A region is narrower than its level, so GL must be told the full row width to step
            // from one row to the next.
            gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
            for (const GpuRect& region : regions) {
                GpuRect r = ScaledRect(region, level);
                r.right = std::min(r.right, w);
                r.bottom = std::min(r.bottom, h);
                // A region can shrink to nothing or fall outside a small level once scaled and
                // clipped.
                if (r.right <= r.left || r.bottom <= r.top)
                    continue;
                // The first pixel of the region: with a level 16 wide, left 4, top 2 and 4 bytes a
                // pixel, that is (2 * 16 + 4) * 4 = 144 bytes in.
                const uint8_t* first = bits +
                    (static_cast<size_t>(r.top) * static_cast<size_t>(w) + static_cast<size_t>(r.left)) * block.bytes;
                gl.glTexSubImage2D(faceTarget, static_cast<GLint>(level), r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, m_glFormat.format, m_glFormat.type, first);
            }
        }
    }
    // The row length is context state; left set, it would skew the next whole-level upload of
    // another width.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glBindTexture(target, 0);
    if (m_shared->device)
        m_shared->device->EndWork();
}

GlBuffer::GlBuffer(std::shared_ptr<GlGpuShared> shared, GpuResourceType type, uint32_t length, uint32_t usage,
                   uint32_t format, uint32_t pool)
    : GpuBufferBase(shared, type, length, usage, format, pool), m_shared(std::move(shared))
{
    GlLock lock(m_shared);
    if (!lock.IsCurrent())
        return;
    const GlApi& gl = m_shared->gl;
    gl.glGenBuffers(1, &m_name);
    // The copy target is used for all transfers because binding an index buffer to its own target
    // would change the vertex array object that is bound.
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    gl.glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(length), m_bytes.data(),
                    (usage & GPU_USAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

GlBuffer::~GlBuffer()
{
    GlLock lock(m_shared);
    if (m_name != 0 && lock.IsCurrent())
        m_shared->gl.glDeleteBuffers(1, &m_name);
}

// Copies the locked range to GL; a read-only lock changed nothing and sends nothing.
void GlBuffer::Unlocked()
{
    GlLock lock(m_shared);
    if ((m_lockFlags & GPU_LOCK_READONLY) != 0 || !lock.IsCurrent())
        return;
    const GlApi& gl = m_shared->gl;
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    // Giving the buffer new storage lets draws already queued keep reading the old, so the driver
    // need not wait. Outside the locked range the new content is undefined.
    if ((m_lockFlags & GPU_LOCK_DISCARD) != 0)
        gl.glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(m_bytes.size()), nullptr,
                        (m_usage & GPU_USAGE_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (m_lockSize != 0)
        gl.glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(m_lockOffset),
                           static_cast<GLsizeiptr>(m_lockSize), m_bytes.data() + m_lockOffset);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (m_shared->device)
        m_shared->device->EndWork();
}

// Reads GL's own copy, not m_bytes. Empty when no context is current or the range runs past the
// end.
std::vector<uint8_t> GlBuffer::ReadBack(uint32_t offset, uint32_t size)
{
    GlLock lock(m_shared);
    std::vector<uint8_t> bytes;
    // Added in 64 bits, since offset 4294967280 plus size 32 would wrap to 16 in 32 bits and pass
    // the check.
    if (!lock.IsCurrent() || static_cast<uint64_t>(offset) + size > m_bytes.size())
        return bytes;
    bytes.resize(size);
    const GlApi& gl = m_shared->gl;
    gl.glBindBuffer(GL_COPY_READ_BUFFER, m_name);
    gl.glGetBufferSubData(GL_COPY_READ_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                          bytes.data());
    gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

// Takes over the GL shader name, which the destructor deletes.
GlShader::GlShader(std::shared_ptr<GlGpuShared> shared, bool pixel, GLuint name)
    : m_shared(std::move(shared)), m_pixel(pixel), m_name(name)
{ }

GlShader::~GlShader()
{
    GlLock lock(m_shared);
    if (lock.IsCurrent())
        m_shared->gl.glDeleteShader(m_name);
}

// Forget also drops the programs linked with this shader, which are found by its address, so it
// must come before the delete. The destructor locks again, which the recursive mutex allows.
void GlShader::Release()
{
    GlLock lock(m_shared);
    m_shared->Forget(this);
    delete this;
}

GlQuery::~GlQuery()
{
    GlLock lock(m_shared);
    if (m_fence && lock.IsCurrent())
        m_shared->gl.glDeleteSync(m_fence);
}

// Puts a fence behind all commands sent so far on this context. Issuing again replaces the earlier
// fence, so GetData answers for the latest one only.
GpuResult GlQuery::Issue(uint32_t flags)
{
    GlLock lock(m_shared);
    if ((flags & GPU_ISSUE_END) == 0 || !lock.IsCurrent())
        return GpuResult::InvalidCall;
    const GlApi& gl = m_shared->gl;
    if (m_fence)
        gl.glDeleteSync(m_fence);
    m_fence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // GetData polls without asking GL to flush, so an unsent fence might never be seen as reached.
    gl.glFlush();
    return GpuResult::Ok;
}

// InvalidCall before the first Issue, False while the GPU is still working. It does not block.
GpuResult GlQuery::GetData(void* data, uint32_t size, uint32_t flags)
{
    GlLock lock(m_shared);
    (void)flags;
    if (!m_fence || !lock.IsCurrent())
        return GpuResult::InvalidCall;
    const GLenum status = m_shared->gl.glClientWaitSync(m_fence, 0, 0);
    if (status == GL_TIMEOUT_EXPIRED)
        return GpuResult::False;
    // Without room for four bytes nothing is written, yet the result still tells the caller that
    // the work is done.
    if (data != nullptr && size >= sizeof(int32_t)) {
        const int32_t done = 1;
        std::memcpy(data, &done, sizeof(done));
    }
    return GpuResult::Ok;
}

// Unlike shaders and declarations, a query is not reported to Forget; its destructor takes the
// lock and deletes the fence.
void GlQuery::Release()
{
    delete this;
}

} // namespace platform
