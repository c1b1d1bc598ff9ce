// Reads arbitrary bytes as the options stream of a profile (as much of the settings block as the
// file gave): the values it sets are written again as a stream that reads back to the same.
#include "engine/entity/StaticConfig.h"
#include "input/ControlActions.h"
#include "input/OptionsSerializer.h"
#include "support/ControlOptionDefaults.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The profile's settings block.
constexpr size_t BlockSize = 2048;

bool BindOptions()
{
    StaticConfig::BindAll();
    StaticConfig::BindDefaults();
    RegisterControlActions();
    BindControlOptionDefaults();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool bound = BindOptions();
    (void)bound;
    OptionsSerializer options;
    options.Read(data, size < BlockSize ? size : BlockSize);
    static uint8_t first[BlockSize];
    static uint8_t second[BlockSize];
    std::memset(first, 0, sizeof(first));
    std::memset(second, 0, sizeof(second));
    const int32_t length = options.Write(first, sizeof(first));
    if (length < 0)
        return 0;
    if (static_cast<size_t>(length) > sizeof(first))
        std::abort();
    options.Read(first, static_cast<size_t>(length));
    if (options.Write(second, sizeof(second)) != length || std::memcmp(first, second, sizeof(first)) != 0)
        std::abort();
    return 0;
}
