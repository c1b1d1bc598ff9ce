// Opens arbitrary bytes as an Ogg Vorbis stream (its whole pages' checksums made right, so that
// changes reach the decoder) along both ways a stream is played: decoding all of it and then
// again from a rewind, and rewinding at once before the first read as a starting stream does.
// Every read ends (libFuzzer's timeout watches) and stays inside its buffer.
#include "FuzzFolder.h"
#include "OggPages.h"

#include "platform/audio/OggVorbisReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Reads to the end, then rewinds; passes times.
void Decode(OggVorbisReader& reader, int passes)
{
    constexpr size_t Frames = 1024;
    std::vector<int16_t> pcm(Frames * reader.Channels());
    for (int pass = 0; pass < passes; ++pass) {
        while (reader.Read(pcm.data(), Frames) != 0) {
        }
        if (!reader.Rewind())
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    fuzz::SetOggChecksums(bytes);
    if (!fuzz::WriteInput("Audio/Fuzz.ogg", bytes.data(), bytes.size()))
        return 0;
    OggVorbisReader reader;
    if (!reader.Open("Audio/Fuzz.ogg", 0, 0))
        return 0;
    Decode(reader, 2);
    if (!reader.Open("Audio/Fuzz.ogg", 0, 0) || !reader.Rewind())
        return 0;
    Decode(reader, 1);
    return 0;
}
