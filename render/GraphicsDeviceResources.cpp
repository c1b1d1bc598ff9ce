/*
 * Creates and releases textures, render targets, buffers, vertex declarations and shaders on the
 * current device, and fills textures and buffers with data. The create calls clear their output
 * first, so a failed call leaves it empty. Formats may carry an extra sRGB bit that the device
 * must not see: it is stripped before creation and kept as a tag on the resource, which the
 * binding code reads later. Uploads go through UploadTextureData, which picks the texture or
 * buffer path by resource type and refuses a source that is too small.
 */
#include "render/GraphicsDevice.h"
#include "render/GraphicsDeviceState.h"

#include <algorithm>
#include <cstring>

namespace {

// The formats whose texture data the renderer uploads; their sizes come from the platform's
// block table. Formats the devices hold but this list lacks are refused.
bool IsUploadFormat(uint32_t format)
{
    using namespace platform;
    switch (format) {
    case GPU_FORMAT_R8G8B8:
    case GPU_FORMAT_A8R8G8B8:
    case GPU_FORMAT_X8R8G8B8:
    case GPU_FORMAT_A8B8G8R8:
    case GPU_FORMAT_X8B8G8R8:
    case GPU_FORMAT_G16R16:
    case GPU_FORMAT_G16R16F:
    case GPU_FORMAT_R5G6B5:
    case GPU_FORMAT_X1R5G5B5:
    case GPU_FORMAT_A1R5G5B5:
    case GPU_FORMAT_A4R4G4B4:
    case GPU_FORMAT_A8R3G3B2:
    case GPU_FORMAT_X4R4G4B4:
    case GPU_FORMAT_R16F:
    case GPU_FORMAT_A8L8:
    case GPU_FORMAT_L16:
    case GPU_FORMAT_R3G3B2:
    case GPU_FORMAT_A8:
    case GPU_FORMAT_L8:
    case GPU_FORMAT_A16B16G16R16F:
        return true;
    default:
        break;
    }
    return format == GPU_FORMAT_DXT1 || format == GPU_FORMAT_DXT2 || format == GPU_FORMAT_DXT3 ||
        format == GPU_FORMAT_DXT4 || format == GPU_FORMAT_DXT5 || format == GPU_FORMAT_YUY2 ||
        format == GPU_FORMAT_UYVY || format == GPU_FORMAT_R8G8_B8G8 || format == GPU_FORMAT_G8R8_G8B8;
}

// Gives the next mip dimension, never below 1, so a non-square chain can go on after its short
// side bottoms out: 4x1 is followed by 2x1 and 1x1.
uint32_t Halved(uint32_t size)
{
    return std::max<uint32_t>(size >> 1, 1);
}

// Expects the source as packed levels, largest first, with a cube's faces one after another, each
// with its full chain. Returns false if the format is refused, the source is short or a lock
// fails.
bool UploadTexture(platform::GpuTexture* texture, const uint8_t* source, uint32_t size)
{
    platform::GpuSurfaceDesc top;
    platform::GpuSurfaceLayout bytes;
    // The 1x1 layout is only a probe that the format has a known layout; the loops below then use
    // GpuLevelLayout without checking its result.
    if (texture->GetLevelDesc(0, top) != platform::GpuResult::Ok || !IsUploadFormat(top.format) ||
        !platform::GpuLevelLayout(top.format, 1, 1, bytes))
        return false;
    const uint32_t faces = texture->GetType() == platform::GpuResourceType::CubeTexture ? 6 : 1;
    const uint32_t levels = texture->GetLevelCount();

    // Adds up one face in 64 bits so that large sizes cannot wrap. With 4 bytes per texel and
    // packed rows, a 4x4 texture with three levels needs 64 + 16 + 4 = 84 bytes, and a cube of
    // that size 504.
    uint64_t needed = 0;
    for (uint32_t level = 0, w = top.width, h = top.height; level < levels; ++level, w = Halved(w), h = Halved(h)) {
        platform::GpuLevelLayout(top.format, w, h, bytes);
        needed += static_cast<uint64_t>(bytes.pitch) * bytes.rows;
    }
    // Checked before the first lock, so a short source leaves the texture untouched. A longer
    // source is accepted and its tail ignored.
    if (needed * faces > size)
        return false;

    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0, w = top.width, h = top.height; level < levels; ++level, w = Halved(w), h = Halved(h)) {
            platform::GpuLevelLayout(top.format, w, h, bytes);
            platform::GpuLockedRect rect;
            if (texture->LockRect(face, level, rect) != platform::GpuResult::Ok)
                return false;
            auto* row = static_cast<uint8_t*>(rect.bits);
            // Locked rows may be padded, so the destination steps by the device's pitch and the
            // source by the packed pitch; using one for both would skew the image. A reported
            // pitch of 0 falls back to the packed one.
            const uint32_t pitch = rect.pitch != 0 ? rect.pitch : bytes.pitch;
            // Source is never reset, so it runs on from row to row, level to level and face to
            // face in the order of the loops. The row count comes from the layout, not from the
            // height in texels.
            for (uint32_t y = 0; y < bytes.rows; ++y, row += pitch, source += bytes.pitch)
                std::memcpy(row, source, std::min(bytes.pitch, pitch));
            texture->UnlockRect(face, level);
        }
    }
    return true;
}

