#pragma once

#include "platform/window/Window.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// Results of graphics calls.
enum class GpuResult : uint32_t {
    Ok,
    // Not done yet (a query whose answer is still pending).
    False,
    InvalidCall,
    NotAvailable,
    DeviceLost, // lost; cannot be reset yet
    DeviceNotReset, // lost, and Reset may now be called
    NotFound,
    MoreData,
    DriverInternalError,
};

// Four-character code formats.
constexpr uint32_t GpuFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
        (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Surface formats by their device numbers.
enum GpuFormat : uint32_t {
    GPU_FORMAT_UNKNOWN = 0,
    GPU_FORMAT_R8G8B8 = 20,
    GPU_FORMAT_A8R8G8B8 = 21,
    GPU_FORMAT_X8R8G8B8 = 22,
    GPU_FORMAT_R5G6B5 = 23,
    GPU_FORMAT_X1R5G5B5 = 24,
    GPU_FORMAT_A1R5G5B5 = 25,
    GPU_FORMAT_A4R4G4B4 = 26,
    GPU_FORMAT_R3G3B2 = 27,
    GPU_FORMAT_A8 = 28,
    GPU_FORMAT_A8R3G3B2 = 29,
    GPU_FORMAT_X4R4G4B4 = 30,
    GPU_FORMAT_A2B10G10R10 = 31,
    GPU_FORMAT_A8B8G8R8 = 32,
    GPU_FORMAT_X8B8G8R8 = 33,
    GPU_FORMAT_G16R16 = 34,
    GPU_FORMAT_A2R10G10B10 = 35,
    GPU_FORMAT_A16B16G16R16 = 36,
    GPU_FORMAT_L8 = 50,
    GPU_FORMAT_A8L8 = 51,
    GPU_FORMAT_V8U8 = 60,
    GPU_FORMAT_Q8W8V8U8 = 63,
    GPU_FORMAT_D32 = 71,
    GPU_FORMAT_D24S8 = 75,
    GPU_FORMAT_D24X8 = 77,
    GPU_FORMAT_D16 = 80,
    GPU_FORMAT_L16 = 81,
    GPU_FORMAT_INDEX16 = 101,
    GPU_FORMAT_INDEX32 = 102,
    GPU_FORMAT_R16F = 111,
    GPU_FORMAT_G16R16F = 112,
    GPU_FORMAT_A16B16G16R16F = 113,
    GPU_FORMAT_R32F = 114,
    GPU_FORMAT_G32R32F = 115,
    GPU_FORMAT_A32B32G32R32F = 116,
};

constexpr uint32_t GPU_FORMAT_DXT1 = GpuFourCC('D', 'X', 'T', '1');
constexpr uint32_t GPU_FORMAT_DXT2 = GpuFourCC('D', 'X', 'T', '2');
constexpr uint32_t GPU_FORMAT_DXT3 = GpuFourCC('D', 'X', 'T', '3');
constexpr uint32_t GPU_FORMAT_DXT4 = GpuFourCC('D', 'X', 'T', '4');
constexpr uint32_t GPU_FORMAT_DXT5 = GpuFourCC('D', 'X', 'T', '5');
constexpr uint32_t GPU_FORMAT_YUY2 = GpuFourCC('Y', 'U', 'Y', '2');
constexpr uint32_t GPU_FORMAT_UYVY = GpuFourCC('U', 'Y', 'V', 'Y');
constexpr uint32_t GPU_FORMAT_R8G8_B8G8 = GpuFourCC('R', 'G', 'B', 'G');
constexpr uint32_t GPU_FORMAT_G8R8_G8B8 = GpuFourCC('G', 'R', 'G', 'B');
// Hardware formats found by CheckDeviceFormat: sampleable depth textures, the depth
// resolve, and a colour target that takes no memory.
constexpr uint32_t GPU_FORMAT_INTZ = GpuFourCC('I', 'N', 'T', 'Z');
constexpr uint32_t GPU_FORMAT_DF24 = GpuFourCC('D', 'F', '2', '4');
constexpr uint32_t GPU_FORMAT_RAWZ = GpuFourCC('R', 'A', 'W', 'Z');
constexpr uint32_t GPU_FORMAT_RESZ = GpuFourCC('R', 'E', 'S', 'Z');
constexpr uint32_t GPU_FORMAT_NULL = GpuFourCC('N', 'U', 'L', 'L');

// True for the formats a depth-stencil surface or depth texture can have.
constexpr bool GpuIsDepthFormat(uint32_t format)
{
    return format == GPU_FORMAT_D16 || format == GPU_FORMAT_D24S8 || format == GPU_FORMAT_D24X8 ||
        format == GPU_FORMAT_D32 || format == GPU_FORMAT_INTZ || format == GPU_FORMAT_DF24 || format == GPU_FORMAT_RAWZ;
}

// A display mode as the adapter lists it.
struct DisplayMode
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    uint32_t format = GPU_FORMAT_UNKNOWN;
};
static_assert(sizeof(DisplayMode) == 16);

