/*
 * Issues the listed draws as 12-triangle boxes, then ends, presents and reopens the scene.
 */
#include "bench/render/DirectDraws.h"

#include "platform/gpu/Types.h"

void IssueDirectDraws(platform::GpuDevice* device, const std::vector<DirectDraw>& draws)
{
    for (const DirectDraw& draw : draws) {
        // Without a matrix, the registers keep their previous values.
        if (draw.m_world != nullptr)
            device->SetVertexShaderConstantF(0, draw.m_world, 4);
        device->DrawIndexedPrimitive(platform::GPU_PT_TRIANGLELIST, 0, 0, 24, 0, 12);
    }
    device->EndScene();
    device->Present();
    device->BeginScene();
}
