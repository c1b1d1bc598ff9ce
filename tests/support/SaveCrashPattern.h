#pragma once

#include "game/SaveDataManager.h"

#include <cstdint>
#include <vector>

// The contents the crash test's child saves: the owner id, the generation at offset 8, then a
// pattern made from the generation and the offset.
namespace save_crash {

constexpr uint64_t UserId = 0x00110000C0FFEE42ull;
constexpr int32_t HeaderSize = 256;
constexpr int32_t BodySize = 16384;

// The user both the parent and the child save as; no pauses or indicators.
class Host : public SaveDataHost {
public:
    int32_t GetInputPrimaryUserIndex() const override { return 0; }
    uint64_t GetUserId() const override { return UserId; }
    void QueuePause() override { }
    bool ShowIndicator(int32_t, const char*) override { return false; }
    bool SetIndicatorAlpha(int32_t, float) override { return false; }
    void ReleaseIndicator(int32_t) override { }
};

inline uint8_t PatternByte(uint32_t generation, size_t i)
{
    return static_cast<uint8_t>(generation * 31u + i * 7u + (i >> 8));
}

inline void Fill(std::vector<uint8_t>& bytes, uint32_t generation)
{
    SaveDataManager::EncodeOwnerId(UserId, bytes.data());
    for (uint32_t i = 0; i < 4; ++i)
        bytes[8 + i] = static_cast<uint8_t>(generation >> (8 * i));
    for (size_t i = 12; i < bytes.size(); ++i)
        bytes[i] = PatternByte(generation, i);
}

// The generation of whole contents, or 0 when they are not one.
inline uint32_t Generation(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 12 || SaveDataManager::DecodeOwnerId(bytes.data()) != UserId)
        return 0;
    uint32_t generation = 0;
    for (uint32_t i = 0; i < 4; ++i)
        generation |= uint32_t{bytes[8 + i]} << (8 * i);
    for (size_t i = 12; i < bytes.size(); ++i)
        if (bytes[i] != PatternByte(generation, i))
            return 0;
    return generation;
}

} // namespace save_crash
