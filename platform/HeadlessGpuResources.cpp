#include "platform/HeadlessGpuResources.h"

#include <cstring>

namespace platform {

namespace {

std::string Numbered(uint32_t id)
{
    std::string text = std::to_string(id);
    text.insert(text.begin(), '#');
    return text;
}

} // namespace

HeadlessVertexDeclaration::HeadlessVertexDeclaration(std::shared_ptr<HeadlessGpuState> state,
                                                     std::vector<VertexElement> elements)
    : m_state(std::move(state)), m_elements(std::move(elements)), m_id(m_state->nextId++)
{
    ++m_state->liveDeclarations;
}

HeadlessVertexDeclaration::~HeadlessVertexDeclaration()
{
    --m_state->liveDeclarations;
}

void HeadlessVertexDeclaration::Release()
{
    m_state->calls.push_back("ReleaseVertexDeclaration");
    delete this;
}

HeadlessTexture::HeadlessTexture(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t width,
                                 uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool)
    : m_state(std::move(state)), m_type(type), m_width(width), m_height(height), m_levels(levels), m_usage(usage),
      m_format(format), m_pool(pool), m_id(m_state->nextId++)
{
    ++m_state->liveTextures;
}

HeadlessTexture::~HeadlessTexture()
{
    --m_state->liveTextures;
}

void HeadlessTexture::Release()
{
    m_state->calls.push_back("ReleaseTexture " + Numbered(m_id));
    delete this;
}

uint64_t HeadlessTexture::OffsetOf(uint32_t face, uint32_t level) const
{
    const uint64_t faceSize = GpuTextureDataSize(m_format, m_width, m_height, m_levels, 1);
    return faceSize * face + GpuTextureDataSize(m_format, m_width, m_height, level, 1);
}

GpuResult HeadlessTexture::LockRect(uint32_t face, uint32_t level, GpuLockedRect& out)
{
    out = GpuLockedRect{};
    GpuSurfaceLayout layout;
    if (face >= GetFaceCount() || level >= m_levels || m_lockedSlot >= 0 ||
        !GpuLevelLayout(m_format, GpuLevelSize(m_width, level), GpuLevelSize(m_height, level), layout))
        return GpuResult::InvalidCall;
    if (m_bytes.empty())
        m_bytes.resize(GpuTextureDataSize(m_format, m_width, m_height, m_levels, GetFaceCount()));
    m_lockedSlot = static_cast<int64_t>(face) * m_levels + level;
    out.pitch = layout.pitch;
    out.bits = m_bytes.data() + OffsetOf(face, level);
    return GpuResult::Ok;
}

GpuResult HeadlessTexture::UnlockRect(uint32_t face, uint32_t level)
{
    if (m_lockedSlot != static_cast<int64_t>(face) * m_levels + level)
        return GpuResult::InvalidCall;
    m_lockedSlot = -1;
    return GpuResult::Ok;
}

HeadlessBuffer::HeadlessBuffer(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t length,
                               uint32_t usage, uint32_t format, uint32_t pool)
    : m_state(std::move(state)), m_type(type), m_usage(usage), m_format(format), m_pool(pool), m_id(m_state->nextId++),
      m_bytes(length, 0)
{
    ++m_state->liveBuffers;
}

HeadlessBuffer::~HeadlessBuffer()
{
    --m_state->liveBuffers;
}

void HeadlessBuffer::Release()
{
    m_state->calls.push_back("ReleaseBuffer " + Numbered(m_id));
    delete this;
}

GpuResult HeadlessBuffer::Lock(uint32_t offset, uint32_t size, void** data)
{
    if (data == nullptr)
        return GpuResult::InvalidCall;
    *data = nullptr;
    const uint64_t length = m_bytes.size();
    if (m_locked || offset > length || (size != 0 && static_cast<uint64_t>(offset) + size > length))
        return GpuResult::InvalidCall;
    m_locked = true;
    *data = m_bytes.data() + offset;
    return GpuResult::Ok;
}

GpuResult HeadlessBuffer::Unlock()
{
    if (!m_locked)
        return GpuResult::InvalidCall;
    m_locked = false;
    return GpuResult::Ok;
}

HeadlessShader::HeadlessShader(std::shared_ptr<HeadlessGpuState> state, bool pixel, const void* bytecode, uint32_t size)
    : m_state(std::move(state)), m_pixel(pixel), m_id(m_state->nextId++),
      m_bytecode(static_cast<const uint8_t*>(bytecode), static_cast<const uint8_t*>(bytecode) + size)
{
    ++m_state->liveShaders;
}

HeadlessShader::~HeadlessShader()
{
    --m_state->liveShaders;
}

void HeadlessShader::Release()
{
    m_state->calls.push_back("ReleaseShader " + Numbered(m_id));
    delete this;
}

std::string DescribeGpuObject(const GpuVertexDeclaration* declaration)
{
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
