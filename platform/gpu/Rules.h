#pragma once

#include "platform/gpu/Types.h"

#include <cstdint>
#include <vector>

namespace platform {

// Rules every device of the interface applies the same way.

// A full-screen device needs a size; a windowed one takes its window's when given 0.
bool GpuParametersUsable(const PresentParameters& parameters);
bool GpuIsIndexFormat(uint32_t format);
// Colour formats a texture or render target can have: those with a memory layout.
bool GpuIsColorFormat(uint32_t format);
// Vertices or indices a draw of that many primitives reads; 0 for an unknown type.
uint64_t GpuVerticesOfPrimitives(uint32_t type, uint64_t primitives);
// count registers from start fit a file of available ones, with data unless count is 0.
bool GpuRegistersFit(uint32_t start, uint32_t count, uint32_t available, const void* data);
// The state a device starts with (and returns to at a reset); 0 for states not listed.
uint32_t GpuDefaultRenderState(uint32_t state);
uint32_t GpuDefaultSamplerState(uint32_t state);
// Common 4:3, 5:4 and 16:9 modes at 60 Hz in X8R8G8B8, smallest first.
std::vector<DisplayMode> GpuCommonModes();

} // namespace platform