struct MonitorRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Identifies a monitor; 0 is none.
using MonitorHandle = uint32_t;

enum GpuDeviceType : uint32_t { GPU_DEVTYPE_HAL = 1 };

// Device creation flags.
enum GpuCreateFlags : uint32_t {
    GPU_CREATE_MULTITHREADED = 0x4,
    GPU_CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
};

enum GpuSwapEffect : uint32_t { GPU_SWAPEFFECT_DISCARD = 1 };

// How a device presents: back-buffer size, format and count, multisampling, full-screen
// refresh rate (0 in a window), windowed or full-screen, and the window it draws into.
struct PresentParameters
{
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    uint32_t backBufferFormat = GPU_FORMAT_UNKNOWN;
    uint32_t backBufferCount = 0;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t swapEffect = GPU_SWAPEFFECT_DISCARD;
    WindowHandle window = kNoWindow;
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    uint32_t autoDepthStencilFormat = GPU_FORMAT_UNKNOWN;
    uint32_t flags = 0;
    uint32_t refreshRate = 0;
    uint32_t presentationInterval = 0;
};

// One entry of a vertex declaration's element table; the table ends with
// GPU_DECL_END (stream 0xFF, type GPU_DECLTYPE_UNUSED).
struct VertexElement
{
    uint16_t stream;
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};
static_assert(sizeof(VertexElement) == 8);
static_assert(offsetof(VertexElement, type) == 4 && offsetof(VertexElement, usageIndex) == 7);

enum GpuDeclType : uint8_t {
    GPU_DECLTYPE_FLOAT1 = 0,
    GPU_DECLTYPE_FLOAT2 = 1,
    GPU_DECLTYPE_FLOAT3 = 2,
    GPU_DECLTYPE_FLOAT4 = 3,
    GPU_DECLTYPE_COLOR = 4,
    GPU_DECLTYPE_UBYTE4 = 5,
    GPU_DECLTYPE_SHORT2 = 6,
    GPU_DECLTYPE_SHORT4 = 7,
    GPU_DECLTYPE_UBYTE4N = 8,
    GPU_DECLTYPE_SHORT2N = 9,
    GPU_DECLTYPE_SHORT4N = 10,
    GPU_DECLTYPE_USHORT2N = 11,
    GPU_DECLTYPE_USHORT4N = 12,
    GPU_DECLTYPE_UDEC3 = 13,
    GPU_DECLTYPE_DEC3N = 14,
    GPU_DECLTYPE_FLOAT16_2 = 15,
    GPU_DECLTYPE_FLOAT16_4 = 16,
    GPU_DECLTYPE_UNUSED = 17,
};

enum GpuDeclMethod : uint8_t {
    GPU_DECLMETHOD_DEFAULT = 0,
    GPU_DECLMETHOD_LOOKUP = 5,
    GPU_DECLMETHOD_LOOKUPPRESAMPLED = 6,
};