bool UploadBuffer(platform::GpuBuffer* buffer, const void* source, uint32_t size)
{
    const uint32_t length = buffer->GetLength();
    // The buffer's length decides how much is copied, so the source must cover all of it: for a
    // 1024-byte buffer, 1000 bytes are refused and 2000 bytes have their first 1024 copied.
    if (length > size)
        return false;
    void* data = nullptr;
    // The copy below fills the full length, so it depends on zero offset and zero size locking the
    // whole buffer.
    if (buffer->Lock(0, 0, &data, 0) != platform::GpuResult::Ok || !data)
        return false;
    std::memcpy(data, source, length);
    buffer->Unlock();
    return true;
}

// Chooses the memory pool and removes SystemMemoryUsage from the caller's usage, since that flag
// is meant for this layer and not for the device. It must therefore run before usage is handed to
// a create call. System memory wins when the dynamic flag is set too.
uint32_t PoolOfTexture(uint32_t& usage)
{
    uint32_t pool = platform::GPU_POOL_MANAGED;
    if ((usage & platform::GPU_USAGE_DYNAMIC) != 0)
        pool = platform::GPU_POOL_DEFAULT;
    if ((usage & GraphicsDevice::SystemMemoryUsage) != 0) {
        pool = platform::GPU_POOL_SYSTEMMEM;
        usage &= ~GraphicsDevice::SystemMemoryUsage;
    }
    return pool;
}

// Dynamic buffers go to the default pool because the managed pool does not accept dynamic usage.
uint32_t PoolOfBuffer(uint32_t usage)
{
    return (usage & platform::GPU_USAGE_DYNAMIC) != 0 ? platform::GPU_POOL_DEFAULT : platform::GPU_POOL_MANAGED;
}

// Decides in CreateRenderTarget between depth-stencil and colour usage, and which surface call is
// made.
bool IsDepthTargetFormat(uint32_t format)
{
    return format == platform::GPU_FORMAT_D24S8 || format == platform::GPU_FORMAT_D24X8 ||
        format == platform::GPU_FORMAT_D16;
}

} // namespace

// Key under which the sRGB tag is stored in a resource's private data; reading and writing must
// use the same one.
const platform::GpuGuid GraphicsDevice::SrgbTag = {
    0x903649E3, 0xC4B0, 0x423C, {0x9E, 0xBE, 0x92, 0x44, 0xCA, 0x41, 0xB2, 0x42}};

