#pragma once

#include "platform/Window.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// Results of graphics calls.
enum class GpuResult : uint32_t {
    Ok,
    InvalidCall,
    NotAvailable,
    DeviceLost, // lost; cannot be reset yet
    DeviceNotReset, // lost, and Reset may now be called
};

// Surface formats by their device numbers.
enum GpuFormat : uint32_t {
    GPU_FORMAT_UNKNOWN = 0,
    GPU_FORMAT_A8R8G8B8 = 21,
    GPU_FORMAT_X8R8G8B8 = 22,
    GPU_FORMAT_R5G6B5 = 23,
    GPU_FORMAT_INDEX16 = 101,
    GPU_FORMAT_INDEX32 = 102,
};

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

// How a device presents: back-buffer size, full-screen refresh rate (0 in a window),
// windowed or full-screen, and the window it draws into.
struct PresentParameters
{
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    uint32_t backBufferFormat = GPU_FORMAT_UNKNOWN;
    uint32_t refreshRate = 0;
    bool windowed = true;
    WindowHandle window = kNoWindow;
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

// Where a resource lives: DEFAULT resources are lost with the device, MANAGED ones are
// kept in system memory and survive a reset.
enum GpuPool : uint32_t {
    GPU_POOL_DEFAULT = 0,
    GPU_POOL_MANAGED = 1,
    GPU_POOL_SYSTEMMEM = 2,
};

enum GpuUsage : uint32_t {
    GPU_USAGE_WRITEONLY = 0x8,
    GPU_USAGE_DYNAMIC = 0x200,
};

enum GpuPrimitiveType : uint32_t {
    GPU_PT_POINTLIST = 1,
    GPU_PT_LINELIST = 2,
    GPU_PT_LINESTRIP = 3,
    GPU_PT_TRIANGLELIST = 4,
    GPU_PT_TRIANGLESTRIP = 5,
    GPU_PT_TRIANGLEFAN = 6,
};

// The render and sampler states the engine sets by number.
enum GpuRenderState : uint32_t {
    GPU_RS_ALPHATESTENABLE = 15,
};

enum GpuSamplerState : uint32_t {
    GPU_SAMP_ADDRESSU = 1,
    GPU_SAMP_ADDRESSV = 2,
    GPU_SAMP_SRGBTEXTURE = 11,
};

// Four-character code formats (block-compressed).
constexpr uint32_t GpuFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
        (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}
constexpr uint32_t GPU_FORMAT_DXT1 = GpuFourCC('D', 'X', 'T', '1');
constexpr uint32_t GPU_FORMAT_DXT3 = GpuFourCC('D', 'X', 'T', '3');
constexpr uint32_t GPU_FORMAT_DXT5 = GpuFourCC('D', 'X', 'T', '5');

// How one texture level of a format is laid out in memory: bytes per row (of pixels, or
// of 4 x 4 blocks for block-compressed formats) and the number of rows.
struct GpuSurfaceLayout
{
    uint32_t pitch = 0;
    uint32_t rows = 0;
};

// Bytes per pixel of an uncompressed texture format, or per 4 x 4 block of a compressed
// one (then blockCompressed is true); 0 for a format textures cannot have.
inline uint32_t GpuFormatUnitBytes(uint32_t format, bool& blockCompressed)
{
    blockCompressed = false;
    switch (format) {
    case 28:
    case 50: // A8, L8
        return 1;
    case 23:
    case 24:
    case 25:
    case 26:
    case 51: // R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, A8L8
    case 60:
    case 81:
    case 111: // V8U8, L16, R16F
        return 2;
    case 20: // R8G8B8
        return 3;
    case 21:
    case 22:
    case 31:
    case 32:
    case 33: // A8R8G8B8, X8R8G8B8, A2B10G10R10, A8B8G8R8, X8B8G8R8
    case 34:
    case 35:
    case 63:
    case 112:
    case 114: // G16R16, A2R10G10B10, Q8W8V8U8, G16R16F, R32F
        return 4;
    case 36:
    case 113:
    case 115: // A16B16G16R16, A16B16G16R16F, G32R32F
        return 8;
    case 116: // A32B32G32R32F
        return 16;
    default:
        break;
    }
    if (format == GPU_FORMAT_DXT1) {
        blockCompressed = true;
        return 8;
    }
    if (format == GpuFourCC('D', 'X', 'T', '2') || format == GPU_FORMAT_DXT3 ||
        format == GpuFourCC('D', 'X', 'T', '4') || format == GPU_FORMAT_DXT5) {
        blockCompressed = true;
        return 16;
    }
    return 0;
}

// The layout of a level of the given size (pixels of that level, at least 1 x 1); false
// for a format textures cannot have.
inline bool GpuLevelLayout(uint32_t format, uint32_t width, uint32_t height, GpuSurfaceLayout& layout)
{
    bool blocks = false;
    const uint32_t unit = GpuFormatUnitBytes(format, blocks);
    if (unit == 0)
        return false;
    width = width == 0 ? 1 : width;
    height = height == 0 ? 1 : height;
    layout.pitch = blocks ? ((width + 3) / 4) * unit : width * unit;
    layout.rows = blocks ? (height + 3) / 4 : height;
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
// from the largest; 0 for a format textures cannot have.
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
