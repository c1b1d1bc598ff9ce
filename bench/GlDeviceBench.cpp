/*
 * Times one synthetic frame drawn two ways: through the GPU device interface and by direct GL
 * calls. A single Scene, built on first use, owns the window, the device and the resources, and
 * both ways draw from the same GL objects. Two benchmarks time one way alone, and a third
 * alternates the two and compares them pair by pair. All three test the scene's ready flag first
 * and report an error instead of running when it is false. Frames are numbered from 0 in each run,
 * so both ways are given the same sequence of frames.
 */
#include "BenchClock.h"
#include "bench/gl/GlDirectFrame.h"
#include "bench/gl/GlFrameScene.h"
#include "platform/gpu/gl/Gpu.h"
#include "platform/gpu/gl/Resources.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

// A frame of 500 meshes and 2,000 particle quads through the OpenGL device, and the same
// frame as GL calls made straight (bench/gl/GlDirectFrame.cpp) on the same buffers, textures
// and shaders. Both run on the device's context; each frame ends with glFinish. Needs a
// display (bench/gl-device.sh runs it under Xvfb on Mesa's software rasteriser).
// BM_GlDeviceAgainstDirect times both in each iteration, taking turns at going first, in the
// calling thread's processor time; its counters are the run's medians.
namespace {

using namespace platform;
using namespace glbench;

constexpr uint32_t BlendSourceAlpha = 5;

// Holds everything the benchmarks draw with. It has no destructor and releases nothing, so the
// window, device and buffers last until the process ends. The constructor makes the window first,
// then the device on it, then loads the GL functions and calls Make.
struct Scene
{
    // Set only as the constructor's last step, so any early return leaves it false and the
    // pointers after the failed step null. Check it before using any other member.
    bool m_ready = false;
    SDL_Window* m_window = nullptr;
    GlGpuSystem* m_system = nullptr;
    GlGpuDevice* m_device = nullptr;
    GpuSurface* m_depth = nullptr;
    GpuVertexDeclaration* m_declaration = nullptr;
    GpuShader* m_vertexShader = nullptr;
    GpuShader* m_pixelShader = nullptr;
    GpuBuffer* m_meshVertices[MeshKinds] = {};
    GpuBuffer* m_meshIndices[MeshKinds] = {};
    GpuTexture* m_textures[MeshKinds] = {};
    GpuTexture* m_particleTexture = nullptr;
    GpuBuffer* m_particleVertices = nullptr;
    GpuBuffer* m_quadIndices = nullptr;
    GlApi m_gl;
    DirectFrame m_direct;

    // The constructor runs once, at the first call. A set-up that failed is not tried again, so
    // later benchmarks see the same false m_ready.
    static Scene& Get()
    {
        static Scene scene;
        return scene;
    }

    Scene()
    {
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return;
        // SDL can initialise with its "dummy" or "offscreen" driver on a machine with no display.
        // Those are turned away here, so that the benchmarks are skipped there.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)
            return;
        m_window = SDL_CreateWindow("GlDeviceBench", 0, 0, Size, Size, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window == nullptr)
            return;
        m_system = new GlGpuSystem();
        PresentParameters parameters;
        parameters.backBufferWidth = Size;
        parameters.backBufferHeight = Size;
        parameters.backBufferFormat = GPU_FORMAT_X8R8G8B8;
        parameters.window = SDL_GetWindowID(m_window);
        GpuDevice* device = nullptr;
        // As the game makes it: multithreaded.
        if (m_system->CreateDevice(0, GPU_CREATE_HARDWARE_VERTEXPROCESSING | GPU_CREATE_MULTITHREADED, parameters,
                                   &device) != GpuResult::Ok)
            return;
        m_device = static_cast<GlGpuDevice*>(device);
        const char* missing = nullptr;
        // The order matters: Make ends by handing m_gl to the direct side, so it must run only
        // after Load has succeeded.
        m_ready = m_gl.Load(missing) && Make();
    }