enum GpuDeclUsage : uint8_t {
    GPU_DECLUSAGE_POSITION = 0,
    GPU_DECLUSAGE_BLENDWEIGHT = 1,
    GPU_DECLUSAGE_BLENDINDICES = 2,
    GPU_DECLUSAGE_NORMAL = 3,
    GPU_DECLUSAGE_PSIZE = 4,
    GPU_DECLUSAGE_TEXCOORD = 5,
    GPU_DECLUSAGE_TANGENT = 6,
    GPU_DECLUSAGE_BINORMAL = 7,
    GPU_DECLUSAGE_TESSFACTOR = 8,
    GPU_DECLUSAGE_POSITIONT = 9,
    GPU_DECLUSAGE_COLOR = 10,
    GPU_DECLUSAGE_FOG = 11,
    GPU_DECLUSAGE_DEPTH = 12,
    GPU_DECLUSAGE_SAMPLE = 13,
};

constexpr VertexElement GPU_DECL_END = {0xFF, 0, GPU_DECLTYPE_UNUSED, 0, 0, 0};

// Longest element table, end marker included; longer tables are refused.
constexpr size_t kMaxVertexElements = 65;

// Resource kinds by their device numbers.
enum class GpuResourceType : uint32_t {
    Surface = 1,
    Volume = 2,
    Texture = 3,
    VolumeTexture = 4,
    CubeTexture = 5,
    VertexBuffer = 6,
    IndexBuffer = 7,
};

// Where a resource lives: DEFAULT resources are lost with the device (they must all be
// released before a reset), MANAGED ones are kept in system memory and survive a reset.
enum GpuPool : uint32_t {
    GPU_POOL_DEFAULT = 0,
    GPU_POOL_MANAGED = 1,
    GPU_POOL_SYSTEMMEM = 2,
};

enum GpuUsage : uint32_t {
    GPU_USAGE_RENDERTARGET = 0x1,
    GPU_USAGE_DEPTHSTENCIL = 0x2,
    GPU_USAGE_WRITEONLY = 0x8,
    GPU_USAGE_DYNAMIC = 0x200,
    GPU_USAGE_AUTOGENMIPMAP = 0x400,
};

// Buffer and texture lock flags. A texture lock without READONLY or NO_DIRTY_UPDATE marks
// the whole texture dirty for UpdateTexture.
enum GpuLockFlags : uint32_t {
    GPU_LOCK_READONLY = 0x10,
    GPU_LOCK_NO_DIRTY_UPDATE = 0x8000,
    GPU_LOCK_NOOVERWRITE = 0x1000,
    GPU_LOCK_DISCARD = 0x2000,
};

enum GpuPrimitiveType : uint32_t {
    GPU_PT_POINTLIST = 1,
    GPU_PT_LINELIST = 2,
    GPU_PT_LINESTRIP = 3,
    GPU_PT_TRIANGLELIST = 4,
    GPU_PT_TRIANGLESTRIP = 5,
    GPU_PT_TRIANGLEFAN = 6,
};

// The render states the engine sets by number, and their values.
enum GpuRenderState : uint32_t {
    GPU_RS_ZENABLE = 7,
    GPU_RS_FILLMODE = 8,
    GPU_RS_ZWRITEENABLE = 14,
    GPU_RS_ALPHATESTENABLE = 15,
    GPU_RS_SRCBLEND = 19,
    GPU_RS_DESTBLEND = 20,
    GPU_RS_CULLMODE = 22,
    GPU_RS_ZFUNC = 23,
    GPU_RS_ALPHAREF = 24,
    GPU_RS_ALPHAFUNC = 25,
    GPU_RS_ALPHABLENDENABLE = 27,
    GPU_RS_STENCILENABLE = 52,
    GPU_RS_STENCILPASS = 55,
    GPU_RS_STENCILFUNC = 56,
    GPU_RS_STENCILMASK = 58,
    GPU_RS_STENCILWRITEMASK = 59,
    GPU_RS_MULTISAMPLEANTIALIAS = 161,
    GPU_RS_COLORWRITEENABLE = 168,
    GPU_RS_BLENDOP = 171,
    GPU_RS_SCISSORTESTENABLE = 174,
    GPU_RS_SRGBWRITEENABLE = 194,
};

