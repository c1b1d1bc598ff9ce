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
    : m_State(std::move(state)), m_Elements(std::move(elements)), m_Id(m_State->nextId++)
{
    ++m_State->liveDeclarations;
}

HeadlessVertexDeclaration::~HeadlessVertexDeclaration()
{
    --m_State->liveDeclarations;
}

void HeadlessVertexDeclaration::Release()
{
    m_State->calls.push_back("ReleaseVertexDeclaration");
    delete this;
}

HeadlessTexture::HeadlessTexture(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t width,
                                 uint32_t height, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool)
    : m_State(std::move(state)), m_Type(type), m_Width(width), m_Height(height), m_Levels(levels), m_Usage(usage),
      m_Format(format), m_Pool(pool), m_Id(m_State->nextId++)
{
    ++m_State->liveTextures;
}

HeadlessTexture::~HeadlessTexture()
{
    --m_State->liveTextures;
}

void HeadlessTexture::Release()
{
    m_State->calls.push_back("ReleaseTexture " + Numbered(m_Id));
    delete this;
}

uint64_t HeadlessTexture::OffsetOf(uint32_t face, uint32_t level) const
{
    const uint64_t faceSize = GpuTextureDataSize(m_Format, m_Width, m_Height, m_Levels, 1);
    return faceSize * face + GpuTextureDataSize(m_Format, m_Width, m_Height, level, 1);
}

GpuResult HeadlessTexture::LockRect(uint32_t face, uint32_t level, GpuLockedRect& out)
{
    out = GpuLockedRect{};
    GpuSurfaceLayout layout;
    if (face >= GetFaceCount() || level >= m_Levels || m_LockedSlot >= 0 ||
        !GpuLevelLayout(m_Format, GpuLevelSize(m_Width, level), GpuLevelSize(m_Height, level), layout))
        return GpuResult::InvalidCall;
    if (m_Bytes.empty())
        m_Bytes.resize(GpuTextureDataSize(m_Format, m_Width, m_Height, m_Levels, GetFaceCount()));
    m_LockedSlot = static_cast<int64_t>(face) * m_Levels + level;
    out.pitch = layout.pitch;
    out.bits = m_Bytes.data() + OffsetOf(face, level);
    return GpuResult::Ok;
}

GpuResult HeadlessTexture::UnlockRect(uint32_t face, uint32_t level)
{
    if (m_LockedSlot != static_cast<int64_t>(face) * m_Levels + level)
        return GpuResult::InvalidCall;
    m_LockedSlot = -1;
    return GpuResult::Ok;
}

HeadlessBuffer::HeadlessBuffer(std::shared_ptr<HeadlessGpuState> state, GpuResourceType type, uint32_t length,
                               uint32_t usage, uint32_t format, uint32_t pool)
    : m_State(std::move(state)), m_Type(type), m_Usage(usage), m_Format(format), m_Pool(pool),
      m_Id(m_State->nextId++), m_Bytes(length, 0)
{
    ++m_State->liveBuffers;
}

HeadlessBuffer::~HeadlessBuffer()
{
    --m_State->liveBuffers;
}

void HeadlessBuffer::Release()
{
    m_State->calls.push_back("ReleaseBuffer " + Numbered(m_Id));
    delete this;
}

GpuResult HeadlessBuffer::Lock(uint32_t offset, uint32_t size, void** data)
{
    if (data == nullptr)
        return GpuResult::InvalidCall;
    *data = nullptr;
    const uint64_t length = m_Bytes.size();
    if (m_Locked || offset > length || (size != 0 && static_cast<uint64_t>(offset) + size > length))
        return GpuResult::InvalidCall;
    m_Locked = true;
    *data = m_Bytes.data() + offset;
    return GpuResult::Ok;
}

GpuResult HeadlessBuffer::Unlock()
{
    if (!m_Locked)
        return GpuResult::InvalidCall;
    m_Locked = false;
    return GpuResult::Ok;
}

HeadlessShader::HeadlessShader(std::shared_ptr<HeadlessGpuState> state, bool pixel, const void* bytecode,
                               uint32_t size)
    : m_State(std::move(state)), m_Pixel(pixel), m_Id(m_State->nextId++),
      m_Bytecode(static_cast<const uint8_t*>(bytecode), static_cast<const uint8_t*>(bytecode) + size)
{
    ++m_State->liveShaders;
}

HeadlessShader::~HeadlessShader()
{
    --m_State->liveShaders;
}

void HeadlessShader::Release()
{
    m_State->calls.push_back("ReleaseShader " + Numbered(m_Id));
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
