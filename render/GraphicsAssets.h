#pragma once

#include "core/AssetReference.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

// What the graphics asset loads and draw helpers share: key lookups, and reading records
// out of asset bytes.
class GraphicsAssets {
public:
    // The asset of the key in the asset database; null for key 0 or no such asset.
    static AssetHandle FindByKey(uint32_t key);

    // value rounded up to a multiple of the alignment (a power of two).
    static constexpr uint64_t AlignUp(uint64_t value, uint64_t alignment)
    {
        return (value + alignment - 1) & ~(alignment - 1);
    }

    // Copies the record at offset out of size bytes; false when it does not fit.
    template <typename Record> static bool ReadRecord(const uint8_t* data, uint64_t size, uint64_t offset, Record& out)
    {
        if (data == nullptr || offset > size || size - offset < sizeof(Record))
            return false;
        std::memcpy(&out, data + offset, sizeof(Record));
        return true;
    }

    // True when count bytes from offset lie inside size bytes.
    static constexpr bool Fits(uint64_t offset, uint64_t count, uint64_t size)
    {
        return offset <= size && size - offset >= count;
    }
};

// The run-time records of one asset type, keyed by the asset's handle. Loaded bytes stay
// exactly as read; what the load routine resolves lives here until the unload.
template <typename Record> class GraphicsAssetTable {
public:
    // Stores the asset's record, replacing one still held for the same address (the load
    // routines unload that one first).
    Record& Add(AssetHandle handle, std::unique_ptr<Record> record)
    {
        std::unique_ptr<Record>& slot = m_records[handle];
        slot = std::move(record);
        return *slot;
    }
    Record* Find(AssetHandle handle) const
    {
        const auto found = m_records.find(handle);
        return found == m_records.end() ? nullptr : found->second.get();
    }
    // The record taken out of the table; null when there is none.
    std::unique_ptr<Record> Remove(AssetHandle handle)
    {
        const auto found = m_records.find(handle);
        if (found == m_records.end())
            return nullptr;
        std::unique_ptr<Record> record = std::move(found->second);
        m_records.erase(found);
        return record;
    }
    size_t GetCount() const { return m_records.size(); }
    template <typename Visit> void ForEach(Visit&& visit) const
    {
        for (const auto& [handle, record] : m_records)
            visit(*record);
    }
    std::vector<AssetHandle> Handles() const
    {
        std::vector<AssetHandle> handles;
        handles.reserve(m_records.size());
        for (const auto& entry : m_records)
            handles.push_back(entry.first);
        return handles;
    }

private:
    std::unordered_map<AssetHandle, std::unique_ptr<Record>> m_records;
};