    bool Make()
    {
        GpuDevice& d = *m_device;
        // Must match the layout of Vertex: three position floats fill bytes 0 to 11, so the two
        // texture coordinates start at byte 12. The draws use sizeof(Vertex) as the stride.
        const VertexElement elements[] = {{0, 0, GPU_DECLTYPE_FLOAT3, 0, GPU_DECLUSAGE_POSITION, 0},
                                          {0, 12, GPU_DECLTYPE_FLOAT2, 0, GPU_DECLUSAGE_TEXCOORD, 0},
                                          GPU_DECL_END};
        if (d.CreateVertexDeclaration(elements, &m_declaration) != GpuResult::Ok ||
            d.CreateVertexShader(VertexShaderText, std::strlen(VertexShaderText), &m_vertexShader) != GpuResult::Ok ||
            d.CreatePixelShader(PixelShaderText, std::strlen(PixelShaderText), &m_pixelShader) != GpuResult::Ok ||
            d.CreateDepthStencilSurface(Size, Size, GPU_FORMAT_D24S8, 0, 0, true, &m_depth) != GpuResult::Ok)
            return false;
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        BoxMesh(vertices, indices);
        // The kinds share one box shape but get buffers of their own, so going from one kind to
        // the next is a real change of bindings. The tint is a multiple of 0x402010: kind 0 gets
        // 0xFF402010 and kind 1 gets 0xFF804020. The OR keeps alpha at FF.
        for (int i = 0; i < MeshKinds; ++i) {
            if (!Buffer(vertices.data(), vertices.size() * sizeof(Vertex), false, m_meshVertices[i]) ||
                !Buffer(indices.data(), indices.size() * 2, true, m_meshIndices[i]) ||
                !Texture(0xFF000000u | (0x402010u * static_cast<uint32_t>(i + 1)), m_textures[i]))
                return false;
        }
        const std::vector<uint16_t> quads = QuadIndices();
        if (!Buffer(quads.data(), quads.size() * 2, true, m_quadIndices) || !Texture(0x80FFFFFFu, m_particleTexture) ||
            d.CreateVertexBuffer(Particles * 4 * sizeof(Vertex), GPU_USAGE_DYNAMIC | GPU_USAGE_WRITEONLY,
                                 GPU_POOL_DEFAULT, &m_particleVertices) != GpuResult::Ok)
            return false;
        // The direct side gets the GL names of the device's own objects rather than copies. This
        // must come after all the resources above are made, and the casts hold because the device
        // is the OpenGL one.
        DirectNames names;
        for (int i = 0; i < MeshKinds; ++i) {
            names.meshVertices[i] = static_cast<GlBuffer*>(m_meshVertices[i])->GetName();
            names.meshIndices[i] = static_cast<GlBuffer*>(m_meshIndices[i])->GetName();
            names.textures[i] = static_cast<GlTexture*>(m_textures[i])->GetName();
        }
        names.particleTexture = static_cast<GlTexture*>(m_particleTexture)->GetName();
        names.particleVertices = static_cast<GlBuffer*>(m_particleVertices)->GetName();
        names.quadIndices = static_cast<GlBuffer*>(m_quadIndices)->GetName();
        return m_direct.Init(m_gl, names);
    }

    // Makes an index or vertex buffer of size bytes and fills it from data. The || below keeps
    // Lock from being reached when creation failed, as out may then not point to a buffer. Index
    // data must be 16-bit.
    bool Buffer(const void* data, size_t size, bool index, GpuBuffer*& out)
    {
        const auto length = static_cast<uint32_t>(size);
        const GpuResult made = index
            ? m_device->CreateIndexBuffer(length, 0, GPU_FORMAT_INDEX16, GPU_POOL_MANAGED, &out)
            : m_device->CreateVertexBuffer(length, 0, GPU_POOL_MANAGED, &out);
        void* bytes = nullptr;
        if (made != GpuResult::Ok || out->Lock(0, 0, &bytes, 0) != GpuResult::Ok)
            return false;
        std::memcpy(bytes, data, size);
        return out->Unlock() == GpuResult::Ok;
    }

    // Fills a 64 by 64 texture, with a single mip level, with a checkerboard of argb and opaque
    // white.
    bool Texture(uint32_t argb, GpuTexture*& out)
    {
        GpuLockedRect rect;
        if (m_device->CreateTexture(64, 64, 1, 0, GPU_FORMAT_A8R8G8B8, GPU_POOL_MANAGED, &out) != GpuResult::Ok ||
            out->LockRect(0, 0, rect) != GpuResult::Ok)
            return false;
        // Bit 3 of x ^ y flips every 8 texels, which makes squares of 8 by 8: (8, 0) gives 8 and
        // takes argb, (8, 8) gives 0 and takes white. The pitch is in bytes and may exceed a row's
        // 256, hence the division by 4 to step in texels.
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                static_cast<uint32_t*>(rect.bits)[y * rect.pitch / 4 + x] = ((x ^ y) & 8) ? argb : 0xFFFFFFFFu;
        return out->UnlockRect(0, 0) == GpuResult::Ok;
    }

