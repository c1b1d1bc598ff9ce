// Loads arbitrary bytes as a graphics asset on the headless device: the first byte picks the
// type ("Texture", "Shader", "SParams" or "Model"), the next four give the size of the CPU
// data, which follows, and the rest is the GPU data. Every resource a load makes is released
// by its unload.
#include "platform/gpu/headless/Gpu.h"
#include "render/GraphicsDevice.h"
#include "render/MaterialAsset.h"
#include "render/ModelAsset.h"
#include "render/Shader.h"
#include "render/TextureAsset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Routines
{
    void (*load)(const AssetData&);
    void (*unload)(const AssetData&);
};

constexpr Routines Types[] = {
    {&TextureAsset::Load, &TextureAsset::Unload},
    {&Shader::Load, &Shader::Unload},
    {&MaterialAsset::Load, &MaterialAsset::Unload},
    {&ModelAsset::Load, &ModelAsset::Unload},
};

platform::HeadlessGpuSystem& Gpu()
{
    static platform::HeadlessGpuSystem* system = [] {
        auto* made = new platform::HeadlessGpuSystem();
        GraphicsDevice::ResetForTests(made);
        GraphicsDevice::Init();
        if (!GraphicsDevice::CreateOrReset(DisplayModeRequest{640, 480, 60, 1}))
            std::abort();
        return made;
    }();
    return *system;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    platform::HeadlessGpuSystem& gpu = Gpu();
    const Routines& type = Types[data[0] % (sizeof(Types) / sizeof(Types[0]))];
    uint32_t cpuSize = 0;
    std::memcpy(&cpuSize, data + 1, sizeof(cpuSize));
    const size_t rest = size - 5;
    cpuSize = static_cast<uint32_t>(cpuSize <= rest ? cpuSize : rest);
    // Each part in a block of its own, so that a read past either is seen.
    std::vector<uint8_t> cpu(data + 5, data + 5 + cpuSize);
    std::vector<uint8_t> gpuBytes(data + 5 + cpuSize, data + size);
    AssetData asset;
    asset.m_cpu = cpu.empty() ? nullptr : cpu.data();
    asset.m_cpuSize = cpuSize;
    asset.m_gpu = gpuBytes.empty() ? nullptr : gpuBytes.data();
    asset.m_gpuSize = static_cast<uint32_t>(gpuBytes.size());
    const int textures = gpu.GetLiveTextureCount();
    const int buffers = gpu.GetLiveBufferCount();
    const int declarations = gpu.GetLiveDeclarationCount();
    const int shaders = gpu.GetLiveShaderCount();
    type.load(asset);
    type.unload(asset);
    if (gpu.GetLiveTextureCount() != textures || gpu.GetLiveBufferCount() != buffers ||
        gpu.GetLiveDeclarationCount() != declarations || gpu.GetLiveShaderCount() != shaders)
        std::abort();
    gpu.ClearCalls();
    return 0;
}