uint32_t ReadSrgbTag(const platform::GpuResource* resource)
{
    uint32_t tag = 0;
    uint32_t size = sizeof(tag);
    // The size is compared again after the call, so stored data of another length counts as no
    // tag.
    if (!resource || resource->GetPrivateData(GraphicsDevice::SrgbTag, &tag, size) != platform::GpuResult::Ok ||
        size != sizeof(tag))
        return 0;
    return tag;
}

// Needs the format as the caller gave it, before SrgbFormatBit is stripped; otherwise the tag
// would come out 0.
void WriteSrgbTag(platform::GpuResource* resource, uint32_t format)
{
    if (!resource)
        return;
    const uint32_t tag = (format & GraphicsDevice::SrgbFormatBit) != 0 ? 1 : 0;
    resource->SetPrivateData(GraphicsDevice::SrgbTag, &tag, sizeof(tag));
}

// The device gets the plain format while the tag is written from the full one. Initial data is
// optional, and the result reports the creation of the texture, not the upload.
platform::GpuResult GraphicsDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                                  uint32_t format, platform::GpuTexture** out, const void* data,
                                                  uint32_t size)
{
    if (!out)
        return platform::GpuResult::InvalidCall;
    *out = nullptr;
    platform::GpuDevice* device = DeviceState().m_device;
    if (!device)
        return platform::GpuResult::InvalidCall;
    const uint32_t pool = PoolOfTexture(usage);
    const platform::GpuResult result =
        device->CreateTexture(width, height, levels, usage, format & ~SrgbFormatBit, pool, out);
    if (result != platform::GpuResult::Ok || !*out) {
        *out = nullptr;
        return result;
    }
    WriteSrgbTag(*out, format);
    if (data)
        UploadTextureData(*out, data, size);
    return platform::GpuResult::Ok;
}

// Follows the same steps as CreateTexture; initial data must hold all six faces, each with its mip
// levels.
platform::GpuResult GraphicsDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                                      platform::GpuTexture** out, const void* data, uint32_t size)
{
    if (!out)
        return platform::GpuResult::InvalidCall;
    *out = nullptr;
    platform::GpuDevice* device = DeviceState().m_device;
    if (!device)
        return platform::GpuResult::InvalidCall;
    const uint32_t pool = PoolOfTexture(usage);
    const platform::GpuResult result =
        device->CreateCubeTexture(edge, levels, usage, format & ~SrgbFormatBit, pool, out);
    if (result != platform::GpuResult::Ok || !*out) {
        *out = nullptr;
        return result;
    }
    WriteSrgbTag(*out, format);
    if (data)
        UploadTextureData(*out, data, size);
    return platform::GpuResult::Ok;
}