enum GpuStateValue : uint32_t {
    GPU_FILL_WIREFRAME = 2,
    GPU_FILL_SOLID = 3,
    GPU_CULL_NONE = 1,
    GPU_CULL_CCW = 3,
    GPU_CMP_LESSEQUAL = 4,
    GPU_CMP_GREATER = 5,
    GPU_CMP_ALWAYS = 8,
    GPU_BLEND_ZERO = 1,
    GPU_BLEND_ONE = 2,
    GPU_BLEND_INVSRCALPHA = 6,
    GPU_BLENDOP_ADD = 1,
    GPU_STENCILOP_REPLACE = 3,
};

enum GpuSamplerState : uint32_t {
    GPU_SAMP_ADDRESSU = 1,
    GPU_SAMP_ADDRESSV = 2,
    GPU_SAMP_ADDRESSW = 3,
    GPU_SAMP_MAGFILTER = 5,
    GPU_SAMP_MINFILTER = 6,
    GPU_SAMP_MIPFILTER = 7,
    GPU_SAMP_MAXANISOTROPY = 10,
    GPU_SAMP_SRGBTEXTURE = 11,
};

enum GpuTextureAddress : uint32_t {
    GPU_TADDRESS_WRAP = 1,
    GPU_TADDRESS_CLAMP = 3,
};

enum GpuTextureFilter : uint32_t {
    GPU_TEXF_NONE = 0,
    GPU_TEXF_POINT = 1,
    GPU_TEXF_LINEAR = 2,
    GPU_TEXF_ANISOTROPIC = 3,
};

enum GpuClearFlags : uint32_t {
    GPU_CLEAR_TARGET = 0x1,
    GPU_CLEAR_ZBUFFER = 0x2,
    GPU_CLEAR_STENCIL = 0x4,
};

enum GpuQueryType : uint32_t { GPU_QUERYTYPE_EVENT = 8 };
enum GpuIssueFlags : uint32_t { GPU_ISSUE_END = 0x1 };
enum GpuGetDataFlags : uint32_t { GPU_GETDATA_FLUSH = 0x1 };

// Highest multisample type (types run from 0, none, to 16).
constexpr uint32_t GpuMaxMultisampleType = 16;

// A rectangle in pixels, right and bottom exclusive.
struct GpuRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct GpuViewport
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

