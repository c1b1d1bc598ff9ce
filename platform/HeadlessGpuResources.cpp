/*
 * Implements the objects a headless device hands out: declarations, surfaces, textures, buffers,
 * shaders and queries, plus the text that names them in the log. Constructors raise a live counter
 * in the shared HeadlessGpuState and destructors lower it, so tests can spot leaks. Release logs
 * and then deletes, at once for objects without a reference count and at zero for the others. A
 * texture owns the surfaces of its levels, and references to those are counted on the texture.
 * Methods call one another while holding HeadlessLock, so that lock must tolerate nesting.
 */
#include "platform/HeadlessGpuResources.h"

#include "platform/HeadlessGpu.h"

#include <cctype>
#include <cstring>

namespace platform {

namespace {

std::string Numbered(uint32_t id)
{
    std::string text = std::to_string(id);
    text.insert(text.begin(), '#');
    return text;
}

// Tells the device that an object is going away, so the destructors call it with their own
// address. The state may have no device at that moment, in which case there is nobody to tell.
void Forget(const std::shared_ptr<HeadlessGpuState>& state, const void* object)
{
    if (state->device)
        state->device->ForgetObject(object);
}

} // namespace

// Keeps at most one entry per guid: a second Set replaces the bytes, which Get relies on when it
// stops at the first match. Null data with size 0 is valid and stores an empty entry.
GpuResult HeadlessPrivateData::Set(const GpuGuid& guid, const void* data, uint32_t size)
{
    if (data == nullptr && size != 0)
        return GpuResult::InvalidCall;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (Entry& entry : m_entries) {
        if (entry.guid == guid) {
            entry.bytes.assign(bytes, bytes + size);
            return GpuResult::Ok;
        }
    }
    m_entries.push_back(Entry{guid, std::vector<uint8_t>(bytes, bytes + size)});
    return GpuResult::Ok;
}

GpuResult HeadlessPrivateData::Get(const GpuGuid& guid, void* data, uint32_t& size) const
{
    for (const Entry& entry : m_entries) {
        if (!(entry.guid == guid))
            continue;
        const uint32_t kept = static_cast<uint32_t>(entry.bytes.size());
        // A null pointer asks for the size, and a buffer that is too small gets the same answer:
        // with 16 bytes kept and size 8, size becomes 16 and nothing is copied. On success size is
        // the number of bytes written.
        if (data == nullptr || size < kept) {
            size = kept;
            return GpuResult::MoreData;
        }
        size = kept;
        if (kept != 0)
            std::memcpy(data, entry.bytes.data(), kept);
        return GpuResult::Ok;
    }
    return GpuResult::NotFound;
}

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
    Forget(m_state, this);
    --m_state->liveDeclarations;
}

// Not reference counted, so a single call destroys the declaration.
void HeadlessVertexDeclaration::Release()
{
    HeadlessLock lock(m_state);
    m_state->Log("ReleaseVertexDeclaration");
    delete this;
}

// Only a plain surface draws an id. The other kinds are named after their texture or as the back
// buffer, so creating them doesn't shift the numbers of later objects in the log.
HeadlessSurface::HeadlessSurface(std::shared_ptr<HeadlessGpuState> state, Kind kind, const GpuSurfaceDesc& desc,
                                 HeadlessTexture* container, uint32_t level)
    : m_state(std::move(state)), m_kind(kind), m_desc(desc), m_container(container), m_level(level),
      m_id(kind == Kind::Plain ? m_state->nextId++ : 0)
{
    HeadlessLock lock(m_state);
    ++m_state->liveSurfaces;
    // A texture level is left out because its texture already counts as the default-pool resource.
    // The destructor must use the same condition, or the counter would drift.
    if (m_kind == Kind::Plain && m_desc.pool == GPU_POOL_DEFAULT)
        ++m_state->liveDefaultResources;
}

HeadlessSurface::~HeadlessSurface()
{
    HeadlessLock lock(m_state);
    Forget(m_state, this);
    --m_state->liveSurfaces;
    if (m_kind == Kind::Plain && m_desc.pool == GPU_POOL_DEFAULT)
        --m_state->liveDefaultResources;
}

// A level has no count of its own: holding one holds the whole texture, so the value returned is
// the texture's.
uint32_t HeadlessSurface::AddRef()
{
    HeadlessLock lock(m_state);
    if (m_kind == Kind::TextureLevel)
        return m_container->AddRef();
    return ++m_refs;
}

