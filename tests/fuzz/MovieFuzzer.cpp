// Opens arbitrary bytes as a movie (its whole pages' checksums made right, so that changes
// reach the decoders) and decodes every frame it says it has: each decode either moves on a
// frame or ends the movie there, so the loop ends (libFuzzer's timeout watches).
#include "FuzzFolder.h"
#include "OggPages.h"

#include "platform/movie/MovieFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
// Pictures larger than this are decoded without being copied out.
constexpr size_t MaxPicture = size_t(1) << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    fuzz::SetOggChecksums(bytes);
    if (!fuzz::WriteInput("Movies/Fuzz.ogv", bytes.data(), bytes.size()))
        return 0;
    platform::MovieFile movie;
    if (!movie.Open("Movies/Fuzz.ogv"))
        return 0;
    const size_t pixels = size_t{movie.Width()} * movie.Height();
    const bool copy = pixels <= MaxPicture;
    const uint32_t chromaWidth = (movie.Width() + 1) / 2;
    std::vector<uint8_t> y(copy ? pixels : 0);
    std::vector<uint8_t> c(copy ? size_t{chromaWidth} * ((movie.Height() + 1) / 2) : 0);
    std::vector<uint8_t> c2(c.size());
    while (movie.NextFrame() < movie.Frames()) {
        const uint32_t before = movie.NextFrame();
        const bool decoded = copy
            ? movie.DecodeNext(y.data(), movie.Width(), c.data(), chromaWidth, c2.data(), chromaWidth)
            : movie.DecodeNext(nullptr, 0, nullptr, 0, nullptr, 0);
        // A frame that does not decode ends the movie before it.
        if (!decoded && movie.Frames() > movie.NextFrame())
            std::abort();
        if (decoded && movie.NextFrame() != before + 1)
            std::abort();
    }
    return 0;
}
