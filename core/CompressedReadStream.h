#pragma once

#include "core/Codec.h"
#include "core/SequentialReadStream.h"

// Inflates data read from an inner stream through a codec. Neither is owned.
class CompressedReadStream final : public SequentialReadStream {
public:
    static constexpr uint32_t kInputBufferSize = 4096;

    CompressedReadStream() = default;
    ~CompressedReadStream() override;
    CompressedReadStream(const CompressedReadStream&) = delete;
    CompressedReadStream& operator=(const CompressedReadStream&) = delete;

    // Binds the streams and begins the decompression; false (unbound) when the codec is busy.
    bool Open(SequentialReadStream* inner, Codec* codec);
    bool IsOpen() const { return m_codec != nullptr; }

    // Ends the decompression and unbinds.
    void Close() override;
    // Fills up to count bytes; what could be inflated, then 0 once the data ends.
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t LastCount() const override { return m_lastCount; }
    // Reads and drops count bytes; false when the data ends first. LastCount is kept.
    bool Skip(int64_t count) override;

private:
    bool Refill();

    SequentialReadStream* m_inner = nullptr;
    Codec* m_codec = nullptr;
    uint32_t m_lastCount = 0;
    uint8_t m_input[kInputBufferSize];
};
