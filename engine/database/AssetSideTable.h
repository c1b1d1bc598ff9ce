#pragma once

#include <cstdint>
#include <unordered_map>

// The run-time objects of loaded assets, kept beside the assets' bytes: the words a loader
// would overwrite with addresses stay as read, and each asset's resolved objects live in a
// record found by its CPU data address. Main thread only.
template <typename Record> class AssetSideTable {
public:
    // The asset's record, or null.
    Record* Find(const void* asset)
    {
        auto it = m_records.find(asset);
        return it != m_records.end() ? &it->second : nullptr;
    }

    // A fresh record for the asset (replacing any earlier one).
    Record& Add(const void* asset)
    {
        Record& record = m_records[asset];
        record = Record{};
        return record;
    }

    // Forgets the asset's record.
    void Remove(const void* asset) { m_records.erase(asset); }

    int32_t GetCount() const { return static_cast<int32_t>(m_records.size()); }

private:
    std::unordered_map<const void*, Record> m_records;
};
