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
    DeviceLost,       // lost; cannot be reset yet
    DeviceNotReset,   // lost, and Reset may now be called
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
struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    uint32_t format = GPU_FORMAT_UNKNOWN;
};
static_assert(sizeof(DisplayMode) == 16);

struct MonitorRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// How a device presents: back-buffer size, full-screen refresh rate (0 in a window),
// windowed or full-screen, and the window it draws into.
struct PresentParameters {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    uint32_t backBufferFormat = GPU_FORMAT_UNKNOWN;
    uint32_t refreshRate = 0;
    bool windowed = true;
    WindowHandle window = kNoWindow;
};

// One entry of a vertex declaration's element table; the table ends with
// GPU_DECL_END (stream 0xFF, type GPU_DECLTYPE_UNUSED).
struct VertexElement {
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

} // namespace platform
