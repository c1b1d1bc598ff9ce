#include "core/CompressedReadStream.h"

CompressedReadStream::~CompressedReadStream()
{
    Close();
}

bool CompressedReadStream::Open(SequentialReadStream* inner, Codec* codec)
{
    if (inner == nullptr || codec == nullptr || IsOpen())
        return false;
    m_inner = inner;
    m_codec = codec;
    if (!m_codec->BeginDecompress()) {
        m_inner = nullptr;
        m_codec = nullptr;
        return false;
    }
    return true;
}

void CompressedReadStream::Close()
{
    if (!IsOpen())
        return;
    m_codec->EndDecompress();
    m_inner = nullptr;
    m_codec = nullptr;
}

bool CompressedReadStream::Refill()
{
    const uint32_t got = m_inner->Read(m_input, kInputBufferSize);
    m_codec->SetInput(m_input, got);
    return got != 0;
}

uint32_t CompressedReadStream::Read(void* buffer, uint32_t count)
{
    if (!IsOpen() || count == 0)
        return 0;
    m_codec->SetOutput(buffer, count);
    // Even when the inner stream has ended, the codec may still hold inflated bytes that did
    // not fit the previous read, so one step is always tried. Only a read that found no input
    // and no such bytes leaves the last count as it was.
    const bool hadInput = m_codec->GetInputAvailable() != 0 || Refill();
    uint32_t total = 0;
    while (m_codec->GetOutputAvailable() > 0) {
        uint32_t produced = 0;
        const bool more = m_codec->Process(&produced, nullptr, nullptr, nullptr);
        total += produced;
        if (!more) {
            if (total == 0 && !hadInput)
                return 0;
            break;
        }
        if (m_codec->GetInputAvailable() == 0)
            Refill();
    }
    m_lastCount = total;
    return total;
}

bool CompressedReadStream::Skip(int64_t count)
{
    const uint32_t lastCount = m_lastCount;
    uint8_t scratch[1024];
    bool passed = true;
    while (count > 0) {
        const uint32_t piece = count < static_cast<int64_t>(sizeof(scratch)) ? static_cast<uint32_t>(count)
                                                                             : static_cast<uint32_t>(sizeof(scratch));
        const uint32_t got = Read(scratch, piece);
        if (got == 0) {
            passed = false;
            break;
        }
        count -= got;
    }
    m_lastCount = lastCount;
    return passed;
}
