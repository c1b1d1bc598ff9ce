// Writes a profile file (the 2048-byte settings block) whose version-2 settings are the
// defaults with the given screen size (and refresh rate, anti-aliasing type and anisotropy),
// for the smoke tests of the start-up display mode. Any whole number is taken, so profiles
// the device cannot honour can be made.
//
// Usage: make_profile <file> <width> <height> [<refresh rate> <anti-aliasing> <anisotropy>]

#include "support/OptionsStreamWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 7) {
        std::fprintf(stderr, "usage: make_profile <file> <width> <height> [<refresh> <anti-aliasing> <anisotropy>]\n");
        return 2;
    }
    int32_t values[5] = {0, 0, 60, 0, 1};
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        const long long value = std::strtoll(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
            std::fprintf(stderr, "make_profile: %s is not a whole number\n", argv[i]);
            return 2;
        }
        values[i - 2] = static_cast<int32_t>(value);
    }
    OptionsStreamWriter stream(2);
    // InvertYAxis, the three volumes, brightness and gamma, ControllerConfig, the screen,
    // the refresh rate, anti-aliasing, anisotropic filtering and shadows.
    stream.Int(0).Float(0.8f).Float(0.8f).Float(0.8f).Float(0.4f).Float(0.2f).Int(1);
    stream.Int(values[0]).Int(values[1]).Int(values[2]).Int(values[3]).Int(values[4]).Int(2);
    const std::vector<uint8_t> block = stream.Block(2048);
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(block.data(), 1, block.size(), file) != block.size() || std::fclose(file) != 0) {
        std::fprintf(stderr, "make_profile: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
