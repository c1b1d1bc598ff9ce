// Opens arbitrary bytes as an Ogg Vorbis stream and decodes all of it, then again from a
// rewind: every read ends (libFuzzer's timeout watches) and stays inside its buffer.
#include "FuzzFolder.h"

#include "platform/audio/OggVorbisReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz::WriteInput("Audio/Fuzz.ogg", data, size))
        return 0;
    OggVorbisReader reader;
    if (!reader.Open("Audio/Fuzz.ogg", 0, 0))
        return 0;
    constexpr size_t Frames = 1024;
    std::vector<int16_t> pcm(Frames * reader.Channels());
    for (int pass = 0; pass < 2; ++pass) {
        while (reader.Read(pcm.data(), Frames) != 0) {
        }
        if (!reader.Rewind())
            break;
    }
    return 0;
}
