// Writes a profile file (the 2048-byte settings block) whose version-2 settings are the
// defaults with the given screen size, for the smoke test of the start-up display mode.
//
// Usage: make_profile <file> <width> <height>

#include "support/OptionsStreamWriter.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_profile <file> <width> <height>\n");
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "make_profile: %s x %s is not a screen size\n", argv[2], argv[3]);
        return 2;
    }
    OptionsStreamWriter stream(2);
    // InvertYAxis, the three volumes, brightness and gamma, ControllerConfig, the screen,
    // the refresh rate, anti-aliasing, anisotropic filtering and shadows.
    stream.Int(0).Float(0.8f).Float(0.8f).Float(0.8f).Float(0.4f).Float(0.2f).Int(1);
    stream.Int(width).Int(height).Int(60).Int(0).Int(1).Int(2);
    const std::vector<uint8_t> block = stream.Block(2048);
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(block.data(), 1, block.size(), file) != block.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "make_profile: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
