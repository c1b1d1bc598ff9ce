#pragma once

#include "engine/services/InputServices.h"

#include <cstddef>
#include <cstdint>

class RegistryValue;
class SettingsBuffer;

// Positions in an options value stream. Every step stays inside [0, size).
struct OptionWriteCursor
{
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
};

struct OptionReadCursor
{
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
};

// One value in the stream as the given Registry type stores it (bool, int and unsigned as
// 32-bit words, float, 16-float matrix, 4-float vector, text with its zero byte). False,
// with the cursor unmoved, when it does not fit.
bool WriteOptionValue(OptionWriteCursor& cursor, const RegistryValue* value, int32_t type);
// Reads one value of the type and gives it that type; a null value only skips it. False,
// with the value and the cursor unchanged, when the stream ends first (a text without its
// zero byte included).
bool ReadOptionValue(OptionReadCursor& cursor, RegistryValue* value, int32_t type);
// The controller-button words of an older pad binding text become pad input names; a value
// that is not a string is left alone.
void RewritePadBindingNames(RegistryValue* value);

// The options block: the option values under "Shared_Game_Data\Options" in a fixed order,
// without names or type tags, after a version word.
class OptionsSerializer : public OptionsSerializerService {
public:
    static constexpr int32_t Version = 6;

    // Writes the version-6 stream from the first byte; answers its length, or -1 when a
    // value did not fit (the values before it are written).
    int32_t Write(SettingsBuffer& buffer);
    int32_t Write(uint8_t* data, size_t size) override;
    // Applies the values of the stream's version to the Registry; the buffer is not changed.
    // A value outside its range is not taken (its option takes its default), and one stderr
    // line names the values not taken, said again only when they change.
    OptionsReadResult Read(const SettingsBuffer& buffer);
    OptionsReadResult Read(const uint8_t* data, size_t size, const platform::DisplayMode* modes = nullptr,
                           int32_t modeCount = 0) override;
    // True when the size bytes hold a whole stream of a version the reader knows (every value
    // of that version, each text with its zero byte): the layout this game writes.
    static bool IsWellFormed(const uint8_t* data, size_t size);
    // Forgets which values were said to be refused (for tests).
    static void ResetReportForTests();
};