    // Draws the opaque meshes first, then the blended particles over them. The frame number
    // reaches only the particle vertices; the mesh constants depend on the mesh index alone.
    void DeviceFrame(int frame)
    {
        GpuDevice& d = *m_device;
        d.SetDepthStencilSurface(m_depth);
        d.BeginScene();
        // Set again in each frame because the particle pass of the previous one left blending on
        // and depth writes off. They come before Clear, as OpenGL's own clear skips the depth
        // buffer while depth writes are off.
        d.SetRenderState(GPU_RS_ZENABLE, 1);
        d.SetRenderState(GPU_RS_ZFUNC, GPU_CMP_LESSEQUAL);
        d.SetRenderState(GPU_RS_ZWRITEENABLE, 1);
        d.SetRenderState(GPU_RS_ALPHABLENDENABLE, 0);
        d.Clear(0, nullptr, GPU_CLEAR_TARGET | GPU_CLEAR_ZBUFFER | GPU_CLEAR_STENCIL, 0xFF1A1A33u, 1.0f, 0);
        d.SetVertexDeclaration(m_declaration);
        d.SetVertexShader(m_vertexShader);
        d.SetPixelShader(m_pixelShader);
        d.SetSamplerState(0, GPU_SAMP_MINFILTER, GPU_TEXF_LINEAR);
        d.SetSamplerState(0, GPU_SAMP_MAGFILTER, GPU_TEXF_LINEAR);
        for (int i = 0; i < Meshes; ++i) {
            // Splits the meshes into equal runs of one kind and binds buffers and texture only at
            // the first mesh of a run. With 500 meshes and, say, 10 kinds, mesh 49 is kind 0 and
            // binds nothing, while mesh 50 is kind 1 and 1 * 500 / 10 = 50, so it binds. Meshes
            // must be a multiple of MeshKinds, or the starts of runs are missed.
            const int kind = i * MeshKinds / Meshes;
            if (i == kind * Meshes / MeshKinds) {
                d.SetStreamSource(0, m_meshVertices[kind], 0, sizeof(Vertex));
                d.SetIndices(m_meshIndices[kind]);
                d.SetTexture(0, m_textures[kind]);
            }
            float transform[16];
            float color[4];
            MeshConstants(i, transform, color);
            d.SetVertexShaderConstantF(0, transform, 4);
            d.SetPixelShaderConstantF(0, color, 1);
            // One box: 24 vertices (four for each of six faces) and 12 triangles. The numbers are
            // fixed here, so they must change together with BoxMesh.
            d.DrawIndexedPrimitive(GPU_PT_TRIANGLELIST, 0, 0, 24, 0, 12);
        }

        void* bytes = nullptr;
        // Discarding gives up the old contents, which lets the driver hand out fresh storage
        // instead of waiting for draws that still read the buffer. All the vertices drawn below
        // must therefore be written again in each frame.
        m_particleVertices->Lock(0, 0, &bytes, GPU_LOCK_DISCARD);
        ParticleVertices(frame, static_cast<Vertex*>(bytes));
        m_particleVertices->Unlock();
        d.SetStreamSource(0, m_particleVertices, 0, sizeof(Vertex));
        d.SetIndices(m_quadIndices);
        d.SetTexture(0, m_particleTexture);
        // Particles add their colour, scaled by alpha, to what is already there. The depth test
        // stays on, so meshes in front still hide them, but with depth writes off they do not hide
        // one another.
        d.SetRenderState(GPU_RS_ALPHABLENDENABLE, 1);
        d.SetRenderState(GPU_RS_SRCBLEND, BlendSourceAlpha);
        d.SetRenderState(GPU_RS_DESTBLEND, GPU_BLEND_ONE);
        d.SetRenderState(GPU_RS_ZWRITEENABLE, 0);
        const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float color[4] = {1.0f, 0.8f, 0.5f, 0.5f};
        d.SetVertexShaderConstantF(0, transform, 4);
        d.SetPixelShaderConstantF(0, color, 1);
        // The same indices serve all batches, with the base vertex moving on by four vertices a
        // particle: at 100 particles a batch, batch 3 would start at vertex 1200. Particles must
        // be a multiple of ParticlesPerBatch for all of them to be drawn.
        for (int batch = 0; batch < Particles / ParticlesPerBatch; ++batch)
            d.DrawIndexedPrimitive(GPU_PT_TRIANGLELIST, batch * ParticlesPerBatch * 4, 0, ParticlesPerBatch * 4, 0,
                                   ParticlesPerBatch * 2);
        d.EndScene();
        // Waits until GL has completed the commands, so that a frame's drawing is paid for within
        // its own timing and does not spill into the next.
        m_gl.glFinish();
    }
};

// Shared body of the two single-sided benchmarks; Direct picks the side at compile time.
template <bool Direct> void BM_GlFrame(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    if (!scene.m_ready) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    int frame = 0;
    // Five untimed frames first, so that first-use costs stay out of the measurement.
    for (int i = 0; i < 5; ++i)
        Direct ? scene.m_direct.Draw(frame++) : scene.DeviceFrame(frame++);
    for (auto _ : state) {
        if (Direct)
            scene.m_direct.Draw(frame++);
        else
            scene.DeviceFrame(frame++);
        benchmark::DoNotOptimize(frame);
    }
}

void BM_GlDeviceFrame(benchmark::State& state)
{
    BM_GlFrame<false>(state);
}
BENCHMARK(BM_GlDeviceFrame)->Unit(benchmark::kMicrosecond);

void BM_GlDirectFrame(benchmark::State& state)
{
    BM_GlFrame<true>(state);
}
BENCHMARK(BM_GlDirectFrame)->Unit(benchmark::kMicrosecond);

// Frames timed together per side and turn, so the clock's cost is small beside them.
constexpr int FramesPerTurn = 4;

// Index 0 of the pairs below is the device and index 1 the direct calls, whichever goes first.
void BM_GlDeviceAgainstDirect(benchmark::State& state)
{
    Scene& scene = Scene::Get();
    if (!scene.m_ready) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    int frame = 0;
    // Both sides warm up on the same frame number; only the second call advances it.
    for (int i = 0; i < 5; ++i) {
        scene.DeviceFrame(frame);
        scene.m_direct.Draw(frame++);
    }
    std::vector<double> ours, direct, ratios;
    std::vector<double> oursWall, directWall, wallRatios;
    bool directFirst = false;
    for (auto _ : state) {
        double seconds[2] = {};
        double wall[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            // With directFirst false, turn 0 gives 0 (device) and turn 1 gives 1 (direct); with it
            // true, the two swap.
            const int isDirect = (turn == 0) == directFirst ? 1 : 0;
            const double start = ThreadSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            // The frame counter stays put during both turns, so the second side draws the same
            // four frame numbers as the first. It moves on only after the pair.
            for (int i = 0; i < FramesPerTurn; ++i) {
                if (isDirect)
                    scene.m_direct.Draw(frame + i);
                else
                    scene.DeviceFrame(frame + i);
            }
            seconds[isDirect] = (ThreadSeconds() - start) / FramesPerTurn;
            wall[isDirect] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count() / FramesPerTurn;
        }
        frame += FramesPerTurn;
        benchmark::DoNotOptimize(frame);
        ours.push_back(seconds[0]);
        direct.push_back(seconds[1]);
        // The ratio is taken within each pair, and the median of these is reported, so a slow
        // spell that covers both turns largely cancels out. A direct time of zero records 0
        // instead of dividing by it.
        ratios.push_back(seconds[1] > 0.0 ? seconds[0] / seconds[1] : 0.0);
        oursWall.push_back(wall[0]);
        directWall.push_back(wall[1]);
        wallRatios.push_back(wall[1] > 0.0 ? wall[0] / wall[1] : 0.0);
        // Swapping the order each iteration keeps any gain or loss from going second from falling
        // on one side.
        directFirst = !directFirst;
    }
    // The goal is on the calling thread's processor time ("ratio"); the wall times add the
    // driver's own threads (the rasteriser's) and whatever else the machine runs.
    state.counters["device_us"] = Median(ours) * 1e6;
    state.counters["direct_us"] = Median(direct) * 1e6;
    state.counters["ratio"] = Median(ratios);
    state.counters["device_wall_us"] = Median(oursWall) * 1e6;
    state.counters["direct_wall_us"] = Median(directWall) * 1e6;
    state.counters["wall_ratio"] = Median(wallRatios);
}
// The time the library itself prints covers a whole iteration, that is eight frames, four a side.
// The counters hold the figures for a single frame.
BENCHMARK(BM_GlDeviceAgainstDirect)->Unit(benchmark::kMillisecond);

} // namespace
