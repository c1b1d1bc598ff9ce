/*
 * Implements the headless resources, which do no drawing: creating, locking and releasing them
 * adjusts live counts and adds text lines to the call log in the shared HeadlessGpuState.
 * Constructors draw numbers from one counter common to the numbered kinds, so a declaration made
 * first is #1 and a texture made next is #2. Declarations, shaders and queries log their release
 * and delete themselves, while textures, buffers and surfaces log through hooks of their base
 * classes. Declarations and shaders also have the device forget them when destroyed. The
 * DescribeGpuObject overloads turn a pointer back into the number used in the log.
 */
#include "platform/gpu/headless/Resources.h"

#include "platform/gpu/headless/Gpu.h"

#include <cstdio>

namespace platform {

namespace {

std::string Numbered(uint32_t id)
{
    std::string text = std::to_string(id);
    text.insert(text.begin(), '#');
    return text;
}

} // namespace

// Does nothing while no device is set, so a resource can be destroyed without one.
void HeadlessGpuState::Forget(const void* object)
{
    if (device)
        device->ForgetObject(object);
}

// m_id reads the counter through m_state, not through the parameter, which has been moved from by
// then. This relies on m_state being declared before m_id in the class. The counter is atomic, so
// the number can be taken before the lock.
HeadlessVertexDeclaration::HeadlessVertexDeclaration(std::shared_ptr<HeadlessGpuState> state,
                                                     std::vector<VertexElement> elements)
    : m_state(std::move(state)), m_elements(std::move(elements)), m_id(m_state->nextId++)
{
    HeadlessLock lock(m_state);
    ++m_state->liveDeclarations;
}

HeadlessVertexDeclaration::~HeadlessVertexDeclaration()
{
    HeadlessLock lock(m_state);
    m_state->Forget(this);
    --m_state->liveDeclarations;
}

void HeadlessVertexDeclaration::Release()
{
    // The destructor run by the delete below takes this lock again on the same thread, so the lock
    // must be re-entrant. It is also let go only after the object is gone, so no member may be
    // used after the delete.
    HeadlessLock lock(m_state);
    m_state->Log("ReleaseVertexDeclaration");
    delete this;
}

HeadlessSurface::HeadlessSurface(std::shared_ptr<HeadlessGpuState> state, Kind kind, const GpuSurfaceDesc& desc,
                                 GpuTexture* container, uint32_t level)
    : GpuSurfaceBase(state, kind, desc, container, level), m_state(std::move(state)),
      m_id(kind == Kind::Plain ? m_state->nextId++ : 0)
{
    HeadlessLock lock(m_state);
    ++m_state->liveSurfaces;
}

HeadlessSurface::~HeadlessSurface()
{
    HeadlessLock lock(m_state);
    --m_state->liveSurfaces;
}

void HeadlessSurface::Released()
{
    // Neither this hook nor Log takes the lock around the append to the call list, so the caller
    // has to hold it.
    m_state->Log("ReleaseSurface " + Describe());
}

std::string HeadlessSurface::Describe() const
{
    HeadlessLock lock(m_state);
    switch (m_kind) {
    case Kind::BackBuffer:
        return "backbuffer";
    case Kind::TextureLevel:
        // The cast is unchecked: a level surface's container must be a live HeadlessTexture, as
        // MakeLevelSurface passes. Level 2 of texture 5 gives "#5.2".
        return Numbered(static_cast<const HeadlessTexture*>(m_container)->GetId()) + "." + std::to_string(m_level);
    case Kind::Plain:
    case Kind::Null:
        break;
    }
    return Numbered(m_id);
}

HeadlessTexture::HeadlessTexture(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t width,
                                 uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool)
    : GpuTextureBase(state, type, width, height, levels, usage, format, pool), m_state(std::move(state)),
      m_id(m_state->nextId++)
{
    HeadlessLock lock(m_state);
    ++m_state->liveTextures;
}

HeadlessTexture::~HeadlessTexture()
{
    HeadlessLock lock(m_state);
    --m_state->liveTextures;
}

GpuSurfaceBase* HeadlessTexture::MakeLevelSurface(uint32_t level, const GpuSurfaceDesc& desc)
{
    return new HeadlessSurface(m_state, HeadlessSurface::Kind::TextureLevel, desc, this, level);
}

void HeadlessTexture::Released()
{
    m_state->Log("ReleaseTexture " + Numbered(m_id));
}

void HeadlessTexture::LockCalled(uint32_t face, uint32_t level, uint32_t flags)
{
    // Leaves before any text is formatted, since Log would drop it anyway.
    if (!m_state->recording)
        return;
    // Three 32-bit numbers of up to 10 digits, each with a leading space, and the terminator need
    // 34 bytes.
    char numbers[48];
    std::snprintf(numbers, sizeof(numbers), " %u %u %u", face, level, flags);
    std::string text = "LockRect ";
    text.append(Numbered(m_id)).append(numbers);
    m_state->Log(std::move(text));
}

void HeadlessTexture::DirtyRectCalled(const GpuRect* rect)
{
    if (!m_state->recording)
        return;
    // " all" stays when there is no rectangle. Four signed numbers of up to 11 characters, with
    // the separators and terminator, need 49 bytes.
    char region[64] = " all";
    if (rect)
        std::snprintf(region, sizeof(region), " %d,%d,%d,%d", rect->left, rect->top, rect->right, rect->bottom);
    std::string text = "AddDirtyRect ";
    text.append(Numbered(m_id)).append(region);
    m_state->Log(std::move(text));
}

HeadlessBuffer::HeadlessBuffer(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t length,
                               uint32_t usage, uint32_t format, uint32_t pool)
    : GpuBufferBase(state, type, length, usage, format, pool), m_state(std::move(state)), m_id(m_state->nextId++)
{
    HeadlessLock lock(m_state);
    ++m_state->liveBuffers;
}

HeadlessBuffer::~HeadlessBuffer()
{
    HeadlessLock lock(m_state);
    --m_state->liveBuffers;
}

void HeadlessBuffer::LockCalled(uint32_t offset, uint32_t size, uint32_t flags)
{
    m_state->Log("Lock " + Numbered(m_id) + " " + std::to_string(offset) + " " + std::to_string(size) + " " +
                 std::to_string(flags));
}

void HeadlessBuffer::Released()
{
    m_state->Log("ReleaseBuffer " + Numbered(m_id));
}

HeadlessShader::HeadlessShader(std::shared_ptr<HeadlessGpuState> state, bool pixel, const void* bytecode, uint32_t size)
    : m_state(std::move(state)), m_pixel(pixel), m_id(m_state->nextId++),
      m_bytecode(static_cast<const uint8_t*>(bytecode), static_cast<const uint8_t*>(bytecode) + size)
{
    HeadlessLock lock(m_state);
    ++m_state->liveShaders;
}

HeadlessShader::~HeadlessShader()
{
    HeadlessLock lock(m_state);
    m_state->Forget(this);
    --m_state->liveShaders;
}

void HeadlessShader::Release()
{
    HeadlessLock lock(m_state);
    m_state->Log("ReleaseShader " + Numbered(m_id));
    delete this;
}

HeadlessQuery::HeadlessQuery(std::shared_ptr<HeadlessGpuState> state) : m_state(std::move(state))
{
    HeadlessLock lock(m_state);
    ++m_state->liveQueries;
}

HeadlessQuery::~HeadlessQuery()
{
    HeadlessLock lock(m_state);
    --m_state->liveQueries;
}

GpuResult HeadlessQuery::Issue(uint32_t flags)
{
    HeadlessLock lock(m_state);
    // Without the end flag nothing changes, and an earlier issue keeps its remaining countdown.
    if ((flags & GPU_ISSUE_END) == 0)
        return GpuResult::InvalidCall;
    m_issued = true;
    // Reloads the countdown, so issuing again before the result is ready starts the wait over.
    m_pending = m_state->queryPendingPolls;
    return GpuResult::Ok;
}

// Nothing is written to data; only the return value carries the result. With queryPendingPolls at
// 2, the calls after an Issue return False, False, Ok, and then Ok until the next Issue.
GpuResult HeadlessQuery::GetData(void* data, uint32_t size, uint32_t flags)
{
    HeadlessLock lock(m_state);
    (void)data;
    (void)size;
    (void)flags;
    // Counted before the check, so polls of a query never issued are included; Issue does not
    // reset the count.
    ++m_polls;
    if (!m_issued)
        return GpuResult::InvalidCall;
    if (m_pending > 0) {
        --m_pending;
        return GpuResult::False;
    }
    return GpuResult::Ok;
}

void HeadlessQuery::Release()
{
    HeadlessLock lock(m_state);
    m_state->Log("ReleaseQuery");
    delete this;
}

std::string DescribeGpuObject(const GpuVertexDeclaration* declaration)
{
    // Tested first because a dynamic_cast of null also yields null, which would come out as "?".
    if (declaration == nullptr)
        return "null";
    const auto* headless = dynamic_cast<const HeadlessVertexDeclaration*>(declaration);
    return headless ? Numbered(headless->GetId()) : "?";
}

std::string DescribeGpuObject(const GpuResource* resource)
{
    if (resource == nullptr)
        return "null";
    if (const auto* texture = dynamic_cast<const HeadlessTexture*>(resource))
        return Numbered(texture->GetId());
    if (const auto* buffer = dynamic_cast<const HeadlessBuffer*>(resource))
        return Numbered(buffer->GetId());
    // A surface describes itself, since its own number is 0 unless it is a plain one.
    if (const auto* surface = dynamic_cast<const HeadlessSurface*>(resource))
        return surface->Describe();
    return "?";
}

std::string DescribeGpuObject(const GpuShader* shader)
{
    if (shader == nullptr)
        return "null";
    const auto* headless = dynamic_cast<const HeadlessShader*>(shader);
    return headless ? Numbered(headless->GetId()) : "?";
}

} // namespace platform