uint32_t HeadlessSurface::Release()
{
    HeadlessLock lock(m_state);
    switch (m_kind) {
    // If this was the last reference, the texture deletes itself and this surface with it.
    case Kind::TextureLevel:
        return m_container->Release();
    case Kind::BackBuffer:
        // The device's own reference is never given up here.
        if (m_refs > 1)
            --m_refs;
        // Leaves out the device's reference, so a caller sees only the others: a count of 3 drops
        // to 2 and returns 1. At 1 it stays there, and further calls return 0.
        return m_refs - 1;
    case Kind::Plain:
        break;
    }
    if (--m_refs != 0)
        return m_refs;
    // The name has to be taken while the object still exists, so logging comes before the delete.
    m_state->Log("ReleaseSurface " + Describe());
    delete this;
    return 0;
}

// Deletes without looking at the count and without a log entry. The texture destructor uses it for
// its levels, whose lifetime follows the texture and not their own m_refs.
void HeadlessSurface::Destroy()
{
    HeadlessLock lock(m_state);
    delete this;
}

// Level 1 of texture 3 reads "#3.1", while a plain surface shows just its own number.
std::string HeadlessSurface::Describe() const
{
    HeadlessLock lock(m_state);
    switch (m_kind) {
    case Kind::BackBuffer:
        return "backbuffer";
    case Kind::TextureLevel:
        return Numbered(m_container->GetId()) + "." + std::to_string(m_level);
    case Kind::Plain:
        break;
    }
    return Numbered(m_id);
}

// The surface slots start out null, one per level, and GetSurfaceLevel fills them when they are
// first asked for.
HeadlessTexture::HeadlessTexture(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t width,
                                 uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool)
    : GpuTextureLevels(type, width, height, levels, usage, format, pool), m_state(std::move(state)),
      m_id(m_state->nextId++), m_surfaces(levels, nullptr)
{
    HeadlessLock lock(m_state);
    ++m_state->liveTextures;
    if (m_pool == GPU_POOL_DEFAULT)
        ++m_state->liveDefaultResources;
}

HeadlessTexture::~HeadlessTexture()
{
    HeadlessLock lock(m_state);
    // Slots that were never asked for are still null. The surfaces go before the texture reports
    // itself to Forget, and each reports its own address on the way.
    for (HeadlessSurface* surface : m_surfaces)
        if (surface)
            surface->Destroy();
    Forget(m_state, this);
    --m_state->liveTextures;
    if (m_pool == GPU_POOL_DEFAULT)
        --m_state->liveDefaultResources;
}

uint32_t HeadlessTexture::Release()
{
    HeadlessLock lock(m_state);
    if (--m_refs != 0)
        return m_refs;
    m_state->Log("ReleaseTexture " + Numbered(m_id));
    delete this;
    return 0;
}

GpuResult HeadlessTexture::GetLevelDesc(uint32_t level, GpuSurfaceDesc& desc) const
{
    HeadlessLock lock(m_state);
    return DescribeLevel(level, desc);
}

// Hands out the surface of one level and takes a reference on the texture for the caller, who must
// release it. Cube textures are refused. The surface is cached, so repeated calls return the same
// pointer for as long as the texture lives.
GpuResult HeadlessTexture::GetSurfaceLevel(uint32_t level, GpuSurface** out)
{
    HeadlessLock lock(m_state);
    if (out == nullptr)
        return GpuResult::InvalidCall;
    *out = nullptr;
    if (level >= m_levels || m_type != GpuResourceType::Texture)
        return GpuResult::InvalidCall;
    if (m_surfaces[level] == nullptr) {
        GpuSurfaceDesc desc;
        GetLevelDesc(level, desc);
        m_surfaces[level] = new HeadlessSurface(m_state, HeadlessSurface::Kind::TextureLevel, desc, this, level);
    }
    AddRef();
    *out = m_surfaces[level];
    return GpuResult::Ok;
}

GpuResult HeadlessTexture::LockRect(uint32_t face, uint32_t level, GpuLockedRect& out)
{
    HeadlessLock lock(m_state);
    return LockLevel(face, level, out);
}

GpuResult HeadlessTexture::UnlockRect(uint32_t face, uint32_t level)
{
    HeadlessLock lock(m_state);
    if (!UnlockLevel(face, level))
        return GpuResult::InvalidCall;
    return GpuResult::Ok;
}