// Builds either a texture together with its top-level surface, or a bare surface when the target
// cannot be sampled. Callers can tell them apart by m_texture, which is null for a bare surface.
platform::GpuResult GraphicsDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t levels,
                                                       uint32_t format, uint32_t multiSampleType, RenderTarget& out)
{
    out = RenderTarget{};
    GraphicsDeviceState& s = DeviceState();
    if (!s.m_device)
        return platform::GpuResult::InvalidCall;
    const uint32_t plainFormat = format & ~SrgbFormatBit;
    const bool multisampled = multiSampleType != 0;

    uint32_t usage = 0;
    // Any count but 1 asks for a full chain: levels becomes 0 and the device generates the mips.
    // Only the texture path uses these values.
    if (levels != 1) {
        usage |= platform::GPU_USAGE_AUTOGENMIPMAP;
        levels = 0;
    }
    const bool depth = IsDepthTargetFormat(plainFormat);
    usage |= depth ? platform::GPU_USAGE_DEPTHSTENCIL : platform::GPU_USAGE_RENDERTARGET;

    bool texture = true;
    uint32_t deviceFormat = plainFormat;
    // D24S8 becomes a texture only without multisampling and when the device offers a depth
    // texture format, which then replaces it; otherwise it is a plain depth surface in D24S8.
    if (plainFormat == platform::GPU_FORMAT_D24S8) {
        if (multisampled || s.m_depthTextureFormat == 0)
            texture = false;
        else
            deviceFormat = s.m_depthTextureFormat;
    } else if (plainFormat == platform::GPU_FORMAT_NULL) {
        texture = false;
        // The null format stands for a target whose colour is not needed, so a bare surface in the
        // substitute format chosen for the device is made.
        deviceFormat = s.m_nullTargetFormat;
    } else if (!depth) {
        // A multisampled colour target is a bare surface, so its contents must be resolved into
        // another target before they can be sampled.
        texture = !multisampled;
    }

    platform::GpuResult result = platform::GpuResult::Ok;
    if (texture) {
        result = s.m_device->CreateTexture(width, height, levels, usage, deviceFormat, platform::GPU_POOL_DEFAULT,
                                           &out.m_texture);
        if (result != platform::GpuResult::Ok || !out.m_texture) {
            out = RenderTarget{};
            return result;
        }
        result = out.m_texture->GetSurfaceLevel(0, &out.m_surface);
        if (result != platform::GpuResult::Ok || !out.m_surface) {
            // The texture already exists here, so it has to be released before out is cleared, or
            // its only pointer would be lost.
            out.m_texture->Release();
            out = RenderTarget{};
            return result;
        }
        // Texture and surface are tagged separately because SetTexture reads the tag from the
        // texture and SetRenderTarget reads it from the surface.
        WriteSrgbTag(out.m_texture, format);
    } else {
        result = depth
            ? s.m_device->CreateDepthStencilSurface(width, height, deviceFormat, multiSampleType, 0, false,
                                                    &out.m_surface)
            : s.m_device->CreateRenderTarget(width, height, deviceFormat, multiSampleType, 0, false, &out.m_surface);
        if (result != platform::GpuResult::Ok || !out.m_surface) {
            out = RenderTarget{};
            return result;
        }
    }
    WriteSrgbTag(out.m_surface, format);
    return platform::GpuResult::Ok;
}

// Surface and texture each hold their own reference, so both are released. Clearing the target
// makes a second call do nothing.
void GraphicsDevice::ReleaseRenderTarget(RenderTarget& target)
{
    if (target.m_surface)
        target.m_surface->Release();
    if (target.m_texture)
        target.m_texture->Release();
    target = RenderTarget{};
}

platform::GpuResult GraphicsDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, platform::GpuBuffer** out)
{
    if (!out)
        return platform::GpuResult::InvalidCall;
    *out = nullptr;
    platform::GpuDevice* device = DeviceState().m_device;
    if (!device)
        return platform::GpuResult::InvalidCall;
    const platform::GpuResult result = device->CreateVertexBuffer(length, usage, PoolOfBuffer(usage), out);
    if (result != platform::GpuResult::Ok)
        *out = nullptr;
    return result;
}

platform::GpuResult GraphicsDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                                      platform::GpuBuffer** out)
{
    if (!out)
        return platform::GpuResult::InvalidCall;
    *out = nullptr;
    platform::GpuDevice* device = DeviceState().m_device;
    if (!device)
        return platform::GpuResult::InvalidCall;
    const platform::GpuResult result = device->CreateIndexBuffer(length, usage, format, PoolOfBuffer(usage), out);
    if (result != platform::GpuResult::Ok)
        *out = nullptr;
    return result;
}

platform::GpuResult GraphicsDevice::CreateVertexDeclaration(const platform::VertexElement* elements,
                                                            platform::GpuVertexDeclaration** out)
{
    if (!out)
        return platform::GpuResult::InvalidCall;
    *out = nullptr;
    GraphicsDeviceState& s = DeviceState();
    if (!s.m_device)
        return platform::GpuResult::InvalidCall;
    const platform::GpuResult result = s.m_device->CreateVertexDeclaration(elements, out);
    if (result != platform::GpuResult::Ok || !*out) {
        *out = nullptr;
        return result;
    }
    // Keeps the declaration on the held list, which ReleaseVertexDeclaration consults before it
    // touches a pointer.
    s.m_declarations.push_back(*out);
    return platform::GpuResult::Ok;
}

