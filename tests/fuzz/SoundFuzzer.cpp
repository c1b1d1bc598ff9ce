// Reads arbitrary bytes as a sound event project and as a sound bank: every record read lies
// inside the data.
#include "platform/audio/SoundFormats.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::audio::ProjectDesc project;
    platform::audio::ReadProject(data, size, project);
    std::vector<platform::audio::PcmDesc> bank;
    if (platform::audio::ReadBank(data, size, bank))
        for (const platform::audio::PcmDesc& pcm : bank)
            if (pcm.m_bytes < data || pcm.m_bytes + pcm.m_byteCount > data + size)
                std::abort();
    return 0;
}
