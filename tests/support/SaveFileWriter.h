#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a save slot's files, laid out field by field from a plain description:
// HEADER.DAT (256 bytes) and SAVE.DAT (16384 bytes), little-endian, every byte not written
// zero. The owner id is the user's id XORed with 0x5A17C3E98B2D4F61, rotated left by 23 bits.
namespace save_files {

constexpr uint32_t HeaderSize = 256;
constexpr uint32_t BodySize = 16384;
constexpr uint32_t RecordSize = 148;
constexpr uint32_t InventorySize = 1184;

// One stored level statistics record: the name, the completion time and the 20 counters in
// their order (primary objectives, completed primaries, bonus objectives, ..., unlocked icons).
struct Record
{
    std::string mission;
    int32_t completionTime = 0;
    int32_t counters[20] = {};
};

// An inventory blob (InventorySize bytes): the weapon sets by name, the item count, the
// credits; every id in it zero (no entity).
struct Inventory
{
    std::vector<std::string> sets;
    int32_t items = 0;
    int32_t maxCredits = 0;
    int32_t credits = 0;
};

std::vector<uint8_t> OwnerId(uint64_t userId);
std::vector<uint8_t> InventoryBlob(const Inventory& inventory);
std::vector<uint8_t> Header(uint64_t userId, const std::string& mission, int32_t totalPlayTime);
// The statistics block (count, save mission name, records) then the inventory blob as given.
std::vector<uint8_t> Body(uint64_t userId, const std::string& mission, const std::vector<Record>& records,
                          const std::vector<uint8_t>& inventory);
// Offset of the inventory blob in a body of that many records.
constexpr uint32_t InventoryOffset(uint32_t records)
{
    return 76 + RecordSize * records;
}

} // namespace save_files