void GraphicsDevice::ReleaseVertexDeclaration(platform::GpuVertexDeclaration* declaration)
{
    // Only a declaration this device still holds: one made before a Shutdown is gone.
    std::vector<platform::GpuVertexDeclaration*>& held = DeviceState().m_declarations;
    const auto found = std::find(held.begin(), held.end(), declaration);
    if (!declaration || found == held.end())
        return;
    // Removed from the list before the release, so the list does not keep a pointer to a
    // declaration that may be gone.
    held.erase(found);
    declaration->Release();
}

platform::GpuResult GraphicsDevice::CreateVertexShader(const void* bytecode, uint32_t size, platform::GpuShader** out)
{
    if (!out)
        return platform::GpuResult::InvalidCall;
    *out = nullptr;
    platform::GpuDevice* device = DeviceState().m_device;
    if (!device)
        return platform::GpuResult::InvalidCall;
    const platform::GpuResult result = device->CreateVertexShader(bytecode, size, out);
    if (result != platform::GpuResult::Ok)
        *out = nullptr;
    return result;
}

platform::GpuResult GraphicsDevice::CreatePixelShader(const void* bytecode, uint32_t size, platform::GpuShader** out)
{
    if (!out)
        return platform::GpuResult::InvalidCall;
    *out = nullptr;
    platform::GpuDevice* device = DeviceState().m_device;
    if (!device)
        return platform::GpuResult::InvalidCall;
    const platform::GpuResult result = device->CreatePixelShader(bytecode, size, out);
    if (result != platform::GpuResult::Ok)
        *out = nullptr;
    return result;
}

// Without a device this answers InvalidCall, whereas the two counters below answer 0 and
// SetRehearsal answers false.
platform::GpuResult GraphicsDevice::PrepareShaderPair(platform::GpuShader* vertex, platform::GpuShader* pixel)
{
    platform::GpuDevice* device = DeviceState().m_device;
    return device ? device->PrepareShaderPair(vertex, pixel) : platform::GpuResult::InvalidCall;
}

uint32_t GraphicsDevice::GetLinkedProgramCount()
{
    platform::GpuDevice* device = DeviceState().m_device;
    return device ? device->GetLinkedProgramCount() : 0;
}

bool GraphicsDevice::SetRehearsal(bool on)
{
    platform::GpuDevice* device = DeviceState().m_device;
    return device != nullptr && device->SetRehearsal(on);
}

uint32_t GraphicsDevice::GetDrawStateCount()
{
    platform::GpuDevice* device = DeviceState().m_device;
    return device ? device->GetDrawStateCount() : 0;
}

// Vertex declarations must go through ReleaseVertexDeclaration instead, or the held list would
// keep a stale entry.
void GraphicsDevice::ReleaseResource(platform::GpuResource* resource)
{
    if (resource)
        resource->Release();
}

bool GraphicsDevice::UploadTextureData(platform::GpuResource* resource, const void* source, uint32_t size)
{
    if (!resource || !source)
        return false;
    // The reported type is what makes the casts below valid. Types not listed, such as bare
    // surfaces, are refused with false.
    switch (resource->GetType()) {
    case platform::GpuResourceType::Texture:
    case platform::GpuResourceType::CubeTexture:
        return UploadTexture(static_cast<platform::GpuTexture*>(resource), static_cast<const uint8_t*>(source), size);
    case platform::GpuResourceType::VertexBuffer:
    case platform::GpuResourceType::IndexBuffer:
        return UploadBuffer(static_cast<platform::GpuBuffer*>(resource), source, size);
    default:
        return false;
    }
}
