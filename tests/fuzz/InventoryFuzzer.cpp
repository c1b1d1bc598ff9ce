// Loads arbitrary bytes as the inventory blob of a save body: a load takes the whole blob or
// nothing, and what it took is saved as a blob that loads and saves again to the same bytes.
#include "gameplay/InventoryEntity.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr uint32_t BlobSize = InventoryEntity::SaveSize;
    // The blob in a block of its own, so that a read past it is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    InventoryEntity inventory;
    const uint8_t* cursor = bytes.data();
    const uint32_t read = inventory.Load(cursor, static_cast<uint32_t>(bytes.size()));
    if (cursor != bytes.data() + read || (read != 0 && read != BlobSize))
        std::abort();
    if (read == 0)
        return 0;
    uint8_t first[BlobSize];
    uint8_t second[BlobSize];
    uint8_t* out = first;
    if (inventory.Save(out, BlobSize) != BlobSize)
        std::abort();
    InventoryEntity again;
    const uint8_t* in = first;
    out = second;
    if (again.Load(in, BlobSize) != BlobSize || again.Save(out, BlobSize) != BlobSize ||
        std::memcmp(first, second, BlobSize) != 0)
        std::abort();
    return 0;
}
