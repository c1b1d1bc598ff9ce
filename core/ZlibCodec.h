#pragma once

#include "core/Codec.h"

#include <zlib.h>

// Codec for zlib-format data (header and checksum). ZlibCodecB is the raw deflate form.
class ZlibCodec : public Codec {
public:
    ZlibCodec();
    ~ZlibCodec() override;
    ZlibCodec(const ZlibCodec&) = delete;
    ZlibCodec& operator=(const ZlibCodec&) = delete;

    // Levels 1 to 4 are zlib levels 1, 3, 6 and 9; anything else is 0 (stored).
    static int MapLevel(int level);

    uint32_t Compress(const void* source, uint32_t size, void* destination, int level) override;
    uint32_t Decompress(void* destination, uint32_t capacity, const void* source, uint32_t size) override;
    bool BeginDecompress() override;
    uint64_t EndDecompress() override;
    bool BeginCompress(int level) override;
    uint64_t EndCompress() override;
    void SetOutput(void* buffer, uint32_t size) override;
    uint32_t GetOutputAvailable() const override;
    void SetInput(const void* buffer, uint32_t size) override;
    uint32_t GetInputAvailable() const override;
    bool Process(uint32_t* produced, uint32_t* consumed, uint64_t* totalProduced, uint64_t* totalConsumed) override;

protected:
    // windowBits as zlib takes it: 15 for the zlib format, -15 for raw deflate.
    explicit ZlibCodec(int windowBits);

private:
    enum Mode {
        kIdle = 0,
        kCompressing = 1,
        kDecompressing = 2,
    };

    void ResetStream();
    bool InitInflate(z_stream& stream) const;
    bool InitDeflate(z_stream& stream, int level) const;

    int m_windowBits;
    Mode m_mode = kIdle;
    z_stream m_stream;
    bool m_finish = false;
};