// The contents start zeroed, and the vector is never resized here, so a pointer from Lock stays
// valid while the buffer lives.
HeadlessBuffer::HeadlessBuffer(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t length,
                               uint32_t usage, uint32_t format, uint32_t pool)
    : m_state(std::move(state)), m_type(type), m_usage(usage), m_format(format), m_pool(pool), m_id(m_state->nextId++),
      m_bytes(length, 0)
{
    HeadlessLock lock(m_state);
    ++m_state->liveBuffers;
    if (m_pool == GPU_POOL_DEFAULT)
        ++m_state->liveDefaultResources;
}

HeadlessBuffer::~HeadlessBuffer()
{
    HeadlessLock lock(m_state);
    Forget(m_state, this);
    --m_state->liveBuffers;
    if (m_pool == GPU_POOL_DEFAULT)
        --m_state->liveDefaultResources;
}

uint32_t HeadlessBuffer::Release()
{
    HeadlessLock lock(m_state);
    if (--m_refs != 0)
        return m_refs;
    m_state->Log("ReleaseBuffer " + Numbered(m_id));
    delete this;
    return 0;
}

// Gives a direct pointer into the stored bytes, so writes take effect without waiting for Unlock.
// Only one lock may be open at a time. The flags are logged but change nothing.
GpuResult HeadlessBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    HeadlessLock lock(m_state);
    m_state->Log("Lock " + Numbered(m_id) + " " + std::to_string(offset) + " " + std::to_string(size) + " " +
                 std::to_string(flags));
    if (data == nullptr)
        return GpuResult::InvalidCall;
    *data = nullptr;
    const uint64_t length = m_bytes.size();
    // Size 0 skips the range check, leaving only the offset to be judged. For 100 bytes, offset 60
    // with size 40 fits and size 41 doesn't; the sum is made in 64 bits so it can't wrap.
    if (m_locked || offset > length || (size != 0 && static_cast<uint64_t>(offset) + size > length))
        return GpuResult::InvalidCall;
    m_locked = true;
    *data = m_bytes.data() + offset;
    return GpuResult::Ok;
}

GpuResult HeadlessBuffer::Unlock()
{
    HeadlessLock lock(m_state);
    if (!m_locked)
        return GpuResult::InvalidCall;
    m_locked = false;
    return GpuResult::Ok;
}

// Copies the bytecode, so the caller may free its own buffer afterwards. The pointer must be
// readable for size bytes.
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
    Forget(m_state, this);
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

// Only an end request is accepted. Each one restarts the wait from queryPendingPolls, even if an
// earlier result was still pending.
GpuResult HeadlessQuery::Issue(uint32_t flags)
{
    HeadlessLock lock(m_state);
    if ((flags & GPU_ISSUE_END) == 0)
        return GpuResult::InvalidCall;
    m_issued = true;
    m_pending = m_state->queryPendingPolls;
    return GpuResult::Ok;
}

// Simulates a result that arrives late. With queryPendingPolls at 2, the first two polls after
// Issue return False and the third returns Ok, as do later ones. Each poll is counted, also one
// made before Issue, and data is never written.
GpuResult HeadlessQuery::GetData(void* data, uint32_t size, uint32_t flags)
{
    HeadlessLock lock(m_state);
    (void)data;
    (void)size;
    (void)flags;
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
    if (declaration == nullptr)
        return "null";
    const auto* headless = dynamic_cast<const HeadlessVertexDeclaration*>(declaration);
    return headless ? Numbered(headless->GetId()) : "?";
}

// Finds the concrete type by dynamic_cast. A resource of another implementation gives "?", which
// is kept apart from "null" for no object.
std::string DescribeGpuObject(const GpuResource* resource)
{
    if (resource == nullptr)
        return "null";
    if (const auto* texture = dynamic_cast<const HeadlessTexture*>(resource))
        return Numbered(texture->GetId());
    if (const auto* buffer = dynamic_cast<const HeadlessBuffer*>(resource))
        return Numbered(buffer->GetId());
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

// Shows a four-character code as its letters and any other format as a decimal number.
std::string DescribeGpuFormat(uint32_t format)
{
    if (format > 0xFFFF) {
        std::string text;
        for (int i = 0; i < 4; ++i) {
            // The lowest byte holds the first character, so 0x31545844 reads 44, 58, 54, 31 and
            // gives "DXT1". One byte that isn't a letter or digit turns the whole value back into
            // a number.
            const char c = static_cast<char>((format >> (8 * i)) & 0xFF);
            if (!std::isalnum(static_cast<unsigned char>(c)))
                return std::to_string(format);
            text.push_back(c);
        }
        return text;
    }
    return std::to_string(format);
}

} // namespace platform
