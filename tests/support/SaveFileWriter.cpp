/*
 * Lays out save files for tests by writing integers and names at fixed offsets into zero-filled
 * buffers. Header and Body both start with the scrambled owner id, and Body places the records one
 * after another and then a blob, usually one made by InventoryBlob. Bytes that are not written
 * stay zero, and the names rely on that for their terminators.
 */
#include "support/SaveFileWriter.h"

#include <algorithm>
#include <cstring>

namespace save_files {

namespace {

void Word(std::vector<uint8_t>& bytes, uint32_t offset, int32_t value)
{
    // The unsigned copy makes the shifts plain bit moves for negative values too: -2 is stored as
    // FE FF FF FF.
    const auto word = static_cast<uint32_t>(value);
    for (uint32_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(word >> (8 * i));
}

void Name(std::vector<uint8_t>& bytes, uint32_t offset, const std::string& name)
{
    // Name fields are 64 bytes wide. Copying at most 63 leaves the last byte zero, so a longer
    // name is cut but still terminated.
    std::memcpy(bytes.data() + offset, name.data(), std::min<size_t>(name.size(), 63));
}

} // namespace

std::vector<uint8_t> OwnerId(uint64_t userId)
{
    uint64_t value = userId ^ 0x5A17C3E98B2D4F61ull;
    // The shifts by 23 and 41 add up to 64, so no bit is lost. A value of 1 becomes 0x800000,
    // stored as 00 00 80 and five zero bytes.
    value = (value << 23) | (value >> 41);
    std::vector<uint8_t> bytes(8);
    for (uint32_t i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

std::vector<uint8_t> InventoryBlob(const Inventory& inventory)
{
    std::vector<uint8_t> bytes(InventorySize, 0);
    Word(bytes, 0, static_cast<int32_t>(inventory.sets.size()));
    // Four entries of 112 bytes starting at 4 end at 452, where the item count goes, so further
    // names are left out while the count above keeps the full number.
    for (size_t k = 0; k < inventory.sets.size() && k < 4; ++k)
        Name(bytes, 4 + 112 * static_cast<uint32_t>(k), inventory.sets[k]);
    Word(bytes, 452, inventory.items);
    Word(bytes, 1176, inventory.maxCredits);
    Word(bytes, 1180, inventory.credits);
    return bytes;
}

std::vector<uint8_t> Header(uint64_t userId, const std::string& mission, int32_t totalPlayTime)
{
    std::vector<uint8_t> bytes(HeaderSize, 0);
    const std::vector<uint8_t> owner = OwnerId(userId);
    std::copy(owner.begin(), owner.end(), bytes.begin());
    Name(bytes, 8, mission);
    Word(bytes, 72, totalPlayTime);
    return bytes;
}

std::vector<uint8_t> Body(uint64_t userId, const std::string& mission, const std::vector<Record>& records,
                          const std::vector<uint8_t>& inventory)
{
    std::vector<uint8_t> bytes(BodySize, 0);
    const std::vector<uint8_t> owner = OwnerId(userId);
    std::copy(owner.begin(), owner.end(), bytes.begin());
    Word(bytes, 8, static_cast<int32_t>(records.size()));
    Name(bytes, 12, mission);
    // A record is 64 bytes of name, 4 of time and 80 of counters, 148 in all. Two records move the
    // position from 76 to 372, which is also InventoryOffset(2). The records have to fit in the
    // body, and up to 102 leave room for a full inventory blob.
    uint32_t at = 76;
    for (const Record& record : records) {
        Name(bytes, at, record.mission);
        Word(bytes, at + 64, record.completionTime);
        for (uint32_t i = 0; i < 20; ++i)
            Word(bytes, at + 68 + 4 * i, record.counters[i]);
        at += RecordSize;
    }
    // A blob longer than the space left is cut at the end of the body, and a shorter or empty one
    // leaves zeros after it.
    std::copy(inventory.begin(), inventory.begin() + std::min<size_t>(inventory.size(), BodySize - at),
              bytes.begin() + at);
    return bytes;
}

} // namespace save_files