// What a surface or a texture level is.
struct GpuSurfaceDesc
{
    uint32_t format = GPU_FORMAT_UNKNOWN;
    GpuResourceType type = GpuResourceType::Surface;
    uint32_t usage = 0;
    uint32_t pool = GPU_POOL_DEFAULT;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The description of a plain surface of the default pool.
inline GpuSurfaceDesc MakeSurfaceDesc(uint32_t format, uint32_t usage, uint32_t width, uint32_t height,
                                      uint32_t multiSampleType = 0, uint32_t multiSampleQuality = 0)
{
    GpuSurfaceDesc desc;
    desc.format = format;
    desc.usage = usage;
    desc.multiSampleType = multiSampleType;
    desc.multiSampleQuality = multiSampleQuality;
    desc.width = width;
    desc.height = height;
    return desc;
}

// Names a block of private data kept with a resource.
struct GpuGuid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    bool operator==(const GpuGuid& other) const
    {
        if (data1 != other.data1 || data2 != other.data2 || data3 != other.data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (data4[i] != other.data4[i])
                return false;
        return true;
    }
};
static_assert(sizeof(GpuGuid) == 16);

// How one texture level of a format is laid out in memory: bytes per row (of pixels, or
// of blocks for formats stored in blocks) and the number of rows.
struct GpuSurfaceLayout
{
    uint32_t pitch = 0;
    uint32_t rows = 0;
};

// The storage unit of a texture format: bytes per block of blockWidth x blockHeight
// pixels (1 x 1 for plain pixel formats).
struct GpuFormatBlock
{
    uint32_t bytes = 0;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
};

// The block of a format textures can hold in memory; false for the others.
inline bool GpuFormatBlockOf(uint32_t format, GpuFormatBlock& block)
{
    switch (format) {
    case GPU_FORMAT_R3G3B2:
    case GPU_FORMAT_A8:
    case GPU_FORMAT_L8:
        block = {1, 1, 1};
        return true;
    case GPU_FORMAT_R5G6B5:
    case GPU_FORMAT_X1R5G5B5:
    case GPU_FORMAT_A1R5G5B5:
    case GPU_FORMAT_A4R4G4B4:
    case GPU_FORMAT_A8R3G3B2:
    case GPU_FORMAT_X4R4G4B4:
    case GPU_FORMAT_A8L8:
    case GPU_FORMAT_V8U8:
    case GPU_FORMAT_L16:
    case GPU_FORMAT_R16F:
        block = {2, 1, 1};
        return true;
    case GPU_FORMAT_R8G8B8:
        block = {3, 1, 1};
        return true;
    case GPU_FORMAT_A8R8G8B8:
    case GPU_FORMAT_X8R8G8B8:
    case GPU_FORMAT_A2B10G10R10:
    case GPU_FORMAT_A8B8G8R8:
    case GPU_FORMAT_X8B8G8R8:
    case GPU_FORMAT_G16R16:
    case GPU_FORMAT_A2R10G10B10:
    case GPU_FORMAT_Q8W8V8U8:
    case GPU_FORMAT_G16R16F:
    case GPU_FORMAT_R32F:
        block = {4, 1, 1};
        return true;
    case GPU_FORMAT_A16B16G16R16:
    case GPU_FORMAT_A16B16G16R16F:
    case GPU_FORMAT_G32R32F:
        block = {8, 1, 1};
        return true;
    case GPU_FORMAT_A32B32G32R32F:
        block = {16, 1, 1};
        return true;
    default:
        break;
    }
    if (format == GPU_FORMAT_DXT1) {
        block = {8, 4, 4};
        return true;
    }
    if (format == GPU_FORMAT_DXT2 || format == GPU_FORMAT_DXT3 || format == GPU_FORMAT_DXT4 ||
        format == GPU_FORMAT_DXT5) {
        block = {16, 4, 4};
        return true;
    }
    if (format == GPU_FORMAT_YUY2 || format == GPU_FORMAT_UYVY || format == GPU_FORMAT_R8G8_B8G8 ||
        format == GPU_FORMAT_G8R8_G8B8) {
        block = {4, 2, 1};
        return true;
    }
    return false;
}

// The layout of a level of the given size (pixels of that level, at least 1 x 1); false
// for a format textures cannot hold in memory.
inline bool GpuLevelLayout(uint32_t format, uint32_t width, uint32_t height, GpuSurfaceLayout& layout)
{
    GpuFormatBlock block;
    if (!GpuFormatBlockOf(format, block))
        return false;
    width = width == 0 ? 1 : width;
    height = height == 0 ? 1 : height;
    layout.pitch = ((width + block.blockWidth - 1) / block.blockWidth) * block.bytes;
    layout.rows = (height + block.blockHeight - 1) / block.blockHeight;
    return true;
}

// Pixel size of a mip level: the level-0 size halved per level, never below 1.
inline uint32_t GpuLevelSize(uint32_t size, uint32_t level)
{
    const uint32_t shifted = level >= 32 ? 0 : size >> level;
    return shifted == 0 ? 1 : shifted;
}

// Levels of a full mip chain down to 1 x 1.
inline uint32_t GpuFullMipCount(uint32_t width, uint32_t height)
{
    uint32_t largest = width > height ? width : height;
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// Bytes of every level of every face, faces one after another, each with its levels
// from the largest; 0 for a format textures cannot hold in memory.
inline uint64_t GpuTextureDataSize(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces)
{
    uint64_t perFace = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        GpuSurfaceLayout layout;
        if (!GpuLevelLayout(format, GpuLevelSize(width, level), GpuLevelSize(height, level), layout))
            return 0;
        perFace += static_cast<uint64_t>(layout.pitch) * layout.rows;
    }
    return perFace * faces;
}

} // namespace platform
