#pragma once

#include "platform/gpu/System.h"

#include <vector>

// One draw of a frame as the device sees it: an indexed draw of a box's 12 triangles, after
// the instance's world matrix in the first four vertex constants when it has one (a shadow
// caster's draw sets none).
struct DirectDraw
{
    const float* m_world = nullptr;
};

// The draws issued straight to the device in the order given, then the frame's end (the
// scene ended, Present, the next scene begun). Kept out of line, so the benchmark that calls
// it measures the calls themselves.
void IssueDirectDraws(platform::GpuDevice* device, const std::vector<DirectDraw>& draws);
