#pragma once

#include "platform/GpuSystem.h"

#include <cstdint>

// The device layer over the platform's graphics system: the adapter's modes, the one
// device with its lost and restored states, presenting, the declarations it made, and the
// wrappers every draw of the renderer and the graphics assets goes through. One per
// process: its state is module-level and its calls are plain functions.
class GraphicsDevice {
public:
    GraphicsDevice() = delete;

    // The texture flag of an sRGB texture, kept in its user flags.
    static constexpr uint32_t SrgbTextureFlag = 0x1;
    // The format bit that asks for an sRGB texture.
    static constexpr uint32_t SrgbFormatBit = 0x80000000u;
    // Primitives that indexCount indices make for the type; 0 when none.
    static uint32_t PrimitiveCount(uint32_t type, uint32_t indexCount);

    // Makes the graphics system (unless tests gave one) and reads the adapter's display
    // modes; none when no system could be made (the device creation then fails).
    static void Init();
    // The adapter's mode list (16-byte records) and its length.
    static const platform::DisplayMode* GetDisplayModes(int32_t& count);
    // The graphics system and the adapter the device runs on; null before Init or when no
    // system could be made.
    static platform::GpuSystem* GetDirect3D();
    static uint32_t GetAdapterIndex();
    // The device, or null while none was made.
    static platform::GpuDevice* GetDevice();

    // Makes the device at that size (or resets the one there is); a refresh rate of 0 or
    // less takes the adapter's own. False when no device could be made.
    static bool CreateDevice(uint32_t width, uint32_t height, int32_t refreshRate);
    // Brings a lost or not-ready device back; false while it cannot be reset yet.
    static bool Restore();
    // Shows the back buffer; a lost device becomes not ready.
    static void Present();
    static bool IsReady();
    // Clears the device-ready flag so the next frame restores the device first.
    static void MarkNotReady();
    // The full-screen option flag.
    static bool IsFullscreen();
    static void SetFullscreen(bool fullscreen);
    // The back buffer's size in pixels and its aspect ratio (width / height); 0 without a
    // device.
    static uint32_t GetBackBufferWidth();
    static uint32_t GetBackBufferHeight();
    static float GetAspectRatio();
    // Releases the declarations it made, the device and the graphics system it made.
    static void Shutdown();

    // Device objects. CreateTexture (width, height, levels, usage, format), CreateCubeTexture
    // (edge, levels, usage, format), CreateVertexBuffer (length, usage), CreateIndexBuffer
    // (length, usage, index format), the shaders (bytecode, size). Each is false, with *out
    // null, without a device or when the device refuses. Pool MANAGED, or DEFAULT when the
    // usage has the dynamic bit; a texture format's SrgbFormatBit marks an sRGB texture,
    // kept with it for SetTexture. Textures, buffers and shaders are released by their
    // owners.
    static bool CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                              platform::GpuTexture** out);
    static bool CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                  platform::GpuTexture** out);
    static bool CreateVertexBuffer(uint32_t length, uint32_t usage, platform::GpuBuffer** out);
    static bool CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, platform::GpuBuffer** out);
    static bool CreateVertexShader(const void* bytecode, uint32_t size, platform::GpuShader** out);
    static bool CreatePixelShader(const void* bytecode, uint32_t size, platform::GpuShader** out);
    // A declaration from an element table ending with GPU_DECL_END; false (and *out null)
    // on failure. Shutdown releases the declarations still held.
    static bool CreateVertexDeclaration(const platform::VertexElement* elements, platform::GpuVertexDeclaration** out);
    // Releases a declaration of CreateVertexDeclaration before Shutdown would; nothing for
    // one the device no longer holds (Shutdown released it).
    static void ReleaseVertexDeclaration(platform::GpuVertexDeclaration* declaration);
    // Copies the source into every level (faces one after another, each with its levels
    // from the largest) of a 2D or cube texture at its format's pitch, or into the whole of
    // a vertex or index buffer. False, with nothing copied, when the source holds fewer
    // bytes than that or the resource is of another kind.
    static bool UploadTextureData(platform::GpuResource* resource, const void* source, uint32_t size);

    // Pipeline state and drawing, forwarded to the device calls of the same names; nothing
    // happens without a device. SetTexture also sets the stage's sRGB-read state from the
    // texture's sRGB flag.
    static void SetTexture(uint32_t stage, platform::GpuTexture* texture);
    static void SetVertexDeclaration(platform::GpuVertexDeclaration* declaration);
    static void SetStreamSource(uint32_t stream, platform::GpuBuffer* buffer, uint32_t offset, uint32_t stride);
    static void SetIndices(platform::GpuBuffer* buffer);
    static void SetVertexShader(platform::GpuShader* shader);
    static void SetPixelShader(platform::GpuShader* shader);
    static void SetRenderState(uint32_t state, uint32_t value);
    static void SetSamplerState(uint32_t stage, uint32_t state, uint32_t value);
    // (start register, data, register count): four floats per float register, one 32-bit
    // flag per Boolean register.
    static void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count);
    static void SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count);
    static void SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count);
    // (primitive type, base vertex, minimum index, vertex count, start index, index count):
    // the primitive count follows from the index count and the type; nothing is drawn when
    // the indices make no whole primitive.
    static void DrawIndexed(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                            uint32_t startIndex, uint32_t indexCount);

    // Tests only: shuts the layer down and starts it afresh on the given system (kept by
    // the caller) or, when null, on one Init makes.
    static void ResetForTests(platform::GpuSystem* system = nullptr);
};
