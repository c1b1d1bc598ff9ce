#pragma once

#include <cstdint>

// Streaming compression interface: set the output and input buffers, then call Process
// until it returns false. One-shot forms run a whole buffer at once.
class Codec {
public:
    virtual ~Codec() = default;

    // One-shot compression; the destination must hold size bytes. Returns the bytes produced.
    virtual uint32_t Compress(const void* source, uint32_t size, void* destination, int level) = 0;
    // One-shot decompression into at most capacity bytes. Returns the bytes produced.
    virtual uint32_t Decompress(void* destination, uint32_t capacity, const void* source, uint32_t size) = 0;
    // Start a streaming decompression; false when the codec is busy.
    virtual bool BeginDecompress() = 0;
    // End the decompression; returns the total bytes produced (0 when not decompressing).
    virtual uint64_t EndDecompress() = 0;
    // Start a streaming compression at level 1 to 4; false when the codec is busy.
    virtual bool BeginCompress(int level) = 0;
    // End the compression; returns the total bytes produced (0 when not compressing).
    virtual uint64_t EndCompress() = 0;
    virtual void SetOutput(void* buffer, uint32_t size) = 0;
    // Free bytes left in the output buffer.
    virtual uint32_t GetOutputAvailable() const = 0;
    // While compressing, a null buffer marks the end of the input.
    virtual void SetInput(const void* buffer, uint32_t size) = 0;
    // Input bytes not yet consumed.
    virtual uint32_t GetInputAvailable() const = 0;
    // One step of the current work. True while more can follow; false at the end of the data,
    // on an error or when idle. Each out value is optional.
    virtual bool Process(uint32_t* produced, uint32_t* consumed, uint64_t* totalProduced, uint64_t* totalConsumed) = 0;
};
