#include "platform/gpu/Rules.h"

namespace platform {

// A full-screen device needs a size; a windowed one takes its window's when given 0.
bool GpuParametersUsable(const PresentParameters& parameters)
{
    if (parameters.windowed)
        return parameters.window != kNoWindow || (parameters.backBufferWidth != 0 && parameters.backBufferHeight != 0);
    return parameters.backBufferWidth != 0 && parameters.backBufferHeight != 0;
}

bool GpuIsIndexFormat(uint32_t format)
{
    return format == GPU_FORMAT_INDEX16 || format == GPU_FORMAT_INDEX32;
}

// Vertices or indices a draw of that many primitives reads; 0 for an unknown type.
uint64_t GpuVerticesOfPrimitives(uint32_t type, uint64_t primitives)
{
    switch (type) {
    case GPU_PT_POINTLIST:
        return primitives;
    case GPU_PT_LINELIST:
        return primitives * 2;
    case GPU_PT_LINESTRIP:
        return primitives + 1;
    case GPU_PT_TRIANGLELIST:
        return primitives * 3;
    case GPU_PT_TRIANGLESTRIP:
    case GPU_PT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}

bool GpuRegistersFit(uint32_t start, uint32_t count, uint32_t available, const void* data)
{
    return (data != nullptr || count == 0) && static_cast<uint64_t>(start) + count <= available;
}

// The state a device starts with (and returns to at a reset); 0 for states not listed.
uint32_t GpuDefaultRenderState(uint32_t state)
{
    switch (state) {
    case GPU_RS_FILLMODE:
        return GPU_FILL_SOLID;
    case GPU_RS_ZWRITEENABLE:
        return 1;
    case GPU_RS_SRCBLEND:
        return GPU_BLEND_ONE;
    case GPU_RS_DESTBLEND:
        return GPU_BLEND_ZERO;
    case GPU_RS_CULLMODE:
        return GPU_CULL_CCW;
    case GPU_RS_ZFUNC:
        return GPU_CMP_LESSEQUAL;
    case GPU_RS_ALPHAFUNC:
        return GPU_CMP_ALWAYS;
    case GPU_RS_MULTISAMPLEANTIALIAS:
        return 1;
    case GPU_RS_COLORWRITEENABLE:
        return 0xF;
    case GPU_RS_BLENDOP:
        return GPU_BLENDOP_ADD;
    default:
        return 0;
    }
}

uint32_t GpuDefaultSamplerState(uint32_t state)
{
    switch (state) {
    case GPU_SAMP_ADDRESSU:
    case GPU_SAMP_ADDRESSV:
    case GPU_SAMP_ADDRESSW:
        return GPU_TADDRESS_WRAP;
    case GPU_SAMP_MAGFILTER:
    case GPU_SAMP_MINFILTER:
        return GPU_TEXF_POINT;
    case GPU_SAMP_MAXANISOTROPY:
        return 1;
    default:
        return 0;
    }
}

// Colour formats a texture or render target can have: those with a memory layout.
bool GpuIsColorFormat(uint32_t format)
{
    GpuFormatBlock block;
    return GpuFormatBlockOf(format, block);
}

std::vector<DisplayMode> GpuCommonModes()
{
    const uint32_t sizes[][2] = {{640, 480},   {800, 600},  {1024, 768}, {1280, 720},
                                 {1280, 1024}, {1366, 768}, {1600, 900}, {1920, 1080}};
    std::vector<DisplayMode> modes;
    for (const auto& size : sizes)
        modes.push_back(DisplayMode{size[0], size[1], 60, GPU_FORMAT_X8R8G8B8});
    return modes;
}

} // namespace platform
